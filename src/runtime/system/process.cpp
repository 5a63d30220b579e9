/*
 * Ends the run by throwing RunEnded, which carries the exit code.
 */
#include "runtime/system/process.h"

namespace rt {

void end_run(int code) { throw RunEnded{code}; }

}  // namespace rt

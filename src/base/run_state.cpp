#include "base/run_state.h"

namespace zmab {

namespace {
RunState g_run;
}

RunState& run() { return g_run; }

void reset_run() { g_run = RunState{}; }

}  // namespace zmab

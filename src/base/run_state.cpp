/*
 * Holds one Run in a function-local static, built on first use and replaced whole on reset.
 */
#include "base/run_state.h"

#include "runtime/platform.h"

namespace zmab {

namespace {

Run fresh_run() {
  Run r;
  // Default-built code cells are empty strings, but the grid needs ten blanks in each.
  r.grid.empty_items();
  return r;
}

}  // namespace

Run& the_run() {
  static Run r = fresh_run();
  return r;
}
RunState& run() { return the_run().vars; }
Grid& grid() { return the_run().grid; }
ReportWork& report_work() { return the_run().report; }
FormValues& form_values() { return the_run().forms; }

void reset_run() {
  rt::reset_platform();
  the_run() = fresh_run();
}

}  // namespace zmab

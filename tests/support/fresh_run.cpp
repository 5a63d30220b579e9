// Every test starts as the process did: no table open, no error handler,
// no display, keys or clock of the test before, no drive root, free space,
// printer port or file faults it set, and the system's state as a run
// starts with it. The tests never reset any of it by hand.
#include <gtest/gtest.h>

#include "base/run_state.h"
#include "runtime/platform.h"
#include "runtime/table/db.h"

namespace scn {
namespace {

void fresh_run() {
  rt::reset_platform(rt::Keep::Nothing);
  zmab::reset_run();
}

class FreshRun : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { fresh_run(); }
  void OnTestEnd(const ::testing::TestInfo&) override { rt::db::close_all(); }
};

const bool installed = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshRun);
  return true;
}();

}  // namespace
}  // namespace scn

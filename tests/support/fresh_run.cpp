// Every test starts a fresh run: no table open, no error handler, the
// system's state as a run starts with it, the platform's keyboard, forms and
// call frames empty. The
// tests never reset any of it by hand.
#include <gtest/gtest.h>

#include "base/run_state.h"
#include "runtime/forms/form.h"
#include "runtime/keyboard/keyboard.h"
#include "runtime/system/errors.h"
#include "runtime/system/frames.h"
#include "runtime/table/db.h"

namespace scn {
namespace {

void fresh_run() {
  rt::db::close_all();
  rt::set_error_handler(nullptr);
  rt::forms::reset();
  rt::kb::reset();
  rt::reset_frames();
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

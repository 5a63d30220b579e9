// What a run finds of the platform. The program's start resets it between
// what the run is given and the run itself: main() attaches the terminal,
// applies the machine's settings, installs the error handler and binds F1,
// and only then does the start-up reset the run; so a new run must keep all
// of that and drop what the run before built. Between tests nothing stays.
#include "runtime/platform.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "runtime/console/console.h"
#include "runtime/forms/form.h"
#include "runtime/keyboard/keyboard.h"
#include "runtime/printer/printer.h"
#include "runtime/system/clock.h"
#include "runtime/system/errors.h"
#include "runtime/system/frames.h"
#include "runtime/system/fs.h"
#include "runtime/system/vars.h"
#include "runtime/table/db.h"
#include "runtime/table/file_io.h"
#include "runtime/terminal/memory_display.h"
#include "runtime/widgets/menu.h"
#include "support/tempdir.h"

namespace {

namespace kb = rt::kb;
namespace prn = rt::prn;
namespace io = rt::db::io;

struct OneKey : kb::KeySource {
  int read_key(double) override { return 'k'; }
};

// A platform as a run leaves it: given everything a run may be given, and
// with everything a run may build.
class PlatformReset : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir.here() / "arquivos");
    // Given.
    rt::con::set_display(&display);
    kb::set_source(&keys);
    rt::set_clock(&clock);
    rt::fs::set_free_space(12345);
    prn::set_lpt1((dir.here() / "lpt1.prn").string());
    io::FaultPlan plan;
    plan.fail_rename = true;
    io::set_fault_plan(plan);
    rt::set_error_handler([](const rt::ErrorRecord&) { return rt::ErrorAnswer{}; });
    kb::set_key(kb::kF1, "HELP", [](const kb::HotKeyCall&) { return true; });
    kb::push_key('q');
    rt::con::say(5, 0, "NOTICE");
    // Built.
    rt::db::create("WORK", {{"NAME", 'C', 10, 0}});
    rt::db::use("WORK", "", false);
    prn::set_printer_file("arquivos\\rel.doc");
    prn::set_device(prn::Device::Printer);
    prn::devout("PAGE");
    rt::forms::get(10, 0, "WNAME", &text);
    rt::ui::set_message_row(24, false);
    rt::vars::define("WPRN", [] { return std::string("1"); });
  }

  // Nothing of this test's stays attached once its members are gone.
  void TearDown() override { rt::reset_platform(rt::Keep::Nothing); }

  void expect_run_built_nothing() {
    EXPECT_FALSE(rt::db::used());
    EXPECT_EQ(rt::db::area_of("WORK"), 0);
    EXPECT_EQ(dir.read("arquivos/rel.doc"), "PAGE") << "the printer file was not closed";
    EXPECT_EQ(prn::printer_file(), "LPT1");
    EXPECT_EQ(prn::device(), prn::Device::Screen);
    EXPECT_EQ(prn::pcol(), 0);
    EXPECT_EQ(rt::forms::pending_count(), 0u);
    EXPECT_EQ(rt::platform().menu_hints.row, -1);
    EXPECT_FALSE(rt::vars::value("WPRN"));
  }

  scn::TempDir dir{"VUR"};
  rt::term::MemoryDisplay display;
  OneKey keys;
  rt::VirtualClock clock{rt::Date::from_ymd(2023, 5, 5), 10, 30, 0};
  std::string text = "          ";
};

TEST_F(PlatformReset, ANewRunKeepsWhatItWasGivenAndDropsWhatTheLastOneBuilt) {
  rt::Frame running("ZMAB000");
  rt::reset_platform();
  expect_run_built_nothing();

  EXPECT_EQ(&rt::con::display(), &display);
  EXPECT_EQ(rt::today(), rt::Date::from_ymd(2023, 5, 5));
  EXPECT_EQ(rt::fs::drive_root(), dir.root().string());
  EXPECT_EQ(rt::fs::free_space(), 12345u);
  EXPECT_TRUE(prn::printer_ready());
  EXPECT_EQ(io::rename_file("a", "b"), EIO) << "the file faults went";
  EXPECT_TRUE(rt::error_handler());
  EXPECT_TRUE(kb::get_key(kb::kF1));
  EXPECT_EQ(rt::con::row_text(5).substr(0, 6), "NOTICE");
  EXPECT_EQ(rt::current_routine(), "ZMAB000");
  EXPECT_EQ(kb::inkey(0), 'q');
  EXPECT_EQ(kb::inkey(0), 'k');
}

TEST_F(PlatformReset, BetweenTestsNothingStays) {
  rt::reset_platform(rt::Keep::Nothing);
  expect_run_built_nothing();

  EXPECT_NE(&rt::con::display(), &display);
  EXPECT_NE(rt::today(), rt::Date::from_ymd(2023, 5, 5));
  EXPECT_NE(rt::fs::drive_root(), dir.root().string());
  EXPECT_NE(rt::fs::free_space(), 12345u);
  EXPECT_FALSE(prn::printer_ready());
  EXPECT_NE(io::rename_file("a", "b"), EIO);
  EXPECT_FALSE(rt::error_handler());
  EXPECT_FALSE(kb::get_key(kb::kF1));
  EXPECT_EQ(rt::con::row_text(5), std::string(80, ' '));
  EXPECT_EQ(rt::current_routine(), "");
  EXPECT_TRUE(kb::typeahead_empty());
  EXPECT_THROW(kb::inkey(0), kb::NoKeySource);
}

}  // namespace

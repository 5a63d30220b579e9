/*
 * Tests the list chooser, the alert box and the wait-for-a-key prompt by queueing keys and screen
 * checks on a scn::Scenario, then running the widget inside s.run. A check queued between keys
 * sees the screen as the widget has drawn it up to that key.
 */
#include <gtest/gtest.h>

#include "runtime/console/console.h"
#include "runtime/keyboard/keyboard.h"
#include "runtime/widgets/alert.h"
#include "runtime/widgets/chooser.h"
#include "runtime/widgets/wait.h"
#include "support/scenario.h"

using namespace rt;
namespace kb = rt::kb;

TEST(Chooser, EmptyListClosesAtOnce) {
  scn::Scenario s;
  int r = -1;
  // With no lines the chooser returns 0 without reading any queued key.
  EXPECT_EQ(s.run([&] { r = ui::choose(9, 1, 40, 78, {}); }), -1);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(s.script.waits, 0);
}

TEST(Chooser, DrawsOnlyItsLinesAndCloses) {
  struct Case {
    int key;
    int result;
  } cases[] = {{kb::kEnter, 2}, {kb::kEsc, 0}, {kb::kLeft, 0}, {kb::kRight, 0}};
  for (auto c : cases) {
    scn::Scenario s;
    con::say(12, 1, "under");
    int r = -1;
    s.check([] {
       EXPECT_EQ(scn::row(9), " one");
       EXPECT_EQ(scn::row(11), " three");
       EXPECT_EQ(scn::row(12), " under");  // only three rows drawn
     })
        .key(kb::kDown)
        .key(c.key);
    s.run([&] { r = ui::choose(9, 1, 40, 78, {"one", "two", "three"}); });
    EXPECT_EQ(r, c.result) << c.key;
  }
}

TEST(Chooser, ScrollsInsideItsRows) {
  scn::Scenario s;
  std::vector<std::string> lines;
  for (int i = 1; i <= 50; ++i) lines.push_back("line " + std::to_string(i));
  int r = 0;
  // Rows 9 to 40 hold 32 lines, so after 40 Downs item 41 shows on row 40 with the list scrolled
  // by 9.
  s.key(kb::kDown, 40).check([] { EXPECT_EQ(scn::row(40), " line 41"); }).key(kb::kEnter);
  s.run([&] { r = ui::choose(9, 1, 40, 78, lines); });
  EXPECT_EQ(r, 41);
}

TEST(Alert, ButtonsByArrowLetterEnterAndEsc) {
  struct Case {
    std::vector<int> keys;
    int result;
  } cases[] = {
      {{kb::kEnter}, 1},
      {{kb::kRight, kb::kEnter}, 2},
      {{kb::kRight, kb::kRight, ' '}, 3},
      {{kb::kLeft, kb::kEnter}, 3},
      {{'d'}, 3},
      {{'R'}, 2},
      {{kb::kEsc}, 0},
      {{kb::kF1, kb::kTab, kb::kEnter}, 2},  // no hot key runs in an alert
  };
  for (const auto& c : cases) {
    scn::Scenario s;
    bool help = false;
    kb::set_key(kb::kF1, "HELP", [&](const kb::HotKeyCall&) { return help = true; });
    for (int k : c.keys) s.key(k);
    // The screen is saved before the run so the alert can be shown to put back what it covered.
    std::string before = con::save(0, 0, 42, 79);
    int r = -1;
    s.run([&] { r = ui::alert({"Error DBFNTX/1001  Open error: S_PA.DBF"}, {"Quit", "Retry", "Default"}); });
    EXPECT_EQ(r, c.result);
    EXPECT_FALSE(help);
    EXPECT_EQ(con::save(0, 0, 42, 79), before) << "the screen is restored";
  }
}

TEST(Alert, CentredBrightWhiteOnRed) {
  scn::Scenario s;
  s.check([] {
     bool found = false;
     for (int r = 0; r < 43 && !found; ++r) {
       auto text = scn::row(r);
       auto pos = text.find("Something failed");
       if (pos != std::string::npos) {
         found = true;
         EXPECT_EQ(scn::attr_at(r, static_cast<int>(pos)), 0x4F);
         // The text is 16 characters wide, so pos + 8 is its middle, which must lie within 2
         // columns of column 40.
         EXPECT_NEAR(static_cast<int>(pos) + 8, 40, 2);
       }
     }
     EXPECT_TRUE(found) << scn::screen();
   }).key(kb::kEsc);
  s.run([] { ui::alert({"Something failed"}, {"Quit"}); });
}

TEST(WaitKey, PromptBelowTheCursorAndHotKeysRun) {
  scn::Scenario s;
  int calendar = 0;
  kb::set_key(kb::kF10, "CALENDA", [&](const kb::HotKeyCall& call) {
    EXPECT_EQ(call.variable, "");
    ++calendar;
    return true;
  });
  con::say(12, 1, "Procedimento: 0301010072");
  // The prompt goes on row 13, the row below the text said on row 12; F10 runs its hot key without
  // ending the wait, then 'x' is returned.
  s.check([] { EXPECT_EQ(scn::row(13), "Press any key to continue..."); }).key(kb::kF10).key('x');
  int k = 0;
  s.run([&] { k = ui::wait_key(); });
  EXPECT_EQ(k, 'x');
  EXPECT_EQ(calendar, 1);
}

TEST(WaitKey, AtTheLastRowTheScreenScrolls) {
  scn::Scenario s;
  con::say(0, 0, "top");
  con::say(42, 0, "bottom");
  s.key(kb::kEnter);
  // A prompt on the last row, 42, scrolls the screen up one row, so "bottom" moves to row 41 and
  // "top" leaves row 0.
  s.run([] { ui::wait_key(std::string("Financiamento sem TPA: 030101007-2 202304")); });
  EXPECT_EQ(scn::row(41), "bottom");
  EXPECT_EQ(scn::row(42), "Financiamento sem TPA: 030101007-2 202304");
  EXPECT_EQ(scn::row(0), "");
}

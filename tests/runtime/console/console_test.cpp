/*
 * Tests the run-time console, colour strings and keyboard against the screen and display log
 * captured by `scn::Scenario`. The colour cases parse strings into five attribute slots and read
 * them back. The console cases cover clipping, frames, save and restore, scrolling, shadows and
 * window size switches. They also check when drawn changes reach the terminal during busy work,
 * pauses and key waits, with moving and with still test clocks. The keyboard cases cover
 * type-ahead, timed waits and hot keys that receive the calling routine, line and variable.
 */
#include <gtest/gtest.h>

#include <functional>

#include "runtime/console/color.h"
#include "runtime/console/console.h"
#include "runtime/keyboard/keyboard.h"
#include "runtime/system/busy.h"
#include "runtime/system/clock.h"
#include "runtime/system/frames.h"
#include "support/scenario.h"

using namespace rt;

TEST(ColorString, PairsAndSlots) {
  struct Case {
    const char* colors;
    uint8_t standard, enhanced, border, background, unselected;
  } cases[] = {
      // Start from the defaults W/N, N/W, N/N, N/N, N/W.
      {"w/bg+,,bg,,b/w", 0x37 | 0x08, 0x70, 0x03, 0x00, 0x71},
      {"y/rg", 0x60, 0x70, 0x00, 0x00, 0x70},            // y adds nothing: black on brown
      {"y+/bg", 0x38, 0x70, 0x00, 0x00, 0x70},           // grey on cyan
      {"r*", 0x84, 0x70, 0x00, 0x00, 0x70},              // red on dark grey background
      {"b/w*,r/w,,,b/w", 0xF1, 0x74, 0x00, 0x00, 0x71},  // bright background
      {"+w/b", 0x1F, 0x70, 0x00, 0x00, 0x70},            // "+" anywhere in the pair
      {"w/*b", 0x97, 0x70, 0x00, 0x00, 0x70},
      {"W/B+", 0x1F, 0x70, 0x00, 0x00, 0x70},  // capitals
      {"rb/gr", 0x65, 0x70, 0x00, 0x00, 0x70},
      {"n/w,r/w", 0x70, 0x74, 0x00, 0x00, 0x74},  // enhanced given, unselected not: it follows
      {"", 0x07, 0x70, 0x00, 0x00, 0x70},
  };
  for (const auto& c : cases) {
    // Each case starts from a default ColorSet, so the cases do not depend on each other.
    con::ColorSet s = con::apply_color(con::ColorSet{}, c.colors);
    EXPECT_EQ(s.standard, c.standard) << c.colors;
    EXPECT_EQ(s.enhanced, c.enhanced) << c.colors;
    EXPECT_EQ(s.border, c.border) << c.colors;
    EXPECT_EQ(s.background, c.background) << c.colors;
    EXPECT_EQ(s.unselected, c.unselected) << c.colors;
  }
}

TEST(ColorString, EmptySlotsKeepTheirColourAndTheStringReadsBack) {
  scn::Scenario s;
  con::set_color("b/w,r/w,bg,,b/w");
  // The empty slots keep what the previous call set, such as R/W as enhanced. The string read back
  // uses capitals, with "+" after the foreground, so "w/bg+" reads as "W+/BG".
  con::set_color("w/bg+,,,,n/w");
  EXPECT_EQ(con::color(), "W+/BG,R/W,BG/N,N/N,N/W");
  con::set_color(con::color());
  EXPECT_EQ(con::color(), "W+/BG,R/W,BG/N,N/N,N/W") << "what is read back sets the same colours";
}

TEST(Console, TextIsCutAtTheRightEdgeAndTheCursorFollowsIt) {
  scn::Scenario s;
  // At column 75 of 80 columns only five characters fit, and nothing wraps onto row 3.
  con::say(2, 75, "abcdefgh");
  EXPECT_EQ(scn::text_at(2, 75, 5), "abcde");
  EXPECT_EQ(scn::text_at(3, 0, 3), "   ");
  con::say(5, 10, "xyz");
  EXPECT_EQ(con::cursor_row(), 5);
  // The cursor stops after the last character written: 10 + 3 = 13.
  EXPECT_EQ(con::cursor_col(), 13);
  // A row past the 43rd is dropped, and the size stays the same.
  con::say(50, 0, "off the screen");
  EXPECT_EQ(con::rows(), 43);
  con::say(6, -2, "abcdef");
  // At column -2 the first two characters are dropped, and "cdef" starts at column 0.
  EXPECT_EQ(scn::row(6), "cdef") << "cut at the left edge too";
}

TEST(Console, FramesClearsScrollAndSavedRectangles) {
  scn::Scenario s;
  con::set_color("b/w");
  // Top, left, bottom and right are inclusive, so the frame is 4 rows by 6 columns, drawn in the
  // b/w attribute 0x71.
  con::frame(2, 3, 5, 8);
  EXPECT_EQ(scn::text_at(2, 3, 6), "┌────┐");
  EXPECT_EQ(scn::text_at(3, 3, 6), "│    │");
  EXPECT_EQ(scn::text_at(5, 3, 6), "└────┘");
  EXPECT_EQ(scn::attr_at(2, 3), 0x71);
  // A frame one row high is drawn as a single horizontal line.
  con::frame(10, 0, 10, 4);
  EXPECT_EQ(scn::text_at(10, 0, 5), "─────");
  const std::string saved = con::save(2, 3, 5, 8);
  // A character and an attribute for each of the 4 × 6 cells.
  EXPECT_EQ(saved.size(), 4u * 6u * 2u);
  con::clear(2, 3, 5, 8);
  EXPECT_EQ(scn::text_at(2, 3, 6), "      ");
  con::restore(2, 3, 5, 8, saved);
  EXPECT_EQ(scn::text_at(2, 3, 6), "┌────┐");
  for (int r = 20; r < 25; ++r) con::say(r, 0, std::to_string(r));
  // Scrolling up by 2 puts row 22 on row 20 and row 24 on row 22, and blanks the last two rows. A
  // count of -1 then scrolls down by one.
  con::scroll(20, 0, 24, 79, 2);
  EXPECT_EQ(scn::row(20), "22");
  EXPECT_EQ(scn::row(22), "24");
  EXPECT_EQ(scn::row(23), "");
  con::scroll(20, 0, 24, 79, -1);
  EXPECT_EQ(scn::row(21), "22");
}

TEST(Console, ShadowSetsAttributesAndKeepsCharacters) {
  scn::Scenario s;
  con::say(11, 0, "0123456789");
  // The shadow cells are column 7 on rows 8–11 and row 11 on columns 3–7, one cell right of and
  // below the box. The corners at (7,7) and (11,2) stay unshadowed.
  con::shadow(7, 2, 10, 6);
  for (int r = 8; r <= 11; ++r) EXPECT_EQ(scn::attr_at(r, 7), 8) << r;
  for (int c = 3; c <= 7; ++c) EXPECT_EQ(scn::attr_at(11, c), 8) << c;
  EXPECT_NE(scn::attr_at(7, 7), 8);
  EXPECT_NE(scn::attr_at(11, 2), 8);
  EXPECT_EQ(scn::row(11), "0123456789");
}

TEST(Console, WindowSizeSwitchesAreLoggedAndKeepWhatFits) {
  scn::Scenario s;
  con::say(10, 0, "kept");
  con::say(30, 0, "lost");
  // Shrinking to 25 rows drops row 30, so it stays empty after growing back. Each switch is logged
  // once.
  con::set_size(25, 80);
  EXPECT_EQ(con::rows(), 25);
  EXPECT_EQ(scn::row(10), "kept");
  con::set_size(43, 80);
  EXPECT_EQ(scn::row(30), "");
  ASSERT_EQ(s.display.sizes.size(), 2u);
  EXPECT_EQ(s.display.sizes[0].rows, 25);
  EXPECT_EQ(s.display.sizes[1].rows, 43);
}

TEST(Keyboard, TypeAheadAndWaits) {
  scn::Scenario s;
  kb::keyboard("ab");
  // `keyboard()` replaces the pending keys, so "ab" is gone.
  kb::keyboard("\r");  // filling first empties
  EXPECT_EQ(kb::inkey(0), kb::kEnter);
  EXPECT_TRUE(kb::typeahead_empty());
  kb::keyboard("xy");
  kb::clear_typeahead();
  EXPECT_TRUE(kb::typeahead_empty());
  // The scenario provides no key during the first timed wait and 'q' after it.
  s.idle().key('q');
  EXPECT_EQ(kb::inkey(0.5), 0) << "a timed wait without a key";
  EXPECT_EQ(kb::last_key(), kb::kEnter) << "no key leaves the last key";
  EXPECT_EQ(kb::inkey(0), 'q');
  EXPECT_EQ(kb::last_key(), 'q');
  EXPECT_EQ(kb::key_char(kb::kAltB), '0');
  EXPECT_EQ(kb::key_char(kb::kF2), 255);
}

TEST(Keyboard, HotKeysRunWithTheRoutineAndVariable) {
  scn::Scenario s;
  kb::HotKeyCall seen;
  kb::set_key(kb::kF5, "FTOTPRC", [&](const kb::HotKeyCall& call) {
    seen = call;
    return true;
  });
  {
    // The frame and the noted line are what `run_hot_key` passes on with the variable. The frame
    // ends before the call is inspected.
    Frame frame("DIGMAB");
    note_line(120);
    EXPECT_TRUE(kb::run_hot_key(kb::kF5, "VQTDPRG[12]"));
  }
  EXPECT_EQ(seen.routine, "DIGMAB");
  EXPECT_EQ(seen.line, 120);
  EXPECT_EQ(seen.variable, "VQTDPRG[12]");
  // An unassigned key, or one whose assignment was cleared, runs nothing and returns false.
  // `get_key` and `set_key` restore the whole binding.
  EXPECT_FALSE(kb::run_hot_key(kb::kF6, ""));
  kb::HotKey saved = kb::get_key(kb::kF5);
  kb::clear_key(kb::kF5);
  EXPECT_FALSE(kb::run_hot_key(kb::kF5, ""));
  kb::set_key(kb::kF5, saved);
  EXPECT_EQ(kb::get_key(kb::kF5).name, "FTOTPRC");
}

TEST(Console, WhatIsDrawnReachesTheTerminalWhileTheProgramWorks) {
  scn::Scenario s;
  s.time_work(0.001, 0);
  // A change, then work that draws nothing: shown once it has waited 100 ms.
  con::say(0, 0, "Reorganizando");
  for (int i = 0; i < 3000; ++i) rt::busy();
  ASSERT_EQ(s.busy_shown.size(), 1u);
  EXPECT_EQ(s.busy_shown[0].row, "Reorganizando");
  // Nothing changed: no present however long the work runs, however often
  // the same text is written again.
  for (int i = 0; i < 10000; ++i) {
    rt::busy();
    // Writing the same text again is not a change, so it triggers no present.
    con::say(0, 0, "Reorganizando");
  }
  EXPECT_EQ(s.busy_shown.size(), 1u);
  // A loop that draws as it goes: shown every 100 ms, never more often.
  for (int i = 0; i < 20000; ++i) con::say(1, 0, std::to_string(i));
  ASSERT_GE(s.busy_shown.size(), 10u);
  scn::expect_kept_up(s, 0.0025);
}

TEST(Console, APauseOrAWaitShowsTheScreenAtOnce) {
  struct Case {
    const char* what;
    std::function<void()> wait;
  } cases[] = {
      {"a pause", [] { rt::pause(0.5); }},
      {"a wait for a key", [] { kb::inkey(0.5); }},
  };
  // Both kinds of wait present the screen once, before any time passes, not marked busy, and leave
  // nothing unshown.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    scn::Scenario s;
    s.idle();
    con::say(5, 5, "quase");
    const double drawn = rt::clock().now();
    size_t before = s.display.shown.size();
    c.wait();
    ASSERT_EQ(s.display.shown.size(), before + 1);
    EXPECT_EQ(s.display.shown.back().at, drawn) << "shown before the time passes";
    EXPECT_FALSE(s.display.shown.back().busy);
    EXPECT_EQ(con::unshown_age(), 0.0);
  }
}

TEST(Console, WithTheClockStandingStillNothingIsShownBetweenWaits) {
  // With the clock standing still, busy work never reaches the 100 ms mark, so nothing is
  // presented.
  scn::Scenario s;  // the tests' clock: work takes no time
  for (int i = 0; i < 5000; ++i) {
    con::say(0, 0, std::to_string(i));
    rt::busy();
  }
  EXPECT_EQ(s.display.presents, 0);
}

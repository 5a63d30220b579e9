/*
 * Tests for the calendar popup (zmab::CALENDA). Each test queues keys and screen checks on a
 * scn::Scenario, and open_calendar then appends Esc and runs the calendar, so the checks see it
 * while it is open. The helpers read the calendar back from the screen: the day numbers of each
 * week row, and the title from the bottom frame row. The scenario's clock opens the calendar on
 * today's month, which is Friday 5 May 2023 at 10:30:00 unless a test sets another date.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/calendar.h"
#include "runtime/console/console.h"
#include "runtime/keyboard/keyboard.h"
#include "runtime/system/clock.h"
#include "runtime/text/cp437.h"
#include "runtime/text/strings.h"
#include "runtime/widgets/wait.h"
#include "support/scenario.h"

using namespace rt;
namespace kb = rt::kb;
namespace cal = zmab::calendar;

namespace {

constexpr uint8_t kFrameAttr = 0x7E;  // rg+/w
constexpr uint8_t kNamesAttr = 0x1F;  // W/B+
constexpr uint8_t kWeekAttr = 0x3F;   // w/bg+
constexpr uint8_t kTodayAttr = 0xAF;  // w/g+*

// Fills every row with dots, so the checks can see which cells the calendar left alone; the
// shadow, for one, keeps these characters.
void fill_screen() {
  for (int r = 0; r < con::kRows; ++r) con::say(r, 0, std::string(80, '.'));
}

// The days the week rows show, in screen order, and the week rows drawn.
struct Shown {
  std::vector<int> days;
  std::vector<int> week_rows;
};

// Only rows whose column 2 carries kWeekAttr count as week rows. Day digits start at column 4 +
// 4*weekday, so Sunday is at column 4 and Saturday at 28. Blank cells are skipped, which leaves
// the days in screen order.
Shown shown() {
  Shown s;
  for (int r = 10; r <= 20; r += 2) {
    if (scn::attr_at(r, 2) != kWeekAttr) continue;
    s.week_rows.push_back(r);
    for (int weekday = 0; weekday < 7; ++weekday) {
      std::string digits = scn::text_at(r, 4 + 4 * weekday, 2);
      if (digits != "  ") s.days.push_back(std::stoi(digits));
    }
  }
  return s;
}

// Reads the 27 columns inside the corners of row 22 and keeps everything from the first blank to
// the last. This drops the frame's dashes but keeps the title's padding, giving " Maio - 2023 ".
// It returns "" if the row has no blank.
std::string title_on_screen() {
  std::string row = scn::text_at(22, 3, 27);
  size_t a = row.find(' ');
  size_t b = row.rfind(' ');
  return a == std::string::npos ? std::string() : row.substr(a, b - a + 1);
}

// The title is centred in the 29 columns that start at column 2. For example, " Maio - 2023 " has
// 13 characters, so it starts at 2 + (29-13)/2 = 10.
int title_col(const std::string& title) { return 2 + (29 - static_cast<int>(title.size())) / 2; }

// Runs the calendar with the given script and closes it with Esc.
bool open_calendar(scn::Scenario& s) {
  bool result = false;
  s.key(kb::kEsc);
  s.run([&] { result = zmab::CALENDA(kb::HotKeyCall{"TEST", 1, ""}); });
  return result;
}

}  // namespace

// Covers the century rules: 1900 and 2100 are not leap years, 2000 is. Each month also opens on
// its 10th and must list days 1..n in order.
TEST(Calendar, MonthLengths) {
  struct Case {
    int year, month, days;
  } cases[] = {{2024, 2, 29}, {2100, 2, 28},  {2023, 2, 28}, {2000, 2, 29}, {2023, 4, 30},
               {2023, 1, 31}, {2023, 12, 31}, {1900, 2, 28}, {2023, 9, 30}};
  for (const auto& c : cases) {
    EXPECT_EQ(cal::month_days(c.year, c.month), c.days) << c.year << "-" << c.month;
    scn::Scenario s;
    s.clock.set(Date::from_ymd(c.year, c.month, 10), 9, 0, 0);
    s.check([&] {
      Shown sh = shown();
      ASSERT_EQ(static_cast<int>(sh.days.size()), c.days) << c.year << "-" << c.month;
      for (int i = 0; i < c.days; ++i) EXPECT_EQ(sh.days[static_cast<size_t>(i)], i + 1);
    });
    EXPECT_TRUE(open_calendar(s));
  }
}

// Checks every month from 1890 to 2110 against the weekday that Date reports for the 1st.
TEST(Calendar, FirstWeekdayAgreesWithTheDates) {
  for (int y = 1890; y <= 2110; ++y)
    for (int m = 1; m <= 12; ++m) ASSERT_EQ(cal::first_weekday(y, m), Date::from_ymd(y, m, 1).dow()) << y << "-" << m;
  // Far outside what dates hold, the weeks still repeat every 400 years.
  EXPECT_EQ(cal::first_weekday(-377, 5), cal::first_weekday(23, 5));
  EXPECT_EQ(cal::month_title(-377, 5), " Maio - -377 ");
  EXPECT_EQ(cal::first_weekday(12023, 5), cal::first_weekday(2023, 5));
  EXPECT_EQ(cal::month_title(12023, 5), " Maio - 12023 ");
}

// Expected rows per case: July 2023 starts on a Saturday and its 31 days fill all six rows (10 to
// 20). February 2015 starts on a Sunday, so its 28 days fill exactly four rows. May 2023 starts on
// a Monday and needs five rows.
TEST(Calendar, WeekRowsOfTheMonth) {
  struct Case {
    const char* what;
    int year, month;
    std::vector<int> rows;
    std::string first_week, last_week;
  } cases[] = {
      {"31 days from a Saturday",
       2023,
       7,
       {10, 12, 14, 16, 18, 20},
       std::string(24, ' ') + " 01",
       " 30  31 " + std::string(19, ' ')},
      {"28 days from a Sunday",
       2015,
       2,
       {10, 12, 14, 16},
       " 01  02  03  04  05  06  07",
       " 22  23  24  25  26  27  28"},
      {"May 2023 from a Monday",
       2023,
       5,
       {10, 12, 14, 16, 18},
       "     01  02  03  04  05  06",
       " 28  29  30  31" + std::string(12, ' ')},
  };
  for (const auto& c : cases) {
    scn::Scenario s;
    s.clock.set(Date::from_ymd(c.year, c.month, 3), 9, 0, 0);
    s.check([&] {
      Shown sh = shown();
      EXPECT_EQ(sh.week_rows, c.rows) << c.what;
      EXPECT_EQ(scn::text_at(10, 3, 27), c.first_week) << c.what;
      EXPECT_EQ(scn::text_at(c.rows.back(), 3, 27), c.last_week) << c.what;
      // Every row from 9 to 20 that holds no week must be blank inside the frame and drawn
      // entirely in kFrameAttr.
      for (int r = 9; r <= 20; ++r) {
        bool week = std::find(c.rows.begin(), c.rows.end(), r) != c.rows.end();
        if (week) {
          EXPECT_EQ(scn::text_at(r, 2, 1), "│") << c.what << " row " << r;
          EXPECT_EQ(scn::text_at(r, 30, 1), "│") << c.what << " row " << r;
          EXPECT_EQ(scn::attr_at(r, 30), kWeekAttr) << c.what << " row " << r;
          continue;
        }
        EXPECT_EQ(scn::text_at(r, 3, 27), std::string(27, ' ')) << c.what << " row " << r;
        for (int col = 2; col <= 30; ++col) ASSERT_EQ(scn::attr_at(r, col), kFrameAttr) << c.what << " row " << r;
      }
    });
    open_calendar(s);
  }
}

// The frame spans rows 7 to 23 and columns 2 to 30. Its shadow lies in column 31 (rows 8 to 24)
// and row 24 (columns 3 to 31). The shadow cells at (24,2) and (7,31) keep attribute 0x07.
TEST(Calendar, LayoutColoursAndShadow) {
  scn::Scenario s;
  fill_screen();
  s.check([] {
    EXPECT_EQ(scn::text_at(7, 2, 29), "┌" + repeat("─", 27) + "┐");
    EXPECT_EQ(scn::attr_at(7, 2), kFrameAttr);
    EXPECT_EQ(scn::text_at(8, 2, 29), "│Dom Seg Ter Qua Qui Sex Sab│");
    EXPECT_EQ(scn::attr_at(8, 2), kFrameAttr);
    for (int c = 3; c <= 29; ++c) EXPECT_EQ(scn::attr_at(8, c), kNamesAttr) << c;
    EXPECT_EQ(scn::text_at(21, 2, 29), "│Pesquisa  Ano: ↑ ↓ Mes: ← →│");
    for (int c = 2; c <= 30; ++c) EXPECT_EQ(scn::attr_at(21, c), kFrameAttr) << c;
    EXPECT_EQ(scn::text_at(22, 2, 29), "└─────── Maio - 2023 ───────┘");
    EXPECT_EQ(scn::text_at(23, 2, 29), "          10:30:00           ");
    // Only the clock's eight characters, columns 12 to 19, use kWeekAttr on row 23.
    for (int c = 2; c <= 30; ++c) EXPECT_EQ(scn::attr_at(23, c), c >= 12 && c < 20 ? kWeekAttr : kFrameAttr) << c;
    // The box's shadow stays: characters kept, attribute 8.
    for (int r = 8; r <= 24; ++r) {
      EXPECT_EQ(scn::attr_at(r, 31), 8) << r;
      EXPECT_EQ(scn::text_at(r, 31, 1), ".") << r;
    }
    for (int c = 3; c <= 31; ++c) EXPECT_EQ(scn::attr_at(24, c), 8) << c;
    EXPECT_EQ(scn::attr_at(24, 2), 0x07);
    EXPECT_EQ(scn::attr_at(7, 31), 0x07);
    EXPECT_EQ(scn::text_at(6, 0, 80), std::string(80, '.'));
    EXPECT_EQ(scn::text_at(12, 32, 48), std::string(48, '.'));
    // While the calendar is open, the console's standard colour is the week attribute.
    EXPECT_EQ(con::colors().standard, kWeekAttr);
  });
  open_calendar(s);
}

TEST(Calendar, TodayHighlightedOnlyInTodaysMonth) {
  scn::Scenario s;  // Friday 5 May 2023
  // Checks that every character of the title has the expected attribute and that the frame cells
  // on either side of it keep kFrameAttr.
  auto title_attr_is = [](uint8_t attr) {
    const std::string title = cp(title_on_screen());
    const int col = title_col(title);
    for (int c = col; c < col + static_cast<int>(title.size()); ++c) EXPECT_EQ(scn::attr_at(22, c), attr) << c;
    EXPECT_EQ(scn::attr_at(22, col - 1), kFrameAttr);
    EXPECT_EQ(scn::attr_at(22, col + static_cast<int>(title.size())), kFrameAttr);
  };
  auto today_highlighted = [&] {
    EXPECT_EQ(scn::text_at(10, 24, 2), "05");  // under "ex" of "Sex"
    EXPECT_EQ(scn::attr_at(10, 24), kTodayAttr);
    EXPECT_EQ(scn::attr_at(10, 25), kTodayAttr);
    EXPECT_EQ(scn::attr_at(10, 23), kWeekAttr);
    EXPECT_EQ(scn::attr_at(10, 26), kWeekAttr);
    title_attr_is(kTodayAttr);
  };
  auto nothing_highlighted = [&] {
    for (int r = 10; r <= 20; r += 2)
      for (int c = 2; c <= 30; ++c) ASSERT_NE(scn::attr_at(r, c), kTodayAttr) << r << "," << c;
    title_attr_is(kWeekAttr);
  };
  s.check(today_highlighted);
  // Up moves one year on and Down one year back; Right moves one month on and Left one month back.
  // The highlight must return as soon as the view is back on today's month.
  s.key(kb::kUp).check([] { EXPECT_EQ(title_on_screen(), " Maio - 2024 "); }).check(nothing_highlighted);
  s.key(kb::kDown).check(today_highlighted);
  s.key(kb::kRight).check([] { EXPECT_EQ(title_on_screen(), " Junho - 2023 "); }).check(nothing_highlighted);
  s.key(kb::kLeft).check(today_highlighted);
  open_calendar(s);
}

// Left from January lands on December of the same year, and Right from there returns to January of
// that year; only Up and Down change the year. first_col follows from the weekday of the 1st:
// April 2023 starts on a Saturday (4+4*6 = 28), December 2023 on a Friday (24).
TEST(Calendar, MonthWrapsWithoutChangingTheYear) {
  struct Step {
    int key;
    const char* title;
    int first_col;  // column of the first day's digits
  } steps[] = {
      {kb::kLeft, " Abril - 2023 ", 28},  {kb::kLeft, " Marco - 2023 ", 16},    {kb::kLeft, " Fevereiro - 2023 ", 16},
      {kb::kLeft, " Janeiro - 2023 ", 4}, {kb::kLeft, " Dezembro - 2023 ", 24}, {kb::kRight, " Janeiro - 2023 ", 4},
      {kb::kUp, " Janeiro - 2024 ", 8},   {kb::kDown, " Janeiro - 2023 ", 4},   {kb::kDown, " Janeiro - 2022 ", 28},
  };
  scn::Scenario s;
  s.check([] { EXPECT_EQ(title_on_screen(), " Maio - 2023 "); });
  for (const auto& st : steps) {
    // st is captured by value because the check runs later, inside s.run.
    s.key(st.key).check([st] {
      EXPECT_EQ(title_on_screen(), st.title);
      EXPECT_EQ(scn::text_at(22, title_col(st.title), static_cast<int>(std::string(st.title).size())), st.title);
      EXPECT_EQ(scn::text_at(10, st.first_col, 2), "01") << st.title;
    });
  }
  open_calendar(s);
}

// Every key other than the arrows and Esc must leave rows 0 to 42 unchanged, and F1's hot key must
// not be called. keys_left() of 0 shows that every queued key was still consumed.
TEST(Calendar, OtherKeysLeaveItUnchanged) {
  scn::Scenario s;
  bool help = false;
  kb::set_key(kb::kF1, "HELP", [&](const kb::HotKeyCall&) { return help = true; });
  std::string before;
  s.check([&] { before = con::save(0, 0, 42, 79); });
  s.keys({kb::kF1, 'x', kb::kEnter, kb::kPgDn, kb::kPgUp, kb::kHome, kb::kEnd, kb::kF10, kb::kTab, ' '});
  s.check([&] { EXPECT_EQ(con::save(0, 0, 42, 79), before) << scn::screen(); });
  open_calendar(s);
  EXPECT_FALSE(help);
  EXPECT_EQ(s.keys_left(), 0u);
}

// Each idle step is a wait of a tenth of a second. Eleven steps make 1.1 s, so the clock shows
// 10:30:01; 601 steps make 60.1 s, so it shows 10:31:00.
TEST(Calendar, ClockRewrittenEveryTenthOfASecond) {
  scn::Scenario s;
  const double t0 = s.clock.now();
  s.check([] { EXPECT_EQ(scn::text_at(23, 12, 8), "10:30:00"); });
  s.idle(11).check([&] {
    EXPECT_NEAR(s.clock.now() - t0, 1.1, 1e-4);
    EXPECT_EQ(scn::text_at(23, 12, 8), "10:30:01");
    EXPECT_EQ(scn::attr_at(23, 12), kWeekAttr);
  });
  s.idle(590).check([] { EXPECT_EQ(scn::text_at(23, 12, 8), "10:31:00"); });
  const int waits_before = s.script.waits;
  open_calendar(s);
  // One wait more than the idle steps: the wait in which Esc is read.
  EXPECT_EQ(s.script.waits - waits_before, 11 + 590 + 1);
}

// Even after moving the view and idling, Esc must restore the screen, the colour string and the
// cursor, and must leave Esc as the last key read.
TEST(Calendar, EscRestoresScreenColourAndCursor) {
  scn::Scenario s;
  fill_screen();
  con::set_color("gr+/b,w/r,,,n/bg");
  con::set_cursor(30, 40);
  const std::string screen = con::save(0, 0, 42, 79);
  const std::string color = con::color();
  s.keys({kb::kUp, kb::kLeft}).idle(3);
  EXPECT_TRUE(open_calendar(s));
  EXPECT_EQ(con::save(0, 0, 42, 79), screen);
  EXPECT_EQ(con::color(), color);
  EXPECT_EQ(con::cursor_row(), 30);
  EXPECT_EQ(con::cursor_col(), 40);
  EXPECT_EQ(kb::last_key(), kb::kEsc);
}

// F10 is bound to CALENDA as a hot key, so pressing it inside ui::wait_key opens the calendar.
// After Esc, the wait's prompt is still on row 6, row 22 is blank again, and the wait returns the
// next key, 'q'.
TEST(Calendar, OpensFromF10InAWaitAndTheWaitGoesOn) {
  scn::Scenario s;
  kb::set_key(kb::kF10, "CALENDA", zmab::CALENDA);
  con::set_cursor(5, 0);
  int key = 0;
  s.key(kb::kF10).check([] { EXPECT_EQ(title_on_screen(), " Maio - 2023 "); }).key(kb::kEsc).check([] {
    EXPECT_EQ(scn::row(6), "Press any key to continue...");
    EXPECT_EQ(scn::row(22), "");
  });
  s.key('q');
  s.run([&] { key = ui::wait_key(); });
  EXPECT_EQ(key, 'q');
}

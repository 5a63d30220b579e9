/*
 * Draws a month calendar in a shadowed frame and lets the arrow keys walk it by month and year.
 * CALENDA keeps the screen, colours and cursor, redraws through draw after each arrow key while
 * HORA refreshes the clock between key polls, and puts everything back on Esc. draw lays the month
 * out from month_run, a string of four-character day cells that the week rows slice 28 characters
 * at a time, and marks today when the shown month is the current one. Weekdays come from a count
 * of days since 1 March of year 0, so any year can be shown.
 */
#include "app/calendar.h"

#include <array>
#include <cstdlib>

#include "base/dialogs.h"
#include "runtime/console/console.h"
#include "runtime/system/clock.h"
#include "runtime/system/frames.h"
#include "runtime/text/cp437.h"
#include "runtime/text/strings.h"

namespace zmab {
namespace con = rt::con;
namespace kb = rt::kb;

namespace {

constexpr int kTop = 7;
constexpr int kLeft = 2;
constexpr int kBottom = 22;  // the frame's; the box of SOMBRA goes one row further
constexpr int kRight = 30;
constexpr int kWeekWidth = 27;
constexpr int kWeekStride = 28;

constexpr const char* kFrameColor = "rg+/w";
constexpr const char* kNamesColor = "W/B+";
constexpr const char* kWeekColor = "w/bg+";
constexpr const char* kTodayColor = "w/g+*";

constexpr std::array<const char*, 12> kMonthNames = {"Janeiro",  "Fevereiro", "Marco",    "Abril",
                                                     "Maio",     "Junho",     "Julho",    "Agosto",
                                                     "Setembro", "Outubro",   "Novembro", "Dezembro"};

// Floor division, so the weekday stays right for years before 1.
long long floor_div(long long a, long long b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Days from a fixed epoch to the first of a month, proleptic Gregorian; the
// calendar may be walked to any year, far outside what dates hold.
long long days_before(int year, int month) {
  // Years are counted from March, so January and February belong to the year before and the leap
  // day falls at the end of the counted year.
  long long y = year;
  if (month <= 2) --y;
  const long long era = floor_div(y, 400);
  const long long yoe = y - era * 400;
  // Months are numbered from March: March is 0 and February is 11. doy is the number of days from
  // 1 March to the first of the month, e.g. May (mp 2) gives (306 + 2) / 5 = 61.
  const long long mp = (month + 9) % 12;
  const long long doy = (153 * mp + 2) / 5;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe;  // day 0 is 1 March of year 0, a Wednesday
}

void draw(int year, int month) {
  const rt::Date today = rt::today();
  const bool this_month = today.year() == year && today.month() == month;

  // The shadowed box reaches one row below the frame.
  SOMBRA(kTop, kLeft, kBottom + 1, kRight);
  con::set_color(kFrameColor);
  con::clear(9, kLeft, 23, kRight);
  con::frame(kTop, kLeft, kBottom, kRight);
  con::say(21, 3, std::string("Pesquisa  Ano: ") + '\x18' + ' ' + '\x19' + " Mes: " + '\x1B' + ' ' + '\x1A');
  con::set_color(kNamesColor);
  con::say(8, 3, "Dom Seg Ter Qua Qui Sex Sab");

  con::set_color(kWeekColor);
  const std::string run = calendar::month_run(year, month);
  const std::string bar(1, '\xB3');
  // Week w is drawn while the run reaches 28w characters. The 25 trailing blanks of month_run let
  // a last week holding at least one day through. They never add an empty week, because the run
  // before them is a multiple of four.
  for (int w = 1; static_cast<int>(run.size()) >= kWeekStride * w; ++w)
    con::say(8 + 2 * w, kLeft,
             bar + run.substr(static_cast<size_t>(kWeekStride) * static_cast<size_t>(w - 1), kWeekWidth) + bar);
  if (this_month) {
    // Offset of today's digits in the run (each cell is " dd "), turned into a week and a column.
    // For 15 May 2023, with first weekday 2, this gives 4 * (1 + 14) + 1 = 61, then week 61 / 28 +
    // 1 = 3 and column 3 + 61 % 28 = 8.
    const int at = 4 * (calendar::first_weekday(year, month) - 1 + today.day() - 1) + 1;
    const int week = at / kWeekStride + 1;
    con::say_in(8 + 2 * week, 3 + at % kWeekStride, rt::zero_pad(today.day(), 2), kTodayColor);
  }

  const std::string title = calendar::month_title(year, month);
  // The title is centred in the 29 columns of the frame: " Maio - 2023 " (13 characters) starts at
  // 2 + 8 = 10.
  const int title_col = kLeft + (29 - static_cast<int>(title.size())) / 2;
  con::say(kBottom, title_col, title);
  if (this_month) con::say_in(kBottom, title_col, title, kTodayColor);
}

}  // namespace

namespace calendar {

int month_days(int year, int month) {
  static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // month must be 1 to 12; it indexes the table directly.
  if (month != 2) return kDays[static_cast<size_t>(month - 1)];
  // For example, 1900 is not a leap year and 2000 is.
  const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  return leap ? 29 : 28;
}

int first_weekday(int year, int month) {
  // Day 0 of days_before() is a Wednesday (weekday 4).
  const long long d = days_before(year, month);
  // For May 2023, days_before gives 730485 + 8461 = 738946, and (738946 + 3) % 7 = 1, plus 1 gives
  // 2, Monday. The double modulo keeps negative day counts in 0 to 6.
  return static_cast<int>(((d + 3) % 7 + 7) % 7) + 1;
}

std::string month_run(int year, int month) {
  // Four blanks for each weekday before the first, so a month starting on a Wednesday (4) opens
  // with 12.
  std::string run = rt::blanks(4 * static_cast<size_t>(first_weekday(year, month) - 1));
  for (int day = 1; day <= month_days(year, month); ++day) run += " " + rt::zero_pad(day, 2) + " ";
  return run + rt::blanks(25);
}

std::string month_title(int year, int month) {
  // Years outside 1 to 9999 are reachable with the arrows; they show with
  // all their digits (a sign for those before year 1) rather than cut.
  const std::string digits = year < 0 ? "-" + rt::zero_pad(-static_cast<long long>(year), 3) : rt::zero_pad(year, 4);
  return std::string(" ") + kMonthNames[static_cast<size_t>(month - 1)] + " - " + digits + " ";
}

}  // namespace calendar

bool CALENDA(const kb::HotKeyCall&) {
  rt::Frame frame("CALENDA");
  // Colours, the whole screen and the cursor are kept so that Esc leaves everything as it was,
  // whatever draw changed.
  const con::ColorSet colors = con::colors();
  const std::string screen = con::save(0, 0, con::rows() - 1, con::cols() - 1);
  const int cursor_row = con::cursor_row();
  const int cursor_col = con::cursor_col();

  const rt::Date today = rt::today();
  int year = today.year();
  int month = today.month();
  while (true) {
    draw(year, month);
    int k = 0;
    // Polls every tenth of a second and rewrites the clock through HORA each time. Keys other than
    // the four arrows and Esc are dropped.
    do {
      HORA();
      k = kb::inkey(0.1);
    } while (k != kb::kRight && k != kb::kDown && k != kb::kLeft && k != kb::kUp && k != kb::kEsc);
    if (k == kb::kEsc) break;
    switch (k) {
      case kb::kUp: ++year; break;
      case kb::kDown: --year; break;
      // The month wraps from 1 to 12 and back without touching the year; only Up and Down change
      // the year.
      case kb::kLeft: month = month == 1 ? 12 : month - 1; break;
      case kb::kRight: month = month == 12 ? 1 : month + 1; break;
      default: break;
    }
  }

  con::restore(0, 0, con::rows() - 1, con::cols() - 1, screen);
  con::set_colors(colors);
  con::set_cursor(cursor_row, cursor_col);
  return true;
}

std::string HORA() {
  rt::Frame frame("HORA");
  con::say(23, 12, rt::time_of_day());
  return "";
}

}  // namespace zmab

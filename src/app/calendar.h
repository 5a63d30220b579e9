// The month calendar of F10 and its clock.
#pragma once

#include <string>

#include "runtime/keyboard/keyboard.h"

namespace zmab {

// The month calendar: opens on today's month; Up and Down change the year,
// Left and Right the month (without changing the year), Esc closes it and
// puts the screen and colours back. The hot-key arguments are not used;
// always true (the key is consumed).
bool CALENDA(const rt::kb::HotKeyCall& call);

// Writes the time of day "hh:mm:ss" at row 23, column 12, in the colour in
// force; returns "".
std::string HORA();

namespace calendar {

// Days of a month (any year, Gregorian rules).
int month_days(int year, int month);
// Weekday of the first of a month: 1 = Sunday ... 7 = Saturday.
int first_weekday(int year, int month);
// The month as one run of text, four characters per day, as the week rows
// cut it (week w is characters 28(w - 1) to 28(w - 1) + 26).
std::string month_run(int year, int month);
// " Maio - 2023 ": the title on the bottom frame line.
std::string month_title(int year, int month);

}  // namespace calendar
}  // namespace zmab

// The console: a grid of rows x 80 cells (43 x 80 while the program runs),
// each a code page 437 byte and a colour attribute.
//
// Everything the program draws goes into this grid; the installed Display
// backend shows it. flush() is called by every input wait, so drawing code
// never flushes: between waits, what changed is shown once it has waited
// kShowAfter, checked as the program draws and as long work goes on
// (runtime/system/busy.h). Texts are cut at the right edge and rows outside
// the screen are ignored. Coordinates are 0-based: row, then column.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/console/color.h"
#include "runtime/console/display.h"

namespace rt::con {

constexpr int kRows = 43;
constexpr int kCols = 80;
// The longest a change of the screen waits for the terminal while the
// program works, in seconds.
constexpr double kShowAfter = 0.1;

// Install the screen backend (nullptr: show nothing). The caller keeps it.
void set_display(Display* display);
Display& display();

// Reset to a fresh 43 x 80 screen, cleared, default colours (tests, start).
void reset();

int rows();
int cols();
// Switch the window size; the grid keeps what fits.
void set_size(int rows, int cols);
void set_title(std::string_view title);  // code page 437 text

// ---- Colour ----
void set_color(std::string_view colors);
// The colour string in force, as the platform reports it.
std::string color();
const ColorSet& colors();
void set_colors(const ColorSet& set);

// ---- Writing ----
// Text in the standard colour, or in the given attribute. The cursor ends
// just after the text.
void say(int row, int col, std::string_view text);
void say(int row, int col, std::string_view text, uint8_t attr);
// Text in the standard colour of a colour string (the colour in force is
// not changed).
void say_in(int row, int col, std::string_view text, std::string_view colors);
// Blank a rectangle (inclusive corners) in the standard colour.
void clear(int top, int left, int bottom, int right);
// Blank the whole screen; the cursor goes to 0, 0.
void clear_screen();
// Move the rectangle's lines up by n (down for negative n); vacated lines
// are blanked in the standard colour; n = 0 blanks the rectangle.
void scroll(int top, int left, int bottom, int right, int n);
// Single-line frame on the rectangle's border in the standard colour
// (a rectangle one row high is a horizontal line, one column wide a
// vertical line).
void frame(int top, int left, int bottom, int right);
// Set the attribute of one cell, keeping its character.
void set_attr(int row, int col, uint8_t attr);
// Shadow of a box: attribute 8 on the column right of the box from its
// second row to one row below it, and on the row below it from its second
// column to one column right of it; characters stay.
void shadow(int top, int left, int bottom, int right);

// ---- Reading and saving ----
Cell cell(int row, int col);
// Characters of a row (code page 437), full width.
std::string row_text(int row);
// A rectangle as character and attribute bytes, row by row.
std::string save(int top, int left, int bottom, int right);
void restore(int top, int left, int bottom, int right, std::string_view buffer);
// The whole screen (all rows) as UTF-8 lines, for test failures.
std::string dump();

// ---- Cursor ----
void set_cursor(int row, int col);
int cursor_row();
int cursor_col();
void show_cursor(bool visible);
bool cursor_visible();

// ---- Sound and output ----
// Beep: frequency in hertz, duration in clock ticks of 1/18.2 second.
void beep(int hertz, double ticks);
// Show the grid through the backend now.
void flush();
// Seconds (steady clock) the oldest change the backend has not shown yet
// has waited; 0 when every change has been shown.
double unshown_age();

}  // namespace rt::con

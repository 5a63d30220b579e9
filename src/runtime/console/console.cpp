/*
 * Keeps the text screen as a grid of character-and-attribute cells in platform().screen and hands
 * it to the installed Display. Every cell write goes through set, which notes the first unshown
 * change and its time; keep_shown, called after each drawing call, presents the grid once changes
 * have waited kShowAfter, looking at the clock only every kChecksPerLook calls. set_display also
 * hooks listen as the busy listener so long work keeps the screen current, and flush presents at
 * once. The colour set held in the same state gives the attribute that say, clear and frame use.
 */
#include "runtime/console/console.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "runtime/platform.h"
#include "runtime/system/busy.h"
#include "runtime/system/clock.h"
#include "runtime/text/cp437.h"

namespace rt::con {
namespace {

// Shows nothing: the backend until one is installed.
NullDisplay no_display;

Console& screen() { return platform().screen; }

// With no display installed, drawing still updates the grid and is shown nowhere.
Display& backend() {
  Display* installed = platform().display;
  return installed ? *installed : no_display;
}

bool inside(int r, int c) {
  const Console& s = screen();
  return r >= 0 && r < s.rows && c >= 0 && c < s.cols;
}

// No bounds check: callers go through inside or clip first.
Cell& at(int r, int c) {
  Console& s = screen();
  return s.cells[static_cast<size_t>(r) * s.cols + c];
}

// Between two looks at the clock: drawing and table operations come a
// microsecond or so apart in long work, so this costs the terminal nothing,
// and spares most of the looks (a few nanoseconds each, which a loop of a
// million records would feel).
constexpr int kChecksPerLook = 8;

// Only the first change after a show stamps the time, so the wait counts from the oldest unshown
// change.
void changed() {
  Console& s = screen();
  if (s.unshown) return;
  s.unshown = true;
  s.unshown_since = rt::clock().steady();
  s.checks_to_look = kChecksPerLook;
}

// Every write of a cell comes here: a cell written as it was is no change,
// so a loop that redraws the same text costs the terminal nothing.
void set(Cell& cell, Cell value) {
  if (cell == value) return;
  cell = value;
  changed();
}

void put(int r, int c, uint8_t ch, uint8_t attr) {
  if (inside(r, c)) set(at(r, c), {ch, attr});
}

void show(bool busy) {
  Console& s = screen();
  const ScreenState state{s.rows, s.cols, &s.cells, s.cur_row, s.cur_col, s.cur_visible};
  if (busy)
    backend().present_while_busy(state);
  else
    backend().present(state);
  // Cleared after presenting, so the next change starts a new wait.
  s.unshown = false;
}

// After every drawing operation, and as long work goes on: changes reach
// the terminal once they have waited long enough.
void keep_shown() {
  Console& s = screen();
  // With the count at 8, the clock is read on every eighth call while changes wait.
  if (!s.unshown || --s.checks_to_look > 0) return;
  s.checks_to_look = kChecksPerLook;
  if (rt::clock().steady() - s.unshown_since >= kShowAfter) show(true);
}

// With waiting true, pending changes are presented at once; otherwise they take keep_shown's
// counted path.
void listen(bool waiting) {
  if (!screen().unshown) return;
  if (waiting)
    show(false);
  else
    keep_shown();
}

// Clamps only: a region wholly off the screen leaves top past bottom or left past right, and the
// loops then draw nothing.
void clip(int& top, int& left, int& bottom, int& right) {
  top = std::max(top, 0);
  left = std::max(left, 0);
  const Console& s = screen();
  bottom = std::min(bottom, s.rows - 1);
  right = std::min(right, s.cols - 1);
}

}  // namespace

void set_display(Display* d) {
  platform().display = d;
  // The busy listener follows the display: removing the display removes the listener.
  rt::set_busy_listener(d ? &listen : nullptr);
}
Display& display() { return backend(); }

void reset() { screen() = Console{}; }

int rows() { return screen().rows; }
int cols() { return screen().cols; }

void set_size(int rows, int cols) {
  Console& s = screen();
  // New cells are blank in the standard colour and the overlapping top-left part is copied, so
  // going from 25x80 to 50x80 keeps every row.
  std::vector<Cell> cells(static_cast<size_t>(rows) * cols, Cell{' ', s.colors.standard});
  for (int r = 0; r < std::min(rows, s.rows); ++r)
    for (int c = 0; c < std::min(cols, s.cols); ++c) cells[static_cast<size_t>(r) * cols + c] = at(r, c);
  s.rows = rows;
  s.cols = cols;
  s.cells = std::move(cells);
  s.cur_row = std::min(s.cur_row, rows - 1);
  s.cur_col = std::min(s.cur_col, cols - 1);
  changed();
  backend().resize(rows, cols);
}

void set_title(std::string_view title) { backend().set_title(utf8(title)); }

void set_color(std::string_view colors) {
  ColorSet& set = screen().colors;
  set = apply_color(set, colors);
}
std::string color() { return format_color(screen().colors); }
const ColorSet& colors() { return screen().colors; }
void set_colors(const ColorSet& set) { screen().colors = set; }

void say(int row, int col, std::string_view text) { say(row, col, text, screen().colors.standard); }

void say(int row, int col, std::string_view text, uint8_t attr) {
  Console& s = screen();
  if (row >= 0 && row < s.rows) {
    // Only the part of the text that is on the screen.
    const long end = std::min(static_cast<long>(col) + static_cast<long>(text.size()), static_cast<long>(s.cols));
    Cell* line = &at(row, 0);
    // A negative col skips the text's first characters: "abcd" at col -2 writes "cd" in columns 0
    // and 1.
    for (long c = std::max(col, 0); c < end; ++c)
      set(line[c], {static_cast<uint8_t>(text[static_cast<size_t>(c - col)]), attr});
  }
  // The cursor is set even when the row is off the screen, clamped to the nearest cell after the
  // text.
  s.cur_row = std::clamp(row, 0, s.rows - 1);
  s.cur_col = std::clamp(col + static_cast<int>(text.size()), 0, s.cols - 1);
  keep_shown();
}

void say_in(int row, int col, std::string_view text, std::string_view colors) {
  // The colours apply to a copy; the screen's own set is unchanged.
  say(row, col, text, apply_color(screen().colors, colors).standard);
}

void clear(int top, int left, int bottom, int right) {
  clip(top, left, bottom, right);
  const Cell blank{' ', screen().colors.standard};
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) set(at(r, c), blank);
  keep_shown();
}

void clear_screen() {
  Console& s = screen();
  clear(0, 0, s.rows - 1, s.cols - 1);
  s.cur_row = 0;
  s.cur_col = 0;
}

void scroll(int top, int left, int bottom, int right, int n) {
  clip(top, left, bottom, right);
  int height = bottom - top + 1;
  // A zero count, or one as tall as the region, clears it.
  if (n == 0 || std::abs(n) >= height) {
    clear(top, left, bottom, right);
    return;
  }
  if (n > 0) {
    // Up: rows 3-7 with n 2 copy rows 5-7 to 3-5 and clear rows 6-7.
    for (int r = top; r <= bottom - n; ++r)
      for (int c = left; c <= right; ++c) set(at(r, c), at(r + n, c));
    clear(bottom - n + 1, left, bottom, right);
  } else {
    int m = -n;
    for (int r = bottom; r >= top + m; --r)
      for (int c = left; c <= right; ++c) set(at(r, c), at(r - m, c));
    clear(top, left, top + m - 1, right);
  }
}

void frame(int top, int left, int bottom, int right) {
  uint8_t a = screen().colors.standard;
  // One row draws a horizontal line and one column a vertical one; otherwise the four sides and
  // corners are drawn.
  if (top == bottom) {
    for (int c = left; c <= right; ++c) put(top, c, 0xC4, a);
  } else if (left == right) {
    for (int r = top; r <= bottom; ++r) put(r, left, 0xB3, a);
  } else {
    for (int c = left + 1; c < right; ++c) {
      put(top, c, 0xC4, a);
      put(bottom, c, 0xC4, a);
    }
    for (int r = top + 1; r < bottom; ++r) {
      put(r, left, 0xB3, a);
      put(r, right, 0xB3, a);
    }
    put(top, left, 0xDA, a);
    put(top, right, 0xBF, a);
    put(bottom, left, 0xC0, a);
    put(bottom, right, 0xD9, a);
  }
  keep_shown();
}

void set_attr(int row, int col, uint8_t attr) {
  if (inside(row, col)) set(at(row, col), {at(row, col).ch, attr});
}

void shadow(int top, int left, int bottom, int right) {
  // Attribute 8 goes on the column right of the box and the row below it, each shifted one cell,
  // keeping the characters.
  for (int r = top + 1; r <= bottom + 1; ++r) set_attr(r, right + 1, 8);
  for (int c = left + 1; c <= right + 1; ++c) set_attr(bottom + 1, c, 8);
  keep_shown();
}

// Off the screen reads as a blank with attribute 0, so save keeps two bytes per cell for any
// region.
Cell cell(int row, int col) { return inside(row, col) ? at(row, col) : Cell{' ', 0}; }

std::string row_text(int row) {
  const int rows = screen().rows, cols = screen().cols;
  std::string text;
  if (row < 0 || row >= rows) return text;
  text.reserve(cols);
  for (int c = 0; c < cols; ++c) text.push_back(static_cast<char>(at(row, c).ch));
  return text;
}

std::string save(int top, int left, int bottom, int right) {
  std::string buf;
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) {
      Cell x = cell(r, c);
      buf.push_back(static_cast<char>(x.ch));
      buf.push_back(static_cast<char>(x.attr));
    }
  return buf;
}

void restore(int top, int left, int bottom, int right, std::string_view buf) {
  size_t i = 0;
  // Stops when the buffer runs out; a trailing odd byte is dropped and cells off the screen are
  // skipped.
  for (int r = top; r <= bottom && i + 1 < buf.size(); ++r)
    for (int c = left; c <= right && i + 1 < buf.size(); ++c) {
      put(r, c, static_cast<uint8_t>(buf[i]), static_cast<uint8_t>(buf[i + 1]));
      i += 2;
    }
  keep_shown();
}

std::string dump() {
  std::string out;
  const int rows = screen().rows, cols = screen().cols;
  for (int r = 0; r < rows; ++r) {
    std::string line;
    // Rows come out as UTF-8 with trailing spaces trimmed, each after its number in two columns
    // and "|".
    for (int c = 0; c < cols; ++c) append_utf8(line, cp437_glyph(at(r, c).ch));
    while (!line.empty() && line.back() == ' ') line.pop_back();
    char num[16];
    std::snprintf(num, sizeof num, "%2d|", r);
    out += num + line + "\n";
  }
  return out;
}

void set_cursor(int row, int col) {
  Console& s = screen();
  s.cur_row = std::clamp(row, 0, s.rows - 1);
  s.cur_col = std::clamp(col, 0, s.cols - 1);
}
int cursor_row() { return screen().cur_row; }
int cursor_col() { return screen().cur_col; }
void show_cursor(bool visible) { screen().cur_visible = visible; }
bool cursor_visible() { return screen().cur_visible; }

// Ticks at 18.2 per second become milliseconds: 2 ticks give lround(109.9) = 110.
void beep(int hertz, double ticks) { backend().beep(hertz, static_cast<int>(std::lround(ticks * 1000.0 / 18.2))); }

void flush() { show(false); }

double unshown_age() {
  const Console& s = screen();
  // Zero when nothing waits to be shown.
  return s.unshown ? rt::clock().steady() - s.unshown_since : 0.0;
}

}  // namespace rt::con

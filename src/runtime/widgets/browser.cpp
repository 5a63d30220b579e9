/*
 * Paints and drives the table browser. A Browser keeps the data area, column widths, the current
 * column, the first shown column and the bar's screen row, and it repaints around the source's
 * current row, which stays the browse's cursor. browse() loops through four steps: paint, ask the
 * user routine in the pending mode when no key is typed ahead, and read a key. It then moves the
 * source, bar or column itself, or passes the key to the user routine as an exception.
 */
#include "runtime/widgets/browser.h"

#include <algorithm>

#include "runtime/console/console.h"
#include "runtime/keyboard/keyboard.h"
#include "runtime/system/frames.h"
#include "runtime/text/strings.h"

namespace rt::ui {
namespace {

struct Browser {
  int top, left, bottom, right;
  const std::vector<BrowseColumn>& cols;
  RowSource& rows;
  const BrowseLook& look;
  int data_top = 0;
  int height = 0;
  std::vector<size_t> widths;
  int col = 0;                     // current column
  int left_col = 0;                // first column shown
  int bar = 0;                     // screen row of the current row, within the data area
  std::vector<long> painted_rows;  // positions of the painted rows, top to bottom
  // The colours in force when the browse starts: a user routine that sets
  // another colour (a form it opens, a message) does not repaint the rows in it.
  uint8_t normal = con::colors().standard;
  uint8_t bright = con::colors().enhanced;

  // After the user routine moved the source: a row already on the screen
  // keeps its place and the bar goes to it.
  void follow(long position) {
    // When the row is not on the screen, the bar keeps its screen row and the next paint places
    // the new row there.
    auto it = std::find(painted_rows.begin(), painted_rows.end(), position);
    if (it != painted_rows.end()) bar = static_cast<int>(it - painted_rows.begin());
  }

  // Widths are fixed here from each heading and the current row's cell only, with 1 as the least;
  // rows met later are not measured.
  Browser(int t, int l, int b, int r, const std::vector<BrowseColumn>& c, RowSource& src, const BrowseLook& lk)
      : top(t), left(l), bottom(b), right(r), cols(c), rows(src), look(lk) {
    bool any_heading = false;
    for (const auto& column : cols) any_heading = any_heading || !column.heading.empty();
    data_top = top;
    // The data area drops one row for the headings and one more for the line under them, so with
    // top 8 and both, data_top is 10.
    if (look.headings && any_heading) {
      data_top += 1;
      if (!look.heading_line.empty()) data_top += 1;
    }
    // Kept at 1 or more, so a rectangle no taller than its headings still shows one row.
    height = std::max(bottom - data_top + 1, 1);
    widths.resize(cols.size());
    bool has_row = !rows.at_end();
    for (size_t i = 0; i < cols.size(); ++i) {
      size_t w = cols[i].heading.size();
      if (has_row && cols[i].value) w = std::max(w, cols[i].value().size());
      widths[i] = std::max<size_t>(w, 1);
    }
  }

  int width() const { return right - left + 1; }

  // Columns shown from left_col, keeping the current one in view.
  std::vector<int> visible_columns() {
    // left_col snaps back to a current column left of it; otherwise left_col grows until that
    // column fits. With width 20, widths 10, 10 and 10, a 1-character separator and col 2, the
    // tries from 0 and from 1 each show one column, so left_col ends at 2.
    if (col < left_col) left_col = col;
    while (true) {
      std::vector<int> shown;
      int used = 0;
      for (int i = left_col; i < static_cast<int>(cols.size()); ++i) {
        int w = static_cast<int>(widths[i]) + (shown.empty() ? 0 : static_cast<int>(look.column_line.size()));
        if (!shown.empty() && used + w > width()) break;
        shown.push_back(i);
        used += w;
      }
      // left_col >= col ends the loop even when the current column alone does not fit.
      if (std::find(shown.begin(), shown.end(), col) != shown.end() || left_col >= col) return shown;
      ++left_col;
    }
  }

  void paint_headings(const std::vector<int>& shown) {
    if (data_top == top) return;
    std::string line;
    for (size_t k = 0; k < shown.size(); ++k) {
      if (k) line += look.column_line;
      line += pad_right(cols[shown[k]].heading, widths[shown[k]]);
    }
    con::say(top, left, pad_right(line, static_cast<size_t>(width())), normal);
    if (!look.heading_line.empty())
      con::say(top + 1, left, repeat(look.heading_line, static_cast<size_t>(width())), normal);
  }

  // Clears the whole row, then writes each column after its separator, both cut at the right edge;
  // only the current row's current column gets the bright colour.
  void paint_row(int screen_row, bool current, const std::vector<int>& shown) {
    int c = left;
    int r = data_top + screen_row;
    con::say(r, left, blanks(static_cast<size_t>(width())), normal);
    for (size_t k = 0; k < shown.size(); ++k) {
      int i = shown[k];
      if (k && !look.column_line.empty()) {
        std::string sep = look.column_line.substr(0, static_cast<size_t>(std::max(0, right - c + 1)));
        con::say(r, c, sep, normal);
        c += static_cast<int>(look.column_line.size());
      }
      if (c > right) break;
      std::string text = pad_right(cols[i].value ? cols[i].value() : std::string(), widths[i]);
      text = text.substr(0, static_cast<size_t>(right - c) + 1);
      con::say(r, c, text, current && i == col ? bright : normal);
      c += static_cast<int>(widths[i]);
    }
  }

  // skip(-bar) returns how far it really went, so near the first row the bar rises: bar 5 on the
  // second row moves back 1, and bar becomes 1. Rows are then painted forward and their positions
  // recorded for follow(), until the area is full or skip(1) stops at the last row; then the
  // source returns to its row.
  void paint() {
    auto shown = visible_columns();
    paint_headings(shown);
    int painted = 0;
    painted_rows.clear();
    if (!rows.at_end()) {
      long here = rows.position();
      bar = static_cast<int>(-rows.skip(-bar));
      while (painted < height) {
        painted_rows.push_back(rows.position());
        paint_row(painted, painted == bar, shown);
        ++painted;
        if (painted == height || rows.skip(1) == 0) break;
      }
      rows.go_to(here);
    } else {
      bar = 0;
    }
    for (int k = painted; k < height; ++k) con::say(data_top + k, left, blanks(static_cast<size_t>(width())), normal);
    con::set_cursor(data_top + bar, left);
  }
};

}  // namespace

void browse(int top, int left, int bottom, int right, const std::vector<BrowseColumn>& columns,
            const BrowseUserFn& user, RowSource& rows, const BrowseLook& look, std::source_location where) {
  WaitLine line(where);
  Browser b(top, left, bottom, right, columns, rows, look);
  // The first idle call reports an empty source.
  int mode = rows.at_end() ? kEmpty : kIdle;
  bool ask_idle = true;
  while (true) {
    b.paint();
    // The user routine is asked only when no key is typed ahead, so queued movement keys are
    // handled without it. -1 stands for no current row, so a change to or from an empty source
    // counts as a move.
    if (ask_idle && kb::typeahead_empty()) {
      long before = rows.at_end() ? -1 : rows.position();
      int answer = user(rows.at_end() ? kEmpty : mode, b.col);
      if (answer == kEndBrowse) return;
      long after = rows.at_end() ? -1 : rows.position();
      if (after != before) b.follow(after);
      if (answer == kRepaint || after != before) b.paint();
    }
    // A movement key that meets an end sets kTop or kBottom for the next idle call only.
    mode = kIdle;
    ask_idle = true;
    int k = kb::inkey(0);
    if (kb::get_key(k) && kb::run_hot_key(k, "")) continue;
    bool empty = rows.at_end();
    switch (k) {
      case kb::kUp:
        // On an empty source the movement keys break out of the switch and reach the user routine
        // as exception keys.
        if (empty) break;
        // At the window's top row the bar stays, and the next paint scrolls the rows down instead.
        if (rows.skip(-1) == 0) {
          mode = kTop;
        } else if (b.bar > 0) {
          --b.bar;
        }
        continue;
      case kb::kDown:
        if (empty) break;
        if (rows.skip(1) == 0) {
          mode = kBottom;
        } else if (b.bar < b.height - 1) {
          ++b.bar;
        }
        continue;
      case kb::kPgDn:
        if (empty) break;
        if (rows.skip(b.height) == 0) mode = kBottom;
        continue;
      case kb::kPgUp: {
        if (empty) break;
        long moved = rows.skip(-b.height);
        if (moved == 0) mode = kTop;
        continue;
      }
      case kb::kCtrlPgUp:
        if (empty) break;
        rows.go_top();
        b.bar = 0;
        continue;
      case kb::kCtrlPgDn:
        if (empty) break;
        rows.go_bottom();
        b.bar = b.height - 1;
        continue;
      case kb::kLeft:
      case kb::kCtrlLeft:
        if (b.col > 0) --b.col;
        continue;
      case kb::kRight:
      case kb::kCtrlRight:
        if (b.col + 1 < static_cast<int>(columns.size())) ++b.col;
        continue;
      case kb::kHome:
      case kb::kCtrlHome: b.col = 0; continue;
      case kb::kEnd:
      case kb::kCtrlEnd: b.col = std::max(static_cast<int>(columns.size()) - 1, 0); continue;
      default: break;
    }
    // Any answer but kEndBrowse goes round to the paint at the loop's top.
    long before = rows.at_end() ? -1 : rows.position();
    int answer = user(kException, b.col);
    if (answer == kEndBrowse) return;
    long after = rows.at_end() ? -1 : rows.position();
    if (after != before) b.follow(after);
  }
}

}  // namespace rt::ui

// Table browser: rows of a source shown in a rectangle, one column per
// value, the current cell highlighted.
//
// The browser handles the movement keys itself: Up, Down, PgUp, PgDn,
// Ctrl+PgUp and Ctrl+PgDn (first and last row), Left and Right (previous
// and next column; Ctrl+Left and Ctrl+Right alike), Home and End, Ctrl+Home
// and Ctrl+End (first and last column). Bound hot keys run. Every other key
// reaches the user routine with mode 4 (an exception key). When it has
// nothing to do (no key waiting) it calls the user routine with mode 0
// (idle), 1 after a move stopped at the first row, 2 after one stopped at
// the last row, 3 when the source has no rows. The user routine answers 0
// to end the browse, 1 to go on, 2 to read and paint every row again; the
// rows are painted again too when it moved the source to another row. The
// browse starts on the source's current row. It paints in the colours in
// force when it starts (standard; enhanced for the current cell), whatever
// colour its user routine leaves set.
#pragma once

#include <functional>
#include <source_location>
#include <string>
#include <vector>

namespace rt::ui {

// What the browser needs of the rows it shows.
class RowSource {
 public:
  virtual ~RowSource() = default;
  virtual void go_top() = 0;
  virtual void go_bottom() = 0;
  // Move up to n rows (negative: back) without leaving the rows that exist
  // (it never moves past the last row or before the first); returns how
  // many it moved (negative when back).
  virtual long skip(long n) = 0;
  // No current row: the source has no rows.
  virtual bool at_end() = 0;
  // An identity of the current row (its record number) and the way back to it.
  virtual long position() = 0;
  virtual void go_to(long position) = 0;
};

struct BrowseColumn {
  std::string heading;                 // "" for none
  std::function<std::string()> value;  // text of the current row's cell
};

struct BrowseLook {
  bool headings = true;               // draw the heading row when any heading is set
  std::string heading_line = "\xC4";  // character of the line under the headings ("" none)
  std::string column_line = "\xB3";   // between columns ("" none)
};

enum BrowseMode { kIdle = 0, kTop = 1, kBottom = 2, kEmpty = 3, kException = 4 };
enum BrowseAnswer { kEndBrowse = 0, kGoOn = 1, kRepaint = 2 };

using BrowseUserFn = std::function<int(int mode, int column)>;

// Hot keys and the user routine see the caller's routine at the line of
// this call.
void browse(int top, int left, int bottom, int right, const std::vector<BrowseColumn>& columns,
            const BrowseUserFn& user, RowSource& rows, const BrowseLook& look = {},
            std::source_location where = std::source_location::current());

}  // namespace rt::ui

// What the console holds: the grid as the program drew it, and what is
// still to reach the backend. The platform owns it (runtime/platform.h).
#pragma once

#include <cstddef>
#include <vector>

#include "runtime/console/console.h"

namespace rt::con {

struct Console {
  int rows = kRows;
  int cols = kCols;
  std::vector<Cell> cells = std::vector<Cell>(static_cast<size_t>(kRows) * kCols);
  ColorSet colors;
  int cur_row = 0;
  int cur_col = 0;
  bool cur_visible = true;
  // Cells changed since the backend last showed the grid, and since when
  // (the steady clock). Cursor moves alone do not count: they go out with
  // the next change or wait.
  bool unshown = false;
  double unshown_since = 0;
  // Checks left before the next look at the clock.
  int checks_to_look = 0;
};

}  // namespace rt::con

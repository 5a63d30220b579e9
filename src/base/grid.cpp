/*
 * Blanks every item of the grid, and reads item numbers from cell names.
 */
#include "base/grid.h"

#include <cstdlib>

namespace zmab {

void Grid::empty_items() {
  for (int i = 0; i <= kItems; ++i) {
    VCODPA[i] = std::string(10, ' ');
    VANTPA[i] = std::string(10, ' ');
    VQTDPRG[i] = 0;
    VANTPRG[i] = 0;
    VVALPRG[i] = 0;
  }
}

int item_number(const std::string& name) {
  auto open = name.find('[');
  if (open == std::string::npos) return 0;
  // atoi stops at the first non-digit, so "VCODPA[x]" gives 0, and "VCODPA[301]" falls outside 1
  // to 300 and also gives 0.
  int n = std::atoi(name.c_str() + open + 1);
  return n >= 1 && n <= kItems ? n : 0;
}

}  // namespace zmab

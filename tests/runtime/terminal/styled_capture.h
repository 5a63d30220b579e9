// capture-pane -e output read back into a grid of cells (glyph and colours),
// so tests compare colours, not escape sequences.
#pragma once

#include <string>
#include <vector>

namespace zmab_test {

struct StyledCell {
  std::string glyph;  // UTF-8
  int fg = -1;        // 0-255, -1: the terminal's default
  int bg = -1;
  bool bold = false;
  bool reverse = false;
};

using StyledGrid = std::vector<std::vector<StyledCell>>;

StyledGrid parse_styled_capture(const std::string& capture);

}  // namespace zmab_test

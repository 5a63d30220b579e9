/*
 * Turns tmux capture-pane -e output, UTF-8 text mixed with CSI escape sequences, into a StyledGrid
 * of rows of cells. parse_styled_capture walks the string once and keeps a running StyledCell as
 * the current style. Each SGR sequence (final byte 'm') updates that style through apply_sgr, and
 * each newline starts a new row. Every other character becomes a cell that copies the style and
 * takes the character as its glyph.
 */
#include "runtime/terminal/styled_capture.h"

#include <cstdlib>

namespace zmab_test {
namespace {

// Parameters apply in order, so later ones win: "0;1" resets and then sets bold. Colours are
// stored as palette indexes: 30-37 give 0-7, bright 90-97 give 8-15 (93 gives 11), and 39 or 49 go
// back to -1.
void apply_sgr(const std::vector<int>& p, StyledCell& style) {
  // ESC[m with no parameters is a full reset, the same as 0.
  if (p.empty()) {
    style = StyledCell{};
    return;
  }
  for (size_t i = 0; i < p.size(); ++i) {
    int v = p[i];
    if (v == 0) {
      style = StyledCell{};
    } else if (v == 1) {
      style.bold = true;
    } else if (v == 22) {
      style.bold = false;
    } else if (v == 7) {
      style.reverse = true;
    } else if (v == 27) {
      style.reverse = false;
    } else if (v >= 30 && v <= 37) {
      style.fg = v - 30;
    } else if (v >= 90 && v <= 97) {
      style.fg = v - 90 + 8;
    } else if (v == 39) {
      style.fg = -1;
    } else if (v >= 40 && v <= 47) {
      style.bg = v - 40;
    } else if (v >= 100 && v <= 107) {
      style.bg = v - 100 + 8;
    } else if (v == 49) {
      style.bg = -1;
    } else if ((v == 38 || v == 48) && i + 1 < p.size()) {
      int& target = v == 38 ? style.fg : style.bg;
      if (p[i + 1] == 5 && i + 2 < p.size()) {
        target = p[i + 2];
        i += 2;
      } else if (p[i + 1] == 2) {
        i += 4;  // direct colour: not used by the program
      }
    }
  }
}

}  // namespace

StyledGrid parse_styled_capture(const std::string& capture) {
  // Starts with one empty row, so text with no newline still lands in grid[0], and a trailing
  // newline leaves an empty last row.
  StyledGrid grid(1);
  StyledCell style;
  for (size_t i = 0; i < capture.size();) {
    unsigned char c = static_cast<unsigned char>(capture[i]);
    // Only ESC followed by '[' starts a sequence. Its digit fields are split at ';' or ':', and an
    // empty field reads as 0, so ";1" gives [0, 1].
    if (c == 0x1B && i + 1 < capture.size() && capture[i + 1] == '[') {
      size_t j = i + 2;
      std::vector<int> params;
      std::string number;
      while (j < capture.size() &&
             ((capture[j] >= '0' && capture[j] <= '9') || capture[j] == ';' || capture[j] == ':')) {
        if (capture[j] == ';' || capture[j] == ':') {
          params.push_back(number.empty() ? 0 : std::atoi(number.c_str()));
          number.clear();
        } else {
          number += capture[j];
        }
        ++j;
      }
      // The last field has no separator after it. It is pushed unless the sequence had no fields
      // at all, so ESC[m reaches apply_sgr with an empty list.
      if (!number.empty() || !params.empty()) params.push_back(number.empty() ? 0 : std::atoi(number.c_str()));
      // Only a final 'm' changes the style; any other final byte is skipped by i = j + 1.
      if (j < capture.size() && capture[j] == 'm') apply_sgr(params, style);
      i = j + 1;
    } else if (c == '\n') {
      grid.emplace_back();
      ++i;
    } else {
      // Length of the UTF-8 character from its lead byte: ASCII 1, 0xC0-0xDF 2, 0xE0-0xEF 3 (box
      // drawing), 0xF0 and up 4. Each character becomes one cell, so column indexes count
      // characters, not bytes.
      size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
      StyledCell cell = style;
      cell.glyph = capture.substr(i, len);
      grid.back().push_back(cell);
      i += len;
    }
  }
  return grid;
}

}  // namespace zmab_test

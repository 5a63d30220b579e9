/*
 * Builds the too-small notice: three fixed paragraphs, the middle one naming both sizes, each
 * word-wrapped on its own to the terminal's width, with the whole cut to its height.
 */
#include "runtime/terminal/size_notice.h"

#include <sstream>

namespace rt::term {
namespace {

// Greedy word wrap; a word longer than the width is cut.
void wrap_into(const std::string& paragraph, int width, std::vector<std::string>& out) {
  // Words split on any whitespace, so runs of blanks collapse to one. With width 10, "Terminal too
  // small." gives "Terminal", then "too small." (3 + 1 + 6 = 10 fits).
  std::istringstream words(paragraph);
  std::string word, line;
  while (words >> word) {
    if (static_cast<int>(word.size()) > width) word.resize(static_cast<size_t>(width));
    if (line.empty()) {
      line = word;
    } else if (static_cast<int>(line.size() + 1 + word.size()) <= width) {
      line += ' ' + word;
    } else {
      out.push_back(line);
      line = word;
    }
  }
  if (!line.empty()) out.push_back(line);
}

}  // namespace

std::vector<std::string> size_notice(int need_rows, int need_cols, int have_rows, int have_cols) {
  std::vector<std::string> lines;
  // A terminal with no rows or columns gets no notice, which also keeps the width passed to
  // wrap_into above zero.
  if (have_rows <= 0 || have_cols <= 0) return lines;
  const std::string paragraphs[] = {
      "Terminal too small.",
      "This program needs " + std::to_string(need_rows) + " lines x " + std::to_string(need_cols) +
          " columns; the terminal has " + std::to_string(have_rows) + " x " + std::to_string(have_cols) + ".",
      "Enlarge the window (or use a smaller font) to go on.",
  };
  for (const auto& p : paragraphs) wrap_into(p, have_cols, lines);
  // Only the first lines are kept.
  if (static_cast<int>(lines.size()) > have_rows) lines.resize(static_cast<size_t>(have_rows));
  return lines;
}

}  // namespace rt::term

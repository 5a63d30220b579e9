/*
 * Tests size_notice, which takes the rows and columns the program needs and those the terminal
 * has, and returns the lines of a notice for a terminal that is too small. The full text appears
 * when there is room. On smaller terminals every line must fit both limits, and a 0 by 0 terminal
 * gets no lines.
 */
#include "runtime/terminal/size_notice.h"

#include <gtest/gtest.h>

using rt::term::size_notice;

namespace {
std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\n";
  return s;
}
}  // namespace

TEST(SizeNotice, SaysTheSizeNeededAndTheSizeThereIs) {
  auto lines = size_notice(43, 80, 24, 80);
  EXPECT_EQ(joined(lines),
            "Terminal too small.\n"
            "This program needs 43 lines x 80 columns; the terminal has 24 x 80.\n"
            "Enlarge the window (or use a smaller font) to go on.\n");
}

TEST(SizeNotice, FitsNarrowAndShortTerminals) {
  struct Case {
    int rows, cols;
  } cases[] = {{24, 40}, {10, 20}, {3, 12}, {1, 5}, {2, 1}};
  for (const auto& c : cases) {
    auto lines = size_notice(43, 80, c.rows, c.cols);
    EXPECT_LE(static_cast<int>(lines.size()), c.rows) << c.rows << " x " << c.cols;
    EXPECT_FALSE(lines.empty()) << c.rows << " x " << c.cols;
    for (const auto& l : lines) EXPECT_LE(static_cast<int>(l.size()), c.cols) << c.rows << " x " << c.cols << ": " << l;
  }
  // Even at 40 columns the first line stays whole.
  EXPECT_EQ(size_notice(43, 80, 24, 40)[0], "Terminal too small.");
  EXPECT_TRUE(size_notice(43, 80, 0, 0).empty());
}

// The notice shown instead of the screen while the terminal is smaller than
// the screen the program needs.
#pragma once

#include <string>
#include <vector>

namespace rt::term {

// Lines of plain text (UTF-8) saying the size needed and the size there is,
// word-wrapped to the terminal's width and cut to its height.
std::vector<std::string> size_notice(int need_rows, int need_cols, int have_rows, int have_cols);

}  // namespace rt::term

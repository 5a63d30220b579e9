/*
 * Runs a scrolling line chooser. Each pass repaints the window from first, with cur in the
 * enhanced colour, then reads one key and moves cur. It then scrolls first so that cur stays in
 * view; Enter returns cur + 1.
 */
#include "runtime/widgets/chooser.h"

#include <algorithm>

#include "runtime/console/console.h"
#include "runtime/keyboard/keyboard.h"
#include "runtime/system/frames.h"
#include "runtime/text/strings.h"

namespace rt::ui {

int choose(int top, int left, int bottom, int right, const std::vector<std::string>& lines,
           std::source_location where) {
  WaitLine line(where);
  const int n = static_cast<int>(lines.size());
  if (n == 0) return 0;
  // The window is no taller than the list, so lines[first + r] stays in range.
  const int height = std::min(bottom - top + 1, n);
  const size_t width = static_cast<size_t>(right - left) + 1;
  int cur = 0;    // current line
  int first = 0;  // line on the first row
  while (true) {
    // Colours are read on each pass, so a colour set by a hot key shows at once.
    const uint8_t normal = con::colors().standard;
    const uint8_t bright = con::colors().enhanced;
    for (int r = 0; r < height; ++r) {
      int i = first + r;
      con::say(top + r, left, pad_right(lines[i], width), i == cur ? bright : normal);
    }
    con::set_cursor(top + (cur - first), left);
    int k = kb::inkey(0);
    if (kb::get_key(k) && kb::run_hot_key(k, "")) continue;
    switch (k) {
      case kb::kUp: cur = std::max(cur - 1, 0); break;
      case kb::kDown: cur = std::min(cur + 1, n - 1); break;
      case kb::kPgUp: cur = std::max(cur - height, 0); break;
      case kb::kPgDn: cur = std::min(cur + height, n - 1); break;
      case kb::kHome:
      case kb::kCtrlPgUp: cur = 0; break;
      case kb::kEnd:
      case kb::kCtrlPgDn: cur = n - 1; break;
      case kb::kEnter: return cur + 1;
      case kb::kEsc:
      case kb::kLeft:
      case kb::kRight: return 0;
      default: break;
    }
    // With height 5, first 0 and cur moved to 7, first becomes 3 and cur shows on the last row.
    if (cur < first) first = cur;
    if (cur >= first + height) first = cur - height + 1;
  }
}

}  // namespace rt::ui

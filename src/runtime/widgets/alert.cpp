/*
 * Shows a centred box of lines with a row of buttons. It saves the covered area, the colours and
 * the cursor state, then redraws the buttons and reads keys until a choice is made. It restores
 * all three before returning.
 */
#include "runtime/widgets/alert.h"

#include <algorithm>

#include "runtime/console/console.h"
#include "runtime/keyboard/keyboard.h"
#include "runtime/text/strings.h"

namespace rt::ui {
namespace {
constexpr uint8_t kBox = 0x4F;     // bright white on red
constexpr uint8_t kButton = 0x1F;  // bright white on blue
}  // namespace

int alert(const std::vector<std::string>& lines_in, const std::vector<std::string>& buttons) {
  // Lines are cut so that the box (inner + 4) stays two columns narrower than the screen, unless
  // the buttons are wider.
  const int max_text = con::cols() - 6;
  std::vector<std::string> lines;
  lines.reserve(lines_in.size());
  for (const auto& l : lines_in) lines.push_back(l.substr(0, static_cast<size_t>(max_text)));
  size_t buttons_width = 0;
  // Each label is the name with a blank on either side plus a 2-column gap: "Yes" and "No" take 7
  // + 6 = 13.
  for (const auto& b : buttons) buttons_width += b.size() + 4;
  size_t inner = buttons_width;
  for (const auto& l : lines) inner = std::max(inner, l.size());
  const int width = static_cast<int>(inner) + 4;
  // The frame, the text lines, a blank row, the button row and the frame again, so the buttons sit
  // on bottom - 1.
  const int height = static_cast<int>(lines.size()) + 4;
  const int top = (con::rows() - height) / 2;
  const int left = (con::cols() - width) / 2;
  const int bottom = top + height - 1;
  const int right = left + width - 1;

  const std::string saved = con::save(top, left, bottom, right);
  const con::ColorSet saved_colors = con::colors();
  const bool saved_cursor = con::cursor_visible();
  con::ColorSet box = saved_colors;
  box.standard = kBox;
  con::set_colors(box);
  con::clear(top, left, bottom, right);
  con::frame(top, left, bottom, right);
  for (size_t i = 0; i < lines.size(); ++i)
    con::say(top + 1 + static_cast<int>(i), left + 2, center(lines[i], inner), kBox);
  con::set_colors(saved_colors);
  con::show_cursor(false);

  const int n = static_cast<int>(buttons.size());
  int cur = 0;
  int result = -1;
  const int button_row = bottom - 1;
  while (result < 0) {
    int col = left + 2 + static_cast<int>((inner - buttons_width) / 2);
    for (int i = 0; i < n; ++i) {
      std::string label = " " + buttons[i] + " ";
      con::say(button_row, col, label, i == cur ? kButton : kBox);
      col += static_cast<int>(label.size()) + 2;
    }
    int k = kb::inkey(0);
    switch (k) {
      case kb::kLeft:
      // std::max keeps the modulus nonzero when there are no buttons.
      case kb::kShiftTab: cur = (cur + n - 1) % std::max(n, 1); break;
      case kb::kRight:
      case kb::kTab: cur = (cur + 1) % std::max(n, 1); break;
      case kb::kEnter:
      // Buttons count from 1, so 0 stays free for Esc or an empty button list.
      case ' ': result = n > 0 ? cur + 1 : 0; break;
      case kb::kEsc: result = 0; break;
      default:
        // Above 32 so that space is left to the case above. A key picks the first button starting
        // with that letter, upper or lower case alike.
        if (k > 32 && k <= 255) {
          char c = upper_char(static_cast<char>(k));
          for (int i = 0; i < n; ++i)
            if (!buttons[i].empty() && upper_char(buttons[i][0]) == c) {
              result = i + 1;
              break;
            }
        }
        break;
    }
  }
  con::restore(top, left, bottom, right, saved);
  con::show_cursor(saved_cursor);
  return result;
}

}  // namespace rt::ui

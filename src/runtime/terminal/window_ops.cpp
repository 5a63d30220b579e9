/*
 * Decides whether a terminal gets xterm window operations, and builds the title and resize
 * sequences for the caller to write.
 */
#include "runtime/terminal/window_ops.h"

#include "runtime/text/cp437.h"

namespace rt::term {

bool understands_window_ops(std::string_view term, bool xt, bool has_title) {
  if (xt || has_title) return true;
  static constexpr std::string_view kFamilies[] = {"xterm", "screen",  "tmux",    "rxvt",        "alacritty", "kitty",
                                                   "foot",  "wezterm", "konsole", "gnome",       "vte",       "iterm",
                                                   "putty", "mintty",  "contour", "ms-terminal", "st-",       "st"};
  for (auto family : kFamilies) {
    // "st" counts only as the whole name; its variants are matched by "st-".
    if (family == "st") {
      if (term == "st") return true;
    } else if (term.substr(0, family.size()) == family) {
      return true;
    }
  }
  return false;
}

std::string title_sequence(std::string_view utf8_title) {
  std::string out = "\x1b]0;";
  for (size_t i = 0; i < utf8_title.size();) {
    size_t start = i;
    char32_t ch = rt::decode_utf8(utf8_title, i);
    // U+FFFD, which malformed bytes decode to, is dropped along with C0 controls, DEL and C1
    // controls; kept characters are copied as their original bytes.
    bool control = ch < 0x20 || (ch >= 0x7F && ch < 0xA0) || ch == 0xFFFD;
    if (!control) out.append(utf8_title.substr(start, i - start));
  }
  out += '\a';
  return out;
}

std::string resize_sequence(int rows, int cols) {
  // For 25 rows and 80 columns this gives ESC [ 8 ; 25 ; 80 t.
  return "\x1b[8;" + std::to_string(rows) + ";" + std::to_string(cols) + "t";
}

}  // namespace rt::term

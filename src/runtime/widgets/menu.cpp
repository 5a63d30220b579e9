/*
 * Shows a light-bar menu. menu() draws every prompt, then loops reading keys, and each key
 * repaints all prompts with the current one bright. Hot keys pass the prompt number through the
 * caller's variable. A choosing key or Esc stores the result in the variable and returns it. Hints
 * go through show_hint() to the platform's message row.
 */
#include "runtime/widgets/menu.h"

#include "runtime/console/console.h"
#include "runtime/keyboard/keyboard.h"
#include "runtime/platform.h"
#include "runtime/system/frames.h"
#include "runtime/text/strings.h"

namespace rt::ui {
namespace {

void show_hint(const MenuPrompt& p) {
  if (!p.hint) return;
  std::string text = p.hint();
  const MessageLine& line = platform().menu_hints;
  if (text.empty() || line.row < 0) return;
  if (line.centred)
    con::say(line.row, 0, center(text, con::cols()));
  else
    con::say(line.row, 0, pad_right(text, con::cols()));
}

// A prompt made only of blanks gives 0.
char first_char(const std::string& s) {
  for (char c : s)
    if (c != ' ') return upper_char(c);
  return 0;
}

}  // namespace

void set_message_row(int row, bool centred) { platform().menu_hints = {row, centred}; }

int menu(const std::vector<MenuPrompt>& prompts, int& variable, const std::string& variable_name,
         std::source_location where) {
  WaitLine line(where);
  const int n = static_cast<int>(prompts.size());
  if (n == 0) {
    variable = 0;
    return 0;
  }
  int cur = (variable >= 1 && variable <= n) ? variable : 1;
  const uint8_t normal = con::colors().standard;
  const uint8_t bright = con::colors().enhanced;
  for (const auto& p : prompts) con::say(p.row, p.col, p.text, normal);

  auto highlight = [&](int which) {
    for (int i = 0; i < n; ++i)
      con::say(prompts[i].row, prompts[i].col, prompts[i].text, i + 1 == which ? bright : normal);
    con::set_cursor(prompts[which - 1].row, prompts[which - 1].col);
  };

  highlight(cur);
  show_hint(prompts[cur - 1]);
  while (true) {
    highlight(cur);
    int k = kb::inkey(0);
    // The hot key's routine sees the current number in the variable. Whatever it leaves is clamped
    // to 1..n and becomes the current prompt, so 9 with 4 prompts gives 4.
    if (kb::get_key(k)) {
      variable = cur;
      bool consumed = kb::run_hot_key(k, variable_name);
      if (variable < 1) variable = 1;
      if (variable > n) variable = n;
      cur = variable;
      if (consumed) continue;
    }
    // -1 means keep reading; 0 and above end the menu.
    int chosen = -1;
    switch (k) {
      case kb::kUp:
      case kb::kLeft:
        if (cur > 1) --cur;
        break;
      case kb::kDown:
      case kb::kRight:
        if (cur < n) ++cur;
        break;
      case kb::kHome: cur = 1; break;
      case kb::kEnd: cur = n; break;
      case kb::kEnter:
      case kb::kPgUp:
      case kb::kPgDn: chosen = cur; break;
      case kb::kEsc: chosen = 0; break;
      default:
        // A key that matches no prompt changes nothing.
        if (k >= 32 && k <= 255 && k != 127) {
          char c = upper_char(static_cast<char>(k));
          for (int i = 0; i < n; ++i)
            if (first_char(prompts[i].text) == c) {
              cur = i + 1;
              chosen = cur;
              break;
            }
        }
        break;
    }
    highlight(cur);
    // No hint is written after Esc.
    if (chosen != 0) show_hint(prompts[cur - 1]);
    if (chosen >= 0) {
      variable = chosen;
      return chosen;
    }
  }
}

}  // namespace rt::ui

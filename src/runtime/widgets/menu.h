// Light-bar menu: prompts at fixed places, one highlighted.
//
// It starts on the prompt whose number the menu variable holds (the first
// when it holds a number below 1 or above the last); Up and Left go to the
// previous prompt and Down and Right to the next, stopping at the ends; Home
// and End jump; Enter, PgUp and PgDn choose the highlighted prompt; Esc ends
// with 0; any other character chooses the first prompt whose first
// non-blank character is that character (letters compared in capitals).
// Prompts are drawn in the standard colour and the highlighted one in the
// enhanced colour. The hint of the highlighted prompt is asked when the menu
// starts, after each key it reads (a hot key excepted) and once more after
// the choosing key; a non-empty hint is written on the message row.
// Before a hot key's routine runs, the menu variable holds the highlighted
// prompt's number; the menu takes the variable's value back afterwards.
#pragma once

#include <functional>
#include <source_location>
#include <string>
#include <vector>

namespace rt::ui {

struct MenuPrompt {
  int row = 0;
  int col = 0;
  std::string text;
  std::function<std::string()> hint;  // may be empty
};

// Returns the chosen prompt's number (1-based), 0 after Esc; the variable
// holds the same number when the menu returns. Hot keys see the caller's
// routine at the line of this call.
int menu(const std::vector<MenuPrompt>& prompts, int& variable, const std::string& variable_name,
         std::source_location where = std::source_location::current());

// Row where menus write their hints (-1: none), optionally centred.
void set_message_row(int row, bool centred);

}  // namespace rt::ui

#include "runtime/terminal/terminal_choice.h"

// term.h defines a macro for every capability name (lines, columns, ...):
// it stays in this file.
#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1
#include <curses.h>
#include <term.h>
#include <unistd.h>

namespace rt::term {

TermInfo look_up_terminfo(const std::string& name) {
  int error = 0;
  if (name.empty() || setupterm(name.c_str(), STDOUT_FILENO, &error) != OK) return TermInfo::kUnknown;
  // "cup" is a string capability: absent, it is null (never the -1 of a
  // name that is no string capability).
  const char* cup = tigetstr("cup");
  bool addressable = cup != nullptr && *cup != '\0';
  del_curterm(cur_term);
  return addressable ? TermInfo::kAddressable : TermInfo::kNoAddressing;
}

TerminalChoice choose_terminal(const std::string& term, const std::function<TermInfo(const std::string&)>& look_up) {
  if (!term.empty()) {
    switch (look_up(term)) {
      case TermInfo::kAddressable: return {term, {}};
      case TermInfo::kNoAddressing:
        return {{},
                "this terminal (TERM=" + term +
                    ") cannot move the cursor: the program's screens\n"
                    "cannot be drawn on it. Start the program in a terminal that can (an xterm-like\n"
                    "terminal, the Linux console, screen, tmux, vt100, vt220) with TERM naming it."};
      case TermInfo::kUnknown: break;
    }
  }
  for (const char* fallback : {"xterm-256color", "xterm", "vt100"})
    if (look_up(fallback) == TermInfo::kAddressable) return {fallback, {}};
  return {{},
          "the terminal database (terminfo) knows neither TERM=" + term +
              " nor xterm or vt100: install it (ncurses-base)."};
}

}  // namespace rt::term

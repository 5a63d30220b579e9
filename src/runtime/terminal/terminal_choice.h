// Which terminfo entry drives the terminal, settled before curses takes the
// terminal over, so that a terminal the program cannot draw on is told so
// while it still shows the shell's own screen.
//
//   TERM                                        entry used
//   known to terminfo, cursor addressing        TERM
//   known to terminfo, no cursor addressing     none: refused (a screen of
//     (dumb)                                    43 rows cannot be drawn by
//                                               writing lines one after another)
//   unset, or unknown to terminfo               xterm-256color, xterm or vt100,
//                                               the first terminfo has (a
//                                               terminal that leaves TERM odd
//                                               is most often xterm-like)
#pragma once

#include <functional>
#include <string>

namespace rt::term {

enum class TermInfo {
  kUnknown,       // no entry of that name (or one curses will not drive)
  kAddressable,   // an entry with cursor addressing
  kNoAddressing,  // an entry without it
};

// What the terminfo database says of a terminal name.
TermInfo look_up_terminfo(const std::string& name);

struct TerminalChoice {
  std::string entry;    // the terminfo name to use; empty when refused
  std::string refusal;  // why the terminal cannot be driven, for the user
};

TerminalChoice choose_terminal(const std::string& term,
                               const std::function<TermInfo(const std::string&)>& look_up = look_up_terminfo);

}  // namespace rt::term

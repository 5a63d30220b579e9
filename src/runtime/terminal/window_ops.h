// The xterm window operations the program uses: the window title (OSC 0)
// and the request to resize the text area (CSI 8 ; rows ; cols t).
//
// Terminals that do not know them may print them as text (the linux console
// does), so they are sent only to terminals of the xterm family or whose
// terminfo entry says they understand xterm's extensions.
#pragma once

#include <string>
#include <string_view>

namespace rt::term {

// term: $TERM; xt: the terminfo flag "XT"; has_title: terminfo has "tsl".
bool understands_window_ops(std::string_view term, bool xt, bool has_title);

// The sequence setting the window title; control characters in the title
// are left out (they would end the sequence early).
std::string title_sequence(std::string_view utf8_title);

// The sequence asking the terminal to resize its text area.
std::string resize_sequence(int rows, int cols);

}  // namespace rt::term

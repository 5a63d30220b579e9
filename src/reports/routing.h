// What both reports share: the unit prompt, the screen-or-printer prompt
// and the routing of the output.
#pragma once

#include <string>

namespace zmab {

// The unit prompt on row `row`: "999999" for all units, six digits for the
// units whose code begins with them, or a unit's code picked in a browse.
std::string FCODUNI(int row);
// Valid-condition of the prompt's field: writes the unit's name; always true.
bool VERUNI(const std::string& code, int unused, const std::string& table);
// 1 screen, 2 printer, 0 after Esc.
int FTIPPRN();
// Sends the output to the report file (1) or to the printer (2).
int FCADPRN(int setup, int output);

// Month names, January first.
std::string month_name(int month);

}  // namespace zmab

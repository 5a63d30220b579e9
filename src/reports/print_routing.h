// What both reports share: the unit prompt, the screen-or-printer prompt,
// the routing of the output and the end of the output.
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
// Sends the output to the report file (1) or to the printer (2) and returns
// the output kind; 0 when the report file cannot be written (the user has
// been told, and the output stays on the screen).
int FCADPRN(int setup, int output);

// Month names, January first.
std::string month_name(int month);

// Opens the host installation table s_ss for the page headers, exclusive,
// under the alias SS, and gives its installation name. False, after telling
// the user, when another program holds it: the report must not go on.
bool open_installation(std::string& name);

// The pages are written: the report file is closed (the printer is LPT1
// again), the output goes back to the screen, and the report is shown in
// the viewer (1) or its last page ejected (2).
void end_output(int output);

// After a printed report, with its tables closed: a print job that failed
// (a full disk, a device that refused the bytes, a command missing or ending
// in error) is told on the message line, naming the printer. Nothing when it
// went well.
void tell_print_failure();

}  // namespace zmab

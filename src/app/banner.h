// The banner of the main screen and the start-up alert with its what's-new
// page.
#pragma once

#include <string>

namespace zmab {

// Block letters of ZMAB (rows 8 to 14) and VUR (rows 17 to 23), the
// subtitle lines and the version line (rows 26, 28, 30), all in the colour
// in force.
void TELMAB();

// The start-up alert, sliding on a row picked from the clock until Enter,
// then the what's-new page and its message. Leaves rows 1 to 40 cleared and
// the colour as it found it.
void FRODAPE();

namespace banner {

// The two lines of the alert (code page 437, 109 characters each).
const std::string& alert_line();
const std::string& alert_second_line();

// Row of the alert line for the seconds (0 to 59) of the time of day.
int alert_row(int second);

// The alert part of FRODAPE on its own: slides the alert until a wait reads
// Enter, blanks its two rows and returns the row of the alert line.
// FRODAPE hides the cursor and empties the type-ahead before it.
int slide_alert();

// The version through "@R 99999999 99.99.99": "ZMAB043A 22.05.23".
std::string shown_version();
// "Versäo ZMAB043A 22.05.23": the banner's version line.
std::string version_text();

}  // namespace banner
}  // namespace zmab

// Look-ups of units and procedures, and the incremental search of every
// look-up browse.
#pragma once

#include <string>

#include "runtime/keyboard/keyboard.h"

namespace zmab {

// F2: a browse of units or of the competence's procedures, chosen from the
// name of the field being edited; Enter stores the chosen code in it.
bool FVERTAB(const rt::kb::HotKeyCall& call);
// Valid-condition of the unit field WCODUNI of the entry screens.
bool VERTAB(const std::string& code);
// User routine of the look-up browses: typed letters search the controlling
// order; Enter and Esc end the browse.
int DBTAB(int mode, int column);

// The incremental search of the look-up browses over the current work area:
// a letter, digit, "." or blank typed is added to the text (62 characters at
// most, the last replaced) and sought in the controlling order, the bar
// staying where it was when nothing begins with it; Backspace takes the last
// character back (the whole text when it begins with a blank; a text of
// blanks stays). True when the key was one of these: the browse repaints.
bool search_key(std::string& text, int key);

}  // namespace zmab

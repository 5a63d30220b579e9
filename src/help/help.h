// The F1 help: a window with one page of text, chosen by the variable being
// edited or by the routine that is waiting, and a footer telling where F1
// was pressed.
#pragma once

#include "runtime/keyboard/keyboard.h"

namespace zmab {

// The F1 routine: draws the window, its footer and the page, waits for any
// key (a plain poll, so F1 again just closes it) and puts the screen and
// colour back. F1 is released while the window is open. Always true, so the
// interrupted input counts F1 as handled.
bool HELP(const rt::kb::HotKeyCall& call);

// Pages keyed by the variable: the menu bar's and the utility menu's
// options, and the quantity cells of the entry grids. True when it drew a
// page.
bool ESCHLP1(const rt::kb::HotKeyCall& call);

// Pages keyed by the routine: the report viewer's page, else the general
// page.
void ESCHLP2(const rt::kb::HotKeyCall& call);

// The general page.
void HLPDES();

}  // namespace zmab

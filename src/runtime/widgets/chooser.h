// Scrolling chooser over a list of text lines.
//
// Opens on the first line and draws only as many rows of the rectangle as
// the list has lines (the current line in the enhanced colour, the others
// in the standard one). Up, Down, PgUp, PgDn, Home and End move; Enter
// chooses; Esc, Left and Right close without a choice. An empty list closes
// at once. Hot keys run while it waits.
#pragma once

#include <source_location>
#include <string>
#include <vector>

namespace rt::ui {

// Returns the chosen line's number (1-based), 0 when closed without one.
// Hot keys see the caller's routine at the line of this call.
int choose(int top, int left, int bottom, int right, const std::vector<std::string>& lines,
           std::source_location where = std::source_location::current());

}  // namespace rt::ui

// The menu bar: the main loop of a run, and its report and utility menus.
#pragma once

namespace zmab {

// Show the menu bar and run the chosen screens until the user leaves with
// Esc and confirms; returns then (the caller ends the run). The bar is part
// of the main procedure: it runs in ZMAB000's frame and notes its lines
// there.
void menu_bar();

}  // namespace zmab

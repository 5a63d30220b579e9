// Alert box: a few lines and a row of buttons, centred on the screen in
// bright white on red, the highlighted button in bright white on blue.
// Left and Right (or Tab and Shift+Tab) move between the buttons, Enter or
// the blank chooses the highlighted one, a letter chooses the first button
// that begins with it, Esc closes without a button. Its waits are plain
// polls: no hot key runs. The screen under it is restored.
#pragma once

#include <string>
#include <vector>

namespace rt::ui {

// Returns the chosen button's number (1-based), 0 after Esc.
int alert(const std::vector<std::string>& lines, const std::vector<std::string>& buttons);

}  // namespace rt::ui

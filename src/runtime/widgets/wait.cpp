/*
 * Writes the prompt on the row under the cursor, first scrolling the screen when the cursor is on
 * the last row. It then waits for a key, letting hot keys run, and returns that key.
 */
#include "runtime/widgets/wait.h"

#include "runtime/console/console.h"
#include "runtime/keyboard/keyboard.h"
#include "runtime/system/frames.h"

namespace rt::ui {

int wait_key(const std::optional<std::string>& prompt, std::source_location where) {
  WaitLine line(where);
  int row = con::cursor_row() + 1;
  if (row >= con::rows()) {
    con::scroll(0, 0, con::rows() - 1, con::cols() - 1, 1);
    row = con::rows() - 1;
  }
  con::say(row, 0, prompt ? *prompt : std::string("Press any key to continue..."));
  while (true) {
    int k = kb::inkey(0);
    if (kb::get_key(k) && kb::run_hot_key(k, "")) continue;
    return k;
  }
}

}  // namespace rt::ui

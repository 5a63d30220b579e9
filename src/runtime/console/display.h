// What the console needs of a screen backend.
//
// The console keeps the character grid itself; a backend only shows it.
// The live backend (runtime/terminal/live_terminal.h) draws it on the
// terminal; the memory backend (runtime/terminal/memory_display.h) keeps
// logs for tests. Backends also supply the keys (runtime/keyboard).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace rt::con {

struct Cell {
  uint8_t ch = ' ';     // code page 437 byte
  uint8_t attr = 0x07;  // colour attribute
  friend bool operator==(const Cell&, const Cell&) = default;
};

struct ScreenState {
  int rows = 0;
  int cols = 0;
  const std::vector<Cell>* cells = nullptr;  // rows * cols, row-major
  int cursor_row = 0;
  int cursor_col = 0;
  bool cursor_visible = true;
};

class Display {
 public:
  virtual ~Display() = default;
  // Show the grid as it stands (the backend sends only what changed).
  virtual void present(const ScreenState& screen) = 0;
  // The same while the program works between two waits: this must not stop
  // the work (a terminal too small for the screen just keeps its notice
  // until the next wait).
  virtual void present_while_busy(const ScreenState& screen) { present(screen); }
  // The program switched the window size (43 x 80 at start, 25 x 80 at the end).
  virtual void resize(int rows, int cols) = 0;
  virtual void set_title(std::string_view utf8_title) = 0;
  // Beep: frequency in hertz, duration in milliseconds.
  virtual void beep(int hertz, int milliseconds) = 0;
};

// A backend that shows nothing (the default until one is installed).
class NullDisplay : public Display {
 public:
  void present(const ScreenState&) override {}
  void resize(int, int) override {}
  void set_title(std::string_view) override {}
  void beep(int, int) override {}
};

}  // namespace rt::con

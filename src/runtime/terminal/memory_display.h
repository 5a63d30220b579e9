// The memory backend of the console, for tests: it shows nothing and keeps
// a log of beeps, window size switches and titles. The grid and the cursor
// are read from the console itself (runtime/console/console.h).
#pragma once

#include <string>
#include <vector>

#include "runtime/console/display.h"

namespace rt::term {

class MemoryDisplay : public con::Display {
 public:
  struct Beep {
    int hertz;
    int milliseconds;
  };
  struct Size {
    int rows;
    int cols;
  };

  void present(const con::ScreenState&) override { ++presents; }
  void resize(int rows, int cols) override { sizes.push_back({rows, cols}); }
  void set_title(std::string_view title) override { titles.emplace_back(title); }
  void beep(int hertz, int milliseconds) override { beeps.push_back({hertz, milliseconds}); }

  std::vector<Beep> beeps;
  std::vector<Size> sizes;
  std::vector<std::string> titles;  // UTF-8
  int presents = 0;
};

}  // namespace rt::term

// The memory backend of the console, for tests: it shows nothing and keeps
// a log of presents, beeps, window size switches and titles. The grid and
// the cursor are read from the console itself (runtime/console/console.h).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "runtime/console/display.h"
#include "runtime/system/clock.h"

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
  struct Present {
    double at;  // the run's clock (virtual in tests)
    bool busy;  // shown while the program worked, between two waits
  };

  void present(const con::ScreenState&) override { record(false); }
  void present_while_busy(const con::ScreenState&) override { record(true); }
  void resize(int rows, int cols) override { sizes.push_back({rows, cols}); }
  void set_title(std::string_view title) override { titles.emplace_back(title); }
  void beep(int hertz, int milliseconds) override { beeps.push_back({hertz, milliseconds}); }

  std::vector<Beep> beeps;
  std::vector<Size> sizes;
  std::vector<std::string> titles;  // UTF-8
  int presents = 0;
  std::vector<Present> shown;
  // Runs at every present, with the console holding what is shown.
  std::function<void()> on_present;

 private:
  void record(bool busy) {
    ++presents;
    shown.push_back({rt::clock().now(), busy});
    if (on_present) on_present();
  }
};

}  // namespace rt::term

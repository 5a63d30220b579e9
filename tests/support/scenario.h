// Scenario tests: run a routine of the program on the memory console with
// the virtual clock and a scripted keyboard.
//
// A script is a list of steps: keys to type, checks to run when the program
// next waits for a key, and idle time (a wait with a time-out that sees no
// key). A program that waits for a key when the script has run out fails
// the test with the screen dumped.
#pragma once

#include <deque>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "runtime/console/console.h"
#include "runtime/keyboard/keyboard.h"
#include "runtime/system/clock.h"
#include "runtime/terminal/memory_display.h"

namespace scn {

// Thrown inside the program when it waits for a key the script does not have.
struct ScriptExhausted {
  std::string screen;
};

class ScriptedKeys : public rt::kb::KeySource {
 public:
  explicit ScriptedKeys(rt::Clock& clock) : clock_(clock) {}
  int read_key(double seconds) override;

  struct Key {
    int code;
  };
  struct Idle {
    int count;
  };
  struct Check {
    std::function<void()> fn;
  };
  using Step = std::variant<Key, Idle, Check>;
  std::deque<Step> steps;
  int waits = 0;  // how many times the program waited for the device

 private:
  rt::Clock& clock_;
};

class Scenario {
 public:
  Scenario();
  ~Scenario();
  Scenario(const Scenario&) = delete;
  Scenario& operator=(const Scenario&) = delete;

  // Type text (UTF-8 source text, converted to code page 437; each byte a key).
  Scenario& type(std::string_view utf8_text);
  Scenario& key(int code, int times = 1);
  Scenario& keys(std::initializer_list<int> codes);
  // Let `count` timed waits pass without a key.
  Scenario& idle(int count = 1);
  // Run fn when the program next waits for a key.
  Scenario& check(std::function<void()> fn);

  // Run the program's routine; returns the exit code when it ended the run
  // (rt::end_run), -1 when it returned. A script that ran out fails the test
  // with the screen dumped and returns -2.
  int run(const std::function<void()>& body);

  // Keys left unused by the program.
  size_t keys_left() const;

  // Work takes time: every look at the steady clock finds `step` seconds
  // gone. From now on each present made while the program works is kept
  // in `busy_shown`, with row `row` of the screen as it was shown then.
  void time_work(double step, int row);
  struct BusyShown {
    double at;
    std::string row;  // UTF-8, trailing blanks removed
    double age;       // how long the oldest change shown had waited
  };
  std::vector<BusyShown> busy_shown;

  rt::term::MemoryDisplay display;
  rt::VirtualClock clock;
  ScriptedKeys script;
};

// The presents made while the program worked kept up with it: each came as
// its oldest change had waited kShowAfter (give or take `slack`: the work
// step of the look that found the time up, and of the one that measured
// the age), none sooner than kShowAfter after the one before.
void expect_kept_up(const Scenario& s, double slack);

// ---- Reading the screen ----
// Row text as UTF-8, trailing blanks removed.
std::string row(int r);
// Characters of a row from col, len characters, as UTF-8 (blanks kept).
std::string text_at(int r, int col, int len);
uint8_t attr_at(int r, int col);
// The whole screen, for failure messages.
std::string screen();

}  // namespace scn

#include "support/scenario.h"

#include <gtest/gtest.h>

#include "runtime/forms/form.h"
#include "runtime/system/errors.h"
#include "runtime/system/frames.h"
#include "runtime/system/process.h"
#include "runtime/system/vars.h"
#include "runtime/text/cp437.h"
#include "runtime/text/strings.h"
#include "runtime/widgets/menu.h"

namespace scn {

int ScriptedKeys::read_key(double seconds) {
  ++waits;
  while (true) {
    while (!steps.empty() && std::holds_alternative<Check>(steps.front())) {
      auto fn = std::get<Check>(steps.front()).fn;
      steps.pop_front();
      fn();
    }
    if (steps.empty()) throw ScriptExhausted{rt::con::dump()};
    auto& front = steps.front();
    if (auto* k = std::get_if<Key>(&front)) {
      int code = k->code;
      steps.pop_front();
      return code;
    }
    auto& idle = std::get<Idle>(front);
    if (--idle.count <= 0) steps.pop_front();
    if (seconds < 0) {
      // A wait for ever sees time pass and goes on waiting.
      clock_.waited(1.0);
      continue;
    }
    clock_.waited(seconds);
    return 0;
  }
}

// A screen and keys of its own for the script, at the script's clock, and
// nothing left of a scenario before it in the same test (its call frames,
// form reads, names, hint line). The rest of the platform is as the test's
// fresh start (fresh_run.cpp) and the test itself left it: a drive root, a
// printer port or file, file faults, open tables.
Scenario::Scenario() : clock(rt::Date::from_ymd(2023, 5, 5), 10, 30, 0), script(clock) {
  rt::con::reset();
  rt::con::set_display(&display);
  rt::kb::reset();
  rt::kb::set_source(&script);
  rt::set_clock(&clock);
  rt::reset_frames();
  rt::forms::reset();
  rt::vars::reset();
  rt::ui::set_message_row(-1, false);
}

Scenario::~Scenario() {
  rt::kb::set_source(nullptr);
  rt::con::set_display(nullptr);
  rt::set_clock(nullptr);
  rt::forms::reset();
  rt::kb::reset();
  rt::reset_frames();
}

Scenario& Scenario::type(std::string_view text) {
  for (char c : rt::cp(text)) script.steps.push_back(ScriptedKeys::Key{static_cast<unsigned char>(c)});
  return *this;
}

Scenario& Scenario::key(int code, int times) {
  for (int i = 0; i < times; ++i) script.steps.push_back(ScriptedKeys::Key{code});
  return *this;
}

Scenario& Scenario::keys(std::initializer_list<int> codes) {
  for (int c : codes) script.steps.push_back(ScriptedKeys::Key{c});
  return *this;
}

Scenario& Scenario::idle(int count) {
  script.steps.push_back(ScriptedKeys::Idle{count});
  return *this;
}

Scenario& Scenario::check(std::function<void()> fn) {
  script.steps.push_back(ScriptedKeys::Check{std::move(fn)});
  return *this;
}

int Scenario::run(const std::function<void()>& body) {
  try {
    body();
  } catch (const rt::RunEnded& e) {
    return e.code;
  } catch (const rt::UnhandledError& e) {
    ADD_FAILURE() << "run-time error without a handler: code " << e.error.gen_code << " "
                  << e.error.description.value_or("") << " " << e.error.filename << " " << e.error.operation;
    return -3;
  } catch (const ScriptExhausted& e) {
    ADD_FAILURE() << "the program waited for a key after the script ended; screen:\n" << e.screen;
    return -2;
  }
  // Checks left at the end still run (they test the final state).
  while (!script.steps.empty() && std::holds_alternative<ScriptedKeys::Check>(script.steps.front())) {
    auto fn = std::get<ScriptedKeys::Check>(script.steps.front()).fn;
    script.steps.pop_front();
    fn();
  }
  return -1;
}

void Scenario::time_work(double step, int r) {
  clock.set_work_step(step);
  display.on_present = [this, r] {
    const auto& p = display.shown.back();
    if (p.busy) busy_shown.push_back({p.at, row(r), rt::con::unshown_age()});
  };
}

size_t Scenario::keys_left() const {
  size_t n = 0;
  for (const auto& s : script.steps)
    if (std::holds_alternative<ScriptedKeys::Key>(s)) ++n;
  return n;
}

void expect_kept_up(const Scenario& s, double slack) {
  for (size_t i = 0; i < s.busy_shown.size(); ++i) {
    EXPECT_NEAR(s.busy_shown[i].age, rt::con::kShowAfter, slack) << "present " << i;
    if (i > 0) {
      EXPECT_GE(s.busy_shown[i].at - s.busy_shown[i - 1].at, rt::con::kShowAfter - 1e-9) << "present " << i;
    }
  }
}

std::string row(int r) { return rt::utf8(rt::rtrim(rt::con::row_text(r))); }

std::string text_at(int r, int col, int len) {
  std::string t = rt::con::row_text(r);
  if (col >= static_cast<int>(t.size())) return {};
  std::string out;
  for (int i = col; i < col + len && i < static_cast<int>(t.size()); ++i) {
    rt::append_utf8(out, rt::cp437_glyph(static_cast<uint8_t>(t[i])));
  }
  return out;
}

uint8_t attr_at(int r, int col) { return rt::con::cell(r, col).attr; }

std::string screen() { return rt::con::dump(); }

}  // namespace scn

#include "runtime/keyboard/keyboard.h"

#include "runtime/console/console.h"
#include "runtime/platform.h"
#include "runtime/system/frames.h"

namespace rt::kb {
namespace {

Keyboard& state() { return platform().keyboard; }

}  // namespace

void set_source(KeySource* source) { state().source = source; }

void keyboard(std::string_view keys) {
  clear_typeahead();
  for (char c : keys) state().typeahead.push_back(static_cast<unsigned char>(c));
}

void push_key(int code) { state().typeahead.push_back(code); }

void clear_typeahead() {
  Keyboard& k = state();
  k.typeahead.clear();
  // On the program's own keyboard the buffer held every key typed; here the
  // terminal may still hold some, and emptying means those too.
  if (k.source) k.source->drop_typed();
}

bool typeahead_empty() { return state().typeahead.empty(); }

int inkey(double seconds) {
  Keyboard& k = state();
  if (!k.typeahead.empty()) {
    int code = k.typeahead.front();
    k.typeahead.pop_front();
    k.last = code;
    return code;
  }
  con::flush();
  if (!k.source) throw NoKeySource{};
  int code = k.source->read_key(seconds <= 0 ? -1.0 : seconds);
  if (code != 0) k.last = code;
  return code;
}

int last_key() { return state().last; }
void set_last_key(int code) { state().last = code; }

void set_key(int code, std::string name, HotKeyFn fn) { set_key(code, HotKey{std::move(name), std::move(fn)}); }

void set_key(int code, HotKey key) {
  if (key)
    state().hot_keys[code] = std::move(key);
  else
    state().hot_keys.erase(code);
}

void clear_key(int code) { state().hot_keys.erase(code); }

HotKey get_key(int code) {
  const auto& bound = state().hot_keys;
  auto it = bound.find(code);
  return it == bound.end() ? HotKey{} : it->second;
}

bool run_hot_key(int code, const std::string& variable) {
  const auto& bound = state().hot_keys;
  auto it = bound.find(code);
  if (it == bound.end()) return false;
  // A copy: the routine may rebind or release its own key while it runs.
  HotKey key = it->second;
  HotKeyCall call{current_routine(), current_line(), variable};
  return key.fn(call);
}

void reset() {
  Keyboard& k = state();
  k.typeahead.clear();
  k.last = 0;
  k.hot_keys.clear();
}

}  // namespace rt::kb

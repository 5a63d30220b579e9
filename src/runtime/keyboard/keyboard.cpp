#include "runtime/keyboard/keyboard.h"

#include <deque>
#include <map>

#include "runtime/console/console.h"
#include "runtime/system/frames.h"

namespace rt::kb {
namespace {

KeySource* g_source = nullptr;
std::deque<int> g_buffer;
int g_last = 0;
std::map<int, HotKey> g_keys;

}  // namespace

void set_source(KeySource* source) { g_source = source; }

void keyboard(std::string_view keys) {
  clear_typeahead();
  for (char c : keys) g_buffer.push_back(static_cast<unsigned char>(c));
}

void push_key(int code) { g_buffer.push_back(code); }

void clear_typeahead() {
  g_buffer.clear();
  // On the program's own keyboard the buffer held every key typed; here the
  // terminal may still hold some, and emptying means those too.
  if (g_source) g_source->drop_typed();
}

bool typeahead_empty() { return g_buffer.empty(); }

int inkey(double seconds) {
  if (!g_buffer.empty()) {
    int k = g_buffer.front();
    g_buffer.pop_front();
    g_last = k;
    return k;
  }
  con::flush();
  if (!g_source) throw NoKeySource{};
  int k = g_source->read_key(seconds <= 0 ? -1.0 : seconds);
  if (k != 0) g_last = k;
  return k;
}

int last_key() { return g_last; }
void set_last_key(int code) { g_last = code; }

void set_key(int code, std::string name, HotKeyFn fn) { set_key(code, HotKey{std::move(name), std::move(fn)}); }

void set_key(int code, HotKey key) {
  if (key)
    g_keys[code] = std::move(key);
  else
    g_keys.erase(code);
}

void clear_key(int code) { g_keys.erase(code); }

HotKey get_key(int code) {
  auto it = g_keys.find(code);
  return it == g_keys.end() ? HotKey{} : it->second;
}

bool run_hot_key(int code, const std::string& variable) {
  auto it = g_keys.find(code);
  if (it == g_keys.end()) return false;
  // A copy: the routine may rebind or release its own key while it runs.
  HotKey key = it->second;
  HotKeyCall call{current_routine(), current_line(), variable};
  return key.fn(call);
}

void reset() {
  g_buffer.clear();
  g_last = 0;
  g_keys.clear();
}

}  // namespace rt::kb

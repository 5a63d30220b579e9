// The keyboard: the type-ahead buffer, waits for keys and the hot keys.
//
// Keys come first from the type-ahead buffer (which routines fill to drive
// the next input wait, wherever it is) and then from the key source: the
// live terminal, or a script in tests. Every wait shows the screen first.
//
// Hot keys: one table for the whole run binds key codes to routines. The
// input widgets (form read, light-bar menu, chooser, browser, wait for any
// key) run a bound routine when its key arrives; plain polls (inkey) never
// do.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "runtime/keyboard/keys.h"

namespace rt::kb {

// Where keys come from when the type-ahead buffer is empty.
class KeySource {
 public:
  virtual ~KeySource() = default;
  // The next key, waiting at most `seconds` (a negative value waits for
  // ever); 0 when none came in time. The clock is the source's business: a
  // scripted source moves the virtual clock on when it answers 0.
  virtual int read_key(double seconds) = 0;
  // Drop the keys typed so far that the program has not read: the
  // type-ahead buffer is being emptied, and a key typed before what comes
  // next was shown must not answer it. Whole keys only: a key whose bytes
  // are still arriving is awaited and dropped with them. A source that hands
  // out each key only when asked has nothing waiting.
  virtual void drop_typed() {}
};

// Install the key source (the caller keeps it; nullptr: no keys ever come,
// every wait for ever throws NoKeySource).
void set_source(KeySource* source);
struct NoKeySource {};

// Empty the buffer and queue these keys (each byte one key code).
void keyboard(std::string_view keys);
// Queue one key code at the end of the buffer (any code, not only bytes).
void push_key(int code);
// Empty the buffer. Both this and keyboard() also drop what the user typed
// that the key source holds unread (KeySource::drop_typed).
void clear_typeahead();
bool typeahead_empty();

// Plain poll: wait up to `seconds` for a key (0 waits for ever); 0 when
// none came. Sets last_key() when a key is read. No hot key runs.
int inkey(double seconds);
int last_key();
void set_last_key(int code);

// ---- Hot keys ----
struct HotKeyCall {
  std::string routine;   // routine running the input wait, upper case
  int line = 0;          // line of that wait within the routine
  std::string variable;  // variable being edited, upper case ("" if none)
};
using HotKeyFn = std::function<bool(const HotKeyCall&)>;

struct HotKey {
  std::string name;  // the bound routine's name (for tests and help)
  HotKeyFn fn;
  explicit operator bool() const { return static_cast<bool>(fn); }
};

void set_key(int code, std::string name, HotKeyFn fn);
void set_key(int code, HotKey key);  // an empty HotKey releases it
void clear_key(int code);
HotKey get_key(int code);

// Run the routine bound to `code`, if any, with the current routine's name
// and line and this variable name. True when a routine ran and consumed the
// key (it returned true); the widget then reads the next key.
bool run_hot_key(int code, const std::string& variable);

// Reset buffer, last key and bindings (tests).
void reset();

}  // namespace rt::kb

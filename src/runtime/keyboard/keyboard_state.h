// What the keyboard holds. The platform owns it (runtime/platform.h).
#pragma once

#include <deque>
#include <map>

#include "runtime/keyboard/keyboard.h"

namespace rt::kb {

struct Keyboard {
  KeySource* source = nullptr;     // where keys come from once the queue is empty
  std::deque<int> typeahead;       // keys queued by the program, read first
  int last = 0;                    // the last key read
  std::map<int, HotKey> hot_keys;  // by key code
};

}  // namespace rt::kb

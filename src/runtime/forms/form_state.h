// What form input holds: the fields placed and not yet read, and the reads
// under way. The platform owns it (runtime/platform.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "runtime/forms/picture.h"

namespace rt::forms {

struct Field {
  int row = 0;
  int col = 0;
  std::string name;
  std::string picture;
  std::string* text = nullptr;
  double* number = nullptr;
  std::function<bool()> valid;  // forms::Condition
  std::function<bool()> when;
  uint8_t unselected = 0;
  uint8_t enhanced = 0;
  pic::Picture pic;
  int text_len = 0;  // length of the text variable when placed
};

struct Read {
  std::vector<Field> fields;
  int current = -1;
  bool killed = false;
};

struct Forms {
  std::vector<Field> pending;  // placed, waiting for the next read
  std::vector<Read*> reads;    // the reads under way, innermost last (each lives in its read())
  bool confirm = false;        // a field typed full waits for Enter
};

}  // namespace rt::forms

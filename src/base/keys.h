// Index keys built from field values.
//
// A key of an index on "a + b + c" is the fields' texts side by side, each
// its field's full width. Building it from the table's own field widths
// keeps seeks right whatever widths an installation's tables have.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zmab {

using KeyPart = std::pair<std::string_view, std::string_view>;  // field name, value

// The keys of an index of the current work area's table from values of its
// fields, the fields found once: a walk that seeks key after key builds
// each without looking a name up. Each value is cut or padded to its
// field's width; the last one too when the layout is whole, and left as
// given otherwise, so a shorter last part seeks by prefix. The host's tables
// may carry their fields wider than ours: a whole key then finds the whole
// value and not a longer one that begins with it. A field the table lacks
// takes its value as given.
class KeyLayout {
 public:
  static KeyLayout whole(std::initializer_list<std::string_view> fields) { return KeyLayout(fields, true); }
  static KeyLayout prefix(std::initializer_list<std::string_view> fields) { return KeyLayout(fields, false); }
  KeyLayout(std::span<const std::string_view> fields, bool whole);

  std::string operator()(std::initializer_list<std::string_view> values) const;
  std::string operator()(std::span<const std::string_view> values) const;

 private:
  std::vector<int> widths_;  // -1: a field the table lacks
  bool whole_;
};

// One key by a layout found for it alone.
std::string key_of(std::span<const KeyPart> parts, bool whole = false);
std::string key_of(std::initializer_list<KeyPart> parts, bool whole = false);

// Field text without trailing blanks.
std::string field(std::string_view name);

}  // namespace zmab

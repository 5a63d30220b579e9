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

namespace zmab {

using KeyPart = std::pair<std::string_view, std::string_view>;  // field name, value

// The key for the current work area's fields, each value cut or padded to
// its field's width. The last one is cut or padded too when whole, and left
// as given otherwise, so a shorter last part seeks by prefix. The host's
// tables may carry their fields wider than ours: a whole key then finds the
// whole value and not a longer one that begins with it.
std::string key_of(std::span<const KeyPart> parts, bool whole = false);
std::string key_of(std::initializer_list<KeyPart> parts, bool whole = false);

// Field text without trailing blanks.
std::string field(std::string_view name);

}  // namespace zmab

// Index keys built from field values.
//
// A key of an index on "a + b + c" is the fields' texts side by side, each
// its field's full width. Building it from the table's own field widths
// keeps seeks right whatever widths an installation's tables have.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace zmab {

// The key for the current work area's fields, each value cut or padded to
// its field's width (the last one is left as given, so a shorter last part
// seeks by prefix).
std::string key_of(std::initializer_list<std::pair<std::string_view, std::string_view>> parts);

// Field text without trailing blanks.
std::string field(std::string_view name);

}  // namespace zmab

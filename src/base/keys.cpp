#include "base/keys.h"

#include "runtime/table/db.h"
#include "runtime/text/strings.h"

namespace zmab {

std::string key_of(std::span<const KeyPart> parts, bool whole) {
  std::string key;
  size_t i = 0;
  for (const auto& [name, value] : parts) {
    ++i;
    int pos = rt::db::field_pos(name);
    if ((i == parts.size() && !whole) || pos == 0) {
      key += value;
    } else {
      key += rt::pad_right(value, static_cast<size_t>(rt::db::field_info(pos).len));
    }
  }
  return key;
}

std::string key_of(std::initializer_list<KeyPart> parts, bool whole) {
  return key_of(std::span<const KeyPart>(parts.begin(), parts.size()), whole);
}

std::string field(std::string_view name) { return rt::rtrim(rt::db::str(name)); }

}  // namespace zmab

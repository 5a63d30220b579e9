#include "base/keys.h"

#include "runtime/table/db.h"
#include "runtime/text/strings.h"

namespace zmab {

std::string key_of(std::initializer_list<std::pair<std::string_view, std::string_view>> parts) {
  std::string key;
  size_t i = 0;
  for (const auto& [name, value] : parts) {
    ++i;
    int pos = rt::db::field_pos(name);
    if (i == parts.size() || pos == 0) {
      key += value;
    } else {
      key += rt::pad_right(value, static_cast<size_t>(rt::db::field_info(pos).len));
    }
  }
  return key;
}

std::string field(std::string_view name) { return rt::rtrim(rt::db::str(name)); }

}  // namespace zmab

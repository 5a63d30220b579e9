/*
 * Builds each key by appending each value at the width its field has in the current table, padding
 * all parts but the last, and the last too when whole is set. KeyLayout looks the widths up once,
 * while key_of looks them up on each call.
 */
#include "base/keys.h"

#include "runtime/table/db.h"
#include "runtime/text/strings.h"

namespace zmab {

namespace {

// Every key is built here, part after part: a field's width (-1 for a
// field the table lacks), and whether the value is cut or padded to it.
void add_part(std::string& key, std::string_view value, int width, bool padded) {
  if (width < 0 || !padded) {
    key += value;
  } else {
    key += rt::pad_right(value, static_cast<size_t>(width));
  }
}

int width_of(std::string_view field) {
  const int pos = rt::db::field_pos(field);
  // A position of 0 or less is taken as a field the table lacks: width -1.
  return pos > 0 ? static_cast<int>(rt::db::field_info(pos).len) : -1;
}

}  // namespace

KeyLayout::KeyLayout(std::span<const std::string_view> fields, bool whole) : whole_(whole) {
  widths_.reserve(fields.size());
  for (std::string_view name : fields) widths_.push_back(width_of(name));
}

std::string KeyLayout::operator()(std::span<const std::string_view> values) const {
  std::string key;
  for (size_t i = 0; i < values.size(); ++i)
    add_part(key, values[i], i < widths_.size() ? widths_[i] : -1, whole_ || i + 1 < values.size());
  return key;
}

std::string KeyLayout::operator()(std::initializer_list<std::string_view> values) const {
  return (*this)(std::span<const std::string_view>(values.begin(), values.size()));
}

std::string key_of(std::span<const KeyPart> parts, bool whole) {
  std::string key;
  for (size_t i = 0; i < parts.size(); ++i)
    add_part(key, parts[i].second, width_of(parts[i].first), whole || i + 1 < parts.size());
  return key;
}

std::string key_of(std::initializer_list<KeyPart> parts, bool whole) {
  return key_of(std::span<const KeyPart>(parts.begin(), parts.size()), whole);
}

std::string field(std::string_view name) { return rt::rtrim(rt::db::str(name)); }

}  // namespace zmab

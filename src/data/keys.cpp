/*
 * Helpers for keyed lookups. key_of lays out a seek key in the current table's field widths, and
 * seek_locked selects a table, locks it and seeks a key in its first order. field reads a field
 * without trailing blanks, and previous_competence steps a year-and-month competence back one
 * month.
 */
#include "data/keys.h"

#include <cstdlib>

#include "data/locks.h"
#include "runtime/table/db.h"
#include "runtime/text/strings.h"

namespace zmab {

std::string key_of(std::initializer_list<std::pair<std::string_view, std::string_view>> parts) {
  std::string key;
  size_t i = 0;
  for (const auto& [name, value] : parts) {
    ++i;
    int pos = rt::db::field_pos(name);
    // Each part but the last is padded to its field's width; the last part, or one naming no field
    // (position 0), goes in as given.
    if (i == parts.size() || pos == 0) {
      key += value;
    } else {
      key += rt::pad_right(value, static_cast<size_t>(rt::db::field_info(pos).len));
    }
  }
  return key;
}

std::string field(std::string_view name) { return rt::rtrim(rt::db::str(name)); }

bool seek_locked(const char* alias, const std::string& key) {
  rt::db::select(alias);
  FLOCK_REDE();
  rt::db::set_order(1);
  rt::db::go_top();
  return rt::db::seek(key);
}

bool seek_locked(const char* alias, std::initializer_list<std::pair<std::string_view, std::string_view>> parts) {
  rt::db::select(alias);
  FLOCK_REDE();
  rt::db::set_order(1);
  rt::db::go_top();
  return rt::db::seek(key_of(parts));
}

std::string previous_competence(const std::string& competence) {
  int year = std::atoi(competence.substr(0, 4).c_str());
  int month = std::atoi(competence.substr(4, 2).c_str());
  // Month 1 wraps to 12 of the year before; the result is always four year digits and two month
  // digits.
  if (--month == 0) {
    month = 12;
    --year;
  }
  return rt::zero_pad(year, 4) + rt::zero_pad(month, 2);
}

}  // namespace zmab

#include "data/locks.h"

#include <variant>
#include <vector>

#include "base/keys.h"
#include "runtime/console/console.h"
#include "runtime/keyboard/keyboard.h"
#include "runtime/system/errors.h"
#include "runtime/system/frames.h"
#include "runtime/table/db.h"
#include "runtime/text/cp437.h"
#include "runtime/text/strings.h"

namespace zmab {
namespace con = rt::con;
namespace db = rt::db;

void FLOCK_REDE(std::source_location called_at) {
  rt::Frame frame("FLOCK_REDE", rt::CalledAt{called_at});
  // An empty work area: the engine's own error tells the user; never wait
  // for a table that is not there.
  if (!db::used()) {
    db::flock();
    return;
  }
  while (!db::flock()) {
    if (!db::used()) return;
    con::beep(200, 3);
    const std::string screen = con::save(0, 0, con::rows() - 1, con::cols() - 1);
    con::say(42, 10, rt::blanks(70));
    con::say(42, 10, "Arquivo em uso. Aguarde.");
    rt::kb::inkey(1);
    con::restore(0, 0, con::rows() - 1, con::cols() - 1, screen);
  }
}

void APPEND_REDE(std::source_location called_at) {
  rt::Frame frame("APPEND_REDE", rt::CalledAt{called_at});
  while (true) {
    const long before = db::reccount();
    db::set_neterr(false);
    db::append_blank();
    if (db::neterr()) {
      con::beep(200, 3);
      con::say(42, 10, "Arquivo em uso.;Aguarde.");
      rt::kb::inkey(1);
      continue;
    }
    if (db::used() && !db::eof() && db::recno() > before) return;
    // The append failed otherwise (a full disk let go with "Default"): the
    // caller would write its fields over another record, so this cannot be
    // let go; retrying or quitting are the only ways on.
    rt::ErrorRecord e;
    e.gen_code = rt::kErrWrite;
    e.subsystem = "ZMAB";
    e.sub_code = 1;
    e.description = rt::cp("Registro novo näo gravado");
    e.filename = db::alias();
    e.operation = "APPEND";
    e.can_retry = true;
    if (rt::raise_error(e).action != rt::ErrorAction::Retry) return;
  }
}

void WorkTable::select() {
  if (number_ > 0) {
    db::select(number_);
  } else if (db::select(alias_)) {
    number_ = db::area();
  }
}

void WorkTable::lock(std::source_location called_at) {
  select();
  FLOCK_REDE(called_at);
  db::set_order(1);
}

bool SoughtTable::seek(std::initializer_list<std::string_view> values, std::source_location called_at) {
  if (locked_) {
    table_.lock(called_at);
  } else {
    table_.select();
    db::set_order(1);
  }
  if (!key_) key_.emplace(fields_, true);
  return db::seek((*key_)(values));
}

bool seek_locked(const char* alias, const std::string& key, std::source_location called_at) {
  WorkTable(alias).lock(called_at);
  db::go_top();
  return db::seek(key);
}

bool seek_locked(const char* alias, std::initializer_list<std::pair<std::string_view, std::string_view>> parts,
                 std::source_location called_at) {
  db::select(alias);  // the key in this table's widths
  return seek_locked(alias, key_of(parts), called_at);
}

namespace {

using Value = std::variant<std::string, double, rt::Date, bool>;

// Copy every field of the current record of `from` into a new record of
// TOT, matching fields by name.
void append_copy(const char* from) {
  db::select(from);
  std::vector<std::pair<std::string, Value>> values;
  for (int i = 1; i <= db::fcount(); ++i) {
    db::FieldLayout f = db::field_info(i);
    switch (f.type) {
      case 'N': values.emplace_back(f.name, db::num(f.name)); break;
      case 'D': values.emplace_back(f.name, db::date(f.name)); break;
      case 'L': values.emplace_back(f.name, db::logical(f.name)); break;
      default: values.emplace_back(f.name, db::str(f.name)); break;
    }
  }
  db::select("TOT");
  APPEND_REDE();
  for (int i = 1; i <= db::fcount(); ++i) {
    std::string name = db::field_name(i);
    for (const auto& [n, v] : values) {
      if (n != name) continue;
      if (auto* s = std::get_if<std::string>(&v)) db::put_str(name, *s);
      if (auto* d = std::get_if<double>(&v)) db::put_num(name, *d);
      if (auto* t = std::get_if<rt::Date>(&v)) db::put_date(name, *t);
      if (auto* b = std::get_if<bool>(&v)) db::put_bool(name, *b);
      break;
    }
  }
  db::select(from);
}

void copy_all(const char* from) {
  db::select(from);
  db::go_top();
  while (!db::eof()) {
    append_copy(from);
    db::skip(1);
  }
}

}  // namespace

void FGERTOT(std::source_location called_at) {
  rt::Frame frame("FGERTOT", rt::CalledAt{called_at});
  copy_all("MAB");
  copy_all("FEC");
}

}  // namespace zmab

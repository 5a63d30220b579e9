// The work-area facade: numbered areas holding open tables, aliases, and
// the boundary where the engine's faults become run-time errors with their
// retry and failure.
#include <array>
#include <cstring>
#include <memory>
#include <optional>

#include "runtime/system/busy.h"
#include "runtime/system/fs.h"
#include "runtime/table/db.h"
#include "runtime/table/field_codec.h"
#include "runtime/table/table.h"
#include "runtime/table/table_copy.h"
#include "runtime/table/table_error.h"

namespace rt::db {
namespace {

// An open that failed, kept so that the error of the next operation on the
// empty work area can say which table is missing and why.
struct FailedOpen {
  std::string alias;
  std::string file;
  std::string why;
};

struct Areas {
  std::array<std::unique_ptr<Table>, kMaxAreas + 1> tables;
  std::array<std::optional<FailedOpen>, kMaxAreas + 1> failed;
  int current = 1;
  bool neterr = false;
};

Areas& areas() {
  static Areas a;
  return a;
}

Table* current() { return areas().tables[areas().current].get(); }

std::string upper(std::string_view s) {
  std::string out(s);
  for (auto& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// The name as the program gave it, with the default extension when it has
// none: what an error message shows.
std::string display_name(std::string_view name, std::string_view ext) {
  std::string n(name);
  size_t slash = n.find_last_of("\\/");
  std::string last = slash == std::string::npos ? n : n.substr(slash + 1);
  if (last.find('.') == std::string::npos) n += ext;
  return n;
}

// An alias as the areas keep it: upper case, no trailing blanks.
std::string trim_upper(std::string_view alias) {
  std::string a = upper(alias);
  while (!a.empty() && a.back() == ' ') a.pop_back();
  return a;
}

std::string base_alias(std::string_view name) {
  std::string n(name);
  size_t slash = n.find_last_of("\\/");
  if (slash != std::string::npos) n = n.substr(slash + 1);
  size_t dot = n.find('.');
  if (dot != std::string::npos) n = n.substr(0, dot);
  return upper(n);
}

void raise_simple(int gen, int sub, const char* why, std::string_view op, std::string_view file = {},
                  bool can_default = true) {
  ErrorRecord e = make_error(gen, sub, why, file);
  e.operation = std::string(op);
  e.can_default = can_default;
  raise_error(e);
}

// The error of an operation on a work area whose table is not there: with
// the open that failed there, if any.
void raise_no_area(const char* why, std::string_view op, const std::optional<FailedOpen>& failed, bool can_default) {
  if (!failed) {
    raise_simple(kErrNoArea, kSubNoArea, why, op, {}, can_default);
    return;
  }
  ErrorRecord e = make_error(kErrNoArea, kSubNoArea,
                             std::string(why) + ", " + failed->alias + " not opened: " + failed->why, failed->file);
  e.operation = std::string(op);
  e.can_default = can_default;
  raise_error(e);
}

// An operation that needs a table in the current area.
Table* need(const char* op) {
  Table* t = current();
  // The program's handler offers only "Quit" for this one: it is a fault of
  // the program, not of the files.
  if (!t) raise_no_area("work area not in use", op, areas().failed[areas().current], false);
  return t;
}

// A table still open where it was (a callback of the program may close it).
bool still_open(Table* t, int area) { return t && areas().tables[area].get() == t; }

// Where a move that could not read its way leaves the table: a walk that
// goes on after the error must meet the end, never the record it stood on.
enum class Lost { kStay, kAtEnd, kAtStart };

// Runs one operation of a table; a fault goes to the run-time error handler
// after the table is put back as it was, and "retry" runs it again.
template <class F>
bool run(Table* t, const char* op, F&& f, Lost lost = Lost::kStay) {
  const int area = areas().current;
  // The one door of every operation: long work passes it again and again.
  rt::busy();
  for (;;) {
    if (t) t->checkpoint();
    try {
      f();
      if (still_open(t, area)) t->trim();
      return true;
    } catch (TableFault& fault) {
      if (still_open(t, area)) t->rollback();
      fault.error.operation = op;
      ErrorAnswer a = raise_error(fault.error);
      if (a.action == ErrorAction::Retry && fault.error.can_retry) continue;
      const bool unread = fault.error.gen_code == kErrRead || fault.error.gen_code == kErrDamaged;
      if (unread && lost != Lost::kStay && still_open(t, area)) t->fall_off(lost == Lost::kAtStart);
      return false;
    }
  }
}

// An operation that changes only the current record's buffer: it either
// fails before it changes anything or succeeds, so no position is kept.
template <class F>
void run_in_place(const char* op, F&& f) {
  for (;;) {
    try {
      f();
      return;
    } catch (TableFault& fault) {
      fault.error.operation = op;
      ErrorAnswer a = raise_error(fault.error);
      if (a.action == ErrorAction::Retry && fault.error.can_retry) continue;
      return;
    }
  }
}

// A number field read: one whose bytes are no number raises its error
// (asterisks, damage), and reads 0 should the handler let it go. Walks read
// numbers by the million: the read itself raises nothing.
double number_of(const Table* t, int i) {
  double v;
  if (t->number(i, &v)) [[likely]]
    return v;
  run_in_place("field", [&] { t->not_a_number(i); });
  return 0;
}

int field_or_raise(Table* t, std::string_view name, const char* op) {
  int i = t->find_field(name);
  if (i < 0) {
    ErrorRecord e = make_error(kErrNoField, kSubNoField, "no such field", t->display());
    e.operation = std::string(op) + " " + std::string(name);
    e.can_default = true;
    raise_error(e);
  }
  return i;
}

// Keeps the caller's work area selected around a callback of the program.
struct KeepArea {
  int area = areas().current;
  ~KeepArea() { areas().current = area; }
};

// Runs a callback of the program with the table's area selected again
// afterwards; false when the callback closed the table.
template <class F>
bool callback(Table* t, int area, F&& f) {
  f();
  areas().current = area;
  return areas().tables[area].get() == t;
}

}  // namespace

// ---- Work areas -------------------------------------------------------------

int area() { return areas().current; }

void select(int n) {
  if (n == 0) {
    for (int i = 1; i <= kMaxAreas; ++i)
      if (!areas().tables[i]) {
        areas().current = i;
        return;
      }
    raise_simple(kErrNoArea, kSubNoArea, "no free work area", "select");
    return;
  }
  if (n < 1 || n > kMaxAreas) {
    raise_simple(kErrNoArea, kSubNoArea, "no such work area", "select");
    return;
  }
  areas().current = n;
}

bool select(std::string_view alias) {
  int n = area_of(alias);
  if (n == 0) {
    std::optional<FailedOpen> failed;
    const std::string wanted = trim_upper(alias);
    for (const auto& f : areas().failed)
      if (f && f->alias == wanted) failed = f;
    raise_no_area("alias not in use", "select " + std::string(alias), failed, true);
    return false;
  }
  areas().current = n;
  return true;
}

int area_of(std::string_view alias) {
  std::string a = trim_upper(alias);
  if (a.empty()) return 0;
  // Every select by alias comes here: the areas are looked up once.
  const Areas& all = areas();
  for (int i = 1; i <= kMaxAreas; ++i)
    if (all.tables[i] && all.tables[i]->alias() == a) return i;
  return 0;
}

std::string alias() {
  Table* t = current();
  return t ? t->alias() : std::string();
}

bool used() { return current() != nullptr; }

bool read_only() {
  Table* t = current();
  return t && !t->dbf().writable();
}

bool use(std::string_view file, std::string_view alias_name, bool shared) {
  areas().neterr = false;
  close();
  std::string display = display_name(file, ".dbf");
  std::string al = trim_upper(alias_name.empty() ? base_alias(file) : alias_name);
  if (area_of(al) != 0) {
    raise_simple(kErrDupAlias, kSubDupAlias, "alias already in use", "use " + al, display);
    return false;
  }
  std::unique_ptr<Table> opened;
  std::string why;
  bool ok = run(nullptr, "use", [&] {
    try {
      opened = Table::open(display, fs::resolve(file, ".dbf"), al, !shared);
    } catch (const TableFault& fault) {
      why = fault.error.description.value_or("");
      throw;
    }
  });
  if (!ok) {
    areas().failed[areas().current] = FailedOpen{al, display, why};
    return false;
  }
  areas().tables[areas().current] = std::move(opened);
  return true;
}

void close() {
  areas().failed[areas().current].reset();
  Table* t = current();
  if (!t) return;
  if (!run(t, "close", [&] { t->flush_all(); })) t->discard_changes();
  areas().tables[areas().current].reset();
}

void close_all() {
  for (auto& f : areas().failed) f.reset();
  for (int i = 1; i <= kMaxAreas; ++i) {
    if (!areas().tables[i]) continue;
    areas().current = i;
    close();
  }
  areas().current = 1;
}

void create(std::string_view file, const std::vector<FieldLayout>& fields) {
  std::string display = display_name(file, ".dbf");
  std::vector<DbfField> dbf_fields;
  std::string why = check_fields(fields, &dbf_fields);
  if (!why.empty()) {
    ErrorRecord e = make_error(kErrCreate, kSubCreate, why, display);
    e.operation = "create";
    e.can_default = true;
    raise_error(e);
    return;
  }
  run(nullptr, "create", [&] { create_table_file(display, fs::resolve(file, ".dbf"), dbf_fields, kDbfCodePage437); });
}

void create_from(std::string_view file, std::string_view structure_file) {
  std::vector<FieldLayout> layouts;
  std::string sdisplay = display_name(structure_file, ".dbf");
  if (!run(nullptr, "create_from", [&] { layouts = read_structure(sdisplay, fs::resolve(structure_file, ".dbf")); }))
    return;
  create(file, layouts);
}

// ---- Navigation -----------------------------------------------------------------

void go_top() {
  if (Table* t = need("go_top"))
    run(
        t, "go_top", [&] { t->go_top(); }, Lost::kAtEnd);
}

void go_bottom() {
  if (Table* t = need("go_bottom"))
    run(
        t, "go_bottom", [&] { t->go_bottom(); }, Lost::kAtEnd);
}

void go_to(long recno) {
  if (Table* t = need("go_to"))
    run(
        t, "go_to", [&] { t->go_to(recno); }, Lost::kAtEnd);
}

void skip(long n) {
  if (Table* t = need("skip"))
    run(
        t, "skip", [&] { t->skip(n); }, n < 0 ? Lost::kAtStart : Lost::kAtEnd);
}

bool eof() {
  Table* t = current();
  return t ? t->eof() : true;
}

bool bof() {
  Table* t = current();
  return t ? t->bof() : true;
}

long recno() {
  Table* t = current();
  return t ? t->recno() : 0;
}

long reccount() {
  Table* t = current();
  if (!t) return 0;
  long n = 0;
  run(t, "reccount", [&] { n = t->reccount(); });
  return n;
}

long count_visible() {
  Table* t = need("count");
  if (!t) return 0;
  long n = 0;
  run(t, "count", [&] { n = t->count_visible(); });
  return n;
}

bool found() {
  Table* t = current();
  return t ? t->found() : false;
}

// ---- Fields -----------------------------------------------------------------------

int fcount() {
  Table* t = current();
  return t ? t->fcount() : 0;
}

std::string field_name(int i) {
  Table* t = current();
  if (!t || i < 1 || i > t->fcount()) return "";
  return t->field(i - 1).name;
}

int field_pos(std::string_view name) {
  Table* t = current();
  return t ? t->find_field(name) + 1 : 0;
}

bool fits(const FieldLayout& field, double value) {
  return (field.type == 'N' || field.type == 'F') && field.len > 0 &&
         codec::number_fits(value, static_cast<uint32_t>(field.len), static_cast<uint32_t>(field.dec));
}

FieldLayout field_info(int i) {
  Table* t = current();
  if (!t || i < 1 || i > t->fcount()) return {};
  const DbfField& f = t->field(i - 1);
  return FieldLayout{f.name, f.type, static_cast<int>(f.len), static_cast<int>(f.dec)};
}

std::string str(std::string_view field) {
  Table* t = need("field");
  if (!t) return "";
  int i = field_or_raise(t, field, "field");
  return i < 0 ? std::string() : t->str(i);
}

double num(std::string_view field) {
  Table* t = need("field");
  if (!t) return 0;
  int i = field_or_raise(t, field, "field");
  return i < 0 ? 0 : number_of(t, i);
}

Date date(std::string_view field) {
  Table* t = need("field");
  if (!t) return {};
  int i = field_or_raise(t, field, "field");
  return i < 0 ? Date() : t->date(i);
}

bool logical(std::string_view field) {
  Table* t = need("field");
  if (!t) return false;
  int i = field_or_raise(t, field, "field");
  return i < 0 ? false : t->logical(i);
}

void put_str(std::string_view field, std::string_view value) {
  Table* t = need("replace");
  if (!t) return;
  if (int i = field_or_raise(t, field, "replace"); i >= 0) run_in_place("replace", [&] { t->put_str(i, value); });
}

void put_num(std::string_view field, double value) {
  Table* t = need("replace");
  if (!t) return;
  if (int i = field_or_raise(t, field, "replace"); i >= 0) run_in_place("replace", [&] { t->put_num(i, value); });
}

void put_date(std::string_view field, Date value) {
  Table* t = need("replace");
  if (!t) return;
  if (int i = field_or_raise(t, field, "replace"); i >= 0) run_in_place("replace", [&] { t->put_date(i, value); });
}

void put_bool(std::string_view field, bool value) {
  Table* t = need("replace");
  if (!t) return;
  if (int i = field_or_raise(t, field, "replace"); i >= 0) run_in_place("replace", [&] { t->put_bool(i, value); });
}

// ---- Fields by handle -------------------------------------------------------------

FieldRef field_ref(std::string_view name) {
  Table* t = current();
  if (!t) return {};
  return FieldRef{areas().current, t->find_field(name), t->serial()};
}

namespace {

// The table a handle reads, with its field there; nullptr (the error raised)
// when it has none.
Table* table_of(const FieldRef& f) {
  Table* t = f.area >= 1 && f.area <= kMaxAreas ? areas().tables[f.area].get() : nullptr;
  if (!t || t->serial() != f.table) {
    raise_simple(kErrNoArea, kSubNoArea, "field of a table no longer open", "field", {}, true);
    return nullptr;
  }
  if (f.index < 0 || f.index >= t->fcount()) {
    ErrorRecord e = make_error(kErrNoField, kSubNoField, "no such field", t->display());
    e.operation = "field";
    e.can_default = true;
    raise_error(e);
    return nullptr;
  }
  return t;
}

}  // namespace

std::string_view text(const FieldRef& field) {
  const Table* t = table_of(field);
  if (!t) return {};
  return {reinterpret_cast<const char*>(t->field_bytes(field.index)), t->field(field.index).len};
}

double num(const FieldRef& field) {
  const Table* t = table_of(field);
  return t ? number_of(t, field.index) : 0;
}

void put_str(const FieldRef& field, std::string_view value) {
  if (Table* t = table_of(field)) run_in_place("replace", [&] { t->put_str(field.index, value); });
}

void put_num(const FieldRef& field, double value) {
  if (Table* t = table_of(field)) run_in_place("replace", [&] { t->put_num(field.index, value); });
}

// ---- Records ------------------------------------------------------------------------

void append_blank() {
  areas().neterr = false;
  if (Table* t = need("append_blank")) run(t, "append_blank", [&] { t->append_blank(); });
}

void append_row(std::string_view field_bytes) {
  areas().neterr = false;
  Table* t = need("append_row");
  if (!t) return;
  std::vector<uint8_t> rec(t->dbf().record_len(), ' ');
  size_t n = std::min(field_bytes.size(), rec.size() - 1);
  std::memcpy(rec.data() + 1, field_bytes.data(), n);
  run(t, "append_row", [&] { t->append_record(rec.data()); });
}

void delete_record() {
  if (Table* t = need("delete")) run(t, "delete", [&] { t->delete_record(); });
}

void recall() {
  if (Table* t = need("recall")) run(t, "recall", [&] { t->recall(); });
}

bool deleted() {
  Table* t = current();
  return t ? t->deleted() : false;
}

void pack() {
  if (Table* t = need("pack")) run(t, "pack", [&] { t->pack(); });
}

void zap() {
  if (Table* t = need("zap")) run(t, "zap", [&] { t->zap(); });
}

void replace_with(std::string_view file) {
  Table* t = need("replace_with");
  if (!t) return;
  const std::string display = display_name(file, ".dbf");
  run(t, "replace_with", [&] { t->replace_with(display, fs::resolve(file, ".dbf")); });
}

bool make_exclusive() {
  Table* t = need("make_exclusive");
  bool made = false;
  if (t) run(t, "make_exclusive", [&] { made = t->make_exclusive(); });
  return made;
}

void commit() {
  if (Table* t = current()) run(t, "commit", [&] { t->commit(); });
}

void commit_all() {
  for (int i = 1; i <= kMaxAreas; ++i)
    if (Table* t = areas().tables[i].get()) run(t, "commit", [&] { t->commit(); });
}

// ---- Filters and scans ----------------------------------------------------------------

void set_filter(std::function<bool()> keep) {
  Table* t = need("set_filter");
  if (!t) return;
  int here = areas().current;
  // The filter runs in the middle of the table's own moves; the program's
  // predicate sees its table selected whatever it selects meanwhile.
  t->set_filter([keep = std::move(keep), here] {
    KeepArea keep_area;
    areas().current = here;
    return keep();
  });
}

void clear_filter() {
  if (Table* t = need("clear_filter")) t->clear_filter();
}

bool locate(const std::function<bool()>& pred) {
  Table* t = need("locate");
  if (!t) return false;
  int here = areas().current;
  bool hit = false;
  run(
      t, "locate",
      [&] {
        t->set_found(false);
        for (t->go_top(); !t->eof(); t->skip(1)) {
          bool yes = false;
          if (!callback(t, here, [&] { yes = pred(); })) return;
          if (yes) {
            t->set_found(true);
            hit = true;
            return;
          }
        }
      },
      Lost::kAtEnd);
  return hit;
}

void for_each(const std::function<void()>& body, const std::function<bool()>& cond) {
  Table* t = need("for_each");
  if (!t) return;
  int here = areas().current;
  run(
      t, "for_each",
      [&] {
        for (t->go_top(); !t->eof(); t->skip(1)) {
          bool yes = true;
          if (cond && !callback(t, here, [&] { yes = cond(); })) return;
          if (yes && !callback(t, here, body)) return;
        }
      },
      Lost::kAtEnd);
}

void walk_while(const std::function<bool()>& cond, const std::function<void()>& body) {
  Table* t = need("walk_while");
  if (!t) return;
  int here = areas().current;
  long last = 0;  // the last record handed to body
  run(
      t, "walk_while",
      [&] {
        // Retried after a failed read: on from the last record handled,
        // which body must not see twice.
        if (last > 0) {
          t->go_to(last);
          t->skip(1);
        }
        for (; !t->eof(); t->skip(1)) {
          bool yes = false;
          if (!callback(t, here, [&] { yes = cond(); }) || !yes) return;
          last = t->recno();
          if (!callback(t, here, body)) return;
        }
      },
      Lost::kAtEnd);
}

void copy_to(std::string_view file) {
  Table* t = need("copy_to");
  if (!t) return;
  std::string display = display_name(file, ".dbf");
  run(t, "copy_to", [&] { copy_visible(*t, display, fs::resolve(file, ".dbf")); });
}

void append_from(std::string_view file) {
  Table* t = need("append_from");
  if (!t) return;
  std::string display = display_name(file, ".dbf");
  run(t, "append_from", [&] { append_from_table(*t, display, fs::resolve(file, ".dbf")); });
}

void append_from_text(std::string_view file) {
  Table* t = need("append_from_text");
  if (!t) return;
  std::string display(file);
  run(t, "append_from_text", [&] { append_from_text_file(*t, display, fs::resolve(file)); });
}

// ---- Indexes ----------------------------------------------------------------------------

void index_on(std::string_view key_expression, std::string_view ntx_file) {
  Table* t = need("index_on");
  if (!t) return;
  std::string display = display_name(ntx_file, ".ntx");
  run(t, "index_on", [&] { t->index_on(key_expression, display, fs::resolve(ntx_file, ".ntx")); });
}

void index_on(const std::vector<IndexFile>& indexes) {
  Table* t = need("index_on");
  if (!t) return;
  std::vector<Table::IndexToBuild> wanted;
  wanted.reserve(indexes.size());
  for (const auto& ix : indexes)
    wanted.push_back(
        {std::string(ix.key_expression), display_name(ix.ntx_file, ".ntx"), fs::resolve(ix.ntx_file, ".ntx")});
  std::vector<std::optional<TableFault>> faults;
  if (!run(t, "index_on", [&] { faults = t->index_files(wanted); })) return;
  // Each failure as index_on would have raised it; retry builds that file
  // alone, which leaves only it open: the files built are opened again.
  const int area = areas().current;
  bool failed = false;
  std::vector<IndexFile> built;
  for (size_t i = 0; i < wanted.size(); ++i) {
    bool ok = !faults[i];
    if (!ok) {
      failed = true;
      bool first = true;
      ok = run(t, "index_on", [&] {
        std::optional<TableFault> f = first ? faults[i] : t->index_files({wanted[i]})[0];
        first = false;
        if (f) throw *f;
      });
      if (!still_open(t, area)) return;
    }
    if (ok) built.push_back(indexes[i]);
  }
  if (failed && !built.empty()) set_index_checked(built);
}

void set_index_checked(const std::vector<IndexFile>& indexes) {
  Table* t = need("set_index");
  if (!t) return;
  if (!run(t, "set_index", [&] { t->close_indexes(); })) return;
  for (const auto& ix : indexes) {
    std::string display = display_name(ix.ntx_file, ".ntx");
    run(t, "set_index", [&] { t->add_index(display, fs::resolve(ix.ntx_file, ".ntx"), ix.key_expression); });
  }
  run(t, "set_index", [&] { t->go_top(); });
}

void set_index(const std::vector<std::string>& ntx_files) {
  std::vector<IndexFile> indexes;
  indexes.reserve(ntx_files.size());
  for (const auto& f : ntx_files) indexes.push_back({{}, f});
  set_index_checked(indexes);
}

void close_indexes() {
  if (Table* t = need("close_indexes")) run(t, "close_indexes", [&] { t->close_indexes(); });
}

void set_order(int n) {
  if (Table* t = need("set_order")) run(t, "set_order", [&] { t->set_order(n); });
}

int order() {
  Table* t = current();
  return t ? t->order() : 0;
}

std::string index_key(int n) {
  Table* t = current();
  return t ? t->index_key(n) : std::string();
}

bool seek(std::string_view key, bool soft) {
  Table* t = need("seek");
  if (!t) return false;
  bool hit = false;
  run(
      t, "seek", [&] { hit = t->seek(key, soft); }, Lost::kAtEnd);
  return hit;
}

bool seek(double key, bool soft) {
  Table* t = need("seek");
  if (!t) return false;
  bool hit = false;
  run(
      t, "seek", [&] { hit = t->seek_number(key, soft); }, Lost::kAtEnd);
  return hit;
}

// ---- Locks --------------------------------------------------------------------------------

bool flock() {
  Table* t = need("flock");
  if (!t) return false;
  bool granted = false;
  run(t, "flock", [&] { granted = t->flock(); });
  return granted;
}

bool rlock() {
  Table* t = need("rlock");
  if (!t) return false;
  bool granted = false;
  run(t, "rlock", [&] { granted = t->rlock(); });
  return granted;
}

void unlock() {
  if (Table* t = current()) run(t, "unlock", [&] { t->unlock(); });
}

void unlock_all() {
  for (int i = 1; i <= kMaxAreas; ++i)
    if (Table* t = areas().tables[i].get()) run(t, "unlock", [&] { t->unlock(); });
}

std::string stamp() {
  Table* t = current();
  if (!t) return "";
  std::string s;
  run(t, "stamp", [&] { s = t->stamp(); });
  return s;
}

bool neterr() { return areas().neterr; }

void set_neterr(bool on) { areas().neterr = on; }

}  // namespace rt::db

/*
 * Maps each programme-row field to its column name and reads or writes those fields of the current
 * work area's record by name, so column order and width come from whichever table is selected.
 * write() looks each name up per call. Writer resolves all eleven references once and falls back
 * to a named write for any the table lacks. Appender selects its table, takes the whole-file lock,
 * then builds its Writer at the first append. key(), layout() and seek_locked() turn field lists
 * into seek keys through the shared key helpers.
 */
#include "data/programme_row.h"

#include <type_traits>
#include <vector>

#include "base/keys.h"
#include "data/locks.h"
#include "runtime/table/db.h"
#include "runtime/text/strings.h"

namespace zmab {
namespace db = rt::db;

const char* field_name(Ipu field) {
  switch (field) {
    case Ipu::kUid: return "IPU_UID";
    case Ipu::kNh: return "IPU_NH";
    case Ipu::kNapu: return "IPU_NAPU";
    case Ipu::kPa: return "IPU_PA";
    case Ipu::kTpfin: return "IPU_TPFIN";
    case Ipu::kCmp: return "IPU_CMP";
    case Ipu::kVu: return "IPU_VU_O";
    case Ipu::kQt: return "IPU_QT_O";
    case Ipu::kVl: return "IPU_VL_O";
    case Ipu::kMvm: return "IPU_MVM";
    case Ipu::kMabmag: return "IPU_MABMAG";
  }
  // A value outside the enumeration gets an empty name.
  return "";
}

ProgrammeRow ProgrammeRow::sums(std::string uid, std::string pa, std::string tpfin, std::string cmp, double qt,
                                double vl) {
  ProgrammeRow r;
  r.uid = std::move(uid);
  r.pa = std::move(pa);
  r.tpfin = std::move(tpfin);
  r.cmp = std::move(cmp);
  r.qt = qt;
  r.vl = vl;
  // With sums_only set, write_fields skips nh, napu, vu, mvm and mabmag, so a merged row leaves
  // those columns blank.
  r.sums_only = true;
  return r;
}

namespace programme {

std::string uid() { return db::str(field_name(Ipu::kUid)); }
std::string pa() { return db::str(field_name(Ipu::kPa)); }
std::string tpfin() { return db::str(field_name(Ipu::kTpfin)); }
std::string cmp() { return db::str(field_name(Ipu::kCmp)); }
double qt() { return db::num(field_name(Ipu::kQt)); }
double vl() { return db::num(field_name(Ipu::kVl)); }

Handles handles() {
  return {db::field_ref(field_name(Ipu::kUid)),   db::field_ref(field_name(Ipu::kPa)),
          db::field_ref(field_name(Ipu::kTpfin)), db::field_ref(field_name(Ipu::kCmp)),
          db::field_ref(field_name(Ipu::kQt)),    db::field_ref(field_name(Ipu::kVl))};
}

namespace {

// The row's fields in the order they are written, each through put(field,
// value) with a text or a number.
template <class Put>
void write_fields(const ProgrammeRow& r, Put&& put) {
  // The puts follow the Ipu declaration order; sums_only rows write only uid, pa, tpfin, cmp, qt
  // and vl.
  put(Ipu::kUid, std::string_view(r.uid));
  if (!r.sums_only) {
    put(Ipu::kNh, std::string_view(r.nh));
    put(Ipu::kNapu, std::string_view(r.napu));
  }
  put(Ipu::kPa, std::string_view(r.pa));
  put(Ipu::kTpfin, std::string_view(r.tpfin));
  put(Ipu::kCmp, std::string_view(r.cmp));
  if (!r.sums_only) put(Ipu::kVu, r.vu);
  put(Ipu::kQt, r.qt);
  put(Ipu::kVl, r.vl);
  if (!r.sums_only) {
    put(Ipu::kMvm, std::string_view(r.mvm));
    put(Ipu::kMabmag, std::string_view(r.mabmag));
  }
}

void put_named(Ipu field, std::string_view value) { db::put_str(field_name(field), value); }
void put_named(Ipu field, double value) { db::put_num(field_name(field), value); }

}  // namespace

// A one-off write looks up only the fields the row carries.
void write(const ProgrammeRow& r) {
  write_fields(r, [](Ipu field, auto value) { put_named(field, value); });
}

void append(const ProgrammeRow& r) {
  APPEND_REDE();
  write(r);
}

Writer::Writer() {
  // fields_ is indexed by the Ipu value, so the eleven enumerators must stay numbered 0 to 10 in
  // this order to match the array.
  for (size_t f = 0; f < fields_.size(); ++f) fields_[f] = db::field_ref(field_name(static_cast<Ipu>(f)));
}

void Writer::write(const ProgrammeRow& r) const {
  write_fields(r, [this](Ipu field, auto value) {
    const db::FieldRef& ref = fields_[static_cast<size_t>(field)];
    // A field the table lacks is written by name: the error names it.
    if (ref.index < 0) {
      put_named(field, value);
    } else if constexpr (std::is_same_v<decltype(value), double>) {
      db::put_num(ref, value);
    } else {
      db::put_str(ref, value);
    }
  });
}

void Writer::append(const ProgrammeRow& r) const {
  APPEND_REDE();
  write(r);
}

void Appender::append(const ProgrammeRow& row) {
  // Selecting before the first append matters: the Writer resolves its field references in the
  // current table, which must be this alias's.
  table_.select();
  FLOCK_REDE();
  if (!fields_) fields_.emplace();
  fields_->append(row);
}

void set_sums(double qt, double vl) {
  db::put_num(field_name(Ipu::kQt), qt);
  db::put_num(field_name(Ipu::kVl), vl);
}

void set_type(std::string_view tpfin) { db::put_str(field_name(Ipu::kTpfin), tpfin); }

db::FieldLayout field_layout(Ipu field) {
  const int pos = db::field_pos(field_name(field));
  // A position of 0 means the current table has no field of that name, giving the empty layout the
  // header promises.
  return pos == 0 ? db::FieldLayout{} : db::field_info(pos);
}

std::string key(std::initializer_list<std::pair<Ipu, std::string_view>> parts, bool whole) {
  std::vector<KeyPart> named;
  named.reserve(parts.size());
  // Names are paired with their values in the order given; key_of pads each part to the current
  // table's widths.
  for (const auto& [field, value] : parts) named.emplace_back(field_name(field), value);
  return key_of(named, whole);
}

KeyLayout layout(std::initializer_list<Ipu> fields, bool whole) {
  std::vector<std::string_view> names;
  names.reserve(fields.size());
  for (Ipu f : fields) names.emplace_back(field_name(f));
  return KeyLayout(names, whole);
}

bool seek_locked(const char* alias, std::initializer_list<std::pair<Ipu, std::string_view>> parts,
                 std::source_location called_at) {
  // Selected first so the key is built from this table's field widths, not those of whatever table
  // was current.
  db::select(alias);  // the key in this table's widths
  return zmab::seek_locked(alias, key(parts), called_at);
}

}  // namespace programme
}  // namespace zmab

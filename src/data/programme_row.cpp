#include "data/programme_row.h"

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

ProgrammeRow row() {
  ProgrammeRow r;
  r.uid = uid();
  r.nh = db::str(field_name(Ipu::kNh));
  r.napu = db::str(field_name(Ipu::kNapu));
  r.pa = pa();
  r.tpfin = tpfin();
  r.cmp = cmp();
  r.vu = db::num(field_name(Ipu::kVu));
  r.qt = qt();
  r.vl = vl();
  r.mvm = db::str(field_name(Ipu::kMvm));
  r.mabmag = db::str(field_name(Ipu::kMabmag));
  return r;
}

void write(const ProgrammeRow& r) {
  db::put_str(field_name(Ipu::kUid), r.uid);
  if (!r.sums_only) {
    db::put_str(field_name(Ipu::kNh), r.nh);
    db::put_str(field_name(Ipu::kNapu), r.napu);
  }
  db::put_str(field_name(Ipu::kPa), r.pa);
  db::put_str(field_name(Ipu::kTpfin), r.tpfin);
  db::put_str(field_name(Ipu::kCmp), r.cmp);
  if (!r.sums_only) db::put_num(field_name(Ipu::kVu), r.vu);
  set_sums(r.qt, r.vl);
  if (!r.sums_only) {
    db::put_str(field_name(Ipu::kMvm), r.mvm);
    db::put_str(field_name(Ipu::kMabmag), r.mabmag);
  }
}

void append(const ProgrammeRow& r) {
  APPEND_REDE();
  write(r);
}

void set_sums(double qt, double vl) {
  db::put_num(field_name(Ipu::kQt), qt);
  db::put_num(field_name(Ipu::kVl), vl);
}

void set_type(std::string_view tpfin) { db::put_str(field_name(Ipu::kTpfin), tpfin); }

std::string key(std::initializer_list<std::pair<Ipu, std::string_view>> parts, bool whole) {
  std::vector<KeyPart> named;
  named.reserve(parts.size());
  for (const auto& [field, value] : parts) named.emplace_back(field_name(field), value);
  return key_of(named, whole);
}

bool seek_locked(const char* alias, std::initializer_list<std::pair<Ipu, std::string_view>> parts) {
  db::select(alias);
  FLOCK_REDE();
  db::set_order(1);
  db::go_top();
  return db::seek(key(parts));
}

}  // namespace programme
}  // namespace zmab

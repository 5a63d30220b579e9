#include <array>
#include <cmath>

#include "base/grid.h"
#include "base/keys.h"
#include "base/run_state.h"
#include "data/catalog.h"
#include "data/host_programme.h"
#include "data/locks.h"
#include "data/programme_merge.h"
#include "data/programme_row.h"
#include "entry/entry.h"
#include "runtime/system/frames.h"
#include "runtime/table/db.h"
#include "runtime/text/strings.h"

namespace zmab {
namespace db = rt::db;

namespace {

const char* const kOtherUnits = "9999999";

// Add quantity and value to MUNIPU's row of (competence, unit, procedure,
// type), appending it when missing.
void add_to_scratch(const std::string& competence, const std::string& unit, const std::string& procedure,
                    const std::string& type, double quantity, double value) {
  db::select("IPU");
  add_to_merged(
      programme::key({{Ipu::kCmp, competence}, {Ipu::kUid, unit}, {Ipu::kPa, procedure}, {Ipu::kTpfin, type}}),
      ProgrammeRow::sums(unit, procedure, type, competence, quantity, value));
}

// Every row of a work table goes to the scratch programme (rows of the
// chosen unit only when keep_unit).
void add_work_rows(const std::string& table, const std::string& unit, bool keep_unit) {
  db::select(table);
  db::set_order(1);
  db::go_top();
  while (!db::eof()) {
    const std::string uid = programme::uid();
    if (uid != unit || keep_unit) {
      const std::string competence = programme::cmp();
      const std::string procedure = programme::pa();
      const std::string type = programme::tpfin();
      const double quantity = programme::qt();
      const double value = programme::vl();
      add_to_scratch(competence, uid == unit ? unit : kOtherUnits, procedure, type, quantity, value);
      db::select(table);
    }
    db::skip(1);
  }
}

// The rule of the month changes, the screen's own table asked first, with
// the own types the screen gives it.
ReplaceRule screen_rule(const std::string& own, const std::string& other, const std::string& own_types) {
  ReplaceRule rule = changes_replace(own.c_str(), other.c_str());
  rule.first.types = own_types;
  return rule;
}

// Pass a as the walk of every host row of the competence, in the order of
// iniaux01: consecutive rows of one procedure and type and one class of
// unit summed over the rows that no work row replaces. The chosen unit's
// rows that its own rows replace stay: the grid changes those rows at any
// moment, and the screen's sums leave such a host row out for as long as
// they replace it.
void host_programme_by_walk(const std::string& unit, const std::string& competence, const std::string& own,
                            const std::string& other, const std::string& own_types) {
  HostMerge merge;
  merge.competence = competence;
  merge.by = SumBy::kTypeAndClass;
  merge.rule = screen_rule(own, other, own_types);
  merge.chosen = unit;
  merge.chosen_spared_by_first = true;
  walk_host_programme(merge, [&](const RunSums& s) {
    add_to_scratch(competence, s.chosen ? unit : kOtherUnits, s.procedure, s.type, s.quantity, s.value);
    return true;
  });
}

// The host programme of the run's competence, read once and read again when
// s_ipu has changed since; a new run starts without it.
HostProgramme& kept_host_programme() { return the_run().kept.host_programme.get<HostProgramme>(); }

std::string compact(std::string text) {
  std::erase(text, ' ');
  return rt::upper(text);
}

// The kept sums stand for the walk when every table keys the programme row
// with the same widths (so that a key found by seek is the same text), the
// indexes are the catalogue's, and MUNIPU starts empty.
bool kept_sums_apply(const std::string& unit, const std::string& competence, const std::string& own,
                     const std::string& other) {
  const std::array<Ipu, 4> key{Ipu::kUid, Ipu::kPa, Ipu::kTpfin, Ipu::kCmp};
  std::array<int, 4> widths{};
  for (const char* alias : {"IAUX", own.c_str(), other.c_str(), "IPU"}) {
    // A table that did not open: the walk says so where it reaches it.
    if (db::area_of(alias) == 0) return false;
    db::select(alias);
    const bool host = std::string(alias) == "IAUX";
    for (size_t i = 0; i < key.size(); ++i) {
      const db::FieldLayout f = programme::field_layout(key[i]);
      if (f.type != 'C' || f.len == 0 || (!host && f.len != widths[i])) return false;
      widths[i] = f.len;
    }
    if (programme::field_layout(Ipu::kQt).len == 0 || programme::field_layout(Ipu::kVl).len == 0) return false;
    const char* order =
        host || std::string(alias) == "IPU" ? "IPU_CMP+IPU_UID+IPU_PA+IPU_TPFIN" : "IPU_UID+IPU_PA+IPU_CMP+IPU_TPFIN";
    if (compact(db::index_key(1)) != order) return false;
  }
  return widths[0] == static_cast<int>(unit.size()) && widths[3] == static_cast<int>(competence.size()) &&
         db::reccount() == 0;
}

// Pass a from the kept host programme: what the walk would write, taking
// the locks the walk would take. False when the kept sums cannot stand for
// the walk here.
bool host_programme_from_kept(const std::string& unit, const std::string& competence, const std::string& own,
                              const std::string& other, const std::string& own_types) {
  if (!kept_sums_apply(unit, competence, own, other)) return false;
  db::select("IAUX");
  const std::string stamp = db::stamp();
  HostProgramme& kept = kept_host_programme();
  if (!kept.holds(competence, stamp)) {
    db::seek(competence);
    kept.read(competence);
    kept.set_stamp(stamp);
  }
  if (!kept.exact()) return false;
  // The walk locks the own table at its first programme row, and the other
  // one at the first that the own table does not replace (or is the chosen
  // unit's, which it spares).
  Replacements changes;
  changes.rule = screen_rule(own, other, own_types);
  if (kept.programme_rows() > 0) {
    WorkTable(own.c_str()).lock();
    changes.own = change_keys();
    if (kept.replaced_by_own(unit, changes) < kept.programme_rows()) {
      WorkTable(other.c_str()).lock();
      changes.other = change_keys();
    }
  }
  db::select("IPU");
  const auto sums = kept.sums_for(unit, changes, programme::field_layout(Ipu::kQt), programme::field_layout(Ipu::kVl));
  if (!sums) return false;
  // Each sum is a row of its own (see below): appended with the indexes
  // closed, which are built from the rows after the pass.
  if (unit != kOtherUnits) db::close_indexes();
  const programme::Writer rows;
  const double scale = std::pow(10.0, kept.value_decimals());
  for (const HostSum& s : *sums) {
    const std::string& target = s.chosen ? unit : kOtherUnits;
    const double quantity = static_cast<double>(s.quantity), value = static_cast<double>(s.value) / scale;
    // MUNIPU starts empty and each sum has a key of its own, so none is
    // there yet; but a chosen unit of the pseudo-unit's code shares them.
    if (unit == kOtherUnits) {
      add_to_scratch(competence, target, s.procedure, s.type, quantity, value);
    } else {
      rows.append(ProgrammeRow::sums(target, s.procedure, s.type, competence, quantity, value));
    }
  }
  return true;
}

bool rebuild(const std::string& own, const std::string& other, const std::string& own_types, bool keep) {
  rt::Frame frame("REBUILD_SCRATCH");
  const std::string unit = grid().WCODUNI;
  const std::string competence = run().WDATREF;

  db::select("IPU");
  FLOCK_REDE();
  db::set_order(1);

  // Pass a: the host programme of the competence, less the rows a work row
  // replaces; other units collapse into the pseudo-unit.
  db::select("IAUX");
  FLOCK_REDE();
  db::set_order(1);
  const bool kept = keep && host_programme_from_kept(unit, competence, own, other, own_types);
  if (!kept) host_programme_by_walk(unit, competence, own, other, own_types);
  // MUNIPU's indexes built from the pass's rows, which way they came, so
  // that both ways leave the same files.
  db::select("IPU");
  rebuild_indexes("IPU");

  // Pass b: the own table's rows of the other units.
  db::select(own);
  FLOCK_REDE();
  add_work_rows(own, unit, false);
  // Pass c: the other table's rows, the chosen unit's under its own code.
  add_work_rows(other, unit, true);
  return kept;
}

}  // namespace

bool rebuild_scratch(const std::string& own, const std::string& other, const std::string& own_types) {
  return rebuild(own, other, own_types, true);
}

void rebuild_scratch_walking(const std::string& own, const std::string& other, const std::string& own_types) {
  rebuild(own, other, own_types, false);
}

}  // namespace zmab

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

// Every row of a month table goes to the scratch programme (rows of the
// chosen unit only when keep_unit).
void add_month_rows(const std::string& table, const std::string& unit, bool keep_unit) {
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

// The host programme of the run's competence, read once and read again when
// s_ipu has changed since; a new run starts without it.
HostProgramme& kept_host_programme() { return the_run().kept.host_programme.get<HostProgramme>(); }

std::string compact(std::string text) {
  std::erase(text, ' ');
  return rt::upper(text);
}

// Adding the host programme's sums up key by key stands for adding them run
// by run to MUNIPU when MUNIPU starts empty and keyed as the catalogue keys
// it, and no key is cut to its fields' widths: each key of the sums is then
// a row of its own, and none of the chosen unit's is the pseudo-unit's.
bool sums_by_key_apply(const std::string& unit, const HostProgramme& kept) {
  if (unit == kOtherUnits || db::reccount() != 0) return false;
  if (compact(db::index_key(1)) != "IPU_CMP+IPU_UID+IPU_PA+IPU_TPFIN") return false;
  auto holds = [](Ipu field, size_t longest) {
    const db::FieldLayout f = programme::field_layout(field);
    return f.type == 'C' && static_cast<size_t>(f.len) >= longest;
  };
  return holds(Ipu::kUid, std::max(rt::rtrim(unit).size(), std::string_view(kOtherUnits).size())) &&
         holds(Ipu::kPa, kept.longest_procedure()) && holds(Ipu::kTpfin, std::max<size_t>(kept.longest_type(), 1));
}

// Pass a: the host programme's sums for the unit, from the rows kept for the
// run (read again when s_ipu has changed since). The month tables are locked
// as a walk of the host rows would lock them: the own table at the first
// programme row, the other at the first that the own table does not replace
// (or is the chosen unit's, which it spares). True when the sums went in
// key by key.
bool host_programme_sums(const std::string& unit, const std::string& competence, const std::string& own,
                         const std::string& other, const std::string& own_types) {
  // A host table that is not open: its error, and no host rows.
  if (!db::select("IAUX")) return false;
  const std::string stamp = db::stamp();
  HostProgramme& kept = kept_host_programme();
  if (!kept.holds(competence, stamp)) {
    db::seek(competence);
    kept.read(competence);
    kept.set_stamp(stamp);
  }
  Replacements changes;
  changes.rule = screen_rule(own, other, own_types);
  if (kept.programme_rows() > 0) {
    changes.own = month_keys(own.c_str());
    if (kept.asks_other(unit, changes)) changes.other = month_keys(other.c_str());
  }
  db::select("IPU");
  std::optional<std::vector<HostSum>> sums;
  if (sums_by_key_apply(unit, kept))
    sums = kept.sums_by_key(unit, changes, programme::field_layout(Ipu::kQt), programme::field_layout(Ipu::kVl));
  if (!sums) {
    // Each run added to the row of its whole key: a run of a blank type
    // goes to the blank type's row, whatever other types the procedure has.
    kept.each_run(unit, changes, [&](const HostRun& s) {
      const std::string& target = s.chosen ? unit : kOtherUnits;
      const std::string procedure(s.procedure), type(s.type);
      db::select("IPU");
      add_to_merged(
          programme::key({{Ipu::kCmp, competence}, {Ipu::kUid, target}, {Ipu::kPa, procedure}, {Ipu::kTpfin, type}},
                         true),
          ProgrammeRow::sums(target, procedure, type, competence, s.quantity, s.value));
    });
    return false;
  }
  // Each sum is a row of its own: appended with the indexes closed, which
  // are built from the rows after the pass.
  db::close_indexes();
  const programme::Writer rows;
  const double scale = std::pow(10.0, kept.value_decimals());
  for (const HostSum& s : *sums)
    rows.append(ProgrammeRow::sums(s.chosen ? unit : kOtherUnits, std::string(s.procedure), std::string(s.type),
                                   competence, static_cast<double>(s.quantity), static_cast<double>(s.value) / scale));
  return true;
}

}  // namespace

bool rebuild_scratch(const std::string& own, const std::string& other, const std::string& own_types) {
  rt::Frame frame("REBUILD_SCRATCH");
  const std::string unit = grid().WCODUNI;
  const std::string competence = run().WDATREF;

  db::select("IPU");
  FLOCK_REDE();
  db::set_order(1);

  // Pass a: the host programme of the competence, less the rows a month
  // row replaces; other units collapse into the pseudo-unit.
  db::select("IAUX");
  FLOCK_REDE();
  db::set_order(1);
  const bool by_key = host_programme_sums(unit, competence, own, other, own_types);
  // MUNIPU's indexes built from the pass's rows, whichever way they went in,
  // so that both ways leave the same files.
  db::select("IPU");
  rebuild_indexes("IPU");

  // Pass b: the own table's rows of the other units.
  db::select(own);
  FLOCK_REDE();
  add_month_rows(own, unit, false);
  // Pass c: the other table's rows, the chosen unit's under its own code.
  add_month_rows(other, unit, true);
  return by_key;
}

}  // namespace zmab

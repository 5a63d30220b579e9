#include "data/locks.h"
#include "data/programme_row.h"
#include "base/keys.h"
#include "entry/entry.h"
#include "base/grid.h"
#include "runtime/system/frames.h"
#include "runtime/table/db.h"
#include "runtime/text/strings.h"
#include "base/run_state.h"

namespace zmab {
namespace db = rt::db;

namespace {

const char* const kOtherUnits = "9999999";

// Add quantity and value to MUNIPU's row of (competence, unit, procedure,
// type), appending it when missing.
void add_to_scratch(const std::string& competence, const std::string& unit, const std::string& procedure,
                    const std::string& type, double quantity, double value) {
  db::select("IPU");
  db::seek(programme::key({{Ipu::kCmp, competence}, {Ipu::kUid, unit}, {Ipu::kPa, procedure}, {Ipu::kTpfin, type}}));
  if (db::found()) {
    programme::set_sums(programme::qt() + quantity, programme::vl() + value);
  } else {
    programme::append(ProgrammeRow::sums(unit, procedure, type, competence, quantity, value));
  }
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

}  // namespace

void rebuild_scratch(const std::string& own, const std::string& other, const std::string& own_types) {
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
  db::seek(competence);
  while (!db::eof() && programme::cmp() == competence) {
    const std::string procedure = programme::pa();
    if (procedure.size() >= 9 && procedure.substr(6, 3) == "000") {
      db::skip(1);
      continue;
    }
    const std::string type = programme::tpfin();
    const bool chosen = programme::uid() == unit;
    double quantity = 0;
    double value = 0;
    while (!db::eof() && programme::cmp() == competence && programme::pa() == procedure &&
           programme::tpfin() == type && (programme::uid() == unit) == chosen) {
      const std::string uid = programme::uid();
      const double q = programme::qt();
      const double v = programme::vl();
      db::select(own);
      FLOCK_REDE();
      db::set_order(1);
      bool replaced = db::seek(programme::key({{Ipu::kUid, uid}, {Ipu::kPa, procedure}, {Ipu::kCmp, competence}})) &&
                      own_types.find(type.empty() ? '?' : type[0]) != std::string::npos;
      if (!replaced) {
        db::select(other);
        FLOCK_REDE();
        db::set_order(1);
        replaced = db::seek(
            programme::key({{Ipu::kUid, uid}, {Ipu::kPa, procedure}, {Ipu::kCmp, competence}, {Ipu::kTpfin, type}}));
      }
      if (!replaced) {
        quantity += q;
        value += v;
      }
      db::select("IAUX");
      db::skip(1);
    }
    if (quantity > 0) {
      add_to_scratch(competence, chosen ? unit : kOtherUnits, procedure, type, quantity, value);
      db::select("IAUX");
    }
  }

  // Pass b: the own table's rows of the other units.
  db::select(own);
  FLOCK_REDE();
  add_work_rows(own, unit, false);
  // Pass c: the other table's rows, the chosen unit's under its own code.
  add_work_rows(other, unit, true);
}

}  // namespace zmab

/*
 * Builds and drives the export's test installation. Each test gets a fresh TestInstallation and
 * fills its programme model through procedure() and host(). start() then rewrites the host tables,
 * starts the run and appends the change rows to the MAB and FEC tables named with the run's
 * suffix. run_export executes EXPVUR inside a scenario, and results are read back either through
 * both DBF readers (read_table) or through the engine (visible_rows). TearDown drops any error
 * handler and checks that the folder has no faults.
 */
#include "export/export_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "base/run_state.h"
#include "export/export.h"
#include "install/fixtures.h"
#include "install/schema.h"
#include "runtime/system/errors.h"
#include "runtime/system/fs.h"
#include "runtime/table/db.h"
#include "runtime/text/strings.h"
#include "support/integrity.h"

namespace exptest {

namespace db = rt::db;
namespace fx = install::fixtures;
using install::TableId;

// Matches IPU_CMP by exact string equality and keeps the records' order; deleted records pass the
// filter like any other.
std::vector<Record> HostTable::of(const std::string& competence) const {
  std::vector<Record> out;
  for (const auto& r : records)
    if (r["IPU_CMP"] == competence) out.push_back(r);
  return out;
}

// Reads the same file twice: the python_dbf read supplies the whole table and the dbfread read
// only fills visible, so tests can set the two readers against each other.
HostTable read_table(const std::string& path) {
  HostTable t{scn::read_dbf(path, scn::DbfReader::python_dbf), {}};
  t.visible = scn::read_dbf(path, scn::DbfReader::dbfread).records;
  return t;
}

// Binary mode keeps the bytes unchanged, so tests can compare whole files exactly.
std::string file_bytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// Only meaningful once start() has called start_run, since it reads the current run.
std::string competence() { return zmab::run().WDATREF; }

void ExportTest::SetUp() {
  inst.reset();  // the old folder goes before the new one becomes current
  inst = std::make_unique<scn::TestInstallation>();
  // Each test starts from an empty programme, so only the rows it adds through host() reach s_ipu.
  inst->model.clear_programme();
}

void ExportTest::TearDown() {
  // Without this reset a handler set by fail_on_errors would carry over into the next test.
  rt::set_error_handler(nullptr);
  // Whatever the export did or refused, every table and index is sound.
  EXPECT_EQ(scn::folder_faults(), "");
}

void ExportTest::procedure(const std::string& code, const std::string& financing, double value,
                           const std::string& cmp) {
  inst->model.add_procedure(code, "PROCEDIMENTO " + code, financing, "1", value, cmp);
}

install::ProgrammeRow& ExportTest::host(const std::string& unit, const std::string& code, long quantity,
                                        const std::string& type, const std::string& cmp) {
  return inst->model.add_programme_row(unit, code, quantity, cmp, type);
}

void ExportTest::start(const std::vector<Change>& mab, const std::vector<Change>& fec) {
  // The five host tables are rewritten before start_run, so the run sees the model as the test
  // built it; the suffix is read only after the run has started.
  for (TableId t : {TableId::kUps, TableId::kPa, TableId::kVpa, TableId::kIpu, TableId::kNapuprc}) inst->rewrite(t);
  inst->start_run();
  const std::string suffix = zmab::run().WMESANO;
  for (const auto& [table, rows] : {std::pair{"MAB", &mab}, std::pair{"FEC", &fec}}) {
    // Every change gets IPU_NAPU "2", IPU_MABMAG "S" and the run's competence; a quantity of 0 is
    // still appended as a row.
    db::close_all();
    db::use(table + suffix, "", false);
    for (const Change& c : *rows) {
      db::append_blank();
      db::put_str("IPU_UID", c.unit);
      db::put_str("IPU_NAPU", "2");
      db::put_str("IPU_PA", c.code);
      db::put_str("IPU_TPFIN", c.type);
      db::put_str("IPU_CMP", competence());
      db::put_num("IPU_QT_O", c.quantity);
      db::put_num("IPU_VL_O", c.value);
      db::put_str("IPU_MABMAG", "S");
    }
    db::close_all();
  }
}

void ExportTest::delete_host_rows(const std::string& cmp, const std::string& unit, const std::string& code) {
  db::close_all();
  db::use("s_ipu", "", false);
  // Marks deleted only the rows matching all three fields; closing afterwards leaves no table open
  // for the export.
  db::for_each([] { db::delete_record(); },
               [&] { return db::str("IPU_CMP") == cmp && db::str("IPU_UID") == unit && db::str("IPU_PA") == code; });
  db::close_all();
}

MainCase ExportTest::main_case() {
  MainCase c;
  c.v = fx::kUbsServed;
  c.u = inst->model.add_unit("300001", "UNIDADE DE EXPORTACAO", "07").id;
  procedure("090101001", "01", 2.50);
  procedure("090101002", "01", 4.00);
  procedure("090101003", "01", 1.10);
  procedure("090101004", "01", 3.00);
  procedure("090101005", "06", 6.00);
  procedure("090201001", "04", 7.00);
  procedure("090201002", "01", 5.00);  // kept out of the group sums
  procedure("090201003", "01", -1);    // no unit value in the competence
  inst->model.napu.push_back("090201002");

  host(c.u, "090101001", 9, "1", "202303").qt_p = 5;
  host(c.v, "090101001", 5, "1", "202303");  // marked deleted before the export
  // Its values are set by hand, with vl = vu × quantity = 1.00 × 4 = 4.00, and with NH "99" rather
  // than the unit's "07".
  install::ProgrammeRow& stale = host(c.u, "090101001", 4);
  stale.vu = 1.00;
  stale.vl = 4.00;
  stale.nh = "99";
  host(c.u, "090101001", 6);
  host(c.u, "090101002", 5);  // replaced by the change to 2
  host(c.u, "090101003", 7);  // replaced by the change to 0
  host(c.u, "090101004", 3);
  host(c.u, "090101004", -3);  // the key sums to 0: gone
  host(c.u, "090100000", 99);  // the host's group row: recomputed
  host(c.u, "090101005", 2, "2");
  host(c.u, "090101001", 1, "2");
  host(c.u, "090101001", 2, "3");
  host(c.u, "090201002", 2);
  host(c.u, "090201003", 3);
  host(c.u, "090201001", 11, "3");  // replaced by the elective change to 4
  host(c.v, "090101001", 1);
  host(c.v, "090101002", 1, "1", "202305");
  // Fields in order are unit, code, quantity, type and value, so every change carries the value
  // 99.0.
  c.mab = {{c.u, "090101002", 2, "1", 99.0}, {c.u, "090101003", 0, "1", 99.0}};
  c.fec = {{c.u, "090201001", 4, "3", 99.0}};
  return c;
}

std::string ExportTest::path(const std::string& name, const std::string& ext) { return rt::fs::resolve(name, ext); }

long ExportTest::visible_rows(const std::string& table) {
  db::close_all();
  db::use(table, "", false);
  // Returns -1 when the table could not be opened, which tells a missing table apart from an empty
  // one.
  long n = db::used() ? db::count_visible() : -1;
  db::close_all();
  return n;
}

bool ExportTest::all_closed() {
  const int keep = db::area();
  bool closed = true;
  // Selects every area from 1 to kMaxAreas, then restores the area that was current, so the check
  // leaves the selection unchanged.
  for (int a = 1; a <= db::kMaxAreas; ++a) {
    db::select(a);
    if (db::used()) closed = false;
  }
  db::select(keep);
  return closed;
}

int ExportTest::run_export(scn::Scenario& s) {
  return s.run([] { zmab::EXPVUR(); });
}

void ExportTest::fail_on_errors() {
  // Each error adds a non-fatal failure that names its code, description, file and operation, then
  // answers Fail with 0; the handler stays in place until TearDown.
  rt::set_error_handler([](const rt::ErrorRecord& e) -> rt::ErrorAnswer {
    ADD_FAILURE() << "run-time error " << e.gen_code << " " << e.description.value_or("") << " " << e.filename << " "
                  << e.operation;
    return {rt::ErrorAction::Fail, 0};
  });
}

}  // namespace exptest

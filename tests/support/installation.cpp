/*
 * Writes a generated or given installation model into its temporary folder on construction.
 * start_run sets the run-wide state and creates the month and scratch tables a run starts with.
 */
#include "support/installation.h"

#include "base/run_state.h"
#include "data/table_layouts.h"
#include "install/builder.h"
#include "runtime/table/db.h"
#include "runtime/text/strings.h"

namespace scn {

TestInstallation::TestInstallation(const install::Installation& inst) : model(inst) {
  install::write_installation(model, dir.root());
}

// The body runs before the members are destroyed, so the tables are closed while the temporary
// folder still exists.
TestInstallation::~TestInstallation() { rt::db::close_all(); }

void TestInstallation::start_run(int level) {
  zmab::reset_run();
  zmab::RunState& w = zmab::run();
  w.WDATREF = model.control.mvm;
  // Built from WDATREF's month digits and then its two year digits: "202304" gives "0423".
  w.WMESANO = w.WDATREF.substr(4, 2) + w.WDATREF.substr(2, 2);
  w.WANO = w.WDATREF.substr(2, 2);
  w.WCODGST = model.host.condic;
  w.WMNIVACE = level;
  w.WNMEUSU = rt::pad_right("TESTE", 15);
  rt::db::select(1);
  rt::db::use("xusamab", "", false);
  // usamab is made as a copy of xusamab.
  rt::db::copy_to("usamab");
  rt::db::close_all();
  for (const char* t : {"MAB", "FEC", "TOT"}) rt::db::create(t + w.WMESANO, zmab::month_table_fields());
  rt::db::create("KELTIPU", zmab::programme_row_fields());
  rt::db::create("MUNIPU", zmab::programme_row_fields());
}

void TestInstallation::rewrite(install::TableId id) { install::write_table(model, id, dir.here()); }

}  // namespace scn

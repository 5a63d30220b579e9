// Every walk of the system over a damaged index ends on the error page: the
// scratch rebuild, the financing panel and the F5 to F8 lists, reports 100
// and 200, the export. Each runs with the program's own error handler in a
// child process with a time limit, so that a walk that does not end fails
// its case instead of holding up the suite.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "base/error_handler.h"
#include "base/run_state.h"
#include "data/catalog.h"
#include "entry/entry.h"
#include "export/export.h"
#include "install/fixtures.h"
#include "reports/report_fixture.h"
#include "reports/reports.h"
#include "runtime/keyboard/keyboard.h"
#include "runtime/system/fs.h"
#include "runtime/table/db.h"
#include "support/child.h"
#include "support/damage.h"
#include "support/grid_fixture.h"
#include "support/installation.h"
#include "support/scenario.h"

namespace db = rt::db;
namespace kb = rt::kb;
namespace fx = install::fixtures;

namespace {

struct Walk {
  const char* name;
  const char* index;  // the index file damaged at its last leaf
  std::function<void()> routine;
  std::function<void(scn::Scenario&)> keys;  // up to the walk
  int hot_key = 0;                           // the walk's key at the unit's grid: the index is damaged just before it
};

// The unit chosen in the entry screen.
void to_grid(scn::Scenario& s) { s.type(fx::kUbsServed); }
// Reports: every unit, to the screen.
void all_units(scn::Scenario& s) { s.type("999999").key(kb::kEnter); }
void no_keys(scn::Scenario&) {}

class WalkOverDamage : public ::testing::TestWithParam<Walk> {
 protected:
  void SetUp() override {
    inst = std::make_unique<scn::TestInstallation>();
    // Only the competence's host rows, so that a walk of it runs to the
    // end of the host index.
    auto& rows = inst->model.programme;
    rows.erase(std::remove_if(rows.begin(), rows.end(), [](const auto& r) { return r.cmp > "202304"; }), rows.end());
    const std::vector<std::string> cells = scn::add_free_procedures(*inst, 60);
    std::vector<scn::MonthRow> month;
    for (size_t i = 0; i < cells.size(); ++i) {
      const std::string code = cells[i].substr(0, 9);
      if (i < 30) month.push_back({fx::kUbsServed, code, 2});
      month.push_back({fx::kCapital, code, 3});
      inst->model.add_programme_row(fx::kCapital, code, 5);
    }
    inst->rewrite(install::TableId::kIpu);
    inst->start_run();
    scn::add_month_rows("MAB0423", month);
    // Every index file there, as the start of a run leaves them.
    scn::Scenario s;
    zmab::ABREARQ(" ", 1);
    db::close_all();
  }
  std::unique_ptr<scn::TestInstallation> inst;
};

TEST_P(WalkOverDamage, EndsOnTheErrorPage) {
  const Walk& w = GetParam();
  const std::string index = rt::fs::resolve(w.index, ".ntx");
  std::string damaged;
  if (!w.hot_key) damaged = scn::damage_file(index, scn::Damage::kKeyCount, scn::Page::kLastLeaf);
  scn::within(20, [&] {
    zmab::ERRORSYS();
    rpt::fresh_printer();
    scn::Scenario s;
    std::string alert, page;
    w.keys(s);
    if (w.hot_key) {
      s.check([&] { damaged = scn::damage_open_index(index, scn::Damage::kKeyCount, scn::Page::kLastLeaf); });
      s.key(w.hot_key);
    }
    s.check([&] { alert = scn::screen(); }).key(kb::kEnter);  // Quit
    s.check([&] { page = scn::screen(); }).key(kb::kEnter);   // "REVEJA AGORA"
    EXPECT_EQ(s.run(w.routine), 1);
    EXPECT_NE(alert.find(std::string(w.index) + ".ntx"), std::string::npos) << alert;
    EXPECT_NE(alert.find("damaged index"), std::string::npos) << alert;
    EXPECT_NE(page.find("REVEJA AGORA"), std::string::npos) << page;
    EXPECT_NE(inst->dir.read("arquivos/erro.doc").find(std::string(w.index) + ".ntx"), std::string::npos);
    EXPECT_TRUE(scn::file_bytes(index) == damaged) << "the damaged index was written";
  });
}

void entry() { zmab::DIGMAB(); }
void report100() { zmab::REL100("100"); }
void report200() { zmab::REL200("200"); }

const Walk kWalks[] = {
    {"ScratchRebuildOverTheMonthIndex", "inmab01", entry, to_grid},
    {"ScratchRebuildOverTheHostIndex", "iniaux01", entry, to_grid},
    {"FinancingPanelF5", "inipu01", entry, to_grid, kb::kF5},
    {"UnitSubgroupsF6", "inipu01", entry, to_grid, kb::kF6},
    {"MunicipalProceduresF7", "inipu01", entry, to_grid, kb::kF7},
    {"MunicipalSubgroupsF8", "inipu01", entry, to_grid, kb::kF8},
    {"PanelOverTheMonthIndex", "inmab01", entry, to_grid, kb::kF5},
    {"Report100", "inmab01", report100, all_units},
    {"Report200", "iniaux01", report200, all_units},
    {"ExportOverTheHostIndex", "iniaux01", zmab::EXPVUR, no_keys},
    {"ExportOverTheMonthIndex", "inmab01", zmab::EXPVUR, no_keys},
};

std::string walk_name(const ::testing::TestParamInfo<Walk>& info) { return info.param.name; }
void PrintTo(const Walk& w, std::ostream* os) { *os << w.name; }

INSTANTIATE_TEST_SUITE_P(Walks, WalkOverDamage, ::testing::ValuesIn(kWalks), walk_name);

}  // namespace

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <tuple>

#include "base/grid.h"
#include "base/run_state.h"
#include "data/catalog.h"
#include "entry/entry.h"
#include "install/fixtures.h"
#include "runtime/system/errors.h"
#include "runtime/table/db.h"
#include "support/grid_fixture.h"
#include "support/installation.h"
#include "support/scenario.h"

using namespace rt;
namespace fx = install::fixtures;

namespace {

using Key = std::tuple<std::string, std::string, std::string>;  // unit, procedure, type
using Scratch = std::map<Key, double>;                          // quantity

constexpr const char* kA = fx::kUbsServed;  // the unit being entered
constexpr const char* kB = fx::kUbsBare;
constexpr const char* kC = fx::kPoliclinic;
constexpr const char* kP = fx::kBasicConsultation;    // financing 01: type 1
constexpr const char* kQ = fx::kSpecialConsultation;  // financing 06: type 2
const std::string kOthers = "9999999";

struct ScratchTest : ::testing::Test {
  void SetUp() override {
    inst.reset();  // the old folder goes before the new one becomes current
    inst = std::make_unique<scn::TestInstallation>();
    inst->model.programme.clear();
  }
  void host(const char* unit, const char* procedure, long quantity, const char* type = "") {
    inst->model.add_programme_row(unit, procedure, quantity, {}, type);
  }
  // Build MUNIPU for unit A in the given screen's roles.
  Scratch build(bool elective, const std::vector<scn::MonthRow>& mab, const std::vector<scn::MonthRow>& fec) {
    inst->rewrite(install::TableId::kIpu);
    inst->start_run();
    scn::add_month_rows("MAB0423", mab);
    scn::add_month_rows("FEC0423", fec);
    scn::Scenario s;
    zmab::grid().WCODUNI = kA;
    for (const char* t : {"FEC", "MAB", "IAUX", "IPU"}) zmab::ABREARQ(t);
    if (elective)
      zmab::rebuild_scratch("FEC", "MAB", "3");
    else
      zmab::rebuild_scratch("MAB", "FEC", "12");
    Scratch out;
    db::select("IPU");
    db::set_order(1);
    for (db::go_top(); !db::eof(); db::skip(1))
      out[{db::str("IPU_UID"), db::str("IPU_PA"), db::str("IPU_TPFIN")}] += db::num("IPU_QT_O");
    db::close_all();
    return out;
  }
  std::unique_ptr<scn::TestInstallation> inst;
};

}  // namespace

TEST_F(ScratchTest, HostRowsOfTheUnitAndCollapsedOtherUnits) {
  host(kA, kP, 10);
  host(kB, kP, 3);
  host(kC, kP, 4);
  host(kA, "030101000", 99);  // a group row: never in the scratch programme
  Scratch s = build(false, {}, {});
  EXPECT_EQ(s, (Scratch{{{kA, kP, "1"}, 10}, {{kOthers, kP, "1"}, 7}}));
}

TEST_F(ScratchTest, WithoutHostRowsOnlyWorkRows) {
  Scratch s = build(false, {{kA, kP, 5, "1"}, {kB, kQ, 2, "2"}}, {{kA, kQ, 1, "3"}, {kC, kQ, 6, "3"}});
  // The unit's own MAB rows are in the grid, not here; its FEC rows are.
  EXPECT_EQ(s, (Scratch{{{kOthers, kQ, "2"}, 2}, {{kA, kQ, "3"}, 1}, {{kOthers, kQ, "3"}, 6}}));
}

TEST_F(ScratchTest, AZeroWorkRowTakesAnotherUnitsProcedureOut) {
  host(kB, kP, 8);
  host(kC, kP, 1);
  Scratch s = build(false, {{kB, kP, 0, "1"}}, {});
  EXPECT_EQ(s, (Scratch{{{kOthers, kP, "1"}, 1}})) << "B's 8 replaced by its 0";
}

// One rule in both screens: a MAB row replaces its unit's host rows of the
// procedure of types 1 and 2, a FEC row those of type 3, and either the host
// row of its own key. Only the chosen unit's host rows that the screen's
// own table replaces stay (its rows there are the grid's, which the panel
// adds and which can change while the grid is shown).
TEST_F(ScratchTest, TheChangesReplaceByOneRuleInBothScreens) {
  struct Case {
    const char* what;
    const char* unit;
    const char* host_type;
    std::vector<scn::MonthRow> mab, fec;
    Scratch programme, elective;
  };
  const std::vector<Case> cases = {
      {"another unit: a MAB row of type 3 over the host's type 3",
       kB,
       "3",
       {{kB, kQ, 9, "3"}},
       {},
       {{{kOthers, kQ, "3"}, 9}},
       {{{kOthers, kQ, "3"}, 9}}},
      {"another unit: a MAB row of type 2 over the host's type 1",
       kB,
       "1",
       {{kB, kQ, 9, "2"}},
       {},
       {{{kOthers, kQ, "2"}, 9}},
       {{{kOthers, kQ, "2"}, 9}}},
      {"another unit: a MAB row of type 2 leaves the host's type 3",
       kB,
       "3",
       {{kB, kQ, 9, "2"}},
       {},
       {{{kOthers, kQ, "3"}, 4}, {{kOthers, kQ, "2"}, 9}},
       {{{kOthers, kQ, "3"}, 4}, {{kOthers, kQ, "2"}, 9}}},
      {"another unit: a FEC row over the host's type 3",
       kB,
       "3",
       {},
       {{kB, kQ, 6, "3"}},
       {{{kOthers, kQ, "3"}, 6}},
       {{{kOthers, kQ, "3"}, 6}}},
      {"the unit: a MAB row of type 2 over the host's type 1",
       kA,
       "1",
       {{kA, kQ, 9, "2"}},
       {},
       {{{kA, kQ, "1"}, 4}},
       {{{kA, kQ, "2"}, 9}}},
      {"the unit: a FEC row over the host's type 3",
       kA,
       "3",
       {},
       {{kA, kQ, 6, "3"}},
       {{{kA, kQ, "3"}, 6}},
       {{{kA, kQ, "3"}, 4}}},
  };
  for (const auto& c : cases) {
    for (bool elective : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (elective ? ", elective screen" : ", programme screen"));
      SetUp();
      host(c.unit, kQ, 4, c.host_type);
      EXPECT_EQ(build(elective, c.mab, c.fec), elective ? c.elective : c.programme);
    }
  }
}

TEST_F(ScratchTest, TheUnitsHostRowsStayForItsOwnRowsAndAnotherUnitsGo) {
  for (const char* unit : {kA, kB}) {
    host(unit, kP, 10, "1");
    host(unit, kP, 3, "2");
    host(unit, kP, 2, "3");
  }
  Scratch s = build(false, {{kA, kP, 1, "2"}, {kB, kP, 1, "2"}}, {});
  EXPECT_EQ(s, (Scratch{{{kA, kP, "1"}, 10},
                        {{kA, kP, "2"}, 3},
                        {{kA, kP, "3"}, 2},
                        {{kOthers, kP, "2"}, 1},
                        {{kOthers, kP, "3"}, 2}}));
}

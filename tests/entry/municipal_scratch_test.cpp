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

TEST_F(ScratchTest, TypeThreeRowsInTheTwoScreens) {
  host(kB, kQ, 4, "3");
  const std::vector<scn::MonthRow> mab{{kB, kQ, 9, "3"}};
  // Programme screen: a MAB row replaces types 1 and 2 only; the host row
  // stays and B's MAB row adds to it.
  EXPECT_EQ(build(false, mab, {}), (Scratch{{{kOthers, kQ, "3"}, 13}}));
  // Elective screen: the other table (MAB) holds the full key: the host row
  // goes and the MAB row counts once.
  SetUp();
  host(kB, kQ, 4, "3");
  EXPECT_EQ(build(true, mab, {}), (Scratch{{{kOthers, kQ, "3"}, 9}}));
}

TEST_F(ScratchTest, OwnRowOfTheUnitReplacesHostRowsOfItsTypesWhateverItsOwnType) {
  host(kA, kP, 10, "1");
  host(kA, kP, 3, "2");
  host(kA, kP, 2, "3");
  Scratch s = build(false, {{kA, kP, 1, "2"}}, {});
  EXPECT_EQ(s, (Scratch{{{kA, kP, "3"}, 2}}));
}

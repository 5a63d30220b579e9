/*
 * FGERTOT builds TOT from the visible rows of MAB followed by those of FEC, and leaves FEC
 * selected. Empty month tables give an empty TOT. APPEND_REDE on an open table adds one blank
 * record and raises no network error.
 */
#include <gtest/gtest.h>

#include <memory>

#include "data/catalog.h"
#include "data/locks.h"
#include "runtime/table/db.h"
#include "support/grid_fixture.h"
#include "support/installation.h"
#include "support/scenario.h"

using namespace rt;

TEST(MonthTableUnion, EveryVisibleRowOfMabThenOfFec) {
  scn::TestInstallation inst;
  inst.start_run();
  scn::add_month_rows("MAB0423",
                      {{"2000016", "030101006", 1}, {"2000024", "030101007", 2}, {"2000016", "030101002", 3}});
  scn::add_month_rows("FEC0423", {{"2000016", "030101006", 4, "3"}, {"2000040", "020403018", 5, "3"}});
  db::use("MAB0423", "", false);
  // Record 2 (quantity 2) is deleted before the tables are opened, so the union must skip it.
  db::go_to(2);
  db::delete_record();
  db::close_all();
  scn::Scenario s;
  for (const char* t : {"MAB", "FEC", "TOT"}) zmab::ABREARQ(t);
  zmab::FGERTOT();
  EXPECT_EQ(db::alias(), "FEC");
  db::select("TOT");
  ASSERT_EQ(db::reccount(), 4);
  std::vector<double> quantities;
  for (long r = 1; r <= 4; ++r) {
    db::go_to(r);
    quantities.push_back(db::num("IPU_QT_O"));
  }
  // MAB's rows in its controlling order, then FEC's: the deleted row is not there.
  EXPECT_EQ(quantities, (std::vector<double>{3, 1, 4, 5}));
  // Row 3 of TOT is FEC's first row, which keeps its own type "3".
  db::go_to(3);
  EXPECT_EQ(db::str("IPU_TPFIN"), "3");
  EXPECT_EQ(db::str("IPU_CMP"), "202304");
}

TEST(MonthTableUnion, EmptyMonthTablesLeaveTheUnionEmpty) {
  scn::TestInstallation inst;
  inst.start_run();
  scn::Scenario s;
  for (const char* t : {"MAB", "FEC", "TOT"}) zmab::ABREARQ(t);
  zmab::FGERTOT();
  db::select("TOT");
  EXPECT_EQ(db::reccount(), 0);
}

TEST(AppendRetry, AppendsABlankRecord) {
  scn::TestInstallation inst;
  inst.start_run();
  scn::Scenario s;
  zmab::ABREARQ("KELT");
  zmab::APPEND_REDE();
  EXPECT_EQ(db::reccount(), 1);
  EXPECT_FALSE(db::neterr());
}

// The catalogue's tables with their index files, as the folder check of the
// tests pairs them: after the reorganisation every file is sound, and a
// fault in an index of the month's table or of the host programme is named.
#include <gtest/gtest.h>

#include "data/catalog.h"
#include "install/fixtures.h"
#include "runtime/system/fs.h"
#include "runtime/table/db.h"
#include "support/damage.h"
#include "support/grid_fixture.h"
#include "support/installation.h"
#include "support/integrity.h"

namespace db = rt::db;

TEST(CatalogueTables, PairEachTableWithItsIndexFilesForTheFolderCheck) {
  scn::TestInstallation inst;
  inst.start_run();
  scn::add_month_rows("MAB0423", {{install::fixtures::kUbsServed, "030101007", 2}, {"2000036", "030101008", 1}});
  zmab::ABREARQ(" ", 1);
  db::close_all();

  bool month = false;
  for (const auto& t : zmab::catalogue_tables())
    if (t.table == "\\vur\\mab0423") {
      month = true;
      EXPECT_EQ(t.indexes, (std::vector<std::string>{"inmab01", "inmab02"}));
    }
  EXPECT_TRUE(month) << "the month's table named by the run's month";
  EXPECT_EQ(scn::folder_faults(), "");

  for (const char* index : {"inmab02", "iniaux02"}) {
    const std::string path = rt::fs::resolve(index, ".ntx");
    const std::string good = scn::file_bytes(path);
    scn::damage_file(path, scn::Damage::kRecordPastCount);
    const std::string faults = scn::folder_faults();
    EXPECT_NE(faults.find(std::string(index) + ".ntx: page "), std::string::npos) << faults;
    EXPECT_NE(faults.find("entry for record 999999, which the table lacks"), std::string::npos) << faults;
    scn::write_bytes(path, good);
  }
  EXPECT_EQ(scn::folder_faults(), "");
}

// The grid over a month table that another program replaces while the grid
// is open (a copy tool that writes a new file and renames it over the old
// one): the next item goes into neither file, the error names the file and
// the run ends on it, with nothing shown as saved.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "base/error_handler.h"
#include "entry/entry.h"
#include "install/fixtures.h"
#include "runtime/system/fs.h"
#include "support/damage.h"
#include "support/grid_fixture.h"
#include "support/installation.h"
#include "support/readers.h"
#include "support/scenario.h"

using namespace rt;
namespace kb = rt::kb;
namespace fx = install::fixtures;
namespace sfs = std::filesystem;

TEST(GridFiles, ATableOrIndexReplacedWhileTheGridIsOpenGetsNoItem) {
  struct Case {
    const char* file;  // as the program names it
    const char* ext;
    const char* shown;  // in the alert
  };
  const Case cases[] = {
      {"MAB0423", ".dbf", "Error TABLE/1012  table file was replaced while open: \\vur\\mab0423.dbf"},
      {"inmab01", ".ntx", "Error TABLE/1012  index file was replaced while open: inmab01.ntx"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    scn::TestInstallation inst;
    auto cells = scn::add_free_procedures(inst, 3);
    inst.start_run();
    scn::add_month_rows("MAB0423", {{fx::kUbsServed, cells[0].substr(0, 9), 1}});
    zmab::ERRORSYS();
    const std::string table = fs::resolve("MAB0423", ".dbf");
    std::string file, old = (inst.dir.here() / "old").string(), before;
    scn::Scenario s;
    std::string alert, page, value_cell;
    s.type(fx::kUbsServed)
        .type(cells[1])
        .type("9")
        .check([&] {
          // The file as the grid opened it, and another one in its place.
          file = fs::resolve(c.file, c.ext);
          before = scn::file_bytes(file);
          ASSERT_EQ(::link(file.c_str(), old.c_str()), 0);
          sfs::copy_file(file, file + ".new");
          sfs::rename(file + ".new", file);
        })
        .key(kb::kEnter)
        .check([&] {
          alert = scn::screen();
          // The second item's value cell, beside its code, as it was before
          // the quantity: nothing shown as saved while the error waits.
          const std::string code = cells[1].substr(0, 9) + "-" + cells[1].substr(9, 1);
          for (int r = 0; r < 43; ++r)
            if (scn::row(r).find(code) != std::string::npos) value_cell = scn::text_at(r, 25, 10) + "|";
        })
        .key('Q')
        .check([&] { page = scn::screen(); })
        .key(kb::kEnter);
    int code = 0;
    ASSERT_NO_FATAL_FAILURE(code = s.run([] { zmab::DIGMAB(); }));
    EXPECT_EQ(code, 1);
    EXPECT_NE(alert.find(c.shown), std::string::npos) << alert;
    EXPECT_EQ(value_cell, "      0,00|") << alert;
    EXPECT_EQ(alert.find("Retry"), std::string::npos) << alert;
    EXPECT_EQ(alert.find("Default"), std::string::npos) << alert;
    EXPECT_NE(page.find(c.shown), std::string::npos) << page;
    EXPECT_NE(inst.dir.read("arquivos/erro.doc").find(c.shown), std::string::npos);
    // Neither the file at the name nor the one the grid had open got the
    // item; the table holds the one row it had.
    EXPECT_TRUE(scn::file_bytes(file) == before) << "the new file";
    EXPECT_TRUE(scn::file_bytes(old) == before) << "the old file";
    const auto rows = scn::read_month_table("MAB0423");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].code, cells[0].substr(0, 9));
    EXPECT_EQ(scn::read_dbf(table, scn::DbfReader::dbfread).records.size(), 1u);
  }
}

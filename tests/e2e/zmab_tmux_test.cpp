// The built program in a real terminal: tmux at 80 x 43, keys typed as a
// user types them, the tables checked afterwards with an independent reader.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e/program_run.h"
#include "support/readers.h"

namespace sfs = std::filesystem;
using zmab_test::ProgramRun;

TEST(RealTerminal, FromTheFirstScreenToTheEndOfTheRun) {
  ProgramRun r;
  ASSERT_TRUE(r.start());
  ASSERT_TRUE(r.leave());
}

TEST(RealTerminal, TypeTwoItemsDeleteOneAndLeave) {
  ProgramRun r;
  ASSERT_TRUE(r.start());
  ASSERT_TRUE(r.open_unit("2624443"));
  ASSERT_TRUE(r.see("POLICLINICA CHACARA DAS PALMEIRAS")) << r.tmux->screen();
  r.type("0301010072");
  r.type("5");
  r.keys({"Enter"});
  r.type("0205020046");
  r.type("3");
  r.keys({"Enter"});
  ASSERT_TRUE(r.see("  2 020502004-6       3")) << r.tmux->screen();
  r.keys({"Up", "Up", "Up"});  // item 1's quantity... then its code cell
  r.keys({"M-c"});
  ASSERT_TRUE(r.see("Deleta Item:   1, Marcado de Vermelho. <S/N>?")) << r.tmux->screen();
  r.type("s");
  ASSERT_TRUE(r.see("  1 020502004-6       3")) << r.tmux->screen();
  r.keys({"Escape"});
  ASSERT_TRUE(r.see("(F2) Pesquisa Unidade")) << r.tmux->screen();
  r.keys({"Escape"});
  ASSERT_TRUE(r.see("Digitar Procedimentos nas Unidades")) << r.tmux->screen();
  ASSERT_TRUE(r.leave());
  std::string table;
  for (const auto& e : sfs::directory_iterator(r.dir.root() / "VUR"))
    if (e.path().stem() == "MAB0423") table = e.path().string();
  std::string rows;
  for (const auto& row : scn::read_dbf(table, scn::DbfReader::python_dbf).records)
    rows += row["IPU_UID"] + " " + row["IPU_PA"] + " " + row["IPU_QT_O"] + (row.deleted ? " deleted\n" : "\n");
  EXPECT_EQ(rows, "2624443 030101007 5 deleted\n2624443 020502004 3\n");
}

// An item typed and never saved has no row: Alt+C drops it from the grid,
// and nothing reaches the month table (no row of quantity 0 either).
TEST(RealTerminal, AnItemNeverSavedIsOnlyDropped) {
  ProgramRun r;
  ASSERT_TRUE(r.start());
  ASSERT_TRUE(r.open_unit("2624443"));
  r.type("0301010072");  // typed full: the cursor moves to its quantity
  ASSERT_TRUE(r.see("MAC Vr Unit: 10,00")) << r.tmux->screen();
  r.keys({"M-c"});
  ASSERT_TRUE(r.see("Deleta Item:   1, Marcado de Vermelho. <S/N>?")) << r.tmux->screen();
  r.type("s");
  ASSERT_TRUE(r.see("  1          -        0       0,00")) << r.tmux->screen();
  EXPECT_EQ(r.tmux->screen().find("Registro Inexistente"), std::string::npos) << r.tmux->screen();
  r.keys({"Escape"});
  ASSERT_TRUE(r.see("(F2) Pesquisa Unidade")) << r.tmux->screen();
  r.keys({"Escape"});
  ASSERT_TRUE(r.see("Digitar Procedimentos nas Unidades")) << r.tmux->screen();
  ASSERT_TRUE(r.leave());
  std::string table;
  for (const auto& e : sfs::directory_iterator(r.dir.root() / "VUR"))
    if (e.path().stem() == "MAB0423") table = e.path().string();
  EXPECT_TRUE(scn::read_dbf(table, scn::DbfReader::python_dbf).records.empty());
}

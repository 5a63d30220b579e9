// Figures in a real terminal: a quantity whose value the month table cannot
// hold, a host quantity that is no number, and a change's figures as the
// panel shows them and the export writes them, met by the built program in
// tmux at 80 x 43 as a user meets them.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>

#include "e2e/program_run.h"
#include "runtime/table/db.h"
#include "support/damage.h"
#include "support/readers.h"

namespace sfs = std::filesystem;
using zmab_test::ProgramRun;

namespace {

// The installation's file of this name, found without regard to case.
std::string installation_file(const ProgramRun& r, const std::string& stem) {
  auto upper = [](std::string s) {
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  };
  for (const auto& e : sfs::directory_iterator(r.dir.root() / "VUR"))
    if (upper(e.path().stem().string()) == upper(stem)) return e.path().string();
  return "";
}

}  // namespace

// A quantity whose value the month table cannot hold is refused on the
// message line, nothing is stored, and the cell is offered again.
TEST(RealTerminal, AQuantityWhoseValueDoesNotFitIsRefused) {
  ProgramRun r;
  ASSERT_TRUE(r.start());
  ASSERT_TRUE(r.open_unit("2624443"));
  r.type("0702010022");  // 4.851,15 each
  ASSERT_TRUE(r.see("Vr Unit: 4.851,15")) << r.tmux->screen();
  r.type("999999");
  ASSERT_TRUE(r.see("Quantidade x Valor Unitário grande demais: item näo gravado.")) << r.tmux->screen();
  r.keys({"Enter"});
  r.type("100");
  r.keys({"Enter"});
  ASSERT_TRUE(r.see("  1 070201002-2     100 485.115,00")) << r.tmux->screen();
  r.keys({"Escape"});
  ASSERT_TRUE(r.see("(F2) Pesquisa Unidade")) << r.tmux->screen();
  r.keys({"Escape"});
  ASSERT_TRUE(r.see("Digitar Procedimentos nas Unidades")) << r.tmux->screen();
  ASSERT_TRUE(r.leave());
  std::string rows;
  for (const auto& row :
       scn::read_dbf(installation_file(r, "MAB0423"), scn::DbfReader::python_dbf, scn::DbfValues::text).records)
    rows += row["IPU_PA"] + " " + row["IPU_QT_O"] + " " + row["IPU_VL_O"] + "\n";
  EXPECT_EQ(rows, "070201002 100 485115.00\n");
}

// A host quantity that is no number ends the unit's load on the error page,
// which names the table, the field and the record, as erro.doc does.
TEST(RealTerminal, AHostQuantityThatIsNoNumberEndsOnTheErrorPage) {
  ProgramRun r;
  const std::string host = installation_file(r, "S_IPU");
  long recno = 0;
  {
    namespace db = rt::db;
    ASSERT_TRUE(db::use("VUR/S_IPU", "", true));  // from the drive root, the current folder
    ASSERT_TRUE(db::flock());
    ASSERT_TRUE(db::locate([] { return db::str("IPU_CMP") == "202304"; }));
    recno = db::recno();
    db::put_str("IPU_QT_O", "     12X");
    db::close_all();
  }
  const std::string bytes = scn::file_bytes(host);
  ASSERT_TRUE(r.start());
  r.keys({"Enter"});
  ASSERT_TRUE(r.see("CNES:")) << r.tmux->screen();
  r.type("2624443");
  ASSERT_TRUE(r.see("Error TABLE/1010")) << r.tmux->screen();
  ASSERT_TRUE(r.see(" Quit ")) << r.tmux->screen();
  r.keys({"Enter"});
  ASSERT_TRUE(r.see("REVEJA AGORA")) << r.tmux->screen();
  r.keys({"Enter"});
  ASSERT_TRUE(r.see("ZMAB-EXIT=1")) << r.tmux->screen();
  EXPECT_NE(r.dir.read("VUR/arquivos/erro.doc")
                .find("Error TABLE/1010  damaged table: field IPU_QT_O of record " + std::to_string(recno) +
                      " is not a number: \\vur\\s_ipu.dbf"),
            std::string::npos)
      << r.dir.read("VUR/arquivos/erro.doc");
  EXPECT_TRUE(scn::file_bytes(host) == bytes) << "the host programme was written";
}

// The unit's host row of 030101007 under type 1 (49 units, 490,00); the user
// types 030101007 with quantity 10, stored under type 2. The panel leaves
// the host row out from the save on, as it does once the unit is loaded
// again, and the export writes for the unit and procedure what the screen
// showed: the 10 of the change alone.
TEST(RealTerminal, AChangeOfAnotherTypeShowsAndIsExportedAsTheScreenShowsIt) {
  ProgramRun r;
  const std::string host = installation_file(r, "S_IPU");
  {
    namespace db = rt::db;
    ASSERT_TRUE(db::use("VUR/S_IPU", "", true));  // from the drive root, the current folder
    ASSERT_TRUE(db::flock());
    ASSERT_TRUE(db::locate([] {
      return db::str("IPU_UID") == "2624443" && db::str("IPU_PA") == "030101007" && db::str("IPU_CMP") == "202304";
    }));
    db::put_str("IPU_TPFIN", "1");
    db::close_all();
  }
  ASSERT_TRUE(r.start());
  ASSERT_TRUE(r.open_unit("2624443"));
  ASSERT_TRUE(r.see("MAC:           2.501.754,54")) << r.tmux->screen();
  r.type("0301010072");
  r.type("10");
  r.keys({"Enter"});
  ASSERT_TRUE(r.see("  1 030101007-2      10     100,00")) << r.tmux->screen();
  ASSERT_TRUE(r.see("MAC:           2.501.364,54")) << r.tmux->screen();
  r.keys({"Escape"});
  ASSERT_TRUE(r.see("(F2) Pesquisa Unidade")) << r.tmux->screen();
  r.type("2624443");
  ASSERT_TRUE(r.see("Paginas Digitadas: 01/30")) << r.tmux->screen();
  ASSERT_TRUE(r.see("MAC:           2.501.364,54")) << r.tmux->screen();
  r.keys({"Escape"});
  ASSERT_TRUE(r.see("(F2) Pesquisa Unidade")) << r.tmux->screen();
  r.keys({"Escape"});
  ASSERT_TRUE(r.see("Digitar Procedimentos nas Unidades")) << r.tmux->screen();
  r.keys({"Right", "Right", "Right", "Enter"});  // (Atualizaçäo)
  ASSERT_TRUE(r.see("Confirma a Execuçäo da Atualizaçäo. <S/N>?")) << r.tmux->screen();
  r.type("s");
  ASSERT_TRUE(r.see("A MAB do VUR esta atualizada.", 60000)) << r.tmux->screen();
  r.keys({"Enter"});
  ASSERT_TRUE(r.see("Instrumento de Atualizaçäo da Mabrotalia")) << r.tmux->screen();
  ASSERT_TRUE(r.leave());
  std::string rows;
  for (const auto& row : scn::read_dbf(host, scn::DbfReader::dbfread).records)
    if (row["IPU_UID"] == "2624443" && row["IPU_PA"] == "030101007" && row["IPU_CMP"] == "202304")
      rows += row["IPU_TPFIN"] + " " + row["IPU_QT_O"] + " " + row["IPU_VL_O"] + "\n";
  EXPECT_EQ(rows, "2 10 100.00\n");
}

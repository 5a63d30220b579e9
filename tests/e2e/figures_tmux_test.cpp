// Figures in a real terminal: a quantity whose value the month table cannot
// hold, and a host quantity that is no number, met by the built program in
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

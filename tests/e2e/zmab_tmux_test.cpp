// The built program in a real terminal: tmux at 80 x 43, keys typed as a
// user types them, the tables checked afterwards with an independent reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "install/builder.h"
#include "runtime/terminal/tmux_session.h"
#include "support/readers.h"
#include "support/tempdir.h"

namespace sfs = std::filesystem;
using zmab_test::TmuxSession;

namespace {

const std::string kZmab = std::string(ZMAB_BINARY_DIR) + "/zmab";

// A demo installation in a temporary root and the program started in it.
struct ProgramRun {
  scn::TempDir dir;
  std::unique_ptr<TmuxSession> tmux;

  ProgramRun() {
    install::build_installation(install::Scale::kDemo, 1, dir.root());
    std::string cmd = "cd " + zmab_test::shell_quote((dir.root() / "VUR").string()) +
                      " && ZMAB_DRIVE_ROOT=" + zmab_test::shell_quote(dir.root().string()) +
                      " ZMAB_FREE_SPACE=20000000000 " + zmab_test::shell_quote(kZmab) + "; echo ZMAB-EXIT=$?; sleep 60";
    tmux = std::make_unique<TmuxSession>(80, 43, cmd);
  }
  bool see(const std::string& text, int ms = 10000) { return tmux->wait_for_text(text, ms); }
  void keys(std::initializer_list<std::string> k) { tmux->keys(k); }
  void type(const std::string& t) { tmux->type(t); }

  // From the first screen to the menu bar, logged in.
  void start(const std::string& user = "secretaria", const std::string& password = "SES2023") {
    for (int i = 1; i <= 3; ++i) {
      ASSERT_TRUE(see("Atencao No. " + std::to_string(i) + "/3.")) << tmux->screen();
      keys({"Enter"});
    }
    ASSERT_TRUE(see("Alerta!.")) << tmux->screen();
    keys({"Enter"});
    ASSERT_TRUE(see("Novidades Nesta Versäo")) << tmux->screen();
    keys({"Enter"});
    ASSERT_TRUE(see("<ENTER>")) << tmux->screen();
    keys({"Enter"});
    ASSERT_TRUE(see("Usuário:")) << tmux->screen();
    type(user);
    keys({"Enter"});
    type(password);
    keys({"Enter"});
    ASSERT_TRUE(see("(Utilitário)")) << tmux->screen();
    ASSERT_TRUE(see("Instrumento de Atualizaçäo da Mabrotalia")) << tmux->screen();
  }
  void leave() {
    keys({"Escape"});
    ASSERT_TRUE(see("Sair do ZMAB-VUR. <S/N>?")) << tmux->screen();
    type("s");
    ASSERT_TRUE(see("ZMAB-EXIT=0")) << tmux->screen();
  }
};

}  // namespace

TEST(RealTerminal, FromTheFirstScreenToTheEndOfTheRun) {
  ProgramRun r;
  r.start();
  r.leave();
}

TEST(RealTerminal, TypeTwoItemsDeleteOneAndLeave) {
  ProgramRun r;
  r.start();
  r.keys({"Enter"});  // (Digitaçäo)
  ASSERT_TRUE(r.see("CNES:")) << r.tmux->screen();
  r.type("2624443");
  ASSERT_TRUE(r.see("POLICLINICA CHACARA DAS PALMEIRAS")) << r.tmux->screen();
  ASSERT_TRUE(r.see("Paginas Digitadas: 00/30")) << r.tmux->screen();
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
  r.leave();
  std::string table;
  for (const auto& e : sfs::directory_iterator(r.dir.root() / "VUR"))
    if (e.path().stem() == "MAB0423") table = e.path().string();
  std::string rows;
  for (const auto& row : scn::read_dbf(table, scn::DbfReader::python_dbf).records)
    rows += row["IPU_UID"] + " " + row["IPU_PA"] + " " + row["IPU_QT_O"] + (row.deleted ? " deleted\n" : "\n");
  EXPECT_EQ(rows, "2624443 030101007 5 deleted\n2624443 020502004 3\n");
}

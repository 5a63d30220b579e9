#include "e2e/program_run.h"

#include <gtest/gtest.h>

#include "install/builder.h"

namespace zmab_test {

namespace {
const std::string kZmab = std::string(ZMAB_BINARY_DIR) + "/zmab";
}  // namespace

ProgramRun::ProgramRun() {
  install::build_installation(install::Scale::kDemo, 1, dir.root());
  std::string cmd = "cd " + shell_quote((dir.root() / "VUR").string()) +
                    " && ZMAB_DRIVE_ROOT=" + shell_quote(dir.root().string()) + " ZMAB_FREE_SPACE=20000000000 " +
                    shell_quote(kZmab) + "; echo ZMAB-EXIT=$?; sleep 60";
  tmux = std::make_unique<TmuxSession>(80, 43, cmd);
}

void ProgramRun::to_login() {
  for (int i = 1; i <= 3; ++i) {
    ASSERT_TRUE(see("Atencao No. " + std::to_string(i) + "/3.")) << tmux->screen();
    keys({"Enter"});
  }
  ASSERT_TRUE(see("Alerta!.")) << tmux->screen();
  keys({"Enter"});
  ASSERT_TRUE(see("Novidades Nesta Versäo")) << tmux->screen();
  keys({"Enter"});
  ASSERT_TRUE(see("Eletiva Federal")) << tmux->screen();
  keys({"Enter"});
  ASSERT_TRUE(see("Usuário:")) << tmux->screen();
}

void ProgramRun::start(const std::string& user, const std::string& password) {
  to_login();
  if (::testing::Test::HasFatalFailure()) return;
  type(user);
  keys({"Enter"});
  type(password);
  keys({"Enter"});
  ASSERT_TRUE(see("(Utilitário)")) << tmux->screen();
  ASSERT_TRUE(see("Instrumento de Atualizaçäo da Mabrotalia")) << tmux->screen();
}

void ProgramRun::leave() {
  keys({"Escape"});
  ASSERT_TRUE(see("Sair do ZMAB-VUR. <S/N>?")) << tmux->screen();
  type("s");
  ASSERT_TRUE(see("ZMAB-EXIT=0")) << tmux->screen();
}

}  // namespace zmab_test

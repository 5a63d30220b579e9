/*
 * Drives the built program inside a tmux pane on a temporary installation. The constructors
 * prepare the folder and start the session, and the command they pass prints the exit code when
 * the program ends. The step methods chain in screen order: start calls to_login, and open_unit
 * and leave assume the menu bar is showing. Each step goes through shows, so it fails at the first
 * text that never appears, together with the screen it saw.
 */
#include "e2e/program_run.h"

#include <gtest/gtest.h>

#include "install/builder.h"

namespace zmab_test {

namespace {
const std::string kZmab = std::string(ZMAB_BINARY_DIR) + "/zmab";

// The program started in <root>/VUR; its exit code shown when it ends.
std::string command(const std::filesystem::path& root) {
  // Printing ZMAB-EXIT=$? lets leave match the exit code on screen, and sleep 60 keeps the pane
  // open after the program ends so its last screen can still be captured.
  return "cd " + shell_quote((root / "VUR").string()) + " && ZMAB_DRIVE_ROOT=" + shell_quote(root.string()) +
         " ZMAB_FREE_SPACE=20000000000 " + shell_quote(kZmab) + "; echo ZMAB-EXIT=$?; sleep 60";
}
}  // namespace

ProgramRun::ProgramRun() {
  // The installation must exist before the session starts, because the command launches the
  // program immediately.
  install::build_installation(install::Scale::kDemo, 1, dir.root());
  tmux = std::make_unique<TmuxSession>(80, 43, command(dir.root()));
}

// Builds nothing, so dir stays empty and the program runs on the folder under drive_root.
ProgramRun::ProgramRun(const std::filesystem::path& drive_root) {
  tmux = std::make_unique<TmuxSession>(80, 43, command(drive_root));
}

testing::AssertionResult ProgramRun::shows(const std::string& text) {
  if (see(text)) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "never shown: " << text << "\n" << tmux->screen();
}

testing::AssertionResult ProgramRun::to_login() {
  // The three notices are numbered 1/3 to 3/3, and each is answered with one Enter only after it
  // appears.
  for (int i = 1; i <= 3; ++i) {
    if (auto shown = shows("Atencao No. " + std::to_string(i) + "/3."); !shown) return shown;
    keys({"Enter"});
  }
  for (const char* text : {"Alerta!.", "Novidades Nesta Versäo", "Eletiva Federal"}) {
    if (auto shown = shows(text); !shown) return shown;
    keys({"Enter"});
  }
  return shows("Usuário:");
}

testing::AssertionResult ProgramRun::start(const std::string& user, const std::string& password) {
  // A failure from to_login is passed on unchanged, so the report names the screen that never
  // came.
  if (auto at_login = to_login(); !at_login) return at_login;
  type(user);
  keys({"Enter"});
  type(password);
  keys({"Enter"});
  if (auto shown = shows("(Utilitário)"); !shown) return shown;
  return shows("Instrumento de Atualizaçäo da Mabrotalia");
}

testing::AssertionResult ProgramRun::open_unit(const std::string& unit) {
  keys({"Enter"});  // (Digitaçäo)
  if (auto shown = shows("CNES:"); !shown) return shown;
  type(unit);
  return shows("Paginas Digitadas: 00/30");
}

testing::AssertionResult ProgramRun::leave() {
  keys({"Escape"});
  if (auto shown = shows("Sair do ZMAB-VUR. <S/N>?"); !shown) return shown;
  type("s");
  return shows("ZMAB-EXIT=0");
}

}  // namespace zmab_test

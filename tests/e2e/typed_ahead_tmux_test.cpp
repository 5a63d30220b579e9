// Keys typed ahead in one burst, before the program has drawn what they
// would answer: the waits that empty the type-ahead buffer drop them too, so
// the message shows and stays until an Enter pressed while it is shown.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "e2e/program_run.h"

using zmab_test::ProgramRun;

namespace {

std::string row(const std::string& screen, int r) {
  std::istringstream lines(screen);
  std::string line;
  for (int i = 0; i <= r && std::getline(lines, line); ++i) {
  }
  return line;
}

bool message_on(const std::string& screen, const std::string& message) {
  return row(screen, 42).find(message) != std::string::npos;
}

// The message shows on the message line, is still there a while later, and
// an Enter takes it away.
void expect_message_stays(ProgramRun& r, const std::string& message) {
  std::string seen;
  ASSERT_TRUE(r.tmux->wait_until([&](const std::string& s) { return message_on(s, message); }, 10'000, &seen))
      << "never shown: " << message << "\n"
      << seen;
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  seen = r.tmux->screen();
  EXPECT_TRUE(message_on(seen, message)) << "gone before an Enter: " << message << "\n" << seen;
  r.keys({"Enter"});
  EXPECT_TRUE(r.tmux->wait_until([&](const std::string& s) { return !message_on(s, message); }, 10'000, &seen))
      << "an Enter left it: " << message << "\n"
      << seen;
}

}  // namespace

TEST(TypedAhead, TheEnterAfterTheLastNoticeDoesNotSkipTheStartUpAlert) {
  ProgramRun r;
  for (int i = 1; i <= 2; ++i) {
    ASSERT_TRUE(r.see("Atencao No. " + std::to_string(i) + "/3.")) << r.tmux->screen();
    r.keys({"Enter"});
  }
  ASSERT_TRUE(r.see("Atencao No. 3/3.")) << r.tmux->screen();
  r.keys({"Enter", "Enter"});
  ASSERT_TRUE(r.see("Alerta!.")) << r.tmux->screen();
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  EXPECT_EQ(r.tmux->screen().find("Novidades Nesta Versäo"), std::string::npos) << r.tmux->screen();
  r.keys({"Enter"});
  EXPECT_TRUE(r.see("Novidades Nesta Versäo")) << r.tmux->screen();
}

TEST(TypedAhead, LoginRefusalsWaitForTheirOwnEnter) {
  struct Case {
    const char* user;
    const char* password;
    const char* message;
  } cases[] = {
      {"nobody", "x", "Usuário näo Cadastrado.  <ENTER>."},
      {"secretaria", "wrong", "Senha Inválida."},
  };
  ProgramRun r;
  ASSERT_TRUE(r.to_login());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    // User, password and one Enter too many, in one burst.
    r.keys({c.user, "Enter", c.password, "Enter", "Enter"});
    ASSERT_NO_FATAL_FAILURE(expect_message_stays(r, c.message));
    ASSERT_TRUE(r.see("Usuário:")) << r.tmux->screen();
  }
  r.keys({"secretaria", "Enter", "SES2023", "Enter"});
  ASSERT_TRUE(r.see("(Utilitário)")) << r.tmux->screen();
  ASSERT_TRUE(r.leave());
}

TEST(TypedAhead, CheckDigitRefusalWaitsForItsOwnEnter) {
  ProgramRun r;
  ASSERT_TRUE(r.start());
  ASSERT_TRUE(r.open_unit("2624443"));
  // A code with a wrong check digit, a quantity and Enter, in one burst.
  r.keys({"0301010071", "5", "Enter"});
  ASSERT_NO_FATAL_FAILURE(expect_message_stays(r, "Dígito do Procedimento Inválido."));
  EXPECT_NE(row(r.tmux->screen(), 8).find("  1 030101007-1"), std::string::npos) << r.tmux->screen();
  r.keys({"Escape"});
  ASSERT_TRUE(r.see("(F2) Pesquisa Unidade")) << r.tmux->screen();
  r.keys({"Escape"});
  ASSERT_TRUE(r.see("Digitar Procedimentos nas Unidades")) << r.tmux->screen();
  ASSERT_TRUE(r.leave());
}

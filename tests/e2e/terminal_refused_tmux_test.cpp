// The built program on a terminal that cannot move the cursor: before any
// screen, a word on standard error and exit code 1, and the terminal left as
// it was found.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "runtime/terminal/tmux_session.h"
#include "support/command.h"
#include "support/tempdir.h"

using zmab_test::shell_quote;
using zmab_test::TmuxSession;

namespace {

const std::string kZmab = std::string(ZMAB_BINARY_DIR) + "/zmab";

std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct RefusedCase {
  const char* name;
  const char* term;
  // A terminfo source compiled for the case ("" : the installed database).
  const char* terminfo;
};

std::ostream& operator<<(std::ostream& os, const RefusedCase& c) { return os << "TERM=" << c.term; }

}  // namespace

class TerminalRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(TerminalRefused, SaysSoOnStandardErrorAndEndsWithCodeOne) {
  scn::require_tool("tmux");
  const RefusedCase& c = GetParam();
  scn::TempDir dir;
  std::string env = "TERM=" + std::string(c.term);
  if (*c.terminfo) {
    std::ofstream(dir.root() / "entry.src") << c.terminfo;
    int status = -1;
    std::string said = scn::run_command("tic -o " + shell_quote((dir.root() / "db").string()) + " " +
                                            shell_quote((dir.root() / "entry.src").string()) + " 2>&1",
                                        &status);
    ASSERT_EQ(status, 0) << said;
    env += " TERMINFO=" + shell_quote((dir.root() / "db").string());
  }
  const auto err = dir.root() / "stderr.txt";
  TmuxSession s(80, 43,
                "export " + env + "; " + shell_quote(kZmab) + " 2> " + shell_quote(err.string()) +
                    "; echo \"exit=$?\"; stty -a | grep -q -- ' echo ' && stty -a | grep -q -- ' icanon ' && "
                    "echo modes-kept || echo modes-changed; sleep 600");
  std::string seen;
  ASSERT_TRUE(s.wait_until([](const std::string& t) { return t.find("modes-") != std::string::npos; }, 10'000, &seen))
      << seen;
  // Nothing drawn: the pane holds the shell's two lines, at its top.
  EXPECT_EQ(seen.substr(0, seen.find_last_not_of('\n') + 1), "exit=1\nmodes-kept") << seen;
  EXPECT_EQ(s.format("#{alternate_on}"), "0");
  std::string said = slurp(err);
  EXPECT_NE(said.find("zmab: this terminal (TERM=" + std::string(c.term) + ") cannot move the cursor"),
            std::string::npos)
      << said;
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalRefused,
                         ::testing::Values(RefusedCase{"dumb", "dumb", ""},
                                           // Colours, a clear screen, but no way to place the cursor.
                                           RefusedCase{"colour_glass_tty", "zmab-glass",
                                                       "zmab-glass|a colour terminal without cursor addressing,\n"
                                                       "\tam, cols#80, lines#43, colors#8, pairs#64,\n"
                                                       "\tbel=^G, clear=\\E[2J, cr=\\r, cud1=\\n, ind=\\n,\n"
                                                       "\tsetab=\\E[4%p1%dm, setaf=\\E[3%p1%dm, op=\\E[39;49m,\n"}),
                         [](const ::testing::TestParamInfo<RefusedCase>& test) {
                           return std::string(test.param.name);
                         });

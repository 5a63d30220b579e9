// The demo's start (tools/demo-start, what ./demo runs after the build) in a
// terminal smaller than the program's screen: the program's own notice, then
// the whole screen once the terminal is large enough; never a part of the
// screen without a word.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/terminal/tmux_session.h"
#include "support/command.h"
#include "support/tempdir.h"

using zmab_test::shell_quote;
using zmab_test::TmuxSession;

TEST(DemoStart, SmallTerminalGetsTheNoticeThenTheWholeScreen) {
  scn::require_tool("tmux");
  scn::TempDir dir;
  const std::string script = std::string(ZMAB_SOURCE_DIR) + "/tools/demo-start";
  TmuxSession s(80, 24,
                shell_quote(script) + " " + shell_quote(ZMAB_BINARY_DIR) + " " +
                    shell_quote((dir.root() / "demo").string()) + "; echo \"exit=$?\"; sleep 600");
  ASSERT_TRUE(s.wait_for_text("Terminal too small.", 20'000)) << s.screen();
  const std::string seen = s.screen();
  EXPECT_NE(seen.find("needs 43 lines x 80 columns; the terminal has 24 x 80."), std::string::npos) << seen;
  EXPECT_EQ(seen.find("Atencao"), std::string::npos) << seen;
  EXPECT_TRUE(std::filesystem::exists(dir.root() / "demo" / "VUR" / "S_CTR.DBF"));

  // Enlarged: the first screen whole, its message line on the last row.
  s.resize(80, 43);
  ASSERT_TRUE(s.wait_for_text("Atencao No. 1/3.")) << s.screen();
  std::string screen = s.screen();
  EXPECT_EQ(screen.find("too small"), std::string::npos) << screen;
  std::vector<std::string> rows;
  std::istringstream lines(screen);
  for (std::string row; std::getline(lines, row);) rows.push_back(row);
  ASSERT_GE(rows.size(), 43u) << screen;
  EXPECT_NE(rows[42].find("Atencao No. 1/3."), std::string::npos) << screen;
}

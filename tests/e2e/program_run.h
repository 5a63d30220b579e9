// The built program in tmux at 80 x 43 on a demo installation of its own,
// for the end-to-end tests: keys typed as a user types them, the screen
// read back with capture-pane.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>

#include "runtime/terminal/tmux_session.h"
#include "support/tempdir.h"

namespace zmab_test {

struct ProgramRun {
  scn::TempDir dir;
  std::unique_ptr<TmuxSession> tmux;

  // On a demo installation of its own, in dir.
  ProgramRun();
  // On the installation already in <drive_root>/VUR (dir stays empty): one
  // more station on the same folder.
  explicit ProgramRun(const std::filesystem::path& drive_root);
  bool see(const std::string& text, int ms = 10000) { return tmux->wait_for_text(text, ms); }
  // The same, as a failure that names the text and shows the screen.
  [[nodiscard]] testing::AssertionResult shows(const std::string& text);
  void keys(std::initializer_list<std::string> k) { tmux->keys(k); }
  void type(const std::string& t) { tmux->type(t); }

  // The road a test takes before its own steps and after them; each fails
  // at the first screen that does not come, and the test checks the result
  // with ASSERT_TRUE so as not to type on into the wrong screen.
  // From the first screen to the login dialog.
  [[nodiscard]] testing::AssertionResult to_login();
  // From the first screen to the menu bar, logged in.
  [[nodiscard]] testing::AssertionResult start(const std::string& user = "secretaria",
                                               const std::string& password = "SES2023");
  // From the menu bar into the programme entry (Digitaçäo) with this unit
  // loaded: its grid shown.
  [[nodiscard]] testing::AssertionResult open_unit(const std::string& unit);
  // Esc on the menu bar and "s": the run ends with exit code 0.
  [[nodiscard]] testing::AssertionResult leave();
};

}  // namespace zmab_test

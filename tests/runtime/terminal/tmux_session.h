// A tmux server of its own for one test: one session running one command in
// a pane of a given size, driven by send-keys and read by capture-pane.
// The server is killed when the object goes.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>

#include "support/command.h"

namespace zmab_test {

using scn::shell_quote;

class TmuxSession {
 public:
  // Starts `command` (run by sh) in a detached session of cols x rows; a
  // machine without tmux fails the test, naming it.
  TmuxSession(int cols, int rows, const std::string& command);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // tmux key names ("Up", "M-c", "F1"), each one argument of send-keys.
  void keys(std::initializer_list<std::string> names);
  // Text typed as it is (send-keys -l).
  void type(const std::string& utf8);
  void resize(int cols, int rows);
  // Copy what the program writes to the pane into `path` from now on (empty:
  // stop copying).
  void pipe_output(const std::string& path);

  std::string screen();                        // capture-pane -p
  std::string screen_escapes();                // capture-pane -e -p
  std::string format(const std::string& fmt);  // display-message -p
  // The first child of the pane's shell (the program it runs), 0 if none.
  int child_pid();

  // Poll the screen until pred holds or timeout_ms passes; the last screen
  // seen is left in *seen.
  bool wait_until(const std::function<bool(const std::string&)>& pred, int timeout_ms = 10'000,
                  std::string* seen = nullptr);
  bool wait_for_text(const std::string& needle, int timeout_ms = 10'000);

 private:
  std::string run(const std::string& args);
  std::string socket_;
  std::string socket_dir_;
};

}  // namespace zmab_test

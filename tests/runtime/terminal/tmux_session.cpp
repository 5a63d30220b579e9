#include "runtime/terminal/tmux_session.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/command.h"

namespace zmab_test {
namespace {

// tmux itself needs a terminal type and a UTF-8 locale even when detached
// (CI runs as root with neither set); TMUX is unset so a test started from
// inside tmux still gets a server of its own.
const char* kTmuxEnv = "env -u TMUX TERM=xterm-256color LANG=C.UTF-8 LC_ALL=C.UTF-8 ";

}  // namespace

TmuxSession::TmuxSession(int cols, int rows, const std::string& command) {
  scn::require_tool("tmux");
  static std::atomic<int> counter{0};
  socket_ = "zmab-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  // The socket lives in a folder of its own, removed at the end (tmux leaves
  // its socket file behind when the server is killed).
  char dir[] = "/tmp/zmab-tmux-XXXXXX";
  if (::mkdtemp(dir)) socket_dir_ = dir;
  run("new-session -d -s main -x " + std::to_string(cols) + " -y " + std::to_string(rows) + " " + shell_quote(command) +
      " \\; set-option -g status off");
}

TmuxSession::~TmuxSession() {
  run("kill-server");
  if (!socket_dir_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(socket_dir_, ignored);
  }
}

std::string TmuxSession::run(const std::string& args) {
  std::string dir = socket_dir_.empty() ? "" : "TMUX_TMPDIR=" + shell_quote(socket_dir_) + " ";
  return scn::run_command(std::string(kTmuxEnv) + dir + "tmux -u -f /dev/null -L " + socket_ + " " + args +
                          " 2>/dev/null");
}

void TmuxSession::keys(std::initializer_list<std::string> names) {
  std::string args = "send-keys -t main";
  for (const auto& n : names) args += " " + shell_quote(n);
  run(args);
}

void TmuxSession::type(const std::string& utf8) { run("send-keys -t main -l " + shell_quote(utf8)); }

void TmuxSession::resize(int cols, int rows) {
  run("resize-window -t main -x " + std::to_string(cols) + " -y " + std::to_string(rows));
}

void TmuxSession::pipe_output(const std::string& path) {
  if (path.empty())
    run("pipe-pane -t main");
  else
    run("pipe-pane -o -t main " + shell_quote("cat > " + shell_quote(path)));
}

std::string TmuxSession::screen() { return run("capture-pane -p -t main"); }
std::string TmuxSession::screen_escapes() { return run("capture-pane -e -p -t main"); }
std::string TmuxSession::format(const std::string& fmt) {
  std::string out = run("display-message -p -t main " + shell_quote(fmt));
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

int TmuxSession::child_pid() {
  std::string shell = format("#{pane_pid}");
  std::ifstream children("/proc/" + shell + "/task/" + shell + "/children");
  int pid = 0;
  children >> pid;
  return pid;
}

bool TmuxSession::wait_until(const std::function<bool(const std::string&)>& pred, int timeout_ms, std::string* seen) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    std::string s = screen();
    if (seen) *seen = s;
    if (pred(s)) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
  }
}

bool TmuxSession::wait_for_text(const std::string& needle, int timeout_ms) {
  return wait_until([&](const std::string& s) { return s.find(needle) != std::string::npos; }, timeout_ms);
}

}  // namespace zmab_test

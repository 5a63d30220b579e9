#include "runtime/printer/printer.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "runtime/console/console.h"
#include "runtime/system/errors.h"
#include "runtime/system/fs.h"
#include "runtime/text/strings.h"

namespace rt::prn {
namespace {

// The open printer file: a named file, or a job on LPT1 (a file, a device or
// a command's input).
struct Printer {
  Device device = Device::Screen;
  std::string file;          // named printer file; empty: LPT1
  std::FILE* out = nullptr;  // open destination, or none yet
  bool pipe = false;         // out came from popen
  bool failed = false;       // could not be opened: output is discarded
  int row = 0;               // printer row and column
  int col = 0;
  int screen_row = 0;  // where the next devout lands with the screen device
  int screen_col = 0;
  std::string lpt1;  // where "LPT1" goes; "" : the printer is not ready

  ~Printer() { end_job(); }
  void end_job();
};

Printer g;

// A print command that has ended (or never read its input) must not end
// the run with SIGPIPE: while bytes go to a pipe the signal is held back and
// a pending one is dropped, so the write just fails. Blocking (rather than
// ignoring) keeps the process's own disposition, and popen() is never
// called under it, so the command itself starts with SIGPIPE as usual.
class PipeSignalHeld {
 public:
  explicit PipeSignalHeld(bool active) : active_(active) {
    if (!active_) return;
    sigemptyset(&pipe_set_);
    sigaddset(&pipe_set_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    was_pending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_set_, &old_);
  }
  ~PipeSignalHeld() {
    if (!active_) return;
    sigset_t pending;
    sigpending(&pending);
    if (!was_pending_ && sigismember(&pending, SIGPIPE) == 1) {
      timespec now{0, 0};
      sigtimedwait(&pipe_set_, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  PipeSignalHeld(const PipeSignalHeld&) = delete;
  PipeSignalHeld& operator=(const PipeSignalHeld&) = delete;

 private:
  bool active_;
  bool was_pending_ = false;
  sigset_t pipe_set_{};
  sigset_t old_{};
};

void Printer::end_job() {
  if (out) {
    PipeSignalHeld held(pipe);
    std::fflush(out);
    if (pipe)
      pclose(out);
    else
      std::fclose(out);
  }
  out = nullptr;
  pipe = false;
  failed = false;
}

// The program's names for the printer port.
bool names_port(std::string_view name) {
  std::string n = upper(trim(name));
  if (!n.empty() && n.back() == ':') n.pop_back();
  return n == "LPT1" || n == "PRN";
}

const std::string& lpt1_target() { return g.lpt1; }

bool is_command(std::string_view target) { return !target.empty() && target[0] == '|'; }

// A print job on LPT1 starts with its first byte. The command's own output
// goes nowhere: the screen belongs to the program.
void open_lpt1() {
  const std::string target = lpt1_target();
  if (target.empty()) {
    g.failed = true;
  } else if (is_command(target)) {
    const std::string command = "exec >/dev/null 2>&1; " + target.substr(1);
    g.out = popen(command.c_str(), "w");
    g.pipe = g.out != nullptr;
  } else {
    g.out = std::fopen(target.c_str(), "ab");
  }
  if (!g.out) g.failed = true;
}

void write(std::string_view bytes) {
  if (bytes.empty()) return;
  if (!g.out && !g.failed && g.file.empty()) open_lpt1();
  if (!g.out) return;
  PipeSignalHeld held(g.pipe);
  std::fwrite(bytes.data(), 1, bytes.size(), g.out);
}

void flush() {
  if (!g.out) return;
  PipeSignalHeld held(g.pipe);
  std::fflush(g.out);
}

void create_file(std::string_view name) {
  const std::string path = fs::resolve(name);
  for (;;) {
    g.out = std::fopen(path.c_str(), "wb");
    if (g.out) return;
    ErrorRecord e;
    e.gen_code = kErrCreate;
    e.os_code = errno;
    e.subsystem = "PRINTER";
    e.sub_code = 1;  // the layer's one error: the printer file
    e.description = "Create error";
    e.filename = std::string(name);
    e.can_default = true;
    if (raise_error(e).action != ErrorAction::Retry) break;
  }
  g.failed = true;
}

// Move the print head by the bytes a line printer understands.
void move_to(int row, int col) {
  row = std::max(row, 0);
  col = std::max(col, 0);
  std::string bytes;
  if (row < g.row) {
    bytes += "\f\r";
    g.row = 0;
    g.col = 0;
  }
  if (row > g.row) {
    for (int r = g.row; r < row; ++r) bytes += "\r\n";
    g.col = 0;
  } else if (col < g.col) {
    bytes += '\r';
    g.col = 0;
  }
  g.row = row;
  if (col > g.col) bytes += blanks(static_cast<size_t>(col - g.col));
  g.col = col;
  write(bytes);
}

}  // namespace

void set_device(Device d) { g.device = d; }
Device device() { return g.device; }

void set_printer_file(std::string_view name) {
  if (name.empty() || names_port(name)) {
    // Back on the port: a job already running there goes on (a printed
    // report reverts to LPT1 and then ejects its last page into the job).
    if (g.file.empty()) return;
    g.end_job();
    g.file.clear();
    return;
  }
  g.end_job();
  g.file = std::string(name);
  create_file(name);
}

std::string printer_file() { return g.file.empty() ? "LPT1" : g.file; }

void devpos(int row, int col) {
  if (g.device == Device::Screen) {
    g.screen_row = row;
    g.screen_col = col;
    con::set_cursor(row, col);
    return;
  }
  move_to(row, col);
}

void devout(std::string_view text) {
  if (g.device == Device::Screen) {
    con::say(g.screen_row, g.screen_col, text);
    g.screen_col += static_cast<int>(text.size());
    return;
  }
  write(text);
  g.col += static_cast<int>(text.size());
}

// The eject goes to the printer whatever the device: a printed report
// switches back to the screen before it ejects its last page. It also ends
// a job on LPT1, so a print command gets the report as one job.
void eject() {
  write("\f\r");
  g.row = 0;
  g.col = 0;
  if (g.file.empty())
    g.end_job();
  else
    flush();
}

int prow() { return g.row; }
int pcol() { return g.col; }

bool printer_ready() {
  const std::string target = lpt1_target();
  if (target.empty()) return false;
  if (g.file.empty() && g.out) return true;
  if (is_command(target)) return !is_blank(target.substr(1));
  // Non-blocking, so a FIFO or a device with nobody behind it answers at
  // once instead of hanging the prompt.
  const int fd = ::open(target.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    ::close(fd);
    return true;
  }
  if (errno != ENOENT) return false;
  // A file not there yet is fine when it can be created.
  const size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
  return ::access(dir.c_str(), W_OK | X_OK) == 0;
}

void close() {
  g.end_job();
  g.file.clear();
}

void set_lpt1(std::string_view target) {
  if (g.file.empty()) g.end_job();
  g.lpt1 = std::string(target);
}

}  // namespace rt::prn

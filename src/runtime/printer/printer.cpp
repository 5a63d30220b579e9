#include "runtime/printer/printer.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "runtime/console/console.h"
#include "runtime/platform.h"
#include "runtime/system/errors.h"
#include "runtime/system/fs.h"
#include "runtime/text/strings.h"

namespace rt::prn {
namespace {

Printer& printer() { return platform().printer; }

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

// The program's names for the printer port.
bool names_port(std::string_view name) {
  std::string n = upper(trim(name));
  if (!n.empty() && n.back() == ':') n.pop_back();
  return n == "LPT1" || n == "PRN";
}

const std::string& lpt1_target() { return platform().printer_port; }

bool is_command(std::string_view target) { return !target.empty() && target[0] == '|'; }

// The port's path opened for appending, created when missing, without
// waiting: a FIFO or a device with nobody behind it answers at once instead
// of hanging the run. The ready test and the job open it alike.
int open_port(const std::string& path) {
  return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
}

// A print job on LPT1 starts with its first byte. The command's own output
// goes nowhere: the screen belongs to the program.
void open_lpt1() {
  Printer& p = printer();
  const std::string& target = lpt1_target();
  p.job = JobEnd{};
  p.job.port = target;
  errno = 0;
  if (target.empty()) {
    errno = ENXIO;
  } else if (is_command(target)) {
    const std::string command = "exec >/dev/null 2>&1; " + target.substr(1);
    p.out = popen(command.c_str(), "w");
    p.pipe = p.out != nullptr;
  } else if (const int fd = open_port(target); fd >= 0) {
    // Once open, the job's writes wait for the device as long as it takes.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    p.out = ::fdopen(fd, "ab");
    if (!p.out) {
      const int why = errno;
      ::close(fd);
      errno = why;
    }
  }
  if (!p.out) {
    p.failed = true;
    p.note_refusal(errno);
  }
}

void write(std::string_view bytes) {
  if (bytes.empty()) return;
  Printer& p = printer();
  if (!p.out && !p.failed && p.file.empty()) open_lpt1();
  if (!p.out) return;
  PipeSignalHeld held(p.pipe);
  if (std::fwrite(bytes.data(), 1, bytes.size(), p.out) == bytes.size()) return;
  p.note_refusal(errno);
  // A port that refused the job gets no more of it: a device in error could
  // keep every further write waiting. A command's end is still waited for.
  if (!p.pipe && p.file.empty()) {
    std::fclose(p.out);
    p.out = nullptr;
    p.failed = true;
  }
}

void flush() {
  Printer& p = printer();
  if (!p.out) return;
  PipeSignalHeld held(p.pipe);
  std::fflush(p.out);
}

void create_file(std::string_view name) {
  const std::string path = fs::resolve(name);
  for (;;) {
    printer().out = std::fopen(path.c_str(), "wb");
    if (printer().out) return;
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
  printer().failed = true;
}

// Move the print head by the bytes a line printer understands.
void move_to(int row, int col) {
  row = std::max(row, 0);
  col = std::max(col, 0);
  Printer& p = printer();
  std::string bytes;
  if (row < p.row) {
    bytes += "\f\r";
    p.row = 0;
    p.col = 0;
  }
  if (row > p.row) {
    for (int r = p.row; r < row; ++r) bytes += "\r\n";
    p.col = 0;
  } else if (col < p.col) {
    bytes += '\r';
    p.col = 0;
  }
  p.row = row;
  if (col > p.col) bytes += blanks(static_cast<size_t>(col - p.col));
  p.col = col;
  write(bytes);
}

}  // namespace

void Printer::end_job() {
  if (out) {
    PipeSignalHeld held(pipe);
    if (std::fflush(out) != 0) note_refusal(errno);
    if (pipe) {
      // The command has the whole job once its input is closed; how it ends
      // says whether it printed.
      const int status = pclose(out);
      if (status == -1) {
        note_refusal(errno);
      } else if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
        job.failed = true;
        job.exit_status = WEXITSTATUS(status);
      } else if (WIFSIGNALED(status)) {
        job.failed = true;
        job.signal = WTERMSIG(status);
      }
    } else if (std::fclose(out) != 0) {
      note_refusal(errno);
    }
  }
  out = nullptr;
  pipe = false;
  failed = false;
}

void Printer::note_refusal(int os_code) {
  // A named file keeps no record; a command that stops reading is judged by
  // how it ends, not by the bytes it left.
  if (!file.empty() || (pipe && os_code == EPIPE)) return;
  job.failed = true;
  if (job.os_code == 0) job.os_code = os_code != 0 ? os_code : EIO;
}

void Printer::reset() {
  end_job();
  job = JobEnd{};
  device = Device::Screen;
  file.clear();
  row = col = 0;
  screen_row = screen_col = 0;
}

void set_device(Device d) { printer().device = d; }
Device device() { return printer().device; }

void set_printer_file(std::string_view name) {
  Printer& p = printer();
  if (name.empty() || names_port(name)) {
    // Back on the port: a job already running there goes on (a printed
    // report reverts to LPT1 and then ejects its last page into the job).
    if (p.file.empty()) return;
    p.end_job();
    p.file.clear();
    return;
  }
  p.end_job();
  p.file = std::string(name);
  create_file(name);
}

std::string printer_file() {
  const Printer& p = printer();
  return p.file.empty() ? "LPT1" : p.file;
}

void devpos(int row, int col) {
  Printer& p = printer();
  if (p.device == Device::Screen) {
    p.screen_row = row;
    p.screen_col = col;
    con::set_cursor(row, col);
    return;
  }
  move_to(row, col);
}

void devout(std::string_view text) {
  Printer& p = printer();
  if (p.device == Device::Screen) {
    con::say(p.screen_row, p.screen_col, text);
    p.screen_col += static_cast<int>(text.size());
    return;
  }
  write(text);
  p.col += static_cast<int>(text.size());
}

// The eject goes to the printer whatever the device: a printed report
// switches back to the screen before it ejects its last page. It also ends
// a job on LPT1, so a print command gets the report as one job.
void eject() {
  write("\f\r");
  Printer& p = printer();
  p.row = 0;
  p.col = 0;
  if (p.file.empty())
    p.end_job();
  else
    flush();
}

int prow() { return printer().row; }
int pcol() { return printer().col; }

bool printer_ready() {
  const std::string& target = lpt1_target();
  if (target.empty()) return false;
  if (const Printer& p = printer(); p.file.empty() && p.out) return true;
  if (is_command(target)) return !is_blank(target.substr(1));
  // The job's own open, so that whatever would refuse the job (a folder
  // that takes no new file, a file nobody may write, a device switched
  // off) finds the printer not ready before the report is written.
  const int fd = open_port(target);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

const JobEnd& last_job() { return printer().job; }

void close() {
  Printer& p = printer();
  p.end_job();
  p.file.clear();
}

void set_lpt1(std::string_view target) {
  if (Printer& p = printer(); p.file.empty()) p.end_job();
  platform().printer_port = std::string(target);
}

}  // namespace rt::prn

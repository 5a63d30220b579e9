/*
 * Plays other workstations that share the table files, each a forked process holding byte-range or
 * whole-file locks. OtherStation forks a child that waits for one lock, reports 'y' or 'n' up a
 * pipe, and keeps the lock until release sends a byte down. HostStation forks a server that takes
 * one text request per line and answers each with one byte. HeldStation runs a test body in a
 * child that stops at every pause until the parent reads its label with where and lets it continue
 * with go_on; end collects how it finished before the deadline.
 */
#include "support/station.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <thread>

namespace scn {

// The same range serve_host locks for "table", so both kinds of station compete for one region.
bool OtherStation::lock_table(const std::string& path) { return hold(path, 1000000001, 1000000000, F_WRLCK); }

bool OtherStation::hold_open(const std::string& path, bool exclusive) {
  // A single byte, locked for reading so several holders may share it, or for writing so it
  // excludes them.
  return hold(path, 3000000000LL, 1, exclusive ? F_WRLCK : F_RDLCK);
}

bool OtherStation::hold(const std::string& path, long long start, long long length, short type) {
  int up[2], down[2];
  // up carries the child's one-byte answer to the parent; down carries the release byte from the
  // parent to the child.
  if (pipe(up) != 0 || pipe(down) != 0) return false;
  pid_ = fork();
  if (pid_ == 0) {
    close(up[0]);
    close(down[1]);
    int fd = open(path.c_str(), O_RDWR);
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(start);
    fl.l_len = static_cast<off_t>(length);
    // F_OFD_SETLKW waits until the range is free, and the parent blocks reading up until then, so
    // hold returns only once the lock is held or refused; a file that cannot be opened answers
    // 'n'.
    char ok = (fd >= 0 && fcntl(fd, F_OFD_SETLKW, &fl) == 0) ? 'y' : 'n';
    if (write(up[1], &ok, 1) != 1) _exit(1);
    char c;
    (void)!read(down[0], &c, 1);
    _exit(0);
  }
  close(up[1]);
  close(down[0]);
  to_child_ = down[1];
  char ok = 'n';
  bool got = read(up[0], &ok, 1) == 1 && ok == 'y';
  close(up[0]);
  return got;
}

void OtherStation::release() {
  // After a release pid_ is -1, so a second call, or the destructor after one, does nothing.
  if (pid_ <= 0) return;
  char c = 'x';
  (void)!write(to_child_, &c, 1);
  close(to_child_);
  // The child's exit closes its descriptor and drops its lock, so waiting for it means the lock is
  // gone when release returns.
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

OtherStation::~OtherStation() { release(); }

namespace {

// The host station's side: one request a line, one answer a byte.
void serve_host(int in, int out) {
  // Every file opened for the station is kept in fds; byte-range locks are taken on the first one
  // only.
  std::vector<int> fds;
  std::string line;
  auto lock = [&](short type, long long start, long long len) {
    if (fds.empty()) return false;
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(start);
    fl.l_len = static_cast<off_t>(len);
    // F_SETLK does not wait, so a range another process holds answers 'n' at once.
    return fcntl(fds[0], F_SETLK, &fl) == 0;
  };
  auto answer = [&](bool ok) { (void)!write(out, ok ? "y" : "n", 1); };
  char c;
  while (read(in, &c, 1) == 1) {
    if (c != '\n') {
      line += c;
      continue;
    }
    std::istringstream words(line);
    line.clear();
    std::string verb;
    words >> verb;
    if (verb == "open") {
      std::string kind, path;
      words >> kind;
      bool ok = true;
      while (ok && words >> path) {
        const int fd = ::open(path.c_str(), O_RDWR);
        // Each file gets a non-blocking flock, shared or exclusive; after the first refusal no
        // more are opened and every file opened so far is closed, so a refused open leaves the
        // station holding nothing.
        ok = fd >= 0 && flock(fd, (kind == "ex" ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0;
        if (fd >= 0) fds.push_back(fd);
      }
      if (!ok) {
        for (int fd : fds) ::close(fd);
        fds.clear();
      }
      answer(ok);
    } else if (verb == "record") {
      long long r = 0;
      words >> r;
      answer(lock(F_WRLCK, 1000000000LL + r, 1));
    } else if (verb == "table") {
      answer(lock(F_WRLCK, 1000000001LL, 1000000000LL));
    } else if (verb == "append") {
      answer(lock(F_WRLCK, 1000000000LL, 1));
    } else if (verb == "write") {
      long long r = 0, at = 0;
      std::string hex;
      words >> r >> at >> hex;
      std::string bytes;
      for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
      unsigned char head[12] = {};
      // The record is locked before it is written; bytes 8-9 and 10-11 of the header are read
      // little-endian as header and record length. Header 98, length 20, record 3 and offset 1
      // write at 98 + 2*20 + 1 = 139.
      bool ok = lock(F_WRLCK, 1000000000LL + r, 1) && pread(fds[0], head, sizeof head, 0) == sizeof head;
      if (ok) {
        const long long header = head[8] | (head[9] << 8), length = head[10] | (head[11] << 8);
        ok = pwrite(fds[0], bytes.data(), bytes.size(), header + (r - 1) * length + at) ==
             static_cast<ssize_t>(bytes.size());
      }
      answer(ok);
    } else if (verb == "unlock") {
      // A length of 0 reaches to the end of the file, so every byte-range lock the station holds
      // is dropped; the files stay open.
      answer(lock(F_UNLCK, 0, 0));
    } else if (verb == "close") {
      for (int fd : fds) ::close(fd);
      fds.clear();
      answer(true);
    }
  }
}

}  // namespace

HostStation::HostStation() {
  int up[2], down[2];
  if (pipe(up) != 0 || pipe(down) != 0) {
    ADD_FAILURE() << "no pipe for the host station";
    return;
  }
  // Flushing before fork keeps buffered output from being written twice, once by each process.
  std::fflush(stdout);
  std::fflush(stderr);
  pid_ = fork();
  if (pid_ == 0) {
    ::close(up[0]);
    ::close(down[1]);
    serve_host(down[0], up[1]);
    _exit(0);
  }
  ::close(up[1]);
  ::close(down[0]);
  from_child_ = up[0];
  to_child_ = down[1];
}

HostStation::~HostStation() {
  // Closing the request pipe makes the server's read return 0, so it leaves its loop and exits
  // before waitpid.
  if (pid_ <= 0) return;
  ::close(to_child_);
  ::close(from_child_);
  waitpid(pid_, nullptr, 0);
}

bool HostStation::ask(const std::string& line) {
  const std::string l = line + "\n";
  // A short write, or an answer pipe that closed, counts as a refusal.
  if (write(to_child_, l.data(), l.size()) != static_cast<ssize_t>(l.size())) return false;
  char c = 'n';
  return read(from_child_, &c, 1) == 1 && c == 'y';
}

bool HostStation::open(const std::vector<std::string>& paths, bool exclusive) {
  std::string line = exclusive ? "open ex" : "open sh";
  for (const auto& p : paths) line += " " + p;
  return ask(line);
}

bool HostStation::lock_record(long recno) { return ask("record " + std::to_string(recno)); }
bool HostStation::lock_table() { return ask("table"); }
bool HostStation::lock_append() { return ask("append"); }

bool HostStation::write_record(long recno, long at, const std::string& bytes) {
  // Each byte becomes two lower-case hex digits, so "\x01A" travels as "0141" and the request
  // stays one line without blanks.
  static const char* digits = "0123456789abcdef";
  std::string hex;
  for (unsigned char b : bytes) {
    hex += digits[b >> 4];
    hex += digits[b & 15];
  }
  return ask("write " + std::to_string(recno) + " " + std::to_string(at) + " " + hex);
}

void HostStation::unlock() { ask("unlock"); }
void HostStation::close() { ask("close"); }

namespace {

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// The checks of the running test that failed so far: a child judges only
// its own, not those the test failed before it started the child.
int failures() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  if (!info) return 0;
  const ::testing::TestResult* result = info->result();
  int n = 0;
  for (int i = 0; i < result->total_part_count(); ++i)
    if (result->GetTestPartResult(i).failed()) ++n;
  return n;
}

}  // namespace

// The deadline is set once here and bounds both the waits in where and the wait for the child in
// end.
HeldStation::HeldStation(double seconds, std::function<void(HeldStation&)> body) : deadline_(now() + seconds) {
  int up[2], down[2];
  if (pipe(up) != 0 || pipe(down) != 0) {
    ADD_FAILURE() << "no pipe for the station";
    return;
  }
  std::fflush(stdout);
  std::fflush(stderr);
  pid_ = fork();
  if (pid_ < 0) {
    ADD_FAILURE() << "fork failed";
    return;
  }
  if (pid_ == 0) {
    close(up[0]);
    close(down[1]);
    up_ = up[1];
    down_ = down[0];
    in_child_ = true;
    // A test that no longer listens must not kill the child in its next pause.
    signal(SIGPIPE, SIG_IGN);
    const int failed_before = failures();
    int code = 0;
    try {
      body(*this);
    } catch (...) {
      // The exit code tells the parent how the body ended: 2 when an exception escaped it, 1 when
      // a check failed inside it, 0 otherwise.
      code = 2;
    }
    if (code == 0 && failures() > failed_before) code = 1;
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(code);
  }
  close(up[1]);
  close(down[0]);
  from_child_ = up[0];
  to_child_ = down[1];
}

void HeldStation::pause(const std::string& where) {
  // In the parent, or once the test stopped listening, pause returns at once.
  if (!in_child_ || up_ < 0) return;
  const std::string line = where + "\n";
  char c;
  // Sends the label, then blocks until go_on's byte arrives; a failed write or read means the
  // parent closed its ends, and every later pause runs on without stopping.
  if (write(up_, line.data(), line.size()) != static_cast<ssize_t>(line.size()) || read(down_, &c, 1) != 1) {
    // The test let the child run to its end.
    close(up_);
    close(down_);
    up_ = down_ = -1;
  }
}

std::string HeldStation::where() {
  std::string line;
  while (from_child_ >= 0) {
    // Each poll waits only for the time left until the deadline, so where gives "" once it passes,
    // as it does when the child closed its end.
    const int left_ms = static_cast<int>((deadline_ - now()) * 1000);
    if (left_ms <= 0) return "";
    pollfd p{from_child_, POLLIN, 0};
    if (poll(&p, 1, left_ms) <= 0) continue;
    char c;
    if (read(from_child_, &c, 1) != 1) return "";
    if (c == '\n') return line;
    line += c;
  }
  return "";
}

void HeldStation::go_on() {
  char c = 'g';
  if (to_child_ >= 0) (void)!write(to_child_, &c, 1);
}

ChildEnd HeldStation::end() {
  if (pid_ <= 0) return end_;
  // Closing both pipes first lets a child blocked in pause see the failure and run on to its exit.
  for (int* fd : {&to_child_, &from_child_}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
  int status = 0;
  for (;;) {
    // Checking every 5 ms instead of blocking lets the deadline hold; a child still running then
    // is killed with SIGKILL and is not marked in time.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      end_.in_time = true;
      break;
    }
    if (now() >= deadline_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  pid_ = -1;
  // A killed child records its signal, one that exited records its exit code.
  if (WIFSIGNALED(status)) end_.signal = WTERMSIG(status);
  if (WIFEXITED(status)) end_.exit_code = WEXITSTATUS(status);
  return end_;
}

HeldStation::~HeldStation() {
  if (!in_child_) end();
}

}  // namespace scn

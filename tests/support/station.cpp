#include "support/station.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace scn {

bool OtherStation::lock_table(const std::string& path) { return hold(path, 1000000001, 1000000000, F_WRLCK); }

bool OtherStation::hold_open(const std::string& path, bool exclusive) {
  return hold(path, 3000000000LL, 1, exclusive ? F_WRLCK : F_RDLCK);
}

bool OtherStation::hold(const std::string& path, long long start, long long length, short type) {
  int up[2], down[2];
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
  if (pid_ <= 0) return;
  char c = 'x';
  (void)!write(to_child_, &c, 1);
  close(to_child_);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

OtherStation::~OtherStation() { release(); }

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
  if (!in_child_ || up_ < 0) return;
  const std::string line = where + "\n";
  char c;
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
  for (int* fd : {&to_child_, &from_child_}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
  int status = 0;
  for (;;) {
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
  if (WIFSIGNALED(status)) end_.signal = WTERMSIG(status);
  if (WIFEXITED(status)) end_.exit_code = WEXITSTATUS(status);
  return end_;
}

HeldStation::~HeldStation() {
  if (!in_child_) end();
}

}  // namespace scn

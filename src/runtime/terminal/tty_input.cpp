/*
 * A SIGWINCH handler sets a flag and writes a byte to a non-blocking pipe, and wait polls that
 * pipe beside the terminal, so a resize ends a wait for a key. The flag stays set until
 * take_resize clears it, so wait keeps answering kResized until then.
 */
#include "runtime/terminal/tty_input.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace rt::term {
namespace {

// Plain globals, apart from the platform's state (runtime/platform.h): the
// window-size handler sets them, and a handler may touch nothing else.
volatile sig_atomic_t g_resized = 0;
volatile int g_wake_write = -1;

void on_winch(int) {
  // write can change errno, and the code the signal interrupted may be reading it.
  int saved = errno;
  g_resized = 1;
  if (g_wake_write >= 0) {
    char b = 1;
    [[maybe_unused]] ssize_t n = ::write(g_wake_write, &b, 1);  // a full pipe already wakes
  }
  errno = saved;
}

void drain(int fd) {
  char buf[64];
  while (::read(fd, buf, sizeof buf) > 0) {
  }
}

}  // namespace

TtyInput::TtyInput(int fd) : fd_(fd) {
  int p[2];
  if (::pipe2(p, O_NONBLOCK | O_CLOEXEC) != 0) throw std::runtime_error("cannot create the terminal wake pipe");
  wake_read_ = p[0];
  // Set before the handler is installed, so its first run already finds the pipe.
  g_wake_write = p[1];
  g_resized = 0;
  struct sigaction sa {};
  sa.sa_handler = on_winch;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &sa, &previous_);
}

TtyInput::~TtyInput() {
  sigaction(SIGWINCH, &previous_, nullptr);
  int w = g_wake_write;
  // The old handler is back and the descriptor is cleared before closing, so on_winch does not
  // write to the closed pipe.
  g_wake_write = -1;
  ::close(w);
  ::close(wake_read_);
}

bool TtyInput::take_resize() {
  if (!g_resized) return false;
  g_resized = 0;
  // Empty the pipe so the next poll is not woken by the resize just taken.
  drain(wake_read_);
  return true;
}

TtyInput::Event TtyInput::wait(int timeout_ms, std::string& bytes, bool want_bytes) {
  for (;;) {
    if (g_resized) return Event::kResized;
    pollfd fds[2] = {{wake_read_, POLLIN, 0}, {fd_, POLLIN, 0}};
    // Only the wake pipe is watched when bytes are not wanted or the input has ended.
    int count = (want_bytes && !closed_) ? 2 : 1;
    int r = ::poll(fds, static_cast<nfds_t>(count), timeout_ms < 0 ? -1 : timeout_ms);
    if (r < 0) {
      if (errno == EINTR) continue;  // a signal: look at the flag again
      return Event::kTimeout;
    }
    if (r == 0) return Event::kTimeout;
    if (fds[0].revents & POLLIN) {
      drain(wake_read_);
      if (g_resized) return Event::kResized;
    }
    if (count == 2 && fds[1].revents) {
      char buf[256];
      ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n > 0) {
        bytes.append(buf, static_cast<size_t>(n));
        return Event::kBytes;
      }
      // A read of 0 is end of file and, like other errors, marks the input closed for good.
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      closed_ = true;
      return Event::kClosed;
    }
  }
}

}  // namespace rt::term

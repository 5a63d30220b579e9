#include "runtime/terminal/terminal_guard.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace rt::term::guard {
namespace {

constexpr int kFatal[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kFatalCount = sizeof kFatal / sizeof kFatal[0];

// Plain globals, apart from the platform's state (runtime/platform.h): the
// signal handler below reads them, and a handler may touch nothing else.

// Two buffers: the handler reads the published one while the other is
// being filled.
struct Bytes {
  char data[1024];
  size_t size = 0;
};
Bytes g_bytes[2];
std::atomic<int> g_published{0};

volatile sig_atomic_t g_armed = 0;
int g_out_fd = -1;
int g_tty_fd = -1;
termios g_modes{};
void (*g_on_exit)() = nullptr;
struct sigaction g_previous[kFatalCount];
bool g_atexit_registered = false;

void write_all(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    p += w;
    n -= static_cast<size_t>(w);
  }
}

void on_fatal(int sig) {
  if (g_armed) {
    g_armed = 0;
    const Bytes& b = g_bytes[g_published.load()];
    write_all(g_out_fd, b.data, b.size);
    tcsetattr(g_tty_fd, TCSANOW, &g_modes);
  }
  // End the way the signal would have: with the default action, once this
  // handler returns (the signal is blocked until then).
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  raise(sig);
}

void at_exit() {
  if (g_armed && g_on_exit) g_on_exit();
}

}  // namespace

void arm(int out_fd, int tty_fd, const termios& modes, void (*on_exit)()) {
  g_out_fd = out_fd;
  g_tty_fd = tty_fd;
  g_modes = modes;
  g_on_exit = on_exit;
  g_bytes[0].size = g_bytes[1].size = 0;
  struct sigaction sa {};
  sa.sa_handler = on_fatal;
  sigemptyset(&sa.sa_mask);
  for (int i = 0; i < kFatalCount; ++i) sigaction(kFatal[i], &sa, &g_previous[i]);
  if (!g_atexit_registered) {
    std::atexit(at_exit);
    g_atexit_registered = true;
  }
  g_armed = 1;
}

void set_signal_bytes(std::string_view bytes) {
  int next = 1 - g_published.load();
  Bytes& b = g_bytes[next];
  b.size = std::min(bytes.size(), sizeof b.data);
  std::memcpy(b.data, bytes.data(), b.size);
  g_published.store(next);
}

void disarm() {
  if (!g_armed) return;
  g_armed = 0;
  for (int i = 0; i < kFatalCount; ++i) sigaction(kFatal[i], &g_previous[i], nullptr);
}

}  // namespace rt::term::guard

// Bytes typed on the terminal, and word that its size changed.
//
// A SIGWINCH handler notes the change and wakes any wait through a pipe to
// ourselves, so a wait for a key also ends when the window is resized.
// Only one TtyInput exists at a time (the handler is process-wide).
#pragma once

#include <signal.h>

#include <string>

namespace rt::term {

class TtyInput {
 public:
  enum class Event {
    kBytes,    // bytes were appended
    kResized,  // the window size changed (bytes may still be waiting)
    kTimeout,
    kClosed,  // the input ended (end of file or error); only resizes wake from now on
  };

  // Installs the SIGWINCH handler; the destructor puts the previous one back.
  explicit TtyInput(int fd);
  ~TtyInput();
  TtyInput(const TtyInput&) = delete;
  TtyInput& operator=(const TtyInput&) = delete;

  // Wait at most timeout_ms (negative: for ever). With want_bytes false, typed
  // bytes stay unread and only a resize (or the time-out) ends the wait.
  Event wait(int timeout_ms, std::string& bytes, bool want_bytes = true);
  // True once if the window size changed since the last call.
  bool take_resize();
  bool closed() const { return closed_; }

 private:
  int fd_;
  int wake_read_ = -1;
  bool closed_ = false;
  struct sigaction previous_ {};
};

}  // namespace rt::term

// Faults the tests inject into this process.
#pragma once

#include <sys/resource.h>

#include <csignal>

namespace scn {

// A limit on the size of the files this process writes: a write past it
// fails as on a full disk.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    old_signal_ = ::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &old_);
    struct rlimit r = old_;
    r.rlim_cur = bytes;
    active_ = ::setrlimit(RLIMIT_FSIZE, &r) == 0;
  }
  ~FileSizeLimit() { lift(); }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  void lift() {
    if (!active_) return;
    ::setrlimit(RLIMIT_FSIZE, &old_);
    ::signal(SIGXFSZ, old_signal_);
    active_ = false;
  }
  bool active() const { return active_; }

 private:
  struct rlimit old_ {};
  void (*old_signal_)(int) = nullptr;
  bool active_ = false;
};

}  // namespace scn

#include "runtime/table/locks.h"

#include <cerrno>
#include <chrono>
#include <thread>

#include "runtime/system/busy.h"

namespace rt::db::locks {

int hold_open(io::File& file, bool exclusive) {
  const auto kind = exclusive ? io::LockKind::Write : io::LockKind::Read;
  if (int rc = file.lock(kOpenByte, 1, kind); rc != 0) return rc;
  if (int rc = file.mark(exclusive); rc != 0) {
    // The byte back to a shared open's read lock, which the refused change
    // of kind leaves it; a new open is closed by its caller anyway.
    if (exclusive) file.lock(kOpenByte, 1, io::LockKind::Read);
    return rc;
  }
  return 0;
}

int wait_brief(io::File& file, uint64_t off, uint64_t len, io::LockKind kind, double patience) {
  int rc = file.lock(off, len, kind);
  if (rc != EAGAIN) return rc;
  auto start = std::chrono::steady_clock::now();
  auto pause = std::chrono::microseconds(50);
  for (;;) {
    rt::busy();
    std::this_thread::sleep_for(pause);
    rc = file.lock(off, len, kind);
    if (rc != EAGAIN) return rc;
    std::chrono::duration<double> waited = std::chrono::steady_clock::now() - start;
    if (waited.count() >= patience) return EAGAIN;
    if (pause < std::chrono::milliseconds(5)) pause *= 2;
  }
}

}  // namespace rt::db::locks

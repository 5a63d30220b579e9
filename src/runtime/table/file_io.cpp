/*
 * Gives the File interface three forms: PosixFile over a descriptor, MemoryFile over a string, and
 * ClosedFile, which fails every call with EBADF. On a PosixFile, each write, truncate and sync,
 * and each rename, exchange or removal by name, first consults the fault plan the platform keeps.
 * That plan can kill the process at a counted step, fail counted reads and writes, refuse writing
 * to named files, or alter written bytes. With like_a_share on, each PosixFile registers its
 * device and inode in the plan's held list, and renames and removals of a held file answer EBUSY.
 * open_file falls back to reading only on permission errors, and skips flock marks on network file
 * systems.
 */
#include "runtime/table/file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "runtime/platform.h"

namespace rt::db::io {
namespace {

FileFaults& faults() { return platform().file_faults; }

// True when this write (or read) is one the plan makes fail.
bool take_fault(long& before, long& failures) {
  // The on flag is read before the lock, so a run without a plan never takes the mutex.
  if (!faults().on) return false;
  std::lock_guard<std::mutex> hold(faults().lock);
  // before = -1 never fails. Otherwise with before = 2 and failures = 1, calls one and two pass,
  // call three fails, and every later call passes. failures = -1 is never counted down, so every
  // call after the first before calls fails.
  if (before < 0) return false;
  if (before > 0) {
    --before;
    return false;
  }
  if (failures == 0) return false;
  if (failures > 0) --failures;
  return true;
}

// A step that changes a file: the plan may end the process here, as a
// kill or a power cut would.
void step() {
  if (!faults().on) return;
  std::lock_guard<std::mutex> hold(faults().lock);
  // With steps_before_kill = 2, two steps pass and the third raises SIGKILL, which cannot be
  // caught, so nothing is flushed or closed first.
  long& left = faults().plan.steps_before_kill;
  if (left < 0) return;
  if (left == 0) ::raise(SIGKILL);
  --left;
}

bool like_a_share() { return faults().on && faults().plan.like_a_share; }

// Under like_a_share: whether an open of this process holds the file at
// path, as a server sees its client's handles.
bool held_open(const std::string& path) {
  struct stat st {};
  // The file is matched by device and inode, not by name. A path that names no file is never held.
  if (::stat(path.c_str(), &st) != 0) return false;
  std::lock_guard<std::mutex> hold(faults().lock);
  const std::pair<uint64_t, uint64_t> id{st.st_dev, st.st_ino};
  return std::find(faults().held.begin(), faults().held.end(), id) != faults().held.end();
}

// The errno with which the plan refuses writing this file, 0 when none.
int planned_refusal(const std::string& path) {
  if (!faults().on) return 0;
  std::lock_guard<std::mutex> hold(faults().lock);
  // Only the name after the last '/' is compared, letter case aside, with equal lengths checked
  // first.
  const size_t slash = path.rfind('/');
  const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
  for (const auto& n : faults().plan.read_only_names)
    if (n.size() == name.size() && std::equal(n.begin(), n.end(), name.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        }))
      return faults().plan.read_only_errno;
  return 0;
}

// The bytes the plan writes in place of these; false when it changes none.
bool altered_write(const std::string& path, const void* buf, size_t n, uint64_t off, std::string* out) {
  if (!faults().on) return false;
  std::function<void(const std::string&, uint64_t, std::string&)> alter;
  {
    std::lock_guard<std::mutex> hold(faults().lock);
    alter = faults().plan.alter_write;
  }
  if (!alter) return false;
  out->assign(static_cast<const char*>(buf), n);
  alter(path, off, *out);
  return true;
}

class PosixFile final : public File {
 public:
  PosixFile(int fd, std::string path, int refusal, bool marks)
      : fd_(fd), path_(std::move(path)), writable_(refusal == 0), refusal_(refusal), marks_(marks) {
    struct stat st {};
    // The open is registered only if like_a_share is on when it is made. Each open adds its own
    // pair, so two opens of one file count twice.
    if (like_a_share() && ::fstat(fd_, &st) == 0) {
      std::lock_guard<std::mutex> hold(faults().lock);
      held_ = {st.st_dev, st.st_ino};
      faults().held.push_back(held_);
    }
  }
  ~PosixFile() override {
    ::close(fd_);
    // An inode of 0 means this open was never registered. Only one matching pair is erased,
    // leaving any other open's.
    if (held_.second == 0) return;
    std::lock_guard<std::mutex> hold(faults().lock);
    auto& all = faults().held;
    if (auto it = std::find(all.begin(), all.end(), held_); it != all.end()) all.erase(it);
  }

  int read_at(void* buf, size_t n, uint64_t off, size_t* got) override {
    *got = 0;
    // A planned read failure comes before any byte and leaves *got at 0.
    if (take_fault(faults().plan.reads_before_failure, faults().plan.read_failures)) return faults().plan.read_errno;
    auto* p = static_cast<char*>(buf);
    // Short reads and EINTR are retried. A return of 0 is the end of the file, so *got may stay
    // below n with a 0 answer.
    while (*got < n) {
      ssize_t r = ::pread(fd_, p + *got, n - *got, static_cast<off_t>(off + *got));
      if (r < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      if (r == 0) break;
      *got += static_cast<size_t>(r);
    }
    return 0;
  }

  int write_at(const void* buf, size_t n, uint64_t off) override {
    // A read-only open answers EBADF before the step count or the write count is touched.
    if (!writable_) return EBADF;
    // The kill step comes before the fault count, so a planned kill falls before the write reaches
    // the file.
    step();
    if (take_fault(faults().plan.writes_before_failure, faults().plan.write_failures)) return faults().plan.write_errno;
    std::string altered;
    // altered lives to the end of the call, so buf may point into it through the whole loop; its
    // length may differ from n.
    if (altered_write(path_, buf, n, off, &altered)) {
      buf = altered.data();
      n = altered.size();
    }
    const auto* p = static_cast<const char*>(buf);
    size_t done = 0;
    while (done < n) {
      ssize_t r = ::pwrite(fd_, p + done, n - done, static_cast<off_t>(off + done));
      if (r < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      if (r == 0) return ENOSPC;
      done += static_cast<size_t>(r);
    }
    return 0;
  }

  int size(uint64_t* out) override {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return errno;
    *out = static_cast<uint64_t>(st.st_size);
    return 0;
  }

  int truncate(uint64_t n) override {
    step();
    // truncate uses the same write counts as write_at, so a planned failure may land on either.
    if (take_fault(faults().plan.writes_before_failure, faults().plan.write_failures)) return faults().plan.write_errno;
    return ::ftruncate(fd_, static_cast<off_t>(n)) == 0 ? 0 : errno;
  }

  int sync() override {
    step();
    // fail_sync is never counted down: every sync fails with EIO while it is set.
    if (faults().on && faults().plan.fail_sync) return EIO;
    return ::fdatasync(fd_) == 0 ? 0 : errno;
  }

  int lock(uint64_t off, uint64_t len, LockKind kind) override {
    // A read-only open cannot hold a write lock; a read lock still keeps
    // writers out, which is all such an open needs.
    short type = (kind == LockKind::Write && writable_) ? F_WRLCK : F_RDLCK;
    return setlk(type, off, len);
  }

  int unlock(uint64_t off, uint64_t len) override { return setlk(F_UNLCK, off, len); }

  int mark(bool exclusive) override {
    // On a file system where flock would become a byte-range lock, no mark is taken and the call
    // answers 0.
    if (!marks_) return 0;
    const int kind = exclusive ? LOCK_EX : LOCK_SH;
    for (;;) {
      if (::flock(fd_, kind | LOCK_NB) == 0) {
        marked_ = kind;
        return 0;
      }
      if (errno == EINTR) continue;
      const int err = errno == EWOULDBLOCK ? EAGAIN : errno;
      // A refused change of kind has already given up the shared mark.
      if (marked_ == LOCK_SH && kind == LOCK_EX && ::flock(fd_, LOCK_SH | LOCK_NB) != 0) marked_ = 0;
      return err;
    }
  }

  bool writable() const override { return writable_; }
  int write_refusal() const override { return refusal_; }

  bool still_named(const std::string& path) override {
    struct stat a {
    }, b{};
    // A failing fstat or stat, for example a removed name, counts as not named.
    if (::fstat(fd_, &a) != 0 || ::stat(path.c_str(), &b) != 0) return false;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
  }

  int identity(Identity* out) override {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return errno;
    out->device = static_cast<uint64_t>(st.st_dev);
    out->inode = static_cast<uint64_t>(st.st_ino);
    out->size = static_cast<uint64_t>(st.st_size);
    // For example, 3 seconds and 5 nanoseconds make 3000000005.
    out->changed_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return 0;
  }

 private:
  int setlk(short type, uint64_t off, uint64_t len) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(off);
    fl.l_len = static_cast<off_t>(len);
    fl.l_pid = 0;  // required by open-file-description locks
    for (;;) {
      // F_OFD_SETLK never waits. An l_len of 0 covers from off to the end of the file, however far
      // it grows.
      if (::fcntl(fd_, F_OFD_SETLK, &fl) == 0) return 0;
      if (errno == EINTR) continue;
      // A conflict may be reported as either EACCES or EAGAIN, so both become EAGAIN.
      if (errno == EACCES || errno == EAGAIN) return EAGAIN;
      return errno;
    }
  }

  int fd_;
  std::string path_;  // the name it was opened by
  // writable_ is true exactly when no refusal was recorded at the open.
  bool writable_;
  int refusal_;
  bool marks_;
  int marked_ = 0;                        // LOCK_SH, LOCK_EX or 0
  std::pair<uint64_t, uint64_t> held_{};  // under like_a_share
};

class MemoryFile final : public File {
 public:
  explicit MemoryFile(std::string bytes) : data_(std::move(bytes)) {}
  int read_at(void* buf, size_t n, uint64_t off, size_t* got) override {
    *got = 0;
    if (off >= data_.size()) return 0;
    size_t k = std::min<uint64_t>(n, data_.size() - off);
    std::memcpy(buf, data_.data() + off, k);
    *got = k;
    return 0;
  }
  int write_at(const void* buf, size_t n, uint64_t off) override {
    // Writing past the end grows the string, filling the gap with zero bytes.
    if (off + n > data_.size()) data_.resize(off + n);
    std::memcpy(data_.data() + off, buf, n);
    // writes_ is counted by both write_at and truncate, so identity changes after each of them.
    ++writes_;
    return 0;
  }
  int size(uint64_t* out) override {
    *out = data_.size();
    return 0;
  }
  int truncate(uint64_t n) override {
    data_.resize(n);
    ++writes_;
    return 0;
  }
  int sync() override { return 0; }
  int lock(uint64_t, uint64_t, LockKind) override { return 0; }
  int unlock(uint64_t, uint64_t) override { return 0; }
  int mark(bool) override { return 0; }
  bool writable() const override { return true; }
  bool still_named(const std::string&) override { return true; }
  // No clock here: the count of writes stands for the time of the last one.
  int identity(Identity* out) override {
    *out = Identity{0, reinterpret_cast<uintptr_t>(this), data_.size(), writes_};
    return 0;
  }

 private:
  std::string data_;
  int64_t writes_ = 0;
};

class ClosedFile final : public File {
 public:
  int read_at(void*, size_t, uint64_t, size_t* got) override {
    *got = 0;
    return EBADF;
  }
  int write_at(const void*, size_t, uint64_t) override { return EBADF; }
  int size(uint64_t*) override { return EBADF; }
  int truncate(uint64_t) override { return EBADF; }
  int sync() override { return EBADF; }
  int lock(uint64_t, uint64_t, LockKind) override { return EBADF; }
  int unlock(uint64_t, uint64_t) override { return EBADF; }
  int mark(bool) override { return EBADF; }
  bool writable() const override { return false; }
  int write_refusal() const override { return EBADF; }
  bool still_named(const std::string&) override { return false; }
  int identity(Identity*) override { return EBADF; }
};

}  // namespace

bool flock_is_its_own(int64_t f_type) {
  // False for the NFS, SMB, CIFS and SMB2 magic values, and true for every other file system type.
  constexpr int64_t kCifs = 0xFF534D42, kSmb2 = 0xFE534D42;
  return f_type != NFS_SUPER_MAGIC && f_type != SMB_SUPER_MAGIC && f_type != kCifs && f_type != kSmb2;
}

std::unique_ptr<File> open_file(const std::string& path, bool create, bool truncate, int* err) {
  int flags = O_RDWR | O_CLOEXEC;
  if (create) flags |= O_CREAT;
  if (truncate) flags |= O_TRUNC;
  int fd = -1;
  // A planned refusal sets errno without calling open, so the read-only fallback below handles it
  // just as it would a real refusal.
  if (int planned = planned_refusal(path); planned != 0)
    errno = planned;
  else
    fd = ::open(path.c_str(), flags, 0666);
  int refusal = 0;
  // EPERM too: a file marked immutable refuses writing even to root.
  if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS) && !create && !truncate) {
    refusal = errno;
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  }
  if (fd < 0) {
    *err = errno;
    return nullptr;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    return nullptr;
  }
  struct statfs fs {};
  // When fstatfs fails, marks are still taken.
  const bool marks = ::fstatfs(fd, &fs) != 0 || flock_is_its_own(static_cast<int64_t>(fs.f_type));
  *err = 0;
  return std::make_unique<PosixFile>(fd, path, refusal, marks);
}

std::unique_ptr<File> memory_file(std::string bytes) { return std::make_unique<MemoryFile>(std::move(bytes)); }

std::unique_ptr<File> closed_file() { return std::make_unique<ClosedFile>(); }

void set_fault_plan(const FaultPlan& plan) {
  std::lock_guard<std::mutex> hold(faults().lock);
  // The plan is replaced whole, so its counts start again. The held list is not touched.
  faults().plan = plan;
  faults().on = true;
}

void clear_fault_plan() {
  std::lock_guard<std::mutex> hold(faults().lock);
  faults().plan = FaultPlan{};
  faults().on = false;
}

int rename_file(const std::string& from, const std::string& to) {
  // The step comes first, so a planned kill falls before the rename. An EBUSY is answered when
  // either name is held.
  step();
  if (faults().on && faults().plan.fail_rename) return faults().plan.rename_errno;
  if (like_a_share() && (held_open(from) || held_open(to))) return EBUSY;
  return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int exchange_files(const std::string& a, const std::string& b) {
  step();
  // Under like_a_share the answer is EINVAL, which cannot_exchange reads as a file system without
  // exchange.
  if (like_a_share()) return EINVAL;
  if (faults().on && faults().plan.fail_rename) return faults().plan.rename_errno;
  // RENAME_EXCHANGE swaps both names in one step, and both files must exist.
  return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0 ? 0 : errno;
}

bool cannot_exchange(int err) { return err == EINVAL || err == ENOSYS || err == EOPNOTSUPP || err == ENOTTY; }

int remove_file(const std::string& path) {
  step();
  if (like_a_share() && held_open(path)) return EBUSY;
  return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

namespace {

// Tries f again while it answers "busy", for up to `seconds`.
template <class F>
int patiently(double seconds, F&& f) {
  const auto start = std::chrono::steady_clock::now();
  // The pauses run 1, 2, 4 up to 64 ms, then stay at 100 ms. f always runs at least once, and once
  // more after each pause.
  for (auto pause = std::chrono::milliseconds(1);; pause = std::min(pause * 2, std::chrono::milliseconds(100))) {
    const int rc = f();
    // Any answer other than EBUSY, 0 included, returns at once. EBUSY is returned only once more
    // than `seconds` have passed since the first try.
    if (rc != EBUSY || std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > seconds)
      return rc;
    std::this_thread::sleep_for(pause);
  }
}

}  // namespace

int rename_file_patiently(const std::string& from, const std::string& to, double seconds) {
  return patiently(seconds, [&] { return rename_file(from, to); });
}

int remove_file_patiently(const std::string& path, double seconds) {
  return patiently(seconds, [&] { return remove_file(path); });
}

bool exists(const std::string& path) {
  struct stat st {};
  // stat follows symbolic links, so a link whose target is gone counts as absent.
  return ::stat(path.c_str(), &st) == 0;
}

void copy_permissions(const std::string& from, const std::string& to) {
  struct stat st {};
  // All permission bits, setuid, setgid and sticky included, are copied. When `from` cannot be
  // stat'ed, `to` keeps its mode.
  if (::stat(from.c_str(), &st) == 0) ::chmod(to.c_str(), st.st_mode & 07777);
}

std::vector<std::string> stray_copies(const std::string& path) {
  const size_t slash = path.rfind('/');
  // With no slash the directory is ".", and a path under the root alone gives "/".
  const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const std::string base = path.substr(slash == std::string::npos ? 0 : slash + 1);
  auto same = [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  };
  std::vector<std::string> out;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return out;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    // base, ".", digits, ".new"
    if (name.size() < base.size() + 6 || !std::equal(base.begin(), base.end(), name.begin(), same)) continue;
    const std::string rest = name.substr(base.size());
    if (rest[0] != '.' || !std::equal(rest.end() - 4, rest.end(), std::string(".new").begin(), same)) continue;
    // For a base of t.dbf, "T.DBF.12.NEW" leaves rest ".12.NEW" and digits "12", so it is listed
    // as dir + "/" + name.
    const std::string digits = rest.substr(1, rest.size() - 5);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    out.push_back(dir + "/" + name);
  }
  ::closedir(d);
  return out;
}

}  // namespace rt::db::io

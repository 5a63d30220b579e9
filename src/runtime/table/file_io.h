// The file layer under the table engine: positioned reads and writes, size,
// sync and byte-range locks, behind a small interface so that the tests can
// inject faults (the n-th write fails with "disk full") and the fuzz targets
// can feed bytes from memory.
//
// Locks are Linux open-file-description locks: they belong to one open of
// the file, so two opens of one table conflict even inside one process, the
// way two stations would, and closing one descriptor never drops the locks
// of another. Beside them each open carries the mark the host's runtime
// gives its opens, a whole-file flock(): shared or exclusive, belonging to
// the open as well.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace rt::db::io {

enum class LockKind { Read, Write };

// What tells one state of a file from another: which file it is, its size
// and the time of its last change.
struct Identity {
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
  int64_t changed_ns = 0;
  bool operator==(const Identity&) const = default;
};

// Every operation answers 0 or an errno value.
class File {
 public:
  virtual ~File() = default;
  // Reads up to n bytes; *got tells how many came (fewer at the file's end).
  virtual int read_at(void* buf, size_t n, uint64_t off, size_t* got) = 0;
  // Writes all n bytes or fails (a short write is ENOSPC).
  virtual int write_at(const void* buf, size_t n, uint64_t off) = 0;
  virtual int size(uint64_t* out) = 0;
  virtual int truncate(uint64_t n) = 0;
  virtual int sync() = 0;
  // Without waiting: 0 granted, EAGAIN held by another open, else a failure.
  virtual int lock(uint64_t off, uint64_t len, LockKind kind) = 0;
  virtual int unlock(uint64_t off, uint64_t len) = 0;
  // The host runtime's mark of an open: a whole-file flock(), shared or
  // exclusive, without waiting; taken again it changes kind (a refused
  // change keeps the shared mark). 0, EAGAIN when another open holds the
  // file against it, else errno. Where the kernel turns flock() into a
  // whole-file byte-range lock (NFS, the kernel's SMB client), it would
  // refuse every other station's record locks: no mark is set there, and
  // the open byte of the lock convention meets the host's marks as the byte
  // ranges they become.
  virtual int mark(bool exclusive) = 0;
  virtual bool writable() const = 0;
  // Why an open for writing was refused and this one reads only (EACCES,
  // EPERM, EROFS); 0 when the file may be written.
  virtual int write_refusal() const { return 0; }
  // The path still names this very file (a rename over it makes it differ).
  virtual bool still_named(const std::string& path) = 0;
  virtual int identity(Identity* out) = 0;
};

// Opens a file for reading and writing (read only when writing is refused
// by permissions: a read-only file, folder or volume, which the host's own
// tables may well be); create makes it when missing, truncate empties it.
std::unique_ptr<File> open_file(const std::string& path, bool create, bool truncate, int* err);
// A file held in memory (fuzzing and tests); locks are always granted.
std::unique_ptr<File> memory_file(std::string bytes);
// What stands for a file this open no longer has (it was closed to be
// replaced, and could not be opened again): every operation fails with
// EBADF, and its name leads elsewhere.
std::unique_ptr<File> closed_file();
// Whether flock() is a mark of its own on the file system of this file
// descriptor's kind (see File::mark): false on NFS and SMB mounts of the
// kernel. f_type is statfs()'s.
bool flock_is_its_own(int64_t f_type);

// Faults for tests: counts run from the moment the plan is installed.
struct FaultPlan {
  long writes_before_failure = -1;  // successful writes, then failures (-1: never)
  long write_failures = -1;         // how many writes fail then (-1: all)
  int write_errno = 28;             // ENOSPC
  long reads_before_failure = -1;
  long read_failures = -1;
  int read_errno = 5;  // EIO
  bool fail_sync = false;
  bool fail_rename = false;
  int rename_errno = 5;  // EIO; EBUSY is a server's refusal
  // Steps that change a file (write, truncate, sync, rename, exchange,
  // removal) taken, then the process is killed at the next (-1: never).
  long steps_before_kill = -1;
  // The folder behaves as a network share's: no exchange of names, and a
  // file that an open of this process holds cannot be renamed, renamed
  // over or removed ("busy"). Files opened while this is on count.
  bool like_a_share = false;
  // Files (by name, any case) that refuse writing as a read-only file does:
  // an open for writing fails with read_only_errno, one for reading works.
  std::vector<std::string> read_only_names;
  int read_only_errno = 13;  // EACCES
  // Given the path a file was opened by, the offset and the bytes of each
  // write, before it is made: it may change the bytes (or their number), as
  // a file layer that writes other bytes than it was handed would.
  std::function<void(const std::string& path, uint64_t offset, std::string& bytes)> alter_write;
};
void set_fault_plan(const FaultPlan& plan);
void clear_fault_plan();
// The plan in force (the platform keeps it: runtime/platform.h). Index
// builds write from several threads at once: the plan's counts are taken
// under the lock.
struct FileFaults {
  FaultPlan plan;
  std::atomic<bool> on{false};
  std::mutex lock;
  std::vector<std::pair<uint64_t, uint64_t>> held;  // device and inode of opens, under like_a_share
};
// Rename through the fault plan: to over a file of that name.
int rename_file(const std::string& from, const std::string& to);
// Swaps the names of two files at once, through the fault plan. Answers
// 0 or errno; see cannot_exchange.
int exchange_files(const std::string& a, const std::string& b);
// The file system has no exchange of names (network shares, some older
// file systems): an errno of exchange_files.
bool cannot_exchange(int err);
int remove_file(const std::string& path);
// rename_file and remove_file where a network share may still hold the
// file just closed here (its client lets go of it a moment later): "busy"
// is tried again for a while (seconds) before it is the answer.
int rename_file_patiently(const std::string& from, const std::string& to, double seconds = 2);
int remove_file_patiently(const std::string& path, double seconds = 2);
// A file of that name is there.
bool exists(const std::string& path);
// The mode of the file at `from` given to the one at `to` (the new file of
// a table keeps the access the old one gave).
void copy_permissions(const std::string& from, const std::string& to);
// The files beside `path` that a rewrite of it names its new file
// (path.<number>.new, in any letter case).
std::vector<std::string> stray_copies(const std::string& path);

}  // namespace rt::db::io

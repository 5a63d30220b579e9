// Another station: a child process that takes a table's whole-file lock,
// or holds it open (the byte-range convention every program sharing the
// files follows), until told to let go.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "support/child.h"

namespace scn {

class OtherStation {
 public:
  OtherStation() = default;
  ~OtherStation();
  OtherStation(const OtherStation&) = delete;
  OtherStation& operator=(const OtherStation&) = delete;

  // Lock the whole table at path (a .dbf); returns when the lock is held.
  bool lock_table(const std::string& path);
  // Hold the file open, shared or exclusive, as another station's open of
  // it does (the open byte of the convention); false when that is refused.
  bool hold_open(const std::string& path, bool exclusive);
  void release();

 private:
  bool hold(const std::string& path, long long start, long long length, short type);
  pid_t pid_ = -1;
  int to_child_ = -1;
};

// A station of the host system: a child process that opens, locks and
// writes the files as the host's runtime does (measured on it): an open
// marks each file with flock() (shared or exclusive, refused at once), and
// its record, whole-table and append locks are classic process-owned fcntl
// locks at the offsets of the convention. Each call answers whether the
// runtime would have been granted what it asked.
class HostStation {
 public:
  HostStation();
  ~HostStation();
  HostStation(const HostStation&) = delete;
  HostStation& operator=(const HostStation&) = delete;

  // Opens these files (a .dbf and its .ntx files), marked shared or
  // exclusive; on a refusal the files opened are closed again.
  bool open(const std::vector<std::string>& paths, bool exclusive);
  // The locks on the first file opened, without waiting.
  bool lock_record(long recno);
  bool lock_table();
  bool lock_append();
  // Field bytes written into record recno at offset `at` of the record (the
  // deletion flag is byte 0), under the record's lock, which it takes.
  bool write_record(long recno, long at, const std::string& bytes);
  void unlock();
  void close();

 private:
  bool ask(const std::string& line);
  pid_t pid_ = -1;
  int to_child_ = -1, from_child_ = -1;
};

// A station of this program run in a child process and held where the test
// wants it: the child stops at each `pause` (from a check of its script) and
// goes on only when the test lets it, so that several stations can be played
// one step at a time on one folder. A child that does not answer within its
// time is killed and fails the test.
class HeldStation {
 public:
  // Starts `body` in a child process at once.
  HeldStation(double seconds, std::function<void(HeldStation&)> body);
  ~HeldStation();
  HeldStation(const HeldStation&) = delete;
  HeldStation& operator=(const HeldStation&) = delete;

  // In the child: tell the test where it stands and wait for its word.
  void pause(const std::string& where);

  // In the test: where the child stands now, waiting; "" when it ended (or
  // its time ran out) before it paused again.
  std::string where();
  void go_on();
  // Lets the child run to its end without pausing again; how it ended.
  ChildEnd end();

 private:
  pid_t pid_ = -1;
  int from_child_ = -1, to_child_ = -1;  // the test's ends of the pipes
  int up_ = -1, down_ = -1;              // the child's ends
  bool in_child_ = false;
  double deadline_ = 0;  // on the steady clock, in seconds
  ChildEnd end_;
};

}  // namespace scn

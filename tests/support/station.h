// Another station: a child process that takes a table's whole-file lock,
// or holds it open (the byte-range convention every program sharing the
// files follows), until told to let go.
#pragma once

#include <sys/types.h>

#include <string>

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

}  // namespace scn

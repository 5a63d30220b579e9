// Another station: a child process that takes a table's whole-file lock
// (the byte-range convention every program sharing the files follows) and
// holds it until told to let go.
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
  void release();

 private:
  pid_t pid_ = -1;
  int to_child_ = -1;
};

}  // namespace scn

#include <cerrno>

#include "runtime/system/fs.h"
#include "runtime/table/db.h"
#include "runtime/table/file_io.h"
#include "runtime/table/locks.h"

namespace rt::db {

// The marks of an open answer the question without opening the table:
// every open holds them (shared or exclusive), this program's and the host
// runtime's, so exclusive marks that are refused mean somebody has the
// file open.
bool in_use(std::string_view file) {
  int err = 0;
  auto f = io::open_file(fs::resolve(file, ".dbf"), false, false, &err);
  if (!f) return false;
  return locks::hold_open(*f, true) == EAGAIN;
}

}  // namespace rt::db

#include <cerrno>

#include "runtime/system/fs.h"
#include "runtime/table/db.h"
#include "runtime/table/file_io.h"
#include "runtime/table/locks.h"

namespace rt::db {

// The open byte answers the question without opening the table: every open
// holds it (read for shared, write for exclusive), so a write lock that is
// refused means somebody has the file open.
bool in_use(std::string_view file) {
  int err = 0;
  auto f = io::open_file(fs::resolve(file, ".dbf"), false, false, &err);
  if (!f) return false;
  const int rc = f->lock(locks::kOpenByte, 1, io::LockKind::Write);
  if (rc == 0) f->unlock(locks::kOpenByte, 1);
  return rc == EAGAIN;
}

}  // namespace rt::db

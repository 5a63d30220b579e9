// How the table engine reports a failure from deep inside its file code.
//
// The low layers (file, DBF, NTX) throw a TableFault carrying the complete
// run-time error record; the work-area facade catches it at the boundary of
// the operation the program asked for, hands it to the run-time error
// handler and repeats the operation on "retry". This keeps the file code free
// of handler round trips and makes "fail" mean "the operation had no effect".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/system/errors.h"

namespace rt::db {

struct TableFault {
  ErrorRecord error;
};

// Sub-codes of the engine (the "subsystem code" of an error record), so that
// an error page tells which step failed.
enum SubCode : int {
  kSubOpen = 1001,
  kSubCreate = 1002,
  kSubRead = 1003,
  kSubWrite = 1004,
  kSubCorrupt = 1010,
  kSubIndexCorrupt = 1011,
  kSubReplaced = 1012,
  kSubFormat = 1013,
  kSubAppendLock = 1020,
  kSubLockWait = 1021,
  kSubNoLock = 1022,
  kSubExclusive = 1023,
  kSubNoArea = 1030,
  kSubDupAlias = 1031,
  kSubNoField = 1032,
  kSubNoOrder = 1033,
  kSubBadKey = 1034,
  kSubReadOnly = 1035,
  kSubTooWide = 1040,
};

ErrorRecord make_error(int gen_code, int sub_code, std::string_view description, std::string_view filename,
                       int os_code = 0);

// Throw helpers. Retry and default are set the way the program's handler
// expects for each kind (see the error records of the run-time error hook).
[[noreturn]] void fail_open(std::string_view file, int os_code, std::string_view why);
[[noreturn]] void fail_create(std::string_view file, int os_code, std::string_view why);
[[noreturn]] void fail_read(std::string_view file, int os_code, std::string_view why);
// A table (kSubCorrupt) or index (kSubIndexCorrupt) whose bytes break the
// format: reading on would give wrong answers, so it is never let go quietly.
[[noreturn]] void fail_damaged(std::string_view file, int sub_code, std::string_view why);
[[noreturn]] void fail_write(std::string_view file, int os_code, std::string_view why);
// A write refused because the file is read-only (os_code: why the open for
// writing was refused). what: "table", "index file".
[[noreturn]] void fail_read_only(std::string_view file, int os_code, std::string_view what);
// The file open here is no longer the one its name leads to: another
// program renamed a file over it (copy and sync tools write that way) or
// removed it. Whatever was written now would be lost with the old file.
// what: "table file", "index file".
[[noreturn]] void fail_replaced(std::string_view file, const std::string& path, std::string_view what);
// An errno that refuses an open for a permission (a read-only file, folder
// or volume), not for a missing file or a lock.
bool refused_for_permission(int os_code);
// A number the field cannot hold: written, it would be asterisks, which
// every reader takes for something else. Going on without it would leave
// the field as it was (a sum as zero): neither retry nor default.
[[noreturn]] void fail_too_wide(std::string_view file, std::string_view field, char type, uint32_t len, uint32_t dec,
                                double value);
// A number field of a record that holds asterisks: another station's
// runtime writes them when a number does not fit the field, and reads them
// as 0. The number is lost: neither retry nor default.
[[noreturn]] void fail_asterisks(std::string_view file, std::string_view field, char type, uint32_t len, uint32_t dec,
                                 uint32_t recno);
[[noreturn]] void fail(ErrorRecord record);

}  // namespace rt::db

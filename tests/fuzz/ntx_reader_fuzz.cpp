// libFuzzer target: any bytes as an index file (read, walked, sought and
// changed in memory).
#include <cstddef>
#include <cstdint>

#include "runtime/table/file_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rt::db::check_index_bytes(data, size);
  return 0;
}

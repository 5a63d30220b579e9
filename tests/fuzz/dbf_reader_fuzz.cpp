// libFuzzer target: any bytes as a table file.
#include <cstddef>
#include <cstdint>

#include "runtime/table/file_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rt::db::check_table_bytes(data, size);
  return 0;
}

// Key comparison as unsigned bytes, eight at a time: the B-tree compares
// keys a few dozen times for every seek, and a call to memcmp for 23 bytes
// costs more than the comparison itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace rt::db {

inline int compare_keys(const uint8_t* a, const uint8_t* b, size_t n) {
  while (n >= 8) {
    uint64_t x, y;
    std::memcpy(&x, a, 8);
    std::memcpy(&y, b, 8);
    if (x != y) return __builtin_bswap64(x) < __builtin_bswap64(y) ? -1 : 1;
    a += 8;
    b += 8;
    n -= 8;
  }
  for (; n > 0; --n, ++a, ++b)
    if (*a != *b) return *a < *b ? -1 : 1;
  return 0;
}

}  // namespace rt::db

#include "runtime/table/key_sort.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "runtime/system/busy.h"

namespace rt::db {
namespace {

constexpr size_t kSmall = 48;
// Sorting the keys of a large table takes a while: the screen is looked
// after at every bucket at least this large.
constexpr size_t kLarge = 1 << 14;

void swap_records(uint8_t* a, uint8_t* b, size_t width, uint8_t* tmp) {
  std::memcpy(tmp, a, width);
  std::memcpy(a, b, width);
  std::memcpy(b, tmp, width);
}

void insertion_sort(uint8_t* data, size_t count, size_t width, size_t depth, uint8_t* tmp) {
  for (size_t i = 1; i < count; ++i) {
    uint8_t* cur = data + i * width;
    if (std::memcmp(cur - width + depth, cur + depth, width - depth) <= 0) continue;
    std::memcpy(tmp, cur, width);
    size_t j = i;
    while (j > 0 && std::memcmp(data + (j - 1) * width + depth, tmp + depth, width - depth) > 0) --j;
    std::memmove(data + (j + 1) * width, data + j * width, (i - j) * width);
    std::memcpy(data + j * width, tmp, width);
  }
}

// American flag sort: one histogram pass, one permutation pass per level.
void radix(uint8_t* data, size_t count, size_t width, size_t depth, uint8_t* tmp) {
  if (count >= kLarge) rt::busy();
  while (depth < width) {
    if (count < kSmall) {
      insertion_sort(data, count, width, depth, tmp);
      return;
    }
    size_t hist[256] = {};
    for (size_t i = 0; i < count; ++i) ++hist[data[i * width + depth]];
    int only = -1;
    for (int b = 0; b < 256; ++b)
      if (hist[b] == count) only = b;
    if (only >= 0) {
      ++depth;  // every record has the same byte here
      continue;
    }
    size_t start[256], next[256];
    size_t sum = 0;
    for (int b = 0; b < 256; ++b) {
      start[b] = next[b] = sum;
      sum += hist[b];
    }
    for (int b = 0; b < 256; ++b) {
      size_t end = start[b] + hist[b];
      while (next[b] < end) {
        uint8_t* rec = data + next[b] * width;
        uint8_t v = rec[depth];
        if (v == b) {
          ++next[b];
          continue;
        }
        // Move this record to its bucket, taking the one there in exchange.
        swap_records(rec, data + next[v] * width, width, tmp);
        ++next[v];
      }
    }
    for (int b = 0; b < 256; ++b)
      if (hist[b] > 1) radix(data + start[b] * width, hist[b], width, depth + 1, tmp);
    return;
  }
}

}  // namespace

void sort_records(uint8_t* data, size_t count, size_t width) {
  if (count < 2 || width == 0) return;
  bool sorted = true;
  for (size_t i = 1; i < count && sorted; ++i)
    sorted = std::memcmp(data + (i - 1) * width, data + i * width, width) <= 0;
  if (sorted) return;
  std::vector<uint8_t> tmp(width);
  radix(data, count, width, 0, tmp.data());
}

}  // namespace rt::db

// Sorting the entries of a new index: fixed-width byte strings (the key,
// then the record number big-endian, so that equal keys come out in record
// order) compared as unsigned bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rt::db {

// Sorts count records of width bytes each, in place. Already sorted input
// (a table kept in key order, the usual case for the host's tables) costs
// one pass; otherwise an in-place most-significant-byte radix sort.
void sort_records(uint8_t* data, size_t count, size_t width);

// A key's first eight bytes as one big-endian number (blank-padded keys
// shorter than that end in zero bytes, which no key byte sorts below), and
// its record (record number - 1). The rest of each key, tail_width bytes
// from key byte 8 on, lies in a separate array in record order.
#pragma pack(push, 4)
struct KeyRef {
  uint64_t head;
  uint32_t ref;
};
#pragma pack(pop)

inline uint64_t key_head(const uint8_t* key, size_t key_size) {
  uint64_t v = 0;
  if (key_size >= 8) {
    __builtin_memcpy(&v, key, 8);
    return __builtin_bswap64(v);
  }
  for (size_t i = 0; i < key_size; ++i) v |= uint64_t{key[i]} << (56 - 8 * i);
  return v;
}

// Sorts the references by key, then record, moving twelve bytes a swap
// instead of whole entries; the tails are read only where heads are equal.
void sort_key_refs(KeyRef* items, size_t count, const uint8_t* tails, size_t tail_width);

}  // namespace rt::db

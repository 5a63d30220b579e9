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

// The keys of an index being built, taken apart: the bytes that every key
// begins with (a table's keys often share a competence or a year), then in
// a KeyRef the next eight bytes as one big-endian number with the key's
// record (record number - 1), and the rest, the tail, in an array in
// record order. A head shorter than eight bytes ends in zero bytes, which
// compare alike for every key.
#pragma pack(push, 4)
struct KeyRef {
  uint64_t head;
  uint32_t ref;
};
#pragma pack(pop)

struct SplitKeys {
  const uint8_t* prefix = nullptr;
  size_t prefix_size = 0;
  size_t key_size = 0;
  const uint8_t* tails = nullptr;
  size_t head_width() const { return key_size - prefix_size < 8 ? key_size - prefix_size : 8; }
  size_t tail_width() const { return key_size - prefix_size - head_width(); }
};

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
// A large sort shares its buckets out among up to threads threads.
void sort_key_refs(KeyRef* items, size_t count, const uint8_t* tails, size_t tail_width, unsigned threads = 1);
inline void sort_key_refs(KeyRef* items, size_t count, const SplitKeys& keys, unsigned threads = 1) {
  sort_key_refs(items, count, keys.tails, keys.tail_width(), threads);
}

}  // namespace rt::db

// The NTX index file, as this engine reads and writes it.
//
// Pages of 1,024 bytes; page 0 is the header; every page pointer is an
// absolute file offset. Integers little-endian.
//
// Header page
// | offset | size | contents                                                 |
// |--------|------|----------------------------------------------------------|
// | 0      | 2    | signature 0x0006                                         |
// | 2      | 2    | version counter, +1 at every change (others notice it)   |
// | 4      | 4    | offset of the root page                                  |
// | 8      | 4    | offset of the first free page, 0 when none               |
// | 12     | 2    | item size = key size + 8                                 |
// | 14     | 2    | key size                                                 |
// | 16     | 2    | key decimals (numeric keys)                              |
// | 18     | 2    | maximum keys per page (see ntx_max_items)                |
// | 20     | 2    | half page = maximum / 2, least fill of a non-root page   |
// | 22     | 256  | key expression, NUL-terminated                           |
// | 278    | 1    | unique flag (0 here)                                     |
// | 279    | 745  | zeros                                                    |
//
// Other pages
// | offset | size               | contents                                 |
// |--------|--------------------|------------------------------------------|
// | 0      | 2                  | n, the number of keys on the page        |
// | 2      | 2 x (max + 1)      | offsets of the item slots, in key order  |
// | then   | (max + 1) x item   | items: u32 left child (0 on a leaf),     |
// |        |                    | u32 record number, key bytes             |
//
// A B-tree whose inner keys are real entries. A page with n keys uses n + 1
// offsets: item n carries only the left pointer to the keys greater than
// every key of the page. Keys compare as unsigned bytes. Equal keys stand in
// any record order: the host's runtime puts a new or changed key after every
// entry of an equal key, and so does this engine; a record's entry is found
// by scanning the run of its key.
//
// Free pages, as the host's runtime chains them: header bytes 8-11 hold the
// first; a free page has key count 0 and keeps an offset table, and the next
// free page (0 ends the list) is the child pointer of the item that slot 0 of
// that table points to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace rt::db {

constexpr uint32_t kNtxPageSize = 1024;
constexpr uint16_t kNtxSignature = 0x0006;
// Some writers mark files that use a newer lock scheme with 7; the layout is
// the same.
constexpr uint16_t kNtxSignatureAlt = 0x0007;
constexpr size_t kNtxExprOffset = 22;
constexpr size_t kNtxExprSize = 256;
constexpr size_t kNtxUniqueOffset = 278;
constexpr uint32_t kNtxMaxKeySize = 250;
// Deeper than any tree of 2^32 keys with two keys a page: a deeper path is a
// loop in a damaged file.
constexpr int kNtxMaxDepth = 40;

// Keys per page for a key size, as the host's runtime writes it: what fits
// the page with room for the extra item, rounded down to an even number (28
// for a key of 23 bytes). Files with another maximum are read and written
// with theirs.
inline uint16_t ntx_max_items(uint32_t key_size) {
  return static_cast<uint16_t>(((kNtxPageSize - 2) / (key_size + 10) - 1) & ~1u);
}

struct NtxHeader {
  uint16_t signature = kNtxSignature;
  uint16_t version = 0;
  uint32_t root = 0;
  uint32_t free_head = 0;
  uint16_t item_size = 0;
  uint16_t key_size = 0;
  uint16_t key_dec = 0;
  uint16_t max_items = 0;
  uint16_t half_page = 0;
  std::string expression;
  uint8_t unique = 0;
};

// Answers "" or why the page is not an index header; file_size bounds the
// root and free pointers.
std::string parse_ntx_header(const uint8_t* page, uint64_t file_size, NtxHeader* out);
void encode_ntx_header(const NtxHeader& h, uint8_t* page);

// Checks one tree page read from disk: key count, slot offsets (each a
// distinct slot), child pointers inside the file, keys in order. Answers ""
// or why it is damaged.
std::string check_ntx_page(const uint8_t* page, const NtxHeader& h, uint64_t file_size);

}  // namespace rt::db

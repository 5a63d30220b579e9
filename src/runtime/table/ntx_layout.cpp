/*
 * Reads and writes the NTX header page and checks a tree page read from disk. parse_ntx_header
 * decodes the header fields and rejects a header whose signature, sizes, keys per page, or root
 * and free pointers don't fit the file. encode_ntx_header writes the same fields back over a
 * zeroed page. check_ntx_page judges a page against a header already parsed. Each check answers an
 * empty string when sound, otherwise the reason.
 */
#include "runtime/table/ntx_layout.h"

#include <cstring>

#include "runtime/table/dbf_layout.h"
#include "runtime/table/ntx_page.h"

namespace rt::db {

// Assigns out only when every check passes; on a bad header, out is left as it was.
std::string parse_ntx_header(const uint8_t* page, uint64_t file_size, NtxHeader* out) {
  NtxHeader h;
  h.signature = get_u16(page);
  if (h.signature != kNtxSignature && h.signature != kNtxSignatureAlt) return "not an index (signature)";
  h.version = get_u16(page + 2);
  h.root = get_u32(page + 4);
  h.free_head = get_u32(page + 8);
  h.item_size = get_u16(page + 12);
  h.key_size = get_u16(page + 14);
  h.key_dec = get_u16(page + 16);
  h.max_items = get_u16(page + 18);
  h.half_page = get_u16(page + 20);
  if (h.key_size == 0 || h.key_size > kNtxMaxKeySize) return "key size out of range";
  if (h.item_size != h.key_size + 8) return "item size disagrees with the key size";
  // Other writers may choose fewer keys a page; never more than fit.
  if (h.max_items < 2 || (h.max_items + 1u) * (h.key_size + 10u) > kNtxPageSize - 2)
    return "keys per page out of range";
  // A page pointer must be a whole page past the header that ends within the file: for a
  // 4,096-byte file, 3,072 passes, while 3,584 and 4,096 fail.
  auto page_ok = [&](uint32_t off) {
    return off >= kNtxPageSize && off % kNtxPageSize == 0 && off + static_cast<uint64_t>(kNtxPageSize) <= file_size;
  };
  if (!page_ok(h.root)) return "root page outside the file";
  if (h.free_head != 0 && !page_ok(h.free_head)) return "free page outside the file";
  const char* expr = reinterpret_cast<const char*>(page + kNtxExprOffset);
  // The expression runs up to its NUL, or fills the whole field when it has none.
  h.expression.assign(expr, strnlen(expr, kNtxExprSize));
  h.unique = page[kNtxUniqueOffset];
  *out = std::move(h);
  return "";
}

void encode_ntx_header(const NtxHeader& h, uint8_t* page) {
  std::memset(page, 0, kNtxPageSize);
  put_u16(page, h.signature);
  put_u16(page + 2, h.version);
  put_u32(page + 4, h.root);
  put_u32(page + 8, h.free_head);
  put_u16(page + 12, h.item_size);
  put_u16(page + 14, h.key_size);
  put_u16(page + 16, h.key_dec);
  put_u16(page + 18, h.max_items);
  put_u16(page + 20, h.half_page);
  // At most 255 bytes are copied, so the zeroed page always keeps a NUL after the expression.
  std::memcpy(page + kNtxExprOffset, h.expression.data(), std::min(h.expression.size(), kNtxExprSize - 1));
  page[kNtxUniqueOffset] = h.unique;
}

std::string check_ntx_page(const uint8_t* page, const NtxHeader& h, uint64_t file_size) {
  int n = get_u16(page);
  if (n > h.max_items) return "page with more keys than the maximum";
  // Items start after the key count and the max + 1 slot offsets: at 60 for a maximum of 28.
  const uint32_t base = 2 + 2 * (h.max_items + 1u);
  bool used[256] = {};
  for (int i = 0; i <= n; ++i) {
    uint32_t off = get_u16(page + 2 + 2 * ptrdiff_t{i});
    if (off < base || (off - base) % h.item_size != 0) return "item offset out of place";
    uint32_t s = (off - base) / h.item_size;
    // Each of the n + 1 offsets in use must name a distinct slot among the max + 1 there are.
    if (s > h.max_items || used[s]) return "item offset out of place";
    used[s] = true;
  }
  // Item 0's left pointer decides whether the page is a leaf, and every item must agree with it.
  bool inner = get_u32(page + get_u16(page + 2)) != 0;
  for (int i = 0; i <= n; ++i) {
    const uint8_t* it = page + get_u16(page + 2 + 2 * ptrdiff_t{i});
    uint32_t left = get_u32(it);
    if ((left != 0) != inner) return "page mixes leaf and inner items";
    if (left != 0 &&
        (left < kNtxPageSize || left % kNtxPageSize != 0 || left + static_cast<uint64_t>(kNtxPageSize) > file_size))
      return "page pointer outside the file";
    // Item n carries no key, so only keys 0..n-1 are compared with the one before them.
    if (i > 0 && i < n) {
      const uint8_t* prev = page + get_u16(page + 2 + 2 * ptrdiff_t{i - 1});
      if (std::memcmp(prev + 8, it + 8, h.key_size) > 0) return "keys out of order";
    }
  }
  return "";
}

}  // namespace rt::db

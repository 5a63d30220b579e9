// A search aid kept beside each cached index page: the bytes every key of
// the page shares, and for each key the next four bytes as one big-endian
// number. A binary search then reads a few contiguous cache lines instead
// of following the slot table to a line per probe, which is what a seek in
// an index larger than the processor's caches spends its time on.
//
// Where the frame has room for them (keys of 22 bytes and more), the aid
// holds the page's child pointers as well, so that a descent leaves an
// inner page without reading the item it goes down from; and whether the
// page is a leaf, so that the last level reads no child pointer at all.
//
// | offset | size        | contents                                       |
// |--------|-------------|------------------------------------------------|
// | 0      | 1           | 1 when the aid matches the page                |
// | 1      | 1           | cp, the length of the shared prefix            |
// | 2      | 1           | 1 when every child pointer is 0 (a leaf)       |
// | 8      | 4 x (max+1) | the four bytes after cp of each key            |
// | then   | 4 x (max+1) | the child pointers 0..n, when there is room    |
// | then   | key size    | the shared prefix                              |
//
// The aid and the page's slot table are fetched all at once (prefetch())
// when the descent reaches the page, so that a seek waits for memory about
// once per level instead of once per probe.
#pragma once

#include <cstdint>
#include <cstring>

#include "runtime/table/key_compare.h"
#include "runtime/table/ntx_page.h"
#include "runtime/table/page_cache.h"

namespace rt::db {

// Whether the child pointers fit in a frame of the usual size: the aid
// never makes the frame larger than that.
inline bool ntx_aid_children(const NtxGeometry& g) {
  return kNtxPageSize + 8 + 8 * (g.max_items + 1) + g.key_size <= PageCache::usual_page_bytes();
}
inline uint32_t ntx_aid_prefix_at(const NtxGeometry& g) {
  return 8 + 4 * (g.max_items + 1) * (ntx_aid_children(g) ? 2 : 1);
}
inline uint32_t ntx_aid_bytes(const NtxGeometry& g) { return (ntx_aid_prefix_at(g) + g.key_size + 7) & ~7u; }

// Asks for the aid's cache lines (and the page's first two, the key count
// and slot table) before they are needed.
inline void ntx_prefetch(const uint8_t* page, const NtxGeometry& g) {
  __builtin_prefetch(page);
  __builtin_prefetch(page + 64);
  const uint8_t* aid = page + 1024;
  const uint8_t* end = aid + ntx_aid_bytes(g);
  for (const uint8_t* p = aid; p < end; p += 64) __builtin_prefetch(p);
}

// Bytes [0, n) (n <= 4) of p as the high bytes of a big-endian number.
inline uint32_t load_be32(const uint8_t* p, uint32_t n) {
  if (n >= 4) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return __builtin_bswap32(v);
  }
  uint32_t v = 0;
  for (uint32_t i = 0; i < n; ++i) v |= static_cast<uint32_t>(p[i]) << (24 - 8 * i);
  return v;
}

class NtxSearch {
 public:
  NtxSearch(const uint8_t* page, uint8_t* aid, const NtxGeometry& g)
      : p_(const_cast<uint8_t*>(page), g), aid_(aid), g_(g), children_(ntx_aid_children(g)) {
    if (aid_[0] != 1) build();
  }

  static void invalidate(uint8_t* aid) { aid[0] = 0; }

  const NtxPage& page() const { return p_; }

  // Keeps a valid aid in step with a key just inserted at i (the page had
  // n_before keys) with its left child, and the child right of it set anew
  // when right is not 0, so that filling a page does not rebuild it each
  // time.
  static void note_insert(uint8_t* aid, const NtxGeometry& g, int i, int n_before, const uint8_t* key, uint32_t left,
                          uint32_t right) {
    if (aid[0] != 1) return;
    const uint32_t cp = aid[1];
    if (std::memcmp(key, aid + ntx_aid_prefix_at(g), cp) != 0 || (aid[2] && (left || right))) {
      aid[0] = 0;  // the new key leaves the shared prefix, or a leaf gets a child
      return;
    }
    auto* ch = reinterpret_cast<uint32_t*>(aid + 8);
    std::memmove(ch + i + 1, ch + i, static_cast<size_t>(n_before - i) * 4);
    ch[i] = load_be32(key + cp, g.key_size - cp < 4 ? g.key_size - cp : 4);
    if (!aid[2] && ntx_aid_children(g)) {
      uint32_t* kids = ch + g.max_items + 1;
      std::memmove(kids + i + 1, kids + i, static_cast<size_t>(n_before + 1 - i) * 4);
      kids[i] = left;
      if (right) kids[i + 1] = right;
    }
  }
  // The same for a key removed from i with its left child; the prefix stays
  // shared by the rest.
  static void note_remove(uint8_t* aid, const NtxGeometry& g, int i, int n_before) {
    if (aid[0] != 1) return;
    auto* ch = reinterpret_cast<uint32_t*>(aid + 8);
    std::memmove(ch + i, ch + i + 1, static_cast<size_t>(n_before - i - 1) * 4);
    if (!aid[2] && ntx_aid_children(g)) {
      uint32_t* kids = ch + g.max_items + 1;
      std::memmove(kids + i, kids + i + 1, static_cast<size_t>(n_before - i) * 4);
    }
  }

  // The first key whose first len bytes are >= key[0, len).
  int lower_bound(const uint8_t* key, uint32_t len) const {
    const int n = p_.n();
    const uint32_t cp = aid_[1];
    const uint32_t m = len < cp ? len : cp;
    int c = compare_keys(key, prefix(), m);
    if (c < 0) return 0;
    if (c > 0) return n;
    if (len <= cp) return 0;
    const uint32_t w = len - cp < 4 ? len - cp : 4;
    const uint32_t mask = w == 4 ? ~0u : ~((1u << (8 * (4 - w))) - 1);
    const uint32_t sv = load_be32(key + cp, w);
    const uint32_t* ch = chunks();
    int lo = 0, hi = n;
    while (lo < hi) {
      int mid = (lo + hi) / 2;
      if ((ch[mid] & mask) < sv)
        lo = mid + 1;
      else
        hi = mid;
    }
    if (len <= cp + 4) return lo;
    // Keys sharing those four bytes too are told apart by the page's own
    // keys: their lines are asked for all at once, then searched.
    int end = lo;
    while (end < n && ch[end] == sv) __builtin_prefetch(p_.key(end++));
    hi = end;
    while (lo < hi) {
      int mid = (lo + hi) / 2;
      if (compare_keys(p_.key(mid) + cp + 4, key + cp + 4, len - cp - 4) < 0)
        lo = mid + 1;
      else
        hi = mid;
    }
    return lo;
  }

  // The left child of item i (0..n), 0 on a leaf.
  uint32_t child(int i) const {
    if (aid_[2]) return 0;
    return children_ ? chunks()[g_.max_items + 1 + i] : p_.left(i);
  }

  // The first key greater than the whole key: where a new entry of that
  // key goes, after every entry of an equal key.
  int upper_bound(const uint8_t* key) const {
    int lo = lower_bound(key, g_.key_size);
    const int n = p_.n();
    while (lo < n && compare_keys(p_.key(lo), key, g_.key_size) == 0) ++lo;
    return lo;
  }

 private:
  const uint8_t* prefix() const { return aid_ + ntx_aid_prefix_at(g_); }
  const uint32_t* chunks() const { return reinterpret_cast<const uint32_t*>(aid_ + 8); }

  void build() {
    const int n = p_.n();
    uint32_t cp = 0;
    if (n > 0) {
      const uint8_t* a = p_.key(0);
      const uint8_t* b = p_.key(n - 1);
      while (cp < g_.key_size && a[cp] == b[cp]) ++cp;
      std::memcpy(aid_ + ntx_aid_prefix_at(g_), a, cp);
    }
    aid_[1] = static_cast<uint8_t>(cp);
    const uint32_t w = g_.key_size - cp < 4 ? g_.key_size - cp : 4;
    auto* ch = reinterpret_cast<uint32_t*>(aid_ + 8);
    for (int i = 0; i < n; ++i) ch[i] = load_be32(p_.key(i) + cp, w);
    bool leaf = true;
    for (int i = 0; i <= n; ++i) leaf = leaf && p_.left(i) == 0;
    aid_[2] = leaf;
    if (!leaf && children_)
      for (int i = 0; i <= n; ++i) ch[g_.max_items + 1 + i] = p_.left(i);
    aid_[0] = 1;
  }

  NtxPage p_;
  uint8_t* aid_;
  const NtxGeometry& g_;
  bool children_;
};

}  // namespace rt::db

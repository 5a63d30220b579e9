// One tree page of an NTX file, worked on in place in its 1,024 bytes.
//
// The slot table is a permutation of the item slots: entries 0..n-1 are the
// keys in order, entry n the item that only carries the rightmost child,
// the rest free slots. Inserting takes the free slot at n + 1 and shifts
// the table, so no key bytes move.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "runtime/table/dbf_layout.h"
#include "runtime/table/ntx_layout.h"

namespace rt::db {

struct NtxGeometry {
  uint32_t key_size = 0;
  uint32_t item_size = 0;
  uint32_t max_items = 0;
  uint32_t slots_base() const { return 2 + 2 * (max_items + 1); }
};

// An item taken out of a page (splits and merges rebuild pages from these).
struct NtxItem {
  uint32_t left = 0;
  uint32_t rec = 0;
  std::vector<uint8_t> key;
};

class NtxPage {
 public:
  NtxPage(uint8_t* bytes, const NtxGeometry& g) : p_(bytes), g_(&g) {}

  int n() const { return get_u16(p_); }
  uint32_t slot(int i) const { return get_u16(p_ + 2 + 2 * ptrdiff_t{i}); }
  const uint8_t* item(int i) const { return p_ + slot(i); }
  uint32_t left(int i) const { return get_u32(item(i)); }
  uint32_t rec(int i) const { return get_u32(item(i) + 4); }
  const uint8_t* key(int i) const { return item(i) + 8; }
  bool leaf() const { return left(0) == 0; }

  void set_left(int i, uint32_t off) { put_u32(p_ + slot(i), off); }

  // An empty page (identity slot table).
  void init() {
    std::memset(p_, 0, kNtxPageSize);
    for (uint32_t i = 0; i <= g_->max_items; ++i) put_slot(static_cast<int>(i), g_->slots_base() + i * g_->item_size);
  }

  // Rebuilds the free part of the slot table as the slots not in use, so
  // that a page another writer left with loose entries can be written.
  void normalize() {
    int n0 = n();
    bool used[256] = {};
    for (int i = 0; i <= n0; ++i) used[(slot(i) - g_->slots_base()) / g_->item_size] = true;
    int k = n0 + 1;
    for (uint32_t s = 0; s <= g_->max_items; ++s)
      if (!used[s]) put_slot(k++, g_->slots_base() + s * g_->item_size);
  }

  // Inserts a key before position i (0..n); needs n < max.
  void insert(int i, const uint8_t* key, uint32_t rec, uint32_t left) {
    int n0 = n();
    uint32_t free_slot = slot(n0 + 1);
    for (int j = n0 + 1; j > i; --j) put_slot(j, slot(j - 1));
    put_slot(i, free_slot);
    uint8_t* it = p_ + free_slot;
    put_u32(it, left);
    put_u32(it + 4, rec);
    std::memcpy(it + 8, key, g_->key_size);
    put_u16(p_, static_cast<uint16_t>(n0 + 1));
  }

  // Removes key i (0..n-1) with its left pointer.
  void remove(int i) {
    int n0 = n();
    uint32_t freed = slot(i);
    for (int j = i; j < n0; ++j) put_slot(j, slot(j + 1));
    put_slot(n0, freed);
    put_u16(p_, static_cast<uint16_t>(n0 - 1));
  }

  void replace_entry(int i, const uint8_t* key, uint32_t rec) {
    uint8_t* it = p_ + slot(i);
    put_u32(it + 4, rec);
    std::memcpy(it + 8, key, g_->key_size);
  }

  NtxItem take(int i) const {
    NtxItem it;
    it.left = left(i);
    it.rec = rec(i);
    it.key.assign(key(i), key(i) + g_->key_size);
    return it;
  }

  // Rebuilds the page from items[0..count) and the rightmost child.
  void assign(const NtxItem* items, int count, uint32_t right) {
    init();
    for (int i = 0; i < count; ++i) {
      uint8_t* it = p_ + slot(i);
      put_u32(it, items[i].left);
      put_u32(it + 4, items[i].rec);
      std::memcpy(it + 8, items[i].key.data(), g_->key_size);
    }
    put_u32(p_ + slot(count), right);
    put_u16(p_, static_cast<uint16_t>(count));
  }

 private:
  void put_slot(int i, uint32_t off) { put_u16(p_ + 2 + 2 * ptrdiff_t{i}, static_cast<uint16_t>(off)); }

  uint8_t* p_;
  const NtxGeometry* g_;
};

}  // namespace rt::db

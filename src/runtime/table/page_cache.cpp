#include "runtime/table/page_cache.h"

#include <cstdlib>
#include <new>

namespace rt::db {

// The run's clean frames on one clock ring, and the memory budget.
struct CacheRegistry {
  size_t budget = kDefaultCacheBudget;
  size_t used = 0;  // bytes of page data held
  PageCache::Frame* hand = nullptr;

  // A frame joins the ring just behind the hand: the last place it visits.
  void link(PageCache::Frame* f) {
    if (!hand) {
      f->prev = f->next = f;
      hand = f;
      return;
    }
    f->next = hand;
    f->prev = hand->prev;
    hand->prev->next = f;
    hand->prev = f;
  }
  void unlink(PageCache::Frame* f) {
    if (f->next == f) {
      hand = nullptr;
    } else {
      if (hand == f) hand = f->next;
      f->prev->next = f->next;
      f->next->prev = f->prev;
    }
    f->prev = f->next = nullptr;
  }
};

static CacheRegistry& registry() {
  static CacheRegistry r;
  return r;
}

void set_cache_budget(size_t bytes) { registry().budget = bytes; }
size_t cache_budget() { return registry().budget; }
size_t cache_bytes_in_use() { return registry().used; }

static uint64_t mix(uint64_t k) {
  k ^= k >> 33;
  k *= 0xff51afd7ed558ccdULL;
  k ^= k >> 33;
  return k;
}

PageCache::PageCache(size_t page_bytes) : page_bytes_(page_bytes) {
  table_.assign(64, Slot{0, nullptr});
  mask_ = 63;
}

PageCache::~PageCache() { clear(); }

PageCache::Frame* PageCache::lookup(uint64_t key) const {
  for (size_t i = mix(key) & mask_;; i = (i + 1) & mask_) {
    const Slot& s = table_[i];
    if (!s.frame) return nullptr;
    if (s.key == key) return s.frame;
  }
}

void PageCache::table_insert(Frame* f) {
  if ((count_ + 1) * 2 > table_.size()) grow();
  size_t i = mix(f->key) & mask_;
  while (table_[i].frame) i = (i + 1) & mask_;
  table_[i] = Slot{f->key, f};
  ++count_;
}

void PageCache::table_erase(uint64_t key) {
  size_t i = mix(key) & mask_;
  while (table_[i].frame && table_[i].key != key) i = (i + 1) & mask_;
  if (!table_[i].frame) return;
  // Backward shift: the entries after the hole that hashed before it move up.
  size_t hole = i;
  for (size_t j = (hole + 1) & mask_; table_[j].frame; j = (j + 1) & mask_) {
    size_t home = mix(table_[j].key) & mask_;
    bool between = hole <= j ? (home > hole && home <= j) : (home > hole || home <= j);
    if (!between) {
      table_[hole] = table_[j];
      hole = j;
    }
  }
  table_[hole] = Slot{0, nullptr};
  --count_;
}

void PageCache::grow() {
  std::vector<Slot> old;
  old.swap(table_);
  table_.assign(old.size() * 2, Slot{0, nullptr});
  mask_ = table_.size() - 1;
  count_ = 0;
  for (const Slot& s : old)
    if (s.frame) table_insert(s.frame);
}

void PageCache::link(Frame* f) { registry().link(f); }

void PageCache::unlink(Frame* f) { registry().unlink(f); }

PageCache::Frame* PageCache::insert(uint64_t key) {
  // The frame and its page in one block.
  void* mem = std::malloc(sizeof(Frame) + page_bytes_);
  if (!mem) std::abort();
  auto* f = new (mem) Frame;
  f->data = reinterpret_cast<uint8_t*>(f + 1);
  f->key = key;
  f->owner = this;
  table_insert(f);
  f->used = true;
  CacheRegistry& r = registry();
  r.link(f);
  r.used += page_bytes_;
  last_ = f;
  return f;
}

void PageCache::drop(Frame* f) {
  CacheRegistry& r = registry();
  if (f->dirty) --dirty_; else r.unlink(f);
  table_erase(f->key);
  r.used -= page_bytes_;
  if (last_ == f) last_ = nullptr;
  f->~Frame();
  std::free(f);
}

void PageCache::trim_all() {
  CacheRegistry& r = registry();
  // Only clean frames are on the ring.
  while (r.used > r.budget && r.hand) {
    Frame* f = r.hand;
    if (f->used) {
      f->used = false;
      r.hand = f->next;
    } else {
      f->owner->drop(f);
    }
  }
}

void PageCache::clear() {
  std::vector<Frame*> mine;
  mine.reserve(count_);
  for (const Slot& s : table_)
    if (s.frame) mine.push_back(s.frame);
  for (Frame* f : mine) drop(f);
  dirty_ = 0;
  last_ = nullptr;
}

void PageCache::reshape(size_t page_bytes) {
  clear();
  page_bytes_ = page_bytes;
}

std::vector<PageCache::Frame*> PageCache::dirty_frames() const {
  std::vector<Frame*> out;
  for (const Slot& s : table_)
    if (s.frame && s.frame->dirty) out.push_back(s.frame);
  return out;
}

}  // namespace rt::db

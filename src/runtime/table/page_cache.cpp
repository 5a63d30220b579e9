#include "runtime/table/page_cache.h"

#include <malloc.h>

#include <cstdlib>
#include <new>

namespace rt::db {

// The run's clean frames on one clock ring, and the memory budget.
struct CacheRegistry {
  size_t budget = kDefaultCacheBudget;
  size_t used = 0;  // bytes of page data held
  PageCache::Frame* hand = nullptr;
  // Frames of the usual size given up, kept for the next page: a page
  // evicted and another read is the common case once the budget is full.
  std::vector<void*> spare;
  static constexpr size_t kMaxSpare = (4u << 20) / kFrameBytes;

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

  // Clears the frame's used bit; answers whether it was set.
  static bool take_used(PageCache::Frame* f) {
    uintptr_t& e = f->owner->entry(f->key);
    bool was = e & PageCache::kUsed;
    e &= ~PageCache::kUsed;
    return was;
  }
};

// Never destroyed: tables still open when the program ends are closed by
// the work areas' own destruction, after this one's would have run.
static CacheRegistry& registry() {
  static CacheRegistry* r = new CacheRegistry;
  return *r;
}

void set_cache_budget(size_t bytes) { registry().budget = bytes; }
size_t cache_budget() { return registry().budget; }
size_t cache_bytes_in_use() { return registry().used; }

static size_t frame_size(size_t page_bytes) {
  size_t want = (sizeof(PageCache::Frame) + page_bytes + 63) & ~size_t(63);
  return want < kFrameBytes ? kFrameBytes : want;
}

PageCache::PageCache(size_t page_bytes) : page_bytes_(page_bytes), frame_bytes_(frame_size(page_bytes)) {}

PageCache::~PageCache() { clear(); }

void PageCache::link(Frame* f) { registry().link(f); }

void PageCache::unlink(Frame* f) { registry().unlink(f); }

PageCache::Frame* PageCache::insert(uint64_t key) {
  // The frame and its page in one block.
  CacheRegistry& r = registry();
  void* mem = nullptr;
  if (frame_bytes_ == kFrameBytes && !r.spare.empty()) {
    mem = r.spare.back();
    r.spare.pop_back();
  } else {
    mem = std::malloc(frame_bytes_);
    if (!mem) throw std::bad_alloc();
  }
  auto* f = new (mem) Frame;
  f->key = key;
  f->owner = this;
  uint64_t hi = key >> kChunkBits;
  if (hi >= dir_.size()) dir_.resize(hi + 1);
  if (!dir_[hi]) dir_[hi] = std::make_unique<uintptr_t[]>(kChunkMask + 1);  // zeroed
  dir_[hi][key & kChunkMask] = reinterpret_cast<uintptr_t>(f) | kUsed;
  ++count_;
  r.link(f);
  r.used += frame_bytes_;
  last_key_ = key;
  last_ = f;
  return f;
}

void PageCache::drop(Frame* f) {
  CacheRegistry& r = registry();
  if (f->dirty)
    --dirty_;
  else
    r.unlink(f);
  entry(f->key) = 0;
  --count_;
  r.used -= frame_bytes_;
  if (last_ == f) last_ = nullptr;
  f->~Frame();
  if (frame_bytes_ == kFrameBytes && r.spare.size() < CacheRegistry::kMaxSpare) {
    r.spare.push_back(f);
  } else {
    std::free(f);
  }
}

void PageCache::trim_all() {
  CacheRegistry& r = registry();
  // Only clean frames are on the ring.
  while (r.used > r.budget && r.hand) {
    Frame* f = r.hand;
    if (CacheRegistry::take_used(f)) {
      r.hand = f->next;
    } else {
      f->owner->drop(f);
    }
  }
}

void PageCache::clear() {
  size_t dropped = count_ * frame_bytes_;
  for (auto& chunk : dir_) {
    if (!chunk) continue;
    for (uint64_t i = 0; i <= kChunkMask; ++i)
      if (chunk[i]) drop(reinterpret_cast<Frame*>(chunk[i] & ~kUsed));
  }
  dir_.clear();
  dirty_ = 0;
  last_ = nullptr;
  // A large cache given up (a table closed): its pages go back to the
  // system rather than stay in the heap for pages of another size.
  if (dropped > (4u << 20)) {
    CacheRegistry& r = registry();
    for (void* m : r.spare) std::free(m);
    r.spare.clear();
    malloc_trim(0);
  }
}

void PageCache::reshape(size_t page_bytes) {
  clear();
  page_bytes_ = page_bytes;
  frame_bytes_ = frame_size(page_bytes);
}

std::vector<PageCache::Frame*> PageCache::dirty_frames() const {
  std::vector<Frame*> out;
  for (const auto& chunk : dir_) {
    if (!chunk) continue;
    for (uint64_t i = 0; i <= kChunkMask; ++i) {
      auto* f = reinterpret_cast<Frame*>(chunk[i] & ~kUsed);
      if (f && f->dirty) out.push_back(f);
    }
  }
  return out;
}

}  // namespace rt::db

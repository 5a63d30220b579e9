#include "runtime/table/page_cache.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <new>

namespace rt::db {

// Frames of the usual size in blocks of 2 MB backed by huge pages, for a
// large index: a seek through it then finds each page's address in the
// processor's few huge-page translations instead of missing the small-page
// ones at every level. A block gives its free slots to any cache; an empty
// block goes back to the system (one is kept for the next page). Where the
// system gives no such block, frames come from the heap as before.
class HugeBlocks {
 public:
  static constexpr size_t kBlockBytes = 2u << 20;
  static constexpr uint32_t kSlots = kBlockBytes / kFrameBytes;

  // A free slot of a block already made, or nullptr.
  void* take_free() {
    if (room_ < blocks_.size() && !blocks_[room_].free.empty()) return take(blocks_[room_]);
    for (size_t i = 0; i < blocks_.size(); ++i) {
      if (!blocks_[i].free.empty()) {
        room_ = i;
        return take(blocks_[i]);
      }
    }
    return nullptr;
  }

  // A slot of a new block, or nullptr when the system gives none.
  void* take_new() {
    // Twice the size, to cut an aligned block out of it.
    void* raw = mmap(nullptr, 2 * kBlockBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    auto start = reinterpret_cast<uintptr_t>(raw);
    uintptr_t base = (start + kBlockBytes - 1) & ~(uintptr_t(kBlockBytes) - 1);
    if (base > start) munmap(raw, base - start);
    if (uintptr_t tail = start + 2 * kBlockBytes - (base + kBlockBytes))
      munmap(reinterpret_cast<void*>(base + kBlockBytes), tail);
    madvise(reinterpret_cast<void*>(base), kBlockBytes, MADV_HUGEPAGE);
    Block b;
    b.base = reinterpret_cast<uint8_t*>(base);
    b.free.reserve(kSlots);
    for (uint32_t i = kSlots; i-- > 0;) b.free.push_back(static_cast<uint16_t>(i));  // low slots first
    blocks_.push_back(std::move(b));
    room_ = blocks_.size() - 1;
    return take(blocks_.back());
  }

  // Takes back a frame if it is a block's; an empty block leaves.
  bool give(void* mem) {
    auto* p = static_cast<uint8_t*>(mem);
    auto base = reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(p) & ~(uintptr_t(kBlockBytes) - 1));
    for (size_t i = 0; i < blocks_.size(); ++i) {
      Block& b = blocks_[i];
      if (b.base != base) continue;
      b.free.push_back(static_cast<uint16_t>((p - base) / kFrameBytes));
      if (b.free.size() == kSlots) {
        release_empty(1);
      } else if (room_ >= blocks_.size() || blocks_[room_].free.empty()) {
        room_ = i;
      }
      return true;
    }
    return false;
  }

  // Gives empty blocks back to the system, all but keep of them.
  void release_empty(size_t keep) {
    size_t kept = 0;
    for (size_t i = 0; i < blocks_.size();) {
      if (blocks_[i].free.size() == kSlots && kept++ >= keep) {
        munmap(blocks_[i].base, kBlockBytes);
        blocks_[i] = std::move(blocks_.back());
        blocks_.pop_back();
      } else {
        ++i;
      }
    }
    room_ = 0;
  }

 private:
  struct Block {
    uint8_t* base = nullptr;
    std::vector<uint16_t> free;  // slot numbers
  };
  static void* take(Block& b) {
    uint16_t slot = b.free.back();
    b.free.pop_back();
    return b.base + size_t(slot) * kFrameBytes;
  }

  std::vector<Block> blocks_;
  size_t room_ = 0;  // a block that may have a free slot
};

// The run's clean frames on one clock ring, and the memory budget.
struct CacheRegistry {
  size_t budget = kDefaultCacheBudget;
  size_t used = 0;  // bytes of page data held
  PageCache::Frame* hand = nullptr;
  // Frames of the usual size given up, kept for the next page: a page
  // evicted and another read is the common case once the budget is full.
  std::vector<void*> spare;
  static constexpr size_t kMaxSpare = (4u << 20) / kFrameBytes;
  HugeBlocks huge;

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

PageCache::PageCache(size_t page_bytes, bool huge_pages)
    : page_bytes_(page_bytes), frame_bytes_(frame_size(page_bytes)), huge_pages_(huge_pages) {}

PageCache::~PageCache() { clear(); }

void PageCache::link(Frame* f) { registry().link(f); }

void PageCache::unlink(Frame* f) { registry().unlink(f); }

PageCache::Frame* PageCache::insert(uint64_t key) {
  // The frame and its page in one block.
  CacheRegistry& r = registry();
  void* mem = nullptr;
  if (frame_bytes_ == kFrameBytes) {
    // Free room first, wherever it is; new blocks only for a large index.
    mem = r.huge.take_free();
    if (!mem && !r.spare.empty()) {
      mem = r.spare.back();
      r.spare.pop_back();
    }
    if (!mem && huge_pages_ && count_ >= kHugeAfter) mem = r.huge.take_new();
  }
  if (!mem) {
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
  if (frame_bytes_ == kFrameBytes && r.huge.give(f)) return;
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
    r.huge.release_empty(0);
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

#include "runtime/table/page_cache.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdlib>
#include <new>

namespace rt::db {

// Frames of the usual size come from blocks of 2 MB; those of the index
// caches from blocks that the system may back with huge pages: a seek
// through an index larger than the processor's caches then finds a leaf's
// address in the translation cache instead of walking the page tables for
// it (twice over on a virtual machine), which took as long as reading the
// leaf.
class FrameArena {
 public:
  void* take(bool huge) {
    for (Block& b : blocks_) {
      if (b.huge != huge) continue;
      if (!b.free.empty()) {
        uint16_t i = b.free.back();
        b.free.pop_back();
        return b.frame(i);
      }
      if (b.fresh < kPerBlock) return b.frame(b.fresh++);
    }
    // Twice the size, cut to an aligned block: huge pages need the
    // alignment.
    void* m = ::mmap(nullptr, 2 * kBlockBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) throw std::bad_alloc();
    auto* raw = static_cast<uint8_t*>(m);
    auto* base = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(raw) + kBlockBytes - 1) & ~(kBlockBytes - 1));
    if (base > raw) ::munmap(raw, static_cast<size_t>(base - raw));
    if (base + kBlockBytes < raw + 2 * kBlockBytes)
      ::munmap(base + kBlockBytes, static_cast<size_t>(raw + 2 * kBlockBytes - (base + kBlockBytes)));
    if (huge) ::madvise(base, kBlockBytes, MADV_HUGEPAGE);  // a hint: without it, pages of the usual size
    blocks_.push_back(Block{base, huge, 0, {}});
    Block& b = blocks_.back();
    return b.frame(b.fresh++);
  }

  // Two blocks no frame uses are kept for the next pages: a walk gives its
  // records read ahead back and reads on. Beyond that, and all of them
  // when a cache goes (a table closed), they go back to the system: a
  // block of huge pages is resident whole.
  void give(void* mem) {
    auto* base = reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(mem) & ~(kBlockBytes - 1));
    for (Block& b : blocks_) {
      if (b.base != base) continue;
      b.free.push_back(static_cast<uint16_t>((static_cast<uint8_t*>(mem) - base) / kFrameBytes));
      if (b.free.size() == b.fresh) release(kKeepEmpty);
      return;
    }
  }
  void release(size_t keep) {
    size_t empty = 0;
    for (size_t k = 0; k < blocks_.size();) {
      Block& b = blocks_[k];
      if (b.free.size() == b.fresh && ++empty > keep) {
        ::munmap(b.base, kBlockBytes);
        blocks_.erase(blocks_.begin() + static_cast<long>(k));
      } else {
        ++k;
      }
    }
  }

 private:
  static constexpr size_t kBlockBytes = 2u << 20;
  static constexpr uint32_t kPerBlock = kBlockBytes / kFrameBytes;
  static constexpr size_t kKeepEmpty = 2;
  struct Block {
    uint8_t* base;
    bool huge;
    uint32_t fresh = 0;          // frames handed out so far, from the start
    std::vector<uint16_t> free;  // of those, the ones given back
    void* frame(uint32_t i) const { return base + static_cast<size_t>(i) * kFrameBytes; }
  };
  std::vector<Block> blocks_;
};

// The run's clean frames on one clock ring, and the memory budget.
struct CacheRegistry {
  size_t budget = kDefaultCacheBudget;
  size_t used = 0;  // bytes of page data held
  PageCache::Frame* hand = nullptr;
  FrameArena arena;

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

PageCache::~PageCache() {
  clear();
  registry().arena.release(0);
}

void PageCache::link(Frame* f) { registry().link(f); }

void PageCache::unlink(Frame* f) { registry().unlink(f); }

PageCache::Frame* PageCache::insert(uint64_t key) {
  // The frame and its page in one block.
  CacheRegistry& r = registry();
  void* mem = nullptr;
  if (frame_bytes_ == kFrameBytes) {
    mem = r.arena.take(huge_pages_);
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
  if (frame_bytes_ == kFrameBytes) {
    r.arena.give(f);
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

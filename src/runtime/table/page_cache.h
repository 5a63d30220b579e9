// Bounded caches of equal-sized pages (NTX pages, runs of DBF records).
//
// Every cache of the run draws on one memory budget, and frames leave by
// one clock (a frame used since the hand last passed it gets another turn),
// whichever file they belong to: the index being sought gets the room the
// idle tables do not need, and the whole engine stays within the budget
// however many tables are open.
//
// A hit reads one word of the cache's directory and sets a bit in it; the
// frame itself is not touched until its page is read, so a seek through an
// index larger than the processor's caches waits for memory as little as
// it can.
//
// Frames handed out stay valid until the next trim(): the B-tree code holds
// several pages at once while it splits or merges, so eviction happens only
// between operations, when the engine calls trim(). Dirty frames are never
// dropped; their owner writes them first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace rt::db {

// The memory all page caches share, frames and all. With what the process
// needs besides, a run stays under 64 MB resident.
constexpr size_t kDefaultCacheBudget = 52u << 20;
// The usual frame: an index page with its search aid, or a run of records of
// about that size. Frames of one size are reused by any cache, so pages
// coming and going leave no holes in the heap.
constexpr size_t kFrameBytes = 1344;
void set_cache_budget(size_t bytes);
size_t cache_budget();
size_t cache_bytes_in_use();

class PageCache {
 public:
  struct Frame {
    uint64_t key = 0;
    bool dirty = false;
    // The owner gave the page back to its file's free space: it must not be
    // read as one in use until handed out again.
    bool freed = false;
    PageCache* owner = nullptr;
    Frame* prev = nullptr;  // the clock ring of clean frames (all caches)
    Frame* next = nullptr;
    // The page follows the frame.
    uint8_t* data() { return reinterpret_cast<uint8_t*>(this + 1); }
  };
  static const Frame* frame_of(const uint8_t* data) { return reinterpret_cast<const Frame*>(data) - 1; }

  // huge_pages: a cache that may grow large (an index); past a few
  // megabytes its frames come from blocks of huge pages (see
  // page_cache.cpp).
  explicit PageCache(size_t page_bytes, bool huge_pages = false);
  PageCache(const PageCache&) = delete;
  PageCache& operator=(const PageCache&) = delete;
  ~PageCache();

  size_t page_bytes() const { return page_bytes_; }
  // Room for the page in a frame of the usual size.
  static constexpr size_t usual_page_bytes() { return kFrameBytes - sizeof(Frame); }
  size_t size() const { return count_; }
  size_t dirty_count() const { return dirty_; }

  Frame* find(uint64_t key) {
    if (key == last_key_ && last_) return last_;
    uint64_t hi = key >> kChunkBits;
    if (hi >= dir_.size() || !dir_[hi]) return nullptr;
    uintptr_t& e = dir_[hi][key & kChunkMask];
    if (!e) return nullptr;
    e |= kUsed;
    last_key_ = key;
    last_ = reinterpret_cast<Frame*>(e & ~kUsed);
    return last_;
  }

  // A new frame for key (contents undefined); the key must not be cached.
  Frame* insert(uint64_t key);

  // A dirty frame leaves the clock until it is written.
  void mark_dirty(Frame* f) {
    if (!f->dirty) {
      f->dirty = true;
      ++dirty_;
      unlink(f);
    }
  }
  void mark_clean(Frame* f) {
    if (f->dirty) {
      f->dirty = false;
      --dirty_;
      link(f);
    }
  }

  void erase(uint64_t key) {
    if (Frame* f = lookup(key)) drop(f);
  }

  // Drops clean frames of every cache, by the clock, until the budget is
  // kept.
  static void trim_all();
  // Forgets every frame of this cache, dirty ones included.
  void clear();
  // Changes the page size; forgets every frame.
  void reshape(size_t page_bytes);

  std::vector<Frame*> dirty_frames() const;

 private:
  friend struct CacheRegistry;
  static constexpr unsigned kChunkBits = 10;
  static constexpr uint64_t kChunkMask = (1u << kChunkBits) - 1;
  static constexpr uintptr_t kUsed = 1;  // in a directory entry: used since the hand passed

  Frame* lookup(uint64_t key) const {
    uint64_t hi = key >> kChunkBits;
    if (hi >= dir_.size() || !dir_[hi]) return nullptr;
    return reinterpret_cast<Frame*>(dir_[hi][key & kChunkMask] & ~kUsed);
  }
  uintptr_t& entry(uint64_t key) { return dir_[key >> kChunkBits][key & kChunkMask]; }
  void link(Frame* f);
  void unlink(Frame* f);
  void drop(Frame* f);

  // Frames a cache holds before it takes new blocks of huge pages: a small
  // index stays in the heap, where a first read costs least.
  static constexpr size_t kHugeAfter = 4096;

  size_t page_bytes_;
  size_t frame_bytes_;
  bool huge_pages_;
  size_t count_ = 0;
  size_t dirty_ = 0;
  uint64_t last_key_ = 0;
  Frame* last_ = nullptr;
  // Frames by key (page or block numbers, so dense) in a two-level table: a
  // small directory of chunks of 1,024 tagged pointers, made on demand.
  std::vector<std::unique_ptr<uintptr_t[]>> dir_;
};

}  // namespace rt::db

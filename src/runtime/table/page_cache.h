// Bounded caches of equal-sized pages (NTX pages, runs of DBF records).
//
// Every cache of the run draws on one memory budget, and frames leave by
// one clock (a frame used since the hand last passed it gets another turn),
// whichever file they belong to: the index being sought gets the room the
// idle tables do not need, and the whole engine stays within the budget
// however many tables are open. A hit only sets a flag.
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

class PageCache;

// The memory all page caches share (bytes of page data).
constexpr size_t kDefaultCacheBudget = 40u << 20;
void set_cache_budget(size_t bytes);
size_t cache_budget();
size_t cache_bytes_in_use();

class PageCache {
 public:
  struct Frame {
    uint64_t key = 0;
    bool dirty = false;
    uint8_t* data = nullptr;
    bool used = false;  // since the clock hand last passed
    PageCache* owner = nullptr;
    Frame* prev = nullptr;  // the clock ring of clean frames (all caches)
    Frame* next = nullptr;
  };

  explicit PageCache(size_t page_bytes);
  PageCache(const PageCache&) = delete;
  PageCache& operator=(const PageCache&) = delete;
  ~PageCache();

  size_t page_bytes() const { return page_bytes_; }
  size_t size() const { return count_; }
  size_t dirty_count() const { return dirty_; }

  Frame* find(uint64_t key) {
    if (last_ && last_->key == key) return last_;
    Frame* f = lookup(key);
    if (f) {
      f->used = true;
      last_ = f;
    }
    return f;
  }

  // A new frame for key (contents undefined); the key must not be cached.
  Frame* insert(uint64_t key);

  // A dirty frame leaves the eviction list until it is written.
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

  // Drops clean frames of every cache, least recently used first, until
  // the budget is kept.
  static void trim_all();
  // Forgets every frame of this cache, dirty ones included.
  void clear();
  // Changes the page size; forgets every frame.
  void reshape(size_t page_bytes);

  std::vector<Frame*> dirty_frames() const;

 private:
  friend struct CacheRegistry;
  Frame* lookup(uint64_t key) const;
  void table_insert(Frame* f);
  void table_erase(uint64_t key);
  void grow();
  void link(Frame* f);
  void unlink(Frame* f);
  void drop(Frame* f);

  size_t page_bytes_;
  size_t count_ = 0;
  size_t dirty_ = 0;
  Frame* last_ = nullptr;
  // Open addressing, linear probing; an empty slot has no frame. The key
  // sits beside the pointer so that a probe touches one cache line.
  struct Slot {
    uint64_t key;
    Frame* frame;
  };
  std::vector<Slot> table_;
  size_t mask_ = 0;
};

}  // namespace rt::db

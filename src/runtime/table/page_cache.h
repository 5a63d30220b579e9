// A bounded cache of equal-sized pages (NTX pages, runs of DBF records),
// least recently used first out.
//
// Frames handed out stay valid until the next trim(): the B-tree code holds
// several pages at once while it splits or merges, so eviction happens only
// between operations, when the engine calls trim(). Dirty frames are never
// dropped by trim(); their owner writes them first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace rt::db {

class PageCache {
 public:
  struct Frame {
    uint64_t key = 0;
    bool dirty = false;
    uint8_t* data = nullptr;
    Frame* prev = nullptr;  // towards most recently used
    Frame* next = nullptr;  // towards least recently used
  };

  PageCache(size_t page_bytes, size_t capacity) : page_bytes_(page_bytes), capacity_(capacity) {}
  PageCache(const PageCache&) = delete;
  PageCache& operator=(const PageCache&) = delete;
  ~PageCache() { clear(); }

  size_t page_bytes() const { return page_bytes_; }
  size_t size() const { return map_.size(); }
  size_t capacity() const { return capacity_; }
  void set_capacity(size_t pages) { capacity_ = pages; }
  // New page size and capacity; forgets every frame.
  void reshape(size_t page_bytes, size_t capacity) {
    clear();
    page_bytes_ = page_bytes;
    capacity_ = capacity;
  }
  size_t dirty_count() const { return dirty_; }

  Frame* find(uint64_t key) {
    if (last_ && last_->key == key) return last_;
    auto it = map_.find(key);
    if (it == map_.end()) return nullptr;
    touch(it->second);
    last_ = it->second;
    return it->second;
  }

  // A new frame for key (contents undefined); the key must not be cached.
  Frame* insert(uint64_t key) {
    Frame* f = spare_.empty() ? new_frame() : take_spare();
    f->key = key;
    f->dirty = false;
    map_.emplace(key, f);
    link_front(f);
    last_ = f;
    return f;
  }

  void mark_dirty(Frame* f) {
    if (!f->dirty) {
      f->dirty = true;
      ++dirty_;
    }
  }
  void mark_clean(Frame* f) {
    if (f->dirty) {
      f->dirty = false;
      --dirty_;
    }
  }

  // Drops clean frames, least recently used first, down to the capacity.
  void trim() {
    Frame* f = tail_;
    while (map_.size() > capacity_ && f) {
      Frame* prev = f->prev;
      if (!f->dirty) drop(f);
      f = prev;
    }
  }

  void erase(uint64_t key) {
    auto it = map_.find(key);
    if (it != map_.end()) drop(it->second);
  }

  // Forgets every frame, dirty ones included.
  void clear() {
    while (tail_) drop(tail_);
    spare_.clear();
    blocks_.clear();
    dirty_ = 0;
  }

  template <class F>
  void for_each(F&& fn) {
    for (Frame* f = head_; f; f = f->next) fn(f);
  }

  std::vector<Frame*> dirty_frames() {
    std::vector<Frame*> out;
    for (Frame* f = head_; f; f = f->next)
      if (f->dirty) out.push_back(f);
    return out;
  }

 private:
  Frame* new_frame() {
    auto holder = std::make_unique<Holder>();
    holder->bytes = std::make_unique<uint8_t[]>(page_bytes_);
    holder->frame.data = holder->bytes.get();
    Frame* f = &holder->frame;
    blocks_.push_back(std::move(holder));
    return f;
  }
  Frame* take_spare() {
    Frame* f = spare_.back();
    spare_.pop_back();
    return f;
  }
  void touch(Frame* f) {
    if (head_ == f) return;
    unlink(f);
    link_front(f);
  }
  void link_front(Frame* f) {
    f->prev = nullptr;
    f->next = head_;
    if (head_) head_->prev = f;
    head_ = f;
    if (!tail_) tail_ = f;
  }
  void unlink(Frame* f) {
    if (f->prev) f->prev->next = f->next; else head_ = f->next;
    if (f->next) f->next->prev = f->prev; else tail_ = f->prev;
    f->prev = f->next = nullptr;
  }
  void drop(Frame* f) {
    if (f->dirty) --dirty_;
    f->dirty = false;
    unlink(f);
    map_.erase(f->key);
    if (last_ == f) last_ = nullptr;
    spare_.push_back(f);
  }

  struct Holder {
    Frame frame;
    std::unique_ptr<uint8_t[]> bytes;
  };

  size_t page_bytes_;
  size_t capacity_;
  size_t dirty_ = 0;
  std::unordered_map<uint64_t, Frame*> map_;
  std::vector<std::unique_ptr<Holder>> blocks_;
  std::vector<Frame*> spare_;
  Frame* head_ = nullptr;
  Frame* tail_ = nullptr;
  Frame* last_ = nullptr;
};

}  // namespace rt::db

#include "runtime/table/ntx_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "runtime/table/key_compare.h"
#include "runtime/table/locks.h"
#include "runtime/table/ntx_search.h"
#include "runtime/table/table_error.h"

namespace rt::db {

NtxFile::NtxFile(std::unique_ptr<io::File> file, std::string display)
    : file_(std::move(file)), display_(std::move(display)), cache_(kNtxPageSize, true) {}

NtxFile::~NtxFile() {
  if (locked_) file_->unlock(locks::kIndexByte, 1);
}

std::unique_ptr<NtxFile> NtxFile::open(const std::string& display, const std::string& path, bool exclusive) {
  for (int attempt = 0;; ++attempt) {
    int err = 0;
    auto file = io::open_file(path, false, false, &err);
    if (!file) fail_open(display, err, err == ENOENT ? "index file not found" : "index file cannot be opened");
    int rc = locks::hold_open(*file, exclusive);
    if (rc == EAGAIN)
      fail_open(display, EACCES,
                exclusive ? "index file in use by another station" : "index file is being written by another station");
    if (rc != 0) fail_open(display, rc, "index file cannot be locked");
    // Another station may have written the file anew between our open and
    // our lock; then the name leads to a new file and this one is stale.
    if (!file->still_named(path) && attempt < 5) continue;
    return attach(std::move(file), display, path);
  }
}

std::unique_ptr<NtxFile> NtxFile::attach(std::unique_ptr<io::File> file, const std::string& display,
                                         const std::string& path) {
  std::unique_ptr<NtxFile> ntx(new NtxFile(std::move(file), display));
  ntx->path_ = path;
  ntx->read_header();
  return ntx;
}

void NtxFile::check_named() {
  if (!path_.empty() && !file_->still_named(path_)) fail_replaced(display_, path_, "index file");
}

void NtxFile::corrupt(const std::string& why) {
  damaged_ = true;
  fail_damaged(display_, kSubIndexCorrupt, "damaged index: " + why);
}

void NtxFile::load_header_page(uint8_t* buf) {
  size_t got = 0;
  int rc = file_->read_at(buf, kNtxPageSize, 0, &got);
  if (rc != 0) fail_read(display_, rc, "index file cannot be read");
  if (got < kNtxPageSize) corrupt("file shorter than its header");
  // The size after the header: a writer adds its pages before the header
  // that points to them.
  uint64_t size = 0;
  rc = file_->size(&size);
  if (rc != 0) fail_read(display_, rc, "index file cannot be read");
  end_ = size - size % kNtxPageSize;
}

void NtxFile::read_header() {
  uint8_t buf[kNtxPageSize];
  load_header_page(buf);
  NtxHeader h;
  std::string why = parse_ntx_header(buf, end_, &h);
  if (!why.empty()) corrupt(why);
  header_ = std::move(h);
  geo_.key_size = header_.key_size;
  geo_.item_size = header_.item_size;
  geo_.max_items = header_.max_items;
  half_ = geo_.max_items / 2;
  cache_.reshape(kNtxPageSize + ntx_aid_bytes(geo_));
  cur_key_.assign(geo_.key_size, ' ');
  prev_key_.assign(geo_.key_size, ' ');
}

void NtxFile::refresh() {
  if (has_changes()) return;  // this open is the writer; its pages are the truth
  uint8_t buf[kNtxPageSize];
  load_header_page(buf);
  NtxHeader h;
  std::string why = parse_ntx_header(buf, end_, &h);
  if (!why.empty()) corrupt(why);
  if (h.key_size != header_.key_size || h.max_items != header_.max_items) corrupt("index was rebuilt with another key");
  if (h.version != header_.version || h.root != header_.root || h.free_head != header_.free_head) {
    cache_.clear();
    ++gen_;
    stack_.clear();
  }
  header_ = std::move(h);
}

void NtxFile::lock(bool for_write) {
  if (!shared_ || locked_) return;
  int rc = locks::wait_brief(*file_, locks::kIndexByte, 1, for_write ? io::LockKind::Write : io::LockKind::Read);
  if (rc == EAGAIN) {
    if (for_write) fail_write(display_, EACCES, "index held by another station");
    fail_read(display_, EACCES, "index held by another station");
  }
  if (rc != 0) fail_read(display_, rc, "index cannot be locked");
  locked_ = true;
}

void NtxFile::unlock() {
  if (!locked_) return;
  file_->unlock(locks::kIndexByte, 1);
  locked_ = false;
}

const uint8_t* NtxFile::page(uint32_t off) {
  if (auto* f = cache_.find(off / kNtxPageSize)) return f->data();
  if (off < kNtxPageSize || off % kNtxPageSize != 0 || off + static_cast<uint64_t>(kNtxPageSize) > end_)
    corrupt("page pointer outside the file");
  PageCache::Frame* f = cache_.insert(off / kNtxPageSize);
  size_t got = 0;
  int rc = file_->read_at(f->data(), kNtxPageSize, off, &got);
  if (rc != 0 || got < kNtxPageSize) {
    cache_.erase(off / kNtxPageSize);
    if (rc != 0) fail_read(display_, rc, "index page cannot be read");
    corrupt("page beyond the end of the file");
  }
  std::string why = check_ntx_page(f->data(), header_, end_);
  if (!why.empty()) {
    cache_.erase(off / kNtxPageSize);
    corrupt(why);
  }
  NtxSearch::invalidate(f->data() + kNtxPageSize);
  return f->data();
}

const uint8_t* NtxFile::enter(uint32_t off) {
  const uint8_t* p = page(off);
  // A page given back still reads as a page (no keys, its link to the next
  // free page in a child pointer): a parent still points to it. Only the
  // root of an empty tree has no keys.
  if (PageCache::frame_of(p)->freed) corrupt("page in use and free at once");
  if (get_u16(p) == 0 && off != header_.root) corrupt("empty page inside the tree");
  return p;
}

uint8_t* NtxFile::page_mut(uint32_t off, bool keep_aid) {
  page(off);
  PageCache::Frame* f = cache_.find(off / kNtxPageSize);
  cache_.mark_dirty(f);
  if (!keep_aid) NtxSearch::invalidate(f->data() + kNtxPageSize);
  return f->data();
}

NtxSearch NtxFile::search(uint32_t off, bool whole) {
  const uint8_t* p = enter(off);
  ntx_prefetch(p, geo_);
  if (whole)
    for (uint32_t at = 128; at < kNtxPageSize; at += 64) __builtin_prefetch(p + at);
  return NtxSearch(p, const_cast<uint8_t*>(p) + kNtxPageSize, geo_);
}

uint32_t NtxFile::alloc_page() {
  uint32_t off;
  if (header_.free_head != 0) {
    off = header_.free_head;
    if (off < kNtxPageSize || off % kNtxPageSize != 0 || off + static_cast<uint64_t>(kNtxPageSize) > end_)
      corrupt("free page outside the file");
    // A free page is not a tree page and is read without the page checks.
    // One this open has read as a tree page is both: handing it out would
    // overwrite keys in use. So is one with keys.
    PageCache::Frame* f = cache_.find(off / kNtxPageSize);
    if (f && !f->freed) corrupt("page in use and free at once");
    if (!f) {
      f = cache_.insert(off / kNtxPageSize);
      size_t got = 0;
      int rc = file_->read_at(f->data(), kNtxPageSize, off, &got);
      if (rc != 0 || got < kNtxPageSize) {
        cache_.erase(off / kNtxPageSize);
        if (rc != 0) fail_read(display_, rc, "index page cannot be read");
        corrupt("free page beyond the end of the file");
      }
    }
    const uint8_t* p = f->data();
    const uint32_t link_at = get_u16(p + 2);
    const char* why = nullptr;
    if (get_u16(p) != 0)
      why = "page in use and free at once";
    else if (link_at < geo_.slots_base() || (link_at - geo_.slots_base()) % geo_.item_size != 0 ||
             (link_at - geo_.slots_base()) / geo_.item_size > geo_.max_items)
      why = "free page without its link";
    if (why) {
      if (!f->freed) cache_.erase(off / kNtxPageSize);
      corrupt(why);
    }
    const uint32_t next = get_u32(p + link_at);
    if (next != 0 &&
        (next < kNtxPageSize || next % kNtxPageSize != 0 || next + static_cast<uint64_t>(kNtxPageSize) > end_))
      corrupt("free page chain leaves the file");
    header_.free_head = next;
    f->freed = false;
    cache_.mark_dirty(f);
  } else {
    off = static_cast<uint32_t>(end_);
    end_ += kNtxPageSize;
    cache_.mark_dirty(cache_.insert(off / kNtxPageSize));
  }
  header_dirty_ = true;
  uint8_t* data = cache_.find(off / kNtxPageSize)->data();
  NtxPage(data, geo_).init();
  NtxSearch::invalidate(data + kNtxPageSize);
  return off;
}

void NtxFile::free_page(uint32_t off) {
  // In the host runtime's layout, so that either can take it again: no
  // keys, a fresh offset table, the link in the child pointer of slot 0.
  NtxPage p(page_mut(off), geo_);
  p.init();
  p.set_left(0, header_.free_head);
  cache_.find(off / kNtxPageSize)->freed = true;
  header_.free_head = off;
  header_dirty_ = true;
}

void NtxFile::flush() {
  if (!has_changes()) return;
  if (damaged_) corrupt("changes to a damaged index");
  bool took_lock = false;
  if (shared_ && !locked_) {
    lock(true);
    took_lock = true;
  }
  struct Release {
    NtxFile* self;
    bool on;
    ~Release() {
      if (on) self->unlock();
    }
  } release{this, took_lock};

  uint64_t disk_end = 0;
  if (int rc = file_->size(&disk_end); rc != 0) fail_write(display_, rc, "index file cannot be written");
  std::vector<PageCache::Frame*> dirty = cache_.dirty_frames();
  std::sort(dirty.begin(), dirty.end(), [](auto* a, auto* b) { return a->key < b->key; });
  // New pages first: a full disk then fails before any page the tree on
  // disk uses has changed.
  const uint64_t disk_pages = disk_end / kNtxPageSize;
  std::stable_partition(dirty.begin(), dirty.end(), [&](auto* f) { return f->key >= disk_pages; });
  std::vector<uint8_t> run;
  size_t i = 0;
  while (i < dirty.size()) {
    size_t j = i + 1;
    while (j < dirty.size() && dirty[j]->key == dirty[j - 1]->key + 1 && j - i < 256) ++j;
    run.resize((j - i) * kNtxPageSize);
    for (size_t k = i; k < j; ++k) std::memcpy(run.data() + (k - i) * kNtxPageSize, dirty[k]->data(), kNtxPageSize);
    int rc = file_->write_at(run.data(), run.size(), dirty[i]->key * kNtxPageSize);
    if (rc != 0) fail_write(display_, rc, "index file cannot be written");
    for (size_t k = i; k < j; ++k) cache_.mark_clean(dirty[k]);
    i = j;
  }
  header_.version = static_cast<uint16_t>(header_.version + 1);
  uint8_t buf[kNtxPageSize];
  encode_ntx_header(header_, buf);
  int rc = file_->write_at(buf, kNtxPageSize, 0);
  if (rc != 0) fail_write(display_, rc, "index file cannot be written");
  header_dirty_ = false;
}

void NtxFile::sync() {
  if (int rc = file_->sync(); rc != 0) fail_write(display_, rc, "index file cannot be written to disk");
}

void NtxFile::trim() {
  // Changes held back may take a quarter of the budget; then they are
  // written so that their pages can go.
  if (cache_.dirty_count() * kNtxPageSize > cache_budget() / 4) flush();
  PageCache::trim_all();
}

void NtxFile::discard() {
  cache_.clear();
  header_dirty_ = false;
  ++gen_;
  stack_.clear();
  try {
    read_header();
  } catch (const TableFault&) {
    damaged_ = true;
  }
}

void NtxFile::reload() {
  cache_.clear();
  header_dirty_ = false;
  damaged_ = false;
  ++gen_;
  stack_.clear();
  read_header();
}

// ---- Cursor ------------------------------------------------------------------

void NtxFile::push_to(std::vector<Step>& path, uint32_t off, int idx) {
  if (path.size() >= static_cast<size_t>(kNtxMaxDepth)) corrupt("tree deeper than possible (a loop)");
  for (const Step& s : path)
    if (s.off == off) corrupt("page reached twice");
  path.push_back({off, idx});
}

namespace {

// Entries (items: child, record, key) by their keys alone.
int compare_item_keys(const uint8_t* a, const uint8_t* b, uint32_t key_size) {
  return compare_keys(a + 8, b + 8, key_size);
}

}  // namespace

void NtxFile::within(const NtxPage& p, const Bounds& b) {
  // The page's own keys are in order (checked as it was read): its first
  // and last bound them all.
  const int n = p.n();
  if (n == 0) return;
  if ((b.low && compare_item_keys(p.item(0), b.low, geo_.key_size) < 0) ||
      (b.high && compare_item_keys(p.item(n - 1), b.high, geo_.key_size) > 0))
    corrupt("keys outside the bounds of their parent page");
}

void NtxFile::narrow(const NtxPage& p, int idx, Bounds* b) {
  // The separators a descent goes down between must lie inside the bounds
  // it came with; those of the page it passes by are not read. The two are
  // in order on their page, so each is compared on its far side only.
  const int n = p.n();
  const uint8_t* low = idx > 0 ? p.item(idx - 1) : nullptr;
  const uint8_t* high = idx < n ? p.item(idx) : nullptr;
  const uint8_t* first = low ? low : high;
  const uint8_t* last = high ? high : low;
  if (!first) return;
  if ((b->low && compare_item_keys(first, b->low, geo_.key_size) < 0) ||
      (b->high && compare_item_keys(last, b->high, geo_.key_size) > 0))
    corrupt("keys outside the bounds of their parent page");
  if (low) b->low = low;
  if (high) b->high = high;
}

void NtxFile::descend_after(const uint8_t* key, std::vector<Step>& path) {
  uint32_t off = header_.root;
  Bounds b;
  for (;;) {
    NtxSearch s = search(off, path.size() + 1 >= levels_);
    const int hi = s.upper_bound(key);
    push_to(path, off, hi);
    const uint32_t child = s.child(hi);
    if (child == 0) {
      within(s.page(), b);
      return;
    }
    narrow(s.page(), hi, &b);
    off = child;
  }
}

void NtxFile::descend_before(const uint8_t* key, size_t len, std::vector<Step>& path) {
  uint32_t off = header_.root;
  Bounds b;
  for (;;) {
    NtxSearch s = search(off, path.size() + 1 >= levels_);
    const int lo = s.lower_bound(key, static_cast<uint32_t>(len));
    push_to(path, off, lo);
    const uint32_t child = s.child(lo);
    if (child == 0) {
      within(s.page(), b);
      break;
    }
    narrow(s.page(), lo, &b);
    off = child;
  }
  levels_ = path.size();
  advance(path);
}

bool NtxFile::find_entry(const uint8_t* key, uint32_t rec, std::vector<Step>& path) {
  descend_before(key, geo_.key_size, path);
  EqualRun& seen = scan_;
  seen.clear();
  while (!path.empty()) {
    const Step& s = path.back();
    const NtxPage p(const_cast<uint8_t*>(page(s.off)), geo_);
    const int c = compare_keys(p.key(s.idx), key, geo_.key_size);
    if (c > 0) return false;
    // The walk from the first key not below this one met a smaller key.
    if (c < 0) corrupt("entries out of order");
    if (p.rec(s.idx) == rec) return true;
    if (!seen.add(p.rec(s.idx))) corrupt("the same entry met twice");
    step_on(path);
  }
  return false;
}

bool NtxFile::entry_before(const std::vector<Step>& path, const uint8_t* key, uint32_t rec) {
  // The entries just before the place, on the leaf and then the separator
  // the walk meets going back up; a run of equal keys that goes on past
  // them is scanned from its start.
  const Step& leaf = path.back();
  const NtxPage p(const_cast<uint8_t*>(page(leaf.off)), geo_);
  for (int i = leaf.idx - 1; i >= 0; --i) {
    if (compare_keys(p.key(i), key, geo_.key_size) != 0) return false;
    if (p.rec(i) == rec) return true;
  }
  for (size_t l = path.size() - 1; l-- > 0;) {
    if (path[l].idx == 0) continue;
    const NtxPage up(const_cast<uint8_t*>(page(path[l].off)), geo_);
    if (compare_keys(up.key(path[l].idx - 1), key, geo_.key_size) != 0) return false;
    std::vector<Step> scan;
    return find_entry(key, rec, scan);
  }
  return false;
}

NtxFile::Bounds NtxFile::bounds_of(const std::vector<Step>& path, int level) {
  Bounds b;
  for (int l = 0; l < level; ++l) narrow(NtxPage(const_cast<uint8_t*>(page(path[l].off)), geo_), path[l].idx, &b);
  return b;
}

void NtxFile::descend_leftmost(std::vector<Step>& path, uint32_t off) {
  for (;;) {
    push_to(path, off, 0);
    NtxPage p(const_cast<uint8_t*>(enter(off)), geo_);
    uint32_t child = p.left(0);
    if (child == 0) return;
    off = child;
  }
}

void NtxFile::descend_rightmost(std::vector<Step>& path, uint32_t off) {
  for (;;) {
    NtxPage p(const_cast<uint8_t*>(enter(off)), geo_);
    int n = p.n();
    push_to(path, off, n);
    uint32_t child = p.left(n);
    if (child == 0) return;
    off = child;
  }
}

bool NtxFile::advance(std::vector<Step>& path) {
  while (!path.empty()) {
    Step& s = path.back();
    NtxPage p(const_cast<uint8_t*>(page(s.off)), geo_);
    if (s.idx < p.n()) return true;
    path.pop_back();
  }
  return false;
}

bool NtxFile::retreat(std::vector<Step>& path) {
  while (!path.empty()) {
    Step& s = path.back();
    if (s.idx > 0) {
      --s.idx;
      return true;
    }
    path.pop_back();
  }
  return false;
}

bool NtxFile::step_on(std::vector<Step>& path) {
  Step& s = path.back();
  NtxPage p(const_cast<uint8_t*>(page(s.off)), geo_);
  s.idx += 1;
  uint32_t child = p.left(s.idx);
  if (child != 0) descend_leftmost(path, child);
  return advance(path);
}

void NtxFile::set_current() {
  const Step& s = stack_.back();
  NtxPage p(const_cast<uint8_t*>(page(s.off)), geo_);
  std::memcpy(cur_key_.data(), p.key(s.idx), geo_.key_size);
  cur_rec_ = p.rec(s.idx);
}

bool NtxFile::settle(bool forward) {
  bool ok = forward ? advance(stack_) : retreat(stack_);
  cursor_gen_ = gen_;
  if (!ok) {
    have_prev_entry_ = false;
    return false;
  }
  const uint32_t before_rec = cur_rec_;
  const bool check = have_prev_entry_;
  if (check) prev_key_.swap(cur_key_);
  set_current();
  int c = 1;
  if (check) {
    c = compare_keys(cur_key_.data(), prev_key_.data(), geo_.key_size);
    // A greater key before a smaller one: a page out of order, or a walk
    // that went back (a loop).
    if (forward ? c < 0 : c > 0) corrupt("entries out of order");
  }
  // Equal keys come in any record order, so a run is told from a loop by
  // its records: none may come twice.
  if (c != 0 || forward != run_forward_) {
    run_.clear();
    run_forward_ = forward;
    if (c == 0) run_.add(before_rec);
  }
  if (!run_.add(cur_rec_)) corrupt("the same entry met twice");
  have_prev_entry_ = true;
  return true;
}

bool NtxFile::first() {
  stack_.clear();
  have_prev_entry_ = false;
  descend_leftmost(stack_, header_.root);
  return settle(true);
}

bool NtxFile::last() {
  stack_.clear();
  have_prev_entry_ = false;
  descend_rightmost(stack_, header_.root);
  return settle(false);
}

bool NtxFile::next() {
  if (stack_.empty()) return false;
  Step& s = stack_.back();
  NtxPage p(const_cast<uint8_t*>(page(s.off)), geo_);
  s.idx += 1;
  uint32_t child = p.left(s.idx);
  if (child != 0) descend_leftmost(stack_, child);
  return settle(true);
}

bool NtxFile::prev() {
  if (stack_.empty()) return false;
  Step& s = stack_.back();
  NtxPage p(const_cast<uint8_t*>(page(s.off)), geo_);
  uint32_t child = p.left(s.idx);
  if (child != 0) descend_rightmost(stack_, child);
  return settle(false);
}
void NtxFile::peek_records(size_t n, std::vector<uint32_t>* out) {
  if (stack_.empty()) return;
  // The in-order walk of next(), on a copy of the path and without the
  // keys: only the record numbers are wanted.
  std::vector<Step> path = stack_;
  const bool damaged = damaged_;
  out->push_back(cur_rec_);
  try {
    while (out->size() < n) {
      Step& s = path.back();
      s.idx += 1;
      uint32_t child = NtxPage(const_cast<uint8_t*>(page(s.off)), geo_).left(s.idx);
      while (child != 0 && path.size() < static_cast<size_t>(kNtxMaxDepth)) {
        path.push_back({child, 0});
        child = NtxPage(const_cast<uint8_t*>(enter(child)), geo_).left(0);
      }
      while (!path.empty() && path.back().idx >= NtxPage(const_cast<uint8_t*>(page(path.back().off)), geo_).n())
        path.pop_back();
      if (path.empty()) break;
      Step& at = path.back();
      const NtxPage p(const_cast<uint8_t*>(page(at.off)), geo_);
      out->push_back(p.rec(at.idx));
      // On a leaf the entries that follow are the walk's next ones.
      if (p.left(0) == 0) {
        const size_t want = n - out->size();
        const int end = static_cast<int>(std::min(static_cast<size_t>(p.n()), static_cast<size_t>(at.idx) + 1 + want));
        for (++at.idx; at.idx < end; ++at.idx) out->push_back(p.rec(at.idx));
        --at.idx;
      }
    }
  } catch (const TableFault&) {
  }
  damaged_ = damaged;
}

bool NtxFile::seek_prefix(const uint8_t* key, size_t len) {
  stack_.clear();
  have_prev_entry_ = false;
  if (len > geo_.key_size) len = geo_.key_size;
  descend_before(key, len, stack_);
  return settle(true);
}

bool NtxFile::seek_entry(const uint8_t* key, uint32_t rec) {
  stack_.clear();
  have_prev_entry_ = false;
  find_entry(key, rec, stack_);
  return settle(true);
}

}  // namespace rt::db

// Writing a whole index at once from sorted entries: the tree is laid out
// bottom-up, children before their parent, so the file is written front to
// back in large runs, and every page but the root holds about as many keys
// as its siblings (never fewer than half a page).
#include <cstring>
#include <vector>

#include "runtime/system/busy.h"
#include "runtime/table/key_sort.h"
#include "runtime/table/ntx_file.h"
#include "runtime/table/table_error.h"

namespace rt::db {
namespace {

// Where the entries come from, in key order: each fills an item's record
// number and key (bytes 4 on) for a place in that order.
struct FlatEntries {
  const uint8_t* entries;
  size_t key_size;
  void fill(size_t pos, uint8_t* item) const {
    const uint8_t* e = entries + pos * (key_size + 4);
    const uint8_t* r = e + key_size;
    put_u32(item + 4, (uint32_t{r[0]} << 24) | (uint32_t{r[1]} << 16) | (uint32_t{r[2]} << 8) | r[3]);
    std::memcpy(item + 8, e, key_size);
  }
  void prefetch(size_t) const {}
};

struct SortedRefs {
  const KeyRef* items;
  const SplitKeys& keys;
  size_t count;
  void fill(size_t pos, uint8_t* item) const {
    const KeyRef& k = items[pos];
    put_u32(item + 4, k.ref + 1);
    uint8_t* key = item + 8;
    std::memcpy(key, keys.prefix, keys.prefix_size);
    const uint64_t head = __builtin_bswap64(k.head);
    std::memcpy(key + keys.prefix_size, &head, keys.head_width());
    const size_t tw = keys.tail_width();
    if (tw) std::memcpy(key + keys.prefix_size + 8, keys.tails + static_cast<size_t>(k.ref) * tw, tw);
  }
  // The tails are read in key order, which is no order in memory: ask for
  // them a little ahead.
  void prefetch(size_t pos) const {
    const size_t tw = keys.tail_width();
    if (pos < count && tw) __builtin_prefetch(keys.tails + static_cast<size_t>(items[pos].ref) * tw);
  }
};

template <class Source>
class TreeWriter {
 public:
  TreeWriter(io::File& file, const std::string& display, const NtxGeometry& geo, const Source& source)
      : file_(file), display_(display), geo_(geo), source_(source) {
    buf_.reserve(kRun);
  }

  uint32_t build(size_t lo, size_t hi, int height) {
    size_t count = hi - lo;
    if (height == 1) return write_page(lo, count, nullptr, nullptr);
    uint64_t child_cap = capacity(height - 1);
    size_t children = static_cast<size_t>((count + 1 + child_cap) / (child_cap + 1));
    if (children < 2) children = 2;
    if (children > count + 1) children = count + 1;
    size_t in_children = count - (children - 1);
    size_t base = in_children / children, extra = in_children % children;
    std::vector<uint32_t> lefts(children);
    std::vector<size_t> seps;
    size_t pos = lo;
    for (size_t c = 0; c < children; ++c) {
      size_t n = base + (c < extra ? 1 : 0);
      lefts[c] = build(pos, pos + n, height - 1);
      pos += n;
      if (c + 1 < children) seps.push_back(pos++);
    }
    return write_page(0, seps.size(), seps.data(), lefts.data());
  }

  uint64_t capacity(int height) const {
    uint64_t cap = geo_.max_items;
    for (int h = 1; h < height; ++h) {
      cap = geo_.max_items + (geo_.max_items + 1ULL) * cap;
      if (cap > (1ULL << 40)) return 1ULL << 40;
    }
    return cap;
  }

  void finish() { flush_run(); }
  uint64_t end() const { return run_off_; }

 private:
  static constexpr size_t kRun = 1 << 20;

  // A page of count entries: consecutive ones from lo, or the listed ones
  // (inner pages, with their children in lefts[0..count]).
  uint32_t write_page(size_t lo, size_t count, const size_t* which, const uint32_t* lefts) {
    if (buf_.size() + kNtxPageSize > kRun) flush_run();
    size_t at = buf_.size();
    buf_.resize(at + kNtxPageSize);
    uint8_t* p = buf_.data() + at;
    NtxPage(p, geo_).init();
    const uint32_t base = geo_.slots_base();
    for (size_t i = 0; i < count; ++i) {
      uint8_t* item = p + base + i * geo_.item_size;
      put_u32(item, lefts ? lefts[i] : 0);
      if (!which) source_.prefetch(lo + i + 16);
      source_.fill(which ? which[i] : lo + i, item);
    }
    put_u32(p + base + count * geo_.item_size, lefts ? lefts[count] : 0);
    put_u16(p, static_cast<uint16_t>(count));
    uint32_t off = next_off_;
    next_off_ += kNtxPageSize;
    return off;
  }

  void flush_run() {
    if (buf_.empty()) return;
    int rc = file_.write_at(buf_.data(), buf_.size(), run_off_);
    if (rc != 0) fail_write(display_, rc, "index file cannot be written");
    run_off_ += buf_.size();
    buf_.clear();
    rt::busy();
  }

  io::File& file_;
  const std::string& display_;
  const NtxGeometry& geo_;
  const Source& source_;
  std::vector<uint8_t> buf_;
  uint64_t run_off_ = kNtxPageSize;
  uint32_t next_off_ = kNtxPageSize;
};

template <class Source>
void write_tree(io::File& file, const std::string& display, const NtxHeader& tmpl, const Source& source, size_t count) {
  NtxHeader h = tmpl;
  h.signature = kNtxSignature;
  h.item_size = static_cast<uint16_t>(h.key_size + 8);
  h.max_items = ntx_max_items(h.key_size);
  h.half_page = static_cast<uint16_t>(h.max_items / 2);
  h.free_head = 0;
  h.unique = 0;
  NtxGeometry geo;
  geo.key_size = h.key_size;
  geo.item_size = h.item_size;
  geo.max_items = h.max_items;

  // The pages go over the old file's, which costs the system less than
  // emptying the file and filling it again. The header is cleared first:
  // a build that fails half way leaves a file that reads as damaged, not
  // new pages under the old header; what the old file had beyond the new
  // one's end is cut off at the end.
  uint8_t page[kNtxPageSize] = {};
  if (int rc = file.write_at(page, kNtxPageSize, 0); rc != 0) fail_write(display, rc, "index file cannot be written");
  TreeWriter<Source> writer(file, display, geo, source);
  int height = 1;
  while (writer.capacity(height) < count) ++height;
  h.root = writer.build(0, count, height);
  writer.finish();
  uint64_t size = 0;
  if (int rc = file.size(&size); rc != 0) fail_write(display, rc, "index file cannot be written");
  if (size > writer.end()) {
    if (int rc = file.truncate(writer.end()); rc != 0) fail_write(display, rc, "index file cannot be written");
  }
  encode_ntx_header(h, page);
  if (int rc = file.write_at(page, kNtxPageSize, 0); rc != 0) fail_write(display, rc, "index file cannot be written");
}

}  // namespace

void NtxFile::write_new(io::File& file, const std::string& display, const NtxHeader& tmpl, const uint8_t* entries,
                        size_t count) {
  write_tree(file, display, tmpl, FlatEntries{entries, tmpl.key_size}, count);
}

void NtxFile::write_new(io::File& file, const std::string& display, const NtxHeader& tmpl, const KeyRef* items,
                        const SplitKeys& keys, size_t count) {
  write_tree(file, display, tmpl, SortedRefs{items, keys, count}, count);
}

}  // namespace rt::db

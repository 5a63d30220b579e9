#include "runtime/table/key_sort.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "runtime/system/busy.h"
#include "runtime/table/key_compare.h"
#include "runtime/table/parallel.h"

namespace rt::db {
namespace {

constexpr size_t kSmall = 48;

void swap_records(uint8_t* a, uint8_t* b, size_t width, uint8_t* tmp) {
  std::memcpy(tmp, a, width);
  std::memcpy(a, b, width);
  std::memcpy(b, tmp, width);
}

void insertion_sort(uint8_t* data, size_t count, size_t width, size_t depth, uint8_t* tmp) {
  for (size_t i = 1; i < count; ++i) {
    uint8_t* cur = data + i * width;
    if (std::memcmp(cur - width + depth, cur + depth, width - depth) <= 0) continue;
    std::memcpy(tmp, cur, width);
    size_t j = i;
    while (j > 0 && std::memcmp(data + (j - 1) * width + depth, tmp + depth, width - depth) > 0) --j;
    std::memmove(data + (j + 1) * width, data + j * width, (i - j) * width);
    std::memcpy(data + j * width, tmp, width);
  }
}

// American flag sort: one histogram pass, one permutation pass per level.
void radix(uint8_t* data, size_t count, size_t width, size_t depth, uint8_t* tmp) {
  while (depth < width) {
    if (count < kSmall) {
      insertion_sort(data, count, width, depth, tmp);
      return;
    }
    size_t hist[256] = {};
    for (size_t i = 0; i < count; ++i) ++hist[data[i * width + depth]];
    int only = -1;
    for (int b = 0; b < 256; ++b)
      if (hist[b] == count) only = b;
    if (only >= 0) {
      ++depth;  // every record has the same byte here
      continue;
    }
    size_t start[256], next[256];
    size_t sum = 0;
    for (int b = 0; b < 256; ++b) {
      start[b] = next[b] = sum;
      sum += hist[b];
    }
    for (int b = 0; b < 256; ++b) {
      size_t end = start[b] + hist[b];
      while (next[b] < end) {
        uint8_t* rec = data + next[b] * width;
        uint8_t v = rec[depth];
        if (v == b) {
          ++next[b];
          continue;
        }
        // Move this record to its bucket, taking the one there in exchange.
        swap_records(rec, data + next[v] * width, width, tmp);
        ++next[v];
      }
    }
    for (int b = 0; b < 256; ++b)
      if (hist[b] > 1) radix(data + start[b] * width, hist[b], width, depth + 1, tmp);
    return;
  }
}

// ---- References ----------------------------------------------------------------

// The radix digit of one level: the highest bits in which the bucket's
// words differ, packed together. Key bytes are mostly digits or letters, so
// a digit of whole bytes would waste most of its buckets on values that
// never occur; bits that are the same throughout the bucket are left out.
class Digit {
 public:
  Digit(uint64_t varying, int bits, bool tables) {
    if (!tables) {
      // Few words: the bits from the highest varying one down, with the
      // constant ones among them (no tables to build).
      lz_ = __builtin_clzll(varying);
      shift_ = 64 - bits;
      buckets_ = size_t{1} << bits;
      return;
    }
    uint64_t mask = 0;
    int have = 0;
    for (uint64_t v = varying; v && have < bits; ++have) {
      uint64_t top = uint64_t{1} << (63 - __builtin_clzll(v));
      mask |= top;
      v &= ~top;
    }
    buckets_ = size_t{1} << have;
    int below = have;
    for (int b = 0; b < 8; ++b) {
      const uint32_t m = static_cast<uint32_t>(mask >> (56 - 8 * b)) & 255;
      if (!m) continue;
      const int width = __builtin_popcount(m);
      below -= width;
      Byte& by = bytes_[used_++];
      by.shift = 56 - 8 * b;
      for (uint32_t v = 0; v < 256; ++v) {
        uint32_t packed = 0;
        for (int bit = 7; bit >= 0; --bit)
          if (m & (1u << bit)) packed = (packed << 1) | ((v >> bit) & 1);
        by.table[v] = static_cast<uint16_t>(packed << below);
      }
    }
  }

  size_t buckets() const { return buckets_; }

  uint32_t operator()(uint64_t w) const {
    if (used_ == 0) return static_cast<uint32_t>((w << lz_) >> shift_);
    uint32_t d = 0;
    for (int i = 0; i < used_; ++i) d += bytes_[i].table[(w >> bytes_[i].shift) & 255];
    return d;
  }

 private:
  struct Byte {
    int shift;
    uint16_t table[256];
  };
  int lz_ = 0, shift_ = 0;
  size_t buckets_ = 0;
  int used_ = 0;
  Byte bytes_[8];
};

class RefSorter {
 public:
  RefSorter(const uint8_t* tails, size_t tail_width) : tails_(tails), tw_(tail_width) {}

  // The first partition on this thread, then its buckets shared out,
  // largest first, among the threads.
  void sort_parallel(KeyRef* a, size_t n, unsigned threads) {
    uint64_t varying = 0;
    if (threads > 1 && n >= kParallel) {
      const uint64_t first = a[0].head;
      for (size_t i = 1; i < n; ++i) varying |= a[i].head ^ first;
    }
    if (varying == 0) {
      sort(a, n, 0);
      return;
    }
    std::vector<uint32_t> hist = partition(a, n, varying);
    struct Bucket {
      size_t at, n;
    };
    std::vector<Bucket> buckets;
    size_t at = 0;
    for (uint32_t h : hist) {
      if (h > 1) buckets.push_back({at, h});
      at += h;
    }
    std::sort(buckets.begin(), buckets.end(), [](const Bucket& x, const Bucket& y) { return x.n > y.n; });
    std::atomic<size_t> next{0};
    run_parallel(threads, [&](unsigned) {
      for (size_t k; (k = next++) < buckets.size();) sort(a + buckets[k].at, buckets[k].n, 0);
    });
  }

  // Items whose heads hold the key bytes just before tail offset off.
  void sort(KeyRef* a, size_t n, size_t off) {
    if (n < 2) return;
    // Sorting the keys of a large table takes a while: the screen is looked
    // after at every large bucket.
    if (n >= (1u << 14)) rt::busy();
    if (n < kSmall) {
      insertion(a, n, off);
      return;
    }
    const uint64_t first = a[0].head;
    uint64_t varying = 0;
    for (size_t i = 1; i < n; ++i) varying |= a[i].head ^ first;
    if (varying == 0) {
      refine(a, n, off);
      return;
    }
    std::vector<uint32_t> hist = partition(a, n, varying);
    size_t at = 0;
    for (uint32_t h : hist) {
      if (h > 1) sort(a + at, h, off);
      at += h;
    }
  }

 private:
  static constexpr size_t kSmall = 32;
  static constexpr size_t kParallel = 100000;

  // Puts the items in buckets by the next bits in which their heads vary;
  // answers the bucket sizes.
  static std::vector<uint32_t> partition(KeyRef* a, size_t n, uint64_t varying) {
    // About a bucket for every four items, at most 2,048.
    const int bits = std::clamp(62 - __builtin_clzll(n), 4, 11);
    const Digit digit(varying, bits, n >= 2048);
    const size_t buckets = digit.buckets();
    std::vector<uint32_t> counts(buckets * 3);
    uint32_t* hist = counts.data();
    uint32_t* next = hist + buckets;
    uint32_t* ends = next + buckets;
    for (size_t i = 0; i < n; ++i) ++hist[digit(a[i].head)];
    uint32_t sum = 0;
    for (size_t b = 0; b < buckets; ++b) {
      next[b] = sum;
      ends[b] = sum += hist[b];
    }
    // American flag permutation: each item goes straight to its bucket.
    for (size_t b = 0; b < buckets; ++b) {
      while (next[b] < ends[b]) {
        KeyRef v = a[next[b]];
        uint32_t d = digit(v.head);
        if (d == b) {
          ++next[b];
          continue;
        }
        do {
          std::swap(v, a[next[d]++]);
          d = digit(v.head);
        } while (d != b);
        a[next[b]++] = v;
      }
    }
    counts.resize(buckets);
    return counts;
  }

  bool less(const KeyRef& x, const KeyRef& y, size_t off) const {
    if (x.head != y.head) return x.head < y.head;
    if (off < tw_) {
      int c = compare_keys(tails_ + x.ref * tw_ + off, tails_ + y.ref * tw_ + off, tw_ - off);
      if (c != 0) return c < 0;
    }
    return x.ref < y.ref;
  }

  void insertion(KeyRef* a, size_t n, size_t off) const {
    for (size_t i = 1; i < n; ++i) {
      KeyRef v = a[i];
      size_t j = i;
      while (j > 0 && less(v, a[j - 1], off)) {
        a[j] = a[j - 1];
        --j;
      }
      a[j] = v;
    }
  }

  uint64_t word_at(uint32_t ref, size_t off) const { return key_head(tails_ + ref * tw_ + off, tw_ - off); }

  // Items with equal heads: ordered by the next eight key bytes, and at the
  // key's end by record.
  void refine(KeyRef* a, size_t n, size_t off) {
    if (n < kSmall) {
      insertion(a, n, off);
      return;
    }
    std::vector<KeyRef> t(n);
    if (off >= tw_) {
      for (size_t i = 0; i < n; ++i) t[i] = {a[i].ref, a[i].ref};
    } else {
      for (size_t i = 0; i < n; ++i) {
        if (i + 8 < n) __builtin_prefetch(tails_ + a[i + 8].ref * tw_ + off);
        t[i] = {word_at(a[i].ref, off), a[i].ref};
      }
    }
    // Past the key's end the heads are the records themselves, all distinct.
    sort(t.data(), n, off < tw_ ? off + 8 : tw_);
    for (size_t i = 0; i < n; ++i) a[i].ref = t[i].ref;
  }

  const uint8_t* tails_;
  size_t tw_;
};

}  // namespace

void sort_key_refs(KeyRef* items, size_t count, const uint8_t* tails, size_t tail_width, unsigned threads) {
  RefSorter(tails, tail_width).sort_parallel(items, count, threads);
}

void sort_records(uint8_t* data, size_t count, size_t width) {
  if (count < 2 || width == 0) return;
  bool sorted = true;
  for (size_t i = 1; i < count && sorted; ++i)
    sorted = std::memcmp(data + (i - 1) * width, data + i * width, width) <= 0;
  if (sorted) return;
  std::vector<uint8_t> tmp(width);
  radix(data, count, width, 0, tmp.data());
}

}  // namespace rt::db

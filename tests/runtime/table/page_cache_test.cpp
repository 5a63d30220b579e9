// The page caches' frames: a large index's frames come from blocks of huge
// pages, which any cache then reuses; no two frames ever share a byte, and
// the budget counts every frame whatever block it sits in.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "runtime/table/page_cache.h"

namespace db = rt::db;

namespace {

constexpr size_t kPage = 1024;

// Fills a page with bytes that name its cache and key.
void stamp(db::PageCache::Frame* f, uint8_t who) {
  uint8_t* p = f->data();
  for (size_t i = 0; i < kPage; ++i) p[i] = static_cast<uint8_t>(who * 131 + f->key * 7 + i);
}

bool intact(db::PageCache::Frame* f, uint8_t who) {
  const uint8_t* p = f->data();
  for (size_t i = 0; i < kPage; ++i)
    if (p[i] != static_cast<uint8_t>(who * 131 + f->key * 7 + i)) return false;
  return true;
}

struct BudgetKept {
  ~BudgetKept() { db::set_cache_budget(db::kDefaultCacheBudget); }
};

}  // namespace

TEST(PageCacheFrames, ALargeIndexInHugeBlocksAndAnotherCacheTakingItsFreeFramesNeverShareAByte) {
  BudgetKept kept;
  db::set_cache_budget(size_t(1) << 30);
  const size_t used_before = db::cache_bytes_in_use();
  {
    db::PageCache index(kPage, true), table(kPage);
    ASSERT_GE(db::PageCache::usual_page_bytes(), kPage);
    for (uint64_t k = 0; k < 9000; ++k) stamp(index.insert(k), 1);
    for (uint64_t k = 0; k < 9000; ++k)
      if (k % 3) index.erase(k);
    // The table's frames fill the index's holes first.
    for (uint64_t k = 0; k < 4000; ++k) stamp(table.insert(k), 2);
    for (uint64_t k = 9000; k < 11000; ++k) stamp(index.insert(k), 1);

    std::vector<std::pair<uintptr_t, uintptr_t>> spans;
    auto look = [&](db::PageCache& c, uint64_t k, uint8_t who) -> testing::AssertionResult {
      db::PageCache::Frame* f = c.find(k);
      if (f == nullptr) return testing::AssertionFailure() << int(who) << " key " << k << " not found";
      EXPECT_TRUE(intact(f, who)) << int(who) << " key " << k;
      auto a = reinterpret_cast<uintptr_t>(f);
      spans.emplace_back(a, a + sizeof(db::PageCache::Frame) + kPage);
      return testing::AssertionSuccess();
    };
    for (uint64_t k = 0; k < 9000; k += 3) ASSERT_TRUE(look(index, k, 1));
    for (uint64_t k = 9000; k < 11000; ++k) ASSERT_TRUE(look(index, k, 1));
    for (uint64_t k = 0; k < 4000; ++k) ASSERT_TRUE(look(table, k, 2));
    std::sort(spans.begin(), spans.end());
    for (size_t i = 1; i < spans.size(); ++i) ASSERT_LE(spans[i - 1].second, spans[i].first) << "frames overlap";

    EXPECT_EQ(db::cache_bytes_in_use(), used_before + (3000 + 2000 + 4000) * db::kFrameBytes);

    // A small budget: the clock drops clean frames; those left keep their pages.
    db::set_cache_budget(used_before + 500 * db::kFrameBytes);
    db::PageCache::trim_all();
    EXPECT_LE(db::cache_bytes_in_use(), used_before + 500 * db::kFrameBytes);
    size_t left = 0;
    for (uint64_t k = 0; k < 11000; ++k)
      if (db::PageCache::Frame* f = index.find(k)) {
        ++left;
        EXPECT_TRUE(intact(f, 1)) << "key " << k;
      }
    for (uint64_t k = 0; k < 4000; ++k)
      if (db::PageCache::Frame* f = table.find(k)) {
        ++left;
        EXPECT_TRUE(intact(f, 2)) << "key " << k;
      }
    EXPECT_EQ(db::cache_bytes_in_use(), used_before + left * db::kFrameBytes);

    // Filled again past the budget's old size, then given up.
    db::set_cache_budget(size_t(1) << 30);
    for (uint64_t k = 20000; k < 26000; ++k) stamp(index.insert(k), 1);
    for (uint64_t k = 20000; k < 26000; ++k) EXPECT_TRUE(intact(index.find(k), 1)) << "key " << k;
  }
  EXPECT_EQ(db::cache_bytes_in_use(), used_before);
}

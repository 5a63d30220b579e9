// The NTX B-tree against a model: random inserts and removals over bulk-built
// trees of several key sizes (down to two keys a page), with the cursor
// walked both ways, prefix seeks, and the page layout checked on disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <string>

#include "runtime/table/dbf_layout.h"
#include "runtime/table/file_io.h"
#include "runtime/table/key_sort.h"
#include "runtime/table/ntx_file.h"
#include "runtime/table/table_error.h"

namespace {

using rt::db::NtxFile;
using rt::db::NtxHeader;
using Entry = std::pair<std::string, uint32_t>;

std::string file_bytes(rt::db::io::File& f) {
  uint64_t size = 0;
  f.size(&size);
  std::string out(size, '\0');
  size_t got = 0;
  f.read_at(out.data(), size, 0, &got);
  return out;
}

std::unique_ptr<NtxFile> build(const std::vector<Entry>& sorted, uint32_t key_size) {
  auto file = rt::db::io::memory_file("");
  std::vector<uint8_t> entries;
  for (const auto& [k, r] : sorted) {
    entries.insert(entries.end(), k.begin(), k.end());
    entries.push_back(static_cast<uint8_t>(r >> 24));
    entries.push_back(static_cast<uint8_t>(r >> 16));
    entries.push_back(static_cast<uint8_t>(r >> 8));
    entries.push_back(static_cast<uint8_t>(r));
  }
  NtxHeader h;
  h.key_size = static_cast<uint16_t>(key_size);
  h.expression = "K";
  NtxFile::write_new(*file, "t.ntx", h, entries.data(), sorted.size());
  auto ntx = NtxFile::attach(std::move(file), "t.ntx");
  ntx->set_shared(false);
  return ntx;
}

std::vector<Entry> walk_forward(NtxFile& n) {
  std::vector<Entry> out;
  for (bool ok = n.first(); ok; ok = n.next())
    out.emplace_back(std::string(reinterpret_cast<const char*>(n.key()), n.key_size()), n.rec());
  return out;
}

std::vector<Entry> walk_backward(NtxFile& n) {
  std::vector<Entry> out;
  for (bool ok = n.last(); ok; ok = n.prev())
    out.emplace_back(std::string(reinterpret_cast<const char*>(n.key()), n.key_size()), n.rec());
  std::reverse(out.begin(), out.end());
  return out;
}

// Reads the file as bytes and checks what a B-tree of the layout must be:
// every leaf at one depth, every page but the root at least half full, the
// walk's entries as they stand (the caller compares their order), the free
// chain (in the host runtime's layout) apart from the tree.
struct DiskCheck {
  std::string bytes;
  uint16_t max = 0, half = 0, key = 0, item = 0;
  int leaf_depth = -1;
  std::vector<Entry> entries;
  std::set<uint32_t> seen;
  std::string error;

  uint32_t u32(size_t at) const { return rt::db::get_u32(reinterpret_cast<const uint8_t*>(bytes.data() + at)); }
  uint16_t u16(size_t at) const { return rt::db::get_u16(reinterpret_cast<const uint8_t*>(bytes.data() + at)); }

  void page(uint32_t off, int depth, bool root) {
    if (!error.empty()) return;
    if (off % 1024 || off + 1024 > bytes.size() || !seen.insert(off).second) {
      error = "bad or repeated page " + std::to_string(off);
      return;
    }
    int n = u16(off);
    if (n > max) error = "too many keys";
    if (!root && n < half) error = "page under half full at " + std::to_string(off);
    bool leaf = u32(off + u16(off + 2)) == 0;
    if (leaf) {
      if (leaf_depth < 0) leaf_depth = depth;
      if (leaf_depth != depth) error = "leaves at different depths";
    }
    for (int i = 0; i <= n; ++i) {
      size_t it = off + u16(off + 2 + 2 * i);
      uint32_t left = u32(it);
      if ((left == 0) != leaf) error = "leaf and inner items mixed";
      if (left) page(left, depth + 1, false);
      if (i < n) entries.emplace_back(bytes.substr(it + 8, key), u32(it + 4));
    }
  }

  void run() {
    max = u16(18);
    half = u16(20);
    key = u16(14);
    item = u16(12);
    if (u16(0) != 6) error = "signature";
    if (item != key + 8) error = "item size";
    if (max != (((1022 / (key + 10)) - 1) & ~1) || half != max / 2) error = "page geometry";
    page(u32(4), 0, true);
    // A free page: no keys, the next one in the child pointer of the item
    // its slot 0 points to.
    for (uint32_t f = u32(8); f != 0 && error.empty(); f = u32(f + u16(f + 2))) {
      if (!seen.insert(f).second) error = "free page in the tree or chained twice";
      if (u16(f) != 0) error = "free page with keys";
    }
  }
};

std::string random_key(std::mt19937& rng, uint32_t size, int alphabet) {
  std::string k(size, ' ');
  // Short texts padded with blanks, as character keys are.
  size_t used = 1 + rng() % std::min<uint32_t>(size, 6);
  for (size_t i = 0; i < used; ++i) k[i] = static_cast<char>('A' + rng() % alphabet);
  return k;
}

struct TreeCase {
  uint32_t key_size;
  size_t initial;
  int operations;
  int alphabet;
};

class NtxTree : public ::testing::TestWithParam<TreeCase> {};

// The tree's order: keys ascending, equal keys in the order they came in
// (a bulk build takes them in record order; the host's runtime and this
// engine put a new one after every equal key).
struct Model {
  std::vector<Entry> entries;
  void insert(const Entry& e) {
    auto at = std::upper_bound(entries.begin(), entries.end(), e.first,
                               [](const std::string& k, const Entry& x) { return k < x.first; });
    entries.insert(at, e);
  }
};

TEST_P(NtxTree, MatchesAModelThroughInsertsAndRemovals) {
  const TreeCase c = GetParam();
  std::mt19937 rng(c.key_size * 7919 + c.initial);
  std::set<Entry> start;
  uint32_t next_rec = 1;
  while (start.size() < c.initial) start.emplace(random_key(rng, c.key_size, c.alphabet), next_rec++);
  Model model{std::vector<Entry>(start.begin(), start.end())};
  auto ntx = build(model.entries, c.key_size);
  ASSERT_EQ(walk_forward(*ntx), model.entries);

  for (int op = 0; op < c.operations; ++op) {
    const bool insert = model.entries.empty() || rng() % 100 < 55;
    if (insert) {
      Entry e{random_key(rng, c.key_size, c.alphabet), next_rec++};
      ntx->insert(reinterpret_cast<const uint8_t*>(e.first.data()), e.second);
      model.insert(e);
    } else if (rng() % 10 == 0) {
      // An entry that is there already is not added twice.
      const Entry& e = model.entries[rng() % model.entries.size()];
      ntx->insert(reinterpret_cast<const uint8_t*>(e.first.data()), e.second);
    } else {
      auto it = model.entries.begin() + static_cast<long>(rng() % model.entries.size());
      ASSERT_TRUE(ntx->remove(reinterpret_cast<const uint8_t*>(it->first.data()), it->second));
      model.entries.erase(it);
    }
    if (op % 97 == 0 || op == c.operations - 1) {
      const std::vector<Entry>& want = model.entries;
      ASSERT_EQ(walk_forward(*ntx), want) << "after operation " << op;
      ASSERT_EQ(walk_backward(*ntx), want) << "after operation " << op;
      // Seeks by prefix and by whole key (one in the tree, one perhaps not)
      // land on the model's lower bound; a record's own entry is found in
      // the run of its key.
      for (int s = 0; s < 9; ++s) {
        std::string probe = random_key(rng, c.key_size, c.alphabet);
        if (s < 5)
          probe = probe.substr(0, 1 + rng() % 3);
        else if (s % 2 && !want.empty())
          probe = want[rng() % want.size()].first;
        auto lb = std::lower_bound(want.begin(), want.end(), probe, [](const Entry& e, const std::string& p) {
          return e.first.compare(0, p.size(), p) < 0;
        });
        bool ok = ntx->seek_prefix(reinterpret_cast<const uint8_t*>(probe.data()), probe.size());
        ASSERT_EQ(ok, lb != want.end()) << probe;
        if (ok) {
          EXPECT_EQ(std::string(reinterpret_cast<const char*>(ntx->key()), c.key_size), lb->first);
          EXPECT_EQ(ntx->rec(), lb->second);
        }
      }
      if (!want.empty()) {
        const Entry& e = want[rng() % want.size()];
        ASSERT_TRUE(ntx->seek_entry(reinterpret_cast<const uint8_t*>(e.first.data()), e.second));
        EXPECT_EQ(ntx->rec(), e.second);
      }
    }
  }
  EXPECT_FALSE(ntx->remove(reinterpret_cast<const uint8_t*>(std::string(c.key_size, '~').data()), 1));

  ntx->flush();
  DiskCheck check;
  check.bytes = file_bytes(ntx->file());
  check.run();
  EXPECT_EQ(check.error, "");
  EXPECT_EQ(check.entries, model.entries);
  // Read again from the bytes alone.
  auto again = NtxFile::attach(rt::db::io::memory_file(check.bytes), "t.ntx");
  EXPECT_EQ(again->check_all(), model.entries.size());
}

INSTANTIATE_TEST_SUITE_P(KeySizes, NtxTree,
                         ::testing::Values(TreeCase{23, 0, 3000, 26}, TreeCase{23, 5000, 4000, 4},
                                           TreeCase{8, 2000, 3000, 3}, TreeCase{90, 300, 3000, 26},
                                           TreeCase{250, 0, 2000, 26}, TreeCase{250, 40, 1500, 2},
                                           TreeCase{1, 100, 2000, 3}),
                         [](const auto& test) {
                           return "key" + std::to_string(test.param.key_size) + "_from" +
                                  std::to_string(test.param.initial);
                         });

TEST(NtxBuild, BulkBuiltTreesHaveTheLayoutForAnySize) {
  for (uint32_t key_size : {1u, 7u, 23u, 100u, 250u}) {
    for (size_t count : {0ul, 1ul, 2ul, 3ul, 28ul, 29ul, 30ul, 31ul, 899ul, 900ul, 901ul, 5000ul}) {
      std::vector<Entry> sorted;
      for (size_t i = 0; i < count; ++i) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%08zu", i / 3);
        std::string k(key_size, ' ');
        std::memcpy(k.data(), buf, std::min<size_t>(8, key_size));
        sorted.emplace_back(k, static_cast<uint32_t>(i + 1));
      }
      std::sort(sorted.begin(), sorted.end());
      auto ntx = build(sorted, key_size);
      DiskCheck check;
      check.bytes = file_bytes(ntx->file());
      check.run();
      EXPECT_EQ(check.error, "") << key_size << " " << count;
      EXPECT_EQ(check.entries, sorted) << key_size << " " << count;
      EXPECT_EQ(walk_backward(*ntx), sorted);
    }
  }
}

TEST(NtxBuild, DuplicateKeysComeInRecordOrder) {
  std::vector<uint8_t> entries;
  std::vector<Entry> want;
  for (uint32_t r = 300; r >= 1; --r) {
    std::string k = r % 2 ? "ODD " : "EVEN";
    entries.insert(entries.end(), k.begin(), k.end());
    for (int s = 24; s >= 0; s -= 8) entries.push_back(static_cast<uint8_t>(r >> s));
    want.emplace_back(k, r);
  }
  rt::db::sort_records(entries.data(), want.size(), 8);
  std::sort(want.begin(), want.end());
  auto file = rt::db::io::memory_file("");
  NtxHeader h;
  h.key_size = 4;
  h.expression = "K";
  NtxFile::write_new(*file, "d.ntx", h, entries.data(), want.size());
  auto ntx = NtxFile::attach(std::move(file), "d.ntx");
  EXPECT_EQ(walk_forward(*ntx), want);
}

TEST(KeySort, SortsLikeTheStandardLibrary) {
  std::mt19937 rng(5);
  for (size_t width : {1ul, 5ul, 27ul}) {
    for (size_t count : {0ul, 1ul, 47ul, 48ul, 1000ul, 20000ul}) {
      std::vector<std::string> recs;
      std::string flat;
      for (size_t i = 0; i < count; ++i) {
        std::string r(width, ' ');
        for (auto& ch : r) ch = static_cast<char>(rng() % 3 == 0 ? 'A' + rng() % 4 : 200 + rng() % 3);
        recs.push_back(r);
        flat += r;
      }
      rt::db::sort_records(reinterpret_cast<uint8_t*>(flat.data()), count, width);
      std::sort(recs.begin(), recs.end(), [](const std::string& a, const std::string& b) {
        return std::memcmp(a.data(), b.data(), a.size()) < 0;
      });
      std::string want;
      for (const auto& r : recs) want += r;
      EXPECT_EQ(flat, want) << width << " " << count;
    }
  }
}

// References sorted by key and record give the order of whole entries,
// with and without a shared prefix taken out, on one thread and several.
TEST(KeySort, SortedReferencesGiveTheOrderOfWholeEntries) {
  struct Case {
    size_t width, count;
    int alphabet;   // distinct byte values per position
    size_t shared;  // leading bytes every key has alike
  };
  const Case cases[] = {{1, 300000, 3, 0},   {7, 5000, 10, 0},    {8, 40000, 2, 3},
                        {9, 250000, 10, 3},  {16, 150000, 10, 6}, {23, 300000, 10, 3},
                        {41, 120000, 4, 20}, {23, 100, 10, 0},    {12, 200000, 1, 0}};
  std::mt19937 rng(9);
  for (const Case& c : cases) {
    std::string keys;
    for (size_t i = 0; i < c.count; ++i)
      for (size_t b = 0; b < c.width; ++b) keys += static_cast<char>(b < c.shared ? 'P' : '0' + rng() % c.alphabet);
    // The whole entries, key then record number big-endian, as the builds
    // sorted them before.
    std::string flat;
    for (size_t i = 0; i < c.count; ++i) {
      flat.append(keys, i * c.width, c.width);
      for (int s = 24; s >= 0; s -= 8) flat += static_cast<char>((i + 1) >> s);
    }
    rt::db::sort_records(reinterpret_cast<uint8_t*>(flat.data()), c.count, c.width + 4);
    for (size_t prefix : {size_t{0}, c.shared}) {
      rt::db::SplitKeys split;
      split.key_size = c.width;
      split.prefix = reinterpret_cast<const uint8_t*>(keys.data());
      split.prefix_size = c.width > 8 ? std::min(prefix, c.width - 8) : 0;
      const size_t tw = split.tail_width();
      std::vector<uint8_t> tails(c.count * tw + 1);
      split.tails = tails.data();
      for (unsigned threads : {1u, 4u}) {
        std::vector<rt::db::KeyRef> items(c.count);
        for (size_t i = 0; i < c.count; ++i) {
          const auto* k = reinterpret_cast<const uint8_t*>(keys.data()) + i * c.width + split.prefix_size;
          items[i] = {rt::db::key_head(k, c.width - split.prefix_size), static_cast<uint32_t>(i)};
          std::memcpy(tails.data() + i * tw, k + 8, tw);
        }
        rt::db::sort_key_refs(items.data(), c.count, split, threads);
        size_t wrong = 0;
        for (size_t i = 0; i < c.count && wrong == 0; ++i) {
          const uint32_t ref = items[i].ref;
          const char* e = flat.data() + i * (c.width + 4);
          if (keys.compare(ref * c.width, c.width, e, c.width) != 0) ++wrong;
          if (static_cast<uint32_t>((uint8_t(e[c.width]) << 24) | (uint8_t(e[c.width + 1]) << 16) |
                                    (uint8_t(e[c.width + 2]) << 8) | uint8_t(e[c.width + 3])) != ref + 1)
            ++wrong;
        }
        EXPECT_EQ(wrong, 0u) << c.width << " " << c.count << " prefix " << split.prefix_size << " threads " << threads;
      }
    }
  }
}

}  // namespace

// The records a walk reads ahead are those the cursor's next steps reach,
// from any place in the tree: inside a leaf, at its end, on an inner page.
TEST(NtxBuild, PeekedRecordsAreTheWalksNextOnes) {
  for (uint32_t key_size : {23u, 250u}) {
    std::vector<Entry> sorted;
    for (uint32_t i = 0; i < 3000; ++i) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "%08u", i);
      std::string k(key_size, ' ');
      std::memcpy(k.data(), buf, 8);
      sorted.emplace_back(k, (i * 7919) % 3000 + 1);
    }
    auto ntx = build(sorted, key_size);
    for (size_t from = 0; from < sorted.size(); from += 37) {
      for (size_t n : {1ul, 2ul, 5ul, 40ul, 700ul, 5000ul}) {
        ASSERT_TRUE(ntx->seek_prefix(reinterpret_cast<const uint8_t*>(sorted[from].first.data()), key_size));
        std::vector<uint32_t> peeked;
        ntx->peek_records(n, &peeked);
        std::vector<uint32_t> want;
        for (size_t i = from; i < sorted.size() && want.size() < n; ++i) want.push_back(sorted[i].second);
        ASSERT_EQ(peeked, want) << key_size << " from " << from << " n " << n;
        EXPECT_EQ(ntx->rec(), sorted[from].second);  // the cursor stays
      }
    }
  }
}

// Trees whose pages are each sound but whose pointers lie, changed through
// them: the damage error before a change reaches a page twice or reads a
// page given back to the free list as one in use (a crash before: the free
// chain's pointer read as the page's key count).
namespace {

struct TwoLevels {
  static constexpr uint32_t kKeySize = 90;  // eight keys a page
  std::vector<Entry> sorted;
  std::string bytes;
  uint32_t root = 0;

  TwoLevels() {
    for (uint32_t i = 0; i < 30; ++i) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "%04u", i * 10);
      std::string k(kKeySize, ' ');
      std::memcpy(k.data(), buf, 4);
      sorted.emplace_back(k, i + 1);
    }
    bytes = file_bytes(build(sorted, kKeySize)->file());
    root = u32(4);
  }
  uint32_t u32(size_t at) const { return rt::db::get_u32(reinterpret_cast<const uint8_t*>(bytes.data() + at)); }
  uint16_t u16(size_t at) const { return rt::db::get_u16(reinterpret_cast<const uint8_t*>(bytes.data() + at)); }
  size_t item(uint32_t page, int i) const { return page + u16(page + 2 + 2 * static_cast<size_t>(i)); }
  uint32_t child(int i) const { return u32(item(root, i)); }
  int root_keys() const { return u16(root); }
  // The root's child pointer i set to another page.
  void point(int i, uint32_t page) { rt::db::put_u32(reinterpret_cast<uint8_t*>(bytes.data() + item(root, i)), page); }
  // The entries of the root's child i.
  std::vector<Entry> entries_of(int i) const {
    std::vector<Entry> out;
    const uint32_t p = child(i);
    for (int k = 0; k < u16(p); ++k) {
      const size_t it = item(p, k);
      out.emplace_back(bytes.substr(it + 8, kKeySize), u32(it + 4));
    }
    return out;
  }
  std::unique_ptr<NtxFile> open() const {
    auto ntx = NtxFile::attach(rt::db::io::memory_file(bytes), "t.ntx");
    ntx->set_shared(false);
    return ntx;
  }
};

// Runs f; answers the description of the damage error it raises, "" when
// it raises none.
template <class F>
std::string damage_of(F&& f) {
  try {
    f();
  } catch (const rt::db::TableFault& fault) {
    EXPECT_EQ(fault.error.gen_code, rt::kErrDamaged);
    EXPECT_EQ(fault.error.filename, "t.ntx");
    return fault.error.description.value_or("?");
  }
  return "";
}

const uint8_t* bytes_of(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

}  // namespace

TEST(LyingTree, APageGivenBackIsNeverReadAgainAsOneInUse) {
  TwoLevels t;
  ASSERT_GE(t.root_keys(), 3);
  // The root's last child pointer leads to its second child too; nothing
  // goes down it until the first keys are removed, that page is merged into
  // its left sibling and given back.
  const uint32_t shared = t.child(1);
  t.point(t.root_keys(), shared);
  auto ntx = t.open();
  std::string why;
  for (const Entry& e : t.sorted) {
    why = damage_of([&] { ntx->remove(bytes_of(e.first), e.second); });
    if (!why.empty() || ntx->header().free_head == shared) break;
  }
  ASSERT_EQ(why, "");
  ASSERT_EQ(ntx->header().free_head, shared);
  const std::string last = t.sorted.back().first;
  EXPECT_EQ(damage_of([&] { ntx->insert(bytes_of(last), 99); }), "damaged index: page in use and free at once");
  EXPECT_EQ(damage_of([&] { ntx->flush(); }), "damaged index: changes to a damaged index");
}

TEST(LyingTree, AFreeListThatHoldsAPageInUseIsNotHandedOut) {
  // The free chain starts at the root's first child, a leaf in use. A
  // split asks for a page: the leaf split is that one (read as a tree page
  // already) or another (the free page then read for the first time).
  for (int split : {0, 2}) {
    TwoLevels t;
    rt::db::put_u32(reinterpret_cast<uint8_t*>(t.bytes.data() + 8), t.child(0));
    auto ntx = t.open();
    const std::string base = t.entries_of(split).front().first;
    std::string why;
    for (uint32_t i = 0; i < 10 && why.empty(); ++i) {
      std::string k = base;
      k[5] = static_cast<char>('a' + i);  // after the leaf's first key, before its second
      why = damage_of([&] { ntx->insert(bytes_of(k), 100 + i); });
    }
    EXPECT_EQ(why, "damaged index: page in use and free at once") << split;
    EXPECT_EQ(damage_of([&] { ntx->flush(); }), "damaged index: changes to a damaged index") << split;
  }
}

TEST(LyingTree, ASiblingThatIsThePageItselfIsNotMergedWithIt) {
  TwoLevels t;
  // The root's first child pointer leads to its second child: that page is
  // its own left sibling when it runs short.
  t.point(0, t.child(1));
  auto ntx = t.open();
  std::string why;
  for (const Entry& e : t.entries_of(1)) {
    why = damage_of([&] { ntx->remove(bytes_of(e.first), e.second); });
    if (!why.empty()) break;
  }
  EXPECT_EQ(why, "damaged index: page reached twice");
  EXPECT_EQ(damage_of([&] { ntx->flush(); }), "damaged index: changes to a damaged index");
}

TEST(LyingTree, SeeksAndChangesCheckEachPageAgainstItsParent) {
  struct Case {
    const char* name;
    int slot;    // of the root's child pointer changed
    int to;      // the root's child it is set to; -1: the root
    int key_of;  // the root's child whose first key is sought
    const char* why;
  } cases[] = {
      {"a loop back to the root", 1, -1, 1, "damaged index: page reached twice"},
      {"a child pointer to the right sibling", 1, 2, 1, "damaged index: keys outside the bounds of their parent page"},
      {"a child pointer to the left sibling", 2, 1, 2, "damaged index: keys outside the bounds of their parent page"},
  };
  for (const Case& c : cases) {
    TwoLevels t;
    t.point(c.slot, c.to < 0 ? t.root : t.child(c.to));
    const Entry sought = TwoLevels().entries_of(c.key_of).front();
    auto ntx = t.open();
    EXPECT_EQ(damage_of([&] { ntx->seek_prefix(bytes_of(sought.first), 4); }), c.why) << c.name;
    EXPECT_EQ(damage_of([&] { ntx->seek_entry(bytes_of(sought.first), sought.second); }), c.why) << c.name;
    auto fresh = t.open();
    EXPECT_EQ(damage_of([&] { fresh->insert(bytes_of(sought.first), 999); }), c.why) << c.name;
    auto other = t.open();
    EXPECT_EQ(damage_of([&] { other->remove(bytes_of(sought.first), sought.second); }), c.why) << c.name;
    EXPECT_FALSE(other->has_changes() && damage_of([&] { other->flush(); }).empty()) << c.name;
  }
}

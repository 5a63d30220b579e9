// The B-tree changes of an NTX file: insert with page splits, removal with
// borrowing from a sibling or merging, and the whole-tree check.
#include <cstring>

#include "runtime/table/key_compare.h"
#include "runtime/table/ntx_file.h"
#include "runtime/table/table_error.h"

namespace rt::db {

// Keeps an NTX B-tree ordered as entries come and go, and refuses any change once the index is
// marked damaged. insert finds the leaf position for a key and record, skips a pair already
// present, and hands the item to insert_at, which splits full pages and pushes middle items up, up
// to a new root. remove deletes a leaf entry directly, or replaces an inner entry with its
// predecessor, and then rebalance refills short pages by borrowing through the parent's separator
// or by merging, working upward. Each path is the list of steps from the root to a leaf, and each
// page's search aid is updated on simple changes and invalidated otherwise.
void NtxFile::insert(const uint8_t* key, uint32_t rec) {
  if (damaged_) corrupt("changes to a damaged index");
  std::vector<Step> path;
  descend_after(key, path);
  if (entry_before(path, key, rec)) return;  // already there
  NtxItem item;
  item.rec = rec;
  item.key.assign(key, key + geo_.key_size);
  // Bumped only after the duplicate check, so inserting a pair already present leaves it
  // unchanged.
  ++gen_;
  insert_at(path, static_cast<int>(path.size()) - 1, path.back().idx, std::move(item), 0);
}

void NtxFile::insert_at(std::vector<Step>& path, int level, int i, NtxItem item, uint32_t right_child) {
  uint32_t off = path[level].off;
  uint8_t* bytes = page_mut(off, true);
  NtxPage p(bytes, geo_);
  p.normalize();
  int n = p.n();
  if (n < static_cast<int>(geo_.max_items)) {
    p.insert(i, item.key.data(), item.rec, item.left);
    if (right_child) p.set_left(i + 1, right_child);
    NtxSearch::note_insert(bytes + kNtxPageSize, geo_, i, n, item.key.data(), item.left, right_child);
    return;
  }
  NtxSearch::invalidate(bytes + kNtxPageSize);
  // Full: the page's keys and the new one are shared between this page and
  // a new right sibling; the middle key goes up to the parent.
  std::vector<NtxItem> items;
  items.reserve(n + 1);
  for (int k = 0; k < n; ++k) items.push_back(p.take(k));
  uint32_t right = p.left(n);
  items.insert(items.begin() + i, std::move(item));
  // The new right child belongs just after the new item: either in the left pointer of the item
  // that follows, or as the page's rightmost pointer when the item went last (i == n).
  if (right_child) {
    if (i + 1 <= n)
      items[i + 1].left = right_child;
    else
      right = right_child;
  }
  int total = n + 1;
  // With max_items 4, a full page plus the new item gives total 5 and half 2: items 0 and 1 stay
  // here, item 2 goes up, and items 3 and 4 go to the sibling.
  int half = total / 2;
  NtxItem median = items[half];
  uint32_t sibling = alloc_page();
  NtxPage(page_mut(off), geo_).assign(items.data(), half, median.left);
  NtxPage(page_mut(sibling), geo_).assign(items.data() + half + 1, total - half - 1, right);
  // In the parent, the median takes this page's old slot with this page on its left, and the
  // sibling gets the slot after it.
  median.left = off;
  // Splitting the root adds one level to the tree.
  if (level == 0) {
    uint32_t root = alloc_page();
    NtxPage(page_mut(root), geo_).assign(&median, 1, sibling);
    header_.root = root;
    header_dirty_ = true;
    return;
  }
  insert_at(path, level - 1, path[level - 1].idx, std::move(median), sibling);
}

bool NtxFile::remove(const uint8_t* key, uint32_t rec) {
  if (damaged_) corrupt("changes to a damaged index");
  std::vector<Step> path;
  if (!find_entry(key, rec, path)) return false;
  ++gen_;
  int level = static_cast<int>(path.size()) - 1;
  int idx = path[level].idx;
  uint8_t* bytes = page_mut(path[level].off, true);
  NtxPage p(bytes, geo_);
  p.normalize();
  if (p.leaf()) {
    NtxSearch::note_remove(bytes + kNtxPageSize, geo_, idx, p.n());
    p.remove(idx);
    rebalance(path, level);
    return true;
  }
  NtxSearch::invalidate(bytes + kNtxPageSize);
  // An inner entry gives way to its predecessor, the last key of the leaf
  // at the right end of its left subtree.
  uint32_t c = p.left(idx);
  // The bounds narrow at each level of the descent, so every page on the way is checked against
  // its parent's separators.
  Bounds b = bounds_of(path, level);
  narrow(p, idx, &b);
  for (;;) {
    NtxPage cp(const_cast<uint8_t*>(enter(c)), geo_);
    int cn = cp.n();
    push_to(path, c, cn);
    // The rightmost pointer is zero only in a leaf, whose last key is the predecessor.
    uint32_t child = cp.left(cn);
    if (child == 0) {
      within(cp, b);
      break;
    }
    narrow(cp, cn, &b);
    c = child;
  }
  NtxPage leaf(page_mut(path.back().off), geo_);
  leaf.normalize();
  int ln = leaf.n();
  if (ln == 0) corrupt("empty page inside the tree");
  NtxItem pred = leaf.take(ln - 1);
  NtxPage(page_mut(path[level].off), geo_).replace_entry(idx, pred.key.data(), pred.rec);
  leaf.remove(ln - 1);
  path.back().idx = ln - 1;
  rebalance(path, static_cast<int>(path.size()) - 1);
  return true;
}

void NtxFile::rebalance(std::vector<Step>& path, int level) {
  uint32_t off = path[level].off;
  NtxPage p(const_cast<uint8_t*>(page(off)), geo_);
  // The root may hold fewer than half_ items; only an empty root with a child gives way, which
  // lowers the tree by one level.
  if (level == 0) {
    if (p.n() == 0 && p.left(0) != 0) {
      header_.root = p.left(0);
      header_dirty_ = true;
      free_page(off);
    }
    return;
  }
  if (p.n() >= static_cast<int>(half_)) return;
  uint32_t poff = path[level - 1].off;
  int j = path[level - 1].idx;
  NtxPage q(const_cast<uint8_t*>(page(poff)), geo_);
  int qn = q.n();
  // Slot j of the parent led here, so it must still point at this page.
  if (j > qn || q.left(j) != off) corrupt("tree pointers disagree");

  // Borrow from the left sibling through the separating key.
  if (j > 0) {
    uint32_t loff = q.left(j - 1);
    NtxPage ls(const_cast<uint8_t*>(enter(loff)), geo_);
    check_sibling(path, loff, ls, p, {j > 1 ? q.item(j - 2) : nullptr, q.item(j - 1)});
    // A sibling can give an item only if it keeps at least half_ after giving.
    if (ls.n() > static_cast<int>(half_)) {
      NtxPage qm(page_mut(poff), geo_), pm(page_mut(off), geo_), lm(page_mut(loff), geo_);
      qm.normalize();
      pm.normalize();
      lm.normalize();
      int ln = lm.n();
      // The separator moves down to the front of this page, over the left sibling's rightmost
      // subtree; the sibling's last key moves up in its place, and its left subtree becomes the
      // sibling's rightmost pointer.
      NtxItem sep = qm.take(j - 1);
      pm.insert(0, sep.key.data(), sep.rec, lm.left(ln));
      NtxItem last = lm.take(ln - 1);
      lm.remove(ln - 1);
      lm.set_left(ln - 1, last.left);
      qm.replace_entry(j - 1, last.key.data(), last.rec);
      return;
    }
  }
  // Borrow from the right sibling.
  if (j < qn) {
    uint32_t roff = q.left(j + 1);
    NtxPage rs(const_cast<uint8_t*>(enter(roff)), geo_);
    check_sibling(path, roff, rs, p, {q.item(j), j + 1 < qn ? q.item(j + 1) : nullptr});
    if (rs.n() > static_cast<int>(half_)) {
      NtxPage qm(page_mut(poff), geo_), pm(page_mut(off), geo_), rm(page_mut(roff), geo_);
      qm.normalize();
      pm.normalize();
      rm.normalize();
      int pn = pm.n();
      // The separator goes to the end of this page over its old rightmost subtree, the right
      // sibling's first subtree becomes this page's rightmost pointer, and the sibling's first key
      // moves up.
      NtxItem sep = qm.take(j);
      pm.insert(pn, sep.key.data(), sep.rec, pm.left(pn));
      pm.set_left(pn + 1, rm.left(0));
      NtxItem first = rm.take(0);
      rm.remove(0);
      qm.replace_entry(j, first.key.data(), first.rec);
      return;
    }
  }
  // Merge with a sibling and the separating key.
  auto merge = [&](uint32_t left_off, uint32_t right_off, int sep_idx) {
    NtxPage lp(const_cast<uint8_t*>(page(left_off)), geo_);
    NtxPage rp(const_cast<uint8_t*>(page(right_off)), geo_);
    // The separator comes down between the two pages' items.
    int total = lp.n() + 1 + rp.n();
    if (total > static_cast<int>(geo_.max_items)) return false;  // a foreign tree; leave it thin
    std::vector<NtxItem> items;
    items.reserve(total);
    for (int k = 0; k < lp.n(); ++k) items.push_back(lp.take(k));
    NtxItem sep = q.take(sep_idx);
    sep.left = lp.left(lp.n());
    items.push_back(std::move(sep));
    for (int k = 0; k < rp.n(); ++k) items.push_back(rp.take(k));
    uint32_t right = rp.left(rp.n());
    NtxPage(page_mut(left_off), geo_).assign(items.data(), total, right);
    NtxPage qm(page_mut(poff), geo_);
    qm.normalize();
    qm.remove(sep_idx);
    // Removing the separator shifts the right page's pointer into sep_idx, and that pointer is
    // aimed back at the merged page.
    qm.set_left(sep_idx, left_off);
    free_page(right_off);
    return true;
  };
  bool merged = false;
  // The left sibling is used when there is one; the first child merges with its right sibling.
  if (j > 0) {
    merged = merge(q.left(j - 1), off, j - 1);
  } else if (j < qn) {
    merged = merge(off, q.left(j + 1), j);
  }
  // The parent lost a key, so it may now be short itself.
  if (merged) rebalance(path, level - 1);
}

void NtxFile::check_sibling(const std::vector<Step>& path, uint32_t off, const NtxPage& s, const NtxPage& p,
                            const Bounds& b) {
  // Keys are about to move between the two pages, or the two become one.
  for (const Step& st : path)
    if (st.off == off) corrupt("page reached twice");
  if (s.leaf() != p.leaf()) corrupt("tree pointers disagree");
  // A null bound leaves that side open.
  within(s, b);
}

uint64_t NtxFile::check_all() {
  uint64_t count = 0;
  // Counts every entry that a first-to-last walk reaches; an empty tree gives 0.
  for (bool ok = first(); ok; ok = next()) ++count;
  return count;
}

}  // namespace rt::db

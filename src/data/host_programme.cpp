#include "data/host_programme.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/error_watch.h"
#include "data/programme_merge.h"
#include "data/programme_row.h"
#include "runtime/text/strings.h"

namespace zmab {
namespace db = rt::db;

namespace {

constexpr int64_t kPow10[] = {
    1,         10,         100,         1000,         10000,         100000,         1000000,         10000000,
    100000000, 1000000000, 10000000000, 100000000000, 1000000000000, 10000000000000, 100000000000000, 1000000000000000};
// Figures beyond this many units of their last decimal, or rows beyond this
// many, would let the sums leave 64 bits; far beyond any field's width.
constexpr double kMostUnits = 1099511627776.0;  // 2^40
constexpr size_t kMostRows = size_t{1} << 22;
// A run's sum in binary floating point, as the walk makes it, keeps to the
// decimal sum well within half a unit of the last decimal up to this many
// rows of figures that fit the fields.
constexpr uint32_t kLongestRun = 4096;

// The figure as a whole number of units of the `decimals`-th decimal, when
// it is exactly one (the number the table's text gives, parsed the way the
// engine parses it).
bool whole_units(double figure, int decimals, int64_t* out) {
  if (decimals < 0 || decimals > 15) return false;
  const double scaled = figure * static_cast<double>(kPow10[decimals]);
  if (!(std::fabs(scaled) < kMostUnits)) return false;
  const double units = std::nearbyint(scaled);
  if (units / static_cast<double>(kPow10[decimals]) != figure) return false;
  *out = static_cast<int64_t>(units);
  return true;
}

// The figure (units of the `decimals`-th decimal) can be written into the
// field without asterisks.
bool fits(int64_t units, int decimals, const db::FieldLayout& field) {
  if (field.type != 'N' || field.dec < decimals || (field.dec > 0 && field.dec + 2 > field.len)) return false;
  uint64_t whole = static_cast<uint64_t>(std::llabs(units)) / static_cast<uint64_t>(kPow10[decimals]);
  int digits = 1;
  for (; whole >= 10; whole /= 10) ++digits;
  return (units < 0 ? 1 : 0) + digits + (field.dec > 0 ? field.dec + 1 : 0) <= field.len;
}

// Ids of the procedure-and-type keys in the order first met: one probe of
// a compact open table per row, the keys' text side by side (every key of
// a walk has the fields' width).
class KeyIds {
 public:
  // The key's id, and whether it is new.
  std::pair<uint32_t, bool> find_or_add(std::string_view key) {
    if ((size_t{count_} + 1) * 2 > slots_.size()) grow();
    const uint64_t h = std::hash<std::string_view>{}(key);
    for (size_t i = h & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
      const uint64_t s = slots_[i];
      if (s == 0) {
        slots_[i] = tag(h, count_);
        offsets_.push_back(static_cast<uint32_t>(text_.size()));
        text_.append(key);
        return {count_++, true};
      }
      const auto id = static_cast<uint32_t>(s) - 1;
      if ((s >> 32) == (h >> 32) && text(id) == key) return {id, false};
    }
  }

 private:
  static uint64_t tag(uint64_t h, uint32_t id) { return (h & ~uint64_t{0xffffffff}) | (id + 1); }
  std::string_view text(uint32_t id) const {
    const uint32_t end = id + 1 < offsets_.size() ? offsets_[id + 1] : static_cast<uint32_t>(text_.size());
    return std::string_view(text_).substr(offsets_[id], end - offsets_[id]);
  }
  void grow() {
    std::vector<uint64_t> old(std::max<size_t>(1024, slots_.size() * 2));
    old.swap(slots_);
    for (uint64_t s : old) {
      if (s == 0) continue;
      const uint64_t h = std::hash<std::string_view>{}(text(static_cast<uint32_t>(s) - 1));
      size_t i = h & (slots_.size() - 1);
      while (slots_[i] != 0) i = (i + 1) & (slots_.size() - 1);
      slots_[i] = s;
    }
  }

  std::vector<uint64_t> slots_;  // the hash's high half and id + 1; 0: free
  std::vector<uint32_t> offsets_;
  std::string text_;
  uint32_t count_ = 0;
};

}  // namespace

void HostProgramme::read(const std::string& competence) {
  *this = HostProgramme();
  competence_ = competence;
  const programme::Handles h = programme::handles();
  value_decimals_ = db::field_info(h.vl.index + 1).dec;
  KeyIds key_ids;
  std::string key;
  // Room for a state's competence from the start, so that the arrays
  // seldom move; the pages are taken only as rows fill them.
  const size_t room = std::min<size_t>(static_cast<size_t>(std::max(db::reccount(), 0L)), size_t{1} << 18);
  rows_.reserve(room);
  runs_.reserve(room);
  uint32_t run = kGroupRow;
  ErrorWatch errors;
  // Each row in turn; false when the sums cannot stand for the walk.
  auto take = [&]() -> bool {
    const uint32_t i = static_cast<uint32_t>(rows_.size());
    const std::string_view uid = db::text(h.uid);
    if (units_.empty() || uid != units_.back()) {
      if (!units_.empty()) blocks_[units_.back()].second = i;
      // A unit met again after others: the index does not keep the order
      // of its key, and the unit's rows are not side by side.
      if (!blocks_.try_emplace(std::string(uid), i, i).second || rows_.size() >= kMostRows) {
        exact_ = false;
        return false;
      }
      units_.emplace_back(uid);
    }
    Row row{static_cast<uint32_t>(units_.size() - 1), kGroupRow, 0, 0};
    if (!whole_units(db::num(h.qt), 0, &row.quantity) || !whole_units(db::num(h.vl), value_decimals_, &row.value)) {
      exact_ = false;
      return false;
    }
    const std::string_view pa = db::text(h.pa);
    if (is_group_code(pa)) {
      run = kGroupRow;
      rows_.push_back(row);
      return true;
    }
    ++programme_rows_;
    key.assign(pa).append(db::text(h.tpfin));
    const auto [id, fresh] = key_ids.find_or_add(key);
    if (fresh) {
      keys_.emplace_back();
      keys_.back().procedure = pa;
      keys_.back().type = db::text(h.tpfin);
    }
    Key& k = keys_[id];
    k.most_quantity += std::max<int64_t>(row.quantity, 0);
    k.most_value += std::max<int64_t>(row.value, 0);
    k.least_value += std::min<int64_t>(row.value, 0);
    if (run == kGroupRow || runs_[run].key != id) {
      run = static_cast<uint32_t>(runs_.size());
      runs_.push_back(Run{i, i, id, 0, 0});
    }
    Run& r = runs_[run];
    r.end = i + 1;
    r.quantity += row.quantity;
    r.value += row.value;
    if (r.end - r.first > kLongestRun) exact_ = false;
    row.run = run;
    rows_.push_back(row);
    return true;
  };
  bool going = true;
  db::walk_while([&] { return going && db::text(h.cmp) == competence; }, [&] { going = take(); });
  if (!units_.empty()) blocks_[units_.back()].second = static_cast<uint32_t>(rows_.size());
  for (uint32_t r = 0; r < runs_.size(); ++r) {
    if (runs_[r].quantity <= 0) continue;
    Key& k = keys_[runs_[r].key];
    k.quantity += runs_[r].quantity;
    k.value += runs_[r].value;
    k.written.push_back(r);
  }
  // What a failed read left out would be missing from every later load.
  if (errors.raised()) exact_ = false;
  read_ = true;
}

uint32_t HostProgramme::unit_index(const std::string& unit) const {
  const auto b = blocks_.find(unit);
  return b == blocks_.end() ? kNoUnit : rows_[b->second.first].unit;
}

bool HostProgramme::replaced_row(uint32_t row, const Replacements& r, bool with_other, uint32_t spared,
                                 std::string& buf) const {
  const Row& w = rows_[row];
  if (w.run == kGroupRow) return false;
  const Key& k = keys_[runs_[w.run].key];
  // The rule of the screens' walk, its tables asked by key sets.
  auto held = [&](const ChangeKeys& c) {
    buf.assign(units_[w.unit]).append(k.procedure).append(competence_);
    Held h;
    h.any = c.units_procedures.contains(buf);
    h.key = h.any && c.keys.contains(buf.append(k.type));
    return h;
  };
  const std::string type = rt::rtrim(k.type);
  if (w.unit != spared && replaces(r.rule.first, held(r.own), type)) return true;
  return with_other && replaces(r.rule.second, held(r.other), type);
}

template <class F>
void HostProgramme::each_replaced(const Replacements& r, bool with_other, uint32_t spared, F&& f) const {
  if (units_.empty()) return;
  // Only the rows of units that the month tables name can be replaced.
  const size_t width = units_.front().size();
  std::vector<std::pair<uint32_t, uint32_t>> blocks;
  auto add_unit = [&](const std::string& key) {
    if (auto b = blocks_.find(key.substr(0, width)); b != blocks_.end()) blocks.push_back(b->second);
  };
  for (const auto& key : r.own.units_procedures) add_unit(key);
  if (with_other)
    for (const auto& key : r.other.units_procedures) add_unit(key);
  std::sort(blocks.begin(), blocks.end());
  blocks.erase(std::unique(blocks.begin(), blocks.end()), blocks.end());
  std::string buf;
  for (const auto& [first, end] : blocks)
    for (uint32_t i = first; i < end; ++i)
      if (replaced_row(i, r, with_other, spared, buf)) f(i);
}

size_t HostProgramme::replaced_by_own(const std::string& unit, const Replacements& r) const {
  size_t n = 0;
  each_replaced(r, false, unit_index(unit), [&n](uint32_t) { ++n; });
  return n;
}

std::optional<std::vector<HostSum>> HostProgramme::sums_for(const std::string& unit, const Replacements& r,
                                                            const db::FieldLayout& quantity,
                                                            const db::FieldLayout& value) const {
  const uint32_t chosen = unit_index(unit);
  std::vector<uint32_t> affected;
  if (auto b = blocks_.find(unit); b != blocks_.end()) {
    const auto [first, end] = b->second;
    for (uint32_t i = first; i < end; ++i)
      if (rows_[i].run != kGroupRow) affected.push_back(rows_[i].run);
  }
  std::unordered_set<uint32_t> replaced;
  each_replaced(r, true, chosen, [&](uint32_t i) {
    replaced.insert(i);
    affected.push_back(rows_[i].run);
  });
  std::sort(affected.begin(), affected.end());
  affected.erase(std::unique(affected.begin(), affected.end()), affected.end());

  // The affected runs summed again as the walk sums them for this unit: cut
  // where the class of unit changes, over the rows not replaced.
  std::unordered_map<uint32_t, std::pair<int64_t, int64_t>> dropped;  // key: the kept sums no longer written
  std::vector<Group> groups;
  for (uint32_t a : affected) {
    const Run& run = runs_[a];
    if (run.quantity > 0) {
      auto& d = dropped[run.key];
      d.first += run.quantity;
      d.second += run.value;
    }
    for (uint32_t i = run.first; i < run.end;) {
      Group g{i, rows_[i].unit == chosen, run.key, 0, 0};
      for (; i < run.end && (rows_[i].unit == chosen) == g.chosen; ++i) {
        if (replaced.contains(i)) continue;
        g.quantity += rows_[i].quantity;
        g.value += rows_[i].value;
      }
      if (g.quantity > 0) groups.push_back(g);
    }
  }
  struct Fresh {
    uint32_t first = kGroupRow;
    int64_t quantity = 0, value = 0;
  };
  std::unordered_map<uint32_t, Fresh> fresh;      // key: the pseudo-unit's sums of the runs summed again
  std::vector<std::pair<uint32_t, HostSum>> out;  // the row that first writes it, the sums
  for (const Group& g : groups) {
    if (g.chosen) {
      out.emplace_back(g.first, HostSum{true, keys_[g.key].procedure, keys_[g.key].type, g.quantity, g.value});
      continue;
    }
    Fresh& f = fresh[g.key];
    f.first = std::min(f.first, g.first);
    f.quantity += g.quantity;
    f.value += g.value;
  }
  const std::unordered_set<uint32_t> affected_runs(affected.begin(), affected.end());
  std::vector<bool> touched(keys_.size());
  for (uint32_t a : affected) touched[runs_[a].key] = true;
  for (uint32_t k = 0; k < keys_.size(); ++k) {
    const Key& key = keys_[k];
    if (!touched[k]) {
      if (!key.written.empty())
        out.emplace_back(runs_[key.written.front()].first,
                         HostSum{false, key.procedure, key.type, key.quantity, key.value});
      continue;
    }
    int64_t q = key.quantity, v = key.value;
    uint32_t first = kGroupRow;
    for (uint32_t w : key.written) {
      if (affected_runs.contains(w)) continue;
      first = runs_[w].first;
      break;
    }
    if (auto d = dropped.find(k); d != dropped.end()) {
      q -= d->second.first;
      v -= d->second.second;
    }
    if (auto f = fresh.find(k); f != fresh.end()) {
      first = std::min(first, f->second.first);
      q += f->second.quantity;
      v += f->second.value;
    }
    if (first != kGroupRow) out.emplace_back(first, HostSum{false, key.procedure, key.type, q, v});
  }
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<HostSum> sums;
  sums.reserve(out.size());
  for (auto& [first, s] : out) {
    const Row& row = rows_[first];
    const Key& k = keys_[runs_[row.run].key];
    // Every partial sum of the key's rows lies within these bounds.
    if (!fits(k.most_quantity, 0, quantity) || !fits(k.most_value, value_decimals_, value) ||
        !fits(k.least_value, value_decimals_, value))
      return std::nullopt;
    sums.push_back(std::move(s));
  }
  return sums;
}

}  // namespace zmab

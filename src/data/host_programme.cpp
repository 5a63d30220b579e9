#include "data/host_programme.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

#include "base/error_watch.h"
#include "data/locks.h"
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

// The figure in whole units of the `decimals`-th decimal, as whole_units
// found it exact when the row was read.
int64_t units_of(double figure, int decimals) {
  return static_cast<int64_t>(std::nearbyint(figure * static_cast<double>(kPow10[decimals])));
}

}  // namespace

MonthKeys month_keys(const char* alias) {
  MonthKeys keys;
  if (!db::select(alias)) return keys;
  FLOCK_REDE();
  db::set_order(1);
  keys.unit_width = programme::field_layout(Ipu::kUid).len;
  keys.prefix.emplace(programme::layout({Ipu::kUid, Ipu::kPa, Ipu::kCmp}, true));
  keys.whole.emplace(programme::layout({Ipu::kUid, Ipu::kPa, Ipu::kCmp, Ipu::kTpfin}, true));
  const programme::Handles h = programme::handles();
  std::string k;
  for (db::go_top(); !db::eof(); db::skip(1)) {
    keys.units.emplace(db::text(h.uid));
    k.assign(db::text(h.uid)).append(db::text(h.pa)).append(db::text(h.cmp));
    keys.units_procedures.insert(k);
    keys.keys.insert(k.append(db::text(h.tpfin)));
  }
  return keys;
}

void HostProgramme::read(const std::string& competence) {
  *this = HostProgramme();
  competence_ = competence;
  const std::string wanted = rt::rtrim(competence);
  const programme::Handles h = programme::handles();
  if (h.qt.index < 0 || h.vl.index < 0) {
    exact_ = false;
  } else {
    value_decimals_ = db::field_info(h.vl.index + 1).dec;
  }
  KeyIds key_ids;
  std::string key;
  // Room for a state's competence from the start, so that the arrays
  // seldom move; the pages are taken only as rows fill them.
  rows_.reserve(std::min<size_t>(static_cast<size_t>(std::max(db::reccount(), 0L)), size_t{1} << 18));
  uint32_t unit = kNoUnit, run_key = kGroupRow, run_rows = 0;
  ErrorWatch errors;
  auto take = [&] {
    const auto i = static_cast<uint32_t>(rows_.size());
    const std::string_view uid = db::text(h.uid);
    if (unit == kNoUnit || uid != units_[unit].text) {
      if (unit != kNoUnit) units_[unit].blocks.back().second = i;
      const auto [at, fresh] = unit_ids_.try_emplace(std::string(uid), static_cast<uint32_t>(units_.size()));
      if (fresh) units_.push_back(Unit{at->first, rt::rtrim(uid), {}});
      unit = at->second;
      units_[unit].blocks.emplace_back(i, i);
    }
    Row row{unit, kGroupRow, db::num(h.qt), db::num(h.vl)};
    int64_t quantity = 0, value = 0;
    if (exact_ && (!whole_units(row.quantity, 0, &quantity) || !whole_units(row.value, value_decimals_, &value)))
      exact_ = false;
    const std::string_view pa = db::text(h.pa);
    if (is_group_code(pa)) {
      run_key = kGroupRow;
      rows_.push_back(row);
      return;
    }
    ++programme_rows_;
    key.assign(pa).append(db::text(h.tpfin));
    const auto [id, fresh] = key_ids.find_or_add(key);
    if (fresh) {
      keys_.push_back(Key{rt::rtrim(pa), rt::rtrim(db::text(h.tpfin))});
      longest_procedure_ = std::max(longest_procedure_, keys_.back().procedure.size());
      longest_type_ = std::max(longest_type_, keys_.back().type.size());
    }
    Key& k = keys_[id];
    k.most_quantity += std::max<int64_t>(quantity, 0);
    k.most_value += std::max<int64_t>(value, 0);
    k.least_value += std::min<int64_t>(value, 0);
    run_rows = run_key == id ? run_rows + 1 : 1;
    run_key = id;
    if (run_rows > kLongestRun) exact_ = false;
    row.key = id;
    rows_.push_back(row);
  };
  db::walk_while([&] { return holds_value(db::text(h.cmp), wanted); }, take);
  if (unit != kNoUnit) units_[unit].blocks.back().second = static_cast<uint32_t>(rows_.size());
  if (rows_.size() > kMostRows) exact_ = false;
  // Rows that a failed read left out: this load sums what was read, and the
  // next one reads the table again.
  read_ = !errors.raised();
}

uint32_t HostProgramme::chosen_unit(const std::string& unit) const {
  if (units_.empty()) return kNoUnit;
  const std::string trimmed = rt::rtrim(unit);
  const size_t width = units_.front().text.size();
  if (trimmed.size() > width) return kNoUnit;
  const auto u = unit_ids_.find(rt::pad_right(trimmed, width));
  return u == unit_ids_.end() ? kNoUnit : u->second;
}

std::vector<uint32_t> HostProgramme::named_units(const MonthKeys& changes) const {
  std::vector<uint32_t> named;
  if (changes.units.empty() || units_.empty()) return named;
  const size_t width = units_.front().text.size();
  if (width <= static_cast<size_t>(changes.unit_width)) {
    // A host unit is named by the change whose unit it is, blanks aside.
    for (const std::string& stored : changes.units) {
      const std::string trimmed = rt::rtrim(stored);
      if (trimmed.size() > width) continue;
      if (const auto u = unit_ids_.find(rt::pad_right(trimmed, width)); u != unit_ids_.end())
        named.push_back(u->second);
    }
  } else {
    // Host units wider than the table's: each cut to its width.
    for (uint32_t u = 0; u < units_.size(); ++u)
      if (changes.units.contains(rt::pad_right(units_[u].trimmed, static_cast<size_t>(changes.unit_width))))
        named.push_back(u);
  }
  return named;
}

template <class F>
void HostProgramme::each_replaced(uint32_t chosen, const Replacements& r, bool with_other, F&& f) const {
  // Only the rows of units that the month tables name can be replaced.
  std::vector<uint8_t> asked(units_.size());  // 1: the own table names it, 2: the other one
  for (uint32_t u : named_units(r.own)) asked[u] |= 1;
  if (with_other)
    for (uint32_t u : named_units(r.other)) asked[u] |= 2;
  std::vector<std::pair<uint32_t, uint32_t>> blocks;
  for (uint32_t u = 0; u < units_.size(); ++u)
    if (asked[u] != 0) blocks.insert(blocks.end(), units_[u].blocks.begin(), units_[u].blocks.end());
  std::sort(blocks.begin(), blocks.end());
  const std::string competence = rt::rtrim(competence_);
  // The rule of the screens, its tables asked by key sets: the keys laid
  // out in each table's widths, as a seek there would lay them out.
  auto held = [&](const MonthKeys& c, const Unit& unit, const Key& k) {
    Held h;
    h.any = c.units_procedures.contains((*c.prefix)({unit.trimmed, k.procedure, competence}));
    h.key = h.any && c.keys.contains((*c.whole)({unit.trimmed, k.procedure, competence, k.type}));
    return h;
  };
  for (const auto& [first, end] : blocks) {
    for (uint32_t i = first; i < end; ++i) {
      const Row& row = rows_[i];
      if (row.key == kGroupRow) continue;
      const Unit& unit = units_[row.unit];
      const Key& k = keys_[row.key];
      const uint8_t by = asked[row.unit];
      if ((row.unit != chosen && (by & 1) != 0 && replaces(r.rule.first, held(r.own, unit, k), k.type)) ||
          ((by & 2) != 0 && replaces(r.rule.second, held(r.other, unit, k), k.type)))
        f(i);
    }
  }
}

bool HostProgramme::asks_other(const std::string& unit, const Replacements& r) const {
  size_t replaced = 0;
  each_replaced(chosen_unit(unit), r, false, [&replaced](uint32_t) { ++replaced; });
  return replaced < programme_rows_;
}

// Runs of rows of one procedure and type and one class of unit, over the
// rows not replaced; a group row ends a run. f(chosen, key, quantity,
// value, and both in whole units when every figure is whole) for each run
// whose quantity is above 0, in row order.
template <class F>
void HostProgramme::walk(uint32_t chosen, const std::vector<uint32_t>& replaced, F&& f) const {
  auto next = replaced.begin();
  const auto n = static_cast<uint32_t>(rows_.size());
  for (uint32_t i = 0; i < n;) {
    const uint32_t key = rows_[i].key;
    if (key == kGroupRow) {
      ++i;
      continue;
    }
    const bool chosen_class = rows_[i].unit == chosen;
    double quantity = 0, value = 0;
    int64_t quantity_units = 0, value_units = 0;
    for (; i < n && rows_[i].key == key && (rows_[i].unit == chosen) == chosen_class; ++i) {
      while (next != replaced.end() && *next < i) ++next;
      if (next != replaced.end() && *next == i) continue;
      quantity += rows_[i].quantity;
      value += rows_[i].value;
      if (exact_) {
        quantity_units += units_of(rows_[i].quantity, 0);
        value_units += units_of(rows_[i].value, value_decimals_);
      }
    }
    if (quantity > 0) f(chosen_class, key, quantity, value, quantity_units, value_units);
  }
}

void HostProgramme::each_run(const std::string& unit, const Replacements& r,
                             const std::function<void(const HostRun&)>& take) const {
  const uint32_t chosen = chosen_unit(unit);
  std::vector<uint32_t> replaced;
  each_replaced(chosen, r, true, [&replaced](uint32_t i) { replaced.push_back(i); });
  walk(chosen, replaced, [&](bool chosen_class, uint32_t key, double quantity, double value, int64_t, int64_t) {
    take(HostRun{chosen_class, keys_[key].procedure, keys_[key].type, quantity, value});
  });
}

std::optional<std::vector<HostSum>> HostProgramme::sums_by_key(const std::string& unit, const Replacements& r,
                                                               const db::FieldLayout& quantity,
                                                               const db::FieldLayout& value) const {
  if (!exact_) return std::nullopt;
  const uint32_t chosen = chosen_unit(unit);
  std::vector<uint32_t> replaced;
  each_replaced(chosen, r, true, [&replaced](uint32_t i) { replaced.push_back(i); });
  std::vector<HostSum> sums;
  std::vector<uint32_t> keys;                     // of each sum
  std::vector<int32_t> at(keys_.size() * 2, -1);  // the sum of a key and class
  walk(chosen, replaced,
       [&](bool chosen_class, uint32_t key, double, double, int64_t quantity_units, int64_t value_units) {
         int32_t& s = at[size_t{key} * 2 + (chosen_class ? 1 : 0)];
         if (s < 0) {
           s = static_cast<int32_t>(sums.size());
           sums.push_back(HostSum{chosen_class, keys_[key].procedure, keys_[key].type, 0, 0});
           keys.push_back(key);
         }
         sums[static_cast<size_t>(s)].quantity += quantity_units;
         sums[static_cast<size_t>(s)].value += value_units;
       });
  // Every sum on the way, row after row, lies within the key's bounds.
  for (uint32_t key : keys) {
    const Key& k = keys_[key];
    if (!fits(k.most_quantity, 0, quantity) || !fits(k.most_value, value_decimals_, value) ||
        !fits(k.least_value, value_decimals_, value))
      return std::nullopt;
  }
  return sums;
}

}  // namespace zmab

/*
 * Decides which rows of the host programme (IAUX) are replaced by changes kept in month tables,
 * and sums the rest. replaced_by and changes_replace give each table's financing types: MAB
 * replaces types 1 and 2, FEC type 3. MonthChanges remembers the changes found for the last
 * unit/procedure/competence it sought, and where the next one starts, so that rows asked in key
 * order seldom need a new seek. walk_host_programme groups IAUX rows of a competence into runs,
 * leaves out the replaced ones and hands each run's sums to a callback. each_change walks a change
 * table and seeks each row in IPU; add_to_merged adds a row's sums into IPU or appends it.
 */
#include "data/programme_merge.h"

#include <algorithm>
#include <utility>

#include "base/dialogs.h"
#include "runtime/table/db.h"
#include "runtime/text/strings.h"

namespace zmab {
namespace db = rt::db;

// Characters 6 to 8 are "000", as in "123456000"; a code shorter than nine characters is never a
// group.
bool is_group_code(std::string_view procedure) { return procedure.size() >= 9 && procedure.substr(6, 3) == "000"; }

bool holds_value(std::string_view stored, std::string_view value) {
  // A stored, blank-padded field holds a value when it starts with it and the rest is blank: "0123
  // " holds "0123" but not "012".
  return stored.starts_with(value) && rt::is_blank(stored.substr(value.size()));
}

// The financing type is read from the first two characters: "0512…" gives "2". Unlisted codes give
// "", which no table replaces by type.
std::string_view financing_type(std::string_view financing_code) {
  const std::string_view c = financing_code.substr(0, 2);
  if (c == "01" || c == "07") return "1";
  if (c == "05" || c == "06") return "2";
  if (c == "02" || c == "04") return "3";
  return "";
}

ReplacedBy replaced_by(const char* table) {
  const std::string_view t(table);
  // A table other than MAB or FEC replaces by type nothing; it still replaces rows whose whole key
  // it holds.
  return {table, t == "MAB" ? "12" : t == "FEC" ? "3" : ""};
}

ReplaceRule changes_replace(const char* first, const char* second) { return {replaced_by(first), replaced_by(second)}; }

bool replaces(const ReplacedBy& by, const Held& held, std::string_view type) {
  // A change with the row's whole key always replaces. A change for the same unit, procedure and
  // competence under another type replaces only when the row's type is one of the table's. For
  // example, MAB holding only type 3, asked about a type-1 row: '1' is in "12", so it replaces.
  return held.key || (held.any && !type.empty() && by.types.find(type.front()) != std::string_view::npos);
}

Held MonthChanges::holds(std::string_view unit, std::string_view procedure, std::string_view competence,
                         std::string_view type) {
  if (!prefix_) {
    table_.select();
    // The layouts are built once, on the first call, after selecting the table.
    prefix_.emplace(programme::layout({Ipu::kUid, Ipu::kPa, Ipu::kCmp}, true));
    whole_.emplace(programme::layout({Ipu::kUid, Ipu::kPa, Ipu::kCmp, Ipu::kTpfin}, true));
  }
  std::string key = (*prefix_)({unit, procedure, competence});
  // Between the changes last sought and the next one there are none.
  if (sought_ && key > last_ && (at_end_ || key < next_)) return {};
  if (!sought_ || key != last_) {
    table_.lock();
    db::seek(key, true);
    sought_ = true;
    last_ = std::move(key);
    // keys_ gets each matching row's unit, procedure and competence followed by its type, compared
    // below with the whole key.
    keys_.clear();
    const programme::Handles h = programme::handles();
    std::string stored;
    for (;;) {
      at_end_ = db::eof();
      if (at_end_) break;
      stored.assign(db::text(h.uid)).append(db::text(h.pa)).append(db::text(h.cmp));
      if (stored != last_) break;
      keys_.push_back(stored.append(db::text(h.tpfin)));
      db::skip(1);
    }
    // next_ is only meaningful when the scan stopped before end of file; at_end_ covers the other
    // case.
    if (!at_end_) next_ = std::move(stored);
  }
  if (keys_.empty()) return {};
  const std::string whole = (*whole_)({unit, procedure, competence, type});
  return {true, std::find(keys_.begin(), keys_.end(), whole) != keys_.end()};
}

bool ChangesReplace::operator()(std::string_view unit, std::string_view procedure, std::string_view competence,
                                std::string_view type) {
  // Values are trimmed here because the layouts pad them again to the stored widths.
  const std::string u = rt::rtrim(unit), p = rt::rtrim(procedure), c = rt::rtrim(competence), t = rt::rtrim(type);
  return replaces(rule_.first, first_.holds(u, p, c, t), t) || replaces(rule_.second, second_.holds(u, p, c, t), t);
}

namespace {

// With progress off the tick always passes; otherwise PROCESSA's false stops the walk.
bool tick(bool on) { return !on || PROCESSA(); }

// The rule asked about the rows of one run: the answer of the last row is
// the answer of the next one of the same unit and type.
class Replaced {
 public:
  Replaced(const ReplaceRule& rule, const std::string& competence)
      : rule_(rule), competence_(competence), first_(rule.first.table), second_(rule.second.table) {}

  void start(std::string_view procedure) {
    procedure_ = rt::rtrim(procedure);
    // A new run clears the remembered answer, because the procedure has changed.
    asked_ = false;
  }
  bool operator()(std::string_view unit_text, std::string_view type_text) {
    // A row with the same stored unit and type text as the last one gets the same answer without
    // asking the tables.
    if (asked_ && unit_text == unit_text_ && type_text == type_text_) return answer_;
    unit_text_ = unit_text;
    type_text_ = type_text;
    asked_ = true;
    const std::string unit = rt::rtrim(unit_text), type = rt::rtrim(type_text);
    answer_ = replaces(rule_.first, first_.holds(unit, procedure_, competence_, type), type) ||
              replaces(rule_.second, second_.holds(unit, procedure_, competence_, type), type);
    return answer_;
  }

 private:
  // Both are held by reference: the rule and the competence must outlive this object.
  const ReplaceRule& rule_;
  const std::string& competence_;
  MonthChanges first_, second_;
  std::string procedure_;
  bool asked_ = false;
  std::string unit_text_, type_text_;  // as stored, of the row last asked about
  bool answer_ = false;
};

}  // namespace

bool walk_host_programme(const HostMerge& merge, const std::function<bool(const RunSums&)>& take) {
  const std::string competence = rt::rtrim(merge.competence);
  // With SumBy::kKey a run also ends when the type changes. Otherwise a run crosses types, and its
  // sum carries the type of its first row.
  const bool by_type = merge.by == SumBy::kKey;
  Replaced replaced(merge.rule, competence);
  WorkTable host("IAUX");
  host.lock();
  db::seek(merge.competence);
  const programme::Handles h = programme::handles();
  auto in_competence = [&] { return !db::eof() && holds_value(db::text(h.cmp), competence); };
  std::string unit, procedure, type;  // the run's first row's, as stored
  while (in_competence() && tick(merge.progress != Progress::kNone)) {
    procedure = db::text(h.pa);
    // Group rows are passed over one at a time and are never summed.
    if (is_group_code(procedure)) {
      db::skip(1);
      continue;
    }
    unit = db::text(h.uid);
    type = db::text(h.tpfin);
    replaced.start(procedure);
    double quantity = 0, value = 0;
    while (in_competence() && db::text(h.pa) == procedure && (!by_type || db::text(h.tpfin) == type) &&
           db::text(h.uid) == unit && tick(merge.progress == Progress::kEachRow)) {
      const double q = db::num(h.qt), v = db::num(h.vl);
      // Replaced rows are still read past; they only add nothing to the sums.
      if (!replaced(db::text(h.uid), db::text(h.tpfin))) {
        quantity += q;
        value += v;
      }
      // holds() selects and locks the month tables, so IAUX must be selected again before
      // skipping.
      host.select();
      db::skip(1);
    }
    // A run whose unreplaced quantity is not positive is not passed on. A false from take ends the
    // walk with false.
    if (quantity > 0) {
      const RunSums sum{rt::rtrim(unit), rt::rtrim(procedure), rt::rtrim(type), quantity, value};
      if (!take(sum)) return false;
      // take may leave another work area selected.
      host.select();
    }
  }
  return true;
}

void add_to_merged(std::string_view key, const ProgrammeRow& sums) {
  // Expects IPU selected, with an order whose key matches the key passed in.
  if (db::seek(key)) {
    programme::set_sums(programme::qt() + sums.qt, programme::vl() + sums.vl);
  } else {
    programme::append(sums);
  }
}

bool each_change(const char* table, int order, const std::function<bool(const ProgrammeRow&, bool merged)>& take) {
  WorkTable changes(table), merged("IPU");
  changes.lock();
  db::go_top();
  const programme::Handles h = programme::handles();
  std::optional<KeyLayout> key;
  while (!db::eof() && PROCESSA()) {
    const ProgrammeRow change =
        ProgrammeRow::sums(std::string(db::text(h.uid)), std::string(db::text(h.pa)), std::string(db::text(h.tpfin)),
                           std::string(db::text(h.cmp)), db::num(h.qt), db::num(h.vl));
    // IPU is locked again for each row because take may leave another area selected. lock() also
    // sets the first order, so the requested order is set after it.
    merged.lock();
    db::set_order(order);
    // The layout follows the order of the first row; order 3 keys run competence, unit, type,
    // procedure, and the others competence, unit, procedure, type.
    if (!key)
      key.emplace(order == 3 ? programme::layout({Ipu::kCmp, Ipu::kUid, Ipu::kTpfin, Ipu::kPa}, true)
                             : programme::layout({Ipu::kCmp, Ipu::kUid, Ipu::kPa, Ipu::kTpfin}, true));
    const bool found = order == 3 ? db::seek((*key)({change.cmp, change.uid, change.tpfin, change.pa}))
                                  : db::seek((*key)({change.cmp, change.uid, change.pa, change.tpfin}));
    if (!take(change, found)) return false;
    // The change table is selected again before skipping, because IPU is the current area here.
    changes.select();
    db::skip(1);
  }
  return true;
}

}  // namespace zmab

// The host programme of the competence as the municipal scratch rebuild
// walks it (s_ipu in the order of iniaux01), kept for the run so that a
// unit's load costs what the unit and the month's changes touch, not the
// whole programme.
//
// The walk sums runs of consecutive rows of one procedure and type and one
// class of unit (the chosen unit, or any other), over the rows no change
// replaces, and writes a run's sums only when its quantity is above 0.
// Kept here: every row (its unit, quantity and value), the runs of one
// procedure and type as they stand when no unit is chosen, and per
// procedure and type the sums those runs give the pseudo-unit. For a unit,
// only the runs that hold its rows or a replaced row are summed again.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/kept_work.h"
#include "data/programme_merge.h"
#include "runtime/table/db.h"

namespace zmab {

// What the month work tables replace of the host programme, by the rule
// the screens walk with (own table first): the own and the other table's
// changes, as change_keys gives them. The own table does not replace the
// chosen unit's rows (HostMerge::chosen_spared_by_first).
struct Replacements {
  ReplaceRule rule;
  ChangeKeys own, other;
};

// A MUNIPU row as the host programme leaves it, under the chosen unit or
// the pseudo-unit: the value is the decimal figure times 10 to the host
// field's decimals.
struct HostSum {
  bool chosen = false;
  std::string procedure, type;
  int64_t quantity = 0, value = 0;
};

class HostProgramme : public KeptWork {
 public:
  // Reads the rows from the current record of the current table (s_ipu in
  // its first order, standing on the competence's first row) while IPU_CMP
  // is the competence.
  void read(const std::string& competence);
  // Whether read() saw the table as it is now: the same competence and the
  // same files, unchanged.
  bool holds(const std::string& competence, const std::string& stamp) const {
    return read_ && competence == competence_ && stamp == stamp_;
  }
  void set_stamp(std::string stamp) { stamp_ = std::move(stamp); }

  // The sums can stand for the walk: every figure a whole number of the
  // field's last decimal (so that sums keep no rounding of their own), each
  // unit's rows side by side, and no run too long for that.
  bool exact() const { return exact_; }
  int value_decimals() const { return value_decimals_; }
  // Rows that are not group rows (a code ending in "000").
  size_t programme_rows() const { return programme_rows_; }

  // How many of those rows the own table replaces (none of `unit`).
  size_t replaced_by_own(const std::string& unit, const Replacements& r) const;
  // The MUNIPU rows of the host programme for `unit`, in the order in which
  // the walk would first write them; nullopt when a sum could overflow the
  // fields of `quantity` and `value` on the way (the walk must run then).
  std::optional<std::vector<HostSum>> sums_for(const std::string& unit, const Replacements& r,
                                               const rt::db::FieldLayout& quantity,
                                               const rt::db::FieldLayout& value) const;

 private:
  static constexpr uint32_t kGroupRow = UINT32_MAX;
  struct Row {
    uint32_t unit;
    uint32_t run;  // kGroupRow for a group row
    int64_t quantity, value;
  };
  // Consecutive rows of one procedure and type, as when no unit is chosen.
  struct Run {
    uint32_t first, end;  // rows
    uint32_t key;
    int64_t quantity, value;
  };
  // One procedure and type.
  struct Key {
    std::string procedure, type;
    int64_t quantity = 0, value = 0;  // sums of the runs written
    std::vector<uint32_t> written;    // those runs, in walk order
    // Every row of the key: no partial sum can leave these bounds.
    int64_t most_quantity = 0, most_value = 0, least_value = 0;
  };
  struct Group {
    uint32_t first;  // its first row
    bool chosen;
    uint32_t key;
    int64_t quantity, value;
  };
  // The unit's index, kNoUnit when the host programme has no row of it.
  static constexpr uint32_t kNoUnit = UINT32_MAX;
  uint32_t unit_index(const std::string& unit) const;
  template <class F>
  void each_replaced(const Replacements& r, bool with_other, uint32_t spared, F&& f) const;
  bool replaced_row(uint32_t row, const Replacements& r, bool with_other, uint32_t spared, std::string& buf) const;

  bool read_ = false;
  std::string competence_, stamp_;
  bool exact_ = true;
  int value_decimals_ = 0;
  size_t programme_rows_ = 0;
  std::vector<Row> rows_;
  std::vector<Run> runs_;
  std::vector<Key> keys_;
  std::vector<std::string> units_;
  std::unordered_map<std::string, std::pair<uint32_t, uint32_t>> blocks_;  // unit: its rows
};

}  // namespace zmab

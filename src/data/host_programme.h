// The host programme of the competence as the municipal scratch programme
// sums it (s_ipu in the order of iniaux01), kept for the run so that a
// unit's load reads the table only when it has changed.
//
// A load sums runs of consecutive rows of one procedure and type and one
// class of unit (the chosen unit, or any other), over the rows that the
// month tables' changes do not replace, and writes the sums of each run
// whose quantity is above 0: the chosen unit's under its own code, the
// others' under the pseudo-unit, each added to the MUNIPU row of its key.
// The rows are kept (their unit, procedure and type, quantity and value),
// and each load sums them again from the first row to the last.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/kept_work.h"
#include "base/keys.h"
#include "data/programme_merge.h"
#include "runtime/table/db.h"

namespace zmab {

// The changes of a month table as its key fields store them, and the
// layouts that put a host row's key in those fields' widths.
struct MonthKeys {
  std::unordered_set<std::string> units;             // unit
  std::unordered_set<std::string> units_procedures;  // unit, procedure and competence
  std::unordered_set<std::string> keys;              // and type
  int unit_width = 0;
  std::optional<KeyLayout> prefix, whole;  // unit, procedure, competence (and type)
};
// The changes of the month table `alias`, read whole under its lock with
// its first order controlling. A table that is not open raises the error of
// its alias and holds no changes.
MonthKeys month_keys(const char* alias);

// What the month tables replace of the host programme, by the rule the
// screens ask (own table first). The own table does not replace the chosen
// unit's rows: the grid holds that unit's rows of the own table and changes
// them at any moment, and the screen's sums leave such a host row out for
// as long as the unit's rows there replace it.
struct Replacements {
  ReplaceRule rule;
  MonthKeys own, other;
};

// The sums of a run, its procedure and type without trailing blanks.
struct HostRun {
  bool chosen = false;  // the chosen unit's, or another one's
  std::string_view procedure, type;
  double quantity = 0, value = 0;
};
// The runs of one procedure and type and one class of unit added up: the
// MUNIPU row they leave, the value in units of the host field's last
// decimal.
struct HostSum {
  bool chosen = false;
  std::string_view procedure, type;
  int64_t quantity = 0, value = 0;
};

class HostProgramme : public KeptWork {
 public:
  // Reads the rows from the current record of the current table (s_ipu in
  // its first order, standing on the competence's first row) while IPU_CMP
  // holds the competence.
  void read(const std::string& competence);
  // Whether read() saw the table as it is now: the same competence and the
  // same files, unchanged, read without an error.
  bool holds(const std::string& competence, const std::string& stamp) const {
    return read_ && competence == competence_ && stamp == stamp_;
  }
  void set_stamp(std::string stamp) { stamp_ = std::move(stamp); }

  int value_decimals() const { return value_decimals_; }
  // Rows that are not group rows (a code ending in "000").
  size_t programme_rows() const { return programme_rows_; }

  // Whether the other table is asked about some row: one of the chosen
  // unit's, or one that the own table does not replace.
  bool asks_other(const std::string& unit, const Replacements& r) const;
  // The sums of each run for `unit` whose quantity is above 0, in the
  // order of their first rows.
  void each_run(const std::string& unit, const Replacements& r, const std::function<void(const HostRun&)>& take) const;
  // The same runs added up by procedure, type and class of unit, in the
  // order in which the first run of each comes, when adding them up this
  // way gives what adding run after run to fields of these layouts gives:
  // every figure a whole number of its field's last decimal (so that the
  // sums keep no rounding of their own), no run too long for that, and no
  // sum on the way that the fields cannot hold. nullopt otherwise.
  std::optional<std::vector<HostSum>> sums_by_key(const std::string& unit, const Replacements& r,
                                                  const rt::db::FieldLayout& quantity,
                                                  const rt::db::FieldLayout& value) const;
  // The longest procedure and type, without trailing blanks.
  size_t longest_procedure() const { return longest_procedure_; }
  size_t longest_type() const { return longest_type_; }

 private:
  static constexpr uint32_t kGroupRow = UINT32_MAX;
  static constexpr uint32_t kNoUnit = UINT32_MAX;
  struct Row {
    uint32_t unit;
    uint32_t key;  // kGroupRow for a group row
    double quantity, value;
  };
  struct Unit {
    std::string text;                                   // as stored
    std::string trimmed;                                // without trailing blanks
    std::vector<std::pair<uint32_t, uint32_t>> blocks;  // its rows: runs of them side by side
  };
  // One procedure and type.
  struct Key {
    std::string procedure, type;  // without trailing blanks
    // Every row of the key: no sum of its rows can leave these bounds.
    int64_t most_quantity = 0, most_value = 0, least_value = 0;
  };
  uint32_t chosen_unit(const std::string& unit) const;
  std::vector<uint32_t> named_units(const MonthKeys& changes) const;
  template <class F>
  void each_replaced(uint32_t chosen, const Replacements& r, bool with_other, F&& f) const;
  template <class F>
  void walk(uint32_t chosen, const std::vector<uint32_t>& replaced, F&& f) const;

  bool read_ = false;
  std::string competence_, stamp_;
  bool exact_ = true;
  int value_decimals_ = 0;
  size_t programme_rows_ = 0, longest_procedure_ = 0, longest_type_ = 0;
  std::vector<Row> rows_;
  std::vector<Key> keys_;
  std::vector<Unit> units_;
  std::unordered_map<std::string, uint32_t> unit_ids_;  // by the unit as stored
};

}  // namespace zmab

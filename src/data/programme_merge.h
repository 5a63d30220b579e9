// The programme merge: the host programme of the competence (s_ipu, alias
// IAUX, in the order of iniaux01) less what the month's changes (MAB<mmyy>,
// FEC<mmyy>) replace, summed by key, and the changes laid over it in the
// merged programme MUNIPU (alias IPU).
//
// The export and report 200 merge the same tables, each its own way: which
// rows are summed together, how the progress box moves. Those differences
// are the parameters below; the walk, the replacement rule, the keys and
// the locks are the same for both. The locks are taken as every station
// expects them: s_ipu before the walk, a month table at the first host row
// that asks it, MUNIPU where the caller writes. The municipal scratch
// programme of the entry screens sums the host rows it keeps for the run
// (data/host_programme.h) by the same replacement rule, and takes the same
// locks in the same order.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/keys.h"
#include "data/locks.h"
#include "data/programme_row.h"

namespace zmab {

// A procedure code ending in "000" names a group row (a subgroup's sums):
// the host's are never merged, the export writes its own.
bool is_group_code(std::string_view procedure);

// A stored text holds this value: the value and blanks after it (the host
// may carry its fields wider than ours).
bool holds_value(std::string_view stored, std::string_view value);

// The financing type of a procedure from the first two characters of its
// financing code: 01 and 07 give "1", 05 and 06 give "2", 02 and 04 give
// "3"; any other code gives "", and each caller says what stands then.
std::string_view financing_type(std::string_view financing_code);

// Which host rows the month's changes replace: one rule for the entry
// screens' figures, report 200 and the export, so that what the screens
// show of a unit is what the export writes. A month table replaces the host
// rows of its changes' keys (unit, procedure, competence and type) and,
// where it holds a change of a unit, procedure and competence, that unit's
// host rows of the procedure whose type is one of its own types, whatever
// the change's type: a programme change (MAB) is the unit's programme of
// the procedure under types 1 and 2, an elective change (FEC) under type 3.
// The first table is asked about every host row, the second only about the
// rows the first does not replace.
struct ReplacedBy {
  const char* table;  // alias of a month table
  std::string_view types;
};
struct ReplaceRule {
  ReplacedBy first, second;
};
// A month table with its own types.
ReplacedBy replaced_by(const char* table);
// Both month tables, asked in this order.
ReplaceRule changes_replace(const char* first = "MAB", const char* second = "FEC");

// What a month table holds of a unit, procedure and competence: any change,
// and a change of this type among them.
struct Held {
  bool any = false;
  bool key = false;
};
// Whether a table holding that replaces a host row of this type.
bool replaces(const ReplacedBy& by, const Held& held, std::string_view type);

// The changes of a month table asked for key after key. The table is held
// whole from the first question on, so its keys stand still: a seek is made
// only when a question passes the changes the last seek stopped at, and a
// walk in key order costs about a seek per change rather than one per key.
class MonthChanges {
 public:
  explicit MonthChanges(const char* table) : table_(table) {}
  Held holds(std::string_view unit, std::string_view procedure, std::string_view competence, std::string_view type);

 private:
  WorkTable table_;
  std::optional<KeyLayout> prefix_, whole_;
  bool sought_ = false;
  std::string last_;               // the unit, procedure and competence last sought
  std::vector<std::string> keys_;  // the whole keys of its changes
  bool at_end_ = false;
  std::string next_;  // the unit, procedure and competence of the first change after them
};

// The rule asked of both month tables about the rows of a merged programme
// (MUNIPU), one after another: whether the changes replace the host rows of
// the row's key. The entry screens' sums leave such a row out; its figures
// stand in the changes they read from the month tables.
class ChangesReplace {
 public:
  ChangesReplace() : rule_(changes_replace("FEC", "MAB")), first_(rule_.first.table), second_(rule_.second.table) {}
  bool operator()(std::string_view unit, std::string_view procedure, std::string_view competence,
                  std::string_view type);

 private:
  ReplaceRule rule_;
  MonthChanges first_, second_;
};

// Which consecutive host rows of one competence, procedure and unit are
// summed together: those of one type, a sum per merge key (the export), or
// all of them, whatever the type (report 200).
enum class SumBy { kKey, kUnit };
// Where the walk calls the progress box.
enum class Progress {
  kNone,
  kEachSum,  // before each sum and each host group row passed over
  kEachRow,  // and before each row summed
};

struct HostMerge {
  std::string competence;
  SumBy by = SumBy::kKey;
  ReplaceRule rule = changes_replace();
  Progress progress = Progress::kNone;
};

// The sums of a run of host rows, without trailing blanks; type is "" when
// summed whatever the type.
struct RunSums {
  std::string unit, procedure, type;
  double quantity = 0, value = 0;
};

// The host programme of the competence, walked in the order of iniaux01
// under the lock of s_ipu: the host's group rows passed over, the rows the
// rule replaces left out of the sums, and every sum whose quantity is above
// 0 handed to `take`, which may stop the walk by answering false (the
// walk's answer then).
bool walk_host_programme(const HostMerge& merge, const std::function<bool(const RunSums&)>& take);

// The merged programme MUNIPU, written sum after sum under its lock, in
// the current order: a sum is added to the merged row that the key finds
// and appended when there is none.
void add_to_merged(std::string_view key, const ProgrammeRow& sums);

// The changes of a month table laid over the merged programme, each in
// turn: `take` is told whether MUNIPU already holds its key (sought in
// MUNIPU's order `order`: 1 by competence, unit, procedure and type, 3 by
// competence, unit, type and procedure) and merges it or cancels (false
// stops, the answer then).
bool each_change(const char* table, int order, const std::function<bool(const ProgrammeRow&, bool merged)>& take);

}  // namespace zmab

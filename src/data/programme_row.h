// The programme row: the record layout that the host programme table s_ipu,
// the month tables (MAB<mmyy>, FEC<mmyy>, TOT<mmyy>) and the scratch
// tables (MUNIPU, KELTIPU) share.
//
// Every read and write of its fields goes through here. The fields are found
// by name in the table of the current work area, so an installation's table
// may order them differently, carry them wider or hold more fields.
#pragma once

#include <array>
#include <initializer_list>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>

#include "base/keys.h"
#include "data/locks.h"
#include "runtime/table/db.h"

namespace zmab {

enum class Ipu {
  kUid,     // IPU_UID    C7     unit code
  kNh,      // IPU_NH     C2     unit attribute
  kNapu,    // IPU_NAPU   C1     row kind
  kPa,      // IPU_PA     C9     procedure code without its check digit
  kTpfin,   // IPU_TPFIN  C1     financing type
  kCmp,     // IPU_CMP    C6     competence
  kVu,      // IPU_VU_O   N12.2  unit value
  kQt,      // IPU_QT_O   N8     quantity
  kVl,      // IPU_VL_O   N12.2  value
  kMvm,     // IPU_MVM    C6     previous competence
  kMabmag,  // IPU_MABMAG C1     "S" on the rows this program writes
};

// The field's name in the tables.
const char* field_name(Ipu field);

struct ProgrammeRow {
  std::string uid, nh, napu, pa, tpfin, cmp;
  double vu = 0, qt = 0, vl = 0;
  std::string mvm, mabmag;
  // A row of sums (the merged programme) carries only its key (unit,
  // procedure, type, competence) and its quantity and value; its other
  // fields stay blank in the table.
  bool sums_only = false;

  static ProgrammeRow sums(std::string uid, std::string pa, std::string tpfin, std::string cmp, double qt, double vl);
};

namespace programme {

// The fields of the current record, as stored (text in the table's own
// width; blank at end of file).
std::string uid();
std::string pa();
std::string tpfin();
std::string cmp();
double qt();
double vl();

// The key fields and sums of the current table found once, for walks that
// read them on every record (from any work area, rt::db::FieldRef).
struct Handles {
  rt::db::FieldRef uid, pa, tpfin, cmp, qt, vl;
};
Handles handles();

// The fields of the current table found once, for a walk that appends row
// after row to it: append() below with no name looked up on every row. Used
// with that table selected.
class Writer {
 public:
  Writer();
  void append(const ProgrammeRow& row) const;

 private:
  void write(const ProgrammeRow& row) const;

  std::array<rt::db::FieldRef, 11> fields_;  // by Ipu
};

// Rows appended one after another to a table of programme rows, each under
// the table's whole-file lock; its fields found at the first.
class Appender {
 public:
  explicit Appender(const char* alias) : table_(alias) {}
  void append(const ProgrammeRow& row);

 private:
  WorkTable table_;
  std::optional<Writer> fields_;
};

// The one writer of a new programme row: a record appended to the current
// table through the append retry, then written.
void append(const ProgrammeRow& row);
// The current record's fields written from the row.
void write(const ProgrammeRow& row);
// The current record's quantity and value replaced.
void set_sums(double qt, double vl);
void set_type(std::string_view tpfin);

// The layout of a field of the current table; an empty layout when the table
// lacks it.
rt::db::FieldLayout field_layout(Ipu field);

// A seek key of the current table from field values. Each value but the last
// is padded to its field's width in this table; the last one is padded too
// when whole, and left as given otherwise (a shorter last part seeks by
// prefix).
std::string key(std::initializer_list<std::pair<Ipu, std::string_view>> parts, bool whole = false);
// The same keys of the current table with the fields found once.
KeyLayout layout(std::initializer_list<Ipu> fields, bool whole);
// Select a table by alias, take its whole-file lock (waiting for it), make
// its first order controlling, go to the top and seek the key of these
// values.
bool seek_locked(const char* alias, std::initializer_list<std::pair<Ipu, std::string_view>> parts,
                 std::source_location called_at = std::source_location::current());

}  // namespace programme
}  // namespace zmab

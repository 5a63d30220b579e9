// Fixtures for the entry screens: free procedures (no service or occupation
// needed) and rows stored in the month tables before a screen starts.
#pragma once

#include <string>
#include <vector>

#include "support/installation.h"

namespace scn {

// Add n procedures of the competence that every unit may enter (financing
// code "01", unit value 2.50); their ten-character cells, in code order.
std::vector<std::string> add_free_procedures(TestInstallation& inst, int n, const std::string& financing = "01");

// A ten-character cell for a nine-digit code.
std::string cell_of(const std::string& code9);

struct MonthRow {
  std::string unit;
  std::string code;  // nine digits
  double quantity = 1;
  std::string type = "1";
  double value = 0;
};
// Append rows to MAB<mmyy> or FEC<mmyy> ("MAB0423").
void add_month_rows(const std::string& table, const std::vector<MonthRow>& rows);

struct StoredRow {
  long recno;
  bool deleted;
  std::string unit, code, type, napu, mvm, mabmag, user, version;
  double unit_value, quantity, value;
  std::string inserted, changed, removed;  // DATINC, DATALT, DATEXC as YYYYMMDD or blanks
};
// Every record of a month table, deleted ones included, read back.
std::vector<StoredRow> read_month_table(const std::string& table);

}  // namespace scn

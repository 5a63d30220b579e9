// The independent readers of the tables this program writes: Debian's
// python3-dbf, run with /usr/bin/python3.
#pragma once

#include <string>
#include <vector>

namespace scn {

// The records of a table as python3-dbf reads them: one line per record,
// the named fields' values stripped and joined by "|", then "|*" for a
// deleted record. The file is found without regard to letter case in the
// current folder.
std::vector<std::string> dbf_records(const std::string& table, const std::vector<std::string>& fields);

}  // namespace scn

// The integrity check of the table engine (runtime/table/integrity.h) as the
// tests run it after they write: "" when every file checked is sound, else
// its fault lines, one per line.
#pragma once

#include <string>
#include <vector>

namespace scn {

// A table and index files, named as the program names them (any letter
// case, "\vur\", ".dbf" and ".ntx" added); the lines name each file as its
// folder has it.
std::string table_faults(const std::string& table, const std::vector<std::string>& indexes = {});

// Every table of the current folder: those of the catalogue with the index
// files it pairs with them (those that exist; the month's tables by the
// run's month), the others alone, and so are the scratch tables, whose index
// files are built anew at every open.
std::string folder_faults();

}  // namespace scn

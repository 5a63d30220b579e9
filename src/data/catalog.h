// The table catalogue: every table the screens open by alias, its file, its
// open mode, and its index files with their keys and build rules.
#pragma once

#include <source_location>
#include <string>
#include <string_view>
#include <vector>

namespace zmab {

// Open every section of the catalogue whose alias the request names (a
// single blank: all but the printer table) in work areas of their own,
// building index files as the rebuild flag (1: all of them anew) and the
// section's rule say. Every lock of the run is released when a section
// other than the printer table was opened; the last opened section's work
// area is left current.
void ABREARQ(std::string_view request, int rebuild = 0,
             std::source_location called_at = std::source_location::current());

// Builds the index files of the catalogue's section with this alias anew
// over its table, open in the current work area under its whole-file lock,
// and leaves them open in the catalogue's order, the first controlling: a
// table filled with its indexes closed gets them in one pass.
void rebuild_indexes(std::string_view alias);

// Every table of the catalogue (the planning tables and the printer table
// included) with its index files, named as an open would name them now:
// the month's and the year's tables by the run's month and year. What a
// check of an installation folder's files pairs.
struct CatalogueTable {
  std::string table;
  std::vector<std::string> indexes;
  // The scratch tables' index files are built anew at every open: between
  // opens they need not describe the table (the start empties it).
  bool built_at_every_open = false;
};
std::vector<CatalogueTable> catalogue_tables();

}  // namespace zmab

// The integrity check of a table and its index files: every fault a reader
// of the files could trip over, found in one pass over the files alone.
//
// The table: its header against its field descriptors and the file's size,
// and every numeric field of every record (blanks read 0; asterisks are a
// value too wide for the field). Each index: its header; every tree page
// reached once and sound in itself; keys in order on each page and within
// the separators of the pages above (a key equal to a separator may stand on
// either side of it, and equal keys in any record order); each entry's key
// the one its record gives by the header's expression; exactly one entry
// per record, deleted ones included; the free list in the host runtime's
// layout, each free page once and none in the tree; and every page either
// in the tree or on the free list.
//
// It reads only, through plain opens of its own and without locks, so that
// it never holds up a station; whatever the bytes, every offset is checked
// before it is read and every walk is bounded by the file's pages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rt::db {

struct CheckedFile {
  std::string path;  // where the file is
  std::string name;  // how the report names it ("": by its path)
};

struct IntegrityReport {
  // One line per fault: "NAME: page 4096: keys out of order on the page",
  // "NAME: record 12, field QTY: ...", "NAME: header: ...". After the first
  // kMaxFaultLines of a file, one line says how many more it has.
  std::vector<std::string> faults;
  // A file could not be opened or read to its end (its line is among the
  // faults): what was not read was not checked.
  bool unreadable = false;
  bool sound() const { return faults.empty(); }
};

constexpr size_t kMaxFaultLines = 100;

// Checks a table and index files that belong to it (the entries' records
// and keys are checked against this table).
IntegrityReport check_integrity(const CheckedFile& table, const std::vector<CheckedFile>& indexes);
IntegrityReport check_integrity(const std::string& table, const std::vector<std::string>& indexes);

}  // namespace rt::db

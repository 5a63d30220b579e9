// The independent readers of the files this program writes, shared by every
// test: Debian's python3-dbf and python3-dbfread (run by /usr/bin/python3)
// for tables, libdbd-xbase-perl's index_dump for index files. A reader that
// is not installed fails the test with the name of its package.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace scn {

struct DbfField {
  std::string name;  // upper case
  char type = 'C';
  int length = 0;
  int decimals = 0;
  bool operator==(const DbfField&) const = default;
};

struct DbfRecord {
  bool deleted = false;
  std::map<std::string, std::string> values;  // by field name (upper case)
  // A field the table lacks fails the test.
  const std::string& operator[](const std::string& field) const;
};

struct DbfTable {
  std::vector<DbfField> fields;    // in file order
  long header_count = 0;           // the number of records the reader says the file holds
  std::vector<DbfRecord> records;  // in file order (python3-dbf: deleted ones too; dbfread hides them)

  int col(const std::string& field) const;  // -1 when absent
  const std::string& at(size_t row, const std::string& field) const { return records.at(row)[field]; }
  // The values of a record in field order.
  std::vector<std::string> row(size_t i) const;
  std::vector<DbfRecord> live() const;  // the records not deleted
};

enum class DbfReader { python_dbf, dbfread };

// How the values come: as text (code page 437 read into UTF-8; text without
// its trailing blanks; numbers with the field's decimals, "2.50", "12";
// dates "2023-04-28"; logicals "T"/"F"; blank numbers, dates and logicals
// ""), or the bytes stored, blanks and all (dbfread only).
enum class DbfValues { text, stored };

// Every record of a table. A reader that cannot read it fails the test.
DbfTable read_dbf(const std::string& path, DbfReader reader, DbfValues values = DbfValues::text);

// The records of a table (found without regard to letter case in the
// current folder) as python3-dbf reads them: one line per record, the named
// fields' values joined by "|", then "|*" for a deleted record.
std::vector<std::string> dbf_records(const std::string& table, const std::vector<std::string>& fields);

// index_dump's walk of an index file: (key, record number) in the order it
// walks them. *status is index_dump's exit status (99 when a line of its
// output is not a key and a number, 98 when its count of records disagrees
// with the keys it printed); without `status`, a walk that fails fails the
// test.
std::vector<std::pair<std::string, long>> index_walk(const std::string& ntx_path, int* status = nullptr);

// What index_walk must give for an index on these fields (character fields
// joined) that agrees with the table: every record, deleted ones included,
// by key and then record number.
std::vector<std::pair<std::string, long>> index_entries(const DbfTable& table, const std::vector<std::string>& fields);

// A walk with each run of equal keys put in record order, the keys' own
// order left as it is: equal keys may stand in any record order (the
// host's runtime puts a new or changed key after every equal one), so a
// walk is compared with index_entries through this.
std::vector<std::pair<std::string, long>> ties_in_record_order(std::vector<std::pair<std::string, long>> walk);

// Runs a Python script with /usr/bin/python3, the arguments as they are;
// what it printed. A script that fails fails the test, naming the module
// that is missing when it is one of the readers.
std::string run_python(const std::string& script, const std::vector<std::string>& args = {});

}  // namespace scn

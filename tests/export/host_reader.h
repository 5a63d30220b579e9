// The host programme table s_ipu read back by the independent readers
// (Debian's python3-dbf and python3-dbfread, run by /usr/bin/python3), and
// index files walked by index_dump, for the export's tests.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace exptest {

// A record as the reader gives it: field name (upper case) to text, numbers
// with the field's decimals ("2.50", "12"), blank fields as "".
struct Record {
  bool deleted = false;
  std::map<std::string, std::string> f;
  const std::string& operator[](const std::string& field) const;
};

struct HostTable {
  std::vector<std::string> fields;  // in file order
  std::vector<Record> records;      // every record in file order (python3-dbf), deleted ones included
  std::vector<Record> visible;      // the records dbfread shows (deleted ones hidden)
  // Records (by python3-dbf) that are not deleted.
  std::vector<Record> live() const;
  // The records of one competence, deleted ones included.
  std::vector<Record> of(const std::string& competence) const;
};

// Reads a table with both readers; a reader that fails fails the test.
HostTable read_table(const std::string& path);

// The keys an index file holds, in the order index_dump walks them; the
// walk failing (bad signature, page or pointer) fails the test.
std::vector<std::string> index_keys(const std::string& ntx_path);

// The bytes of a file ("" when missing).
std::string file_bytes(const std::string& path);

}  // namespace exptest

// Reading tables back with the independent readers (Debian's python3-dbf and
// python3-dbfread, run by /usr/bin/python3), for the builder's tests.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace install_test {

struct PyTable {
  std::vector<std::string> fields;             // in file order
  std::vector<std::vector<std::string>> rows;  // values as the reader gives them, as text (UTF-8)
  long record_count = 0;                       // what the reader says the file holds
  int col(const std::string& field) const;     // -1 when absent
  std::string at(size_t row, const std::string& field) const;
};

// dbfread with encoding cp437: text values with trailing blanks removed,
// numbers as Python prints them ("37.95", "12"), dates as "2023-04-28",
// blanks as "".
PyTable read_dbfread(const std::filesystem::path& file);
// python3-dbf, read only: text stripped, numbers as Python prints them.
PyTable read_pydbf(const std::filesystem::path& file);

// A fresh folder under the system's temporary folder, removed by the
// destructor.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Run a command; its standard output, and its exit status in *status.
std::string run(const std::string& command, int* status);

}  // namespace install_test

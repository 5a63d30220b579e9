// tablecheck: the integrity check of a table and its index files.
//
//   tablecheck TABLE.dbf [INDEX.ntx ...]
//
// Names are taken as the program takes them: any letter case, ".dbf" and
// ".ntx" added to a name without an extension, "\vur\..." for the folder
// VUR. Prints one line per fault, naming the file and the page offset or
// the record number (and the field), or one line saying the files are
// sound. Exit status: 0 sound, 1 damaged, 2 a file missing or unreadable
// (or no table named). It only reads the files, without locks.
#include <cstdio>
#include <string>
#include <vector>

#include "runtime/system/fs.h"
#include "runtime/table/integrity.h"

int main(int argc, char** argv) {
  if (argc < 2 || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: tablecheck TABLE.dbf [INDEX.ntx ...]\n");
    return 2;
  }
  const rt::db::CheckedFile table{rt::fs::resolve(argv[1], ".dbf"), argv[1]};
  std::vector<rt::db::CheckedFile> indexes;
  std::string names = argv[1];
  for (int i = 2; i < argc; ++i) {
    indexes.push_back({rt::fs::resolve(argv[i], ".ntx"), argv[i]});
    names += std::string(", ") + argv[i];
  }
  const rt::db::IntegrityReport report = rt::db::check_integrity(table, indexes);
  for (const auto& line : report.faults) std::printf("%s\n", line.c_str());
  if (report.sound()) std::printf("%s: sound\n", names.c_str());
  if (report.unreadable) return 2;
  return report.sound() ? 0 : 1;
}

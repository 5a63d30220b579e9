/*
 * Runs rt::db::check_integrity over tables and their indexes and returns the faults as text, one
 * line each. folder_faults takes each .dbf in the current folder in name order. It pairs each
 * table with the catalogue's indexes that exist on disk, matching the two by canonical path.
 */
#include "support/integrity.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include "data/catalog.h"
#include "runtime/system/fs.h"
#include "runtime/table/integrity.h"
#include "runtime/text/strings.h"

namespace scn {
namespace {

namespace sfs = std::filesystem;

std::string lines_of(const rt::db::IntegrityReport& report) {
  std::string out;
  for (const auto& line : report.faults) out += line + "\n";
  return out;
}

// weakly_canonical also accepts paths that do not exist, so every name can be matched.
std::string canonical(const std::string& path) { return sfs::weakly_canonical(path).string(); }

}  // namespace

std::string table_faults(const std::string& table, const std::vector<std::string>& indexes) {
  // The lines name each file as it is called in its folder.
  auto file = [](const std::string& name, const char* ext) {
    const std::string path = rt::fs::resolve(name, ext);
    return rt::db::CheckedFile{path, sfs::path(path).filename().string()};
  };
  std::vector<rt::db::CheckedFile> files;
  // Each index is resolved with the .ntx extension; the table gets .dbf.
  for (const auto& ix : indexes) files.push_back(file(ix, ".ntx"));
  return lines_of(rt::db::check_integrity(file(table, ".dbf"), files));
}

std::string folder_faults() {
  // The catalogue's pairs by the table's path.
  std::map<std::string, std::vector<std::string>> paired;
  for (const auto& t : zmab::catalogue_tables()) {
    auto& indexes = paired[canonical(rt::fs::resolve(t.table, ".dbf"))];
    // Tables whose indexes are built at every open still get an entry, with no indexes, so they
    // are checked alone.
    if (t.built_at_every_open) continue;
    for (const auto& ix : t.indexes)
      if (rt::fs::exists(ix, ".ntx")) indexes.push_back(ix);
  }
  std::vector<std::string> tables;
  // The extension is compared in upper case, so .dbf and .DBF both count.
  for (const auto& e : sfs::directory_iterator(sfs::current_path()))
    if (e.is_regular_file() && rt::upper(e.path().extension().string()) == ".DBF")
      tables.push_back(e.path().filename().string());
  // Sorted so that the report's order does not depend on the directory's order.
  std::sort(tables.begin(), tables.end());
  std::string out;
  for (const auto& t : tables) {
    const auto pair = paired.find(canonical(rt::fs::resolve(t)));
    // A table the catalogue does not list is checked with no indexes.
    out += table_faults(t, pair == paired.end() ? std::vector<std::string>{} : pair->second);
  }
  return out;
}

}  // namespace scn

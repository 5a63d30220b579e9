// Writing an installation folder: <root>/VUR with every host and shipped
// table, and the sub-folder arquivos that the program needs and never makes.
//
// Not written: the program's own month tables (MAB0423, FEC0423, TOT0423),
// its scratch tables (MUNIPU, KELTIPU), the users table usamab (made from
// xusamab at the first start) and index files: the program makes them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "generate.h"
#include "model.h"

namespace install {

struct WriteOptions {
  // The date every table header carries. A fixed date keeps one seed's
  // installation byte for byte the same from run to run.
  Ymd header_date{2023, 4, 28};
  std::string folder = "VUR";  // under the root
};

struct TableReport {
  std::string name;  // "s_pa"
  std::string file;  // full path
  long records = 0;
  uint64_t bytes = 0;
};

struct WriteReport {
  std::filesystem::path folder;  // <root>/VUR
  std::vector<TableReport> tables;
  double seconds = 0;
};

// Write the installation into <root>/VUR (created when missing; the tables
// in it are replaced). Throws std::runtime_error on a file that cannot be
// written.
WriteReport write_installation(const Installation& in, const std::filesystem::path& root, const WriteOptions& opt = {});
// Write one table of the installation into an existing folder (the VUR
// folder itself), e.g. after a test changed its rows.
TableReport write_table(const Installation& in, TableId id, const std::filesystem::path& folder,
                        const WriteOptions& opt = {});

// Generate at a scale and write: what mkinstall does.
struct BuildReport {
  WriteReport written;
  double generate_seconds = 0;
};
BuildReport build_installation(Scale scale, uint64_t seed, const std::filesystem::path& root,
                               const WriteOptions& opt = {});

}  // namespace install

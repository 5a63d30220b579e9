// Writes valid tables and indexes made by the engine into the fuzz corpora,
// so that the fuzzers start from real layouts.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "runtime/system/errors.h"
#include "runtime/system/fs.h"
#include "runtime/table/db.h"

namespace db = rt::db;

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: seed_maker DBF_CORPUS NTX_CORPUS\n");
    return 2;
  }
  std::filesystem::path dbf_dir = std::filesystem::absolute(argv[1]);
  std::filesystem::path ntx_dir = std::filesystem::absolute(argv[2]);
  std::filesystem::create_directories(dbf_dir);
  std::filesystem::create_directories(ntx_dir);
  std::filesystem::path work = std::filesystem::temp_directory_path() / ("zmab-seeds-" + std::to_string(getpid()));
  std::filesystem::create_directories(work);
  std::filesystem::current_path(work);
  rt::set_error_handler([](const rt::ErrorRecord& e) {
    std::fprintf(stderr, "seed_maker: %s %s\n", e.description.value_or("").c_str(), e.filename.c_str());
    return rt::ErrorAnswer{};
  });
  struct Spec {
    const char* name;
    int rows;
    const char* key;
  } specs[] = {{"small", 3, "code"}, {"mid", 60, "code + name"}, {"big", 700, "qty"}, {"dates", 40, "day"}};
  for (const auto& s : specs) {
    db::create(s.name, {{"CODE", 'C', 6, 0}, {"NAME", 'C', 12, 0}, {"QTY", 'N', 7, 2}, {"DAY", 'D', 8, 0}, {"OK", 'L', 1, 0}});
    db::use(s.name, "", false);
    for (int i = 0; i < s.rows; ++i) {
      db::append_blank();
      db::put_str("CODE", std::to_string((i * 7919) % 1000));
      db::put_str("NAME", "n" + std::to_string(i % 17));
      db::put_num("QTY", (i % 11) * 3.25 - 12);
      db::put_date("DAY", rt::Date::from_ymd(2023, 1 + i % 12, 1 + i % 28));
      db::put_bool("OK", i % 3 == 0);
      if (i % 9 == 4) db::delete_record();
    }
    db::index_on(s.key, std::string(s.name) + "_x");
    db::close();
    std::filesystem::copy_file(work / (std::string(s.name) + ".dbf"), dbf_dir / (std::string(s.name) + ".dbf"),
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(work / (std::string(s.name) + "_x.ntx"), ntx_dir / (std::string(s.name) + ".ntx"),
                               std::filesystem::copy_options::overwrite_existing);
  }
  std::filesystem::current_path("/");
  std::filesystem::remove_all(work);
  return 0;
}

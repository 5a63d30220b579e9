// Writes valid tables and indexes made by the engine into the fuzz corpora,
// so that the fuzzers start from real layouts; with a third folder, each
// table with its index and a script of operations as one input of the walk
// target (u16 table length, u16 index length, table, index, operations).
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "runtime/system/errors.h"
#include "runtime/system/fs.h"
#include "runtime/table/db.h"

namespace db = rt::db;

static std::string bytes_of(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: seed_maker DBF_CORPUS NTX_CORPUS [PAIR_CORPUS]\n");
    return 2;
  }
  std::filesystem::path dbf_dir = std::filesystem::absolute(argv[1]);
  std::filesystem::path ntx_dir = std::filesystem::absolute(argv[2]);
  std::filesystem::path pair_dir = argc > 3 ? std::filesystem::absolute(argv[3]) : std::filesystem::path();
  std::filesystem::create_directories(dbf_dir);
  std::filesystem::create_directories(ntx_dir);
  if (!pair_dir.empty()) std::filesystem::create_directories(pair_dir);
  std::filesystem::path work = std::filesystem::temp_directory_path() / ("zmab-seeds-" + std::to_string(getpid()));
  std::filesystem::create_directories(work);
  std::filesystem::current_path(work);
  rt::set_error_handler([](const rt::ErrorRecord& e) {
    std::fprintf(stderr, "seed_maker: %s %s\n", e.description.value_or("").c_str(), e.filename.c_str());
    return rt::ErrorAnswer{};
  });
  struct Seed {
    const char* name;
    int rows;
    const char* key;
  } seeds[] = {{"small", 3, "code"}, {"mid", 60, "code + name"}, {"big", 700, "qty"}, {"dates", 40, "day"}};
  for (const auto& s : seeds) {
    db::create(s.name,
               {{"CODE", 'C', 6, 0}, {"NAME", 'C', 12, 0}, {"QTY", 'N', 7, 2}, {"DAY", 'D', 8, 0}, {"OK", 'L', 1, 0}});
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
    if (!pair_dir.empty()) {
      const std::string table = bytes_of(work / (std::string(s.name) + ".dbf"));
      const std::string index = bytes_of(work / (std::string(s.name) + "_x.ntx"));
      if (table.size() > 0xFFFF || index.size() > 0xFFFF) continue;
      // Shared, then: walks both ways, a seek, skips, an append, a change,
      // a deletion, a count, a jump, the ends, a pack and a rebuild.
      const std::string ops = std::string("\x00\x05\x06\x04\x03") +
                              "n1\x02\x01\x03\x02\x07\x05\x08\x02\x09\x0c\x0e\x07" + "\x00\x01\x0d\x0f\x05\x06";
      std::string input;
      for (size_t n : {table.size(), index.size()}) {
        input.push_back(static_cast<char>(n & 0xFF));
        input.push_back(static_cast<char>(n >> 8));
      }
      input += table + index + ops;
      for (char mode : {'\0', '\1'}) {
        input[4 + table.size() + index.size()] = mode;  // shared or exclusive
        std::ofstream(pair_dir / (std::string(s.name) + (mode ? "_x" : "_s")), std::ios::binary) << input;
      }
    }
  }
  std::filesystem::current_path("/");
  std::filesystem::remove_all(work);
  return 0;
}

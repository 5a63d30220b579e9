// What the fuzz targets that go through the work areas share: a scratch
// folder as the drive root holding the files made from the input's bytes,
// every run-time error let go (the harshest answer for the engine), and the
// rule that a file once found damaged is not written again.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "runtime/system/errors.h"
#include "runtime/system/fs.h"
#include "runtime/table/db.h"

namespace fuzz {

inline std::string g_dir;
// The bytes of each file when it was first found damaged, by the name the
// error gives ("/t.dbf").
inline std::map<std::string, std::string> g_damaged;

inline std::string bytes_of(const std::string& name) {
  std::ifstream in(g_dir + "/" + name, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void write_bytes(const std::string& name, const uint8_t* p, size_t n) {
  std::ofstream out(g_dir + "/" + name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(p), static_cast<std::streamsize>(n));
}

inline void setup(const char* name) {
  if (!g_dir.empty()) return;
  std::string base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
  std::string tmpl = base + "/zmab-" + name + "-XXXXXX";
  g_dir = mkdtemp(tmpl.data());
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(g_dir, ignored);
  });
  // The files are named from the drive root ("/t"): the fuzzer reads its
  // corpus by names relative to the current folder, which stays as it is.
  rt::fs::set_drive_root(g_dir);
  rt::set_error_handler([](const rt::ErrorRecord& e) {
    if (e.gen_code == rt::kErrDamaged && !e.filename.empty() && !g_damaged.count(e.filename))
      g_damaged[e.filename] = bytes_of(e.filename);
    return rt::ErrorAnswer{};
  });
}

inline bool found_damaged(const std::string& name) { return g_damaged.count(name) > 0; }

// Aborts (a finding) when a file found damaged has changed since.
inline void check_damaged_unwritten() {
  for (const auto& [name, bytes] : g_damaged) {
    if (bytes_of(name) != bytes) {
      std::fprintf(stderr, "%s was written after it was found damaged\n", name.c_str());
      abort();
    }
  }
}

// A value of the field's type for the current record: the key changes a
// save makes.
inline void put_value(const std::string& field, uint8_t v) {
  const rt::db::FieldLayout f = rt::db::field_info(rt::db::field_pos(field));
  switch (f.type) {
    case 'N':
    case 'F': rt::db::put_num(field, v % 50 - 10); break;
    case 'D': rt::db::put_date(field, rt::Date::from_ymd(2000 + v % 30, 1 + v % 12, 1 + v % 28)); break;
    case 'L': rt::db::put_bool(field, v & 1); break;
    default: rt::db::put_str(field, std::string(1 + v % 3, static_cast<char>('0' + v % 10))); break;
  }
}

// The first field the controlling index's key is made of, "" when none.
inline std::string key_field() {
  std::string k = rt::db::index_key();
  k = k.substr(0, k.find('+'));
  if (auto arrow = k.find("->"); arrow != std::string::npos) k = k.substr(arrow + 2);
  while (!k.empty() && k.back() == ' ') k.pop_back();
  while (!k.empty() && k.front() == ' ') k.erase(0, 1);
  return rt::db::field_pos(k) > 0 ? k : std::string();
}

}  // namespace fuzz

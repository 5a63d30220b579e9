/*
 * Builds the fixture every table test shares. SetUp makes a scratch folder under /tmp and moves
 * into it, then points the drive root and clock at the test's own values, installs the error log
 * and closes any open tables. TearDown undoes these steps and deletes the folder unless the test
 * failed. The error handler holds a pointer to the fixture's log, so it stays installed only
 * between SetUp and TearDown.
 */
#include "runtime/table/table_support.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "runtime/system/fs.h"

namespace tabletest {

void ErrorLog::install() {
  // The handler answers Retry while retries_left lasts and the error allows a retry; otherwise it
  // gives answer. With retries_left 2 and three retryable errors, the answers are Retry, Retry,
  // then answer, and all three are recorded.
  rt::set_error_handler([this](const rt::ErrorRecord& e) {
    errors.push_back(e);
    if (on_error) on_error(e);
    if (retries_left > 0 && e.can_retry) {
      --retries_left;
      return rt::ErrorAnswer{rt::ErrorAction::Retry, 0};
    }
    // An append-lock error that allows a default also turns on the table layer's neterr flag
    // before the answer is returned.
    if (e.gen_code == rt::kErrAppendLock && e.can_default) rt::db::set_neterr(true);
    return rt::ErrorAnswer{answer, 0};
  });
}

bool ErrorLog::has(int gen_code) const { return count(gen_code) > 0; }

int ErrorLog::count(int gen_code) const {
  int n = 0;
  for (const auto& e : errors)
    if (e.gen_code == gen_code) ++n;
  return n;
}

std::string ErrorLog::summary() const {
  std::ostringstream os;
  for (const auto& e : errors)
    os << "[" << e.gen_code << " " << e.description.value_or("") << " file=" << e.filename << " op=" << e.operation
       << "] ";
  return os.str();
}

void TableTest::SetUp() {
  char buf[4096];
  // If getcwd fails, TearDown goes back to "/".
  old_cwd_ = getcwd(buf, sizeof buf) ? buf : "/";
  char tmpl[] = "/tmp/zmab-table-XXXXXX";
  dir_ = mkdtemp(tmpl);
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  rt::fs::set_drive_root(dir_);
  rt::set_clock(&clock_);
  log_.install();
  // This runs after install, so any error raised while closing lands in this test's log.
  rt::db::close_all();
}

void TableTest::TearDown() {
  // Changes still held back are written before the folder goes: a table
  // whose file is removed under it refuses them.
  rt::db::close_all();
  // The handler holds a pointer to log_, which is destroyed with the fixture, so it must be
  // removed here.
  rt::set_error_handler(nullptr);
  rt::set_clock(nullptr);
  rt::fs::set_drive_root(std::nullopt);
  if (chdir(old_cwd_.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << old_cwd_;
  if (!HasFailure()) {
    std::error_code ignored;
    // Passing an error_code keeps a failed delete from throwing out of TearDown.
    std::filesystem::remove_all(dir_, ignored);
  } else {
    std::fprintf(stderr, "files of the failed test kept in %s\n", dir_.c_str());
  }
}

std::string TableTest::read_file(const std::string& name) const {
  std::ifstream in(path(name), std::ios::binary);
  std::ostringstream os;
  // A file that cannot be opened gives an empty string.
  os << in.rdbuf();
  return os.str();
}

void TableTest::write_file(const std::string& name, const std::string& bytes) const {
  std::ofstream out(path(name), std::ios::binary | std::ios::trunc);
  out << bytes;
}

bool TableTest::file_exists(const std::string& name) const {
  struct stat st {};
  return stat(path(name).c_str(), &st) == 0;
}

// Each entry is name, type letter, width and decimals, as in create_small's C5/N6.2 notation.
std::vector<rt::db::FieldLayout> programme_fields() {
  return {{"IPU_UID", 'C', 7, 0},   {"IPU_NH", 'C', 2, 0},  {"IPU_NAPU", 'C', 1, 0},   {"IPU_PA", 'C', 9, 0},
          {"IPU_TPFIN", 'C', 1, 0}, {"IPU_CMP", 'C', 6, 0}, {"IPU_VU_O", 'N', 12, 2},  {"IPU_QT_O", 'N', 8, 0},
          {"IPU_VL_O", 'N', 12, 2}, {"IPU_MVM", 'C', 6, 0}, {"IPU_MABMAG", 'C', 1, 0}, {"DATINC", 'D', 8, 0},
          {"DATALT", 'D', 8, 0},    {"DATEXC", 'D', 8, 0},  {"NMEUSU", 'C', 20, 0},    {"VERSAO", 'C', 8, 0}};
}

void TableTest::create_programme(const std::string& name) { rt::db::create(name, programme_fields()); }

void TableTest::create_small(const std::string& name) {
  rt::db::create(
      name, {{"CODE", 'C', 5, 0}, {"NAME", 'C', 10, 0}, {"QTY", 'N', 6, 2}, {"DAY", 'D', 8, 0}, {"OK", 'L', 1, 0}});
}

}  // namespace tabletest

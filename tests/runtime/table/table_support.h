// What the table tests share: a scratch folder as the current folder and
// drive root, a handler that records run-time errors and file helpers (the
// independent readers are support/readers.h).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "runtime/system/clock.h"
#include "runtime/system/errors.h"
#include "runtime/table/db.h"
#include "support/readers.h"

namespace tabletest {

// Records every raised error and answers with answer (Fail unless told).
struct ErrorLog {
  std::vector<rt::ErrorRecord> errors;
  rt::ErrorAction answer = rt::ErrorAction::Fail;
  int retries_left = 0;  // answer Retry this many times first
  std::function<void(const rt::ErrorRecord&)> on_error;

  void install();
  void clear() { errors.clear(); }
  bool has(int gen_code) const;
  int count(int gen_code) const;
  std::string summary() const;
};

// A fresh folder for one test: current folder and drive root.
class TableTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  std::string read_file(const std::string& name) const;
  void write_file(const std::string& name, const std::string& bytes) const;
  bool file_exists(const std::string& name) const;

  // The programme-row table of the month tables (16 fields), created empty.
  void create_programme(const std::string& name);
  // A small table: CODE C5, NAME C10, QTY N6.2, DAY D8, OK L1.
  void create_small(const std::string& name);

  std::string dir_;
  std::string old_cwd_;
  ErrorLog log_;
  rt::VirtualClock clock_{rt::Date::from_ymd(2023, 4, 15), 10, 0, 0};
};

std::vector<rt::db::FieldLayout> programme_fields();

}  // namespace tabletest

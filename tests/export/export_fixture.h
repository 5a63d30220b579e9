// The export's test installation: the host programme, the changes typed in
// the month tables, and the run of EXPVUR on the memory console.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/installation.h"
#include "support/readers.h"
#include "support/scenario.h"

namespace exptest {

// The host programme table s_ipu read back by both independent readers.
using Record = scn::DbfRecord;
struct HostTable : scn::DbfTable {  // as python3-dbf reads it, deleted records included
  std::vector<Record> visible;      // the records dbfread shows (deleted ones hidden)
  // The records of one competence, deleted ones included.
  std::vector<Record> of(const std::string& competence) const;
};
HostTable read_table(const std::string& path);

// The bytes of a file ("" when missing).
std::string file_bytes(const std::string& path);

// A row of MAB<mmyy> or FEC<mmyy>.
struct Change {
  std::string unit, code;
  double quantity = 0;
  std::string type = "1";
  double value = 0;
};

// The procedures, units and rows of the export's main case (export_test.cpp
// spells out what the export must make of them).
struct MainCase {
  std::string u;  // a unit of the case, NH "07" in s_ups
  std::string v;  // kUbsServed, NH "01"
  std::vector<Change> mab, fec;
};

class ExportTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Procedures of the competence with their unit value (none when value < 0)
  // and financing code: s_pa and s_vpa are written again by start().
  void procedure(const std::string& code, const std::string& financing, double value, const std::string& cmp = {});
  // A host programme row; its type given, its NH and values as the builder
  // derives them.
  install::ProgrammeRow& host(const std::string& unit, const std::string& code, long quantity,
                              const std::string& type = "1", const std::string& cmp = {});
  // Writes the host tables again, starts the run and stores the changes.
  void start(const std::vector<Change>& mab = {}, const std::vector<Change>& fec = {});
  // Marks deleted, in s_ipu itself, the host rows of this competence, unit and code.
  void delete_host_rows(const std::string& cmp, const std::string& unit, const std::string& code);

  MainCase main_case();

  // Paths of the installation's files.
  static std::string path(const std::string& name, const std::string& ext = ".dbf");
  static std::string host_path() { return path("s_ipu"); }
  static HostTable host_table() { return read_table(host_path()); }
  // Rows of a table through the engine (visible ones), as (unit, code, type, quantity).
  static long visible_rows(const std::string& table);
  // No work area holds a table.
  static bool all_closed();

  // Runs EXPVUR in the scenario; the exit code, or -1 when it returned.
  static int run_export(scn::Scenario& s);
  // A handler that fails the test on any run-time error.
  static void fail_on_errors();

  std::unique_ptr<scn::TestInstallation> inst;
};

// The month tables' name suffix and the competence of the run.
std::string competence();

}  // namespace exptest

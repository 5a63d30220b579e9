// What the report tests share: a small hand-made installation whose every
// row the test knows, the printer as a run finds it, a handler that lets
// open errors pass quietly (as the program's handler does) and fails the
// test on any other, and readers for the report files and the port.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "install/model.h"
#include "runtime/system/errors.h"
#include "support/installation.h"

namespace rpt {

// Units (codes with their check digit) and procedures of the installation.
struct Names {
  std::string alfa, beta, gama;  // UNIDADE BASICA ALFA, POLICLINICA BETA, HOSPITAL GAMA
};
inline constexpr const char* kBasic = "030101006";    // financing 01: type "1"
inline constexpr const char* kSpecial = "030101007";  // financing 06: type "2"
inline constexpr const char* kFaec = "020403018";     // financing 04: type "3"
inline constexpr const char* kNursing = "030101002";  // financing 01

// Three units (in name order: GAMA, BETA, ALFA; in code order: ALFA, BETA,
// GAMA) and four procedures of 202304, no programme rows.
install::Installation small_installation(Names* names);

class ReportTest : public ::testing::Test {
 protected:
  ReportTest();
  void SetUp() override;
  void TearDown() override;

  // Write the installation (after the test changed `model`) and start a run.
  // From then on the written installation's model is inst->model.
  void start();
  // Bytes of a file of the installation folder ("arquivos/rel100.doc").
  std::string read(const std::string& relative) const;
  bool exists(const std::string& relative) const;
  // The printer port as a file of the temporary drive root; "LPT1" goes there.
  std::string port_path() const;
  std::string port() const;

  Names unit;  // filled by the model's construction: declared first
  install::Installation model;
  std::unique_ptr<scn::TestInstallation> inst;
  std::vector<rt::ErrorRecord> open_errors;
};

// The printer as a run finds it: on the screen, LPT1 with nothing behind
// it, row and column 0.
void fresh_printer();

// Control bytes made visible, so a failing comparison shows where they are.
std::string visible(const std::string& bytes);
// A report file or port output cut into lines at each CR LF.
std::vector<std::string> lines_of(const std::string& bytes);
// Lines joined back with CR LF (the way the printer device writes them).
std::string joined(const std::vector<std::string>& lines);

// The page header of report 100 as printed lines (each with the blank of
// column 0), page number and today's date of the virtual clock.
std::vector<std::string> header100(int page);
// The page header of report 200 for a unit line.
std::vector<std::string> header200(int page, const std::string& unit, const std::string& name60);
// A detail line of report 100.
std::string line100(const std::string& code9, const std::string& description, long before, long after);
// A line of report 200.
std::string line200(const std::string& code9, const std::string& description, long quantity, const std::string& value);

}  // namespace rpt

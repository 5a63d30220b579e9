/*
 * Builds the shared fixture for the report tests and the helpers that write the report lines the
 * tests expect. The fixture's installation model records its unit ids into `unit` while it is
 * built. Before and after each test the printer is put back on the screen. While a test runs, a
 * run-time error handler collects open errors and fails the test on any other error. `start()`
 * must come before `read`, `exists`, `port_path` and `port`, because they dereference `inst`. The
 * line builders match the printed layout: CR LF separators, three-column page numbers, a dot
 * before the last three digits of quantities, and a check digit after each procedure code.
 */
#include "reports/report_fixture.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "install/generate.h"
#include "runtime/printer/printer.h"
#include "runtime/table/db.h"
#include "runtime/text/strings.h"
#include "support/bytes.h"

namespace rpt {

// Writes each unit's id into `*names` as the unit is added, so `names` must not be null. The
// procedure codes come from the header constants, so tests can refer to them.
install::Installation small_installation(Names* names) {
  install::Installation in = install::base_installation();
  names->alfa = in.add_unit("200001", "UNIDADE BASICA ALFA").id;
  names->beta = in.add_unit("200002", "POLICLINICA BETA").id;
  names->gama = in.add_unit("300001", "HOSPITAL GAMA").id;
  in.add_procedure(kBasic, "CONSULTA MEDICA EM ATENCAO BASICA", "01", "1", 10.0);
  in.add_procedure(kSpecial, "CONSULTA MEDICA EM ATENCAO ESPECIALIZADA COM UM NOME BEM COMPRIDO", "06", "2", 12.5);
  in.add_procedure(kFaec, "ARTRODESE DE COLUNA", "04", "3", 1000.0);
  in.add_procedure(kNursing, "CONSULTA DE ENFERMAGEM", "01", "1", 6.3);
  return in;
}

// `small_installation` writes into `unit` while `model` is initialised. This only works because
// members initialise in declaration order and `unit` is declared first.
ReportTest::ReportTest() : model(small_installation(&unit)) {}

// Called from both SetUp and TearDown, so each test starts and ends with the printer routed to the
// screen, whatever the previous test left.
void fresh_printer() {
  rt::prn::set_lpt1("");
  rt::prn::eject();
  rt::prn::close();
  rt::prn::set_device(rt::prn::Device::Screen);
}

void ReportTest::SetUp() {
  fresh_printer();
  // Open errors are collected for the test to inspect, and the program gets Fail. Any other error
  // also gets Fail, after adding a gtest failure that names its code, description, file and
  // operation.
  rt::set_error_handler([this](const rt::ErrorRecord& e) -> rt::ErrorAnswer {
    if (e.gen_code == rt::kErrOpen) {
      open_errors.push_back(e);
      return {rt::ErrorAction::Fail, 0};
    }
    ADD_FAILURE() << "run-time error " << e.gen_code << " " << e.description.value_or("") << " " << e.filename << " "
                  << e.operation;
    return {rt::ErrorAction::Fail, 0};
  });
}

void ReportTest::TearDown() {
  fresh_printer();
  // The handler captures `this`, so it is removed before the fixture is destroyed.
  rt::set_error_handler(nullptr);
}

void ReportTest::start() {
  // The old folder goes first: its end puts the previous current folder back.
  rt::db::close_all();
  inst.reset();
  inst = std::make_unique<scn::TestInstallation>(model);
  inst->start_run();
}

// Paths are relative to `inst->dir.here()`. These readers need `start()` first.
std::string ReportTest::read(const std::string& relative) const { return inst->dir.read(relative); }

bool ReportTest::exists(const std::string& relative) const {
  return std::filesystem::exists(inst->dir.here() / relative);
}

// The port file lies at the root of the temporary drive, not in the installation folder.
std::string ReportTest::port_path() const { return (inst->dir.root() / "lpt1.prn").string(); }

std::string ReportTest::port() const {
  // Read in binary so that CR LF and control bytes arrive exactly as written. If the port file is
  // missing, nothing is extracted and the result is empty.
  std::ifstream in(port_path(), std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string visible(const std::string& bytes) { return scn::visible(bytes, true); }

// Only CR LF splits; a lone CR or LF stays inside its line. For example, "a\r\nb" gives {"a","b"},
// "a\r\n" gives {"a",""}, and an empty string gives one empty line.
std::vector<std::string> lines_of(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t from = 0;
  while (true) {
    size_t at = bytes.find("\r\n", from);
    if (at == std::string::npos) {
      lines.push_back(bytes.substr(from));
      return lines;
    }
    lines.push_back(bytes.substr(from, at - from));
    from = at + 2;
  }
}

// Reverses `lines_of` for lines that contain no CR LF; an empty vector gives "".
std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) out += (i ? "\r\n" : "") + lines[i];
  return out;
}

namespace {
// Right-aligned in three characters; a number of four digits or more whole.
std::string page_shown(int page) {
  const std::string n = std::to_string(page);
  // For example, 7 gives "  7", 42 gives " 42" and 1234 gives "1234".
  return n.size() < 3 ? std::string(3 - n.size(), ' ') + n : n;
}
}  // namespace

// The page number is the only part that varies. The ruler of 73 dashes plus "100" and the leading
// blank make 77 characters, the width of a detail line.
std::vector<std::string> header100(int page) {
  return {
      " Secretaria da Saude do Estado do Tarvo                              Pag: " + page_shown(page),
      " DEMIL/PERVO-VUR/Z-MAB                                         Data: 05/05/23",
      " Alteracao na Mabrotalia por Unidade",
      " Instalacao do VUR: QUELVARIA - Abril/2023",
      " " + std::string(73, '-') + "100",
      " " + std::string(21, ' ') + "Procedimento" + std::string(30, ' ') + "Antes  Depois",
      " " + std::string(76, '-'),
  };
}

std::vector<std::string> header200(int page, const std::string& unit, const std::string& name) {
  return {
      " Secretaria da Saude do Estado do Tarvo                              Pag: " + page_shown(page),
      " DEMIL/PERVO-VUR/Z-MAB                                         Data: 05/05/23",
      " Mabrotalia por Unidade",
      " Instalacao do VUR: QUELVARIA - Abril/2023",
      " Unidade: " + unit.substr(0, 3) + "." + unit.substr(3, 3) + "-" + unit.substr(6, 1) + " " +
          rt::pad_right(name, 60),
      " " + std::string(73, '-') + "200",
      std::string(22, ' ') + "Procedimento" + std::string(28, ' ') + "Qtd" + std::string(7, ' ') + "Valor",
      " " + std::string(76, '-'),
  };
}

namespace {
// The procedure's check digit, as decimal text.
std::string digit_of(const std::string& code9) { return std::to_string(install::procedure_check_digit(code9)); }
}  // namespace

std::string line100(const std::string& code9, const std::string& description, long before, long after) {
  auto qty = [](long n) {
    std::string s = std::to_string(n);
    // A dot goes before the last three digits. For example, 1234 becomes "1.234", which is padded
    // to "  1.234".
    if (s.size() > 3) s.insert(s.size() - 3, ".");
    return rt::pad_left(s, 7);
  };
  // An empty description prints a blank in place of the check digit, so `code9` is not checked in
  // that case.
  const std::string dv = description.empty() ? " " : digit_of(code9);
  // Widths: 1+9+1+1+1+48+1+7+1+7 = 77 columns.
  return " " + code9 + "-" + dv + " " + rt::pad_right(description, 48) + " " + qty(before) + " " + qty(after);
}

// The value comes already formatted and is right-aligned in 10 columns. With a 45-column
// description the line is 1+9+1+1+1+45+1+7+1+10 = 77 columns, the same as report 100.
std::string line200(const std::string& code9, const std::string& description, long quantity, const std::string& value) {
  std::string q = std::to_string(quantity);
  if (q.size() > 3) q.insert(q.size() - 3, ".");
  const std::string dv = description.empty() ? " " : digit_of(code9);
  return " " + code9 + "-" + dv + " " + rt::pad_right(description, 45) + " " + rt::pad_left(q, 7) + " " +
         rt::pad_left(value, 10);
}

}  // namespace rpt

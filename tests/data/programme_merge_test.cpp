// Report 200 shows what the export will write: for every unit of a
// generated installation, with changes typed over its host programme in
// both month tables, the report's lines and the export's new rows of the
// competence give each unit and procedure the same quantity and value. The
// two merge differently (the report sums a unit's procedure whatever its
// type and prints the stored values, the export sums by type and values
// every row anew), so each side is read back on its own: the report file
// as printed, s_ipu by an independent reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "export/export.h"
#include "install/generate.h"
#include "reports/report_fixture.h"
#include "reports/reports.h"
#include "runtime/keyboard/keyboard.h"
#include "runtime/system/errors.h"
#include "runtime/system/fs.h"
#include "runtime/text/strings.h"
#include "support/grid_fixture.h"
#include "support/installation.h"
#include "support/readers.h"
#include "support/scenario.h"

namespace kb = rt::kb;

namespace {

const char* const kCompetence = "202304";

// Quantity and value in cents of a unit's procedure.
struct Figures {
  long quantity = 0;
  long long cents = 0;
  bool operator==(const Figures&) const = default;
};
using Programme = std::map<std::pair<std::string, std::string>, Figures>;  // (unit, procedure)

std::ostream& operator<<(std::ostream& o, const Programme& p) {
  for (const auto& [key, f] : p) o << key.first << " " << key.second << " " << f.quantity << " " << f.cents << "\n";
  return o;
}

// A printed figure ("1.234,50", "12") as a whole number of its last unit;
// asterisks (a figure too wide for the picture) give nothing.
std::optional<long long> printed(const std::string& text) {
  long long n = 0;
  bool digits = false;
  for (char c : text) {
    if (c == '*') return std::nullopt;
    if (c >= '0' && c <= '9') {
      n = n * 10 + (c - '0');
      digits = true;
    }
  }
  if (!digits) return std::nullopt;
  return text.find('-') != std::string::npos ? -n : n;
}

// The report's lines, unit by unit: its page header names the unit, each
// line a procedure (columns 1 to 9), its quantity (59 to 65) and value (67
// to 76). Lines whose value the picture cannot show are counted apart.
Programme report_lines(const std::string& bytes, int* unshown) {
  Programme out;
  std::string unit;
  for (const std::string& line : rpt::lines_of(bytes)) {
    std::string text = line;
    if (!text.empty() && text[0] == '\f') text.erase(0, 1);
    if (rt::begins_with(text, " Unidade: ")) {
      const std::string code = text.substr(10, 9);  // 999.999-9
      unit = code.substr(0, 3) + code.substr(4, 3) + code.substr(8, 1);
      continue;
    }
    if (text.size() < 77 || text[10] != '-' || text.substr(1, 9).find_first_not_of("0123456789") != std::string::npos)
      continue;
    const auto quantity = printed(text.substr(59, 7));
    const auto cents = printed(text.substr(67, 10));
    EXPECT_TRUE(quantity) << line;
    Figures& f = out[{unit, text.substr(1, 9)}];
    f.quantity += quantity.value_or(0);
    if (cents) {
      f.cents += *cents;
    } else {
      ++*unshown;
    }
  }
  return out;
}

// The competence's procedure rows of s_ipu after the export, deleted ones
// (the zero rows) included, summed over their types.
Programme exported_rows(const std::string& path) {
  Programme out;
  for (const auto& r : scn::read_dbf(path, scn::DbfReader::python_dbf).records) {
    if (r["IPU_CMP"] != kCompetence || install::is_group_code(r["IPU_PA"])) continue;
    Figures& f = out[{r["IPU_UID"], r["IPU_PA"]}];
    f.quantity += std::stol(r["IPU_QT_O"]);
    f.cents += std::llround(std::stod(r["IPU_VL_O"]) * 100.0);
  }
  return out;
}

// With the installation's tables as the generator writes them, and in other
// field orders with fields of the host's own.
class MergeAgreement : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    rpt::fresh_printer();
    rt::set_error_handler([](const rt::ErrorRecord& e) -> rt::ErrorAnswer {
      // Opens the program lets fail quietly (s_ss held for the report).
      if (e.gen_code != rt::kErrOpen)
        ADD_FAILURE() << "run-time error " << e.gen_code << " " << e.description.value_or("") << " " << e.filename
                      << " " << e.operation;
      return {rt::ErrorAction::Fail, 0};
    });
  }
  void TearDown() override {
    rpt::fresh_printer();
    rt::set_error_handler(nullptr);
  }
  std::unique_ptr<scn::TestInstallation> inst;
};

TEST_P(MergeAgreement, Report200ListsWhatTheExportWritesForEveryUnit) {
  install::Installation generated = install::generate(install::Scale::kTest);
  if (GetParam()) generated.vary_all_layouts(3);
  inst = std::make_unique<scn::TestInstallation>(generated);
  const install::Installation& m = inst->model;
  inst->start_run();

  // What the host programmes, and what the competence offers.
  std::map<std::string, std::map<std::string, std::string>> hosted;  // unit: procedure: type
  for (const auto& r : m.programme)
    if (r.cmp == kCompetence && !install::is_group_code(r.pa)) hosted[r.uid][r.pa] = r.tpfin;
  std::map<std::string, double> value_of;
  for (const auto& v : m.values)
    if (v.cmp == kCompetence) value_of[v.pa] = v.total;
  std::vector<std::pair<std::string, std::string>> offered;  // procedure, type
  for (const auto& p : m.procedures) {
    const std::string type = install::financing_type(p.ctf);
    if (p.cmp == kCompetence && !install::is_group_code(p.id) && !type.empty()) offered.emplace_back(p.id, type);
  }
  ASSERT_GT(hosted.size(), 5u);

  // Changes over every other unit's programme: a host key given a new
  // quantity, one taken to 0, one typed under another type, a procedure the
  // unit lacks; elective changes over a host key of type 3 and over a
  // procedure the unit lacks. No two changes share a unit's procedure, so
  // neither merge cancels.
  std::vector<scn::MonthRow> mab, fec;
  auto change = [&](std::vector<scn::MonthRow>& rows, const std::string& unit, const std::string& code,
                    const std::string& type, long quantity) {
    rows.push_back({unit, code, static_cast<double>(quantity), type,
                    std::round(static_cast<double>(quantity) * value_of[code] * 100.0) / 100.0});
  };
  std::set<std::string> kinds;
  size_t n = 0;
  for (const auto& [unit, procedures] : hosted) {
    if (n++ % 2) continue;
    std::vector<std::pair<std::string, std::string>> own(procedures.begin(), procedures.end());
    std::vector<std::pair<std::string, std::string>> other_types, type3;
    for (const auto& [code, type] : own) (type == "3" ? type3 : other_types).emplace_back(code, type);
    if (other_types.size() >= 3) {
      change(mab, unit, other_types[0].first, other_types[0].second, 17);
      change(mab, unit, other_types[1].first, other_types[1].second, 0);
      change(mab, unit, other_types[2].first, other_types[2].second == "1" ? "2" : "1", 4);
      kinds.insert("programme");
    }
    if (!type3.empty()) {
      change(fec, unit, type3[0].first, "3", 6);
      kinds.insert("elective over the host");
    }
    int lacking = 0;
    for (const auto& [code, type] : offered) {
      if (procedures.count(code)) continue;
      if (type == "3" && lacking % 2 == 1) {
        change(fec, unit, code, "3", 3);
        kinds.insert("elective of a procedure lacking");
        ++lacking;
      } else if (type != "3" && lacking % 2 == 0) {
        change(mab, unit, code, type, 9);
        kinds.insert("programme of a procedure lacking");
        ++lacking;
      }
      if (lacking == 2) break;
    }
  }
  EXPECT_EQ(kinds.size(), 4u);
  scn::add_month_rows("MAB0423", mab);
  scn::add_month_rows("FEC0423", fec);

  std::string report;
  {
    scn::Scenario s;
    s.type("999999").key(kb::kEnter).check([&] { report = inst->dir.read("arquivos/rel200.doc"); }).key(kb::kEsc);
    ASSERT_EQ(s.run([] { zmab::REL200("200"); }), -1);
  }
  {
    scn::Scenario s;
    s.key(kb::kEnter);
    ASSERT_EQ(s.run([] { zmab::EXPVUR(); }), -1);
  }

  int unshown = 0;
  const Programme listed = report_lines(report, &unshown);
  Programme written = exported_rows(rt::fs::resolve("s_ipu", ".dbf"));
  std::set<std::string> units;
  for (const auto& [key, f] : written) units.insert(key.first);
  EXPECT_GT(units.size(), 5u);
  EXPECT_GT(written.size(), mab.size() + fec.size());
  EXPECT_EQ(unshown, 0);
  EXPECT_EQ(listed, written) << "report 200:\n" << listed << "export:\n" << written;
}

std::string layout_name(const ::testing::TestParamInfo<bool>& layouts) {
  return layouts.param ? "OtherFieldOrders" : "AsGenerated";
}

INSTANTIATE_TEST_SUITE_P(Layouts, MergeAgreement, ::testing::Bool(), layout_name);

}  // namespace

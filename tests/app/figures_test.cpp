// Figures that lie, met by the system's walks with the program's own error
// handler, each in a child process with a time limit: a number field whose
// bytes are no number (a host quantity, a unit value, a month table's
// quantity) and a municipal sum too wide for the scratch programme's
// quantity. Each ends on the error page, which names the file and what is
// wrong with it (the field and the record, or the field and the sum), and
// nothing derived from the figure is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <memory>

#include "base/error_handler.h"
#include "data/catalog.h"
#include "entry/entry.h"
#include "export/export.h"
#include "install/fixtures.h"
#include "reports/report_fixture.h"
#include "reports/reports.h"
#include "runtime/keyboard/keyboard.h"
#include "runtime/system/fs.h"
#include "runtime/table/db.h"
#include "runtime/text/strings.h"
#include "support/child.h"
#include "support/damage.h"
#include "support/grid_fixture.h"
#include "support/installation.h"
#include "support/scenario.h"

namespace db = rt::db;
namespace kb = rt::kb;
namespace fx = install::fixtures;

namespace {

enum class Lie {
  kHostQuantity,   // s_ipu: IPU_QT_O "12X" in a row of the unit chosen that no change replaces
  kUnitValue,      // s_vpa: VPA_TOTAL "12A.50" of a procedure programmed, typed in the entry
  kMonthQuantity,  // MAB0423: IPU_QT_O "ABC" in a row of the unit chosen
  kScratchSum,     // two host rows of another unit, 99,999,999 and 20, of one procedure and type
};

struct Case {
  const char* name;
  Lie lie;
  std::function<void()> routine;
  std::function<void(scn::Scenario&)> keys;  // up to the walk
};

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// The free procedures of the case: the second has host rows and is typed,
// the third is a stored item of the unit chosen.
std::vector<std::string> cells;

void to_unit(scn::Scenario& s) { s.type(fx::kUbsServed); }
void to_code(scn::Scenario& s) { s.type(fx::kUbsServed).type(cells[1]); }
void all_units(scn::Scenario& s) { s.type("999999").key(kb::kEnter); }
void no_keys(scn::Scenario&) {}

// Writes these bytes into a field of the first record of a table that the
// condition picks; its record number.
long garble(const std::string& table, const std::string& field, const std::string& bytes,
            const std::function<bool()>& pick) {
  db::close_all();
  db::use(table, "", false);
  EXPECT_TRUE(db::locate(pick)) << table;
  const long recno = db::recno();
  db::put_str(field, bytes);
  db::close_all();
  return recno;
}

class Figures : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    inst = std::make_unique<scn::TestInstallation>();
    cells = scn::add_free_procedures(*inst, 3);
    const std::string hosted = cells[1].substr(0, 9);
    inst->model.add_programme_row(fx::kCapital, hosted, 5);
    inst->model.add_programme_row(fx::kUbsServed, hosted, 4);
    if (GetParam().lie == Lie::kScratchSum) {
      inst->model.add_programme_row(fx::kHospital, hosted, 99999999);
      inst->model.add_programme_row(fx::kHospital, hosted, 20);
    }
    inst->rewrite(install::TableId::kIpu);
    inst->start_run();
    scn::add_month_rows("MAB0423", {{fx::kUbsServed, cells[2].substr(0, 9), 2}, {fx::kCapital, hosted, 3}});
    // Every index file there, as the start of a run leaves them.
    scn::Scenario s;
    zmab::ABREARQ(" ", 1);
    db::close_all();
  }
  std::unique_ptr<scn::TestInstallation> inst;
};

TEST_P(Figures, EndOnTheErrorPageNamingFileAndField) {
  const Case& c = GetParam();
  std::string file, what;  // as the error names them
  auto is = [](const char* field, const std::string& value) {
    return [field, value] { return rt::rtrim(db::str(field)) == value; };
  };
  switch (c.lie) {
    case Lie::kHostQuantity: {
      const long r = garble("s_ipu", "IPU_QT_O", "     12X", [&] {
        return is("IPU_UID", fx::kUbsServed)() && is("IPU_CMP", "202304")() && is("IPU_PA", cells[1].substr(0, 9))();
      });
      file = "\\vur\\s_ipu.dbf";
      what = "damaged table: field IPU_QT_O of record " + std::to_string(r) + " is not a number";
      break;
    }
    case Lie::kUnitValue: {
      const long r = garble("s_vpa", "VPA_TOTAL", "      12A.50",
                            [&] { return is("VPA_PA", cells[1].substr(0, 9))() && is("VPA_CMP", "202304")(); });
      file = "\\vur\\s_vpa.dbf";
      what = "damaged table: field VPA_TOTAL of record " + std::to_string(r) + " is not a number";
      break;
    }
    case Lie::kMonthQuantity: {
      const long r = garble("MAB0423", "IPU_QT_O", "     ABC", is("IPU_UID", fx::kUbsServed));
      file = "\\vur\\mab0423.dbf";
      what = "damaged table: field IPU_QT_O of record " + std::to_string(r) + " is not a number";
      break;
    }
    case Lie::kScratchSum:
      file = "\\vur\\munipu.dbf";
      what = "field IPU_QT_O (N8) cannot hold 100000019";
      break;
  }
  std::map<std::string, std::string> before;
  for (const char* kept : {"s_ipu", "s_vpa", "MAB0423", "FEC0423"})
    before[kept] = scn::file_bytes(rt::fs::resolve(kept, ".dbf"));
  const std::string line =
      lower("Error TABLE/" + std::string(c.lie == Lie::kScratchSum ? "1040" : "1010") + "  " + what + ": " + file);
  scn::within(20, [&] {
    zmab::ERRORSYS();
    rpt::fresh_printer();
    scn::Scenario s;
    std::string alert, page;
    c.keys(s);
    s.check([&] { alert = scn::screen(); }).key(kb::kEnter);  // Quit, the only button
    s.check([&] { page = scn::screen(); }).key(kb::kEnter);   // "REVEJA AGORA"
    EXPECT_EQ(s.run(c.routine), 1);
    // The screens wrap the message; the error file has it on one line.
    for (const std::string& shown : {alert, page}) {
      EXPECT_NE(lower(shown).find(lower(file)), std::string::npos) << shown;
      EXPECT_NE(shown.find(c.lie == Lie::kScratchSum ? "Error TABLE/1040" : "Error TABLE/1010"), std::string::npos)
          << shown;
    }
    EXPECT_EQ(alert.find("Default"), std::string::npos) << alert;
    EXPECT_NE(lower(inst->dir.read("arquivos/erro.doc")).find(line), std::string::npos)
        << inst->dir.read("arquivos/erro.doc");
  });
  for (const auto& [kept, bytes] : before)
    EXPECT_TRUE(scn::file_bytes(rt::fs::resolve(kept, ".dbf")) == bytes) << kept << " was written";
}

void entry() { zmab::DIGMAB(); }
void report100() { zmab::REL100("100"); }
void report200() { zmab::REL200("200"); }

const Case kCases[] = {
    {"HostQuantityInTheScratchRebuild", Lie::kHostQuantity, entry, to_unit},
    {"HostQuantityInReport200", Lie::kHostQuantity, report200, all_units},
    {"HostQuantityInTheExport", Lie::kHostQuantity, zmab::EXPVUR, no_keys},
    {"UnitValueOfTheCodeTyped", Lie::kUnitValue, entry, to_code},
    {"UnitValueInTheExport", Lie::kUnitValue, zmab::EXPVUR, no_keys},
    {"MonthQuantityInTheGrid", Lie::kMonthQuantity, entry, to_unit},
    {"MonthQuantityInReport100", Lie::kMonthQuantity, report100, all_units},
    {"MonthQuantityInTheExport", Lie::kMonthQuantity, zmab::EXPVUR, no_keys},
    {"ScratchSumInTheEntry", Lie::kScratchSum, entry, to_unit},
    {"ScratchSumInReport200", Lie::kScratchSum, report200, all_units},
};

std::string case_name(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(Lies, Figures, ::testing::ValuesIn(kCases), case_name);

}  // namespace

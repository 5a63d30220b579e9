/*
 * Drives the programme entry screen (DIGMAB) with scripted keys against a fresh test installation,
 * then checks either the month table it wrote or the alert it showed. The fixture starts a run
 * before each test and turns any run-time error into a test failure. month_rows reads the saved
 * rows back afterwards.
 */
#include <gtest/gtest.h>

#include <memory>

#include "base/error_handler.h"
#include "base/grid.h"
#include "base/procedure_code.h"
#include "base/run_state.h"
#include "data/catalog.h"
#include "entry/code_check.h"
#include "entry/entry.h"
#include "install/fixtures.h"
#include "runtime/console/console.h"
#include "runtime/forms/form.h"
#include "runtime/keyboard/keyboard.h"
#include "runtime/system/errors.h"
#include "runtime/table/db.h"
#include "support/installation.h"
#include "support/scenario.h"
#include "support/station.h"

using namespace rt;
namespace kb = rt::kb;
namespace fx = install::fixtures;

namespace {

// A ten-character grid cell for a nine-digit code.
std::string cell(const std::string& code) { return code + std::to_string(zmab::CALDIGPRC(std::stod(code))); }

struct Entry : ::testing::Test {
  void SetUp() override {
    inst = std::make_unique<scn::TestInstallation>();
    inst->start_run();
    // Each run-time error becomes a test failure, and answering Fail stops the run instead of
    // letting it carry on past the error.
    set_error_handler([](const ErrorRecord& e) -> ErrorAnswer {
      ADD_FAILURE() << "run-time error " << e.gen_code << " " << e.description.value_or("") << " " << e.filename << " "
                    << e.operation;
      return {ErrorAction::Fail, 0};
    });
  }
  // Rows of the month table, as (unit, code, quantity).
  std::vector<std::tuple<std::string, std::string, double>> month_rows(const char* table = "MAB0423") {
    // Closing every table before and after the read keeps it apart from the work areas the screen
    // left open, and leaves none open for later checks.
    db::close_all();
    db::use(table, "", false);
    std::vector<std::tuple<std::string, std::string, double>> rows;
    for (db::go_top(); !db::eof(); db::skip(1))
      rows.emplace_back(db::str("IPU_UID"), db::str("IPU_PA"), db::num("IPU_QT_O"));
    db::close_all();
    return rows;
  }
  std::unique_ptr<scn::TestInstallation> inst;
};

}  // namespace

// The typed cell is the nine-digit code plus its check digit. After quantity 10 and Enter, the
// cursor is on the second item's code.
TEST_F(Entry, TypeOneItemAndLeave) {
  scn::Scenario s;
  s.type(fx::kUbsServed)
      .check([] {
        EXPECT_NE(scn::row(3).find("VILA SERENA"), std::string::npos) << scn::screen();
        EXPECT_EQ(scn::text_at(4, 1, 79).find("Pagina Atual: 01 Paginas Digitadas: 00/30") != std::string::npos, true)
            << scn::screen();
        EXPECT_EQ(zmab::grid().WCODUNI, fx::kUbsServed);
      })
      .type(cell(fx::kBasicConsultation))
      .check([] { EXPECT_NE(scn::row(8).find("CONSULTA"), std::string::npos) << scn::screen(); })
      .type("10")
      .key(kb::kEnter)
      .check([] { EXPECT_EQ(rt::forms::readvar(), "VCODPA[2]"); })
      .key(kb::kEsc)
      .key(kb::kEsc);
  // The first Esc leaves the grid and the second leaves the screen; in this path DIGMAB returns -1
  // and exactly one row is saved.
  EXPECT_EQ(s.run([] { zmab::DIGMAB(); }), -1);
  auto rows = month_rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(std::get<0>(rows[0]), fx::kUbsServed);
  EXPECT_EQ(std::get<1>(rows[0]), fx::kBasicConsultation);
  EXPECT_EQ(std::get<2>(rows[0]), 10);
}

// The first station's entry screen holds the group-name table exclusively;
// the second is told which table it could not open, and why.
TEST_F(Entry, TheGroupNameTableHeldByAnotherStationIsNamed) {
  scn::OtherStation first;
  // The true argument asks the other station to hold the file exclusively, so the entry screen
  // cannot open it.
  ASSERT_TRUE(first.hold_open((inst->dir.here() / "ipr23.dbf").string(), true));
  zmab::ERRORSYS();
  scn::Scenario s;
  std::string alert;
  // The alert is captured while it is on screen, then two Enters answer it; DIGMAB then returns 1.
  s.check([&] { alert = scn::screen(); }).key(kb::kEnter).key(kb::kEnter);
  EXPECT_EQ(s.run([] { zmab::DIGMAB(); }), 1);
  EXPECT_NE(alert.find("Error TABLE/1030  work area not in use, IPR not opened: table in use by"), std::string::npos)
      << alert;
  EXPECT_NE(alert.find("another station: ipr23.dbf"), std::string::npos) << alert;
}

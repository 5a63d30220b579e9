/*
 * Tests the financing panel that the programme entry screen draws beside its grid for a unit: the
 * sums per financing line for the unit and the municipality, how they follow a save, a new code
 * and a deletion, the F5 list, and the stop on a row without financing. Each test gets a fresh
 * installation from SetUp, puts programme rows in its model, then calls ready(), which rewrites
 * IPU, starts the run and turns any run-time error into a test failure. A Scenario queues typed
 * text, keys and checks, and run() drives the screen with them, so each check sees the screen at
 * the wait where it was queued.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/run_state.h"
#include "entry/entry.h"
#include "install/fixtures.h"
#include "runtime/console/console.h"
#include "runtime/forms/form.h"
#include "runtime/forms/picture.h"
#include "runtime/keyboard/keyboard.h"
#include "runtime/system/errors.h"
#include "runtime/table/db.h"
#include "support/grid_fixture.h"
#include "support/installation.h"
#include "support/scenario.h"

using namespace rt;
namespace kb = rt::kb;
namespace fx = install::fixtures;

namespace {

constexpr const char* kA = fx::kUbsServed;
constexpr const char* kB = fx::kUbsBare;
constexpr const char* kP = fx::kBasicConsultation;    // financing 01: PAB
constexpr const char* kQ = fx::kSpecialConsultation;  // financing 06: MAC

// Every expected figure goes through the panel's own picture, so comparisons follow its decimal
// comma and right alignment, as in the "0,00" columns checked further down.
std::string money(double v) { return pic::format(v, "@E 99,999,999.99"); }

struct Panel : ::testing::Test {
  void SetUp() override {
    inst = std::make_unique<scn::TestInstallation>();
    inst->model.programme.clear();
  }
  // Looks up the model's value row for the procedure in competence 202304; a procedure with no
  // such row yields 0, which would make every expected sum built on it zero.
  double value_of(const char* procedure) {
    for (const auto& v : inst->model.values)
      if (v.pa == procedure && v.cmp == "202304") return v.total;
    return 0;
  }
  void ready() {
    // IPU is written from the model here, so programme rows must be added to the model before
    // ready() is called.
    inst->rewrite(install::TableId::kIpu);
    inst->start_run();
    set_error_handler([](const ErrorRecord& e) -> ErrorAnswer {
      ADD_FAILURE() << "run-time error " << e.gen_code << " " << e.filename << " " << e.operation;
      return {ErrorAction::Fail, 0};
    });
  }
  std::unique_ptr<scn::TestInstallation> inst;
};

}  // namespace

TEST_F(Panel, LinesByFinancingCodeForTheUnitAndTheMunicipality) {
  // Unit A has 10 of P and 2 of Q, unit B 3 of P, so the municipality's PAB is 13 × p while its
  // MAC is A's 2 × q alone.
  inst->model.add_programme_row(kA, kP, 10);
  inst->model.add_programme_row(kA, kQ, 2);
  inst->model.add_programme_row(kB, kP, 3);
  ready();
  // An elective row of A worth 7.5, counted in both the unit's and the municipality's totals.
  scn::add_month_rows("FEC0423", {{kA, fx::kElective1, 1, "3", 7.5}});
  const double p = value_of(kP), q = value_of(kQ);
  scn::Scenario s;
  std::vector<std::string> rows(10);
  s.type(kA)
      .check([&] {
        // Rows 29 to 38 land in rows[0] to rows[9], so rows[2] is row 31 (PAB), rows[6] row 35
        // (MAC) and rows[9] row 38 (Total).
        for (int r = 29; r <= 38; ++r) rows[r - 29] = scn::text_at(r, 37, 42);
      })
      .key(kb::kEsc)
      .key(kb::kEsc);
  s.run([] { zmab::DIGMAB(); });
  EXPECT_EQ(rows[0], "Financiamento       Unidade      Municipio");
  EXPECT_EQ(rows[2], "PAB:          " + money(10 * p) + "  " + money(13 * p));
  EXPECT_EQ(rows[6], "MAC:          " + money(2 * q) + "  " + money(2 * q));
  EXPECT_EQ(rows[9], "     Total    " + money(10 * p + 2 * q + 7.5) + "  " + money(13 * p + 2 * q + 7.5))
      << "the elective row's financing code adds to the total only if it has no line";
}

// The panel right after an item is saved, deleted or given another code
// shows what it shows once the unit is loaded again: the unit's host rows
// of a procedure that the unit's programme change replaces (types 1 and 2,
// whatever the change's type) are left out from the save on, and come back
// from the deletion on. F7 counts the same rows.
TEST_F(Panel, AfterEachChangeAsAfterAReload) {
  constexpr const char* kC = fx::kPoliclinic;  // has what 030101007 asks for
  constexpr const char* kN = fx::kNursing;     // needs nobody
  // The policlinic has 49 of Q under type 1 and B has 5 under type 2, so the loaded MAC line reads
  // 49 × q for the unit and 54 × q for the municipality.
  inst->model.add_programme_row(kC, kQ, 49, {}, "1");
  inst->model.add_programme_row(kB, kQ, 5, {}, "2");
  ready();
  const double q = value_of(kQ), n = value_of(kN);
  using Lines = std::vector<std::string>;  // rows 31 to 38 from column 37
  std::map<std::string, Lines> panels;
  std::string listed;
  // Each call returns a check that appends rows 31 to 38 to panels[name], so index 4 is the MAC
  // line and index 7 the Total.
  auto panel = [&](const std::string& name) {
    return [&, name] {
      Lines& p = panels[name];
      for (int r = 31; r <= 38; ++r) p.push_back(scn::text_at(r, 37, 42));
    };
  };
  // Esc goes back to the unit prompt and the unit is typed again, so the panel is drawn from the
  // tables afresh.
  auto reload = [&](scn::Scenario& s, const std::string& name) { s.key(kb::kEsc).type(kC).check(panel(name)); };
  const std::string kq = pic::format(scn::cell_of(kQ), "@R 999999999-9");
  scn::Scenario s;
  s.type(kC).check(panel("loaded"));
  // Item 1 typed: 030101007, quantity 10, stored under type 2.
  s.type(scn::cell_of(kQ)).type("10").key(kb::kEnter).check(panel("saved"));
  s.key(kb::kF7).check([&] {
    // Keeps the 32 columns of whichever listed line begins with the formatted code.
    for (int r = 9; r <= 40; ++r)
      if (scn::text_at(r, 1, 11) == kq) listed = scn::text_at(r, 1, 32);
  });
  s.key(kb::kEsc);
  reload(s, "saved, loaded again");
  // Item 1 given another code.
  s.key(kb::kUp).key(kb::kUp).type(scn::cell_of(kN)).key(kb::kEnter).check(panel("recoded"));
  reload(s, "recoded, loaded again");
  // Item 1 typed back, then deleted.
  s.key(kb::kUp).key(kb::kUp).type(scn::cell_of(kQ)).key(kb::kEnter);
  reload(s, "typed back, loaded again");
  s.key(kb::kUp).key(kb::kAltC).type("s").check(panel("deleted"));
  reload(s, "deleted, loaded again");
  s.key(kb::kEsc).key(kb::kEsc);
  s.run([] { zmab::DIGMAB(); });

  // Eight snapshots: loaded, the three changes, and the four reloads.
  ASSERT_EQ(panels.size(), 8u);
  const std::string mac = "MAC:          ";
  EXPECT_EQ(panels["loaded"][4], mac + money(49 * q) + "  " + money(54 * q));
  EXPECT_EQ(panels["saved"][4], mac + money(10 * q) + "  " + money(15 * q)) << "the host's 49 replaced";
  EXPECT_EQ(listed, kq + "│     15│      " + pic::format(15 * q, "@E 999,999.99").substr(4))
      << "F7: 10 of the unit and 5 of another";
  EXPECT_EQ(panels["recoded"][4], panels["loaded"][4]) << "the host's 49 back";
  EXPECT_NE(panels["recoded"][7], panels["loaded"][7]) << "the total has the new code's value: " << n;
  EXPECT_EQ(panels["deleted"][4], panels["loaded"][4]);
  for (const char* name : {"saved", "recoded", "deleted"})
    EXPECT_EQ(panels[name], panels[std::string(name) + ", loaded again"]) << name;
  // Typing Q back is the same save as the first, so its reload matches the "saved" panel.
  EXPECT_EQ(panels["typed back, loaded again"], panels["saved"]);
}

TEST_F(Panel, EmptyUnitShowsZerosAndF5ClosesAtOnce) {
  ready();
  scn::Scenario s;
  std::string pab;
  int waits_before = 0;
  s.type(kB)
      .check([&] {
        pab = scn::text_at(31, 37, 42);
        // The wait count before F5 shows that the empty list adds no wait of its own.
        waits_before = s.script.waits;
      })
      .key(kb::kF5)
      .check([&] {
        EXPECT_EQ(s.script.waits, waits_before + 1) << "no wait inside the empty list";
        EXPECT_EQ(scn::text_at(42, 32, 40), std::string(40, ' '));
        EXPECT_EQ(forms::readvar(), "VCODPA[1]");
      })
      .key(kb::kEsc)
      .key(kb::kEsc);
  s.run([] { zmab::DIGMAB(); });
  // B has no programme rows, since SetUp clears the programme, so both PAB columns are zero.
  EXPECT_EQ(pab, "PAB:                   0,00           0,00");
}

TEST_F(Panel, F5ListsTheUnitsRowsSorted) {
  inst->model.add_programme_row(kA, kQ, 2);
  ready();
  scn::add_month_rows("MAB0423", {{kA, kP, 4, "1", 40}});
  scn::Scenario s;
  std::vector<std::string> list;
  s.type(kA)
      .key(kb::kF5)
      .check([&] {
        for (int r = 6; r <= 12; ++r) list.push_back(scn::text_at(r, 0, 40));
      })
      .key(kb::kEsc)
      .check([] { EXPECT_EQ(scn::text_at(8, 5, 11), "030101006-4") << "the grid is back"; })
      .key(kb::kEsc)
      .key(kb::kEsc);
  s.run([] { zmab::DIGMAB(); });
  ASSERT_EQ(list.size(), 7u);
  // list[1] is row 7, the header; list[3] (row 9) holds P and list[4] (row 10) holds Q, in code
  // order.
  EXPECT_EQ(list[1].substr(0, std::string("│ Procedim  │").size()), "│ Procedim  │");
  EXPECT_EQ(list[3].substr(0, std::string("│030101006-4│      4│     40,00│").size()),
            "│030101006-4│      4│     40,00│");
  EXPECT_NE(list[4].find("│030101007-"), std::string::npos) << list[4];
}

TEST_F(Panel, AnotherUnitsRowWithoutFinancingEndsTheRun) {
  // Loading A also sums the municipality, so B's row without financing is reached and stops the
  // run.
  inst->model.add_programme_row(kB, fx::kNoFinancing, 5);
  ready();
  scn::Scenario s;
  std::string l10, l12;
  s.type(kA)
      .key('x')
      .key('x')
      .check([&] {
        l10 = scn::row(10);
        l12 = scn::row(12);
      })
      .key('x');
  // The run ends with code 0 after three keys, and the message names the procedure and the
  // competence 202304.
  EXPECT_EQ(s.run([] { zmab::DIGMAB(); }), 0);
  EXPECT_EQ(l10, " Problema no tipo de Financiamento em s_pa");
  EXPECT_NE(l12.find(" Procedimento: 030102901"), std::string::npos) << l12;
  EXPECT_NE(l12.find(" em 202304"), std::string::npos) << l12;
  EXPECT_EQ(con::rows(), 43) << "the screen keeps its size";
}

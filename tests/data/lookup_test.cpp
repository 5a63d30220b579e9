/*
 * Drives the unit and procedure lookups of the month's entry screen, zmab::DIGMAB, with scripted
 * keystrokes over a fresh test installation. Each test builds an scn::Scenario of typed text, keys
 * and check callbacks, runs DIGMAB under it, then compares what the callbacks captured with the
 * installation's model. The callbacks read a screen row, the field under the cursor
 * (forms::readvar) or the grid. The fixture's error handler turns any run-time error into a
 * failure. unit_names gives the model's unit ids in the order the browse is expected to list them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "base/grid.h"
#include "base/run_state.h"
#include "data/catalog.h"
#include "data/lookup.h"
#include "entry/entry.h"
#include "install/fixtures.h"
#include "runtime/console/console.h"
#include "runtime/forms/form.h"
#include "runtime/keyboard/keyboard.h"
#include "runtime/system/errors.h"
#include "runtime/table/db.h"
#include "runtime/text/cp437.h"
#include "runtime/text/strings.h"
#include "support/installation.h"
#include "support/scenario.h"

using namespace rt;
namespace kb = rt::kb;
namespace fx = install::fixtures;

namespace {

struct Lookup : ::testing::Test {
  void SetUp() override {
    inst = std::make_unique<scn::TestInstallation>();
    inst->start_run();
    // ADD_FAILURE records the error without ending the test, so the later expectations still
    // report; answering Fail ends the failing operation rather than retrying it.
    set_error_handler([](const ErrorRecord& e) -> ErrorAnswer {
      ADD_FAILURE() << "run-time error " << e.gen_code << " " << e.filename << " " << e.operation;
      return {ErrorAction::Fail, 0};
    });
  }
  // Unit names in name order.
  std::vector<std::string> unit_names() {
    // Pairs sort by upper-cased name, then by id, and only the ids are kept; e.g. units ("b", 2)
    // and ("A", 1) sort as ("A", 1), ("B", 2) and give {1, 2}.
    std::vector<std::pair<std::string, std::string>> u;
    for (const auto& x : inst->model.units) u.push_back({rt::upper(x.name), x.id});
    std::sort(u.begin(), u.end());
    std::vector<std::string> out;
    for (auto& p : u) out.push_back(p.second);
    return out;
  }
  std::unique_ptr<scn::TestInstallation> inst;
};

}  // namespace

// An unknown unit code opens the browse, whose heading is on row 8. Enter takes the row under the
// bar, the first by name, and the cursor moves on to the first code cell. The two Escs leave the
// screen.
TEST_F(Lookup, UnknownUnitOpensTheBrowseAndEnterChoosesIt) {
  scn::Scenario s;
  std::string heading, at, unit;
  s.type("1234567")
      .check([&] { heading = scn::row(8); })
      .key(kb::kEnter)
      .check([&] {
        at = forms::readvar();
        unit = zmab::grid().WCODUNI;
      })
      .key(kb::kEsc)
      .key(kb::kEsc);
  s.run([] { zmab::DIGMAB(); });
  EXPECT_NE(heading.find("Nome"), std::string::npos) << heading;
  // readvar names the field the read waits on, so this shows the read got past the unit field.
  EXPECT_EQ(at, "VCODPA[1]") << "the chosen unit was accepted and loaded";
  EXPECT_EQ(unit, unit_names().front());
}

// Esc in the browse leaves the cursor on WCODUNI. Row 3 still names the unit the bar was on, the
// first by name.
TEST_F(Lookup, EscInTheUnitBrowseRefusesButNamesTheUnitUnderTheBar) {
  scn::Scenario s;
  std::string beside, at;
  s.type("1234567")
      .key(kb::kEsc)
      .check([&] {
        beside = scn::row(3);
        at = forms::readvar();
      })
      .key(kb::kEsc)
      .key(kb::kEsc);
  s.run([] { zmab::DIGMAB(); });
  EXPECT_EQ(at, "WCODUNI");
  std::string first;
  for (const auto& u : inst->model.units)
    if (u.id == unit_names()[0]) first = rt::utf8(rt::rtrim(u.name));
  EXPECT_NE(beside.find(first), std::string::npos) << beside;
}

// The message is read while it waits on row 42. Enter dismisses it and the cursor stays on the
// unit field.
TEST_F(Lookup, StateManagedUnitIsRefused) {
  scn::Scenario s;
  std::string message, at;
  s.type(fx::kState2)
      .check([&] { message = scn::row(42); })
      .key(kb::kEnter)
      .check([&] { at = forms::readvar(); })
      .key(kb::kEsc);
  s.run([] { zmab::DIGMAB(); });
  EXPECT_NE(message.find("Unidade com Programaçäo sob Gestäo Estadual."), std::string::npos) << message;
  EXPECT_EQ(at, "WCODUNI");
}

TEST_F(Lookup, AShorterUnitNameLeavesNothingOfALongerOne) {
  scn::Scenario s;
  std::string refused, accepted;
  // The state's unit is named and refused; the field is typed anew.
  s.type(fx::kState3)
      .check([&] { refused = scn::row(3); })
      .key(kb::kEnter)
      .key(kb::kHome)
      .type(fx::kPoliclinic)
      .check([&] { accepted = scn::text_at(3, 0, 80); })
      .key(kb::kEsc)
      .key(kb::kEsc);
  s.run([] { zmab::DIGMAB(); });
  std::string name, nh;
  for (const auto& u : inst->model.units)
    if (u.id == fx::kPoliclinic) name = rt::utf8(rt::rtrim(u.name)), nh = u.nh;
  EXPECT_NE(refused.find("CENTRO ESTADUAL DE DISPENSAÇÄO DE MEDICAMENTOS ESPECIAIS NH: "), std::string::npos)
      << refused;
  // The 17 columns of " CNES: 200.003-2 " plus the 63 padded columns make up the 80 columns read,
  // so any character of the longer name left past the shorter one breaks the match.
  EXPECT_EQ(accepted, " CNES: 200.003-2 " + rt::pad_right(name + " NH: " + nh, 63));
}

// F2 on the empty unit field opens the browse. The first Enter puts the first unit's code into the
// field, read from column 7 of row 3; the second Enter confirms it.
TEST_F(Lookup, F2OnTheUnitFieldThenConfirmingFindsIt) {
  scn::Scenario s;
  std::string field, at;
  s.key(kb::kF2)
      .key(kb::kEnter)
      .check([&] { field = scn::text_at(3, 7, 9); })
      .key(kb::kEnter)
      .check([&] { at = forms::readvar(); })
      .key(kb::kEsc)
      .key(kb::kEsc);
  s.run([] { zmab::DIGMAB(); });
  const std::string first = unit_names().front();
  // The field shows the code as 999.999-9; e.g. id "2000036" shows as "200.003-6".
  EXPECT_EQ(field, first.substr(0, 3) + "." + first.substr(3, 3) + "-" + first.substr(6, 1));
  EXPECT_EQ(at, "VCODPA[1]");
}

// F2 on a code cell lists the procedures of competence 202304, whose rows 10 to 12 are captured.
// Enter puts the first one's id and check digit into VCODPA[1].
TEST_F(Lookup, F2OnACodeCellListsTheCompetencesProceduresByDescription) {
  scn::Scenario s;
  std::vector<std::string> rows;
  std::string cell_after;
  s.type(fx::kUbsServed)
      .key(kb::kF2)
      .check([&] {
        for (int r = 10; r <= 12; ++r) rows.push_back(scn::row(r));
      })
      .key(kb::kEnter)
      .check([&] { cell_after = zmab::grid().VCODPA[1]; })
      .key(kb::kEsc)
      .key(kb::kEsc);
  s.run([] { zmab::DIGMAB(); });
  std::vector<std::pair<std::string, std::string>> procs;
  for (const auto& p : inst->model.procedures)
    if (p.cmp == "202304" && p.id.substr(6, 3) != "000") procs.push_back({rt::upper(p.dc.substr(0, 50)), p.id + p.dv});
  std::sort(procs.begin(), procs.end());
  EXPECT_EQ(cell_after, procs.front().second);
  ASSERT_EQ(rows.size(), 3u);
  // Only the first 20 characters of the description need to appear on the row.
  EXPECT_NE(rows[0].find(rt::utf8(procs.front().first.substr(0, 20))), std::string::npos)
      << rows[0] << " / " << procs.front().first;
}

// Letters typed in the browse search by name. After "POL" the bar is on a name beginning with POL.
// "Z" finds nothing, so the bar stays and row 42 shows the search text. Four Backspaces take all
// four letters back. db::str reads UPS_NMFN of the current record, the one under the bar.
TEST_F(Lookup, TypedLettersSearchAndBackspaceTakesThemBack) {
  scn::Scenario s;
  std::vector<std::string> bars;
  auto bar = [&] { bars.push_back(rt::trim(db::str("UPS_NMFN"))); };
  s.key(kb::kF2)
      .type("POL")
      .check(bar)
      .type("Z")  // nothing begins with POLZ: the bar stays
      .check(bar)
      .check([&] { EXPECT_NE(scn::row(42).find("Nome:POLZ"), std::string::npos) << scn::row(42); })
      .key(kb::kBackspace)
      .key(kb::kBackspace)
      .key(kb::kBackspace)
      .key(kb::kBackspace)
      .check(bar)
      .key(kb::kEsc)
      .key(kb::kEsc);
  s.run([] { zmab::DIGMAB(); });
  // All three checks must have run. Only the first two bars are compared.
  ASSERT_EQ(bars.size(), 3u);
  EXPECT_EQ(bars[0].substr(0, 3), "POL");
  EXPECT_EQ(bars[1], bars[0]);
}

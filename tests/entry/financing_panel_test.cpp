#include <gtest/gtest.h>

#include <memory>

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

std::string money(double v) { return pic::format(v, "@E 99,999,999.99"); }

struct Panel : ::testing::Test {
  void SetUp() override {
    inst = std::make_unique<scn::TestInstallation>();
    inst->model.programme.clear();
  }
  double value_of(const char* procedure) {
    for (const auto& v : inst->model.values)
      if (v.pa == procedure && v.cmp == "202304") return v.total;
    return 0;
  }
  void ready() {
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
  inst->model.add_programme_row(kA, kP, 10);
  inst->model.add_programme_row(kA, kQ, 2);
  inst->model.add_programme_row(kB, kP, 3);
  ready();
  scn::add_month_rows("FEC0423", {{kA, fx::kElective1, 1, "3", 7.5}});
  const double p = value_of(kP), q = value_of(kQ);
  scn::Scenario s;
  std::vector<std::string> rows(10);
  s.type(kA)
      .check([&] {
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

TEST_F(Panel, EmptyUnitShowsZerosAndF5ClosesAtOnce) {
  ready();
  scn::Scenario s;
  std::string pab;
  int waits_before = 0;
  s.type(kB)
      .check([&] {
        pab = scn::text_at(31, 37, 42);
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
  EXPECT_EQ(list[1].substr(0, std::string("│ Procedim  │").size()), "│ Procedim  │");
  EXPECT_EQ(list[3].substr(0, std::string("│030101006-4│      4│     40,00│").size()),
            "│030101006-4│      4│     40,00│");
  EXPECT_NE(list[4].find("│030101007-"), std::string::npos) << list[4];
}

TEST_F(Panel, AnotherUnitsRowWithoutFinancingEndsTheRun) {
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
  EXPECT_EQ(s.run([] { zmab::DIGMAB(); }), 0);
  EXPECT_EQ(l10, " Problema no tipo de Financiamento em s_pa");
  EXPECT_NE(l12.find(" Procedimento: 030102901"), std::string::npos) << l12;
  EXPECT_NE(l12.find(" em 202304"), std::string::npos) << l12;
  EXPECT_EQ(con::rows(), 43) << "the screen keeps its size";
}

// The entry screen over an installation whose tables have other widths,
// field orders and extra fields: fields are found by name and keys are built
// with each table's own widths.
#include <gtest/gtest.h>

#include "base/grid.h"
#include "entry/entry.h"
#include "install/fixtures.h"
#include "runtime/forms/form.h"
#include "runtime/keyboard/keyboard.h"
#include "runtime/system/errors.h"
#include "runtime/table/db.h"
#include "support/grid_fixture.h"
#include "support/installation.h"
#include "support/scenario.h"

using namespace rt;
namespace kb = rt::kb;
namespace fx = install::fixtures;

TEST(OtherLayouts, EntryFindsValidatesAndSavesAsWithTheStandardLayouts) {
  // Three seeds give three sets of varied layouts, each with its own field orders and extra
  // fields.
  for (unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    install::Installation model = install::generate(install::Scale::kTest);
    model.vary_all_layouts(seed);
    scn::TestInstallation inst(model);
    inst.start_run();
    std::vector<std::string> errors;
    // Errors are collected rather than failing at once, so all of them can be reported after the
    // run.
    set_error_handler([&](const ErrorRecord& e) -> ErrorAnswer {
      errors.push_back(std::to_string(e.gen_code) + " " + e.filename + " " + e.operation);
      return {ErrorAction::Fail, 0};
    });
    scn::Scenario s;
    std::string name_shown, description, refused;
    s.type(fx::kUbsServed)
        .check([&] { name_shown = scn::row(3); })
        .type(scn::cell_of(fx::kBasicConsultation))
        .check([&] { description = scn::row(8); })
        .type("7")
        .key(kb::kEnter)
        .type(scn::cell_of(fx::kUltrasound))  // the unit lacks its service
        .check([&] { refused = scn::row(42); })
        .key(kb::kEnter)
        .key(kb::kEsc)
        .key(kb::kEsc);
    s.run([] { zmab::DIGMAB(); });
    set_error_handler(nullptr);
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_NE(name_shown.find("VILA SERENA"), std::string::npos) << name_shown;
    EXPECT_NE(description.find("CONSULTA"), std::string::npos) << description;
    EXPECT_NE(refused.find("Unidade sem Serviço para Este Procedimento."), std::string::npos) << refused;
    auto rows = scn::read_month_table("MAB0423");
    ASSERT_EQ(rows.size(), 1u);
    // Only the first item is stored, with the code, quantity and type the standard layouts would
    // give it.
    EXPECT_EQ(rows[0].code, fx::kBasicConsultation);
    EXPECT_EQ(rows[0].quantity, 7);
    EXPECT_EQ(rows[0].type, "1");
    // A positive unit value shows the price was found by field name in the varied layout.
    EXPECT_GT(rows[0].unit_value, 0);
  }
}

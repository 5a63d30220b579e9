// F4 and F9 of the entry grids (the unit's services and professional
// activities), and the capacity of a unit's professionals (LCH, CARHOR).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "base/grid.h"
#include "base/run_state.h"
#include "entry/entry.h"
#include "install/fixtures.h"
#include "install/schema.h"
#include "runtime/console/console.h"
#include "runtime/forms/form.h"
#include "runtime/forms/picture.h"
#include "runtime/keyboard/keyboard.h"
#include "runtime/system/errors.h"
#include "runtime/table/db.h"
#include "runtime/text/cp437.h"
#include "runtime/text/strings.h"
#include "support/grid_fixture.h"
#include "support/installation.h"
#include "support/scenario.h"

using namespace rt;
namespace kb = rt::kb;
namespace fx = install::fixtures;
using install::TableId;

namespace {

constexpr const char* kUnit = fx::kUbsBare;  // its services and activities are the test's own

struct Popups : ::testing::Test {
  void SetUp() override {
    inst.reset();  // the old folder goes before a new one becomes current
    inst = std::make_unique<scn::TestInstallation>();
    inst->model.programme.clear();
    std::erase_if(inst->model.services, [](const auto& s) { return s.unit == kUnit; });
    std::erase_if(inst->model.activities, [](const auto& a) { return a.unit == kUnit; });
  }
  void ready() {
    for (TableId id : {TableId::kIpu, TableId::kSrv, TableId::kEmu, TableId::kCdn, TableId::kAtp}) inst->rewrite(id);
    inst->start_run();
    set_error_handler([](const ErrorRecord& e) -> ErrorAnswer {
      ADD_FAILURE() << "run-time error " << e.gen_code << " " << e.filename << " " << e.operation;
      return {ErrorAction::Fail, 0};
    });
  }
  int width(TableId id, const char* field) { return inst->model.layout_of(id).field(field).len; }
  std::string description(const std::string& table, const std::string& item) {
    for (const auto& c : inst->model.codes)
      if (c.table == table && c.item == item) return c.description;
    return "";
  }
  // A services line as the pop-up composes it, for the layouts in force.
  std::string service_line(const std::string& service, const std::string& cls) {
    const size_t w = static_cast<size_t>(width(TableId::kCdn, "CDN_DSCR"));
    return pad_right(service, width(TableId::kSrv, "SRV_SR")) + " " +
           pad_right(description("05", service), w).substr(0, 35) + " " +
           pad_right(cls, width(TableId::kSrv, "SRV_CSF")) + " " +
           pad_right(description("06", service + cls), w).substr(0, 35);
  }
  // An activities line; known: the occupation is in atp.
  std::string activity_line(const std::string& occupation, long professionals, long hours, bool known) {
    std::string name;
    for (const auto& o : inst->model.occupations)
      if (o.code == occupation) name = o.name;
    const auto& code_field = inst->model.layout_of(TableId::kAtp).field("CODESP");
    const std::string code = !known                   ? std::string(static_cast<size_t>(code_field.len), ' ')
                             : code_field.type == 'N' ? pad_left(occupation, static_cast<size_t>(code_field.len))
                                                      : pad_right(occupation, static_cast<size_t>(code_field.len));
    return "  " + pad_right(occupation, width(TableId::kEmu, "EMU_EMA")) + "  " + code + "  " +
           pad_right(known ? name : "", width(TableId::kAtp, "NMEESP")) + " " +
           pic::format(static_cast<double>(professionals), "@E 9,999") + "    " +
           pic::format(static_cast<double>(hours), "@E 99,999");
  }
  std::unique_ptr<scn::TestInstallation> inst;
};

// Rows 0 to 41 while a list is open, as code page 437.
std::vector<std::string> grab() {
  std::vector<std::string> rows;
  for (int r = 0; r <= 41; ++r) rows.push_back(con::row_text(r));
  return rows;
}

std::string cells(const std::vector<std::string>& rows, int r, int col, int n) {
  return rows[static_cast<size_t>(r)].substr(static_cast<size_t>(col), static_cast<size_t>(n));
}

}  // namespace

// F4 and F9 list the unit's rows of the competence in index order, each
// line composed from the fields whatever their widths; Esc brings the grid
// back as it was, on the same cell, with the programme entry's keys bound.
TEST_F(Popups, ServicesAndActivitiesWhateverTheFieldWidths) {
  for (int variant = 0; variant < 2; ++variant) {
    SCOPED_TRACE(variant ? "narrow descriptions, numeric occupation codes" : "standard layouts");
    SetUp();
    if (variant) {
      install::Variant v;
      v.resize = {{"CDN_DSCR", 'C', 20, 0}};
      inst->model.set_layout(install::variant(install::layout(TableId::kCdn), v));
      install::Variant a;
      a.resize = {{"CODESP", 'N', 6, 0}, {"NMEESP", 'C', 12, 0}, {"CODCLE", 'C', 1, 0}};
      inst->model.set_layout(install::variant(install::layout(TableId::kAtp), a));
    }
    inst->model.add_unit_service(kUnit, "121", "002");
    inst->model.add_unit_service(kUnit, "114", "001");
    inst->model.add_unit_service(kUnit, "121", "001");
    inst->model.add_unit_service(kUnit, "199", "001");            // in neither code table
    inst->model.add_unit_service(kUnit, "105", "001", "202303");  // another competence
    inst->model.add_unit_activity(kUnit, "225125", 2, 40);
    inst->model.add_unit_activity(kUnit, "223505", 1500, 30);
    inst->model.add_unit_activity(kUnit, "999999", 1, 20);  // not in atp
    inst->model.add_unit_activity(kUnit, "225120", 9, 9, "202303");
    ready();

    scn::Scenario s;
    std::vector<std::string> before, services, activities, after_services, after_activities;
    std::string field_services, field_activities, f5_services, f5_activities;
    int waits = 0;
    s.type(kUnit)
        .check([&] { before = grab(); })
        .key(kb::kF4)
        .check([&] {
          services = grab();
          waits = s.script.waits;
        })
        .key(kb::kEsc)
        .check([&] {
          after_services = grab();
          field_services = forms::readvar();
          f5_services = kb::get_key(kb::kF5).name;
        })
        .key(kb::kF9)
        .check([&] { activities = grab(); })
        .key(kb::kEsc)
        .check([&] {
          after_activities = grab();
          field_activities = forms::readvar();
          f5_activities = kb::get_key(kb::kF5).name;
        })
        .key(kb::kEsc)
        .key(kb::kEsc);
    s.run([] { zmab::DIGMAB(); });
    ASSERT_EQ(services.size(), 42u);
    ASSERT_EQ(activities.size(), 42u);

    // Services: header, bars on rows 6 to 8, one line per row in service
    // then classification order.
    EXPECT_EQ(cells(services, 7, 1, 78),
              blanks(16) + cp("Serviço") + blanks(16) + "\xB3" + blanks(13) + cp("Classificaçäo") + blanks(12));
    EXPECT_EQ(cells(services, 6, 40, 1), "\xC2");
    EXPECT_EQ(cells(services, 8, 0, 80), "\xC3" + std::string(39, '\xC4') + "\xC1" + std::string(38, '\xC4') + "\xB4");
    EXPECT_EQ(cells(services, 9, 1, 78), pad_right(service_line("114", "001"), 78));
    EXPECT_EQ(cells(services, 10, 1, 78), pad_right(service_line("121", "001"), 78));
    EXPECT_EQ(cells(services, 11, 1, 78), pad_right(service_line("121", "002"), 78));
    EXPECT_EQ(cells(services, 12, 1, 78), pad_right(service_line("199", "001"), 78)) << "blank descriptions";
    EXPECT_EQ(cells(services, 12, 5, 1), " ");
    EXPECT_EQ(cells(services, 13, 1, 78), blanks(78));
    EXPECT_EQ(cells(services, 41, 0, 1), "\xC0");
    EXPECT_EQ(after_services, before) << "the grid comes back as it was";
    EXPECT_EQ(field_services, "VCODPA[1]");
    EXPECT_EQ(f5_services, "FTOTPRC");

    // Activities.
    EXPECT_EQ(cells(activities, 7, 1, 77),
              cp(" Atv Pro │ CBO │   Descriçäo da Atividade Profissional   │  Qtd  │ C. Horária"));
    for (int c : {10, 16, 58, 66}) {
      EXPECT_EQ(cells(activities, 6, c, 1), "\xC2") << c;
      EXPECT_EQ(cells(activities, 8, c, 1), "\xC1") << c;
    }
    EXPECT_EQ(cells(activities, 9, 1, 78), pad_right(activity_line("223505", 1500, 30, true), 78));
    EXPECT_EQ(cells(activities, 10, 1, 78), pad_right(activity_line("225125", 2, 40, true), 78));
    EXPECT_EQ(cells(activities, 11, 1, 78), pad_right(activity_line("999999", 1, 20, false), 78));
    EXPECT_EQ(cells(activities, 12, 1, 78), blanks(78));
    if (variant) {
      // 2 professionals and 40 hours end the line right-aligned in five and
      // six places with four blanks between; 1500 shows as 1.500. (With
      // atp's 50-character names the counts run past the list's right edge.)
      const std::string two = rtrim(cells(activities, 10, 1, 78));
      EXPECT_EQ(two.substr(two.size() - 15), "    2" + blanks(4) + "    40");
      EXPECT_NE(cells(activities, 9, 1, 78).find("1.500" + blanks(4) + "    30"), std::string::npos);
    }
    EXPECT_EQ(after_activities, before);
    EXPECT_EQ(field_activities, "VCODPA[1]");
    EXPECT_EQ(f5_activities, "FTOTPRC");
  }
}

// A unit without services or activities in the competence: the window
// comes and goes at once.
TEST_F(Popups, EmptyListsCloseAtOnce) {
  inst->model.add_unit_service(kUnit, "121", "001", "202303");
  ready();
  scn::Scenario s;
  int before = 0;
  std::vector<std::string> grid;
  s.type(kUnit).check([&] {
    before = s.script.waits;
    grid = grab();
  });
  for (int key : {int{kb::kF4}, int{kb::kF9}}) {
    s.key(key).check([&] {
      EXPECT_EQ(s.script.waits, before + 1) << "no wait inside the empty list";
      EXPECT_EQ(grab(), grid);
      EXPECT_EQ(forms::readvar(), "VCODPA[1]");
      before = s.script.waits;
    });
  }
  s.key(kb::kEsc).key(kb::kEsc);
  s.run([] { zmab::DIGMAB(); });
}

// The pop-ups end with the programme entry's key set whichever screen called
// them: in the elective-surgery grid F5 then runs the programme panel (its
// legend has the F4 line) until the next page binds the elective set again.
TEST_F(Popups, ElectiveGridGetsTheProgrammeKeysUntilTheNextPage) {
  ready();
  for (int key : {int{kb::kF4}, int{kb::kF9}}) {
    SCOPED_TRACE(key);
    scn::Scenario s;
    std::string f4_line_before, f4_line_after;
    std::vector<std::string> bound_after_popup, bound_after_page;
    auto names = [] {
      std::vector<std::string> n;
      for (int k : {int{kb::kF5}, int{kb::kF6}, int{kb::kF7}, int{kb::kF8}}) n.push_back(kb::get_key(k).name);
      return n;
    };
    s.type(kUnit)
        .check([&] { f4_line_before = scn::text_at(35, 0, 30); })
        .key(key)
        .check([&] { bound_after_popup = names(); })
        .key(kb::kF5)  // the unit has no rows: the list closes at once
        .check([&] { f4_line_after = scn::text_at(35, 0, 30); })
        .key(kb::kPgUp)  // on the first page: the same page is drawn again
        .check([&] { bound_after_page = names(); })
        .key(kb::kEsc)
        .key(kb::kEsc);
    s.run([] { zmab::DIGFEC(); });
    EXPECT_EQ(f4_line_before, blanks(30)) << "the elective legend has no F4 line";
    EXPECT_EQ(bound_after_popup, (std::vector<std::string>{"FTOTPRC", "FTOTGRP", "FMUNPRC", "FMUNGRP"}));
    EXPECT_EQ(f4_line_after, utf8(pad_right(cp("(F4) - Serviço na UPS"), 30))) << "the programme panel drew its legend";
    EXPECT_EQ(bound_after_page, (std::vector<std::string>{"FFTOTPRC", "FFTOTGRP", "FFMUNPRC", "FFMUNGRP"}));
  }
}

// F4 inside the procedure look-up of a grid cell opens the services over
// the browse and binds the whole programme set while the browse is open; the
// browse then goes on over its own table and its choice reaches the cell.
TEST_F(Popups, ServicesOverTheProcedureLookUp) {
  inst->model.add_unit_service(kUnit, "121", "001");
  ready();
  scn::Scenario s;
  std::string header;
  bool alt_c_in_browse = false;
  std::string f5_in_browse, f5_after, chosen;
  s.type(kUnit)
      .key(kb::kF2)
      .key(kb::kF4)
      .check([&] { header = scn::text_at(7, 1, 40); })
      .key(kb::kEsc)
      .check([&] {
        alt_c_in_browse = static_cast<bool>(kb::get_key(kb::kAltC));
        f5_in_browse = kb::get_key(kb::kF5).name;
      })
      .key(kb::kEnter)
      .check([&] {
        chosen = zmab::grid().VCODPA[1];
        f5_after = kb::get_key(kb::kF5).name;
      })
      .key(kb::kEsc)
      .key(kb::kEsc);
  s.run([] { zmab::DIGMAB(); });
  EXPECT_EQ(header, blanks(16) + "Serviço" + blanks(16) + "│");
  EXPECT_TRUE(alt_c_in_browse);
  EXPECT_EQ(f5_in_browse, "FTOTPRC");
  ASSERT_EQ(chosen.size(), 10u);
  const auto* p = inst->model.procedure(chosen.substr(0, 9));
  ASSERT_NE(p, nullptr) << chosen;
  EXPECT_EQ(p->dv, chosen.substr(9, 1));
  EXPECT_EQ(f5_after, "FTOTPRC");
}

// The capacity of a class: the unit's hours of that class times 17.6, whole
// part; "X" for a class other than 1 and 3 when the unit has activities,
// 0 when it has none. atp's code may be text or a number.
TEST_F(Popups, CapacityOfAClass) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, long>> activities;  // occupation, hours
    bool numeric_atp;
    std::string class1, class2, class3;
  };
  const std::vector<Case> cases = {
      {"30 class-1 hours", {{"225125", 30}}, false, "528", "X", "0"},
      {"no activities", {}, false, "0", "0", "0"},
      {"mixed classes",
       {{"225125", 30}, {"225142", 10}, {"225120", 30}, {"223505", 40}, {"999999", 40}},
       false,
       "704",
       "X",
       "528"},
      {"atp keyed by number", {{"225125", 30}, {"225120", 7}}, true, "528", "X", "123"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    if (c.numeric_atp) {
      install::Variant a;
      a.resize = {{"CODESP", 'N', 6, 0}, {"CODCLE", 'C', 1, 0}};
      inst->model.set_layout(install::variant(install::layout(TableId::kAtp), a));
    }
    for (const auto& [occupation, hours] : c.activities) inst->model.add_unit_activity(kUnit, occupation, 1, hours);
    inst->model.add_unit_activity(kUnit, "225125", 1, 99, "202303");  // another competence
    ready();
    scn::Scenario s;
    std::vector<std::string> got;
    int area_after = -1, area_before = 0;
    s.run([&] {
      zmab::open_entry_tables(false);
      zmab::grid().WCODUNI = kUnit;
      db::select("UNI");
      area_before = db::area();
      for (int k : {1, 2, 3}) got.push_back(zmab::LCH(k));
      area_after = db::area();
    });
    EXPECT_EQ(got, (std::vector<std::string>{c.class1, c.class2, c.class3}));
    EXPECT_EQ(area_after, area_before) << "the caller's work area is selected again";
  }
}

// The capacity check of a quantity cell: 030101006 against the class-1
// capacity (the grid's items of that procedure in the first 100, up to the
// first item without quantity), 030101007 against the class-3 capacity.
// Rows of the procedure that the grid already holds, and rows of the other
// procedures of its 030101 form, are not added from the scratch programme.
TEST_F(Popups, CapacityCheckOfAGridItem) {
  struct Item {
    const char* code;
    double quantity;
  };
  struct Case {
    const char* name;
    std::vector<Item> items;
    int item;  // the cell being left
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"030101007 600 over 528", {{fx::kSpecialConsultation, 600}}, 1, false},
      {"030101007 528", {{fx::kSpecialConsultation, 528}}, 1, true},
      {"030101006 176", {{fx::kBasicConsultation, 176}}, 1, true},
      {"030101006 177 over 176", {{fx::kBasicConsultation, 177}}, 1, false},
      {"030101006 on two items", {{fx::kBasicConsultation, 100}, {fx::kBasicConsultation, 80}}, 2, false},
      {"the sum stops at an item without quantity", {{fx::kNursing, 0}, {fx::kBasicConsultation, 500}}, 2, true},
      {"another procedure", {{fx::kNursing, 5000}}, 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    inst->model.add_unit_activity(kUnit, "225125", 1, 10);  // class 1: 176
    inst->model.add_unit_activity(kUnit, "225120", 1, 30);  // class 3: 528
    // The unit's host programme: the procedure itself and another of its form.
    inst->model.add_programme_row(kUnit, fx::kBasicConsultation, 500);
    inst->model.add_programme_row(kUnit, fx::kNursing, 500);
    ready();
    scn::Scenario s;
    bool verdict = !c.accepted;
    s.key(kb::kEnter);
    s.run([&] {
      zmab::open_entry_tables(false);
      zmab::Grid& g = zmab::grid();
      g.WCODUNI = kUnit;
      zmab::load_unit(false);
      for (size_t i = 0; i < c.items.size(); ++i) {
        g.VCODPA[i + 1] = scn::cell_of(c.items[i].code);
        g.VQTDPRG[i + 1] = c.items[i].quantity;
      }
      const std::string n = std::to_string(c.item);
      forms::get(8, 17, "VQTDPRG[" + n + "]", &g.VQTDPRG[static_cast<size_t>(c.item)], "@EK 999,999", [&] {
        verdict = zmab::CARHOR();
        return true;
      });
      forms::read();
    });
    EXPECT_EQ(verdict, c.accepted);
  }
}

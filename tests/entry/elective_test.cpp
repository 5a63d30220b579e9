// The elective-surgery entry screen: the adhesion warning, the items it
// writes into FEC<mmyy>, its scratch programme, panel, deletion and keys.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <tuple>

#include "base/error_handler.h"
#include "base/grid.h"
#include "base/run_state.h"
#include "entry/entry.h"
#include "install/fixtures.h"
#include "runtime/console/console.h"
#include "runtime/forms/form.h"
#include "runtime/forms/picture.h"
#include "runtime/keyboard/keyboard.h"
#include "runtime/system/errors.h"
#include "runtime/system/fs.h"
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

constexpr const char* kA = fx::kUbsServed;
constexpr const char* kB = fx::kUbsBare;
const char* const kWarning = "Verifique Habilitacao para Cirurgia Eletiva Federal.";

std::string money(double v) { return pic::format(v, "@E 99,999,999.99"); }

struct Elective : ::testing::Test {
  void SetUp() override {
    inst.reset();  // the old folder goes before a new one becomes current
    inst = std::make_unique<scn::TestInstallation>();
    inst->model.programme.clear();
  }
  void ready() {
    inst->rewrite(TableId::kIpu);
    inst->start_run();
    set_error_handler([](const ErrorRecord& e) -> ErrorAnswer {
      ADD_FAILURE() << "run-time error " << e.gen_code << " " << e.filename << " " << e.operation;
      return {ErrorAction::Fail, 0};
    });
  }
  // A procedure on the elective list, asking for nothing, with its mark
  // in s_pa and its financing code.
  std::string listed(const std::string& code, const std::string& mark, const std::string& financing = "06",
                     double value = 10.0) {
    auto& p = inst->model.add_procedure(code, "CIRURGIA ELETIVA " + code, financing, "2", value);
    p.eletiva = mark;
    inst->model.add_elective(code);
    return code;
  }
  void write_procedures() {
    for (TableId id : {TableId::kPa, TableId::kVpa, TableId::kPrcfec}) inst->rewrite(id);
  }
  std::unique_ptr<scn::TestInstallation> inst;
};

// The message line at the screen's first wait, and where that wait was.
struct Start {
  std::string message;  // row 42
  std::string menu;     // row 10, which the menu bar's screen left
  std::string field;    // the field read after the message (or at once)
};

// Runs the screen up to its unit prompt, acknowledging every message on
// the way, and leaves it.
Start start(scn::Scenario& s, int messages) {
  Start out;
  s.check([&] {
    out.message = scn::row(42);
    out.menu = scn::row(10);
  });
  for (int i = 0; i < messages; ++i) s.key(kb::kEnter);
  s.check([&] { out.field = forms::readvar(); }).key(kb::kEsc);
  s.run([] {
    con::say(10, 20, "TELA DO MENU");
    zmab::DIGFEC();
  });
  return out;
}

// The elective-surgery entry screen, or the programme entry beside it.
void entry_screen(bool elective) {
  if (elective)
    zmab::DIGFEC();
  else
    zmab::DIGMAB();
}

}  // namespace

// The warning unless the first adesao row of the installation's manager and
// the elective programme (0043) has a window holding the competence; a blank
// manager matches nothing. The screen goes on to its unit prompt either way.
TEST_F(Elective, AdhesionWarning) {
  struct Case {
    const char* name;
    std::vector<install::Adhesion> rows;  // "M" stands for the manager
    bool warned;
    bool blank_manager = false;
  };
  const std::vector<Case> cases = {
      {"no row of the manager", {{"999999", "0043", "202301", "202312"}}, true},
      {"no row of the programme", {{"M", "0035", "202301", "202312"}}, true},
      {"window ended before", {{"M", "0043", "202201", "202303"}}, true},
      {"window starting after", {{"M", "0043", "202305", "202312"}}, true},
      {"window of the competence alone", {{"M", "0043", "202304", "202304"}}, false},
      {"window holding the competence", {{"M", "0035", "202201", "202212"}, {"M", "0043", "202301", "202312"}}, false},
      {"only the first row counts", {{"M", "0043", "202201", "202212"}, {"M", "0043", "202301", "202312"}}, true},
      {"a later row does not take the warning back",
       {{"M", "0043", "202301", "202312"}, {"M", "0043", "202001", "202012"}},
       false},
      {"a blank manager, whatever adesao says", {{"M", "0043", "202301", "202312"}}, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    if (c.blank_manager) {
      inst->model.host.gestao = "";
      inst->rewrite(TableId::kSs);
    }
    const std::string manager = inst->model.host.gestao;
    ASSERT_EQ(trim(manager).empty(), c.blank_manager);
    inst->model.adhesions = c.rows;
    for (auto& a : inst->model.adhesions)
      if (a.gestor == "M") a.gestor = manager;
    inst->rewrite(TableId::kAdesao);
    ready();
    scn::Scenario s;
    const Start got = start(s, c.warned ? 1 : 0);
    if (c.warned) {
      EXPECT_NE(got.message.find(kWarning), std::string::npos) << got.message;
      EXPECT_NE(got.menu.find("TELA DO MENU"), std::string::npos) << "shown over the screen the menu bar left";
    } else {
      EXPECT_EQ(got.message.find("Verifique"), std::string::npos) << got.message;
    }
    EXPECT_EQ(got.field, "WCODUNI") << "the unit prompt follows";
  }
}

// s_ss or adesao missing, or held open elsewhere: the table is named, the
// warning follows, and the screen goes on with its tables and its grid.
TEST_F(Elective, AdhesionTablesUnavailable) {
  struct Case {
    const char* name;
    const char* file;
    bool held;  // open elsewhere rather than missing
  };
  for (const Case c : {Case{"s_ss missing", "\\vur\\s_ss", false}, Case{"adesao missing", "adesao", false},
                       Case{"adesao held elsewhere", "adesao", true}}) {
    SCOPED_TRACE(c.name);
    SetUp();
    ready();
    zmab::ERRORSYS();  // the program's own handler: a refused open fails quietly
    if (!c.held) {
      ASSERT_TRUE(fs::remove(c.file, ".dbf"));
    }
    const std::string table = c.file[0] == '\\' ? "s_ss" : "adesao";
    scn::Scenario s;
    std::string first, second, field, panel;
    s.check([&] { first = scn::row(42); })
        .key(kb::kEnter)
        .check([&] { second = scn::row(42); })
        .key(kb::kEnter)
        .type(kA)
        .check([&] {
          field = forms::readvar();
          panel = scn::text_at(29, 37, 42);
        })
        .key(kb::kEsc)
        .key(kb::kEsc);
    int code = 0;
    ASSERT_NO_FATAL_FAILURE(code = s.run([&] {
      if (c.held) {
        db::select(0);
        db::use("adesao", "HELD", true);
        ASSERT_TRUE(db::used());
      }
      zmab::DIGFEC();
    }));
    EXPECT_EQ(code, -1);
    EXPECT_NE(first.find("Tabela " + table + " ausente ou em uso: habilitaçäo näo verificada."), std::string::npos)
        << first;
    EXPECT_NE(second.find(kWarning), std::string::npos) << second;
    EXPECT_EQ(field, "VCODPA[1]");
    EXPECT_EQ(panel, "Financiamento       Unidade      Municipio");
  }
}

// FEC<mmyy> rows get type "3" when the procedure is marked elective (1, 2,
// 3 or S) or is one of the six listed codes, whatever its financing code.
TEST_F(Elective, SavedItemsAreTypeThree) {
  std::vector<std::string> codes = {listed("040799001", "S"), listed("040799002", "1"), listed("040799003", "2"),
                                    listed("040799004", "3")};
  for (const char* c : {fx::kElective1, fx::kElective2, fx::kElective3, fx::kElective4, fx::kElective5, fx::kElective6})
    codes.push_back(c);
  write_procedures();
  for (const char* srv : {"120", "121", "132"}) inst->model.add_unit_service(kB, srv, "001");
  inst->rewrite(TableId::kSrv);
  ready();
  scn::Scenario s;
  s.type(kB);
  for (const auto& c : codes) s.type(scn::cell_of(c)).type("2").key(kb::kEnter);
  s.key(kb::kEsc).key(kb::kEsc);
  EXPECT_EQ(s.run([] { zmab::DIGFEC(); }), -1);
  const auto rows = scn::read_month_table("FEC0423");
  ASSERT_EQ(rows.size(), codes.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(codes[i]);
    EXPECT_EQ(rows[i].unit, kB);
    EXPECT_EQ(rows[i].code, codes[i]);
    EXPECT_EQ(rows[i].type, "3");
    EXPECT_EQ(rows[i].quantity, 2);
    EXPECT_EQ(rows[i].napu, "2");
    EXPECT_EQ(rows[i].mvm, "202303");
  }
  EXPECT_TRUE(scn::read_month_table("MAB0423").empty()) << "the programme table is not touched";
}

// A procedure on the elective list that is neither marked elective nor one
// of the six codes has no financing type: it is refused with a message and
// nothing is written; the cell keeps the cursor.
TEST_F(Elective, ListedButNotMarkedIsRefused) {
  for (const char* srv : {"150"}) inst->model.add_unit_service(kB, srv, "001");
  inst->model.add_unit_activity(kB, "225225");
  inst->rewrite(TableId::kSrv);
  inst->rewrite(TableId::kEmu);
  ready();
  scn::Scenario s;
  std::string message, field;
  s.type(kB)
      .type(scn::cell_of(fx::kListedNotMarked))
      .type("5")
      .key(kb::kEnter)
      .check([&] { message = scn::row(42); })
      .key(kb::kEnter)
      .check([&] { field = forms::readvar(); })
      .key(kb::kEsc)
      .key(kb::kEsc);
  s.run([] { zmab::DIGFEC(); });
  EXPECT_NE(message.find("Procedimento sem financiamento de Eletiva: item näo gravado."), std::string::npos) << message;
  EXPECT_EQ(field, "VQTDPRG[1]");
  EXPECT_TRUE(scn::read_month_table("FEC0423").empty());
}

// The scratch programme with the roles swapped: FEC<mmyy> is the own table
// (its rows of the unit are the grid's), MAB<mmyy> the other (every row
// counted, a row replacing the host row of its own key, and of types 1 and
// 2 of its unit and procedure).
TEST_F(Elective, ScratchProgrammeWithTheRolesSwapped) {
  const char* x = fx::kElective5;  // financing 04: host rows of type 3
  const char* y = fx::kElective4;
  const char* z = fx::kElective3;
  inst->model.add_programme_row(kA, x, 5);
  inst->model.add_programme_row(kB, y, 10);
  ready();
  scn::add_month_rows("MAB0423", {{kA, x, 2, "3", 20}});
  scn::add_month_rows("FEC0423", {{kB, y, 4, "3", 40}, {kA, z, 7, "3", 70}});
  using Key = std::tuple<std::string, std::string, std::string>;
  for (bool elective : {true, false}) {
    SCOPED_TRACE(elective ? "DIGFEC" : "DIGMAB");
    std::map<Key, double> scratch;
    std::string tipdig;
    std::vector<std::string> grid;
    scn::Scenario s;
    s.type(kA)
        .check([&] {
          tipdig = zmab::run().WTIPDIG;
          const int area = db::area();
          db::select("IPU");
          for (db::go_top(); !db::eof(); db::skip(1))
            scratch[{db::str("IPU_UID"), db::str("IPU_PA"), db::str("IPU_TPFIN")}] += db::num("IPU_QT_O");
          db::select(area);
          grid = {zmab::grid().VCODPA[1], zmab::grid().VCODPA[2]};
        })
        .key(kb::kEsc)
        .key(kb::kEsc);
    s.run([elective] { entry_screen(elective); });
    const std::map<Key, double> expected =
        elective ? std::map<Key, double>{{{kA, x, "3"}, 2}, {{"9999999", y, "3"}, 4}}
                 : std::map<Key, double>{{{kA, x, "3"}, 5}, {{"9999999", y, "3"}, 4}, {{kA, z, "3"}, 7}};
    EXPECT_EQ(scratch, expected);
    EXPECT_EQ(tipdig, elective ? "FEC" : "MAB");
    EXPECT_EQ(grid[0], scn::cell_of(elective ? z : x)) << "the grid holds the own table's rows";
    EXPECT_EQ(grid[1], std::string(10, ' '));
  }
}

// What each entry screen's panel shows of a unit: the elective legend has no
// F4 line and its Alt+C line on row 36; both panels show the unit's rows of
// both month tables, and every line of the panel its sums even when the
// rubric table has fewer records than the panel has lines.
TEST_F(Elective, PanelLines) {
  // A text from column 0 (legend, 36 wide) or 37 (sums, 42 wide) of a row,
  // as each screen shows it.
  struct Line {
    int row, col;
    std::string elective, programme;
  };
  struct Case {
    const char* name;
    int rubrics;  // records of the rubric table, 0 for all
    const char* unit;
    std::vector<scn::MonthRow> mab, fec;
    std::vector<Line> lines;
  };
  const std::vector<Case> cases = {
      {"the legend, and rows of both month tables",
       0,
       kA,
       {{kA, fx::kBasicConsultation, 3, "1", 30}},
       {{kA, fx::kElective3, 1, "3", 50}},
       {{29, 0, "(F2) - Pesquisa Procedimento", "(F2) - Pesquisa Procedimento"},
        {34, 0, "(F9) - At Prof e C. Hor na UPS", "(F9) - At Prof e C. Hor na UPS"},
        {35, 0, "", "(F4) - Serviço na UPS"},
        {36, 0, "(Alt + C) Deleta Item Digitado", ""},
        {37, 0, "", "(Alt + C) Deleta Item Digitado"},
        {31, 37, "PAB:          " + money(30) + "  " + money(30), "PAB:          " + money(30) + "  " + money(30)},
        {33, 37, "FAEC:         " + money(50) + "  " + money(50), "FAEC:         " + money(50) + "  " + money(50)}}},
      {"a rubric table shorter than the panel",
       3,
       fx::kPoliclinic,
       {{fx::kPoliclinic, fx::kSpecialConsultation, 3, "2", 30}},  // financing 06: MAC
       {},
       {{35, 37, "MAC:          " + money(30) + "  " + money(30), "MAC:          " + money(30) + "  " + money(30)},
        {38, 37, "     Total    " + money(30) + "  " + money(30), "     Total    " + money(30) + "  " + money(30)}}},
  };
  for (const auto& c : cases) {
    for (bool elective : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (elective ? ", DIGFEC" : ", DIGMAB"));
      SetUp();
      if (c.rubrics) {
        inst->model.rubrics.resize(static_cast<size_t>(c.rubrics));
        inst->rewrite(TableId::kRub);
      }
      ready();
      if (!c.mab.empty()) scn::add_month_rows("MAB0423", c.mab);
      if (!c.fec.empty()) scn::add_month_rows("FEC0423", c.fec);
      scn::Scenario s;
      std::vector<std::string> shown;
      s.type(c.unit)
          .check([&] {
            for (const Line& l : c.lines) shown.push_back(scn::text_at(l.row, l.col, l.col == 0 ? 36 : 42));
          })
          .key(kb::kEsc)
          .key(kb::kEsc);
      s.run([elective] { entry_screen(elective); });
      ASSERT_EQ(shown.size(), c.lines.size());
      for (size_t i = 0; i < shown.size(); ++i) {
        const Line& l = c.lines[i];
        const std::string& text = elective ? l.elective : l.programme;
        EXPECT_EQ(shown[i], utf8(pad_right(cp(text), l.col == 0 ? 36 : 42))) << "row " << l.row << " col " << l.col;
      }
    }
  }
}

// Rows whose procedure has no financing code: the elective panel counts
// them in the totals of their columns and F5 lists the unit's, without a
// stop; the programme panel does the same with the unit's FEC<mmyy> rows.
TEST_F(Elective, RowsWithoutFinancingCode) {
  struct Case {
    bool elective;
    bool other_unit;  // another unit's row too (the programme panel's fatal stop)
    double unit_total, municipal_total;
  };
  for (const Case c : {Case{true, true, 12.5, 37.5}, Case{false, false, 12.5, 12.5}}) {
    SCOPED_TRACE(c.elective ? "DIGFEC" : "DIGMAB");
    SetUp();
    const std::string w = listed("040799009", "S", "", 12.5);
    write_procedures();
    ready();
    std::vector<scn::MonthRow> rows{{kA, w, 1, "3", 12.5}};
    if (c.other_unit) rows.push_back({kB, w, 2, "3", 25});
    scn::add_month_rows("FEC0423", rows);
    scn::Scenario s;
    std::string total, listed_line;
    s.type(kA)
        .check([&] { total = scn::text_at(38, 37, 42); })
        .key(kb::kF5)
        .check([&] { listed_line = scn::text_at(9, 1, 11); })
        .key(kb::kEsc)
        .key(kb::kEsc)
        .key(kb::kEsc);
    EXPECT_EQ(s.run([&c] { entry_screen(c.elective); }), -1);
    EXPECT_EQ(total, "     Total    " + money(c.unit_total) + "  " + money(c.municipal_total));
    EXPECT_EQ(listed_line, "040799009-" + std::to_string(install::procedure_check_digit(w)));
  }
}

// Alt+C in the elective grid deletes the item's FEC<mmyy> row and refreshes
// the panel through the programme entry's routine: its legend is drawn and
// its keys are bound until the page is drawn again.
TEST_F(Elective, DeletionWorksOnTheElectiveTable) {
  ready();
  scn::add_month_rows("FEC0423", {{kA, fx::kElective3, 1, "3", 10}, {kA, fx::kElective4, 2, "3", 20}});
  scn::add_month_rows("MAB0423", {{kA, fx::kElective3, 1, "3", 10}});
  scn::Scenario s;
  std::string question, f4_line, alt_c_line, field, f5;
  s.type(kA)
      .key(kb::kUp, 4)  // from item 3's code up to item 1's code
      .check([] { EXPECT_EQ(forms::readvar(), "VCODPA[1]"); })
      .key(kb::kAltC)
      .check([&] { question = scn::row(42); })
      .type("s")
      .check([&] {
        f4_line = scn::text_at(35, 0, 21);
        alt_c_line = scn::text_at(37, 0, 30);
        field = forms::readvar();
        f5 = kb::get_key(kb::kF5).name;
      })
      .key(kb::kEsc)
      .key(kb::kEsc);
  s.run([] { zmab::DIGFEC(); });
  EXPECT_NE(question.find("Deleta Item:   1, Marcado de Vermelho"), std::string::npos) << question;
  EXPECT_EQ(f4_line, "(F4) - Serviço na UPS");
  EXPECT_EQ(alt_c_line, "(Alt + C) Deleta Item Digitado");
  EXPECT_EQ(field, "VCODPA[2]") << "the user stays in the grid, on the page drawn again";
  EXPECT_EQ(f5, "FFTOTPRC") << "the page drawn again binds the elective keys";
  const auto fec = scn::read_month_table("FEC0423");
  ASSERT_EQ(fec.size(), 2u);
  EXPECT_TRUE(fec[0].deleted);
  EXPECT_EQ(fec[0].removed, "20230505");
  EXPECT_EQ(fec[0].user, "TESTE");
  EXPECT_FALSE(fec[1].deleted);
  EXPECT_EQ(zmab::grid().VCODPA[1], scn::cell_of(fx::kElective4));
  for (const auto& r : scn::read_month_table("MAB0423")) EXPECT_FALSE(r.deleted) << "MAB<mmyy> is not touched";
}

// The grid's keys: the elective set at each page and after the panel, and
// F10 released for the rest of the run once a unit is loaded or the screen
// is left.
TEST_F(Elective, KeySetsAndF10) {
  ready();
  for (bool load : {true, false}) {
    SCOPED_TRACE(load ? "a unit loaded" : "left at the prompt");
    scn::Scenario s;
    std::vector<std::string> in_grid;
    bool f10_at_prompt = false;
    s.check([&] { f10_at_prompt = static_cast<bool>(kb::get_key(kb::kF10)); });
    if (load) {
      s.type(kA).check([&] {
        for (int k : {int{kb::kF2}, int{kb::kF4}, int{kb::kF5}, int{kb::kF6}, int{kb::kF7}, int{kb::kF8}, int{kb::kF9},
                      int{kb::kAltC}, int{kb::kF10}})
          in_grid.push_back(kb::get_key(k).name);
      });
      s.key(kb::kEsc);
    }
    s.key(kb::kEsc);
    s.run([] {
      kb::set_key(kb::kF10, "CALENDA", [](const kb::HotKeyCall&) { return true; });
      zmab::DIGFEC();
    });
    EXPECT_TRUE(f10_at_prompt);
    if (load) {
      EXPECT_EQ(in_grid, (std::vector<std::string>{"FVERTAB", "FCADSRV", "FFTOTPRC", "FFTOTGRP", "FFMUNPRC", "FFMUNGRP",
                                                   "FCADATP", "HFDELVET", ""}));
    }
    for (int k : {int{kb::kF2}, int{kb::kF4}, int{kb::kF5}, int{kb::kF6}, int{kb::kF7}, int{kb::kF8}, int{kb::kF9},
                  int{kb::kF10}, int{kb::kAltC}})
      EXPECT_FALSE(kb::get_key(k)) << k << " released when the screen is left";
  }
}

/*
 * Drives the item grid of the entry screen, zmab::DIGMAB, with scripted keys over a test
 * installation. Each test queues typed text and keys in a scn::Scenario, with checks between them
 * that read screen rows or the input variable the read stands on. It then runs the screen and
 * inspects the month table MAB0423 and the grid arrays. The Grid fixture gives each test a new
 * installation with 300 free procedures, a started run and an error handler that fails on any
 * run-time error. Its TearDown requires the folder's tables and indexes to be without faults once
 * the screen has written them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "base/error_handler.h"
#include "base/grid.h"
#include "base/run_state.h"
#include "data/table_layouts.h"
#include "entry/code_check.h"
#include "entry/entry.h"
#include "install/fixtures.h"
#include "install/schema.h"
#include "runtime/console/console.h"
#include "runtime/forms/form.h"
#include "runtime/forms/picture.h"
#include "runtime/keyboard/keyboard.h"
#include "runtime/system/clock.h"
#include "runtime/system/errors.h"
#include "runtime/system/fs.h"
#include "runtime/table/db.h"
#include "support/damage.h"
#include "support/faults.h"
#include "support/grid_fixture.h"
#include "support/installation.h"
#include "support/integrity.h"
#include "support/readers.h"
#include "support/scenario.h"
#include "support/station.h"

using namespace rt;
namespace kb = rt::kb;
namespace fx = install::fixtures;

namespace {

struct Grid : ::testing::Test {
  void SetUp() override {
    inst = std::make_unique<scn::TestInstallation>();
    // cells holds each free procedure as typed into a code cell; its first nine characters are the
    // code as the month table stores it.
    cells = scn::add_free_procedures(*inst, 300);
    inst->start_run();
    // Any run-time error reached during a test becomes a failure naming its code, file and
    // operation, and is answered with ErrorAction::Fail.
    set_error_handler([](const ErrorRecord& e) -> ErrorAnswer {
      ADD_FAILURE() << "run-time error " << e.gen_code << " " << e.filename << " " << e.operation;
      return {ErrorAction::Fail, 0};
    });
  }
  // n rows of the unit in MAB0423 with the first n free procedures.
  void stored(int n, const char* unit = fx::kUbsServed) {
    std::vector<scn::MonthRow> rows;
    // Row i gets quantity i+1, type "1" and value 2.5 × (i+1), so stored(3) writes quantities 1,
    // 2, 3 with values 2.5, 5, 7.5.
    for (int i = 0; i < n; ++i) rows.push_back({unit, cells[i].substr(0, 9), double(i + 1), "1", 2.5 * (i + 1)});
    scn::add_month_rows("MAB0423", rows);
  }
  // What the screen wrote leaves every table and index sound.
  void TearDown() override { EXPECT_EQ(scn::folder_faults(), ""); }
  // Row 4 carries the page status that the tests search for, "Pagina Atual: nn Paginas Digitadas:
  // nn/30".
  std::string page_line() { return scn::row(4); }
  std::unique_ptr<scn::TestInstallation> inst;
  std::vector<std::string> cells;
};

// The check stores the name of the variable the current read stands on; out is captured by
// reference, so it must outlive the scenario's run.
auto where(std::string& out) {
  return [&out] { out = forms::readvar(); };
}

}  // namespace

// With no rows for the unit, the cursor starts on the first code cell and no page counts as typed;
// 30 pages of 10 items hold 300 items.
TEST_F(Grid, UnitWithoutRowsStartsOnItsFirstCell) {
  scn::Scenario s;
  std::string at, line;
  s.type(fx::kUbsServed).check(where(at)).check([&] { line = page_line(); }).key(kb::kEsc).key(kb::kEsc);
  s.run([] { zmab::DIGMAB(); });
  EXPECT_EQ(at, "VCODPA[1]");
  EXPECT_NE(line.find("Pagina Atual: 01 Paginas Digitadas: 00/30"), std::string::npos) << line;
}

// With 12 rows loaded, the walk over loaded items ends on the first page's last cell, the tenth
// quantity, and not on item 12, while the two pages holding the rows count as typed.
TEST_F(Grid, WalkOfAFullPageEndsOnTheTenthQuantity) {
  stored(12);
  scn::Scenario s;
  std::string at, line, described;
  s.type(fx::kUbsServed)
      .check(where(at))
      .check([&] {
        line = page_line();
        // Row 26 shows the description of the item under the cursor, here the tenth free
        // procedure.
        described = scn::row(26);
      })
      .key(kb::kEsc)
      .key(kb::kEsc);
  s.run([] { zmab::DIGMAB(); });
  EXPECT_EQ(at, "VQTDPRG[10]");
  EXPECT_NE(line.find("Paginas Digitadas: 02/30"), std::string::npos) << line;
  EXPECT_NE(described.find("PROCEDIMENTO LIVRE 10"), std::string::npos) << described;
  // Walking wrote nothing.
  for (const auto& r : scn::read_month_table("MAB0423")) EXPECT_EQ(r.changed, "        ");
}

TEST_F(Grid, PagesTurnOnlyFromAFullPage) {
  stored(12);
  scn::Scenario s;
  std::vector<std::string> at(6), lines(6);
  // note(i) captures i by value so each check fills its own slot; at and lines are sized to six
  // first, so the references stay valid.
  auto note = [&](int i) {
    return [&, i] {
      at[i] = forms::readvar();
      lines[i] = page_line();
    };
  };
  s.type(fx::kUbsServed)
      .check(note(0))
      .key(kb::kPgUp)  // first page: stays
      .check(note(1))
      .key(kb::kPgDn)  // full page: turns
      .check(note(2))
      .key(kb::kPgDn)  // page 2 is not full: stays
      .check(note(3))
      .key(kb::kPgUp)
      .check(note(4))
      .key(kb::kEnter)  // Enter on the tenth quantity turns the page too
      .check(note(5))
      .key(kb::kEsc)
      .key(kb::kEsc);
  s.run([] { zmab::DIGMAB(); });
  // The page each of the six checks expects: PgUp on page 1 and PgDn on the half-filled page 2
  // leave the page as it is.
  const char* pages[] = {"01", "01", "02", "02", "01", "02"};
  for (int i = 0; i < 6; ++i)
    EXPECT_NE(lines[i].find(std::string("Pagina Atual: ") + pages[i]), std::string::npos) << i << ": " << lines[i];
  // After the page turns, the cursor stands on item 13's code, the first empty item of page 2
  // (items 11 to 20, with 12 loaded).
  EXPECT_EQ(at[2], "VCODPA[13]");
  EXPECT_EQ(at[3], "VCODPA[13]");
}

TEST_F(Grid, ThirtyTypedPagesAndTheLastPage) {
  stored(300);
  scn::Scenario s;
  std::string line_first, line_last;
  s.type(fx::kUbsServed).check([&] { line_first = page_line(); });
  for (int i = 0; i < 29; ++i) s.key(kb::kPgDn);
  s.key(kb::kPgDn).check([&] { line_last = page_line(); }).key(kb::kEsc).key(kb::kEsc);
  s.run([] { zmab::DIGMAB(); });
  EXPECT_NE(line_first.find("Pagina Atual: 01 Paginas Digitadas: 30/30"), std::string::npos) << line_first;
  EXPECT_NE(line_last.find("Pagina Atual: 30 Paginas Digitadas: 30/30"), std::string::npos) << line_last;
}

TEST_F(Grid, WalkStopsOnALoadedItemTheValidationRefuses) {
  // These rows take the default quantity and value of scn::MonthRow.
  std::vector<scn::MonthRow> rows{{fx::kUbsServed, cells[0].substr(0, 9)},
                                  {fx::kUbsServed, cells[1].substr(0, 9)},
                                  {fx::kUbsServed, "039999999"},  // not a procedure of the competence
                                  {fx::kUbsServed, cells[3].substr(0, 9)}};
  scn::add_month_rows("MAB0423", rows);
  scn::Scenario s;
  std::string message, at;
  std::string diagnostic;
  // The stored procedure is not in the competence: the panel's diagnostic
  // waits twice for a key, then the walk stops on the item.
  s.type(fx::kUbsServed)
      .check([&] { diagnostic = scn::row(12); })
      .key('x')
      .key('x')
      .check([&] { message = scn::row(42); })
      .key(kb::kEnter)
      .check(where(at))
      .key(kb::kEsc)
      .key(kb::kEsc);
  s.run([] { zmab::DIGMAB(); });
  EXPECT_EQ(diagnostic, " Procedimento: 0399999990 Ano/Mes: 2023/04 FNC: (      )");
  EXPECT_NE(message.find("Procedimento Näo Cadastrado para este Processamento."), std::string::npos) << message;
  // The walk stops at the refused item instead of going on to the end of the loaded items.
  EXPECT_EQ(at, "VCODPA[4]");
}

TEST_F(Grid, NewItemSavedAtOnceWithItsAuditFields) {
  scn::Scenario s;
  std::string value_cell;
  // A code typed to its full width moves the cursor to the quantity cell, and Enter on the
  // quantity saves the item at once.
  s.type(fx::kUbsServed)
      .type(cells[0])
      .type("10")
      .key(kb::kEnter)
      .check([&] { value_cell = scn::text_at(8, 25, 10); })
      .key(kb::kEsc)
      .key(kb::kEsc);
  s.run([] { zmab::DIGMAB(); });
  auto rows = scn::read_month_table("MAB0423");
  ASSERT_EQ(rows.size(), 1u);
  const auto& r = rows[0];
  EXPECT_EQ(r.unit, fx::kUbsServed);
  EXPECT_EQ(r.code, cells[0].substr(0, 9));
  EXPECT_EQ(r.type, "1");
  EXPECT_EQ(r.napu, "2");
  EXPECT_EQ(r.mabmag, "S");
  EXPECT_EQ(r.mvm, "202303");
  EXPECT_EQ(r.unit_value, 2.5);
  EXPECT_EQ(r.quantity, 10);
  // value is quantity × unit value: 10 × 2.5 = 25.
  EXPECT_EQ(r.value, 25);
  EXPECT_EQ(r.inserted, "20230505");
  // A new row gets an insertion date only; the change and removal dates stay blank.
  EXPECT_EQ(r.changed, "        ");
  EXPECT_EQ(r.removed, "        ");
  EXPECT_EQ(r.user, "TESTE");
  EXPECT_EQ(r.version, "ZMAB043A");
  EXPECT_EQ(value_cell, "     25,00") << "the value shows as soon as the item is saved";
}

TEST_F(Grid, ChangingAnItemsCodeRewritesItsRow) {
  stored(5);
  scn::Scenario s;
  // Up to item 4's code cell from the walk's end (item 5 quantity... the
  // page is not full: the walk stops on item 6's code).
  s.type(fx::kUbsServed).key(kb::kUp).key(kb::kUp).key(kb::kUp).key(kb::kUp);
  s.type(cells[20]).key(kb::kEnter).key(kb::kEsc).key(kb::kEsc);
  s.run([] { zmab::DIGMAB(); });
  auto rows = scn::read_month_table("MAB0423");
  // Changing the code rewrites item 4's own row instead of appending one with the new key.
  ASSERT_EQ(rows.size(), 5u) << "no second row";
  EXPECT_EQ(rows[3].code, cells[20].substr(0, 9));
  EXPECT_EQ(rows[3].changed, "20230505");
  // The quantity is kept: item 4 was stored with 3 + 1 = 4.
  EXPECT_EQ(rows[3].quantity, 4);
  // The raw fields are read apart from read_month_table, as a second witness, and joined with "|".
  auto independent = scn::dbf_records("MAB0423", {"ipu_uid", "ipu_pa", "ipu_qt_o", "datalt"});
  ASSERT_EQ(independent.size(), 5u);
  EXPECT_EQ(independent[3], std::string(fx::kUbsServed) + "|" + cells[20].substr(0, 9) + "|4|2023-05-05");
}

TEST_F(Grid, DeletingAnItemClosesTheGap) {
  stored(12);
  scn::Scenario s;
  std::string at, question;
  // The walk ends on item 10's quantity; go up to item 5.
  s.type(fx::kUbsServed);
  // Ten Up keys step back from VQTDPRG[10] through alternating cells to VQTDPRG[5].
  for (int i = 0; i < 10; ++i) s.key(kb::kUp);
  s.check([&] { EXPECT_EQ(forms::readvar(), "VQTDPRG[5]"); })
      .key(kb::kAltC)
      .check([&] { question = scn::row(42); })
      .type("s")
      .check(where(at))
      .key(kb::kEsc)
      .key(kb::kEsc);
  s.run([] { zmab::DIGMAB(); });
  EXPECT_NE(question.find("Deleta Item:   5, Marcado de Vermelho. <S/N>?"), std::string::npos) << question;
  EXPECT_EQ(at, "VQTDPRG[10]") << "the user stays in the grid";
  auto rows = scn::read_month_table("MAB0423");
  // The stored row is only flagged deleted and stamped; it is not removed from the table.
  EXPECT_TRUE(rows[4].deleted);
  EXPECT_EQ(rows[4].removed, "20230505");
  zmab::Grid& g = zmab::grid();
  // Items after the deleted one move up a place: item 5 now holds item 6's code, both in VCODPA
  // and VANTPA.
  EXPECT_EQ(g.VCODPA[5], cells[5]);
  EXPECT_EQ(g.VANTPA[5], cells[5]);
  // Item 12's quantity, 12, moves to item 11, and item 12 is left blank.
  EXPECT_EQ(g.VQTDPRG[11], 12);
  EXPECT_EQ(g.VCODPA[12], std::string(10, ' '));
}

// An item typed but never saved has no row: Alt+C drops it from the grid
// and writes nothing, wherever the cursor stands in it (the code typed full
// moves to the quantity cell; a quantity typed and not yet left).
TEST_F(Grid, DeletingAnItemNeverSavedOnlyDropsIt) {
  struct Case {
    const char* what;
    std::function<void(scn::Scenario&)> type;
    const char* cell;  // where Alt+C is pressed
  } cases[] = {
      {"the code typed", [&](scn::Scenario& s) { s.type(cells[5]); }, "VQTDPRG[4]"},
      {"the code and a quantity typed", [&](scn::Scenario& s) { s.type(cells[5]).type("7"); }, "VQTDPRG[4]"},
      {"a code being typed, still in its cell", [&](scn::Scenario& s) { s.type(cells[5].substr(0, 9)); }, "VCODPA[4]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    inst.reset();  // the old folder goes before the new one becomes current
    SetUp();
    // With three items loaded, item 4 is the first empty one, where the walk ends and the cases
    // type.
    stored(3);
    const auto before = scn::read_month_table("MAB0423");
    scn::Scenario s;
    std::string at_key, question, message, at;
    s.type(fx::kUbsServed);
    c.type(s);
    s.check(where(at_key))
        .key(kb::kAltC)
        .check([&] { question = scn::row(42); })
        .type("s")
        .check([&] {
          message = scn::row(42);
          at = forms::readvar();
        })
        .key(kb::kEsc)
        .key(kb::kEsc);
    s.run([] { zmab::DIGMAB(); });
    EXPECT_EQ(at_key, c.cell);
    EXPECT_NE(question.find("Deleta Item:   4, Marcado de Vermelho"), std::string::npos) << question;
    // The screen must not look for a row of the unsaved item and report it missing.
    EXPECT_EQ(message.find("Registro Inexistente"), std::string::npos) << message;
    EXPECT_EQ(at, "VCODPA[4]") << "the same page again, the item gone";
    const auto after = scn::read_month_table("MAB0423");
    ASSERT_EQ(after.size(), before.size()) << "no row written";
    for (size_t i = 0; i < after.size(); ++i) {
      EXPECT_EQ(after[i].code, before[i].code);
      EXPECT_EQ(after[i].quantity, before[i].quantity);
      EXPECT_FALSE(after[i].deleted);
    }
    zmab::Grid& g = zmab::grid();
    EXPECT_EQ(g.VCODPA[4], std::string(10, ' '));
    EXPECT_EQ(g.VQTDPRG[4], 0);
    // Items 1 to 3 stay where they were.
    EXPECT_EQ(g.VCODPA[3], cells[2]);
  }
}

// A code that stands at any other item of the unit is refused, however far
// apart the two items are: the month table never gets two rows of one key.
TEST_F(Grid, ACodeOfAnotherPageIsRefused) {
  stored(300);
  scn::Scenario s;
  std::string message, at;
  s.type(fx::kUbsServed);
  // Four PgDn keys go from page 1 to page 5; each turn needs a full page, which 300 rows give.
  for (int i = 0; i < 4; ++i) s.key(kb::kPgDn);  // page 5: items 41 to 50
  s.check([] { EXPECT_EQ(forms::readvar(), "VQTDPRG[50]"); })
      .key(kb::kUp)
      .type(cells[149])  // item 150's code at item 50
      .check([&] { message = scn::row(42); })
      .key(kb::kEnter)
      .check(where(at))
      .key(kb::kEsc)
      .key(kb::kEsc);
  s.run([] { zmab::DIGMAB(); });
  EXPECT_NE(
      message.find("O procedimento " + pic::format(cells[149], "@R 99.99.99.999-9") + " já Digitada no Item: 150."),
      std::string::npos)
      << message;
  EXPECT_EQ(at, "VCODPA[50]");
  // The cell gets back the code stored for item 50, cells[49].
  EXPECT_EQ(zmab::grid().VCODPA[50], cells[49]) << "the item's stored code again";
  const auto rows = scn::read_month_table("MAB0423");
  ASSERT_EQ(rows.size(), 300u);
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].code, cells[i].substr(0, 9));
    EXPECT_EQ(rows[i].changed, "        ");
  }
}

TEST_F(Grid, DeletionDeclinedOrLeftWithEsc) {
  stored(3);
  // stored(3) is written once; both answers leave the three rows undeleted, so the second pass
  // sees the same table.
  for (int answer : {int{'n'}, int{kb::kEsc}}) {
    scn::Scenario s;
    std::string at;
    // Up moves from VCODPA[4], where the walk ends, to item 3's quantity, so Alt+C asks about a
    // loaded item.
    s.type(fx::kUbsServed).key(kb::kUp).key(kb::kAltC).key(answer).check(where(at)).key(kb::kEsc);
    if (answer == 'n') s.key(kb::kEsc);
    s.run([] { zmab::DIGMAB(); });
    // After "n" the read goes back to the grid and needs a second Esc to reach the unit prompt;
    // after Esc the read is already at the unit prompt WCODUNI.
    EXPECT_EQ(at, answer == 'n' ? "VCODPA[4]" : "WCODUNI");
    for (const auto& r : scn::read_month_table("MAB0423")) EXPECT_FALSE(r.deleted);
  }
}

TEST_F(Grid, AltCOnAnEmptyItemAndAtTheUnitPrompt) {
  stored(3);
  scn::Scenario s;
  bool bound_after_prompt = true;
  // At the unit prompt Alt+C has no binding, so pressing it does nothing.
  s.key(kb::kAltC)
      .check([&] { bound_after_prompt = static_cast<bool>(kb::get_key(kb::kAltC)); })
      .type(fx::kUbsServed)
      .check([] { EXPECT_TRUE(kb::get_key(kb::kAltC)) << "the load binds it again"; })
      .key(kb::kAltC)  // item 4 is empty: nothing is asked
      .check([] { EXPECT_EQ(forms::readvar(), "VCODPA[4]"); })
      .key(kb::kEsc)
      .key(kb::kEsc);
  s.run([] { zmab::DIGMAB(); });
  EXPECT_FALSE(bound_after_prompt);
  EXPECT_EQ(scn::read_month_table("MAB0423").size(), 3u);
}

TEST_F(Grid, DeletingItemThreeHundred) {
  stored(300);
  scn::Scenario s;
  s.type(fx::kUbsServed);
  for (int i = 0; i < 29; ++i) s.key(kb::kPgDn);
  // After 29 PgDn keys the walk is on page 30; deleting item 300 leaves its cell blank with
  // nothing to move up, and the cursor on its code.
  s.key(kb::kAltC).type("s").check([] { EXPECT_EQ(forms::readvar(), "VCODPA[300]"); }).key(kb::kEsc).key(kb::kEsc);
  s.run([] { zmab::DIGMAB(); });
  zmab::Grid& g = zmab::grid();
  EXPECT_EQ(g.VCODPA[300], std::string(10, ' '));
  // Item 299 keeps its own code.
  EXPECT_EQ(g.VCODPA[299], cells[298]);
  auto rows = scn::read_month_table("MAB0423");
  EXPECT_TRUE(rows[299].deleted);
}

TEST_F(Grid, MoreThanThreeHundredRowsShowTheFirstAndKeepTheRest) {
  std::vector<scn::MonthRow> rows;
  for (int i = 0; i < 300; ++i) rows.push_back({fx::kUbsServed, cells[i].substr(0, 9), 1});
  // Five more rows, after the others in code order.
  for (int i = 1; i <= 5; ++i) rows.push_back({fx::kUbsServed, fx::kCapitalProgramme, 7});
  scn::add_month_rows("MAB0423", rows);
  scn::Scenario s;
  std::string message;
  s.type(fx::kUbsServed).check([&] { message = scn::row(42); }).key(kb::kEnter).key(kb::kEsc).key(kb::kEsc);
  s.run([] { zmab::DIGMAB(); });
  // The load warns that the unit has more than 300 items, and Enter dismisses the warning.
  EXPECT_NE(message.find("mais de 300 itens"), std::string::npos) << message;
  auto stored_rows = scn::read_month_table("MAB0423");
  // The rows past 300 are neither shown nor deleted; the table keeps all 305.
  ASSERT_EQ(stored_rows.size(), 305u);
  for (const auto& r : stored_rows) EXPECT_FALSE(r.deleted);
  EXPECT_EQ(zmab::grid().VCODPA[300], cells[299]);
}

TEST_F(Grid, SaveWaitsForAnotherStationAndLosesNothing) {
  scn::OtherStation other;
  scn::Scenario s;
  std::string message;
  const std::string mab = rt::fs::resolve("MAB0423", ".dbf");
  s.type(fx::kUbsServed)
      .type(cells[0])
      .type("10")
      .check([&] { ASSERT_TRUE(other.lock_table(mab)); })
      .key(kb::kEnter)
      .idle()
      .check([&] { message = scn::row(42); })
      .check([&] { other.release(); })
      .idle()
      .key(kb::kEsc)
      .key(kb::kEsc);
  // ASSERT_NO_FATAL_FAILURE reports the fatal ASSERT_TRUE inside the lock check, which would
  // otherwise end only that check.
  ASSERT_NO_FATAL_FAILURE(s.run([] { zmab::DIGMAB(); }));
  EXPECT_NE(message.find("Arquivo em uso. Aguarde."), std::string::npos) << message;
  auto rows = scn::read_month_table("MAB0423");
  // Once the lock is released, the item is written exactly once with its quantity.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].quantity, 10);
}

TEST_F(Grid, ItemWithoutFinancingTypeIsNotSaved) {
  scn::Scenario s;
  std::string message;
  s.type(fx::kUbsServed)
      .type(scn::cell_of(fx::kUnknownFinancing))
      .type("3")
      .key(kb::kEnter)
      .check([&] { message = scn::row(42); })
      .key(kb::kEnter)
      .check([] { EXPECT_EQ(forms::readvar(), "VQTDPRG[1]") << "the cell keeps the cursor"; })
      .key(kb::kEsc)
      .key(kb::kEsc);
  s.run([] { zmab::DIGMAB(); });
  EXPECT_NE(message.find("sem Tipo de Financiamento"), std::string::npos) << message;
  EXPECT_TRUE(scn::read_month_table("MAB0423").empty());
}

// A quantity whose figures the month table cannot hold, in the widths it
// has, is refused with its message and nothing is stored: the table's bytes
// stay as they were, the value cell too, and the quantity cell keeps the
// cursor. The largest that fits is stored.
TEST(GridFigures, AQuantityWhoseFiguresDoNotFitIsRefused) {
  const std::string code = "039901001";
  struct Case {
    const char* name;
    double unit_value;
    const char* quantity;
    bool narrow_quantity;  // MAB0423 with IPU_QT_O N5, as another installation may have it
    bool wide_unit_value;  // s_vpa's VPA_TOTAL N16.2
    const char* message;   // nullptr: stored
  } cases[] = {
      {"value", 1234.56, "999999", false, false, "Quantidade x Valor Unitário grande demais: item näo gravado."},
      {"the largest value", 999.99, "999999", false, false, nullptr},
      {"quantity", 2.5, "123456", true, false, "Quantidade grande demais: item näo gravado."},
      {"unit value", 12345678901.5, "000001", false, true, "Valor Unitário grande demais: item näo gravado."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    install::Installation model = install::generate(install::Scale::kTest);
    if (c.wide_unit_value) {
      install::Variant wide;
      // VPA_TOTAL is widened to N16.2 so that the installation can hold a unit value as large as
      // 12345678901.5.
      wide.resize = {db::FieldLayout{"VPA_TOTAL", 'N', 16, 2}};
      model.set_layout(install::variant(install::layout(install::TableId::kVpa), wide));
    }
    model.add_procedure(code, "PROCEDIMENTO GRANDE", "01", "1", c.unit_value);
    auto inst = std::make_unique<scn::TestInstallation>(model);
    inst->start_run();
    if (c.narrow_quantity) {
      // Recreates MAB0423 with IPU_QT_O five figures wide, which holds 99999 but not 123456.
      std::vector<db::FieldLayout> fields = zmab::month_table_fields();
      for (auto& f : fields)
        if (f.name == "IPU_QT_O") f.len = 5;
      db::create("MAB0423", fields);
    }
    // One row is there first, so a refused case still finds one row and the stored case finds two.
    scn::add_month_rows("MAB0423", {{fx::kCapital, code, 3}});
    // The raw bytes of the month table, taken before the run, show whether the refused save wrote
    // anything at all.
    const std::string before = scn::file_bytes(rt::fs::resolve("MAB0423", ".dbf"));
    // The fixture's handler is absent here, so each case sets its own and clears it after its run.
    set_error_handler([](const ErrorRecord& e) -> ErrorAnswer {
      ADD_FAILURE() << "run-time error " << e.gen_code << " " << e.description.value_or("") << " " << e.filename;
      return {ErrorAction::Fail, 0};
    });
    scn::Scenario s;
    std::string value_before, message, value_after, at;
    s.type(fx::kUbsServed).type(scn::cell_of(code)).check([&] { value_before = scn::text_at(8, 25, 10); });
    // Typed full, the cell is left as with Enter.
    s.type(c.quantity).check([&] { message = scn::row(42); });
    // Only refused cases press Enter to dismiss the message, then read the value cell and the
    // cursor.
    if (c.message) {
      s.key(kb::kEnter).check([&] {
        value_after = scn::text_at(8, 25, 10);
        at = forms::readvar();
      });
    }
    s.key(kb::kEsc).key(kb::kEsc);
    s.run([] { zmab::DIGMAB(); });
    set_error_handler(nullptr);
    const auto rows = scn::read_month_table("MAB0423");
    // The unit value's case has s_vpa hold asterisks in VPA_SP, as the host
    // leaves a value too wide: there the month table alone is checked.
    EXPECT_EQ(c.wide_unit_value ? scn::table_faults("MAB0423", {"inmab01", "inmab02"}) : scn::folder_faults(), "");
    if (!c.message) {
      ASSERT_EQ(rows.size(), 2u);
      EXPECT_EQ(rows[1].quantity, 999999);
      // The largest figures that fit: 999999 × 999.99 = 999999000 − 9999.99 = 999989000.01.
      EXPECT_EQ(rows[1].value, 999989000.01);
      continue;
    }
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
    EXPECT_EQ(at, "VQTDPRG[1]") << "the cell keeps the cursor";
    EXPECT_EQ(value_after, value_before);
    EXPECT_TRUE(scn::file_bytes(rt::fs::resolve("MAB0423", ".dbf")) == before) << "the month table was written";
    EXPECT_EQ(rows.size(), 1u);
  }
}

TEST(GridEmptyBrowse, EnterOnAnEmptyProcedureBrowseStoresNothing) {
  scn::TestInstallation inst;
  // Removing the competence's procedures and the host programme, then rewriting their tables,
  // leaves the F2 browse with no entries.
  std::erase_if(inst.model.procedures, [](const auto& p) { return p.cmp == "202304"; });
  inst.model.programme.clear();
  inst.rewrite(install::TableId::kPa);
  inst.rewrite(install::TableId::kIpu);
  inst.start_run();
  scn::Scenario s;
  // cell starts as "x", so a check that never ran cannot pass as a blank cell.
  std::string cell = "x";
  s.type(fx::kUbsServed)
      .key(kb::kF2)
      .key(kb::kEnter)
      .check([&] { cell = zmab::grid().VCODPA[1]; })
      .key(kb::kEsc)
      .key(kb::kEsc);
  s.run([] { zmab::DIGMAB(); });
  EXPECT_EQ(cell, std::string(10, ' '));
  // Tables are closed here because this test has no fixture TearDown.
  db::close_all();
}

TEST_F(Grid, DeletionFromAnotherWaitAboveTheReadLeavesTheScreen) {
  stored(3);
  scn::Scenario s;
  s.type(fx::kUbsServed)
      .key(kb::kUp)  // item 3's quantity
      .key(kb::kF2)  // the procedure look-up suspends Alt+C ...
      .key(kb::kF4)  // ... the services list binds the whole set again when it closes
      .key(kb::kEsc)
      .key(kb::kAltC)  // the deletion runs above the page's read
      .type("s");
  s.run([] { zmab::DIGMAB(); });
  // The first queued Esc closed the look-up, the page's read ended with it,
  // the second ended the unit prompt; the third is left for the menu bar.
  EXPECT_EQ(s.keys_left(), 0u);
  EXPECT_FALSE(kb::typeahead_empty());
  // inkey(0) takes the key left in the type-ahead without waiting.
  EXPECT_EQ(kb::inkey(0), kb::kEsc);
  auto rows = scn::read_month_table("MAB0423");
  EXPECT_TRUE(rows[2].deleted);
}

TEST(GridFaults, ASaveOnAFullDiskNeverWritesOverAnotherRow) {
  scn::TestInstallation inst;
  auto cells = scn::add_free_procedures(inst, 3);
  inst.start_run();
  scn::add_month_rows("MAB0423",
                      {{fx::kUbsServed, cells[0].substr(0, 9), 1}, {fx::kUbsServed, cells[1].substr(0, 9), 2}});
  // The program's own error system is installed, so a failed write shows its alert with choices
  // instead of going to the test handler.
  zmab::ERRORSYS();
  // The file's size before the save becomes the limit, so appending the third record cannot grow
  // the file.
  const auto size = std::filesystem::file_size(rt::fs::resolve("MAB0423", ".dbf"));
  std::unique_ptr<scn::FileSizeLimit> full;
  std::vector<std::string> alerts;
  auto alert = [&] {
    for (int r = 0; r < 43; ++r)
      if (scn::row(r).find("Quit") != std::string::npos) alerts.push_back(scn::row(r - 3));
  };
  scn::Scenario s;
  s.type(fx::kUbsServed)
      .type(cells[2])
      .type("9")
      .check([&] { full = std::make_unique<scn::FileSizeLimit>(size); })
      .key(kb::kEnter)
      .check(alert)
      .key('D')  // the write let go: the record stays pending ...
      .check(alert)
      .check([&] { full->lift(); })
      .key('R')  // ... and is written when the next write is retried
      .key(kb::kEsc)
      .key(kb::kEsc);
  s.run([] { zmab::DIGMAB(); });
  set_error_handler(nullptr);
  ASSERT_EQ(alerts.size(), 2u);
  // Both the first write and the one left pending show the same alert.
  for (const auto& a : alerts) EXPECT_NE(a.find("cannot be written"), std::string::npos) << a;
  auto rows = scn::read_month_table("MAB0423");
  ASSERT_EQ(rows.size(), 3u);
  // The rows already stored keep their quantities, 1 and 2; the failed write did not overwrite
  // them.
  EXPECT_EQ(rows[0].quantity, 1);
  EXPECT_EQ(rows[1].quantity, 2);
  EXPECT_EQ(rows[2].code, cells[2].substr(0, 9));
  EXPECT_EQ(rows[2].quantity, 9);
  EXPECT_EQ(scn::folder_faults(), "");
}

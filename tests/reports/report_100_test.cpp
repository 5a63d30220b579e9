// Report 100: the changes typed in this program, unit by unit, with the
// host quantity before and the entered quantity after.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "reports/report_fixture.h"
#include "reports/reports.h"
#include "runtime/console/console.h"
#include "runtime/keyboard/keyboard.h"
#include "runtime/printer/printer.h"
#include "runtime/table/db.h"
#include "runtime/text/strings.h"
#include "support/grid_fixture.h"
#include "support/scenario.h"

namespace db = rt::db;
namespace kb = rt::kb;
using rpt::header100;
using rpt::line100;

namespace {

const std::string kBasicName = "CONSULTA MEDICA EM ATENCAO BASICA";
// Longer than the 48 columns report 100 gives a description, which is why the expectations below
// pass kSpecialName.substr(0, 48).
const std::string kSpecialName = "CONSULTA MEDICA EM ATENCAO ESPECIALIZADA COM UM NOME BEM COMPRIDO";
const std::string kFaecName = "ARTRODESE DE COLUNA";
const std::string kNursingName = "CONSULTA DE ENFERMAGEM";

// Fixture for REL100. model, unit, start, read and exists come from rpt::ReportTest, and the
// helpers below script the keyboard and build the expected report lines.
class Report100 : public rpt::ReportTest {
 protected:
  // The report of `filter` to the screen; the report file as it stood while
  // the viewer showed it.
  std::string to_screen(const std::string& filter) {
    scn::Scenario s;
    std::string shown;
    // The check runs after Enter and before Esc, so read sees the report file while the viewer is
    // still waiting for a key. The whole script is: the filter, Enter, Esc.
    s.type(filter).key(kb::kEnter).check([&] { shown = read("arquivos/rel100.doc"); }).key(kb::kEsc);
    // Each run here is expected to end with -1 and to use up every scripted key. A key left over
    // means the routine stopped asking for input sooner than the script assumes.
    EXPECT_EQ(s.run([] { zmab::REL100("100"); }), -1);
    EXPECT_EQ(s.keys_left(), 0u);
    return shown;
  }
  // The unit line of report 100: code and name centred in 79 columns.
  std::string unit_line(const std::string& id, const std::string& name) {
    // Takes a seven-character code: "1234567" with name "X" becomes "123.456-7 X", centred in 79
    // columns after one leading blank. A code shorter than six characters makes substr throw.
    return " " + rt::center(id.substr(0, 3) + "." + id.substr(3, 3) + "-" + id.substr(6, 1) + " " + name, 79);
  }
  std::vector<std::string> report(std::vector<std::vector<std::string>> parts) {
    // The report file starts with a single blank line, as the first test checks. So every expected
    // report begins with " ", and the parts are appended after it in the order given.
    std::vector<std::string> all{" "};
    for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  }
};

TEST_F(Report100, OneUnitWithTheHostQuantityBeforeAndTheEnteredOneAfter) {
  // Host rows are put in the model before start(). The month table rows of the competence are
  // written after it with scn::add_month_rows.
  model.add_programme_row(unit.alfa, rpt::kBasic, 120);
  start();
  // Each month row gives unit, procedure, quantity and a one-character type. The host's 120
  // appears as the quantity before and the entered 10 as the quantity after.
  scn::add_month_rows("MAB0423", {{unit.alfa, rpt::kBasic, 10, "1"}});
  const std::string bytes = to_screen("999999");
  const auto expected = report({header100(1),
                                {unit_line(unit.alfa, "UNIDADE BASICA ALFA"), line100(rpt::kBasic, kBasicName, 120, 10),
                                 " " + std::string(76, '-')}});
  EXPECT_EQ(rpt::visible(bytes), rpt::visible(rpt::joined(expected)));
  EXPECT_EQ(bytes.substr(0, 1), " ") << "the blank the routing writes comes first";
  // Form feeds appear only where a page turns, as the sixty-row test shows after row 51.
  EXPECT_EQ(bytes.find('\f'), std::string::npos) << "the first page has no form feed";
}

TEST_F(Report100, BothEntryScreensGiveTwoLinesAndDeletedRowsAreLeftOut) {
  model.add_programme_row(unit.alfa, rpt::kBasic, 120);
  model.add_programme_row(unit.alfa, rpt::kSpecial, 30);
  start();
  scn::add_month_rows(
      "MAB0423",
      {{unit.alfa, rpt::kBasic, 10, "1"}, {unit.alfa, rpt::kSpecial, 5, "2"}, {unit.alfa, rpt::kNursing, 9, "1"}});
  scn::add_month_rows("FEC0423", {{unit.alfa, rpt::kSpecial, 4, "3"}, {unit.alfa, rpt::kBasic, 7, "1"}});
  // The nursing row deleted with Alt+C in the entry screen.
  db::use("MAB0423", "", false);
  db::go_to(3);
  db::delete_record();
  db::close_all();
  const auto lines = rpt::lines_of(to_screen("999999"));
  // Fourteen lines: the leading blank, seven header lines, the unit line, four detail lines and
  // the dash line. That puts the details at indexes 9 to 12.
  ASSERT_EQ(lines.size(), 14u) << rpt::visible(rpt::joined(lines));
  // In financing-type order; the programme entry's row first when the types
  // are the same; a row the host does not have had 0 before.
  EXPECT_EQ(lines[9], line100(rpt::kBasic, kBasicName, 120, 10));
  EXPECT_EQ(lines[10], line100(rpt::kBasic, kBasicName, 120, 7));
  EXPECT_EQ(lines[11], line100(rpt::kSpecial, kSpecialName.substr(0, 48), 30, 5));
  EXPECT_EQ(lines[12], line100(rpt::kSpecial, kSpecialName.substr(0, 48), 0, 4));
  EXPECT_EQ(lines[13], " " + std::string(76, '-'));
}

TEST_F(Report100, UnitsInCodeOrderAndTheUnitFilter) {
  start();
  // Rows are written gama, beta, alfa, the reverse of the expected listing. So the order checked
  // below comes from the report, not from the order of entry.
  scn::add_month_rows(
      "MAB0423",
      {{unit.gama, rpt::kFaec, 2, "3"}, {unit.beta, rpt::kSpecial, 1234, "2"}, {unit.alfa, rpt::kBasic, 3, "1"}});
  // Seventy-seven columns, one blank and 76 dashes: the same closing line as in the other tests.
  const std::string closing = " " + std::string(76, '-');
  const auto alfa =
      std::vector<std::string>{unit_line(unit.alfa, "UNIDADE BASICA ALFA"), line100(rpt::kBasic, kBasicName, 0, 3)};
  const auto beta = std::vector<std::string>{unit_line(unit.beta, "POLICLINICA BETA"),
                                             line100(rpt::kSpecial, kSpecialName.substr(0, 48), 0, 1234)};
  const auto gama =
      std::vector<std::string>{unit_line(unit.gama, "HOSPITAL GAMA"), line100(rpt::kFaec, kFaecName, 0, 2)};
  struct Case {
    std::string filter;
    std::string name_after_field;  // row 32 from column 32 while the output prompt waits
    std::vector<std::string> expected;
  } cases[] = {
      // Every header comes with its unit, a blank line between units, none
      // before the closing line.
      {"999999", "", report({header100(1), alfa, {"  "}, beta, {"  "}, gama, {closing}})},
      // One unit: the rows after it in the union still give the blank line.
      {unit.alfa.substr(0, 6), "UNIDADE BASICA ALFA", report({header100(1), alfa, {"  "}, {closing}})},
      {unit.beta.substr(0, 6), "POLICLINICA BETA", report({header100(1), beta, {"  "}, {closing}})},
      {unit.gama.substr(0, 6), "HOSPITAL GAMA", report({header100(1), gama, {closing}})},
  };
  // For each filter the whole dialogue is replayed: type, check the prompt row, Enter, read the
  // file, Esc.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filter);
    // The printer state is reset at the start of each case, because the loop runs REL100 several
    // times within one test.
    rpt::fresh_printer();
    scn::Scenario s;
    std::string shown;
    s.type(c.filter)
        .check([&] {
          // The prompt "CNES (999999 p/ todas): " is 24 characters long, so columns 1 to 30 hold
          // it followed by the six typed characters.
          EXPECT_EQ(scn::row(32).substr(1, 30), "CNES (999999 p/ todas): " + c.filter);
          // For 999999 the name area stays blank. For a unit code it shows that unit's name once
          // the field has been checked.
          EXPECT_EQ(rt::rtrim(scn::text_at(32, 32, 48)), c.name_after_field);
        })
        .key(kb::kEnter)
        .check([&] { shown = read("arquivos/rel100.doc"); })
        .key(kb::kEsc);
    EXPECT_EQ(s.run([] { zmab::REL100("100"); }), -1);
    EXPECT_EQ(rpt::visible(shown), rpt::visible(rpt::joined(c.expected)));
  }
}

TEST_F(Report100, AUnitPickedInTheBrowse) {
  start();
  scn::add_month_rows("MAB0423", {{unit.alfa, rpt::kBasic, 3, "1"}, {unit.beta, rpt::kSpecial, 4, "2"}});
  // Three ways into the unit browse: an unknown code, Enter on the empty field, and a partly typed
  // code followed by Enter. Each then picks the browse's second row.
  struct Case {
    const char* what;
    std::function<void(scn::Scenario&)> keys;
  } cases[] = {
      {"a code that no unit has", [](scn::Scenario& s) { s.type("123456"); }},
      {"Enter on the empty field", [](scn::Scenario& s) { s.key(kb::kEnter); }},
      {"a code typed in part", [](scn::Scenario& s) { s.type("2000").key(kb::kEnter); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    rpt::fresh_printer();
    scn::Scenario s;
    c.keys(s);
    std::string shown;
    s.check([this] {
       // The unit browse in name order, framed from row 9 to row 32.
       EXPECT_EQ(scn::text_at(9, 0, 1), "┌");
       EXPECT_EQ(scn::text_at(32, 79, 1), "┘");
       EXPECT_EQ(rt::rtrim(scn::text_at(10, 1, 7)), "Unidade");
       EXPECT_EQ(scn::text_at(11, 1, 3), "───");
       // Name order puts HOSPITAL GAMA on row 12 and POLICLINICA BETA on row 13, so one Down
       // before Enter picks beta.
       EXPECT_EQ(scn::text_at(12, 1, 13), "HOSPITAL GAMA");
       // The code column shows the six-digit part and the seventh character joined by a dash.
       EXPECT_NE(scn::row(12).find(unit.gama.substr(0, 6) + "-" + unit.gama.substr(6)), std::string::npos);
       EXPECT_EQ(scn::text_at(13, 1, 16), "POLICLINICA BETA");
     })
        .key(kb::kDown)
        .key(kb::kEnter)
        .check([&] {
          // The browse is gone; the field shows six digits of the code, the
          // name stands after it.
          EXPECT_EQ(scn::text_at(32, 25, 6), unit.beta.substr(0, 6));
          EXPECT_EQ(scn::text_at(32, 32, 16), "POLICLINICA BETA");
        })
        .key(kb::kEnter)
        .check([&] { shown = read("arquivos/rel100.doc"); })
        .key(kb::kEsc);
    EXPECT_EQ(s.run([] { zmab::REL100("100"); }), -1);
    const auto lines = rpt::lines_of(shown);
    // Eleven lines: the blank, seven header lines, beta's unit line at index 8, its one detail and
    // the dash line. Beta is last in the union, so no blank line comes before the dash line.
    ASSERT_EQ(lines.size(), 11u) << rpt::visible(shown);
    EXPECT_EQ(lines[8], unit_line(unit.beta, "POLICLINICA BETA"));
  }
}

TEST_F(Report100, F2PutsTheWholeCodeInTheField) {
  start();
  scn::add_month_rows("MAB0423", {{unit.alfa, rpt::kBasic, 3, "1"}, {unit.gama, rpt::kFaec, 4, "3"}});
  scn::Scenario s;
  std::string shown;
  // F2 opens the unit list with HOSPITAL GAMA on row 10. Enter there copies gama's code into the
  // field, but the name is only filled in by the next Enter.
  s.key(kb::kF2)
      .check([] { EXPECT_NE(scn::row(10).find("HOSPITAL GAMA"), std::string::npos) << scn::screen(); })
      .key(kb::kEnter)
      .check([&] {
        EXPECT_EQ(scn::text_at(32, 25, 6), unit.gama.substr(0, 6));
        EXPECT_EQ(rt::rtrim(scn::text_at(32, 32, 40)), "") << "no check yet";
      })
      .key(kb::kEnter)
      .check([&] { EXPECT_EQ(scn::text_at(32, 32, 13), "HOSPITAL GAMA"); })
      .key(kb::kEnter)
      .check([&] { shown = read("arquivos/rel100.doc"); })
      .key(kb::kEsc);
  EXPECT_EQ(s.run([] { zmab::REL100("100"); }), -1);
  // After the run, F2 must no longer read as pressed.
  EXPECT_FALSE(kb::get_key(kb::kF2)) << "F2 released";
  const auto lines = rpt::lines_of(shown);
  ASSERT_EQ(lines.size(), 11u) << rpt::visible(shown);
  EXPECT_EQ(lines[8], unit_line(unit.gama, "HOSPITAL GAMA"));
}

TEST_F(Report100, EscEndsTheReportWithNothingWritten) {
  start();
  scn::add_month_rows("MAB0423", {{unit.alfa, rpt::kBasic, 3, "1"}});
  // Esc is tried in three places: in the unit field, in the browse reached by Enter on a partial
  // code, and at the output prompt after a full code.
  struct Case {
    const char* what;
    std::function<void(scn::Scenario&)> keys;
  } cases[] = {
      {"Esc in the unit field", [](scn::Scenario& s) { s.type("20").key(kb::kEsc); }},
      {"Esc in the unit browse", [](scn::Scenario& s) { s.type("999").key(kb::kEnter).key(kb::kDown).key(kb::kEsc); }},
      {"Esc at the output prompt", [](scn::Scenario& s) { s.type("999999").key(kb::kRight).key(kb::kEsc); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    scn::Scenario s;
    c.keys(s);
    EXPECT_EQ(s.run([] { zmab::REL100("100"); }), -1);
    EXPECT_EQ(s.keys_left(), 0u);
    // No report file may remain after any of these exits, and the sum of the three areas must be
    // 0.
    EXPECT_FALSE(exists("arquivos/rel100.doc"));
    EXPECT_EQ(db::area_of("SS") + db::area_of("UNI") + db::area_of("TOT"), 0) << "every table closed";
  }
}

TEST_F(Report100, NothingToReport) {
  start();
  scn::add_month_rows("MAB0423", {{unit.alfa, rpt::kBasic, 3, "1"}});
  // The first case relies on beta having no month rows. The second empties MAB0423, the table this
  // test wrote to, so no unit has any change.
  struct Case {
    const char* what;
    std::string filter;
    bool empty_month_tables;
  } cases[] = {
      {"a unit without changes", unit.beta.substr(0, 6), false},
      {"no change at all", "999999", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.empty_month_tables) {
      // With its index files open, so that they are emptied with it.
      db::use("MAB0423", "", false);
      db::set_index({"inmab01", "inmab02"});
      db::zap();
      db::close_all();
    }
    // Each case expects the same message at row 42, column 10, and Enter dismisses it without a
    // report file being written.
    scn::Scenario s;
    s.type(c.filter)
        .key(kb::kEnter)
        .check([] { EXPECT_EQ(scn::text_at(42, 10, 26), "Sem Registro de Alteraçäo."); })
        .key(kb::kEnter);
    EXPECT_EQ(s.run([] { zmab::REL100("100"); }), -1);
    EXPECT_EQ(s.keys_left(), 0u);
    EXPECT_FALSE(exists("arquivos/rel100.doc"));
  }
}

TEST_F(Report100, SixtyRowsOfOneUnitTurnThePageAtRowFifty) {
  std::vector<std::string> codes;
  // Codes run from 039900001 to 039900060, nine characters each, all under alfa, so one unit needs
  // more than a page.
  for (int i = 1; i <= 60; ++i) {
    codes.push_back("0399" + rt::zero_pad(i, 5));
    model.add_procedure(codes.back(), "PROCEDIMENTO " + std::to_string(i), "01", "1", 1.0);
  }
  start();
  std::vector<scn::MonthRow> rows;
  // Quantities 1 to 60 match the procedure numbers, so a line's position can be checked by its
  // quantity.
  for (int i = 0; i < 60; ++i) rows.push_back({unit.alfa, codes[i], static_cast<double>(i + 1), "1"});
  scn::add_month_rows("MAB0423", rows);
  // Another unit after it in the union, so the report of the unit alone
  // ends with the blank line and then the closing line.
  scn::add_month_rows("FEC0423", {{unit.beta, rpt::kFaec, 1, "3"}});
  // The filter is alfa's six characters, so beta's FEC row is left out of the listing.
  const auto lines = rpt::lines_of(to_screen(unit.alfa.substr(0, 6)));
  std::vector<std::string> expected{" "};
  for (auto& h : header100(1)) expected.push_back(h);
  expected.push_back(unit_line(unit.alfa, "UNIDADE BASICA ALFA"));
  // Rows 0 to 8 hold the blank, the seven header lines and the unit line, so 43 detail lines fill
  // rows 9 to 51 (9 + 42 = 51).
  for (int i = 0; i < 43; ++i) expected.push_back(line100(codes[i], "PROCEDIMENTO " + std::to_string(i + 1), 0, i + 1));
  // Page 2 begins with a form feed at the end of row 51; its header stands
  // on rows 1 to 7 and the 44th line on row 8, without the unit line.
  expected.back() += "\f\r";
  for (auto& h : header100(2)) expected.push_back(h);
  for (int i = 43; i < 60; ++i)
    expected.push_back(line100(codes[i], "PROCEDIMENTO " + std::to_string(i + 1), 0, i + 1));
  expected.push_back("  ");
  expected.push_back(" " + std::string(76, '-'));
  EXPECT_EQ(rpt::visible(rpt::joined(lines)), rpt::visible(rpt::joined(expected)));
  // 78 lines in all. Page one has 1 + 7 + 1 + 43 = 52; page two has 7 header lines, 17 details,
  // the blank and the dash line, 26 more.
  ASSERT_EQ(lines.size(), 78u);
  EXPECT_EQ(lines[51].substr(0, 11), " 039900043-") << "the 43rd detail line on row 51";
}

TEST_F(Report100, ARowOfAUnitTheHostDoesNotHaveIsListedAndTheReportMovesOn) {
  start();
  scn::add_month_rows(
      "MAB0423",
      {{"9999990", rpt::kBasic, 5, "1"}, {unit.alfa, rpt::kBasic, 3, "1"}, {"9999990", "099999999", 6, "1"}});
  const auto lines = rpt::lines_of(to_screen("999999"));
  const auto expected = report({header100(1),
                                {unit_line(unit.alfa, "UNIDADE BASICA ALFA"), line100(rpt::kBasic, kBasicName, 0, 3),
                                 "  ", unit_line("9999990", ""), line100(rpt::kBasic, kBasicName, 0, 5),
                                 // A procedure the host does not have: blank check digit and description.
                                 line100("099999999", "", 0, 6), " " + std::string(76, '-')}});
  EXPECT_EQ(rpt::visible(rpt::joined(lines)), rpt::visible(rpt::joined(expected)));
}

}  // namespace

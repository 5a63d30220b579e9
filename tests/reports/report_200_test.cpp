// Report 200: the complete programme of the competence, host rows merged
// with the changes, a unit per page with its value total.
#include <gtest/gtest.h>

#include <functional>
#include <set>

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
using rpt::header200;
using rpt::line200;

namespace {

const std::string kBasicName = "CONSULTA MEDICA EM ATENCAO BASICA";
const std::string kSpecialName = "CONSULTA MEDICA EM ATENCAO ESPECIALIZADA COM UM NOME BEM COMPRIDO";
const std::string kFaecName = "ARTRODESE DE COLUNA";
const std::string kNursingName = "CONSULTA DE ENFERMAGEM";
// One blank and 76 dashes, 77 columns, closing each unit's detail lines.
const std::string kDashes = " " + std::string(76, '-');

// 65 blanks, then the total right-aligned in 12 columns, so it ends at column 77 like kDashes.
// total_line("130,00") is 71 blanks followed by 130,00.
std::string total_line(const std::string& total) { return std::string(65, ' ') + rt::pad_left(total, 12); }

// Fixture for REL200. Its helpers drive the routine by a keyboard script and cut the output into
// the parts the tests compare.
class Report200 : public rpt::ReportTest {
 protected:
  // The report of `filter` to the screen; the report file as the viewer
  // showed it.
  std::string to_screen(const std::string& filter = "999999") {
    scn::Scenario s;
    std::string shown;
    // Types the filter, presses Enter, reads rel200.doc while the viewer waits, then presses Esc.
    s.type(filter).key(kb::kEnter).check([&] { shown = read("arquivos/rel200.doc"); }).key(kb::kEsc);
    EXPECT_EQ(s.run([] { zmab::REL200("200"); }), -1);
    EXPECT_EQ(s.keys_left(), 0u);
    return shown;
  }
  // Starts again from the plain installation (table-driven cases).
  void fresh() {
    // Rebuilds the model and refills unit, so a table-driven case starts without the host rows an
    // earlier case added. The printer is reset for the same reason.
    model = rpt::small_installation(&unit);
    rpt::fresh_printer();
  }
  // The report's lines of one unit alone on one page, between its header
  // and its dash line.
  std::vector<std::string> details(const std::string& bytes) {
    auto lines = rpt::lines_of(bytes);
    std::vector<std::string> out;
    // Skips the blank and the eight header lines (indexes 0 to 8), and also the dash and total
    // lines at the end. A report of 12 lines therefore yields index 9 only.
    for (size_t i = 9; i + 2 < lines.size(); ++i) out.push_back(lines[i]);
    return out;
  }
};

TEST_F(Report200, OneUnitExactly) {
  model.add_programme_row(unit.alfa, rpt::kBasic, 5, {}, "1");
  model.add_programme_row(unit.alfa, rpt::kBasic, 3, {}, "2");
  model.add_programme_row(unit.alfa, "030101000", 8, {}, "1");  // the subgroup's group row
  start();
  scn::add_month_rows("MAB0423", {{unit.alfa, rpt::kSpecial, 4, "2", 50}});
  const std::string bytes = to_screen();
  std::vector<std::string> expected{" "};
  for (auto& h : header200(1, unit.alfa, "UNIDADE BASICA ALFA")) expected.push_back(h);
  // kBasic's type 1 and type 2 rows, 5 and 3, merge into one line of 8 worth 80,00. The change
  // adds 50,00, giving the total of 130,00.
  expected.push_back(line200(rpt::kBasic, kBasicName, 8, "80,00"));
  expected.push_back(line200(rpt::kSpecial, kSpecialName.substr(0, 45), 4, "50,00"));
  expected.push_back(kDashes);
  expected.push_back(total_line("130,00"));
  EXPECT_EQ(rpt::visible(bytes), rpt::visible(rpt::joined(expected)));
}

TEST_F(Report200, TheMerge) {
  struct Case {
    const char* what;
    std::function<void(install::Installation&, const rpt::Names&)> host;
    std::vector<scn::MonthRow> mab, fec;  // unit "A" stands for ALFA
    std::vector<std::string> lines;
  } cases[] = {
      {"host rows under several types: one line with their sums",
       [](auto& m, auto& u) {
         m.add_programme_row(u.alfa, rpt::kBasic, 5, {}, "1");
         m.add_programme_row(u.alfa, rpt::kBasic, 3, {}, "2");
       },
       {},
       {},
       {line200(rpt::kBasic, kBasicName, 8, "80,00")}},
      {"a programme change replaces the unit's host rows of the procedure of types 1 and 2",
       [](auto& m, auto& u) {
         m.add_programme_row(u.alfa, rpt::kBasic, 5, {}, "1");
         m.add_programme_row(u.alfa, rpt::kBasic, 3, {}, "2");
       },
       {{"A", rpt::kBasic, 9, "1", 90}},
       {},
       {line200(rpt::kBasic, kBasicName, 9, "90,00")}},
      {"a programme change of another type replaces the host row all the same: one line",
       [](auto& m, auto& u) { m.add_programme_row(u.alfa, rpt::kBasic, 5, {}, "1"); },
       {{"A", rpt::kBasic, 4, "2", 40}},
       {},
       {line200(rpt::kBasic, kBasicName, 4, "40,00")}},
      {"a programme change leaves the host row of type 3: two lines",
       [](auto& m, auto& u) { m.add_programme_row(u.alfa, rpt::kBasic, 5, {}, "3"); },
       {{"A", rpt::kBasic, 4, "1", 40}},
       {},
       {line200(rpt::kBasic, kBasicName, 5, "50,00"), line200(rpt::kBasic, kBasicName, 4, "40,00")}},
      {"a change of quantity 0 is listed with 0",
       [](auto& m, auto& u) { m.add_programme_row(u.alfa, rpt::kBasic, 5, {}, "1"); },
       {{"A", rpt::kBasic, 0, "1", 0}},
       {},
       {line200(rpt::kBasic, kBasicName, 0, "0,00")}},
      {"two changes of one key are both listed",
       [](auto&, auto&) {},
       {{"A", rpt::kNursing, 2, "1", 12.6}, {"A", rpt::kNursing, 3, "1", 18.9}},
       {},
       {line200(rpt::kNursing, kNursingName, 2, "12,60"), line200(rpt::kNursing, kNursingName, 3, "18,90")}},
      {"an elective change of a procedure the host does not have",
       [](auto&, auto&) {},
       {},
       {{"A", "099999999", 1, "3", 5}},
       {line200("099999999", "", 1, "5,00")}},
      {"an elective change beside a programme change of another type",
       [](auto&, auto&) {},
       {{"A", rpt::kBasic, 2, "1", 20}},
       {{"A", rpt::kBasic, 1, "3", 10}},
       {line200(rpt::kBasic, kBasicName, 2, "20,00"), line200(rpt::kBasic, kBasicName, 1, "10,00")}},
      {"an elective host row outside its window is listed as the export writes it",
       [](auto& m, auto& u) {
         // Window 202301 to 202302. The case expects the row listed as the export writes it, 2 for
         // 2.000,00.
         m.add_elective(rpt::kFaec, "202301", "202302");
         m.add_programme_row(u.alfa, rpt::kFaec, 2, {}, "3");
       },
       {},
       {},
       {line200(rpt::kFaec, kFaecName, 2, "2.000,00")}},
      {"group rows and other competences never appear",
       [](auto& m, auto& u) {
         m.add_programme_row(u.alfa, "030101000", 8, {}, "1");
         m.add_programme_row(u.alfa, rpt::kNursing, 4, "202303", "1");
         m.add_programme_row(u.alfa, rpt::kBasic, 1, {}, "1");
       },
       {},
       {},
       {line200(rpt::kBasic, kBasicName, 1, "10,00")}},
      {"every merged row gets its type: equal keys stay in the order they were merged",
       [](auto& m, auto& u) { m.add_programme_row(u.alfa, rpt::kSpecial, 7, {}, "3"); },
       {{"A", rpt::kSpecial, 1, "1", 12.5}, {"A", rpt::kSpecial, 2, "2", 25}},
       {},
       {line200(rpt::kSpecial, kSpecialName.substr(0, 45), 7, "87,50"),
        line200(rpt::kSpecial, kSpecialName.substr(0, 45), 1, "12,50"),
        line200(rpt::kSpecial, kSpecialName.substr(0, 45), 2, "25,00")}},
  };
  // Cases are taken by non-const reference because the loop rewrites each row's unit "A" to alfa's
  // code, which is known only after fresh().
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    c.host(model, unit);
    start();
    for (auto* rows : {&c.mab, &c.fec})
      for (auto& r : *rows)
        if (r.unit == "A") r.unit = unit.alfa;
    if (!c.mab.empty()) scn::add_month_rows("MAB0423", c.mab);
    if (!c.fec.empty()) scn::add_month_rows("FEC0423", c.fec);
    const std::string bytes = to_screen();
    // Only the detail lines are compared, so each case must give one unit on a single page.
    EXPECT_EQ(rpt::visible(rpt::joined(details(bytes))), rpt::visible(rpt::joined(c.lines)));
  }
}

// Each case writes month rows that clash with host rows or with each other. The report must then
// stop with a message instead of writing a file.
TEST_F(Report200, ACollisionCancelsTheReport) {
  struct Case {
    const char* what;
    std::function<void(install::Installation&, const rpt::Names&)> host;
    std::vector<scn::MonthRow> mab, fec;
    std::string message;
  } cases[] = {
      {"a programme change without a type on a merged host row (of type 3, which it does not replace)",
       [](auto& m, auto& u) { m.add_programme_row(u.alfa, rpt::kBasic, 5, {}, "3"); },
       {{"A", rpt::kBasic, 2, " ", 20}},
       {},
       "Problema na Exportaçäo MAB no IPU. CANCELADO."},
      {"an elective change on a host row whose financing code gives type 3",
       [](auto& m, auto& u) { m.add_programme_row(u.alfa, rpt::kFaec, 1, {}, "2"); },
       {},
       {{"A", rpt::kFaec, 1, "3", 1000}},
       "Problema na Exportaçäo FEC no IPU. CANCELADO."},
      {"an elective change on a programme change of type 3",
       [](auto&, auto&) {},
       {{"A", rpt::kFaec, 1, "3", 1000}},
       {{"A", rpt::kFaec, 2, "3", 2000}},
       "Problema na Exportaçäo FEC no IPU. CANCELADO."},
      {"two elective changes of one key",
       [](auto&, auto&) {},
       {},
       {{"A", rpt::kFaec, 1, "3", 1000}, {"A", rpt::kFaec, 2, "3", 2000}},
       "Problema na Exportaçäo FEC no IPU. CANCELADO."},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    c.host(model, unit);
    start();
    for (auto* rows : {&c.mab, &c.fec})
      for (auto& r : *rows) r.unit = unit.alfa;
    if (!c.mab.empty()) scn::add_month_rows("MAB0423", c.mab);
    if (!c.fec.empty()) scn::add_month_rows("FEC0423", c.fec);
    scn::Scenario s;
    // The message is read at row 42, column 10, over size() - 2 columns. The UTF-8 literal holds ç
    // and ä, two bytes each but one column each on screen.
    s.type("999999")
        .key(kb::kEnter)
        .check([&] { EXPECT_EQ(scn::text_at(42, 10, c.message.size() - 2), c.message); })
        .key(kb::kEnter);
    EXPECT_EQ(s.run([] { zmab::REL200("200"); }), -1);
    EXPECT_EQ(s.keys_left(), 0u);
    EXPECT_FALSE(exists("arquivos/rel200.doc")) << "nothing printed";
    // IPU and SS must both be closed after the cancel.
    EXPECT_EQ(db::area_of("IPU") + db::area_of("SS"), 0) << "every table closed";
  }
}

TEST_F(Report200, AUnitOrProcedureMissingFromTheHostEndsTheRun) {
  struct Case {
    const char* what;
    std::function<void(install::Installation&, const rpt::Names&)> host;
    std::vector<scn::MonthRow> mab;
    std::string shown;
  } cases[] = {
      {"a host row of a unit the unit table lacks",
       [](auto& m, auto&) { m.add_programme_row("9999990", rpt::kBasic, 1, {}, "1"); },
       {},
       "UNI 9999990"},
      {"a programme change of a unit the unit table lacks",
       [](auto&, auto&) {},
       {{"9999990", rpt::kBasic, 1, "1", 10}},
       "UNI 9999990"},
      {"a programme change of a procedure the competence lacks",
       [](auto&, auto&) {},
       {{"A", "099999999", 1, "1", 10}},
       "TPA"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    c.host(model, unit);
    start();
    for (auto& r : c.mab)
      if (r.unit == "A") r.unit = unit.alfa;
    if (!c.mab.empty()) scn::add_month_rows("MAB0423", c.mab);
    scn::Scenario s;
    s.type("999999")
        .key(kb::kEnter)
        .check([&] {
          // The message may be on any of the 43 rows, starting at column 0 and followed by a
          // blank, so every row is tested for it as a prefix.
          bool seen = false;
          // From column 0 of the row below the cursor, over whatever is there.
          for (int r = 0; r < 43; ++r) seen = seen || scn::row(r).rfind(c.shown + " ", 0) == 0;
          EXPECT_TRUE(seen) << scn::screen();
          EXPECT_EQ(scn::text_at(12, 10, 33), "Verificando Tipo de Financiamento");
        })
        .key('x');
    // After the single key x, this run returns 0, not the -1 that every other run here gives.
    EXPECT_EQ(s.run([] { zmab::REL200("200"); }), 0) << "exit code 0";
    EXPECT_EQ(rt::con::rows(), 43) << "the screen as it stands";
    EXPECT_FALSE(exists("arquivos/rel200.doc"));
    // Closes whatever the stopped run left open before the next case rebuilds the model.
    db::close_all();
  }
}

TEST_F(Report200, AUnitPerPageWithItsTotalAndPagesNumberedOn) {
  std::vector<std::string> codes;
  // Forty-five procedures at unit value 1,00, so each line's value equals its quantity 100 * i.
  // Alfa's total is 100 * (1 + ... + 45) = 103.500,00.
  for (int i = 1; i <= 45; ++i) {
    codes.push_back("0399" + rt::zero_pad(i, 5));
    model.add_procedure(codes.back(), "PROCEDIMENTO " + std::to_string(i), "01", "1", 1.0);
    model.add_programme_row(unit.alfa, codes.back(), 100 * i, {}, "1");
  }
  model.add_programme_row(unit.beta, rpt::kSpecial, 2, {}, "2");
  start();
  const auto lines = rpt::lines_of(to_screen());
  std::vector<std::string> expected{" "};
  for (auto& h : header200(1, unit.alfa, "UNIDADE BASICA ALFA")) expected.push_back(h);
  // Inserts a single thousands dot, enough for the largest value here: 4500 becomes 4.500,00.
  auto value = [](int i) {
    std::string v = std::to_string(100 * i);
    if (v.size() > 3) v.insert(v.size() - 3, ".");
    return v + ",00";
  };
  // 43 detail lines fill page one. The blank and eight header lines take rows 0 to 8, and the
  // details take rows 9 to 51.
  for (int i = 1; i <= 43; ++i)
    expected.push_back(line200(codes[i - 1], "PROCEDIMENTO " + std::to_string(i), 100 * i, value(i)));
  // The unit goes on on a new page under the same header.
  expected.back() += "\f\r";
  for (auto& h : header200(2, unit.alfa, "UNIDADE BASICA ALFA")) expected.push_back(h);
  for (int i = 44; i <= 45; ++i)
    expected.push_back(line200(codes[i - 1], "PROCEDIMENTO " + std::to_string(i), 100 * i, value(i)));
  expected.push_back(kDashes);
  expected.push_back(total_line("103.500,00"));
  // The next unit starts a page of its own.
  expected.back() += "\f\r";
  // Beta's page is number 3, because page numbers run on across units.
  for (auto& h : header200(3, unit.beta, "POLICLINICA BETA")) expected.push_back(h);
  expected.push_back(line200(rpt::kSpecial, kSpecialName.substr(0, 45), 2, "25,00"));
  expected.push_back(kDashes);
  expected.push_back(total_line("25,00"));
  EXPECT_EQ(rpt::visible(rpt::joined(lines)), rpt::visible(rpt::joined(expected)));
}

TEST_F(Report200, TheProgressBoxMovesOnTheTerminalWhileTheProgrammeIsMerged) {
  // 180 host rows, 60 procedures for each of three units, so the test can expect the box to be
  // shown at least twice.
  for (int i = 1; i <= 60; ++i) {
    const std::string code = "0399" + rt::zero_pad(i, 5);
    model.add_procedure(code, "PROCEDIMENTO " + std::to_string(i), "01", "1", 1.0);
    for (const auto* u : {&unit.alfa, &unit.beta, &unit.gama}) model.add_programme_row(*u, code, i, {}, "1");
  }
  start();
  rt::prn::set_lpt1(port_path());
  scn::Scenario s;
  s.time_work(0.001, 37);
  s.type("999999").type("I");
  EXPECT_EQ(s.run([] { zmab::REL200("200"); }), -1);
  ASSERT_GE(s.busy_shown.size(), 2u);
  std::set<std::string> bars;
  // Collects the distinct texts of the box's row. Two or more mean the bar changed between
  // presents.
  for (const auto& p : s.busy_shown) bars.insert(p.row);
  EXPECT_GE(bars.size(), 2u) << "the star bar grew from one present to the next";
  scn::expect_kept_up(s, 0.0025);
}

TEST_F(Report200, PageNumbersFrom1000OnAreWrittenWhole) {
  // A unit a page: 1,001 units of one row each.
  std::vector<std::string> units;
  // Unit codes 400001 to 401001, each with one kBasic row, give 1001 pages, one per unit.
  for (int i = 1; i <= 1001; ++i) {
    units.push_back(model.add_unit("4" + rt::zero_pad(i, 5), "UNIDADE " + std::to_string(i)).id);
    model.add_programme_row(units.back(), rpt::kBasic, 1, {}, "1");
  }
  start();
  rt::prn::set_lpt1(port_path());
  scn::Scenario s;
  s.type("999999").type("I");
  EXPECT_EQ(s.run([] { zmab::REL200("200"); }), -1);
  const auto lines = rpt::lines_of(port());
  // Where each page's header begins.
  std::vector<size_t> headers;
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].find("Secretaria da Saude do Estado do Tarvo") != std::string::npos) headers.push_back(i);
  ASSERT_EQ(headers.size(), 1001u);
  // Pages at each change in digit count (9 to 10, 99 to 100, 999 to 1000), plus the first and the
  // last.
  for (int page : {1, 9, 10, 99, 100, 999, 1000, 1001}) {
    SCOPED_TRACE("page " + std::to_string(page));
    const size_t at = headers[static_cast<size_t>(page - 1)];
    const std::vector<std::string> shown(lines.begin() + static_cast<long>(at),
                                         lines.begin() + static_cast<long>(at) + 8);
    auto expected = header200(page, units[static_cast<size_t>(page - 1)], "UNIDADE " + std::to_string(page));
    EXPECT_EQ(rpt::visible(rpt::joined(shown)), rpt::visible(rpt::joined(expected)));
  }
  // headers[999] is page 1000 and headers[998] is page 999. The four-digit number makes the first
  // header line one column longer.
  EXPECT_EQ(lines[headers[999]].size(), 78u) << "the first line grows by a column";
  EXPECT_EQ(lines[headers[998]].size(), 77u);
}

// Beta's filter shows its FEC change and its host row. Gama has neither, so its run ends with the
// no-change message.
TEST_F(Report200, TheUnitFilter) {
  model.add_programme_row(unit.alfa, rpt::kBasic, 5, {}, "1");
  model.add_programme_row(unit.beta, rpt::kSpecial, 2, {}, "2");
  start();
  scn::add_month_rows("FEC0423", {{unit.beta, rpt::kFaec, 1, "3", 1000}});
  {
    const auto lines = rpt::lines_of(to_screen(unit.beta.substr(0, 6)));
    std::vector<std::string> expected{" "};
    for (auto& h : header200(1, unit.beta, "POLICLINICA BETA")) expected.push_back(h);
    expected.push_back(line200(rpt::kFaec, kFaecName, 1, "1.000,00"));
    expected.push_back(line200(rpt::kSpecial, kSpecialName.substr(0, 45), 2, "25,00"));
    expected.push_back(kDashes);
    // 1 at 1.000,00 plus 2 at 25,00 gives the total of 1.025,00.
    expected.push_back(total_line("1.025,00"));
    EXPECT_EQ(rpt::visible(rpt::joined(lines)), rpt::visible(rpt::joined(expected)));
  }
  // The printer is reset before the second run in the same test.
  rpt::fresh_printer();
  scn::Scenario s;
  s.type(unit.gama.substr(0, 6))
      .key(kb::kEnter)
      .check([] { EXPECT_EQ(scn::text_at(42, 10, 26), "Sem Registro de Alteraçäo."); })
      .key(kb::kEnter);
  EXPECT_EQ(s.run([] { zmab::REL200("200"); }), -1);
  EXPECT_EQ(s.keys_left(), 0u);
}

// Unit 9999990 is not in the host, yet its FEC change gets its own page 2, with an empty name,
// after alfa's page.
TEST_F(Report200, AnElectiveChangeOfAUnitTheHostLacksIsListedUnderItsCode) {
  model.add_programme_row(unit.alfa, rpt::kBasic, 5, {}, "1");
  start();
  scn::add_month_rows("FEC0423", {{"9999990", rpt::kFaec, 1, "3", 1000}});
  const auto lines = rpt::lines_of(to_screen());
  std::vector<std::string> expected{" "};
  for (auto& h : header200(1, unit.alfa, "UNIDADE BASICA ALFA")) expected.push_back(h);
  expected.push_back(line200(rpt::kBasic, kBasicName, 5, "50,00"));
  expected.push_back(kDashes);
  // The form feed after alfa's total starts the next unit's page.
  expected.push_back(total_line("50,00") + "\f\r");
  for (auto& h : header200(2, "9999990", "")) expected.push_back(h);
  expected.push_back(line200(rpt::kFaec, kFaecName, 1, "1.000,00"));
  expected.push_back(kDashes);
  expected.push_back(total_line("1.000,00"));
  EXPECT_EQ(rpt::visible(rpt::joined(lines)), rpt::visible(rpt::joined(expected)));
}

TEST_F(Report200, PrintedWithTheControlByteAndEjected) {
  model.add_programme_row(unit.alfa, rpt::kBasic, 5, {}, "1");
  start();
  rt::prn::set_lpt1(port_path());
  scn::Scenario s;
  s.type("999999").type("I");
  EXPECT_EQ(s.run([] { zmab::REL200("200"); }), -1);
  // Printer output begins with the byte \x12 where the screen file has its leading blank, and ends
  // with a form feed after the total.
  std::vector<std::string> expected{"\x12"};
  for (auto& h : header200(1, unit.alfa, "UNIDADE BASICA ALFA")) expected.push_back(h);
  expected.push_back(line200(rpt::kBasic, kBasicName, 5, "50,00"));
  expected.push_back(kDashes);
  expected.push_back(total_line("50,00") + "\f\r");
  EXPECT_EQ(rpt::visible(port()), rpt::visible(rpt::joined(expected)));
  // Printing writes no rel200.doc.
  EXPECT_FALSE(exists("arquivos/rel200.doc"));
}

}  // namespace

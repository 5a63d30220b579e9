// The output prompt, the routing to the report file or to the printer with
// its control byte, and what a run's printer carries from report to report.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>

#include "base/run_state.h"
#include "data/catalog.h"
#include "help/help.h"
#include "reports/print_routing.h"
#include "reports/report_fixture.h"
#include "reports/reports.h"
#include "runtime/console/console.h"
#include "runtime/keyboard/keyboard.h"
#include "runtime/printer/printer.h"
#include "runtime/table/db.h"
#include "runtime/text/strings.h"
#include "support/grid_fixture.h"
#include "support/scenario.h"
#include "support/station.h"

namespace db = rt::db;
namespace kb = rt::kb;
namespace prn = rt::prn;

namespace {

// Builds on rpt::ReportTest; with_changes adds the programme row to the model before start() and
// the month row after it, which gives report 100 one line to print.
class Routing : public rpt::ReportTest {
 protected:
  void with_changes() {
    model.add_programme_row(unit.alfa, rpt::kBasic, 120);
    start();
    scn::add_month_rows("MAB0423", {{unit.alfa, rpt::kBasic, 10, "1"}});
  }
  // What report 100 of every unit writes after the routing's first bytes.
  std::string pages() {
    // The body report 100 writes: header, unit line, procedure line with 120 programmed and 10
    // changed, and a rule, after CR LF; screen cases add a leading space, printer cases a control
    // byte before and a form feed after.
    std::vector<std::string> lines = rpt::header100(1);
    // The seven-character unit code is split 3.3-rest, so "ABCDEFG" would show as "ABC.DEF-G",
    // then centred in 79 columns behind one space.
    lines.push_back(" " + rt::center(unit.alfa.substr(0, 3) + "." + unit.alfa.substr(3, 3) + "-" + unit.alfa.substr(6) +
                                         " UNIDADE BASICA ALFA",
                                     79));
    lines.push_back(rpt::line100(rpt::kBasic, "CONSULTA MEDICA EM ATENCAO BASICA", 120, 10));
    lines.push_back(" " + std::string(76, '-'));
    return "\r\n" + rpt::joined(lines);
  }
};

// FCODUNI returns six typed digits as they are, the seven-character code of a unit picked in the
// browse, or six blanks after Esc in the field.
TEST_F(Routing, TheUnitPromptGivesTheFilter) {
  start();
  struct Case {
    const char* what;
    std::function<void(scn::Scenario&)> keys;
    std::function<std::string(const rpt::Names&)> filter;
    int last_key;
  } cases[] = {
      {"all units", [](scn::Scenario& s) { s.type("999999"); }, [](auto&) { return std::string("999999"); }, '9'},
      {"six digits of a unit", [](scn::Scenario& s) { s.type("200002"); }, [](auto&) { return std::string("200002"); },
       '2'},
      {"a unit picked in the browse: all seven characters",
       [](scn::Scenario& s) { s.type("555555").key(kb::kDown, 2).key(kb::kEnter); }, [](auto& u) { return u.alfa; },
       kb::kEnter},
      {"Esc in the browse still takes the unit under the bar",
       [](scn::Scenario& s) { s.key(kb::kEnter).key(kb::kEsc); }, [](auto& u) { return u.gama; }, kb::kEsc},
      {"F2 and Enter, then the check",
       [](scn::Scenario& s) { s.key(kb::kF2).key(kb::kDown).key(kb::kEnter).key(kb::kEnter); },
       [](auto& u) { return u.beta; }, kb::kEnter},
      {"Esc in the field", [](scn::Scenario& s) { s.type("12").key(kb::kEsc); },
       [](auto&) { return std::string(6, ' '); }, kb::kEsc},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    scn::Scenario s;
    c.keys(s);
    std::string filter;
    // The unit table is opened again for each case and closed at its end, so no case sees the
    // previous case's position.
    zmab::ABREARQ("UNI", 0);
    EXPECT_EQ(s.run([&] { filter = zmab::FCODUNI(32); }), -1);
    EXPECT_EQ(s.keys_left(), 0u);
    EXPECT_EQ(filter, c.filter(unit));
    EXPECT_EQ(kb::last_key(), c.last_key);
    // F2 is bound only while the prompt is up and is released before FCODUNI returns.
    EXPECT_FALSE(kb::get_key(kb::kF2));
    db::close_all();
  }
}

// The prompt answers 1 for TELA, 2 for IMPRESSORA, whether chosen with Right or with the letter I,
// and 0 for Esc.
TEST_F(Routing, TheOutputPrompt) {
  start();
  prn::set_lpt1(port_path());
  struct Case {
    const char* what;
    std::function<void(scn::Scenario&)> keys;
    int answer;
  } cases[] = {
      {"Enter on TELA", [](scn::Scenario& s) { s.key(kb::kEnter); }, 1},
      {"Right and Enter", [](scn::Scenario& s) { s.key(kb::kRight).key(kb::kEnter); }, 2},
      {"the letter I", [](scn::Scenario& s) { s.type("I"); }, 2},
      {"Esc", [](scn::Scenario& s) { s.key(kb::kEsc); }, 0},
      {"Esc after a move", [](scn::Scenario& s) { s.key(kb::kRight).key(kb::kEsc); }, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    scn::Scenario s;
    // The message line is filled beyond column 10, so the checks show that the prompt is drawn
    // from column 10 and that the line is cut back when it goes.
    rt::con::say(42, 0, "Mensagem->" + std::string(70, 'x'));
    s.check([] {
      // TELA starts at column 27: the 10 characters of "Mensagem->" plus the 17 of "  Tipo de
      // Saida: ".
      EXPECT_EQ(scn::row(42), "Mensagem->  Tipo de Saida: TELA  IMPRESSORA");
      EXPECT_EQ(scn::attr_at(42, 27), rt::con::colors().enhanced) << "it opens on TELA";
    });
    c.keys(s);
    int answer = -1;
    EXPECT_EQ(s.run([&] { answer = zmab::FTIPPRN(); }), -1);
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(scn::row(42), "Mensagem->") << "the prompt is cleared";
  }
}

// F1 over the prompt with IMPRESSORA highlighted names routine FTIPPRN and variable WPRN, whose
// value is 2.
TEST_F(Routing, F1OnTheOutputPromptNamesItsVariable) {
  start();
  scn::Scenario s;
  kb::set_key(kb::kF1, "HELP", zmab::HELP);
  s.key(kb::kRight)
      .key(kb::kF1)
      .check([] {
        EXPECT_EQ(scn::text_at(40, 6, 7), "FTIPPRN");
        EXPECT_EQ(scn::text_at(40, 35, 4), "WPRN");
        EXPECT_EQ(scn::text_at(40, 50, 10), "         2") << "the highlighted prompt";
      })
      .key('x')
      .key(kb::kEnter)
      .idle(1);
  int answer = -1;
  EXPECT_EQ(s.run([&] { answer = zmab::FTIPPRN(); }), -1);
  // Enter then picks IMPRESSORA, but with no port set the answer is 1.
  EXPECT_EQ(answer, 1) << "no printer on LPT1: the screen";
}

// The byte sent before the pages comes from the first row whose name starts with "*": types 1 to 3
// send "\x12", types 0 and 4 nothing, and nothing when no row is marked or the table is empty.
TEST_F(Routing, ThePrinterGetsTheControlByteOfTheMarkedPrinter) {
  struct Case {
    const char* what;
    std::vector<install::Printer> printers;
    std::string before_the_pages;
  } cases[] = {
      {"first row marked, type 1", {{"*MATRICIAL", 1}, {"LASER", 3}}, "\x12"},
      {"a later row marked, type 3", {{"MATRICIAL", 1}, {"JATO", 2}, {"*LASER", 3}}, "\x12"},
      {"marked with type 2", {{"*JATO", 2}}, "\x12"},
      {"marked with type 0", {{"*OUTRA", 0}}, ""},
      {"marked with type 4", {{"*OUTRA", 4}}, ""},
      {"no row marked", {{"MATRICIAL", 1}, {"LASER", 3}}, ""},
      {"an empty table", {}, ""},
  };
  with_changes();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh printer state and no port file for each case, so port() holds only this case's
    // output.
    rpt::fresh_printer();
    std::filesystem::remove(port_path());
    inst->model.printers = c.printers;
    // The printer table is written out again from the changed model before the report reads it.
    inst->rewrite(install::TableId::kCadimp);
    prn::set_lpt1(port_path());
    scn::Scenario s;
    s.type("999999").type("I");
    EXPECT_EQ(s.run([] { zmab::REL100("100"); }), -1) << "no viewer: no key left to wait for";
    EXPECT_EQ(rpt::visible(port()), rpt::visible(c.before_the_pages + pages() + "\f\r"));
    // The eject at the end brings the printer row back to zero.
    EXPECT_EQ(prn::prow(), 0) << "the eject";
    EXPECT_FALSE(exists("arquivos/rel100.doc"));
  }
}

// With nothing on the port, the notice is shown and the report goes to the report file and the
// screen, with the same body as a screen report.
TEST_F(Routing, NoPrinterOnThePortShowsTheReportOnTheScreen) {
  with_changes();
  scn::Scenario s;
  std::string shown;
  s.type("999999")
      .type("I")
      .check([] { EXPECT_EQ(scn::text_at(42, 10, 53), "Impressora desligada. O relatorio sera visto na TELA."); })
      .idle(1)
      .check([&] {
        shown = read("arquivos/rel100.doc");
        EXPECT_EQ(scn::text_at(4, 1, 39), " Secretaria da Saude do Estado do Tarvo") << scn::screen();
      })
      .key(kb::kEsc);
  EXPECT_EQ(s.run([] { zmab::REL100("100"); }), -1);
  EXPECT_EQ(rpt::visible(shown), rpt::visible(" " + pages()));
}

// Printer targets, each chosen at the output prompt. One that cannot even be
// opened is found before the report is written: the notice, and the report
// on the screen. One that refuses the report on the way is told after it on
// the message line, naming it, with every table already closed; the run
// goes on. One that took the report says nothing more, nor does a command
// that ends well without reading it all: it had the job.
TEST_F(Routing, APrinterThatCannotPrintIsNeverSilent) {
  with_changes();
  // A plain file that a port path then uses as a folder, and a file made read-only, give two
  // targets that cannot be opened.
  const std::filesystem::path root = inst->dir.root();
  std::ofstream(root / "plain file") << "not a folder";
  const std::filesystem::path read_only = root / "read-only.prn";
  std::ofstream(read_only) << "";
  std::filesystem::permissions(read_only, std::filesystem::perms::owner_read);
  enum Outcome { kOnScreen, kTold, kPrinted };
  struct Case {
    const char* what;
    std::string port;
    Outcome outcome;
    std::string told;  // on the message line; for kPrinted, what the port file holds after
  } cases[] = {
      {"a folder that takes no new file, not even from root", "/proc/zmab-lpt1", kOnScreen, ""},
      {"a read-only file, even for root", "/sys/kernel/notes", kOnScreen, ""},
      {"a read-only file", read_only.string(), kOnScreen, ""},
      {"a folder that is a file", (root / "plain file" / "lpt1.prn").string(), kOnScreen, ""},
      {"a device that is full", "/dev/full", kTold, "Impressora /dev/full falhou: disco cheio."},
      {"a command that is missing", "|zmab-sem-lp", kTold, "Impressora |zmab-sem-lp falhou: comando näo encontrado."},
      {"a command that exits 1 without reading", "|exit 1", kTold, "Impressora |exit 1 falhou: comando retornou 1."},
      {"a command that reads it all and exits 1", "|wc -c; exit 1", kTold,
       "Impressora |wc -c; exit 1 falhou: comando retornou 1."},
      {"a command that is killed", "|kill -9 $$", kTold, "Impressora |kill -9 $$ falhou: comando interrompido."},
      {"a long command, cut in the middle to fit the line", "|/usr/local/bin/zmab-sem-impressora -d sala2 -o raw",
       kTold, "Impressora |/usr/l... -o raw falhou: comando näo encontrado."},
      {"a file", port_path(), kPrinted, "\x12" + pages() + "\f\r"},
      {"a command", "|cat >> '" + port_path() + "'", kPrinted, "\x12" + pages() + "\f\r"},
      {"a command that ends well without reading", "|exit 0", kPrinted, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A refusal can only be shown when this user really cannot open the target for appending;
    // otherwise the case is reported as skipped.
    if (c.outcome == kOnScreen) {
      // Whoever runs the tests may be allowed what users are not (root
      // writes a read-only file): then this refusal cannot be shown here.
      if (const int fd = ::open(c.port.c_str(), O_WRONLY | O_APPEND); fd >= 0) {
        ::close(fd);
        std::cout << "[ SKIPPED  ] " << c.what << ": " << c.port << " is writable for this user\n";
        continue;
      }
    } else if (c.port == "/dev/full" && !std::filesystem::exists(c.port)) {
      std::cout << "[ SKIPPED  ] " << c.what << ": no /dev/full on this machine\n";
      continue;
    }
    rpt::fresh_printer();
    // The report file from the previous case is removed, so exists below shows what this case
    // wrote.
    std::filesystem::remove(inst->dir.here() / "arquivos" / "rel100.doc");
    std::filesystem::remove(port_path());
    // The target is set as the path of LPT1 itself; paths that start with "|" are commands.
    prn::set_lpt1(c.port);
    scn::Scenario s;
    s.type("999999").type("I");
    if (c.outcome == kOnScreen) {
      s.check([] { EXPECT_EQ(scn::text_at(42, 10, 53), "Impressora desligada. O relatorio sera visto na TELA."); })
          .idle(1)
          .check([] { EXPECT_EQ(scn::text_at(4, 1, 39), " Secretaria da Saude do Estado do Tarvo") << scn::screen(); })
          .key(kb::kEsc);
    } else if (c.outcome == kTold) {
      s.check([&] {
         // The message starts after 10 blanks and ends with "  <ENTER>.", filling the line in 80
         // columns; the long command keeps its first and last seven characters around three dots.
         EXPECT_EQ(scn::row(42), std::string(10, ' ') + c.told + "  <ENTER>.") << "the whole line, in 80 columns";
         EXPECT_EQ(db::area_of("TOT") + db::area_of("UNI"), 0) << "no table held while the message waits";
       }).key(kb::kEnter);
    }
    EXPECT_EQ(s.run([] { zmab::REL100("100"); }), -1) << "nothing more to wait for";
    EXPECT_EQ(s.keys_left(), 0u);
    // Only the screen route leaves a report file; after each case the device is the screen and the
    // printer file LPT1 again.
    EXPECT_EQ(exists("arquivos/rel100.doc"), c.outcome == kOnScreen) << "the report file only for the screen";
    EXPECT_EQ(prn::device(), prn::Device::Screen);
    EXPECT_EQ(prn::printer_file(), "LPT1");
    if (c.outcome == kPrinted) {
      EXPECT_EQ(rpt::visible(port()), rpt::visible(c.told));
    }
  }
  // No case created the folder target or the file under a plain file.
  EXPECT_FALSE(std::filesystem::exists("/proc/zmab-lpt1"));
  EXPECT_FALSE(std::filesystem::exists(root / "plain file" / "lpt1.prn"));
}

// The printer row is carried across reports within a run: the second screen file begins with a
// form feed, and a later printed report also begins with one before its control byte.
TEST_F(Routing, TheSecondReportOfARunStartsOnANewPage) {
  with_changes();
  std::string first, second;
  {
    scn::Scenario s;
    s.type("999999").key(kb::kEnter).check([&] { first = read("arquivos/rel100.doc"); }).key(kb::kEsc);
    s.type("999999").key(kb::kEnter).check([&] { second = read("arquivos/rel100.doc"); }).key(kb::kEsc);
    EXPECT_EQ(s.run([] {
      zmab::REL100("100");
      zmab::REL100("100");
    }),
              -1);
  }
  EXPECT_EQ(rpt::visible(first), rpt::visible(" " + pages()));
  // The printer row stayed where the first report ended: only an eject puts
  // it back, so the second file (written anew, not appended) begins with a
  // form feed.
  EXPECT_EQ(rpt::visible(second), rpt::visible("\f\r " + pages()));

  // A printed report after them starts on a new page of the port too.
  prn::set_lpt1(port_path());
  {
    scn::Scenario s;
    s.type("999999").type("I");
    EXPECT_EQ(s.run([] { zmab::REL100("100"); }), -1);
  }
  EXPECT_EQ(rpt::visible(port()), rpt::visible("\f\r\x12" + pages() + "\f\r"));
  // After the eject the next screen report starts at the top again.
  {
    scn::Scenario s;
    s.type("999999").key(kb::kEnter).check([&] { second = read("arquivos/rel100.doc"); }).key(kb::kEsc);
    EXPECT_EQ(s.run([] { zmab::REL100("100"); }), -1);
  }
  // After the printed report's eject, a screen report starts without a form feed.
  EXPECT_EQ(rpt::visible(second), rpt::visible(" " + pages()));
}

// FCADPRN answers 2 and leaves the device on the printer in every case; the setup code decides
// which bytes go first, codes 0 and 8 none, and codes of 100 or more print even when 1 is asked.
TEST_F(Routing, SetUpCodes) {
  struct Case {
    int setup;
    int output;
    int answer;
    std::string port;
  } cases[] = {
      {1, 2, 2, "\x12"},
      {3, 2, 2, "\x12"},
      {5, 2, 2, "\x12"},
      {6, 2, 2, "\x12"},
      {2, 2, 2,
       "\x1b"
       "E"
       "\x1b(s17H"},
      {4, 2, 2,
       "\x1b"
       "E"
       "\x1b(s17H"},
      {7, 2, 2,
       "\x1b"
       "E"
       "\x1b(s12H"},
      {9, 2, 2,
       "\x1b"
       "E"
       "\x1b&l1O"},
      {99, 2, 2, "\x1b@"},
      {0, 2, 2, ""},
      {8, 2, 2, ""},
      // 100 or more: the printer whatever was asked.
      {100, 1, 2, "\x12"},
      {150, 2, 2, "\x12"},
  };
  start();
  zmab::run().WTIPCAD = "100";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setup);
    rpt::fresh_printer();
    std::filesystem::remove(port_path());
    prn::set_lpt1(port_path());
    scn::Scenario s;
    int answer = -1;
    // A work area the test chose, to check that FCADPRN comes back to the caller's area after
    // using the printer table.
    db::select(7);
    EXPECT_EQ(s.run([&] { answer = zmab::FCADPRN(c.setup, c.output); }), -1);
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(prn::device(), prn::Device::Printer);
    EXPECT_EQ(db::area(), 7) << "the caller's work area";
    EXPECT_EQ(db::area_of("IMP"), 0) << "the printer table is closed again";
    // Back to the screen with an eject, so the port ends with the form feed that the expected
    // bytes include.
    prn::set_device(prn::Device::Screen);
    prn::eject();
    EXPECT_EQ(rpt::visible(port()), rpt::visible(c.port + "\f\r"));
    EXPECT_FALSE(exists("arquivos/rel100.doc"));
  }
}

// The printer table, opened under another alias in area 200, cannot be used: a notice, then the
// report printed without any control byte.
TEST_F(Routing, ThePrinterTableHeldElsewhereStillPrints) {
  with_changes();
  prn::set_lpt1(port_path());
  db::select(200);
  ASSERT_TRUE(db::use("cadimp", "HELD"));
  scn::Scenario s;
  s.type("999999")
      .type("I")
      .check([] { EXPECT_EQ(scn::text_at(42, 10, 57), "Tabela de impressoras indisponível: impressäo sem ajuste."); })
      .key(kb::kEnter);
  EXPECT_EQ(s.run([] { zmab::REL100("100"); }), -1);
  EXPECT_EQ(rpt::visible(port()), rpt::visible(pages() + "\f\r")) << "printed without the control byte";
}

// The installation table held in area 200 stops both reports before the unit prompt: a message,
// nothing on row 32, and the SS and UNI tables left closed.
TEST_F(Routing, TheInstallationTableHeldElsewhereCancelsTheReport) {
  with_changes();
  for (const char* number : {"100", "200"}) {
    SCOPED_TRACE(number);
    db::select(200);
    ASSERT_TRUE(db::use("\\vur\\s_ss", "HELD"));
    scn::Scenario s;
    s.check([] {
       EXPECT_EQ(scn::text_at(42, 10, 53), "Arquivo s_ss em uso por outro programa. Tente depois.");
       EXPECT_EQ(scn::row(32), "") << "no unit prompt";
     }).key(kb::kEnter);
    EXPECT_EQ(s.run([&] { std::string(number) == "100" ? zmab::REL100(number) : zmab::REL200(number); }), -1);
    EXPECT_EQ(s.keys_left(), 0u);
    EXPECT_EQ(db::area_of("SS") + db::area_of("UNI"), 0);
  }
  EXPECT_FALSE(exists("arquivos/rel100.doc"));
}

// With the arquivos folder removed, the report file cannot be written: one message naming it, the
// device still on the screen, and TOT closed.
TEST_F(Routing, AReportFileThatCannotBeWrittenIsToldAndNothingElseHappens) {
  with_changes();
  std::filesystem::remove_all(inst->dir.here() / "arquivos");
  scn::Scenario s;
  s.type("999999")
      .key(kb::kEnter)
      .check([] { EXPECT_EQ(scn::text_at(42, 10, 44), "Näo foi possível gravar arquivos\\rel100.doc."); })
      .key(kb::kEnter);
  EXPECT_EQ(s.run([] { zmab::REL100("100"); }), -1);
  EXPECT_EQ(s.keys_left(), 0u);
  EXPECT_EQ(prn::device(), prn::Device::Screen);
  EXPECT_EQ(prn::printer_file(), "LPT1");
  EXPECT_EQ(db::area_of("TOT"), 0);
}

// While another station locks S_UPS.DBF the routine shows its wait message; two idle ticks later
// the lock is released and, after one more, the report runs as usual.
TEST_F(Routing, ATableAnotherStationHoldsIsWaitedFor) {
  with_changes();
  scn::OtherStation other;
  ASSERT_TRUE(other.lock_table((inst->dir.here() / "S_UPS.DBF").string()));
  scn::Scenario s;
  std::string shown;
  s.check([] { EXPECT_EQ(scn::text_at(42, 10, 24), "Arquivo em uso. Aguarde."); })
      .idle(2)
      .check([&] { other.release(); })
      .idle(1)
      .type("999999")
      .key(kb::kEnter)
      .check([&] { shown = read("arquivos/rel100.doc"); })
      .key(kb::kEsc);
  EXPECT_EQ(s.run([] { zmab::REL100("100"); }), -1);
  EXPECT_EQ(s.keys_left(), 0u);
  EXPECT_EQ(rpt::visible(shown), rpt::visible(" " + pages()));
}

}  // namespace

/*
 * Runs zmab::ZMAB000 in a test installation from its first screen to its end. It covers the
 * start's checks of the host installation (folder, control table, competence, free space, table
 * structure), the cleaning of the month tables, the login and its password keys, and the response
 * to damaged, missing or held tables. Keys are queued through to_login and login, and run()
 * executes the start. The last test puts a start beside other stations, driven through
 * scn::OtherStation and scn::HeldStation, and checks after each step that the month indexes still
 * describe their tables and that a unit still loads.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>

#include "app/startup.h"
#include "base/error_handler.h"
#include "base/grid.h"
#include "base/run_state.h"
#include "data/catalog.h"
#include "data/table_layouts.h"
#include "entry/entry.h"
#include "export/export.h"
#include "install/builder.h"
#include "install/fixtures.h"
#include "install/schema.h"
#include "runtime/console/console.h"
#include "runtime/keyboard/keyboard.h"
#include "runtime/system/fs.h"
#include "runtime/table/db.h"
#include "runtime/text/cp437.h"
#include "runtime/text/strings.h"
#include "support/damage.h"
#include "support/grid_fixture.h"
#include "support/installation.h"
#include "support/integrity.h"
#include "support/readers.h"
#include "support/scenario.h"
#include "support/station.h"

using namespace rt;
namespace kb = rt::kb;
namespace sfs = std::filesystem;
namespace fx = install::fixtures;

namespace {

// Keys from the start of a run to the login: the notice acknowledged three
// times, the alert and its page, the elective-surgery notice.
void to_login(scn::Scenario& s) { s.key(kb::kEnter, 3).key(kb::kEnter).key(kb::kEnter).key('x'); }

// Types the user name and password, each followed by Enter. The defaults are the account that test
// ARunFromItsFirstScreenToItsEnd shows logging in at level 1.
void login(scn::Scenario& s, const char* user = "secretaria", const char* password = "SES2023") {
  s.type(user).key(kb::kEnter).type(password).key(kb::kEnter);
}

struct Startup : ::testing::Test {
  // Reports 20,000,000,000 bytes free, which is above the low-space threshold, so no warning box
  // asks for an extra key unless a test sets less.
  void SetUp() override { fs::set_free_space(20000000000ULL); }
  // Restores the real free-space figure and removes any error handler a test left installed, so
  // neither carries into the next test.
  void TearDown() override {
    fs::set_free_space(std::nullopt);
    set_error_handler(nullptr);
  }
  // Run ZMAB000 with the keys the test has queued; the message seen on the
  // message line last, the exit code.
  int run(scn::Scenario& s) {
    // The code is -1 when the run ends through the exit question, 0 when the start stops on a
    // message, and 1 when an error page ends it.
    return s.run([] { zmab::ZMAB000(); });
  }
};

// Row 42 is the message line; its first 10 columns hold "Mensagem->", so the message text starts
// at column 10.
std::string message_row() { return scn::row(42); }

}  // namespace

TEST_F(Startup, ARunFromItsFirstScreenToItsEnd) {
  scn::TestInstallation inst;
  scn::Scenario s;
  to_login(s);
  login(s);
  s.check([] {
     EXPECT_EQ(scn::row(0).substr(0, 27), "KELT/DEMIL/PERVO-VUR - ZMAB");
     EXPECT_EQ(scn::text_at(0, 59, 5), "(   )");
     EXPECT_EQ(scn::text_at(1, 1, 11), "(Digitaçäo)");
     EXPECT_EQ(scn::text_at(42, 0, 10), "Mensagem->");
     EXPECT_NE(scn::row(30).find("Versäo ZMAB043A 22.05.23"), std::string::npos);
     // The competence read from the installation is April 2023: WDATREF holds it as yyyymm, and
     // WMESANO rearranges "202304" into mmyy, "0423", the suffix of the month tables checked
     // below.
     EXPECT_EQ(zmab::run().WDATREF, "202304");
     EXPECT_EQ(zmab::run().WMESANO, "0423");
     EXPECT_EQ(zmab::run().WMNIVACE, 1);
     EXPECT_EQ(zmab::run().WNMEUSU, "SECRETARIA     ");
   })
      .key(kb::kEsc)
      .check([] { EXPECT_NE(message_row().find("Sair do ZMAB-VUR. <S/N>?"), std::string::npos); })
      .type("s");
  // Esc followed by s answers the exit question, which gives -1.
  EXPECT_EQ(run(s), -1);
  // The console is back to 25 rows after the run.
  EXPECT_EQ(con::rows(), 25);
  for (const char* f : {"MAB0423.DBF", "FEC0423.DBF", "TOT0423.DBF", "KELTIPU.DBF", "MUNIPU.DBF", "usamab.dbf"})
    EXPECT_TRUE(fs::exists(f)) << f;
  EXPECT_TRUE(fs::exists("inmab01.ntx"));
  // folder_faults must report nothing wrong in the installation folder.
  EXPECT_EQ(scn::folder_faults(), "");
}

// Each case spoils a fresh installation in one way and expects the start to end with code 0,
// showing that case's message.
TEST_F(Startup, FailedChecksEndTheRunWithTheirMessage) {
  struct Case {
    const char* what;
    std::function<void(scn::TestInstallation&)> damage;
    const char* message;
    const char* box_text;  // a line of the box, or ""
  } cases[] = {
      {"host files missing", [](auto&) { fs::remove("S_PA.DBF"); }, "O Z-MAB Deverá ser Instalado na Pasta VUR.",
       "na Pasta onde o VUR"},
      {"control table missing", [](auto&) { fs::remove("S_CTR.DBF"); }, "Instalaçäo do VUR näo encontrada.", ""},
      {"competence after the release",
       [](auto& i) {
         // Sets the control competence one month past April 2023; the message shows it as 05/2023.
         i.model.control.mvm = "202305";
         i.rewrite(install::TableId::kCtr);
       },
       "Instalacäo imprópria do VUR 05/2023.", ""},
      {"competence before the release",
       [](auto& i) {
         i.model.control.mvm = "202303";
         i.rewrite(install::TableId::kCtr);
       },
       "Versäo imprópria do VUR 03/2023.", ""},
      {"host closed",
       [](auto& i) {
         // Changing crd in the control table makes the start report the host as closed.
         i.model.control.crd = "B";
         i.rewrite(install::TableId::kCtr);
       },
       "Verifique.", "O VUR esta Fechado"},
  };
  for (const auto& c : cases) {
    scn::TestInstallation inst;
    c.damage(inst);
    scn::Scenario s;
    std::string message, screen;
    // Through the notice (and the alert when the checks before it pass).
    s.key(kb::kEnter, 3);
    // Missing host files are caught before the alert, so that case takes only the three notice
    // Enters; the others need two more to pass the alert and its page.
    if (std::string(c.what) != "host files missing") s.key(kb::kEnter).key(kb::kEnter);
    s.check([&] {
      message = message_row();
      screen = scn::screen();
    });
    // This last Enter acknowledges the message that ends the run.
    s.key(kb::kEnter);
    EXPECT_EQ(run(s), 0) << c.what;
    EXPECT_NE(message.find(c.message), std::string::npos) << c.what << ": " << message;
    if (*c.box_text) {
      EXPECT_NE(screen.find(c.box_text), std::string::npos) << c.what << "\n" << screen;
    }
    EXPECT_EQ(con::rows(), 25) << c.what;
    // After the run, row 0 must be empty and the console back to 25 rows.
    EXPECT_EQ(scn::row(0), "") << c.what;
  }
}

TEST_F(Startup, FolderMustBeVurAtTheRootOfTheDrive) {
  struct Case {
    const char* sub;
    bool passes;
  } cases[] = {{"", true}, {"DADOS", false}};
  for (const auto& c : cases) {
    scn::TestInstallation inst;
    if (*c.sub) {
      // A copy of the installation one folder further down.
      sfs::path deeper = inst.dir.here() / c.sub;
      sfs::create_directories(deeper);
      // Copies only regular files into the deeper folder and then runs from there.
      for (const auto& e : sfs::directory_iterator(inst.dir.here()))
        if (e.is_regular_file()) sfs::copy_file(e.path(), deeper / e.path().filename());
      sfs::current_path(deeper);
    }
    scn::Scenario s;
    std::string screen;
    s.key(kb::kEnter, 3).check([&] { screen = scn::screen(); }).key(kb::kEnter);
    // A start that passes continues past the alert and its page, then Esc leaves the login.
    if (c.passes) s.key(kb::kEnter).key('x').key(kb::kEsc);
    int code = run(s);
    EXPECT_EQ(code, 0) << c.sub;
    EXPECT_EQ(screen.find("obrigatoriamente.") != std::string::npos, !c.passes) << c.sub << "\n" << screen;
    // Puts the working directory back to the installation folder before the next case.
    sfs::current_path(inst.dir.here());
  }
}

TEST_F(Startup, LittleFreeSpaceOnlyWarns) {
  // Exactly 12,000,000,000 bytes gives no warning, while one byte fewer shows the box and needs
  // one more Enter. The box prints the figure with dots grouping the thousands.
  for (unsigned long long free : {12000000000ULL, 11999999999ULL}) {
    scn::TestInstallation inst;
    fs::set_free_space(free);
    scn::Scenario s;
    std::string box_line;
    s.key(kb::kEnter, 3);
    if (free < 12000000000ULL) s.check([&] { box_line = scn::text_at(12, 21, 34); }).key(kb::kEnter);
    s.key(kb::kEnter).key(kb::kEnter).key('x').key(kb::kEsc);
    EXPECT_EQ(run(s), 0);
    if (free < 12000000000ULL) {
      EXPECT_EQ(box_line, "Espaco no C:  11.999.999.999 bytes");
    }
    // Every queued key must be used, so the warning appears only where an Enter was queued for it.
    EXPECT_EQ(s.keys_left(), 0u) << free;
    EXPECT_EQ(scn::folder_faults(), "") << free;
  }
}

TEST_F(Startup, HostProgrammeTableWithoutItsFields) {
  scn::TestInstallation inst;
  // Replaces S_IPU with a table of only two fields; five Enters reach the structure message.
  db::create("S_IPU", {{"IPU_UID", 'C', 7, 0}, {"IPU_PA", 'C', 9, 0}});
  scn::Scenario s;
  std::string message;
  s.key(kb::kEnter, 5).check([&] { message = message_row(); }).key(kb::kEnter);
  EXPECT_EQ(run(s), 0);
  EXPECT_NE(message.find("Estrutura do S_IPU Inválida."), std::string::npos) << message;
}

TEST_F(Startup, MonthTablesLoseRowsWithoutCodeAndDeletedRows) {
  scn::TestInstallation inst;
  db::create("MAB0423", zmab::month_table_fields());
  db::create("FEC0423", zmab::month_table_fields());
  db::use("MAB0423", "M", false);
  // Four rows: a code, blanks, all zeros and a second code. After the start, only the first of
  // them may remain.
  for (const char* code : {"030101006", "         ", "000000000", "030101007"}) {
    db::append_blank();
    db::put_str("IPU_PA", code);
  }
  // Record 4 is deleted, so its row goes too even though its code is valid; 4 rows become 1.
  db::go_to(4);
  db::delete_record();
  db::close_all();
  db::create("MUNIPU", zmab::programme_row_fields());
  db::use("MUNIPU", "", false);
  db::append_blank();
  db::close_all();
  scn::Scenario s;
  to_login(s);
  s.key(kb::kEsc);
  EXPECT_EQ(run(s), 0);
  db::use("MAB0423", "", false);
  EXPECT_EQ(db::reccount(), 1);
  EXPECT_EQ(db::str("IPU_PA"), "030101006");
  db::use("MUNIPU", "", false);
  // The single blank row of MUNIPU is removed as well.
  EXPECT_EQ(db::reccount(), 0);
  // TOT0423 must not exist afterwards, because FEC0423 already existed before the run.
  EXPECT_FALSE(fs::exists("TOT0423.DBF")) << "TOT is made only with a new FEC";
  db::close_all();
  EXPECT_EQ(scn::folder_faults(), "");
}

// A damaged table met at the start goes to the error page; a missing one,
// or one another station holds, keeps the start's own message.
TEST_F(Startup, TablesTheStartCannotUse) {
  // named holds the path expected in erro.doc; when it is empty the case expects the start's own
  // message instead of an error page. shown defaults to the text of the damaged-table error.
  struct Case {
    const char* what;
    const char* file;  // on disk
    std::function<void(const std::string& path, scn::OtherStation& other)> spoil;
    const char* named;                                      // in the error file, lower case ("" when no error page)
    const char* message;                                    // else the start's message
    const char* shown = "Error TABLE/1010  damaged table";  // with the error page
  };
  // Adapts a scn::Damage kind to the spoil signature, ignoring the other station.
  auto damage = [](scn::Damage d) {
    return [d](const std::string& path, scn::OtherStation&) { scn::damage_file(path, d); };
  };
  const Case cases[] = {
      {"control table cut short", "S_CTR.DBF", damage(scn::Damage::kHeaderCut), "\\vur\\s_ctr.dbf", ""},
      {"installation table", "S_SS.DBF", damage(scn::Damage::kRecordLength), "\\vur\\s_ss.dbf", ""},
      {"host programme", "S_IPU.DBF", damage(scn::Damage::kCountPastEnd), "\\vur\\s_ipu.dbf", ""},
      {"elective list", "prcfec.dbf", damage(scn::Damage::kHeaderLength), "prcfec.dbf", ""},
      {"month table of another format", "MAB0423.dbf", damage(scn::Damage::kVersion), "mab0423.dbf", "",
       "Error TABLE/1013  table format not supported (version byte 0x30)"},
      {"users template", "xusamab.dbf", damage(scn::Damage::kCountPastEnd), "xusamab.dbf", ""},
      {"host programme held", "S_IPU.DBF",
       [](const std::string& path, scn::OtherStation& other) { ASSERT_TRUE(other.hold_open(path, false)); }, "",
       "Arquivo S_IPU ausente ou em uso por outro programa."},
      {"elective list missing", "prcfec.dbf", [](const std::string& path, scn::OtherStation&) { sfs::remove(path); },
       "", "Arquivo PRCFEC ausente ou em uso por outro programa."},
  };
  for (const auto& c : cases) {
    scn::TestInstallation inst;
    db::create("MAB0423", zmab::month_table_fields());
    scn::OtherStation other;
    // The path is built from the file name exactly as written in the case; the names differ in
    // case from one table to another.
    const std::string path = (inst.dir.here() / c.file).string();
    ASSERT_NO_FATAL_FAILURE(c.spoil(path, other));
    // Snapshot of the bytes before the run, or an empty string when the case removed the file.
    // Error-page cases compare against it afterwards.
    const std::string bytes = sfs::exists(path) ? scn::file_bytes(path) : "";
    zmab::ERRORSYS();
    scn::Scenario s;
    std::string shown;
    // Each Enter answers whatever waits: the notices, the alert, the error
    // page's message; the run ends before they are all used.
    for (int i = 0; i < 10; ++i) s.check([&] { shown += scn::screen(); }).key(kb::kEnter);
    const int code = run(s);
    if (*c.named) {
      EXPECT_EQ(code, 1) << c.what;
      EXPECT_NE(shown.find(c.shown), std::string::npos) << c.what;
      std::string doc = inst.dir.read("arquivos/erro.doc");
      // Lower-cases erro.doc before the search, because named is given in lower case.
      std::transform(doc.begin(), doc.end(), doc.begin(), [](unsigned char ch) { return std::tolower(ch); });
      EXPECT_NE(doc.find(c.named), std::string::npos) << c.what << "\n" << doc;
      // A table the start could not use must not be written.
      EXPECT_TRUE(scn::file_bytes(path) == bytes) << c.what << ": the damaged table was written";
    } else {
      EXPECT_EQ(code, 0) << c.what;
      EXPECT_NE(shown.find(c.message), std::string::npos) << c.what;
      EXPECT_FALSE(sfs::exists(inst.dir.here() / "arquivos" / "erro.doc")) << c.what;
    }
    // Removes the handler ERRORSYS installed before the next case.
    set_error_handler(nullptr);
  }
}

// A station in the programme entry with a unit loaded holds MAB<mmyy> and
// MUNIPU open: a start stops on the month table's message before it writes
// anything, the scratch tables included.
TEST_F(Startup, AStationInTheEntryStopsTheStartBeforeItWritesAnything) {
  scn::TestInstallation inst;
  inst.start_run();
  // One row with a code and one with zeros for the served unit; KELTIPU gets a row for the same
  // unit, as an entry station with that unit loaded would have.
  scn::add_month_rows("MAB0423", {{fx::kUbsServed, fx::kBasicConsultation, 1}, {fx::kUbsServed, "000000000", 1}});
  db::use("KELTIPU", "", false);
  db::append_blank();
  db::put_str("IPU_UID", fx::kUbsServed);
  db::close_all();
  const char* files[] = {"MAB0423", "FEC0423", "KELTIPU", "MUNIPU"};
  std::vector<std::string> before;
  // Snapshot of all four tables, so that any write by the refused start shows.
  for (const char* f : files) before.push_back(scn::file_bytes(fs::resolve(f, ".dbf")));
  scn::OtherStation month, scratch;
  ASSERT_TRUE(month.hold_open(fs::resolve("MAB0423", ".dbf"), false));
  ASSERT_TRUE(scratch.hold_open(fs::resolve("MUNIPU", ".dbf"), false));
  zmab::ERRORSYS();
  scn::Scenario s;
  std::string shown;
  to_login(s);
  // The start stops on the month table's message before the login; one Enter ends the run.
  s.check([&] { shown = message_row(); }).key(kb::kEnter);
  EXPECT_EQ(run(s), 0);
  EXPECT_NE(shown.find("Arquivo MAB0423 ausente ou em uso por outro programa."), std::string::npos) << shown;
  for (size_t i = 0; i < before.size(); ++i)
    EXPECT_TRUE(scn::file_bytes(fs::resolve(files[i], ".dbf")) == before[i]) << files[i] << " was written";
  EXPECT_EQ(scn::folder_faults(), "");
}

TEST_F(Startup, LoginRefusalsAndEsc) {
  scn::TestInstallation inst;
  scn::Scenario s;
  std::vector<std::string> messages;
  auto note = [&] { messages.push_back(message_row()); };
  to_login(s);
  // An unknown user is refused first, then the right user with a wrong password. Each refusal is
  // captured and acknowledged with Enter.
  s.type("ninguem").key(kb::kEnter).type("X").key(kb::kEnter).check(note).key(kb::kEnter);
  s.type("secretaria").key(kb::kEnter).type("SES2024").key(kb::kEnter).check(note).key(kb::kEnter);
  // Esc at the login ends the run with code 0.
  s.key(kb::kEsc);
  EXPECT_EQ(run(s), 0);
  // There must be exactly two refusals, one for each failed attempt.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_NE(messages[0].find("Usuário näo Cadastrado."), std::string::npos) << messages[0];
  EXPECT_NE(messages[1].find("Senha Inválida."), std::string::npos) << messages[1];
  EXPECT_EQ(con::rows(), 25);
}

TEST_F(Startup, PasswordEntryKeys) {
  struct Case {
    const char* what;
    // Each case spells the password SES2023 after its edits. Backspace removes the X, Left removes
    // the 4 typed before it, Up throws away QQ, and only seven characters count, so ZZ is dropped.
    std::vector<int> keys;  // after the user name
    bool logs_in;
  } cases[] = {
      {"lower case taken as capitals", {'s', 'e', 's', '2', '0', '2', '3', kb::kEnter}, true},
      {"backspace and left remove",
       {'S', 'E', 'X', kb::kBackspace, 'S', '2', '0', '2', '4', kb::kLeft, '3', kb::kEnter},
       true},
      {"up restarts the entry", {'Q', 'Q', kb::kUp, 'S', 'E', 'S', '2', '0', '2', '3', kb::kEnter}, true},
      {"eighth and later characters do not count", {'S', 'E', 'S', '2', '0', '2', '3', 'Z', 'Z', kb::kEnter}, true},
      {"function keys add nothing", {'S', 'E', 'S', kb::kF1, kb::kF10, '2', '0', '2', '3', kb::kEnter}, true},
  };
  for (const auto& c : cases) {
    scn::TestInstallation inst;
    scn::Scenario s;
    to_login(s);
    s.type("secretaria").key(kb::kEnter);
    for (int k : c.keys) s.key(k);
    // Captures the access level after the last key; 1 means the login succeeded.
    s.check([&] { EXPECT_EQ(zmab::run().WMNIVACE, c.logs_in ? 1 : 0) << c.what; }).key(kb::kEsc).type("s");
    run(s);
  }
}

// ---- Stations at work -----------------------------------------------------------

namespace {

// Every index file of the month tables agrees with its table, as the
// independent readers see them: one entry per record, deleted ones
// included, under the record's key.
void expect_month_indexes_agree(const std::string& when) {
  struct Index {
    const char* table;
    const char* file;
    std::vector<std::string> fields;
  };
  // The key fields of each index file, read independently of the program.
  const Index indexes[] = {
      {"MAB0423", "inmab01", {"IPU_UID", "IPU_PA", "IPU_CMP", "IPU_TPFIN"}},
      {"MAB0423", "inmab02", {"IPU_PA"}},
      {"FEC0423", "infec01", {"IPU_UID", "IPU_PA", "IPU_CMP", "IPU_TPFIN"}},
      {"FEC0423", "infec02", {"IPU_PA"}},
  };
  for (const Index& ix : indexes) {
    // Reads the table with the independent reader and compares the entries walked from the index
    // with the entries expected from that table's records and key fields.
    const scn::DbfTable table = scn::read_dbf(fs::resolve(ix.table, ".dbf"), scn::DbfReader::python_dbf);
    EXPECT_EQ(scn::index_walk(fs::resolve(ix.file, ".ntx")), scn::index_entries(table, ix.fields))
        << when << ": " << ix.file;
  }
  EXPECT_EQ(scn::folder_faults(), "") << when;
}

// A station at work: the programme entry started from the menu bar, a unit
// loaded with its rows of the month table, and back to the menu bar.
void load_unit(const std::string& unit, const std::vector<std::string>& cells, const std::string& when) {
  // While the station works, any runtime error fails the test with its subsystem, code,
  // description and file, and the station is told to fail.
  set_error_handler([when](const ErrorRecord& e) -> ErrorAnswer {
    ADD_FAILURE() << when << ": the station at work met " << e.subsystem.value_or("") << "/" << e.sub_code.value_or(0)
                  << " " << e.description.value_or("") << " " << e.filename;
    return {ErrorAction::Fail, 0};
  });
  scn::Scenario s;
  s.type(unit)
      .check([&] {
        // Grid cells 1 to n must match the expected rows, and cell n+1 must be blank, so exactly n
        // rows were loaded.
        for (size_t i = 0; i < cells.size(); ++i) EXPECT_EQ(zmab::grid().VCODPA[i + 1], cells[i]) << when;
        EXPECT_EQ(rt::rtrim(zmab::grid().VCODPA[cells.size() + 1]), "") << when;
      })
      .key(kb::kEsc)
      .key(kb::kEsc);
  // Two Escs leave the entry; -1 is the code of a run that ends this way.
  EXPECT_EQ(s.run([] { zmab::DIGMAB(); }), -1) << when;
  set_error_handler(nullptr);
}

// The screen row that holds a text, "" when none does.
std::string row_with(const std::string& text) {
  // Searches rows 0 to 42 and returns the first one that contains the text.
  for (int r = 0; r < 43; ++r)
    if (scn::row(r).find(text) != std::string::npos) return scn::row(r);
  return "";
}

}  // namespace

// An export held at its cancel message holds no table; a start refused at
// KELTIPU has touched nothing; a start that gets through, and one that waits
// at its login, leave the month tables with indexes that describe them; and
// the station at work loads its unit after every step.
TEST_F(Startup, AStartAmongStationsAtWorkLeavesThemGoingOn) {
  scn::TestInstallation inst;
  inst.start_run();
  const std::vector<std::string> cells = scn::add_free_procedures(inst, 3);
  // The first nine characters of a cell are the procedure code.
  auto code = [&](int i) { return cells[i].substr(0, 9); };
  // Rows the entry screens deleted stand before the unit's rows, so that a
  // pack moves them to other record numbers.
  scn::add_month_rows("MAB0423", {{fx::kUbsServed, code(0), 1},
                                  {fx::kUbsServed, code(1), 2},
                                  {fx::kUbsBare, code(0), 3},
                                  {fx::kUbsServed, code(2), 4}});
  db::use("MAB0423", "", false);
  // Deletes records 1 and 3, leaving the served unit's rows for code(1) and code(2), records 2 and
  // 4. Those are unit_cells.
  for (long r : {1, 3}) {
    db::go_to(r);
    db::delete_record();
  }
  db::close_all();
  {
    scn::Scenario s;
    zmab::ABREARQ(" ", 1);  // as the start of the stations at work left them
    db::close_all();
  }
  const std::vector<std::string> unit_cells = {cells[1], cells[2]};
  // Baseline before any other station acts: indexes agree and the unit loads.
  expect_month_indexes_agree("before");
  load_unit(fx::kUbsServed, unit_cells, "before");

  // 1. The export cancelled because another station's entry holds s_ipu.
  scn::OtherStation entry;
  // Another station holds s_ipu, so the export stops at its cancel message.
  ASSERT_TRUE(entry.hold_open(fs::resolve("s_ipu", ".dbf"), false));
  scn::HeldStation exporter(120, [](scn::HeldStation& me) {
    zmab::ERRORSYS();
    scn::Scenario s;
    // Pauses with the message text after the "Mensagem->" prefix; where() returns that text.
    s.check([&] { me.pause(scn::row(42).substr(10)); }).key(kb::kEnter);
    EXPECT_EQ(s.run([] { zmab::EXPVUR(); }), -1);
  });
  ASSERT_EQ(exporter.where(), "S_IPU em uso no VUR ou em outra estaçäo. CANCELADO.  <ENTER>.");
  entry.release();
  for (const auto& f : sfs::directory_iterator(inst.dir.here())) {
    const std::string name = f.path().filename().string();
    // Upper-cases the extension so both .dbf and .DBF files are checked.
    if (rt::upper(f.path().extension().string()) == ".DBF") {
      EXPECT_FALSE(db::in_use(name)) << name << " held open while the export's message waits";
    }
  }
  expect_month_indexes_agree("export at its message");
  load_unit(fx::kUbsServed, unit_cells, "export at its message");

  // 2. A start refused at KELTIPU, which another station holds.
  {
    scn::OtherStation kelt_holder;
    // Another station holds KELTIPU, so the start meets an error page.
    ASSERT_TRUE(kelt_holder.hold_open(fs::resolve("keltipu", ".dbf"), false));
    const std::string mab_before = scn::file_bytes(fs::resolve("MAB0423", ".dbf"));
    scn::HeldStation refused(120, [](scn::HeldStation& me) {
      zmab::ERRORSYS();
      scn::Scenario s;
      to_login(s);
      // Pauses with the screen row that holds the error, which must name TABLE/1002 and KELTIPU.
      s.check([&] { me.pause(row_with("Error ")); }).key(kb::kEnter);  // Quit
      s.key(kb::kEnter);                                               // the error page
      EXPECT_EQ(s.run([] { zmab::ZMAB000(); }), 1);
    });
    const std::string alert = refused.where();
    EXPECT_NE(alert.find("TABLE/1002"), std::string::npos) << alert;
    EXPECT_NE(alert.find("KELTIPU"), std::string::npos) << alert;
    // The refused start must leave MAB0423 unchanged.
    EXPECT_TRUE(scn::file_bytes(fs::resolve("MAB0423", ".dbf")) == mab_before) << "a refused start changed MAB0423";
    expect_month_indexes_agree("start refused at KELTIPU");
    load_unit(fx::kUbsServed, unit_cells, "start refused at KELTIPU");
    // Resumes the refused start, which answers Quit and then the error page; its run returns 1 and
    // its process must end in time with exit code 0.
    refused.go_on();
    const scn::ChildEnd end = refused.end();
    EXPECT_TRUE(end.in_time && end.exit_code == 0) << "the refused start's checks: " << end.exit_code;
  }

  // 3. A start that gets through while the export still waits at its
  // message: at its login the month tables are clean already.
  scn::HeldStation started(120, [](scn::HeldStation& me) {
    zmab::ERRORSYS();
    scn::Scenario s;
    to_login(s);
    s.check([&] { me.pause("login"); });
    login(s);
    s.check([&] { me.pause(scn::text_at(1, 1, 11)); }).key(kb::kEsc).type("s");
    EXPECT_EQ(s.run([] { zmab::ZMAB000(); }), -1);
  });
  ASSERT_EQ(started.where(), "login");
  // By the login pause, the start has packed MAB0423 from four records to the two that were not
  // deleted, and the indexes must already agree with it.
  EXPECT_EQ(scn::read_dbf(fs::resolve("MAB0423", ".dbf"), scn::DbfReader::python_dbf).records.size(), 2u)
      << "the start cleans the month table before its login";
  expect_month_indexes_agree("start at its login");
  load_unit(fx::kUbsServed, unit_cells, "start at its login");
  started.go_on();
  // The second pause carries the 11 characters at row 1, column 1: the first prompt of the menu
  // bar.
  ASSERT_EQ(started.where(), "(Digitaçäo)");
  expect_month_indexes_agree("start at its menu bar");
  load_unit(fx::kUbsServed, unit_cells, "start at its menu bar");
  started.go_on();
  const scn::ChildEnd started_end = started.end();
  EXPECT_TRUE(started_end.in_time && started_end.exit_code == 0) << "the start's checks: " << started_end.exit_code;

  // Lets the export acknowledge its message and end; afterwards the unit must load once more.
  exporter.go_on();
  const scn::ChildEnd exported = exporter.end();
  EXPECT_TRUE(exported.in_time && exported.exit_code == 0) << "the export's checks: " << exported.exit_code;
  load_unit(fx::kUbsServed, unit_cells, "after");
  EXPECT_EQ(scn::folder_faults(), "") << "after";
}

/*
 * Tests the error handler that ERRORSYS installs, driven by ErrorRecord values that the helpers
 * build and raise_error delivers. Some error kinds fail quietly, division by zero yields zero, and
 * a failed append lock sets the network flag. Other errors show an alert whose buttons follow
 * can_retry and can_default. Choosing Quit shows an error page listing the description and the
 * call frames innermost first. It then writes arquivos/erro.doc under the run's folder and ends
 * the run with code 1. The page says whether that file could be written, and why not when it could
 * not.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "base/error_handler.h"
#include "base/run_state.h"
#include "runtime/console/console.h"
#include "runtime/keyboard/keyboard.h"
#include "runtime/system/errors.h"
#include "runtime/system/frames.h"
#include "runtime/table/db.h"
#include "support/permissions.h"
#include "support/scenario.h"
#include "support/tempdir.h"

using namespace rt;
namespace kb = rt::kb;

namespace {

// Has a file name and allows a default, so it shows how the description line takes the file name.
ErrorRecord open_error() {
  ErrorRecord e;
  e.gen_code = kErrOpen;
  e.subsystem = "DBF";
  e.sub_code = 1001;
  e.description = "Open error";
  e.filename = "S_PA.DBF";
  e.can_default = true;
  return e;
}

// Has no file name, so the description line ends with its operation, FLOCK.
ErrorRecord work_area_error() {
  ErrorRecord e;
  e.gen_code = kErrNoArea;
  e.subsystem = "TABLE";
  e.sub_code = 2001;
  e.description = "Work area not in use";
  e.operation = "FLOCK";
  return e;
}

// Its description is long enough that, with the file name, it does not fit on one page row.
ErrorRecord damaged_index_error() {
  ErrorRecord e;
  e.gen_code = kErrDamaged;
  e.subsystem = "TABLE";
  e.sub_code = 1011;
  e.description = "damaged index: page with more keys than the maximum";
  e.filename = "inmab01.ntx";
  return e;
}

struct HandlerTest : ::testing::Test {
  // Installed before each test, since each test relies on this handler rather than whatever
  // handler an earlier test left.
  void SetUp() override { zmab::ERRORSYS(); }
};

}  // namespace

TEST_F(HandlerTest, QuietKindsFailWithoutAWord) {
  scn::Scenario s;
  for (int code : {int{kErrOpen}, int{kErrRead}, int{kErrUnsupported}}) {
    ErrorRecord e = open_error();
    e.gen_code = code;
    ErrorAnswer a{};
    // The run returns -1 here, not the 1 of Quit. With no waits, no alert was ever shown.
    EXPECT_EQ(s.run([&] { a = raise_error(e); }), -1);
    EXPECT_EQ(a.action, ErrorAction::Fail) << code;
  }
  EXPECT_EQ(s.script.waits, 0);
}

TEST_F(HandlerTest, DivisionByZeroGivesZero) {
  scn::Scenario s;
  EXPECT_EQ(divide(5, 0), 0);
  EXPECT_EQ(remainder(5, 0), 0);
  EXPECT_EQ(divide(6, 3), 2);
  EXPECT_EQ(s.script.waits, 0);
}

TEST_F(HandlerTest, AppendLockSetsTheNetworkFlagWhenItMayFail) {
  scn::Scenario s;
  db::set_neterr(false);
  ErrorRecord e;
  e.gen_code = kErrAppendLock;
  e.can_default = true;
  // The network flag is cleared before and after, so the test proves this call set it and leaves
  // no trace for later tests.
  EXPECT_EQ(raise_error(e).action, ErrorAction::Fail);
  EXPECT_TRUE(db::neterr());
  db::set_neterr(false);
}

TEST_F(HandlerTest, AlertButtonsAndEscShowsItAgain) {
  struct Case {
    bool retry, fallback;
    std::vector<int> keys;
    ErrorAction action;
    std::string buttons;
  } cases[] = {
      {true, true, {'r'}, ErrorAction::Retry, " Quit    Retry    Default "},
      {true, true, {kb::kEsc, 'D'}, ErrorAction::Fail, " Quit    Retry    Default "},
      {true, false, {kb::kRight, kb::kEnter}, ErrorAction::Retry, " Quit    Retry "},
  };
  for (const auto& c : cases) {
    scn::Scenario s;
    ErrorRecord e = work_area_error();
    e.gen_code = kErrWrite;
    // The operating-system code must appear on the alert as "(DOS Error 28)".
    e.os_code = 28;
    e.can_retry = c.retry;
    e.can_default = c.fallback;
    std::string seen;
    s.check([&] {
      for (int r = 0; r < 43; ++r)
        if (scn::row(r).find("Quit") != std::string::npos) seen = scn::row(r);
      bool dos = false;
      for (int r = 0; r < 43; ++r) dos = dos || scn::row(r).find("(DOS Error 28)") != std::string::npos;
      EXPECT_TRUE(dos) << scn::screen();
    });
    for (int k : c.keys) s.key(k);
    ErrorAnswer a{};
    s.run([&] { a = raise_error(e); });
    EXPECT_EQ(a.action, c.action);
    EXPECT_NE(seen.find(c.buttons), std::string::npos) << seen;
  }
}

TEST_F(HandlerTest, QuitShowsThePageWritesTheFileAndEndsWithOne) {
  scn::TempDir dir("VUR");
  std::filesystem::create_directories(dir.here() / "arquivos");
  scn::Scenario s;
  s.key('Q')
      .check([] {
        EXPECT_EQ(scn::row(5).find("Ocorreu um erro no ZMAB - Versao ZMAB043A220523") != std::string::npos, true);
        EXPECT_NE(scn::row(7).find("ERRO.DOC, na pasta VUR\\ARQUIVOS."), std::string::npos);
        // Reading 50 columns pads the line with blanks, which proves nothing follows FLOCK on that
        // row.
        EXPECT_EQ(scn::text_at(12, 3, 50), "Error TABLE/2001  Work area not in use: FLOCK     ");
        EXPECT_EQ(scn::text_at(13, 3, 21), "Called from: INNER(7)");
        EXPECT_EQ(scn::text_at(14, 3, 21), "Called from: OUTER(3)");
        EXPECT_NE(scn::row(42).find("REVEJA AGORA !!!!!!!!!!!."), std::string::npos);
        EXPECT_EQ(scn::attr_at(40, 40), 8) << "the page's shadow";
      })
      .key(kb::kEnter);
  int code = s.run([] {
    Frame outer("OUTER");
    note_line(3);
    Frame inner("INNER");
    note_line(7);
    raise_error(work_area_error());
  });
  EXPECT_EQ(code, 1);
  // After the page the console is back to 25 rows.
  EXPECT_EQ(con::rows(), 25);
  // Each line of the file is preceded by CR LF and three spaces, and the call-stack lines end with
  // two blanks.
  EXPECT_EQ(dir.read("arquivos/erro.doc"),
            "\r\n   Ocorreu um erro no ZMAB - Versao ZMAB043A220523"
            "\r\n   Error TABLE/2001  Work area not in use: FLOCK"
            "\r\n   Called from: INNER(7)  "
            "\r\n   Called from: OUTER(3)  ");
}

TEST_F(HandlerTest, ADamagedFileIsShownWithQuitOnlyAndItsWholeLine) {
  scn::TempDir dir("VUR");
  std::filesystem::create_directories(dir.here() / "arquivos");
  const std::string line = "Error TABLE/1011  damaged index: page with more keys than the maximum: inmab01.ntx";
  scn::Scenario s;
  std::vector<std::string> alert;
  s.check([&] {
     for (int r = 0; r < 43; ++r)
       if (scn::row(r).find("│") != std::string::npos) alert.push_back(scn::row(r));
   })
      .key(kb::kEsc)  // the same alert again
      .key('D')       // no such button
      .key(kb::kEnter)
      .check([] {
        // On the page the description breaks after its final colon, so the file name moves to row
        // 13.
        EXPECT_EQ(scn::text_at(12, 3, 74),
                  "Error TABLE/1011  damaged index: page with more keys than the maximum:    ");
        EXPECT_EQ(scn::text_at(13, 3, 12), "inmab01.ntx ");
        EXPECT_EQ(scn::text_at(14, 3, 21), "Called from: INNER(7)");
      })
      .key(kb::kEnter);
  int code = s.run([] {
    Frame inner("INNER");
    note_line(7);
    raise_error(damaged_index_error());
  });
  EXPECT_EQ(code, 1);
  std::string shown;
  for (const auto& r : alert) shown += r + "\n";
  EXPECT_NE(shown.find("Error TABLE/1011  damaged index: page with more keys than the maximum:"), std::string::npos)
      << shown;
  EXPECT_NE(shown.find("inmab01.ntx"), std::string::npos) << shown;
  EXPECT_NE(shown.find(" Quit "), std::string::npos) << shown;
  EXPECT_EQ(shown.find("Retry"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("Default"), std::string::npos) << shown;
  // The error file keeps the description on one line.
  EXPECT_EQ(dir.read("arquivos/erro.doc"),
            "\r\n   Ocorreu um erro no ZMAB - Versao ZMAB043A220523\r\n   " + line + "\r\n   Called from: INNER(7)  ");
}

TEST_F(HandlerTest, ErrorFileThatCannotBeWrittenStillEndsWithOneAndSaysSo) {
  scn::TempDir dir("VUR");  // no arquivos folder
  scn::Scenario s;
  std::string told;
  // The extra Enter and check read the message that follows the page, which must name ERRO.DOC
  // because the file could not be written.
  s.key('Q').key(kb::kEnter).check([&] { told = scn::row(42); }).key(kb::kEnter);
  int code = s.run([] { raise_error(work_area_error()); });
  EXPECT_EQ(code, 1);
  EXPECT_NE(told.find("ERRO.DOC"), std::string::npos) << told;
}

// The page says ERRO.DOC was created only when it was, and why not when it
// was not; whatever an older ERRO.DOC held stays.
TEST_F(HandlerTest, ThePageSaysWhetherTheErrorFileWasCreated) {
  namespace sfs = std::filesystem;
  struct Case {
    const char* what;
    std::function<std::vector<sfs::path>(const sfs::path& vur)> arrange;  // what is made read-only
    const char* row7;
    const char* row8;
    const char* told;  // on the message line after the page ("" when nothing more is told)
  };
  // Shown on row 7 only when the file was actually created.
  const char* const created = "Neste momento foi criado um Arquivo: ERRO.DOC, na pasta VUR\\ARQUIVOS.";
  const Case cases[] = {
      {"arquivos there",
       [](const sfs::path& vur) {
         sfs::create_directories(vur / "arquivos");
         return std::vector<sfs::path>{};
       },
       created, "Por favor passe ERRO.DOC por e-mail: suporte.zmab@saude.tarvo.gov.br", ""},
      {"no arquivos folder", [](const sfs::path&) { return std::vector<sfs::path>{}; },
       "Nao foi possivel criar ERRO.DOC na pasta VUR\\ARQUIVOS (pasta ausente).",
       "Por favor passe esta tela por e-mail: suporte.zmab@saude.tarvo.gov.br",
       "Nao foi possivel gravar ARQUIVOS\\ERRO.DOC (pasta ausente)."},
      {"arquivos read-only",
       [](const sfs::path& vur) {
         sfs::create_directories(vur / "arquivos");
         return std::vector<sfs::path>{vur / "arquivos"};
       },
       "Nao foi possivel criar ERRO.DOC na pasta VUR\\ARQUIVOS (somente leitura).",
       "Por favor passe esta tela por e-mail: suporte.zmab@saude.tarvo.gov.br",
       "Nao foi possivel gravar ARQUIVOS\\ERRO.DOC (somente leitura)."},
      {"an older erro.doc read-only",
       [](const sfs::path& vur) {
         sfs::create_directories(vur / "arquivos");
         // An older file is made read-only, so it must survive unchanged with its text "older".
         std::ofstream(vur / "arquivos" / "erro.doc") << "older";
         return std::vector<sfs::path>{vur / "arquivos" / "erro.doc"};
       },
       "Nao foi possivel criar ERRO.DOC na pasta VUR\\ARQUIVOS (somente leitura).",
       "Por favor passe esta tela por e-mail: suporte.zmab@saude.tarvo.gov.br",
       "Nao foi possivel gravar ARQUIVOS\\ERRO.DOC (somente leitura)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    scn::TempDir dir("VUR");
    const auto read_only = c.arrange(dir.here());
    // Recorded before the run, to decide which of the three outcomes to expect afterwards.
    const bool older = sfs::exists(dir.here() / "arquivos" / "erro.doc");
    scn::as_ordinary_user(dir.root(), read_only, 20, [&] {
      // The handler is installed inside the body so that it is in place wherever as_ordinary_user
      // runs that body.
      zmab::ERRORSYS();
      scn::Scenario s;
      std::string row7, row8, told;
      s.key('Q')
          .check([&] {
            row7 = scn::row(7);
            row8 = scn::row(8);
          })
          .key(kb::kEnter);
      // A further message and Enter are scripted only in the cases where the page could not write
      // the file.
      if (*c.told) s.check([&] { told = scn::row(42); }).key(kb::kEnter);
      EXPECT_EQ(s.run([] { raise_error(work_area_error()); }), 1);
      EXPECT_NE(row7.find(c.row7), std::string::npos) << row7;
      EXPECT_NE(row8.find(c.row8), std::string::npos) << row8;
      if (*c.told) {
        EXPECT_NE(told.find(c.told), std::string::npos) << told;
      }
    });
    // The file was written exactly when no failure message is expected. Otherwise an older file
    // keeps its content, and with no older file none is created.
    const bool written = *c.told == '\0';
    if (written) {
      EXPECT_NE(dir.read("arquivos/erro.doc").find("Work area not in use: FLOCK"), std::string::npos);
    } else if (older) {
      EXPECT_EQ(dir.read("arquivos/erro.doc"), "older");
    } else {
      EXPECT_FALSE(sfs::exists(dir.here() / "arquivos" / "erro.doc"));
    }
  }
}

TEST(ErrorMessage, DescriptionLine) {
  ErrorRecord e;
  e.severity = 1;
  EXPECT_EQ(zmab::ERRORMESSAGE(e), std::string("Warning ") + "???" + "/" + "???");
  e = open_error();
  EXPECT_EQ(zmab::ERRORMESSAGE(e), "Error DBF/1001  Open error: S_PA.DBF");
  // The file name takes the place after the colon. With no file name the operation is used
  // instead.
  e.filename.clear();
  e.operation = "USE";
  EXPECT_EQ(zmab::ERRORMESSAGE(e), "Error DBF/1001  Open error: USE");
}

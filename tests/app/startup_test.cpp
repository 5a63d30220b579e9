#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>

#include "app/startup.h"
#include "base/error_handler.h"
#include "base/run_state.h"
#include "data/table_layouts.h"
#include "install/builder.h"
#include "install/schema.h"
#include "runtime/console/console.h"
#include "runtime/keyboard/keyboard.h"
#include "runtime/system/fs.h"
#include "runtime/table/db.h"
#include "runtime/text/cp437.h"
#include "support/damage.h"
#include "support/installation.h"
#include "support/scenario.h"
#include "support/station.h"

using namespace rt;
namespace kb = rt::kb;
namespace sfs = std::filesystem;

namespace {

// Keys from the start of a run to the login: the notice acknowledged three
// times, the alert and its page, the elective-surgery notice.
void to_login(scn::Scenario& s) { s.key(kb::kEnter, 3).key(kb::kEnter).key(kb::kEnter).key('x'); }

void login(scn::Scenario& s, const char* user = "secretaria", const char* password = "SES2023") {
  s.type(user).key(kb::kEnter).type(password).key(kb::kEnter);
}

struct Startup : ::testing::Test {
  void SetUp() override { fs::set_free_space(20000000000ULL); }
  void TearDown() override {
    fs::set_free_space(std::nullopt);
    set_error_handler(nullptr);
  }
  // Run ZMAB000 with the keys the test has queued; the message seen on the
  // message line last, the exit code.
  int run(scn::Scenario& s) {
    return s.run([] { zmab::ZMAB000(); });
  }
};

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
     EXPECT_EQ(zmab::run().WDATREF, "202304");
     EXPECT_EQ(zmab::run().WMESANO, "0423");
     EXPECT_EQ(zmab::run().WMNIVACE, 1);
     EXPECT_EQ(zmab::run().WNMEUSU, "SECRETARIA     ");
   })
      .key(kb::kEsc)
      .check([] { EXPECT_NE(message_row().find("Sair do ZMAB-VUR. <S/N>?"), std::string::npos); })
      .type("s");
  EXPECT_EQ(run(s), -1);
  EXPECT_EQ(con::rows(), 25);
  for (const char* f : {"MAB0423.DBF", "FEC0423.DBF", "TOT0423.DBF", "KELTIPU.DBF", "MUNIPU.DBF", "usamab.dbf"})
    EXPECT_TRUE(fs::exists(f)) << f;
  EXPECT_TRUE(fs::exists("inmab01.ntx"));
}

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
    if (std::string(c.what) != "host files missing") s.key(kb::kEnter).key(kb::kEnter);
    s.check([&] {
      message = message_row();
      screen = scn::screen();
    });
    s.key(kb::kEnter);
    EXPECT_EQ(run(s), 0) << c.what;
    EXPECT_NE(message.find(c.message), std::string::npos) << c.what << ": " << message;
    if (*c.box_text) {
      EXPECT_NE(screen.find(c.box_text), std::string::npos) << c.what << "\n" << screen;
    }
    EXPECT_EQ(con::rows(), 25) << c.what;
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
      for (const auto& e : sfs::directory_iterator(inst.dir.here()))
        if (e.is_regular_file()) sfs::copy_file(e.path(), deeper / e.path().filename());
      sfs::current_path(deeper);
    }
    scn::Scenario s;
    std::string screen;
    s.key(kb::kEnter, 3).check([&] { screen = scn::screen(); }).key(kb::kEnter);
    if (c.passes) s.key(kb::kEnter).key('x').key(kb::kEsc);
    int code = run(s);
    EXPECT_EQ(code, 0) << c.sub;
    EXPECT_EQ(screen.find("obrigatoriamente.") != std::string::npos, !c.passes) << c.sub << "\n" << screen;
    sfs::current_path(inst.dir.here());
  }
}

TEST_F(Startup, LittleFreeSpaceOnlyWarns) {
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
    EXPECT_EQ(s.keys_left(), 0u) << free;
  }
}

TEST_F(Startup, HostProgrammeTableWithoutItsFields) {
  scn::TestInstallation inst;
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
  for (const char* code : {"030101006", "         ", "000000000", "030101007"}) {
    db::append_blank();
    db::put_str("IPU_PA", code);
  }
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
  EXPECT_EQ(db::reccount(), 0);
  EXPECT_FALSE(fs::exists("TOT0423.DBF")) << "TOT is made only with a new FEC";
}

// A damaged table met at the start goes to the error page; a missing one,
// or one another station holds, keeps the start's own message.
TEST_F(Startup, TablesTheStartCannotUse) {
  struct Case {
    const char* what;
    const char* file;  // on disk
    std::function<void(const std::string& path, scn::OtherStation& other)> spoil;
    const char* named;    // in the error file, lower case ("" when no error page)
    const char* message;  // else the start's message
  };
  auto damage = [](scn::Damage d) {
    return [d](const std::string& path, scn::OtherStation&) { scn::damage_file(path, d); };
  };
  const Case cases[] = {
      {"control table cut short", "S_CTR.DBF", damage(scn::Damage::kHeaderCut), "\\vur\\s_ctr.dbf", ""},
      {"installation table", "S_SS.DBF", damage(scn::Damage::kRecordLength), "\\vur\\s_ss.dbf", ""},
      {"host programme", "S_IPU.DBF", damage(scn::Damage::kCountPastEnd), "\\vur\\s_ipu.dbf", ""},
      {"elective list", "prcfec.dbf", damage(scn::Damage::kHeaderLength), "prcfec.dbf", ""},
      {"month table", "MAB0423.dbf", damage(scn::Damage::kVersion), "mab0423.dbf", ""},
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
    const std::string path = (inst.dir.here() / c.file).string();
    c.spoil(path, other);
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
      EXPECT_NE(shown.find("Error TABLE/1010  damaged table"), std::string::npos) << c.what;
      std::string doc = inst.dir.read("arquivos/erro.doc");
      std::transform(doc.begin(), doc.end(), doc.begin(), [](unsigned char ch) { return std::tolower(ch); });
      EXPECT_NE(doc.find(c.named), std::string::npos) << c.what << "\n" << doc;
      EXPECT_TRUE(scn::file_bytes(path) == bytes) << c.what << ": the damaged table was written";
    } else {
      EXPECT_EQ(code, 0) << c.what;
      EXPECT_NE(shown.find(c.message), std::string::npos) << c.what;
      EXPECT_FALSE(sfs::exists(inst.dir.here() / "arquivos" / "erro.doc")) << c.what;
    }
    set_error_handler(nullptr);
  }
}

TEST_F(Startup, LoginRefusalsAndEsc) {
  scn::TestInstallation inst;
  scn::Scenario s;
  std::vector<std::string> messages;
  auto note = [&] { messages.push_back(message_row()); };
  to_login(s);
  s.type("ninguem").key(kb::kEnter).type("X").key(kb::kEnter).check(note).key(kb::kEnter);
  s.type("secretaria").key(kb::kEnter).type("SES2024").key(kb::kEnter).check(note).key(kb::kEnter);
  s.key(kb::kEsc);
  EXPECT_EQ(run(s), 0);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_NE(messages[0].find("Usuário näo Cadastrado."), std::string::npos) << messages[0];
  EXPECT_NE(messages[1].find("Senha Inválida."), std::string::npos) << messages[1];
  EXPECT_EQ(con::rows(), 25);
}

TEST_F(Startup, PasswordEntryKeys) {
  struct Case {
    const char* what;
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
    s.check([&] { EXPECT_EQ(zmab::run().WMNIVACE, c.logs_in ? 1 : 0) << c.what; }).key(kb::kEsc).type("s");
    run(s);
  }
}

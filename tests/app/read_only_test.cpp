// A run over files that refuse writing: a table the program writes is named
// as read-only ("somente leitura"), never as missing or in use, and is left
// as it was; the host's tables, which it only reads, may well be read-only.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>

#include "app/startup.h"
#include "base/error_handler.h"
#include "data/table_layouts.h"
#include "runtime/system/fs.h"
#include "runtime/table/db.h"
#include "runtime/table/file_io.h"
#include "support/damage.h"
#include "support/installation.h"
#include "support/permissions.h"
#include "support/scenario.h"

using namespace rt;
namespace kb = rt::kb;
namespace io = rt::db::io;
namespace sfs = std::filesystem;

namespace {

struct ReadOnly : ::testing::Test {
  void SetUp() override { fs::set_free_space(20000000000ULL); }
  void TearDown() override {
    io::clear_fault_plan();
    fs::set_free_space(std::nullopt);
    set_error_handler(nullptr);
  }
};

// The month tables as an earlier run left them.
void month_tables() {
  for (const char* t : {"MAB0423", "FEC0423", "TOT0423"}) db::create(t, zmab::month_table_fields());
}

// Every screen the run shows until it ends, the keys answering whatever
// waits: the notices, the login, a message or the alert and its page.
std::string run_to_the_end(int* code) {
  scn::Scenario s;
  std::string shown;
  auto look = [&] { shown += scn::screen(); };
  s.check(look).key(kb::kEnter, 3).key(kb::kEnter).key(kb::kEnter).key('x');
  s.check(look).type("secretaria").key(kb::kEnter).type("SES2023").key(kb::kEnter);
  for (int i = 0; i < 4; ++i) s.check(look).key(kb::kEnter);
  s.check(look).key(kb::kEsc).type("s");
  *code = s.run([] { zmab::ZMAB000(); });
  return shown;
}

}  // namespace

TEST_F(ReadOnly, AMonthTableIsNamedReadOnlyAndLeftAsItWas) {
  struct Case {
    const char* file;
    int refusal;
    const char* message;  // of the start ("" when an error page ends the run)
    const char* error;    // on the error page and in ERRO.DOC
  };
  const Case cases[] = {
      {"MAB0423.dbf", EPERM, "Arquivo MAB0423 somente leitura (sem permissäo de gravaçäo).", ""},
      {"FEC0423.dbf", EACCES, "Arquivo FEC0423 somente leitura (sem permissäo de gravaçäo).", ""},
      // The scratch table of report 100 is emptied by the login's
      // reorganisation, where it used to end the run on error 1030.
      {"TOT0423.dbf", EROFS, "",
       "Error TABLE/1035  table is read-only (somente leitura): \\vur\\tot0423.dbf (DOS Error 30)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    scn::TestInstallation inst;
    month_tables();
    const std::string path = fs::resolve(c.file);
    const std::string before = scn::file_bytes(path);
    zmab::ERRORSYS();
    io::FaultPlan plan;
    plan.read_only_names = {c.file};
    plan.read_only_errno = c.refusal;
    io::set_fault_plan(plan);
    int code = 0;
    const std::string shown = run_to_the_end(&code);
    io::clear_fault_plan();
    EXPECT_EQ(shown.find("ausente ou em uso"), std::string::npos) << shown;
    if (*c.message) {
      EXPECT_EQ(code, 0);
      EXPECT_NE(shown.find(c.message), std::string::npos) << shown;
      EXPECT_FALSE(sfs::exists(inst.dir.here() / "arquivos" / "erro.doc"));
    } else {
      EXPECT_EQ(code, 1);
      EXPECT_NE(shown.find("table is read-only (somente leitura): \\vur\\tot0423.dbf"), std::string::npos) << shown;
      EXPECT_NE(inst.dir.read("arquivos/erro.doc").find(c.error), std::string::npos);
    }
    EXPECT_TRUE(scn::file_bytes(path) == before) << "the read-only table was written";
    set_error_handler(nullptr);
  }
}

// The same with the permission itself: a month table read-only for the
// user who runs the program.
TEST_F(ReadOnly, AMonthTableWithoutWritePermission) {
  scn::TestInstallation inst;
  month_tables();
  const sfs::path mab = fs::resolve("MAB0423.dbf");
  const std::string before = scn::file_bytes(mab);
  scn::as_ordinary_user(inst.dir.root(), {mab}, 60, [] {
    zmab::ERRORSYS();
    int code = -1;
    const std::string shown = run_to_the_end(&code);
    EXPECT_EQ(code, 0);
    EXPECT_NE(shown.find("Arquivo MAB0423 somente leitura (sem permissäo de gravaçäo)."), std::string::npos) << shown;
  });
  EXPECT_TRUE(scn::file_bytes(mab) == before);
}

// The host's tables are only read: read-only, they take the run to the
// menu bar as any others.
TEST_F(ReadOnly, HostTablesMayBeReadOnly) {
  scn::TestInstallation inst;
  month_tables();
  zmab::ERRORSYS();
  io::FaultPlan plan;
  plan.read_only_names = {"S_PA.DBF", "S_UPS.DBF", "S_IPU.DBF", "S_CTR.DBF"};
  io::set_fault_plan(plan);
  scn::Scenario s;
  std::string menu;
  s.key(kb::kEnter, 3).key(kb::kEnter).key(kb::kEnter).key('x');
  s.type("secretaria").key(kb::kEnter).type("SES2023").key(kb::kEnter);
  s.check([&] { menu = scn::screen(); }).key(kb::kEsc).type("s");
  s.run([] { zmab::ZMAB000(); });
  EXPECT_NE(menu.find("(Utilitário)"), std::string::npos) << menu;
  EXPECT_NE(menu.find("Mensagem->Digitar Procedimentos nas Unidades"), std::string::npos) << menu;
  EXPECT_FALSE(sfs::exists(inst.dir.here() / "arquivos" / "erro.doc"));
}

/*
 * Tests ABREARQ, which opens the tables of every catalogue section whose name contains the request
 * and builds their index files, and FLOCK_REDE, which waits for a file lock. Each test starts from
 * a fresh test installation with a run already started. A blank request with rebuild 1 opens every
 * section except the printer table. A request that matches nothing leaves the current area and the
 * locks as they were. Failures go through the installed error handler, so a missing table ends on
 * the error page.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>

#include "base/error_handler.h"
#include "base/run_state.h"
#include "data/catalog.h"
#include "data/locks.h"
#include "runtime/console/console.h"
#include "runtime/system/errors.h"
#include "runtime/system/fs.h"
#include "runtime/table/db.h"
#include "support/installation.h"
#include "support/readers.h"
#include "support/scenario.h"

using namespace rt;
namespace sfs = std::filesystem;

namespace {

struct Catalog : ::testing::Test {
  void SetUp() override {
    inst = std::make_unique<scn::TestInstallation>();
    inst->start_run();
  }
  std::unique_ptr<scn::TestInstallation> inst;
};

// Scans work areas 1 to 60 and leaves area 60 selected, so callers that need a given area select
// it again afterwards.
std::set<std::string> open_aliases() {
  std::set<std::string> out;
  for (int a = 1; a <= 60; ++a) {
    db::select(a);
    if (db::used()) out.insert(db::alias());
  }
  return out;
}

}  // namespace

TEST_F(Catalog, BlankRequestOpensEveryTableButThePrinterOneAndRebuildsIndexes) {
  scn::Scenario s;
  con::set_color("w/bg+,,bg,,b/w");
  const std::string color = con::color();
  s.run([] { zmab::ABREARQ(" ", 1); });
  // The area left current is PRF's, the colour in force before the call is restored, and the
  // message line is blank again.
  EXPECT_EQ(db::alias(), "PRF");
  auto aliases = open_aliases();
  // 25 aliases are open, and IMP, the printer table, is not among them.
  EXPECT_EQ(aliases.size(), 25u);
  EXPECT_EQ(aliases.count("IMP"), 0u);
  for (const char* a : {"UFG", "USU", "UNI", "TPA", "MAB", "FEC", "TOT", "IAUX", "IPU", "KELT", "IPR", "PRF"})
    EXPECT_EQ(aliases.count(a), 1u) << a;
  EXPECT_EQ(con::color(), color);
  EXPECT_EQ(scn::text_at(42, 10, 70), std::string(70, ' '));
  for (const char* f :
       {"inusu01", "inusu02", "inusu03", "inuni01", "intpa01", "iniaux01", "inipu03", "inipr01", "inmab01", "inprf01"})
    EXPECT_TRUE(sfs::exists(sfs::path(rt::fs::resolve(f, ".ntx")))) << f;
  db::select("UNI");
  // UNI's first index is on ups_id and is the order in force.
  EXPECT_EQ(db::index_key(1), "ups_id");
  EXPECT_EQ(db::order(), 1);
}

TEST_F(Catalog, TheReorganisationNoticeReachesTheTerminalWhileIndexesAreBuilt) {
  scn::Scenario s;
  s.time_work(0.01, 42);
  s.run([] { zmab::ABREARQ(" ", 1); });
  ASSERT_FALSE(s.busy_shown.empty());
  // The reorganisation notice appears on the message line from column 10 while the indexes are
  // being built.
  EXPECT_EQ(s.busy_shown[0].row.substr(10), "Reorganizando Arquivos do Sistema. Aguarde . . . .");
  scn::expect_kept_up(s, 0.021);
}

TEST_F(Catalog, IndexFilesAgreeWithTheIndependentReader) {
  scn::Scenario s;
  zmab::ABREARQ(" ", 1);
  db::close_all();
  // s_ups by unit code: every unit once, in code order.
  const auto keys = scn::index_walk(rt::fs::resolve("inuni01", ".ntx"));
  std::vector<std::string> units;
  for (const auto& u : inst->model.units) units.push_back(u.id);
  std::sort(units.begin(), units.end());
  std::vector<std::string> walked;
  for (const auto& [key, recno] : keys)
    for (const auto& u : units)
      if (key.find(u) != std::string::npos) walked.push_back(u);
  EXPECT_EQ(walked, units) << (keys.empty() ? "" : keys.front().first);
}

TEST_F(Catalog, PartialRequestOpensEverySectionItOccursIn) {
  scn::Scenario s;
  zmab::ABREARQ("PA", 0);
  // "PA" occurs in five section names, so all five open, and PASRV is the current alias
  // afterwards.
  EXPECT_EQ(db::alias(), "PASRV");
  EXPECT_EQ(open_aliases(), (std::set<std::string>{"VPA", "TPA", "PAHA", "PACBO", "PASRV"}));
}

TEST_F(Catalog, PrinterTableOnlyForImp) {
  scn::Scenario s;
  zmab::ABREARQ("IMPRESSORA", 0);
  // Only the full word reaches the printer table, which has no index. The prefix "IM" matches no
  // section and opens nothing.
  EXPECT_EQ(open_aliases(), (std::set<std::string>{"IMP"}));
  EXPECT_EQ(db::index_key(1), "");
  db::close_all();
  zmab::ABREARQ("IM", 0);
  EXPECT_TRUE(open_aliases().empty());
}

TEST_F(Catalog, RequestForNoSectionLeavesAreaAndLocks) {
  scn::Scenario s;
  zmab::ABREARQ("UNI", 0);
  ASSERT_TRUE(db::flock());
  db::select(7);
  // "PANH" names no section, so area 7 stays selected and the lock on s_ups held under UNI is
  // kept. The second open of s_ups proves that lock still holds.
  zmab::ABREARQ("PANH", 0);
  EXPECT_EQ(db::area(), 7);
  // Another station cannot lock s_ups: this run still holds it.
  db::select(0);
  db::use("\\vur\\s_ups", "OTHER", true);
  EXPECT_FALSE(db::flock());
}

TEST_F(Catalog, OpeningATableReleasesEveryLockOfTheRun) {
  scn::Scenario s;
  zmab::ABREARQ("UNI", 0);
  ASSERT_TRUE(db::flock());
  // Opening RUB drops the lock taken under UNI, so another alias can lock s_ups.
  zmab::ABREARQ("RUB", 0);
  db::select(0);
  db::use("\\vur\\s_ups", "OTHER", true);
  EXPECT_TRUE(db::flock());
}

TEST_F(Catalog, ScratchTablesAreEmptiedAtEveryOpen) {
  scn::Scenario s;
  zmab::ABREARQ("IPU", 0);
  db::append_blank();
  db::put_str("IPU_UID", "2000016");
  db::append_blank();
  db::close_all();
  zmab::ABREARQ("IPU", 0);
  // The record appended under IPU is gone at the next open. IPU's third index has the key shown,
  // while KELT comes back empty and has no index.
  EXPECT_EQ(db::reccount(), 0);
  EXPECT_EQ(db::index_key(3), "ipu_cmp + ipu_uid + ipu_tpfin + ipu_pa");
  db::close_all();
  zmab::ABREARQ("KELT", 0);
  EXPECT_EQ(db::reccount(), 0);
  EXPECT_EQ(db::index_key(1), "");
}

TEST_F(Catalog, RebuildZeroKeepsExistingIndexFilesAndRebuildsMissingOnes) {
  scn::Scenario s;
  zmab::ABREARQ(" ", 1);
  db::close_all();
  const auto stamp = [](const char* f) { return sfs::last_write_time(rt::fs::resolve(f, ".ntx")); };
  const auto uni = stamp("inuni01");
  const auto usu2 = stamp("inusu02");
  sfs::remove(rt::fs::resolve("inusu01", ".ntx"));
  // inusu01 is deleted and inusu02 is made an hour older. A rebuild-0 open of UNI leaves inuni01
  // untouched, while USU, with one file missing, rewrites all of its index files.
  sfs::last_write_time(rt::fs::resolve("inusu02", ".ntx"), usu2 - std::chrono::hours(1));
  const auto usu2_old = stamp("inusu02");
  zmab::ABREARQ("UNI", 0);
  zmab::ABREARQ("USU", 0);
  EXPECT_EQ(stamp("inuni01"), uni);
  EXPECT_TRUE(sfs::exists(rt::fs::resolve("inusu01", ".ntx")));
  EXPECT_NE(stamp("inusu02"), usu2_old) << "one missing file of the section rebuilds them all";
}

TEST_F(Catalog, MissingTotTableComesBackEmpty) {
  scn::Scenario s;
  zmab::run().WMESANO = "0423";
  // With WMESANO set to 0423 the table is TOT0423. Once it is deleted, the open creates it again
  // empty with 16 fields.
  rt::fs::remove("TOT0423", ".dbf");
  zmab::ABREARQ("TOT", 0);
  EXPECT_EQ(db::alias(), "TOT");
  EXPECT_EQ(db::reccount(), 0);
  EXPECT_EQ(db::fcount(), 16);
}

TEST_F(Catalog, FailedOpenEndsInTheErrorPage) {
  zmab::ERRORSYS();
  sfs::create_directories(inst->dir.here() / "arquivos");
  // Without rub.dbf, opening RUB raises an error whose alert offers Quit alone. Q and Enter then
  // end the run with code 1.
  rt::fs::remove("\\vur\\rub", ".dbf");
  scn::Scenario s;
  std::string alert;
  s.check([&] {
     for (int r = 0; r < 43; ++r)
       if (scn::row(r).find("Quit") != std::string::npos) alert = scn::row(r);
   })
      .key('Q')
      .key(kb::kEnter);
  int code = s.run([] { zmab::ABREARQ("RUB", 0); });
  EXPECT_EQ(code, 1);
  EXPECT_EQ(alert.find("Retry"), std::string::npos) << "Quit is the only choice";
  EXPECT_NE(alert.find("Quit"), std::string::npos);
}

TEST_F(Catalog, SameAliasTwiceIsAnError) {
  std::vector<ErrorRecord> raised;
  // This handler records every error and answers Fail, so the second open of RUB goes on and the
  // duplicate-alias error can be checked.
  set_error_handler([&](const ErrorRecord& e) {
    raised.push_back(e);
    return ErrorAnswer{ErrorAction::Fail, 0};
  });
  scn::Scenario s;
  zmab::ABREARQ("RUB", 0);
  zmab::ABREARQ("RUB", 0);
  bool dup = false;
  for (const auto& e : raised) dup = dup || e.gen_code == kErrDupAlias;
  EXPECT_TRUE(dup);
}

TEST_F(Catalog, LockHeldByAnotherStationIsAwaitedWithTheMessage) {
  scn::Scenario s;
  zmab::ABREARQ("RUB", 0);
  const int mine = db::area();
  db::select(0);
  // A second alias of rub in its own area stands for another station and takes the lock first.
  db::use("\\vur\\rub", "STATION2", true);
  const int other = db::area();
  ASSERT_TRUE(db::flock());
  db::select(mine);
  con::say(20, 5, "screen under the message");
  const std::string before = con::save(0, 0, 42, 79);
  std::string shown;
  // The wait shows its message, a key shortens the wait and is used up, and the other alias then
  // releases the lock, so the next try succeeds. The screen under the message is restored, three
  // beeps are heard and the original area is selected again.
  s.idle()
      .check([&] { shown = scn::row(42); })
      .key('x')  // a key shortens the wait and is lost
      .check([&] {
        db::select(other);
        db::unlock();
        db::select(mine);
      })
      .idle();
  s.run([] { zmab::FLOCK_REDE(); });
  EXPECT_NE(shown.find("Arquivo em uso. Aguarde."), std::string::npos) << shown;
  EXPECT_EQ(s.display.beeps.size(), 3u);
  EXPECT_EQ(s.display.beeps[0].hertz, 200);
  EXPECT_TRUE(con::save(0, 0, 42, 79) == before) << scn::screen();
  EXPECT_EQ(db::area(), mine);
}

// The files shared with the host system's stations and kept on network
// shares: each side's opens and locks refuse the other's as they must, a
// table's contents are replaced without renaming over or removing a file
// anybody holds open, and a kill at any step of a replacement leaves the
// old table or the new one, whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "runtime/table/db.h"
#include "runtime/table/file_io.h"
#include "runtime/table/table_support.h"
#include "support/child.h"
#include "support/integrity.h"
#include "support/station.h"

namespace db = rt::db;
namespace io = rt::db::io;
using tabletest::TableTest;

namespace {

class Sharing : public TableTest {
 protected:
  // The small table with n records, every third marked deleted, and an
  // index on CODE.
  void fill(const std::string& name, int n, const std::string& prefix = "C") {
    create_small(name);
    ASSERT_TRUE(db::use(name, "", false));
    for (int i = 1; i <= n; ++i) {
      db::append_blank();
      db::put_str("CODE", prefix + std::to_string(1000 + i));
      db::put_num("QTY", i);
      if (i % 3 == 0) db::delete_record();
    }
    db::index_on("code", name + "01");
    db::close();
  }
  std::vector<std::string> rows(const std::string& name) { return scn::dbf_records(name, {"CODE", "QTY"}); }
  std::vector<std::string> strays() {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir_))
      if (e.path().extension() == ".new") out.push_back(e.path().filename().string());
    return out;
  }
  void TearDown() override {
    io::clear_fault_plan();
    TableTest::TearDown();
  }
};

// What the host station does to a table that this program holds, and the
// reverse, for each kind of open on either side.
TEST_F(Sharing, OpensOfEitherSideRefuseTheOthersAsTheyMust) {
  fill("small", 5);
  struct Case {
    const char* name;
    bool host_first;      // the host station opens first
    bool host_exclusive;  // its open
    bool ours_exclusive;  // ours
    bool second_granted;  // the second open
  } cases[] = {
      {"host shared, ours shared", true, false, false, true},
      {"host shared, ours exclusive", true, false, true, false},
      {"host exclusive, ours shared", true, true, false, false},
      {"ours shared, host shared", false, false, false, true},
      {"ours shared, host exclusive", false, true, false, false},
      {"ours exclusive, host shared", false, false, true, false},
  };
  for (const Case& c : cases) {
    log_.clear();
    scn::HostStation host;
    if (c.host_first) {
      ASSERT_TRUE(host.open({path("small.dbf")}, c.host_exclusive)) << c.name;
      EXPECT_TRUE(db::in_use("small")) << c.name;
      EXPECT_EQ(db::use("small", "", !c.ours_exclusive), c.second_granted) << c.name;
      if (!c.second_granted) {
        EXPECT_TRUE(log_.has(rt::kErrOpen)) << c.name << ": " << log_.summary();
      }
    } else {
      ASSERT_TRUE(db::use("small", "", !c.ours_exclusive)) << c.name;
      EXPECT_EQ(host.open({path("small.dbf")}, c.host_exclusive), c.second_granted) << c.name;
    }
    db::close_all();
    host.close();
    EXPECT_FALSE(db::in_use("small")) << c.name;
  }
}

// The host's record, whole-table and append locks against this program's
// whole-table lock: the append too, which the host's runtime writes before
// it locks the new record.
TEST_F(Sharing, TheWholeTableLockHoldsTheHostsWritersOff) {
  fill("small", 5);
  ASSERT_TRUE(db::use("small"));
  scn::HostStation host;
  ASSERT_TRUE(host.open({path("small.dbf")}, false));
  ASSERT_TRUE(db::flock());
  EXPECT_FALSE(host.lock_record(2));
  EXPECT_FALSE(host.lock_table());
  EXPECT_FALSE(host.lock_append());
  db::unlock();
  EXPECT_TRUE(host.lock_record(2));
  EXPECT_FALSE(db::flock()) << "a record the host holds";
  host.unlock();
  EXPECT_TRUE(host.lock_append());
  EXPECT_FALSE(db::flock()) << "an append of the host's under way";
  host.unlock();
  EXPECT_TRUE(db::flock());
  EXPECT_TRUE(log_.errors.empty()) << log_.summary();
}

TEST_F(Sharing, AnOpenIsMadeExclusiveOnlyWhenNobodyElseHasTheFiles) {
  fill("small", 5);
  ASSERT_TRUE(db::use("small"));
  db::set_index({"small01"});
  ASSERT_TRUE(db::flock());
  {
    scn::HostStation host;
    ASSERT_TRUE(host.open({path("small.dbf")}, false));
    EXPECT_FALSE(db::make_exclusive());
    // Still shared, and still locked: the host cannot write.
    EXPECT_FALSE(host.lock_record(1));
    EXPECT_TRUE(db::in_use("small"));
  }
  {
    // An index file held by another open refuses it too.
    scn::HostStation host;
    ASSERT_TRUE(host.open({path("small01.ntx")}, false));
    EXPECT_FALSE(db::make_exclusive());
  }
  ASSERT_TRUE(db::make_exclusive());
  scn::HostStation host;
  EXPECT_FALSE(host.open({path("small.dbf")}, false));
  EXPECT_FALSE(host.open({path("small01.ntx")}, false));
  db::pack();
  EXPECT_EQ(db::reccount(), 4);
  EXPECT_TRUE(log_.errors.empty()) << log_.summary();
}

// On a folder that behaves as a network share's (no exchange of names, no
// rename or removal of a file held open), pack, zap and a replacement work,
// and leave nothing beside the table.
TEST_F(Sharing, ReplacementsWorkWhereHeldFilesCannotBeRenamed) {
  fill("small", 30);
  fill("other", 7, "X");
  io::FaultPlan share;
  share.like_a_share = true;
  io::set_fault_plan(share);
  ASSERT_TRUE(db::use("small", "", false));
  db::set_index({"small01"});
  db::pack();
  EXPECT_EQ(db::reccount(), 20);
  db::replace_with("other");
  EXPECT_EQ(db::reccount(), 7);
  ASSERT_TRUE(db::seek("X1005"));
  EXPECT_EQ(db::recno(), 5);
  db::zap();
  EXPECT_EQ(db::reccount(), 0);
  EXPECT_TRUE(log_.errors.empty()) << log_.summary();
  db::close_all();
  EXPECT_FALSE(file_exists("other.dbf"));
  EXPECT_EQ(strays(), std::vector<std::string>{});
  EXPECT_EQ(rows("small"), std::vector<std::string>{});
}

// A server that refuses the rename (another station, whose opens this one
// cannot see, has the table open) is the in-use error; the table is as it
// was, and nothing is left beside it.
TEST_F(Sharing, AServersRefusalIsTheInUseErrorAndTheTableStays) {
  fill("small", 30);
  const std::vector<std::string> before = rows("small");
  io::FaultPlan share;
  share.like_a_share = true;
  share.fail_rename = true;
  share.rename_errno = EBUSY;
  io::set_fault_plan(share);
  ASSERT_TRUE(db::use("small", "", false));
  db::pack();
  ASSERT_EQ(log_.count(rt::kErrOpen), 1) << log_.summary();
  EXPECT_EQ(log_.errors[0].description.value_or(""), "table in use by another station");
  EXPECT_EQ(log_.errors[0].filename, "small.dbf");
  io::clear_fault_plan();
  db::close_all();
  EXPECT_EQ(rows("small"), before);
  EXPECT_EQ(strays(), std::vector<std::string>{});
}

// A kill at each step of a replacement in turn: every reader then finds
// the old table or the new one, whole, and the next rewrite leaves nothing
// of the killed one beside the table.
TEST_F(Sharing, AKillAtAnyStepLeavesTheOldTableOrTheNewWhole) {
  struct Op {
    const char* name;
    std::function<void()> run;
    bool like_a_share;
    bool in_place = false;  // the table's file written over, not replaced
  };
  const Op ops[] = {
      {"pack", [] { db::pack(); }, false},
      {"pack on a share", [] { db::pack(); }, true},
      {"zap", [] { db::zap(); }, false, true},
      {"replacement", [] { db::replace_with("other"); }, false},
      {"replacement on a share", [] { db::replace_with("other"); }, true},
  };
  fill("small", 40);
  fill("other", 9, "X");
  const std::string small = read_file("small.dbf"), index = read_file("small01.ntx"), other = read_file("other.dbf");
  const std::vector<std::string> old_rows = rows("small"), other_rows = rows("other");
  auto run = [&](const Op& op, long steps) {
    write_file("small.dbf", small);
    write_file("small01.ntx", index);
    write_file("other.dbf", other);
    return scn::run_in_child(30, [&] {
      io::FaultPlan plan;
      plan.steps_before_kill = steps;
      plan.like_a_share = op.like_a_share;
      io::set_fault_plan(plan);
      ASSERT_TRUE(db::use("small", "", false));
      db::set_index({"small01"});
      op.run();
      db::close_all();
    });
  };
  for (const Op& op : ops) {
    // The new table, as the operation writes it when nothing stops it.
    const scn::ChildEnd whole = run(op, -1);
    ASSERT_TRUE(whole.in_time && whole.signal == 0 && whole.exit_code == 0) << op.name;
    const std::vector<std::string> new_rows = rows("small");
    ASSERT_NE(new_rows, old_rows) << op.name;
    long steps = 0;
    for (;; ++steps) {
      const scn::ChildEnd end = run(op, steps);
      ASSERT_TRUE(end.in_time) << op.name << " " << steps;
      if (end.signal == 0) {
        ASSERT_EQ(end.exit_code, 0) << op.name;
        EXPECT_EQ(strays(), std::vector<std::string>{}) << op.name;
        EXPECT_EQ(scn::table_faults("small", {"small01"}), "") << op.name;
        break;
      }
      ASSERT_EQ(end.signal, SIGKILL) << op.name << " " << steps;
      const std::vector<std::string> now = rows("small");
      EXPECT_TRUE(now == old_rows || now == new_rows)
          << op.name << ": killed at step " << steps << ", the table has " << now.size() << " rows";
      // The tables are sound; an index rebuilt in place may not be, and the
      // next login builds it anew. The zap empties the table in place, as
      // the host's runtime does: killed between the new count and the cut,
      // it leaves the old records after the count, which readers that trust
      // the count never see and the check names; nothing else.
      const std::string faults = scn::table_faults("small");
      const bool records_after_count = faults.rfind("small.dbf: header: the file holds ", 0) == 0 &&
                                       faults.ends_with(" bytes after the 0 records its header counts\n") &&
                                       std::count(faults.begin(), faults.end(), '\n') == 1;
      if (!(op.in_place && records_after_count)) {
        EXPECT_EQ(faults, "") << op.name << ": killed at step " << steps;
      }
      if (file_exists("other.dbf")) {
        EXPECT_EQ(scn::table_faults("other"), "") << op.name << ": killed at step " << steps;
      }
      // The next pack takes away what the killed one left beside the table.
      ASSERT_TRUE(db::use("small", "", false)) << op.name << " " << steps;
      db::pack();
      db::index_on("code", "small01");
      db::close_all();
      EXPECT_EQ(strays(), std::vector<std::string>{}) << op.name << ": killed at step " << steps;
      EXPECT_EQ(scn::table_faults("small", {"small01"}), "") << op.name << ": killed at step " << steps;
      EXPECT_TRUE(log_.errors.empty()) << op.name << " " << steps << ": " << log_.summary();
      log_.clear();
    }
    EXPECT_GT(steps, 3) << op.name;
  }
}

}  // namespace

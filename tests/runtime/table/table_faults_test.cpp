// Writes that fail (a full disk, a rename refused): a write error for the
// program, and files that read as they did before.
#include <dirent.h>
#include <gtest/gtest.h>

#include <random>

#include "runtime/table/db.h"
#include "runtime/table/dbf_layout.h"
#include "runtime/table/file_io.h"
#include "runtime/table/table_support.h"
#include "support/integrity.h"

namespace db = rt::db;
namespace io = rt::db::io;
using tabletest::TableTest;

namespace {

class Faults : public TableTest {
 protected:
  // Clears the fault plan before the base teardown, so a test that stops at a failed ASSERT still
  // leaves no failures armed for cleanup or for the next test.
  void TearDown() override {
    io::clear_fault_plan();
    TableTest::TearDown();
  }
  // Builds "t" with rows records whose IPU_UID runs U1000, U1001, … and IPU_PA 100000000,
  // 100000001, …; make(50) ends at U1049. It also builds index i1 on ipu_uid and closes, so each
  // test starts from files on disk.
  [[nodiscard]] testing::AssertionResult make(int rows) {
    create_programme("t");
    // A false third argument opens the table exclusively; the last test passes !exclusive here to
    // choose the mode.
    if (!db::use("t", "", false)) return testing::AssertionFailure() << "t not opened";
    for (int i = 0; i < rows; ++i) {
      db::append_blank();
      db::put_str("IPU_UID", "U" + std::to_string(1000 + i));
      db::put_str("IPU_PA", std::to_string(100000000 + i));
    }
    db::index_on("ipu_uid", "i1");
    db::close();
    return testing::AssertionSuccess();
  }
  // With writes_before_failure at 0, the very next write fails; write_failures keeps its default.
  void disk_full_from_now() {
    io::FaultPlan plan;
    plan.writes_before_failure = 0;
    io::set_fault_plan(plan);
  }
  // Skips names starting with '.', which drops "." and "..". Comparing counts before and after
  // catches a new file left in the folder.
  int files_in_folder() {
    int n = 0;
    DIR* d = opendir(dir_.c_str());
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') ++n;
    closedir(d);
    return n;
  }
  // Two outside readers must agree on the record count, and table_faults must return an empty
  // string, meaning it found nothing wrong.
  void readable_with(long records) {
    const auto want = static_cast<size_t>(records);
    EXPECT_EQ(scn::read_dbf(path("t.dbf"), scn::DbfReader::python_dbf).records.size(), want);
    EXPECT_EQ(scn::read_dbf(path("t.dbf"), scn::DbfReader::dbfread, scn::DbfValues::stored).records.size(), want);
    EXPECT_EQ(scn::table_faults("t"), "");
  }
};

// Opened exclusively, the 30 appends are held back until commit, so the full disk first shows
// there. The error names t.dbf and allows a retry.
TEST_F(Faults, AFullDiskWhileAppendingLeavesTheTableAsItWas) {
  ASSERT_TRUE(make(50));
  std::string before = read_file("t.dbf");
  ASSERT_TRUE(db::use("t", "", false));
  db::set_index({"i1"});
  for (int i = 0; i < 30; ++i) {
    db::append_blank();
    db::put_str("IPU_UID", "N" + std::to_string(i));
  }
  disk_full_from_now();
  log_.clear();
  db::commit();
  ASSERT_TRUE(log_.has(rt::kErrWrite)) << log_.summary();
  EXPECT_EQ(log_.errors[0].filename, "t.dbf");
  EXPECT_TRUE(log_.errors[0].can_retry);
  EXPECT_EQ(log_.errors[0].os_code, 28);
  db::close();  // gives the held-back records up
  io::clear_fault_plan();
  readable_with(50);
  // The first eight bytes include the record count at offset 4, the offset the last test reads it
  // from, so equal bytes mean the count never moved past 50.
  EXPECT_EQ(read_file("t.dbf").substr(0, 8), before.substr(0, 8));
  ASSERT_TRUE(db::use("t", "", false));
  db::set_index({"i1"});
  EXPECT_EQ(db::reccount(), 50);
  // U1049 is make(50)'s last record; N0 was the first held-back append and must not be in the
  // index either.
  EXPECT_TRUE(db::seek("U1049"));
  EXPECT_FALSE(db::seek("N0"));
  db::close();
  EXPECT_EQ(scn::table_faults("t", {"i1"}), "") << "the index given up with the records";
}

// Opened shared, an append is written at once, so the failure comes from append_blank itself and
// the count stays at 10.
TEST_F(Faults, AFullDiskOnASharedAppendIsAWriteErrorAndNoRecord) {
  ASSERT_TRUE(make(10));
  ASSERT_TRUE(db::use("t"));
  disk_full_from_now();
  log_.clear();
  db::append_blank();
  EXPECT_TRUE(log_.has(rt::kErrWrite)) << log_.summary();
  io::clear_fault_plan();
  EXPECT_EQ(db::reccount(), 10);
  db::close();
  readable_with(10);
}

// One failure, and retries_left 1 lets the log answer the error with a retry once. The second try
// succeeds, so record 11 exists and is current.
TEST_F(Faults, RetryAfterTheDiskHasRoomAgain) {
  ASSERT_TRUE(make(10));
  ASSERT_TRUE(db::use("t"));
  io::FaultPlan plan;
  plan.writes_before_failure = 0;
  plan.write_failures = 1;
  io::set_fault_plan(plan);
  log_.clear();
  log_.retries_left = 1;
  db::append_blank();
  EXPECT_EQ(log_.count(rt::kErrWrite), 1);
  EXPECT_EQ(db::reccount(), 11);
  EXPECT_EQ(db::recno(), 11);
  db::close();
  readable_with(11);
}

// Record 3 is deleted and committed so that pack has real work. Deletion only marks the record,
// which is why the count stays 40 after each failed pack.
TEST_F(Faults, PackThatCannotFinishLeavesTheOldFileWhole) {
  ASSERT_TRUE(make(40));
  ASSERT_TRUE(db::use("t", "", false));
  db::go_to(3);
  db::delete_record();
  db::commit();
  std::string before = read_file("t.dbf");
  int files = files_in_folder();
  struct Case {
    const char* name;
    io::FaultPlan plan;
  } cases[3];
  cases[0].name = "rename refused";
  cases[0].plan.fail_rename = true;
  cases[1].name = "disk full while writing the new file";
  // One write is let through, so the second write of the new file fails.
  cases[1].plan.writes_before_failure = 1;
  cases[2].name = "flush refused";
  cases[2].plan.fail_sync = true;
  // The cases run one after another on the same open table. Each must leave it as it was, so every
  // case starts from the same bytes.
  for (const auto& c : cases) {
    io::set_fault_plan(c.plan);
    log_.clear();
    db::pack();
    io::clear_fault_plan();
    EXPECT_TRUE(log_.has(rt::kErrWrite)) << c.name << log_.summary();
    EXPECT_EQ(read_file("t.dbf"), before) << c.name;
    EXPECT_EQ(files_in_folder(), files) << c.name << ": a new file was left behind";
    EXPECT_EQ(db::reccount(), 40) << c.name;
  }
  // A zap with no fault plan shows the table still works after three failed packs.
  db::zap();
  EXPECT_EQ(db::reccount(), 0);
  db::close();
  readable_with(0);
}

// The first build of i2 fails. The same call then succeeds, and a seek on the last record's IPU_PA
// from make(20) lands on record 20, so the new i2 is complete and controls.
TEST_F(Faults, AnIndexThatCannotBeWrittenIsAWriteError) {
  ASSERT_TRUE(make(20));
  ASSERT_TRUE(db::use("t", "", false));
  disk_full_from_now();
  log_.clear();
  db::index_on("ipu_pa", "i2");
  EXPECT_TRUE(log_.has(rt::kErrWrite)) << log_.summary();
  io::clear_fault_plan();
  db::index_on("ipu_pa", "i2");
  EXPECT_TRUE(db::seek("100000019"));
  EXPECT_EQ(db::recno(), 20);
}

// Two indexes of a large table, sorted and written on threads of their
// own, when one write of the disk fails: that file is named in a write
// error and left as it was, the other is written whole; retried, both come
// out as separate builds make them.
TEST_F(Faults, OneFailedWriteOfIndexesBuiltSideBySide) {
  // Sixty thousand rows make the table large enough for the side-by-side build the test name
  // describes.
  create_programme("t");
  ASSERT_TRUE(db::use("t", "", false));
  // A fixed seed gives the same rows on every run, so whole files can be compared.
  std::mt19937 rng(4);
  auto rows = [&](int n) {
    for (int i = 0; i < n; ++i) {
      std::string pa = std::to_string(100000000 + rng() % 90000);
      // Each row goes to append_row as one concatenated string. With 500 and 90000 possible
      // values, keys repeat, so the indexes hold duplicates.
      db::append_row(std::to_string(2000000 + rng() % 500) + "01A" + pa + "1202304");
    }
  };
  rows(60000);
  const std::vector<db::IndexFile> both = {{"ipu_cmp + ipu_uid + ipu_pa", "a"}, {"ipu_pa + ipu_uid", "b"}};
  db::index_on(both);
  // Adding rows after a and b are built means the next build of a and b must differ from old_a and
  // old_b. sa and sb, built one at a time over all the rows, are the reference.
  rows(5000);
  db::index_on("ipu_cmp + ipu_uid + ipu_pa", "sa");
  db::index_on("ipu_pa + ipu_uid", "sb");
  const std::string old_a = read_file("a.ntx"), old_b = read_file("b.ntx");
  // A file built anew carries on the version counter of the one it replaces.
  auto next_version = [](std::string bytes, const std::string& of) {
    bytes[2] = static_cast<char>(of[2] + 1);
    bytes[3] = of[3];
    return bytes;
  };
  const std::string want_a = next_version(read_file("sa.ntx"), old_a),
                    want_b = next_version(read_file("sb.ntx"), old_b);

  io::FaultPlan plan;
  plan.writes_before_failure = 0;
  plan.write_failures = 1;
  io::set_fault_plan(plan);
  log_.clear();
  // Exactly one write fails during the joint build. Only the file it belonged to is named, and
  // that file keeps its old bytes.
  db::index_on(both);
  io::clear_fault_plan();
  ASSERT_EQ(log_.count(rt::kErrWrite), 1) << log_.summary();
  const std::string failed = log_.errors[0].filename;
  ASSERT_TRUE(failed == "a.ntx" || failed == "b.ntx") << failed;
  EXPECT_EQ(read_file(failed), failed == "a.ntx" ? old_a : old_b);
  EXPECT_EQ(read_file(failed == "a.ntx" ? "b.ntx" : "a.ntx"), failed == "a.ntx" ? want_b : want_a);
  // The file that was written is open and controls.
  EXPECT_EQ(db::index_key(), failed == "a.ntx" ? "ipu_pa + ipu_uid" : "ipu_cmp + ipu_uid + ipu_pa");
  db::close();
  int status = 0;
  // The old file that was kept must still walk to a non-empty result with status 0.
  EXPECT_FALSE(scn::index_walk(path(failed), &status).empty());
  EXPECT_EQ(status, 0);

  // Again, and the user retries.
  ASSERT_TRUE(db::use("t", "", false));
  // Rebuilding both first gives a baseline over the current rows. After the retried build, each
  // file should equal that baseline with its counter raised by one.
  db::index_on(both);
  const std::string now_a = read_file("a.ntx"), now_b = read_file("b.ntx");
  io::set_fault_plan(plan);
  log_.clear();
  log_.retries_left = 1;
  db::index_on(both);
  io::clear_fault_plan();
  EXPECT_EQ(log_.count(rt::kErrWrite), 1) << log_.summary();
  // Order 1 with b's expression as index 2 shows that after the retry both files are open in the
  // order given, and a controls.
  EXPECT_EQ(db::order(), 1);
  EXPECT_EQ(db::index_key(2), "ipu_pa + ipu_uid");
  db::close();
  EXPECT_EQ(read_file("a.ntx"), next_version(now_a, now_a));
  EXPECT_EQ(read_file("b.ntx"), next_version(now_b, now_b));
  EXPECT_EQ(scn::table_faults("t", {"a", "b"}), "");
}

TEST_F(Faults, ReadFailuresAreReadErrors) {
  ASSERT_TRUE(make(20));
  ASSERT_TRUE(db::use("t"));
  io::FaultPlan plan;
  // The first read fails; afterwards, with no plan, go_bottom reaches record 20.
  plan.reads_before_failure = 0;
  io::set_fault_plan(plan);
  log_.clear();
  db::go_bottom();
  EXPECT_TRUE(log_.has(rt::kErrRead)) << log_.summary();
  EXPECT_EQ(log_.errors[0].os_code, 5);
  io::clear_fault_plan();
  db::go_bottom();
  EXPECT_EQ(db::recno(), 20);
}

// Covers all four combinations of index or record order with forward or backward. Two reads
// succeed after positioning, then reads fail.
TEST_F(Faults, AWalkWhoseReadsFailEndsAtAnEnd) {
  ASSERT_TRUE(make(20));
  struct Case {
    const char* name;
    bool indexed;
    bool forward;
  } cases[] = {
      {"record order, forward", false, true},
      {"record order, backward", false, false},
      {"index order, forward", true, true},
      {"index order, backward", true, false},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(db::use("t"));
    if (c.indexed) db::set_index({"i1"});
    c.forward ? db::go_top() : db::go_bottom();
    io::FaultPlan plan;
    plan.reads_before_failure = 2;
    io::set_fault_plan(plan);
    log_.clear();
    // The error is let go every time; the walk must end all the same.
    int steps = 0;
    // The cap of 100 turns a walk that never ends into a failed EXPECT_LT instead of a hang.
    while (!(c.forward ? db::eof() : db::bof()) && steps < 100) {
      db::skip(c.forward ? 1 : -1);
      ++steps;
    }
    io::clear_fault_plan();
    EXPECT_LT(steps, 20) << c.name;
    // Whatever the direction, a failed walk ends at eof. bof is set as well only when walking
    // backward.
    EXPECT_TRUE(db::eof()) << c.name;
    EXPECT_EQ(db::bof(), !c.forward) << c.name;
    // The walk ends at the first failure, so only one read error is logged.
    EXPECT_EQ(log_.count(rt::kErrRead), 1) << c.name << log_.summary();
    db::close();
  }
}

// A walk of many steps as one operation: where a loop of skips stops, and
// after a failed read retried, on from where it failed: no record twice,
// none left out.
TEST_F(Faults, AWalkWhileAConditionHoldsStopsWhereSkipsWouldAndRetriesOn) {
  ASSERT_TRUE(make(20));
  ASSERT_TRUE(db::use("t"));
  db::set_index({"i1"});
  // The predicate holds while the current IPU_UID compares as a string no greater than last.
  // "U9999" is past every key, so that walk runs to the end.
  auto until = [](const char* last) { return [last] { return db::str("IPU_UID") <= last; }; };
  // Against the loop of skips, from a few places and to a few ends.
  for (const char* from : {"U1000", "U1007", "U1019"}) {
    for (const char* last : {"U1000", "U1010", "U1019", "U9999"}) {
      std::vector<long> looped, walked;
      db::seek(from);
      // This reference loop records each record visited and where the pointer stops: the first
      // record failing the condition, or eof.
      for (auto more = until(last); !db::eof() && more(); db::skip(1)) looped.push_back(db::recno());
      const long loop_end = db::recno();
      db::seek(from);
      // walk_while must visit the same records in the same order and leave the pointer at the same
      // place.
      db::walk_while(until(last), [&] { walked.push_back(db::recno()); });
      EXPECT_EQ(walked, looped) << from << " to " << last;
      EXPECT_EQ(db::recno(), loop_end) << from << " to " << last;
    }
  }
  // A read that fails on the way, retried once.
  db::go_top();
  io::FaultPlan plan;
  // Five reads succeed, the sixth fails once, and the retry continues. UIDs were appended in
  // ascending order, so i1 order equals record order 1 to 20, and any record repeated or skipped
  // shows in the comparison.
  plan.reads_before_failure = 5;
  plan.read_failures = 1;
  io::set_fault_plan(plan);
  log_.clear();
  log_.retries_left = 1;
  std::vector<long> walked;
  db::walk_while([] { return true; }, [&] { walked.push_back(db::recno()); });
  io::clear_fault_plan();
  EXPECT_EQ(log_.count(rt::kErrRead), 1) << log_.summary();
  std::vector<long> every(20);
  for (long r = 1; r <= 20; ++r) every[static_cast<size_t>(r - 1)] = r;
  EXPECT_EQ(walked, every);
  EXPECT_TRUE(db::eof());
}

TEST_F(Faults, ASeekWhoseReadsFailFindsNothing) {
  ASSERT_TRUE(make(20));
  ASSERT_TRUE(db::use("t"));
  db::set_index({"i1"});
  db::go_top();
  io::FaultPlan plan;
  plan.reads_before_failure = 0;
  io::set_fault_plan(plan);
  log_.clear();
  // With every read failing, the seek finds nothing and leaves the table at eof with found false.
  EXPECT_FALSE(db::seek("U1005"));
  io::clear_fault_plan();
  EXPECT_TRUE(log_.has(rt::kErrRead));
  EXPECT_TRUE(db::eof());
  EXPECT_FALSE(db::found());
}

TEST_F(Faults, AFailedAppendLeavesNoBytesPastTheCount) {
  // A write that fails once, at each step of an append in turn: the record,
  // its end byte, the count.
  for (bool exclusive : {false, true}) {
    // Each pass remakes the table and lets before_failure writes through before one failure. The
    // loop ends at the first pass where nothing fails, which means the appends needed no more
    // writes than that, and it is capped at 100.
    for (long before_failure = 0;; ++before_failure) {
      ASSERT_TRUE(make(50));
      const std::string table = read_file("t.dbf");
      ASSERT_TRUE(db::use("t", "", !exclusive));
      io::FaultPlan plan;
      plan.writes_before_failure = before_failure;
      plan.write_failures = 1;
      io::set_fault_plan(plan);
      log_.clear();
      // Appending stops at the first write error, so the table is checked in the state the failure
      // left. Shared mode writes three records straight away; exclusive mode holds thirty until
      // commit.
      for (int i = 0; i < (exclusive ? 30 : 3) && !log_.has(rt::kErrWrite); ++i) {
        db::append_blank();
        db::put_str("IPU_UID", "N" + std::to_string(i));
      }
      db::commit();
      const bool failed = log_.has(rt::kErrWrite);
      // The single failure is used up, so this second commit writes the held-back records.
      if (failed && exclusive) {
        // Nothing was written: every record held back goes out again.
        EXPECT_EQ(read_file("t.dbf"), table) << before_failure;
        db::commit();
      }
      db::close();
      io::clear_fault_plan();
      const std::string now = read_file("t.dbf");
      // The record count is read from offset 4 of the file's header.
      const uint32_t count = rt::db::get_u32(reinterpret_cast<const uint8_t*>(now.data() + 4));
      // For a count of 50 this is 32 + 512 + 1 + 5900 + 1 = 6446 bytes; any byte past the counted
      // records would make the file longer.
      EXPECT_EQ(now.size(), 32u + 16 * 32 + 1 + count * 118u + 1) << exclusive << " " << before_failure;
      EXPECT_EQ(scn::table_faults("t"), "") << exclusive << " " << before_failure;
      // The two outside readers are run only on the pass that let one write through.
      if (before_failure == 1) readable_with(count);
      if (!failed) break;
      ASSERT_LT(before_failure, 100);
    }
  }
}

}  // namespace

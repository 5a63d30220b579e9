// Two stations on one folder: two opens in one process (their locks are
// open-file-description locks, so they conflict as two stations would) and
// two processes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>

#include "runtime/table/db.h"
#include "runtime/table/table_support.h"
#include "support/integrity.h"
#include "support/station.h"

namespace db = rt::db;
using tabletest::TableTest;

namespace {

// Checks how stations sharing one table's files see each other: exclusive and shared opens,
// whole-table and record locks, and writes refused without a lock. It also checks that changes are
// held back until the writer unlocks, and that records and pages are read again once a lock is
// granted. In one process, the two stations are two opens of mab, in areas 1 and 2 with aliases A
// and B, set up by make_table and open_both. A host station writing raw bytes and forked child
// processes act as further writers. The child processes order their steps through one-byte pipe
// messages, and the parent then checks the files with independent readers and the index walker.
class Stations : public TableTest {
 protected:
  // Builds 20 records: IPU_UID runs U101 to U120, and IPU_PA covers P200 to P219 as 200 + (i*7)
  // mod 20. IPU_QT_O equals the record number. Both indexes follow, and the table is closed so
  // each test opens it afresh.
  [[nodiscard]] testing::AssertionResult make_table() {
    create_programme("mab");
    if (!db::use("mab", "", false)) return testing::AssertionFailure() << "mab not opened";
    for (int i = 1; i <= 20; ++i) {
      db::append_blank();
      db::put_str("IPU_UID", "U" + std::to_string(100 + i));
      db::put_str("IPU_PA", "P" + std::to_string(200 + (i * 7) % 20));
      db::put_num("IPU_QT_O", i);
    }
    db::index_on("ipu_uid + ipu_pa", "inmab01");
    db::index_on("ipu_pa", "inmab02");
    db::close();
    return testing::AssertionSuccess();
  }
  // Station 1 in area 1 (alias A), station 2 in area 2 (alias B).
  [[nodiscard]] testing::AssertionResult open_both(bool with_indexes = true) {
    // Both opens use use's default mode, which the open tests below show to be shared. Each area
    // opens both indexes, with inmab01 in control.
    db::select(1);
    if (!db::use("mab", "A")) return testing::AssertionFailure() << "mab not opened as A";
    if (with_indexes) db::set_index({"inmab01", "inmab02"});
    db::select(2);
    if (!db::use("mab", "B")) return testing::AssertionFailure() << "mab not opened as B";
    if (with_indexes) db::set_index({"inmab01", "inmab02"});
    return testing::AssertionSuccess();
  }
};

TEST_F(Stations, ExclusiveAndSharedOpensRefuseEachOther) {
  ASSERT_TRUE(make_table());
  db::select(1);
  ASSERT_TRUE(db::use("mab", "A", false));
  db::select(2);
  log_.clear();
  // While A has the table exclusively, B's shared and exclusive opens are each refused with
  // kErrOpen naming mab.dbf.
  EXPECT_FALSE(db::use("mab", "B"));
  EXPECT_FALSE(db::use("mab", "B", false));
  EXPECT_EQ(log_.count(rt::kErrOpen), 2);
  EXPECT_EQ(log_.errors[0].filename, "mab.dbf");
  db::select(1);
  db::close();
  db::select(2);
  ASSERT_TRUE(db::use("mab", "B"));
  db::select(3);
  log_.clear();
  // A shared open held by B refuses an exclusive open but admits another shared one.
  EXPECT_FALSE(db::use("mab", "C", false));
  EXPECT_TRUE(log_.has(rt::kErrOpen));
  EXPECT_TRUE(db::use("mab", "C"));
  db::select(2);
  db::close();
  db::select(3);
  db::close();
  db::select(1);
  // Once every other open is closed, an exclusive open succeeds again.
  EXPECT_TRUE(db::use("mab", "A", false));
}

TEST_F(Stations, WholeTableLocksConflictAndAreReleased) {
  ASSERT_TRUE(make_table());
  ASSERT_TRUE(open_both());
  db::select("A");
  EXPECT_TRUE(db::flock());
  EXPECT_TRUE(db::flock());  // held already
  db::select("B");
  EXPECT_FALSE(db::flock());
  db::select("A");
  db::unlock();
  db::select("B");
  EXPECT_TRUE(db::flock());
  db::select("A");
  EXPECT_FALSE(db::flock());
  // unlock_all releases the locks in every area, B's included, so A's next flock succeeds.
  db::unlock_all();
  EXPECT_TRUE(db::flock());
  db::close();  // closing releases
  db::select("B");
  EXPECT_TRUE(db::flock());
}

TEST_F(Stations, ExclusiveOpenIsLockedAtOnce) {
  ASSERT_TRUE(make_table());
  ASSERT_TRUE(db::use("mab", "", false));
  // An exclusive open counts as holding the whole-table lock, so flock answers true at once.
  EXPECT_TRUE(db::flock());
  db::go_top();
  db::put_str("NMEUSU", "x");  // no lock needed
  EXPECT_TRUE(log_.errors.empty()) << log_.summary();
}

TEST_F(Stations, WritesNeedALock) {
  ASSERT_TRUE(make_table());
  ASSERT_TRUE(open_both());
  db::select("A");
  db::go_top();
  log_.clear();
  // With no lock held, the write and the deletion are each refused with kErrLocked, and the record
  // keeps its blank value.
  db::put_str("NMEUSU", "nobody");
  db::delete_record();
  EXPECT_EQ(log_.count(rt::kErrLocked), 2);
  EXPECT_EQ(db::str("NMEUSU"), std::string(20, ' '));
  EXPECT_TRUE(db::rlock());
  db::put_str("NMEUSU", "record lock");
  log_.clear();
  db::select("B");
  EXPECT_FALSE(db::flock());  // a record lock lies inside the table range
  // B's go_top reaches the same first record in inmab01 order, which A has locked, while the next
  // record is free.
  db::go_top();
  EXPECT_FALSE(db::rlock());
  db::skip();
  EXPECT_TRUE(db::rlock());
  db::unlock();
  db::select("A");
  db::unlock();
  db::select("B");
  db::go_top();
  // After both stations unlock, B reads A's write, padded to the field's 20 characters.
  EXPECT_EQ(db::str("NMEUSU"), "record lock         ");
}

// A record lock lets its station write that record alone: a change to an
// unlocked neighbour is refused and never reaches the file.
TEST_F(Stations, ARecordLockCoversThatRecordAlone) {
  ASSERT_TRUE(make_table());
  ASSERT_TRUE(open_both());
  db::select("A");
  // Order 0 is record order, so the skip from record 3 reaches record 4.
  db::set_order(0);
  db::go_to(3);
  ASSERT_TRUE(db::rlock());
  db::put_str("NMEUSU", "locked");
  db::skip();
  ASSERT_EQ(db::recno(), 4);
  log_.clear();
  db::put_str("NMEUSU", "neighbour");
  db::put_num("IPU_QT_O", 99);
  db::delete_record();
  // All three changes to record 4 are refused, and the record keeps its values: a blank name and
  // quantity 4 from make_table.
  EXPECT_EQ(log_.count(rt::kErrLocked), 3) << log_.summary();
  EXPECT_EQ(db::str("NMEUSU"), std::string(20, ' '));
  EXPECT_EQ(db::num("IPU_QT_O"), 4);
  EXPECT_FALSE(db::deleted());
  db::unlock();
  db::close_all();
  // read_dbf counts records from 0, so index 2 is record 3 and index 3 is record 4, and its text
  // carries no trailing blanks.
  const scn::DbfTable rows = scn::read_dbf(path("mab.dbf"), scn::DbfReader::python_dbf);
  ASSERT_EQ(rows.records.size(), 20u);
  EXPECT_EQ(rows.at(2, "NMEUSU"), "locked");
  EXPECT_EQ(rows.at(3, "NMEUSU"), "");
  EXPECT_EQ(rows.at(3, "IPU_QT_O"), "4");
  EXPECT_FALSE(rows.records[3].deleted);
}

// A station that locks the record it stands on reads it again: what
// another station wrote there since shows, and a field this station then
// writes keeps the other's change.
TEST_F(Stations, ALockedRecordIsReadAgainSoNoChangeIsLost) {
  int at = 1;  // NMEUSU's place in the record, after the deletion flag
  // Adding the widths of the fields before NMEUSU gives the byte offset at which the host station
  // writes.
  for (const auto& f : tabletest::programme_fields()) {
    if (f.name == "NMEUSU") break;
    at += f.len;
  }
  struct Case {
    const char* name;
    bool host;  // the other station is the host's, else this program's other open
  } cases[] = {{"this program's other open", false}, {"a host station", true}};
  for (const Case& c : cases) {
    // Each case builds the table afresh, since the previous case closed every area.
    ASSERT_TRUE(make_table());
    ASSERT_TRUE(open_both());
    db::select("A");
    db::go_to(5);
    // A reads record 5 first, so it has the blank value before the other station writes.
    ASSERT_EQ(db::str("NMEUSU"), std::string(20, ' '));
    const std::string theirs = std::string(c.host ? "HOST" : "STATION B") + " CHANGE";
    if (c.host) {
      scn::HostStation host;
      ASSERT_TRUE(host.open({path("mab.dbf")}, false));
      // The host writes the full 20-byte field at NMEUSU's offset in record 5.
      ASSERT_TRUE(host.write_record(5, at, theirs + std::string(20 - theirs.size(), ' ')));
      host.unlock();
      host.close();
    } else {
      db::select("B");
      db::go_to(5);
      ASSERT_TRUE(db::rlock());
      // B writes under its own record lock, then commits and unlocks.
      db::put_str("NMEUSU", theirs);
      db::commit();
      db::unlock();
      db::select("A");
    }
    // A locks the record without moving off it.
    ASSERT_TRUE(db::rlock()) << c.name;
    EXPECT_EQ(db::str("NMEUSU"), theirs + std::string(20 - theirs.size(), ' ')) << c.name;
    // Writing another field must not put A's earlier copy of NMEUSU back, and the file check below
    // shows that both changes are there.
    db::put_num("IPU_QT_O", 55);
    db::unlock();
    db::close_all();
    EXPECT_TRUE(log_.errors.empty()) << c.name << log_.summary();
    const scn::DbfTable rows = scn::read_dbf(path("mab.dbf"), scn::DbfReader::python_dbf);
    ASSERT_EQ(rows.records.size(), 20u) << c.name;
    EXPECT_EQ(rows.at(4, "NMEUSU"), theirs) << c.name;
    EXPECT_EQ(rows.at(4, "IPU_QT_O"), "55") << c.name;
  }
}

TEST_F(Stations, AppendIsRefusedWhileAnotherHoldsTheTable) {
  ASSERT_TRUE(make_table());
  ASSERT_TRUE(open_both());
  db::select("A");
  ASSERT_TRUE(db::flock());
  db::select("B");
  log_.clear();
  // A's whole-table lock makes B's append fail with kErrAppendLock. The error allows a default,
  // neterr reports it, and no record is added.
  db::append_blank();
  ASSERT_TRUE(log_.has(rt::kErrAppendLock));
  EXPECT_TRUE(log_.errors[0].can_default);
  EXPECT_TRUE(db::neterr());
  EXPECT_EQ(db::reccount(), 20);
  db::select("A");
  db::unlock();
  db::select("B");
  log_.clear();
  db::append_blank();
  EXPECT_FALSE(db::neterr());
  EXPECT_TRUE(log_.errors.empty()) << log_.summary();
  // Once A unlocks, the append succeeds as record 21.
  EXPECT_EQ(db::recno(), 21);
  db::put_str("IPU_UID", "U000");  // the append left the record locked
  db::unlock();
  db::select("A");
  EXPECT_EQ(db::reccount(), 21);
  // A sees the new record and finds it through inmab01, whose key starts with IPU_UID.
  EXPECT_TRUE(db::seek("U000"));
  EXPECT_EQ(db::recno(), 21);
}

TEST_F(Stations, ChangesShowOnceTheWriterReleasesItsLock) {
  ASSERT_TRUE(make_table());
  ASSERT_TRUE(open_both());
  db::select("A");
  ASSERT_TRUE(db::flock());
  // Under A's lock, the 50 appends and the change of U105 (record 5) to Z105 are held back.
  for (int i = 0; i < 50; ++i) {
    db::append_blank();
    db::put_str("IPU_UID", "N" + std::to_string(i));
    db::put_str("IPU_PA", "Q" + std::to_string(i));
  }
  ASSERT_TRUE(db::seek("U105"));
  db::put_str("IPU_UID", "Z105");
  db::select("B");
  // Held back while A holds the lock: B still sees the table as it was.
  EXPECT_EQ(db::reccount(), 20);
  EXPECT_TRUE(db::seek("U105"));
  db::select("A");
  db::unlock();
  db::select("B");
  // Unlocking writes them all: 20 + 50 = 70 records, Z105 at record 5, and N49, the last append,
  // at record 70.
  EXPECT_EQ(db::reccount(), 70);
  EXPECT_FALSE(db::seek("U105"));
  EXPECT_TRUE(db::seek("Z105"));
  EXPECT_EQ(db::recno(), 5);
  EXPECT_TRUE(db::seek("N49"));
  EXPECT_EQ(db::recno(), 70);
  // Order 2 is inmab02 on IPU_PA. Q17 is the eighteenth append, so it is record 20 + 18 = 38.
  db::set_order(2);
  EXPECT_TRUE(db::seek("Q17"));
  EXPECT_EQ(db::recno(), 38);
}

TEST_F(Stations, NoStaleCacheAfterALockIsGranted) {
  ASSERT_TRUE(make_table());
  ASSERT_TRUE(open_both());
  // B reads under its lock: pages and records come into its caches.
  db::select("B");
  ASSERT_TRUE(db::flock());
  ASSERT_TRUE(db::seek("U110"));
  long before = db::recno();
  // Record 10 is U110, with quantity 10 from make_table.
  EXPECT_EQ(db::num("IPU_QT_O"), 10);
  db::unlock();
  // A changes keys and values, splitting pages with many new keys.
  db::select("A");
  ASSERT_TRUE(db::flock());
  ASSERT_TRUE(db::seek("U110"));
  db::put_num("IPU_QT_O", 999);
  // The key change moves the record within inmab01, and the 300 appends split the pages B read.
  db::put_str("IPU_UID", "U000");
  for (int i = 0; i < 300; ++i) {
    db::append_blank();
    db::put_str("IPU_UID", "V11" + std::to_string(i));
  }
  db::unlock();
  // B locks again and must see all of it.
  db::select("B");
  ASSERT_TRUE(db::flock());
  // B's lookups must come from the file. The old key is gone, the new key leads to the same record
  // with the new value, and a walk in index order counts all 20 + 300 records.
  EXPECT_FALSE(db::seek("U110"));
  ASSERT_TRUE(db::seek("U000"));
  EXPECT_EQ(db::recno(), before);
  EXPECT_EQ(db::num("IPU_QT_O"), 999);
  EXPECT_EQ(db::reccount(), 320);
  long n = 0;
  for (db::go_top(); !db::eof(); db::skip()) ++n;
  EXPECT_EQ(n, 320);
  db::unlock();
  EXPECT_TRUE(log_.errors.empty()) << log_.summary();
}

TEST_F(Stations, AnIndexInUseCannotBeWrittenAnew) {
  ASSERT_TRUE(make_table());
  ASSERT_TRUE(open_both());
  db::select("A");
  log_.clear();
  // A cannot build inmab02 afresh while B has it open, and kErrCreate names the index file.
  db::index_on("ipu_pa", "inmab02");
  ASSERT_TRUE(log_.has(rt::kErrCreate));
  EXPECT_EQ(log_.errors[0].filename, "inmab02.ntx");
}

// ---- Two processes ----------------------------------------------------------

// A child process: runs body and exits with its answer (0 good).
pid_t spawn(const std::function<int()>& body) {
  // Only the child runs body, and an exception gives exit code 3. _exit skips atexit handlers and
  // stdio flushing, so buffers inherited from the parent are not written twice.
  pid_t pid = fork();
  if (pid == 0) {
    int rc = 1;
    try {
      rc = body();
    } catch (...) {
      rc = 3;
    }
    _exit(rc);
  }
  return pid;
}

int wait_child(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  // A child that did not exit normally, such as one killed by a signal, gives 100.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

void signal_pipe(int fd) {
  char c = 1;
  // One byte means one step is done. A failed write ends the process with code 7.
  if (write(fd, &c, 1) != 1) _exit(7);
}

void wait_pipe(int fd) {
  char c;
  // Blocks until the other side writes its byte. A failed read ends the process with code 8.
  if (read(fd, &c, 1) != 1) _exit(8);
}

TEST_F(Stations, AnotherProcessHoldsTheTableThenReleasesIt) {
  ASSERT_TRUE(make_table());
  int to_parent[2], to_child[2];
  ASSERT_EQ(pipe(to_parent), 0);
  ASSERT_EQ(pipe(to_child), 0);
  pid_t child = spawn([&] {
    // The child answers every error with a default-constructed ErrorAnswer.
    rt::set_error_handler([](const rt::ErrorRecord&) { return rt::ErrorAnswer{}; });
    if (!db::use("mab", "M")) return 10;
    db::set_index({"inmab01", "inmab02"});
    if (!db::flock()) return 11;
    for (int i = 0; i < 100; ++i) {
      db::append_blank();
      db::put_str("IPU_UID", "C" + std::to_string(1000 + i));
    }
    // The child tells the parent it holds the lock with its 100 appends held back. It then waits
    // once before unlocking and again before closing.
    signal_pipe(to_parent[1]);
    wait_pipe(to_child[0]);
    db::unlock_all();
    signal_pipe(to_parent[1]);
    wait_pipe(to_child[0]);
    db::close_all();
    return 0;
  });
  wait_pipe(to_parent[0]);
  log_.clear();
  EXPECT_FALSE(db::use("mab", "M", false));  // the other process has it open
  EXPECT_TRUE(log_.has(rt::kErrOpen));
  ASSERT_TRUE(db::use("mab", "M"));
  db::set_index({"inmab01", "inmab02"});
  // The child's whole-table lock refuses the parent's flock and append, and its 100 appends do not
  // show yet.
  EXPECT_FALSE(db::flock());
  log_.clear();
  db::append_blank();
  EXPECT_TRUE(log_.has(rt::kErrAppendLock));
  EXPECT_EQ(db::reccount(), 20);
  signal_pipe(to_child[1]);
  wait_pipe(to_parent[0]);
  // After the child's unlock_all, the parent's lock is granted and it sees 120 records, with C1099
  // last.
  EXPECT_TRUE(db::flock());
  EXPECT_EQ(db::reccount(), 120);
  EXPECT_TRUE(db::seek("C1099"));
  EXPECT_EQ(db::recno(), 120);
  db::unlock();
  // The second message lets the child close its table and exit with 0.
  signal_pipe(to_child[1]);
  EXPECT_EQ(wait_child(child), 0);
  // An exclusive open is refused while another process has it open, and
  // granted once it closed it.
  db::close();
  EXPECT_TRUE(db::use("mab", "M", false));
}

// Several processes append at once, each under the append lock only; every
// record arrives once and both indexes stay exact.
TEST_F(Stations, ConcurrentAppendsUnderTheAppendLock) {
  ASSERT_TRUE(make_table());
  // Four children append 150 records each to the 20 from make_table, 620 in all.
  constexpr int kChildren = 4, kEach = 150;
  std::vector<pid_t> kids;
  for (int c = 0; c < kChildren; ++c) {
    kids.push_back(spawn([c] {
      int refused = 0;
      // A refused append lock is answered with Retry, so append_blank tries again rather than
      // failing.
      rt::set_error_handler([&](const rt::ErrorRecord& e) {
        if (e.gen_code == rt::kErrAppendLock) {
          ++refused;
          return rt::ErrorAnswer{rt::ErrorAction::Retry, 0};
        }
        return rt::ErrorAnswer{};
      });
      if (!db::use("mab", "M")) return 10;
      db::set_index({"inmab01", "inmab02"});
      for (int i = 0; i < kEach; ++i) {
        db::append_blank();
        db::put_str("IPU_UID", "K" + std::to_string(c));
        db::put_str("IPU_PA", std::to_string(100000 + i));
        // Unlocking releases the record lock the append leaves, so the other children are not held
        // off.
        db::unlock();
      }
      db::close_all();
      return 0;
    }));
  }
  for (pid_t k : kids) EXPECT_EQ(wait_child(k), 0);
  ASSERT_TRUE(db::use("mab", "M", false));
  EXPECT_EQ(db::reccount(), 20 + kChildren * kEach);
  // Keys are read from the file in record order for both indexes: IPU_UID + IPU_PA for inmab01,
  // and IPU_PA alone for inmab02.
  std::map<long, std::pair<std::string, std::string>> keys;
  for (long r = 1; r <= db::reccount(); ++r) {
    db::go_to(r);
    keys[r] = {db::str("IPU_UID") + db::str("IPU_PA"), db::str("IPU_PA")};
  }
  db::close();
  for (int which = 0; which < 2; ++which) {
    std::vector<std::pair<std::string, long>> want;
    for (const auto& [r, k] : keys) want.emplace_back(which == 0 ? k.first : k.second, r);
    // The children write the same IPU_PA values, so inmab02 holds four equal keys for each value,
    // and want orders them by record number.
    std::sort(want.begin(), want.end());
    int status = 0;
    auto got = scn::index_walk(path(which == 0 ? "inmab01.ntx" : "inmab02.ntx"), &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(scn::ties_in_record_order(got), want) << "index " << which + 1;
  }
  EXPECT_EQ(scn::read_dbf(path("mab.dbf"), scn::DbfReader::python_dbf).records.size(),
            static_cast<size_t>(20 + kChildren * kEach));
  // The integrity check must report nothing for the table and both of its indexes.
  EXPECT_EQ(scn::table_faults("mab", {"inmab01", "inmab02"}), "");
}

}  // namespace

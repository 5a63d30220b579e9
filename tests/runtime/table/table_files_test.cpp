// Files that are not what the open took them for: a table or index file
// that another program replaced or removed while it was open, and files
// that refuse writing. Nothing is written into either; the error names the
// file and says why.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>

#include "runtime/table/db.h"
#include "runtime/table/file_io.h"
#include "runtime/table/table_support.h"
#include "runtime/text/strings.h"

namespace db = rt::db;
namespace io = rt::db::io;
namespace sfs = std::filesystem;
using tabletest::TableTest;

namespace {

// Sub-codes that raised() filters on: the first is checked after a file is replaced or removed
// while open, the second after a change to a file the fault plan marks read-only.
constexpr int kReplaced = 1012;
constexpr int kReadOnly = 1035;

class Files : public TableTest {
 protected:
  // Clears any read-only fault plan before the base teardown, so a plan left by a test that
  // stopped at a failed assertion does not carry into the next test.
  void TearDown() override {
    io::clear_fault_plan();
    TableTest::TearDown();
  }
  // Builds t with five records keyed U100/P200 to U104/P204, indexes them into i1 on uid plus pa,
  // and closes it, so each loop pass starts from fresh files; returning an AssertionResult lets
  // callers stop with ASSERT_TRUE.
  [[nodiscard]] testing::AssertionResult make() {
    create_programme("t");
    if (!db::use("t", "", false)) return testing::AssertionFailure() << "t not opened";
    for (int i = 0; i < 5; ++i) {
      db::append_blank();
      db::put_str("IPU_UID", "U" + std::to_string(100 + i));
      db::put_str("IPU_PA", "P" + std::to_string(200 + i));
    }
    db::index_on("ipu_uid + ipu_pa", "i1");
    db::close();
    return testing::AssertionSuccess();
  }
  // Opens t with its index, shared or not.
  [[nodiscard]] testing::AssertionResult open(bool shared) {
    if (!db::use("t", "", shared)) return testing::AssertionFailure() << "t not opened";
    db::set_index({"i1"});
    // With i1 controlling, go_top lands on the lowest key, U100P200.
    db::go_top();
    return testing::AssertionSuccess();
  }
  // The errors of this sub-code, as raised.
  std::vector<rt::ErrorRecord> raised(int sub_code) const {
    // Keeps the raised order and drops other sub-codes, so a test can demand exactly one error of
    // its kind among any others logged.
    std::vector<rt::ErrorRecord> out;
    for (const auto& e : log_.errors)
      if (e.sub_code == sub_code) out.push_back(e);
    return out;
  }
};

// What the program does with a table open. `before` runs before the other
// program's replacement, `after` after it.
struct Work {
  const char* what;
  // True opens t shared, where the changes here take a lock; false opens it exclusively, where
  // they go out at the close.
  bool shared;
  std::function<void()> before, after;
};

const std::vector<Work>& works() {
  // The first three works make and write their change after the replacement; the last two make it
  // before and only write it out through unlock or close, so the check must also hold for changes
  // made while the old file was still in place.
  static const std::vector<Work> w{
      {"whole-table lock, then a change", true, [] {},
       [] {
         db::flock();
         db::put_str("IPU_UID", "CHANGED");
         db::unlock();
       }},
      {"append without the table lock", true, [] {}, [] { db::append_blank(); }},
      {"record lock, then a change", true, [] {},
       [] {
         db::rlock();
         db::put_str("IPU_UID", "CHANGED");
         db::unlock();
       }},
      {"locked before, changes written at the release", true,
       [] {
         db::flock();
         db::put_str("IPU_UID", "CHANGED");
         db::append_blank();
       },
       [] { db::unlock(); }},
      {"exclusive open, changes written at the close", false,
       [] {
         db::put_str("IPU_UID", "CHANGED");
         db::append_blank();
       },
       [] { db::close(); }},
  };
  return w;
}

TEST_F(Files, ATableOrIndexReplacedWhileOpenGetsNothingAndIsNamed) {
  struct Other {
    const char* what;
    const char* file;
    bool removed;
  };
  const Other others[] = {
      {"a copy renamed over the table", "t.dbf", false},
      {"the table removed", "t.dbf", true},
      {"a copy renamed over the index", "i1.ntx", false},
      {"the index removed", "i1.ntx", true},
  };
  // Four kinds of replacement times five works gives twenty passes, each rebuilding t through
  // make().
  for (const auto& o : others) {
    for (const auto& w : works()) {
      SCOPED_TRACE(std::string(o.what) + ", " + w.what);
      ASSERT_TRUE(make());
      ASSERT_TRUE(open(w.shared));
      w.before();
      // Snapshots are taken after before() and before the replacement; both files must still hold
      // exactly these bytes once the error is raised.
      const std::string table = read_file("t.dbf"), index = read_file("i1.ntx");
      // The old file stays reachable here: nothing may reach it either.
      ASSERT_EQ(::link(path(o.file).c_str(), path("old").c_str()), 0);
      // A renamed copy has the same bytes under the same name, so only the file itself differs
      // from the one opened.
      if (!o.removed) {
        sfs::copy_file(path(o.file), path("new"));
        sfs::rename(path("new"), path(o.file));
      } else {
        sfs::remove(path(o.file));
      }
      // Clearing the log here limits the count to errors raised by after().
      log_.clear();
      w.after();
      const auto errors = raised(kReplaced);
      ASSERT_EQ(errors.size(), 1u) << log_.summary();
      EXPECT_EQ(errors[0].filename, o.file);
      // Expected text is built from the name: for example, t.dbf removed gives "table file was
      // removed while open".
      EXPECT_EQ(errors[0].description.value_or(""), std::string(o.file[0] == 't' ? "table" : "index") + " file was " +
                                                        (o.removed ? "removed" : "replaced") + " while open");
      EXPECT_FALSE(errors[0].can_retry);
      EXPECT_FALSE(errors[0].can_default) << "going on would show as saved what was not";
      // close_all comes before the comparisons, so anything still held back has had its chance to
      // be written.
      db::close_all();
      const std::string other = o.file[0] == 't' ? "i1.ntx" : "t.dbf";
      EXPECT_TRUE(read_file("old") == (o.file[0] == 't' ? table : index)) << "the old file was written";
      if (!o.removed) {
        EXPECT_TRUE(read_file(o.file) == (o.file[0] == 't' ? table : index)) << "the new file";
      }
      EXPECT_TRUE(read_file(other) == (o.file[0] == 't' ? index : table)) << "its companion was written";
      sfs::remove(path("old"));
    }
  }
}

// The lock's one look at the names: a table left alone stays usable, and
// its own pack (which puts a new file in its place) is no replacement.
TEST_F(Files, ATablesOwnPackIsNoReplacement) {
  ASSERT_TRUE(make());
  ASSERT_TRUE(open(false));
  // Deleting record 1 and packing leaves four records, which the shared reopen must see after its
  // lock.
  db::delete_record();
  db::pack();
  db::put_str("IPU_UID", "PACKED");
  db::close();
  ASSERT_TRUE(open(true));
  EXPECT_TRUE(db::flock());
  EXPECT_EQ(db::reccount(), 4);
  // str pads to the field's width of seven, as "U100   " shows elsewhere.
  EXPECT_EQ(db::str("IPU_UID"), "PACKED ");
  db::unlock();
  EXPECT_TRUE(log_.errors.empty()) << log_.summary();
}

TEST_F(Files, AReadOnlyTableOrIndexIsReadAndRefusesEveryChange) {
  struct Change {
    const char* what;
    bool shared;
    std::function<void()> change;
  };
  const Change changes[] = {
      {"a field under the table lock", true,
       [] {
         db::flock();
         db::put_str("IPU_UID", "CHANGED");
         db::unlock();
       }},
      {"an append", true, [] { db::append_blank(); }},
      {"a deletion under the table lock", true,
       [] {
         db::flock();
         db::delete_record();
         db::unlock();
       }},
      {"a zap", false, [] { db::zap(); }},
      {"a pack", false, [] { db::pack(); }},
  };
  struct Refusal {
    const char* file;
    int os_code;
  };
  const Refusal refusals[] = {{"t.dbf", EACCES}, {"T.DBF", EPERM}, {"t.dbf", EROFS}, {"i1.ntx", EACCES}};
  for (const auto& r : refusals) {
    for (const auto& c : changes) {
      SCOPED_TRACE(std::string(r.file) + " " + std::to_string(r.os_code) + ", " + c.what);
      ASSERT_TRUE(make());
      const std::string table = read_file("t.dbf"), index = read_file("i1.ntx");
      io::FaultPlan plan;
      plan.read_only_names = {r.file};
      plan.read_only_errno = r.os_code;
      io::set_fault_plan(plan);
      ASSERT_TRUE(open(c.shared));
      // Only a refused table makes the open read-only; a refused index still opens read-write and
      // raises only at the change.
      EXPECT_EQ(db::read_only(), r.file[0] != 'i');
      EXPECT_EQ(db::str("IPU_UID"), "U100   ") << "it reads";
      log_.clear();
      c.change();
      const auto errors = raised(kReadOnly);
      ASSERT_EQ(errors.size(), 1u) << log_.summary();
      // The error must carry the write error's general code as well as the read-only sub-code.
      EXPECT_EQ(errors[0].gen_code, rt::kErrWrite) << "shown, never let pass quietly";
      EXPECT_EQ(errors[0].description.value_or(""),
                std::string(r.file[0] == 'i' ? "index file" : "table") + " is read-only (somente leitura)");
      EXPECT_EQ(rt::upper(errors[0].filename), rt::upper(r.file));
      EXPECT_EQ(errors[0].os_code, r.os_code);
      EXPECT_FALSE(errors[0].can_default);
      db::close_all();
      // The plan is cleared after close_all; both files must then equal their bytes from before
      // the open.
      io::clear_fault_plan();
      EXPECT_TRUE(read_file("t.dbf") == table);
      EXPECT_TRUE(read_file("i1.ntx") == index);
    }
  }
}

TEST_F(Files, ReadOnlyFilesCannotBeMadeAnew) {
  ASSERT_TRUE(make());
  io::FaultPlan plan;
  plan.read_only_names = {"t.dbf", "i1.ntx"};
  io::set_fault_plan(plan);
  // create and index_on each target a name in the plan; the log must hold exactly those two
  // refusals, in that order.
  db::create("t", tabletest::programme_fields());
  ASSERT_TRUE(db::use("t", "", false));
  db::index_on("ipu_pa", "i1");
  std::string shown;
  for (const auto& e : log_.errors) shown += e.filename + ": " + e.description.value_or("") + "\n";
  EXPECT_EQ(shown,
            "t.dbf: table file cannot be created: read-only (somente leitura)\n"
            "i1.ntx: index file cannot be created: read-only (somente leitura)\n");
  // The refused create leaves the existing t.dbf in place, so use opens the five records make()
  // wrote.
  EXPECT_EQ(db::reccount(), 5) << "the table kept its rows";
}

}  // namespace

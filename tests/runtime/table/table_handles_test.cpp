// Fields read through handles, and the stamp that tells whether a table's
// files changed since it was last looked at.
#include <gtest/gtest.h>

#include <filesystem>

#include "runtime/table/db.h"
#include "runtime/table/table_support.h"
#include "runtime/text/strings.h"

namespace db = rt::db;
namespace sfs = std::filesystem;
using tabletest::TableTest;

namespace {

class Handles : public TableTest {
 protected:
  // Two tables of the same fields in different orders and widths: A in
  // area 1 (three records), B in area 2 (one record).
  [[nodiscard]] testing::AssertionResult open_two() {
    db::create("a", {{"CODE", 'C', 5, 0}, {"QTY", 'N', 6, 2}, {"NAME", 'C', 10, 0}});
    db::create("b", {{"NAME", 'C', 12, 0}, {"EXTRA", 'C', 3, 0}, {"QTY", 'N', 8, 0}, {"CODE", 'C', 5, 0}});
    db::select(1);
    if (!db::use("a", "A", false)) return testing::AssertionFailure() << "a not opened";
    for (int i = 1; i <= 3; ++i) {
      db::append_blank();
      db::put_str("CODE", "A" + std::to_string(i));
      db::put_num("QTY", i * 1.25);
      db::put_str("NAME", "name " + std::to_string(i));
    }
    db::select(2);
    if (!db::use("b", "B", false)) return testing::AssertionFailure() << "b not opened";
    db::append_blank();
    db::put_str("CODE", "B1");
    db::put_num("QTY", -7);
    db::put_str("name", "other");
    return testing::AssertionSuccess();
  }
};

TEST_F(Handles, ReadTheFieldOfTheirOwnAreaWhateverIsSelected) {
  ASSERT_TRUE(open_two());
  db::select("A");
  const db::FieldRef a_code = db::field_ref("code"), a_qty = db::field_ref("QTY"), a_name = db::field_ref("Name");
  db::select("B");
  const db::FieldRef b_code = db::field_ref("CODE"), b_qty = db::field_ref("qty"), b_name = db::field_ref("NAME");
  EXPECT_EQ(db::text(b_code), "B1   ");
  EXPECT_EQ(db::num(b_qty), -7);
  EXPECT_EQ(db::text(b_name), "other       ");
  db::select("A");
  db::go_top();
  for (int i = 1; i <= 3; ++i) {
    SCOPED_TRACE(i);
    db::select("B");
    EXPECT_EQ(db::text(a_code), rt::pad_right("A" + std::to_string(i), 5));
    EXPECT_EQ(db::num(a_qty), i * 1.25);
    EXPECT_EQ(db::text(a_name), rt::pad_right("name " + std::to_string(i), 10));
    EXPECT_EQ(db::alias(), "B") << "reading selects nothing";
    db::select("A");
    db::skip();
  }
  // At end of file a handle reads blank, as a name does.
  EXPECT_EQ(db::text(a_code), "     ");
  EXPECT_EQ(db::num(a_qty), 0);
  EXPECT_TRUE(log_.errors.empty()) << log_.summary();
}

TEST_F(Handles, AMissingFieldOrAClosedTableRaisesAndReadsBlank) {
  ASSERT_TRUE(open_two());
  db::select("A");
  const db::FieldRef missing = db::field_ref("EXTRA");
  const db::FieldRef code = db::field_ref("CODE");
  EXPECT_EQ(missing.index, -1);
  EXPECT_EQ(db::text(missing), "");
  EXPECT_EQ(db::num(missing), 0);
  EXPECT_EQ(log_.count(rt::kErrNoField), 2);
  // Another table opened in the area: the handle does not read its fields.
  db::close();
  EXPECT_EQ(db::text(code), "");
  db::create("c", {{"CODE", 'C', 5, 0}});
  ASSERT_TRUE(db::use("c"));
  EXPECT_EQ(db::text(code), "");
  EXPECT_EQ(log_.count(rt::kErrNoArea), 2);
  // No table at all in the area.
  db::select(7);
  EXPECT_EQ(db::text(db::field_ref("CODE")), "");
  EXPECT_EQ(log_.count(rt::kErrNoArea), 3);
  EXPECT_EQ(db::stamp(), "");
}

// Handles write as names do, into their own table's current record; a
// missing field or a closed table raises and writes nothing.
TEST_F(Handles, WriteTheFieldOfTheirOwnAreaAsNamesDo) {
  ASSERT_TRUE(open_two());
  db::select("A");
  db::go_to(2);
  const db::FieldRef code = db::field_ref("CODE"), qty = db::field_ref("QTY"), missing = db::field_ref("EXTRA");
  db::select("B");
  db::put_str(code, "X2");
  db::put_num(qty, 3.456);
  EXPECT_EQ(db::alias(), "B") << "writing selects nothing";
  EXPECT_EQ(db::str("CODE"), "B1   ");
  db::select("A");
  EXPECT_EQ(db::str("CODE"), "X2   ");
  EXPECT_EQ(db::str("QTY"), "  3.46");
  EXPECT_TRUE(log_.errors.empty()) << log_.summary();
  const std::string before = db::str("CODE") + db::str("QTY") + db::str("NAME");
  db::put_str(missing, "E");
  db::put_num(missing, 1);
  EXPECT_EQ(log_.count(rt::kErrNoField), 2);
  EXPECT_EQ(db::str("CODE") + db::str("QTY") + db::str("NAME"), before);
  db::close();
  db::put_str(code, "Y");
  EXPECT_EQ(log_.count(rt::kErrNoArea), 1);
  ASSERT_TRUE(db::use("a", "A", false));
  db::go_to(2);
  EXPECT_EQ(db::str("CODE"), "X2   ");
}

class Stamps : public TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    ASSERT_TRUE(make_table());
  }
  [[nodiscard]] testing::AssertionResult make_table() {
    db::close_all();
    create_programme("ipu");
    if (!db::use("ipu", "", false)) return testing::AssertionFailure() << "ipu not opened";
    for (int i = 1; i <= 30; ++i) {
      db::append_blank();
      db::put_str("IPU_UID", "U" + std::to_string(100 + i % 7));
      db::put_str("IPU_PA", "P" + std::to_string(200 + i));
      db::put_num("IPU_QT_O", i);
    }
    db::index_on("ipu_uid + ipu_pa", "inipu01");
    db::close();
    return testing::AssertionSuccess();
  }
  // Station 1 in area 1 (alias A), station 2 in area 2 (alias B).
  [[nodiscard]] testing::AssertionResult open_both() {
    for (int area : {1, 2}) {
      db::select(area);
      if (!db::use("ipu", area == 1 ? "A" : "B"))
        return testing::AssertionFailure() << "ipu not opened in area " << area;
      db::set_index({"inipu01"});
    }
    return testing::AssertionSuccess();
  }
  // A's stamp under its whole-table lock, as a reader keeping rows would take it.
  std::string stamp_of_a() {
    db::select("A");
    EXPECT_TRUE(db::flock());
    std::string s = db::stamp();
    db::unlock();
    return s;
  }
  // The files' times set well back: any write after shows whatever the
  // resolution of the file system's clock.
  void age_files() {
    for (const char* f : {"ipu.dbf", "inipu01.ntx"})
      sfs::last_write_time(path(f), sfs::last_write_time(path(f)) - std::chrono::hours(48));
  }
  // Station 2 changes the record of unit U103, procedure P203.
  [[nodiscard]] testing::AssertionResult b_changes(const std::function<void()>& change) {
    db::select("B");
    if (!db::flock()) return testing::AssertionFailure() << "B not locked";
    if (!db::seek("U103   P203")) return testing::AssertionFailure() << "U103 P203 not found";
    change();
    db::unlock();
    return testing::AssertionSuccess();
  }
};

TEST_F(Stamps, StayWhileNobodyWrites) {
  ASSERT_TRUE(open_both());
  age_files();
  const std::string first = stamp_of_a();
  EXPECT_FALSE(first.empty());
  db::select("B");
  ASSERT_TRUE(db::flock());
  EXPECT_EQ(db::stamp(), first) << "the other station's open sees the same files";
  for (db::go_top(); !db::eof(); db::skip()) (void)db::num("IPU_QT_O");
  db::unlock();
  db::select("A");
  EXPECT_TRUE(db::seek("U105"));
  EXPECT_EQ(db::stamp(), first) << "without the lock";
  EXPECT_EQ(stamp_of_a(), first);
  EXPECT_TRUE(log_.errors.empty()) << log_.summary();
}

TEST_F(Stamps, ChangeWithEveryWriteOfAnotherStation) {
  struct Case {
    const char* what;
    std::function<void()> change;
  };
  const std::vector<Case> cases{
      {"a value changed in place", [] { db::put_num("IPU_QT_O", 555); }},
      {"a key changed", [] { db::put_str("IPU_PA", "P999"); }},
      {"a record appended",
       [] {
         db::append_blank();
         db::put_str("IPU_UID", "U999");
       }},
      {"a record deleted", [] { db::delete_record(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(make_table());
    ASSERT_TRUE(open_both());
    age_files();
    const std::string before = stamp_of_a();
    ASSERT_TRUE(b_changes(c.change));
    EXPECT_NE(stamp_of_a(), before);
    db::close_all();
  }
  EXPECT_TRUE(log_.errors.empty()) << log_.summary();
}

// File systems keep times in steps of up to 2 s: a stamp taken while the
// table's time is that close to the moment equals no other, not even the
// next one; after that, stamps stay while nobody writes.
TEST_F(Stamps, UnverifiedWhileTheTableTimeIsWithinTwoSeconds) {
  struct Case {
    const char* what;
    std::chrono::milliseconds age;  // of the table's time when the stamps are taken
    bool equal;
  };
  const Case cases[] = {
      {"changed 48 hours ago", std::chrono::hours(48), true},
      {"changed 2.5 s ago", std::chrono::milliseconds(2500), true},
      {"changed 1.5 s ago", std::chrono::milliseconds(1500), false},
      {"changed in this second", std::chrono::milliseconds(0), false},
      {"a time ahead of this clock (a share's)", std::chrono::milliseconds(-5000), false},
  };
  ASSERT_TRUE(open_both());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sfs::last_write_time(path("inipu01.ntx"), sfs::file_time_type::clock::now() - std::chrono::hours(48));
    sfs::last_write_time(path("ipu.dbf"), sfs::file_time_type::clock::now() - c.age);
    const std::string first = stamp_of_a();
    EXPECT_EQ(stamp_of_a() == first, c.equal);
  }
  EXPECT_TRUE(log_.errors.empty()) << log_.summary();
}

TEST_F(Stamps, ChangeWhenTheFileIsReplacedByAnEqualOne) {
  db::use("ipu");
  const std::string before = db::stamp();
  db::close();
  // The same bytes and times under the same name: only the file differs.
  sfs::copy_file(path("ipu.dbf"), path("copy.dbf"));
  sfs::last_write_time(path("copy.dbf"), sfs::last_write_time(path("ipu.dbf")));
  sfs::rename(path("copy.dbf"), path("ipu.dbf"));
  db::use("ipu");
  EXPECT_NE(db::stamp(), before);
  EXPECT_TRUE(log_.errors.empty()) << log_.summary();
}

}  // namespace

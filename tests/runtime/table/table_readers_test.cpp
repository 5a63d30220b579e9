// What the engine writes, read back by independent readers (Debian's
// python3-dbf and python3-dbfread, and libdbd-xbase-perl's index walker),
// and what an independent writer made, read by the engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "runtime/table/db.h"
#include "runtime/table/table_support.h"

namespace db = rt::db;
using tabletest::TableTest;

namespace {

// Checks that tables and indexes the engine writes read the same to independent readers, and that
// a table another writer made reads correctly in the engine. The helpers read a table through the
// engine record by record, then read the same file with python3-dbf and dbfread through scn. They
// compare live rows, record counts and deleted record numbers. index_agrees walks an .ntx file and
// compares it with (key, record) pairs computed from the records. Each helper opens the table and
// closes it again, so the tests close their own open first.
class Readers : public TableTest {
 protected:
  // Every record as the engine reads it, fields joined by '|', deleted ones
  // marked with a leading '*'.
  std::vector<std::string> engine_rows(const std::string& file) {
    std::vector<std::string> rows;
    db::select(0);
    // A failed open gives no rows, and agree then compares that as an empty table.
    if (!db::use(file, "CHECK")) return rows;
    // The walk goes by record number rather than by any order, so deleted records are read too and
    // the rows follow the file's record order.
    for (long r = 1; r <= db::reccount(); ++r) {
      db::go_to(r);
      std::string row = db::deleted() ? "*" : "";
      // db::str gives each field at its stored width, so padding counts in the comparison.
      for (int i = 1; i <= db::fcount(); ++i) row += (i > 1 ? "|" : "") + db::str(db::field_name(i));
      rows.push_back(row);
    }
    db::close();
    return rows;
  }

  // Compares dbfread's live records with the engine's, and python3-dbf's
  // count and deleted records.
  void agree(const std::string& file) {
    auto mine = engine_rows(file);
    std::vector<std::string> live;
    std::set<long> deleted;
    // Rows marked '*' add their 1-based record number to deleted. The others, in order, form the
    // rows dbfread is expected to list.
    for (size_t i = 0; i < mine.size(); ++i) {
      if (mine[i][0] == '*')
        deleted.insert(static_cast<long>(i) + 1);
      else
        live.push_back(mine[i]);
    }
    // dbfread's values as the bytes stored, so that widths show.
    const scn::DbfTable shown = scn::read_dbf(path(file + ".dbf"), scn::DbfReader::dbfread, scn::DbfValues::stored);
    std::vector<std::string> theirs;
    for (size_t i = 0; i < shown.records.size(); ++i) {
      const std::vector<std::string> values = shown.row(i);
      std::string row;
      for (size_t f = 0; f < values.size(); ++f) row += (f ? "|" : "") + values[f];
      theirs.push_back(row);
    }
    // dbfread's rows are matched against live records only, while python3-dbf's count and deleted
    // numbers cover every record.
    EXPECT_EQ(theirs, live) << file;
    const scn::DbfTable all = scn::read_dbf(path(file + ".dbf"), scn::DbfReader::python_dbf);
    EXPECT_EQ(all.records.size(), mine.size()) << file;
    std::set<long> their_deleted;
    for (size_t i = 0; i < all.records.size(); ++i)
      if (all.records[i].deleted) their_deleted.insert(static_cast<long>(i) + 1);
    EXPECT_EQ(their_deleted, deleted) << file;
  }

  // Walks an index with index_dump and compares it, key for key and record
  // for record, with keys computed from the table's records.
  void index_agrees(const std::string& ntx, const std::function<std::string()>& key_of) {
    // Keys are taken for every record, deleted ones included. Sorting the (key, record) pairs puts
    // equal keys in record number order, which the walk must match.
    std::vector<std::pair<std::string, long>> want;
    db::select(0);
    ASSERT_TRUE(db::use("t", "KEYS"));
    for (long r = 1; r <= db::reccount(); ++r) {
      db::go_to(r);
      want.emplace_back(key_of(), r);
    }
    db::close();
    std::sort(want.begin(), want.end());
    int status = 0;
    auto got = scn::index_walk(path(ntx + ".ntx"), &status);
    // The test expects index_walk to set status to 0.
    EXPECT_EQ(status, 0) << ntx;
    EXPECT_EQ(got, want) << ntx;
  }
};

TEST_F(Readers, TablesOfEveryFieldTypeReadTheSame) {
  db::create("t", {{"CODE", 'C', 7, 0},
                   {"NAME", 'C', 30, 0},
                   {"VAL", 'N', 12, 2},
                   {"QT", 'N', 8, 0},
                   {"DAY", 'D', 8, 0},
                   {"OK", 'L', 1, 0},
                   {"WIDE", 'C', 250, 0}});
  ASSERT_TRUE(db::use("t", "", false));
  // The fixed seed keeps the 400 records the same on every run.
  std::mt19937 rng(3);
  for (int i = 0; i < 400; ++i) {
    db::append_blank();
    db::put_str("CODE", std::to_string(1000000 + rng() % 9000000));
    db::put_str("NAME", i % 7 ? "Jo\x84o da Silva " + std::to_string(i) : "");
    db::put_num("VAL", (static_cast<int>(rng() % 2000000) - 1000000) / 100.0);
    // Every fifth QT is -7, DAY stays blank when i is a multiple of 3, and WIDE runs from 150 to
    // 249 letters of a 250-wide field. This way blanks, negatives and trailing padding all reach
    // the readers.
    db::put_num("QT", i % 5 ? static_cast<double>(rng() % 100000) : -7);
    if (i % 3) db::put_date("DAY", rt::Date::from_ymd(1990 + i % 40, 1 + i % 12, 1 + i % 28));
    db::put_bool("OK", i % 2);
    db::put_str("WIDE", std::string(150 + i % 100, static_cast<char>('a' + i % 26)));
  }
  // These records cover a lone deletion, two neighbours and the last record.
  for (long r : {3L, 50L, 51L, 400L}) {
    db::go_to(r);
    db::delete_record();
  }
  db::close();
  // The same comparison runs after plain writes, after pack leaves 396 records, and after zap
  // leaves none.
  agree("t");
  ASSERT_TRUE(db::use("t", "", false));
  db::pack();
  db::close();
  agree("t");
  ASSERT_TRUE(db::use("t", "", false));
  db::zap();
  db::close();
  agree("t");
  EXPECT_TRUE(log_.errors.empty()) << log_.summary();
}

TEST_F(Readers, IndexesWalkLikeTheTable) {
  create_programme("t");
  ASSERT_TRUE(db::use("t", "", false));
  std::mt19937 rng(11);
  auto digits = [&](int n, int range) {
    std::string s = std::to_string(rng() % range);
    return std::string(n - s.size(), '0') + s;
  };
  // 5000 records with few distinct values (40 units, 500 codes, 12 months) give many equal keys.
  // Every thirteenth record, from the first, is deleted yet still expected in each index.
  for (int i = 0; i < 5000; ++i) {
    db::append_blank();
    db::put_str("IPU_UID", digits(7, 40));
    db::put_str("IPU_PA", digits(9, 500));
    db::put_str("IPU_CMP", "2023" + digits(2, 12));
    db::put_str("IPU_TPFIN", digits(1, 4));
    db::put_num("IPU_QT_O", static_cast<int>(rng() % 20000) - 10000);
    db::put_date("DATINC", rt::Date::from_ymd(2023, 1, 1).plus_days(rng() % 300));
    if (i % 13 == 0) db::delete_record();
  }
  // Indexes are built after the records exist: one over a compound key, one over a single field,
  // one over a date and one over a number.
  db::index_on("ipu_cmp + ipu_uid + ipu_pa + ipu_tpfin", "iniaux01");
  db::index_on("IPU_PA", "inmab02");
  db::index_on("datinc", "indat");
  db::index_on("ipu_qt_o", "inqt");
  db::close();
  ASSERT_NO_FATAL_FAILURE(index_agrees(
      "iniaux01", [] { return db::str("ipu_cmp") + db::str("ipu_uid") + db::str("ipu_pa") + db::str("ipu_tpfin"); }));
  ASSERT_NO_FATAL_FAILURE(index_agrees("inmab02", [] { return db::str("ipu_pa"); }));
  // The date key is compared with the text db::str gives for DATINC.
  ASSERT_NO_FATAL_FAILURE(index_agrees("indat", [] { return db::str("datinc"); }));
  // Numeric keys: zero-padded text; negative digits d stored as 0x2C - d.
  ASSERT_NO_FATAL_FAILURE(index_agrees("inqt", [] {
    // Worked example for -42: "%08.0f" gives 00000042, and each digit becomes 0x2C minus it, so
    // '0' gives ',' and '4' gives '('. Every negative byte is then below '0', so negatives sort
    // under all positive keys, and larger magnitudes sort lower.
    double v = db::num("ipu_qt_o");
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08.0f", v < 0 ? -v : v);
    std::string k = buf;
    if (v < 0)
      for (auto& c : k) c = static_cast<char>(0x2C - (c - '0'));
    return k;
  }));
  EXPECT_TRUE(log_.errors.empty()) << log_.summary();
}

// A table large enough for the builds to read it in parts and share their
// sorts among threads.
void fill_large(long rows) {
  // The fixed seed makes the rows the same on every run. Each row is the full field bytes, in
  // order, of the table create_programme makes.
  std::mt19937 rng(21);
  auto digits = [&](int n, long range) {
    std::string v = std::to_string(rng() % range);
    return std::string(n - v.size(), '0') + v;
  };
  for (long i = 0; i < rows; ++i) {
    char qt[9], day[9];
    // QT is right-aligned in 8 characters, from -1000 to 999, and the ninth byte of the buffer
    // takes the terminator.
    std::snprintf(qt, sizeof qt, "%8ld", static_cast<long>(rng() % 2000) - 1000);
    std::snprintf(day, sizeof day, "2023%02d%02d", static_cast<int>(1 + rng() % 12), static_cast<int>(1 + rng() % 28));
    // The first and the last rows share a unit that the others do not.
    std::string uid = i == 0 || i == rows - 1 ? "2000000" : "2" + digits(6, 3000);
    // append_row places bytes by position, so every piece keeps its field's full width and the
    // trailing fields are fixed text.
    std::string row = uid + "01A" + digits(9, 4000) + digits(1, 3) + "2023" + digits(2, 4) + std::string(12, ' ') + qt +
                      std::string(12, ' ') + "000000N" + day + std::string(16, ' ') + "USER " + digits(2, 30) +
                      std::string(13, ' ') + "1.0     ";
    db::append_row(row);
  }
}

TEST_F(Readers, SeveralIndexesInOnePassAreTheFilesOfSeparateBuilds) {
  create_programme("t");
  ASSERT_TRUE(db::use("t", "", false));
  fill_large(120000);
  const std::vector<const char*> keys = {"ipu_cmp + ipu_uid + ipu_pa + ipu_tpfin",
                                         "ipu_cmp + ipu_pa + ipu_tpfin",
                                         "ipu_tpfin",
                                         "ipu_qt_o",
                                         "datinc",
                                         "ipu_uid + nmeusu"};
  // Each key is first built alone into s0..s5, then all six are built in one index_on call into
  // m0..m5. The files must match byte for byte.
  for (size_t k = 0; k < keys.size(); ++k) db::index_on(keys[k], "s" + std::to_string(k));
  std::vector<std::string> files;
  for (size_t k = 0; k < keys.size(); ++k) files.push_back("m" + std::to_string(k));
  std::vector<db::IndexFile> all;
  for (size_t k = 0; k < keys.size(); ++k) all.push_back({keys[k], files[k]});
  db::index_on(all);
  // Left open in the order given, the first controlling.
  EXPECT_EQ(db::order(), 1);
  for (size_t k = 0; k < keys.size(); ++k) EXPECT_EQ(db::index_key(static_cast<int>(k) + 1), keys[k]);
  // The first key starts with ipu_cmp, which fill_large always writes as 2023 plus a month, so
  // seeking 2023 finds a record.
  EXPECT_TRUE(db::seek("2023"));
  db::close();
  for (size_t k = 0; k < keys.size(); ++k)
    EXPECT_EQ(read_file("m" + std::to_string(k) + ".ntx"), read_file("s" + std::to_string(k) + ".ntx")) << keys[k];
  ASSERT_NO_FATAL_FAILURE(index_agrees(
      "m0", [] { return db::str("ipu_cmp") + db::str("ipu_uid") + db::str("ipu_pa") + db::str("ipu_tpfin"); }));
  ASSERT_NO_FATAL_FAILURE(index_agrees("m5", [] { return db::str("ipu_uid") + db::str("nmeusu"); }));
  // Packed to a third: the open indexes are built again over their old,
  // longer files, and come out as files built afresh.
  ASSERT_TRUE(db::use("t", "", false));
  // Opening m0..m5 makes pack rebuild them over their existing files.
  db::set_index(files);
  for (long r = 1; r <= db::reccount(); ++r)
    if (r % 3) {
      db::go_to(r);
      db::delete_record();
    }
  db::pack();
  db::close();
  ASSERT_TRUE(db::use("t", "", false));
  for (size_t k = 0; k < keys.size(); ++k) db::index_on(keys[k], "f" + std::to_string(k));
  db::close();
  for (size_t k = 0; k < keys.size(); ++k) {
    std::string packed = read_file("m" + std::to_string(k) + ".ntx"),
                fresh = read_file("f" + std::to_string(k) + ".ntx");
    // The files must be longer than 4 bytes before bytes 2 and 3 are copied across.
    ASSERT_GT(packed.size(), 4u);
    fresh[2] = packed[2];  // the version counter goes on from the old file
    fresh[3] = packed[3];
    // Apart from the version counter, an index that pack rebuilt over its old, longer file equals
    // one built fresh, size included, so no old bytes remain.
    EXPECT_EQ(packed, fresh) << keys[k];
  }
  EXPECT_TRUE(log_.errors.empty()) << log_.summary();
}

TEST_F(Readers, ReadsWhatAnotherWriterMade) {
  // The script makes a cp850 table of three records with python3-dbf. It leaves DAY empty in the
  // second record and OK as None in the third, then deletes the second (t[1] counts from 0).
  std::string script =
      "import sys, dbf\n"
      "t = dbf.Table(sys.argv[1], 'NAME C(10); QTY N(6,2); DAY D; OK L', codepage='cp850')\n"
      "t.open(dbf.READ_WRITE)\n"
      "t.append(('abc', 1.5, dbf.Date(2023, 1, 2), True))\n"
      "t.append(('def', -2, None, False))\n"
      "t.append(('ghi', 0, dbf.Date(1999, 12, 31), None))\n"
      "dbf.delete(t[1])\n"
      "t.close()\n";
  scn::run_python(script, {path("py.dbf")});
  ASSERT_TRUE(db::use("py", "", false));
  EXPECT_EQ(db::reccount(), 3);
  db::go_top();
  EXPECT_EQ(db::str("NAME"), "abc       ");
  EXPECT_DOUBLE_EQ(db::num("QTY"), 1.5);
  EXPECT_EQ(db::date("DAY"), rt::Date::from_ymd(2023, 1, 2));
  EXPECT_TRUE(db::logical("OK"));
  // skip passes record 2, which the script deleted, and reaches record 3.
  db::skip();
  EXPECT_EQ(db::str("NAME"), "ghi       ");  // record 2 is deleted
  EXPECT_EQ(db::date("DAY"), rt::Date::from_ymd(1999, 12, 31));
  // The OK that the script wrote as None reads as false.
  EXPECT_FALSE(db::logical("OK"));
  // pack drops the deleted record, and agree then checks the rewritten file against both readers.
  db::pack();
  db::close();
  std::string bytes = read_file("py.dbf");
  EXPECT_EQ(static_cast<unsigned char>(bytes[29]), 0x02);  // the code page byte stays
  agree("py");
  EXPECT_TRUE(log_.errors.empty()) << log_.summary();
}

}  // namespace

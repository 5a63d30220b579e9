// Indexes through the facade: building, opening, order, seeks and the
// upkeep of every open index as records are appended, replaced, deleted,
// packed and zapped.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "runtime/table/db.h"
#include "runtime/table/dbf_file.h"
#include "runtime/table/page_cache.h"
#include "runtime/table/table_support.h"
#include "support/integrity.h"

namespace db = rt::db;
using tabletest::TableTest;

namespace {

class Index : public TableTest {
 protected:
  // A programme table with rows (uid, pa, cmp, tpfin).
  [[nodiscard]] testing::AssertionResult fill(const std::vector<std::array<const char*, 4>>& rows) {
    create_programme("mab0423");
    if (!db::use("mab0423", "MAB", false)) return testing::AssertionFailure() << "mab0423 not opened";
    for (const auto& r : rows) {
      db::append_blank();
      db::put_str("IPU_UID", r[0]);
      db::put_str("IPU_PA", r[1]);
      db::put_str("IPU_CMP", r[2]);
      db::put_str("IPU_TPFIN", r[3]);
      db::put_num("IPU_QT_O", db::recno());
    }
    return testing::AssertionSuccess();
  }

  // Record numbers in the controlling order, from the top.
  std::vector<long> order_walk() {
    std::vector<long> out;
    for (db::go_top(); !db::eof(); db::skip()) out.push_back(db::recno());
    return out;
  }
  std::vector<long> order_walk_back() {
    std::vector<long> out;
    for (db::go_bottom(); !db::bof(); db::skip(-1)) {
      out.push_back(db::recno());
      if (out.size() > 10000) break;
    }
    std::reverse(out.begin(), out.end());
    return out;
  }
};

const std::vector<std::array<const char*, 4>> kRows = {
    {"2000001", "030101007", "202304", "1"},  // 1
    {"2000002", "030101007", "202304", "1"},  // 2
    {"2000001", "020101001", "202304", "2"},  // 3
    {"2000001", "030101007", "202304", "1"},  // 4 (same key as 1)
    {"1999999", "040101001", "202303", "1"},  // 5
    {"2000001", "030101007", "202303", "1"},  // 6
};

TEST_F(Index, BuildsInKeyOrderWithDuplicatesInRecordOrder) {
  ASSERT_TRUE(fill(kRows));
  db::index_on("ipu_uid + ipu_pa + IPU_CMP+ipu_tpfin", "inmab01");
  EXPECT_TRUE(file_exists("inmab01.ntx"));
  EXPECT_EQ(db::order(), 1);
  EXPECT_EQ(db::index_key(), "ipu_uid + ipu_pa + IPU_CMP+ipu_tpfin");
  EXPECT_EQ(db::recno(), 5);  // the new order's top
  EXPECT_EQ(order_walk(), (std::vector<long>{5, 3, 6, 1, 4, 2}));
  EXPECT_EQ(order_walk_back(), (std::vector<long>{5, 3, 6, 1, 4, 2}));
  EXPECT_TRUE(log_.errors.empty()) << log_.summary();
}

TEST_F(Index, SeekFindsTheFirstKeyBeginningWithTheText) {
  ASSERT_TRUE(fill(kRows));
  db::index_on("ipu_uid + ipu_pa + ipu_cmp + ipu_tpfin", "inmab01");
  struct Case {
    const char* key;
    bool soft;
    bool found;
    long recno;  // 0: end of file
  } cases[] = {
      {"2000001", false, true, 3},
      {"2000001030101007", false, true, 6},
      {"2000001030101007202304", false, true, 1},
      {"20000010301010072023041", false, true, 1},
      {"2000001030101007202304 ", false, false, 0},  // blanks count in the comparison
      {"2000001030101007202305", false, false, 0},
      {"2000001030101007202305", true, false, 2},  // soft: the next key
      {"3", false, false, 0},
      {"3", true, false, 0},
      {"", false, true, 5},
      {"1", false, true, 5},
      {"20000010301010072023041XXXXXXXXXXXX", false, true, 1},  // longer than the key: cut
  };
  for (const auto& c : cases) {
    bool hit = db::seek(c.key, c.soft);
    EXPECT_EQ(hit, c.found) << c.key;
    EXPECT_EQ(db::found(), c.found) << c.key;
    if (c.recno == 0) {
      EXPECT_TRUE(db::eof()) << c.key;
      EXPECT_EQ(db::str("IPU_UID"), "       ") << c.key;
      EXPECT_EQ(db::num("IPU_QT_O"), 0) << c.key;
    } else {
      EXPECT_EQ(db::recno(), c.recno) << c.key;
    }
  }
  // Skipping on from a seek follows the index.
  ASSERT_TRUE(db::seek("2000001030101007"));
  db::skip();
  EXPECT_EQ(db::recno(), 1);
  db::skip();
  EXPECT_EQ(db::recno(), 4);
  db::skip(-2);
  EXPECT_EQ(db::recno(), 6);
}

TEST_F(Index, SeekHidesDeletedAndFilteredRecords) {
  ASSERT_TRUE(fill(kRows));
  db::index_on("ipu_uid + ipu_pa + ipu_cmp + ipu_tpfin", "inmab01");
  db::go_to(1);
  db::delete_record();
  EXPECT_TRUE(db::seek("2000001030101007202304"));
  EXPECT_EQ(db::recno(), 4);
  db::go_to(4);
  db::delete_record();
  EXPECT_FALSE(db::seek("2000001030101007202304"));
  EXPECT_TRUE(db::eof());
  db::set_filter([] { return db::str("IPU_CMP") == "202303"; });
  EXPECT_TRUE(db::seek("2000001"));
  EXPECT_EQ(db::recno(), 6);
  EXPECT_TRUE(db::seek(""));
  EXPECT_EQ(db::recno(), 5);
}

TEST_F(Index, EntriesFollowAppendsReplacesAndDeletes) {
  ASSERT_TRUE(fill(kRows));
  db::index_on("ipu_uid + ipu_pa + ipu_cmp + ipu_tpfin", "inmab01");
  db::index_on("ipu_pa", "inmab02");
  db::set_index({"inmab01", "inmab02"});
  EXPECT_EQ(db::order(), 1);
  EXPECT_EQ(db::index_key(2), "ipu_pa");
  // A replaced key field moves the entry.
  ASSERT_TRUE(db::seek("1999999"));
  db::put_str("IPU_UID", "2999999");
  db::skip();  // from the record's new place: nothing after it
  EXPECT_TRUE(db::eof());
  EXPECT_EQ(order_walk(), (std::vector<long>{3, 6, 1, 4, 2, 5}));
  // Appends go to their place in both orders.
  db::append_blank();
  db::put_str("IPU_UID", "2000001");
  db::put_str("IPU_PA", "010101001");
  db::put_str("IPU_CMP", "202304");
  db::put_str("IPU_TPFIN", "1");
  db::go_top();
  EXPECT_EQ(db::recno(), 7);
  db::set_order(2);
  EXPECT_EQ(order_walk(), (std::vector<long>{7, 3, 1, 2, 4, 6, 5}));
  // Deleted records keep their entries but are hidden.
  db::go_to(3);
  db::delete_record();
  EXPECT_EQ(order_walk(), (std::vector<long>{7, 1, 2, 4, 6, 5}));
  db::set_order(0);
  EXPECT_EQ(order_walk(), (std::vector<long>{1, 2, 4, 5, 6, 7}));
  db::close();
  // Reopened: both files carry the changes, walked independently.
  int status = 0;
  auto walk = scn::index_walk(path("inmab02.ntx"), &status);
  ASSERT_EQ(status, 0);
  std::vector<long> recs;
  for (const auto& e : walk) recs.push_back(e.second);
  EXPECT_EQ(recs, (std::vector<long>{7, 3, 1, 2, 4, 6, 5}));
  EXPECT_EQ(scn::table_faults("mab0423", {"inmab01", "inmab02"}), "");
  EXPECT_TRUE(log_.errors.empty()) << log_.summary();
}

TEST_F(Index, NumericAndDateKeys) {
  db::create("ipr23", {{"CODIPR", 'N', 4, 0}, {"NMEIPR", 'C', 20, 0}, {"VAL", 'N', 7, 2}, {"DIA", 'D', 8, 0}});
  ASSERT_TRUE(db::use("ipr23", "IPR", false));
  std::vector<std::pair<double, double>> rows = {{301, 1.5}, {12, -2.25}, {0, 0}, {1001, -10}, {301, 3}, {-5, 100}};
  int day = 1;
  for (auto [code, val] : rows) {
    db::append_blank();
    db::put_num("CODIPR", code);
    db::put_num("VAL", val);
    db::put_date("DIA", rt::Date::from_ymd(2023, 5, 10 - day++));
  }
  db::index_on("codipr", "inipr01");
  EXPECT_EQ(order_walk(), (std::vector<long>{6, 3, 2, 1, 5, 4}));
  EXPECT_TRUE(db::seek(301.0));
  EXPECT_EQ(db::recno(), 1);
  EXPECT_TRUE(db::seek(-5.0));
  EXPECT_EQ(db::recno(), 6);
  EXPECT_FALSE(db::seek(300.0));
  EXPECT_TRUE(db::eof());
  EXPECT_FALSE(db::seek(300.0, true));
  EXPECT_EQ(db::recno(), 1);
  db::index_on("val", "inval");
  EXPECT_EQ(order_walk(), (std::vector<long>{4, 2, 3, 1, 5, 6}));
  EXPECT_TRUE(db::seek(-2.25));
  EXPECT_EQ(db::recno(), 2);
  db::index_on("dia", "india");
  EXPECT_EQ(order_walk(), (std::vector<long>{6, 5, 4, 3, 2, 1}));
  EXPECT_TRUE(db::seek("20230508"));
  EXPECT_EQ(db::recno(), 2);
  EXPECT_TRUE(log_.errors.empty()) << log_.summary();
}

TEST_F(Index, BadKeyExpressions) {
  ASSERT_TRUE(fill(kRows));
  for (const char* expr : {"nofield", "ipu_uid + ", "ipu_uid + ipu_qt_o", "datinc + ipu_uid", ""}) {
    log_.clear();
    db::index_on(expr, "bad");
    EXPECT_TRUE(log_.has(rt::kErrBadKey)) << expr;
  }
  EXPECT_FALSE(file_exists("bad.ntx"));
}

TEST_F(Index, OnePassBuildRaisesEachFailureInTurnAndBuildsTheRest) {
  ASSERT_TRUE(fill(kRows));
  db::index_on("ipu_tpfin", "old");
  log_.clear();
  db::index_on({{"ipu_uid", "i1"}, {"nofield", "i2"}, {"ipu_pa + ipu_cmp", "i3"}, {"ipu_uid + ", "i4"}});
  ASSERT_EQ(log_.count(rt::kErrBadKey), 2) << log_.summary();
  EXPECT_EQ(log_.errors[0].filename, "i2.ntx");
  EXPECT_EQ(log_.errors[1].filename, "i4.ntx");
  EXPECT_FALSE(file_exists("i2.ntx"));
  EXPECT_FALSE(file_exists("i4.ntx"));
  EXPECT_EQ(db::order(), 1);
  EXPECT_EQ(db::index_key(1), "ipu_uid");
  EXPECT_EQ(db::index_key(2), "ipu_pa + ipu_cmp");
  EXPECT_EQ(db::index_key(3), "");
  EXPECT_EQ(order_walk(), (std::vector<long>{5, 1, 3, 4, 6, 2}));
  // Keys that cannot be evaluated, all of them: the open index stays.
  log_.clear();
  db::index_on("ipu_tpfin", "old");
  db::index_on({{"nofield", "i5"}});
  EXPECT_TRUE(log_.has(rt::kErrBadKey));
  EXPECT_EQ(db::index_key(1), "ipu_tpfin");
}

TEST_F(Index, SetIndexLeavesOutFilesThatCannotOpen) {
  ASSERT_TRUE(fill(kRows));
  db::index_on("ipu_pa", "inmab02");
  db::index_on("ipu_uid", "inmab01");
  log_.clear();
  db::set_index({"inmab01", "missing", "inmab02"});
  EXPECT_TRUE(log_.has(rt::kErrOpen));
  EXPECT_EQ(log_.errors[0].filename, "missing.ntx");
  EXPECT_EQ(db::index_key(1), "ipu_uid");
  EXPECT_EQ(db::index_key(2), "ipu_pa");
  EXPECT_EQ(db::index_key(3), "");
  log_.clear();
  db::set_order(3);
  EXPECT_TRUE(log_.has(rt::kErrNoOrder));
  db::close_indexes();
  EXPECT_EQ(db::order(), 0);
  log_.clear();
  EXPECT_FALSE(db::seek("x"));
  EXPECT_TRUE(log_.has(rt::kErrNoOrder));
}

TEST_F(Index, PackAndZapRebuildOpenIndexes) {
  ASSERT_TRUE(fill(kRows));
  db::index_on("ipu_pa", "inmab02");
  db::index_on("ipu_uid + ipu_pa + ipu_cmp + ipu_tpfin", "inmab01");
  db::set_index({"inmab01", "inmab02"});
  db::go_to(1);
  db::delete_record();
  db::go_to(5);
  db::delete_record();
  db::pack();
  EXPECT_EQ(db::reccount(), 4);
  EXPECT_EQ(order_walk(), (std::vector<long>{2, 4, 3, 1}));
  db::set_order(2);
  EXPECT_EQ(order_walk(), (std::vector<long>{2, 1, 3, 4}));
  db::zap();
  EXPECT_EQ(order_walk(), std::vector<long>{});
  db::append_blank();
  db::put_str("IPU_PA", "1");
  EXPECT_EQ(order_walk(), std::vector<long>{1});
  db::close();
  int status = 0;
  EXPECT_EQ(scn::index_walk(path("inmab01.ntx"), &status).size(), 1u);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(scn::table_faults("mab0423", {"inmab01", "inmab02"}), "");
}

// A walk in index order through a table larger than the cache reads its
// records ahead: it sees what a record-by-record walk sees, deleted records
// hidden, and a change made on the way shows at once.
TEST_F(Index, LongWalksThroughAScatteredTableSeeEveryRecordAsItIs) {
  struct Budget {
    Budget() { rt::db::set_cache_budget(256 << 10); }
    ~Budget() { rt::db::set_cache_budget(rt::db::kDefaultCacheBudget); }
  } budget;
  create_programme("w");
  ASSERT_TRUE(db::use("w", "W", false));
  const long rows = 30000;
  std::multimap<std::string, long> want;
  for (long r = 1; r <= rows; ++r) {
    std::string pa = std::to_string(100000000 + (r * 7919) % rows);
    db::append_row(std::to_string(2000000 + r % 40) + "01A" + pa);
    db::put_num("IPU_QT_O", static_cast<double>(r));
    if (r % 97 == 0)
      db::delete_record();
    else
      want.emplace(pa, r);
  }
  db::index_on("ipu_pa", "wi");
  std::vector<long> seen, order;
  for (const auto& [k, r] : want) order.push_back(r);
  for (db::go_top(); !db::eof(); db::skip()) {
    ASSERT_EQ(static_cast<long>(db::num("IPU_QT_O")), db::recno());
    seen.push_back(db::recno());
    // A change to the record after the next one, on the way.
    if (seen.size() == 12000) {
      const long here = db::recno();
      db::skip(2);
      db::put_str("IPU_NH", "99");
      db::skip(-2);
      ASSERT_EQ(db::recno(), here);
    }
    if (seen.size() >= 12002 && seen.size() < 12010) {
      EXPECT_EQ(db::str("IPU_NH"), seen.size() == 12002 ? "99" : "01");
    }
  }
  EXPECT_EQ(seen, order);
  db::go_to(order[12001]);
  EXPECT_EQ(db::str("IPU_NH"), "99");
  EXPECT_TRUE(log_.errors.empty()) << log_.summary();
}

// One operation that walks a table larger than the cache in the order of
// the file (a filtered count or copy, a deletion over every record) holds
// no more of it than the caches' budget and the changes a table may hold
// back; it reads every record as it stands, changes not yet written and
// changes made on the way included.
TEST_F(Index, OneWalkInFileOrderThroughALargeTableStaysWithinTheCache) {
  constexpr size_t kBudget = 256 << 10;
  struct Budget {
    Budget() { rt::db::set_cache_budget(kBudget); }
    ~Budget() { rt::db::set_cache_budget(rt::db::kDefaultCacheBudget); }
  } budget;
  create_programme("w");
  ASSERT_TRUE(db::use("w", "W", false));
  const long rows = 40000;  // 4.7 MB
  for (long r = 1; r <= rows; ++r) {
    db::append_row(std::to_string(2000000 + r % 40) + "01A" + std::to_string(100000000 + r));
    db::put_num("IPU_QT_O", static_cast<double>(r));
  }
  db::commit();
  // A change held back when the walks start.
  db::go_to(7000);
  db::put_str("IPU_NH", "77");
  db::go_to(1);

  size_t most = 0;
  long seen = 0, out_of_step = 0;
  auto look = [&] {
    most = std::max(most, rt::db::cache_bytes_in_use());
    ++seen;
    if (static_cast<long>(db::num("IPU_QT_O")) != db::recno()) ++out_of_step;
    if (db::str("IPU_NH") != (db::recno() == 7000 ? "77" : "01")) ++out_of_step;
  };
  db::set_filter([&] {
    look();
    return db::recno() % 2 == 0;
  });
  EXPECT_EQ(db::count_visible(), rows / 2);
  EXPECT_EQ(seen, rows);
  EXPECT_LE(most, kBudget + (64 << 10));

  db::clear_filter();
  most = 0;
  seen = 0;
  db::for_each([&] {
    look();
    if (db::recno() % 3 == 0) db::delete_record();
  });
  EXPECT_EQ(seen, rows);
  EXPECT_LE(most, kBudget + rt::db::kDbfHeldBackBytes + (64 << 10));
  // The deletions, whether written on the way or still held back.
  most = 0;
  seen = 0;
  db::for_each([&] { look(); });
  EXPECT_EQ(seen, rows - rows / 3);
  EXPECT_EQ(out_of_step, 0);
  db::close();
  const scn::DbfTable t = scn::read_dbf(path("w.dbf"), scn::DbfReader::dbfread);
  ASSERT_EQ(t.records.size(), static_cast<size_t>(rows - rows / 3));
  EXPECT_EQ(t.records[7000 - 7000 / 3 - 1]["IPU_NH"], "77");
  EXPECT_TRUE(log_.errors.empty()) << log_.summary();
}

// Many random changes with two indexes open, then every index compared
// with the table record for record, here and by the independent walker.
TEST_F(Index, RandomChangesKeepEveryIndexExact) {
  create_programme("big");
  ASSERT_TRUE(db::use("big", "BIG", false));
  std::mt19937 rng(42);
  auto code = [&](int width, int range) {
    std::string s = std::to_string(rng() % range);
    return std::string(width - std::min<int>(width, s.size()), '0') + s;
  };
  for (int i = 0; i < 3000; ++i) {
    db::append_blank();
    db::put_str("IPU_UID", code(7, 50));
    db::put_str("IPU_PA", code(9, 300));
    db::put_str("IPU_CMP", "2023" + code(2, 3));
    db::put_str("IPU_TPFIN", code(1, 3));
  }
  db::index_on("ipu_cmp + ipu_uid + ipu_pa + ipu_tpfin", "i1");
  db::index_on("ipu_pa", "i2");
  db::set_index({"i1", "i2"});
  for (int i = 0; i < 4000; ++i) {
    int what = rng() % 10;
    if (what < 3) {
      db::append_blank();
      db::put_str("IPU_UID", code(7, 50));
      db::put_str("IPU_PA", code(9, 300));
    } else if (what < 8) {
      db::go_to(1 + rng() % db::reccount());
      db::put_str(what < 5 ? "IPU_PA" : "IPU_UID", what < 5 ? code(9, 300) : code(7, 50));
    } else if (what < 9) {
      db::go_to(1 + rng() % db::reccount());
      db::delete_record();
    } else {
      db::seek(code(9, 300).substr(0, 3), true);
      db::skip(static_cast<long>(rng() % 7) - 3);
    }
  }
  std::map<long, std::pair<std::string, std::string>> keys;
  db::set_order(0);
  for (long r = 1; r <= db::reccount(); ++r) {
    db::go_to(r);
    keys[r] = {db::str("IPU_CMP") + db::str("IPU_UID") + db::str("IPU_PA") + db::str("IPU_TPFIN"), db::str("IPU_PA")};
  }
  db::close();
  for (int which = 0; which < 2; ++which) {
    std::vector<std::pair<std::string, long>> want;
    for (const auto& [r, k] : keys) want.emplace_back(which == 0 ? k.first : k.second, r);
    std::sort(want.begin(), want.end());
    int status = 0;
    auto got = scn::index_walk(path(which == 0 ? "i1.ntx" : "i2.ntx"), &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(scn::ties_in_record_order(got), want) << "index " << which + 1;
  }
  // The pages as well: every one in the tree or on the free list, once.
  EXPECT_EQ(scn::table_faults("big", {"i1", "i2"}), "");
  EXPECT_TRUE(log_.errors.empty()) << log_.summary();
}

}  // namespace

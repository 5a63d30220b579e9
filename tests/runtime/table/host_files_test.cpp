// Tables and indexes written by the host's runtime (tests/fixtures/host-written):
// equal keys out of record order and pages on the runtime's free list are
// read, walked and written through as the runtime left them, and what this
// engine writes the runtime can take again. Each change is checked by the
// independent walker and by a page-by-page reading of the file.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "runtime/table/dbf_layout.h"
#include "runtime/table/ntx_file.h"
#include "runtime/table/table_error.h"
#include "runtime/table/table_support.h"

namespace db = rt::db;
using tabletest::TableTest;

namespace {

const std::string kFixtures = std::string(ZMAB_SOURCE_DIR) + "/tests/fixtures/host-written/";

// What the pages of an index file are, read byte by byte: the pages the
// tree reaches from its root, the free list in the runtime's layout (key
// count 0, the next free page in the child pointer of the item slot 0 points
// to), and whatever is wrong with either.
struct NtxPages {
  std::set<uint32_t> tree, free;
  std::vector<uint32_t> free_order;
  uint32_t pages = 0;  // in the file, the header included
  std::string error;

  explicit NtxPages(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    bytes_ = all.str();
    pages = static_cast<uint32_t>(bytes_.size() / 1024);
    visit(u32(4));
    for (uint32_t f = u32(8); f != 0 && error.empty(); f = u32(f + u16(f + 2))) {
      if (f % 1024 || f / 1024 >= pages) error = "free page outside the file";
      if (!error.empty()) break;
      if (u16(f) != 0) error = "free page with keys: " + std::to_string(f);
      if (tree.contains(f) || !free.insert(f).second) error = "free page in the tree or listed twice";
      free_order.push_back(f);
    }
  }
  // Every page but the header is in the tree or on the free list.
  bool accounted() const { return tree.size() + free.size() == pages - 1; }

 private:
  std::string bytes_;
  uint32_t u32(size_t at) const { return db::get_u32(reinterpret_cast<const uint8_t*>(bytes_.data() + at)); }
  uint16_t u16(size_t at) const { return db::get_u16(reinterpret_cast<const uint8_t*>(bytes_.data() + at)); }
  void visit(uint32_t off) {
    if (!error.empty()) return;
    if (off % 1024 || off / 1024 >= pages || off == 0 || !tree.insert(off).second) {
      error = "bad or repeated page " + std::to_string(off);
      return;
    }
    for (int i = 0; i <= u16(off); ++i)
      if (uint32_t child = u32(off + u16(off + 2 + 2 * static_cast<size_t>(i)))) visit(child);
  }
};

class HostWritten : public TableTest {
 protected:
  void copy_in(const std::string& folder, std::initializer_list<const char*> files) {
    for (const char* f : files) {
      std::ifstream in(kFixtures + folder + "/" + f, std::ios::binary);
      ASSERT_TRUE(in) << f;
      std::stringstream all;
      all << in.rdbuf();
      write_file(f, all.str());
    }
  }

  // The independent walk of an index agrees with its table: every record's
  // entry (deleted ones too), keys in order, ties in any record order.
  void expect_agrees(const std::string& table, const std::string& ntx, const std::vector<std::string>& fields) {
    int status = 0;
    const auto walk = scn::index_walk(path(ntx), &status);
    EXPECT_EQ(status, 0) << ntx;
    const auto want = scn::index_entries(scn::read_dbf(path(table), scn::DbfReader::python_dbf), fields);
    EXPECT_EQ(scn::ties_in_record_order(walk), want) << ntx;
    const NtxPages pages(path(ntx));
    EXPECT_EQ(pages.error, "") << ntx;
    EXPECT_TRUE(pages.accounted()) << ntx << ": " << pages.tree.size() << " tree and " << pages.free.size()
                                   << " free of " << pages.pages - 1;
  }

  // Record numbers in the controlling order, from the top.
  std::vector<long> walk() {
    std::vector<long> out;
    for (db::go_top(); !db::eof() && out.size() < 1000; db::skip()) out.push_back(db::recno());
    return out;
  }

  const std::vector<std::string> aux1_ = {"IPU_CMP", "IPU_UID", "IPU_PA", "IPU_TPFIN"};
  const std::vector<std::string> aux2_ = {"IPU_CMP", "IPU_PA", "IPU_TPFIN"};
  const std::vector<std::string> mab1_ = {"IPU_UID", "IPU_PA", "IPU_CMP", "IPU_TPFIN"};
};

TEST_F(HostWritten, EqualKeysOutOfRecordOrderAreSound) {
  copy_in("ties", {"S_IPU.DBF", "iniaux01.ntx", "iniaux02.ntx"});
  ASSERT_TRUE(db::use("s_ipu", "IAUX"));
  db::set_index_checked(
      {{"ipu_cmp + ipu_uid + ipu_pa + ipu_tpfin", "iniaux01"}, {"ipu_cmp + ipu_pa + ipu_tpfin", "iniaux02"}});
  ASSERT_TRUE(log_.errors.empty()) << log_.summary();
  for (int order : {1, 2}) {
    db::set_order(order);
    const std::vector<long> forward = walk();
    EXPECT_EQ(forward.size(), 248u) << order;
    std::vector<long> backward;
    for (db::go_bottom(); !db::bof() && backward.size() < 1000; db::skip(-1)) backward.push_back(db::recno());
    EXPECT_EQ(std::vector<long>(backward.rbegin(), backward.rend()), forward) << order;
    // The tie as the runtime left it: record 2, then record 1.
    ASSERT_TRUE(db::seek(order == 1 ? "20230420000110301010001" : "2023040301010001")) << order;
    EXPECT_EQ(db::recno(), 2);
    db::skip();
    EXPECT_EQ(db::recno(), 1);
  }
  EXPECT_TRUE(log_.errors.empty()) << log_.summary();
}

TEST_F(HostWritten, ChangesThroughTiesKeepEveryIndexExact) {
  copy_in("ties", {"S_IPU.DBF", "iniaux01.ntx", "iniaux02.ntx"});
  ASSERT_TRUE(db::use("s_ipu", "IAUX"));
  db::set_index_checked(
      {{"ipu_cmp + ipu_uid + ipu_pa + ipu_tpfin", "iniaux01"}, {"ipu_cmp + ipu_pa + ipu_tpfin", "iniaux02"}});
  ASSERT_TRUE(db::flock());
  // Record 1, the second of its tie, changed away; record 3 made a third
  // of the tie (it goes after the other two); record 2, the first, removed
  // from it by a change and put back (now after record 3).
  struct Change {
    long rec;
    const char* pa;
    const char* tpfin;
  } changes[] = {{1, "030101007", "1"}, {3, "030101000", "1"}, {2, "030101009", "1"}, {2, "030101000", "1"}};
  for (const Change& c : changes) {
    db::go_to(c.rec);
    db::put_str("IPU_PA", c.pa);
    db::put_str("IPU_TPFIN", c.tpfin);
    db::skip(0);
  }
  db::go_to(5);
  db::delete_record();
  db::append_blank();
  db::put_str("IPU_CMP", "202304");
  db::put_str("IPU_UID", "2000011");
  db::put_str("IPU_PA", "030101000");
  db::put_str("IPU_TPFIN", "1");
  db::unlock();
  ASSERT_TRUE(log_.errors.empty()) << log_.summary();

  db::set_order(1);
  ASSERT_TRUE(db::seek("20230420000110301010001"));
  std::vector<long> tie;
  for (; !db::eof() && db::str("IPU_PA") == "030101000"; db::skip()) tie.push_back(db::recno());
  EXPECT_EQ(tie, (std::vector<long>{3, 2, 249}));
  db::close_all();
  expect_agrees("S_IPU.DBF", "iniaux01.ntx", aux1_);
  expect_agrees("S_IPU.DBF", "iniaux02.ntx", aux2_);
}

TEST_F(HostWritten, FreePagesOfTheRuntimeAreTakenBeforeTheFileGrows) {
  copy_in("freelist", {"MAB0423.dbf", "inmab01.ntx", "inmab02.ntx"});
  {
    const NtxPages before(path("inmab01.ntx"));
    ASSERT_EQ(before.error, "");
    ASSERT_EQ(before.free_order, (std::vector<uint32_t>{5120}));
    ASSERT_TRUE(before.accounted());
  }
  ASSERT_TRUE(db::use("MAB0423", "MAB"));
  db::set_index_checked({{"ipu_uid + ipu_pa + ipu_cmp + ipu_tpfin", "inmab01"}, {"ipu_pa", "inmab02"}});
  ASSERT_TRUE(db::flock());
  // A key below unit 2000028 goes into the full leaf of the smallest keys.
  db::append_blank();
  db::put_str("IPU_UID", "2000011");
  db::put_str("IPU_PA", "030101100");
  db::put_str("IPU_CMP", "202304");
  db::put_str("IPU_TPFIN", "1");
  db::unlock();
  ASSERT_TRUE(log_.errors.empty()) << log_.summary();
  EXPECT_EQ(read_file("inmab01.ntx").size(), 7168u);
  const NtxPages after(path("inmab01.ntx"));
  EXPECT_TRUE(after.free.empty());
  EXPECT_TRUE(after.tree.contains(5120));
  db::close_all();
  expect_agrees("MAB0423.dbf", "inmab01.ntx", mab1_);
  expect_agrees("MAB0423.dbf", "inmab02.ntx", {"IPU_PA"});
}

// Pages this engine gives back are in the runtime's layout, every page of
// the file stays in the tree or on the list, and the list is used up
// before the file grows.
TEST_F(HostWritten, PagesGivenBackAreInTheRuntimesLayoutAndTakenAgain) {
  copy_in("freelist", {"MAB0423.dbf", "inmab01.ntx", "inmab02.ntx"});
  const auto rows = scn::read_dbf(path("MAB0423.dbf"), scn::DbfReader::python_dbf);
  std::vector<std::pair<std::string, uint32_t>> unit;  // unit 2000036's entries
  for (size_t i = 0; i < rows.records.size(); ++i) {
    const auto& r = rows.records[i];
    if (r["IPU_UID"] == "2000036") unit.emplace_back(r["IPU_UID"] + r["IPU_PA"] + r["IPU_CMP"] + r["IPU_TPFIN"], i + 1);
  }
  ASSERT_EQ(unit.size(), 70u);
  auto key = [](const std::string& k) { return reinterpret_cast<const uint8_t*>(k.data()); };
  const size_t size = read_file("inmab01.ntx").size();
  {
    auto ntx = db::NtxFile::open("inmab01.ntx", path("inmab01.ntx"));
    ntx->set_shared(false);
    for (const auto& [k, rec] : unit) ASSERT_TRUE(ntx->remove(key(k), rec)) << k;
    ntx->flush();
  }
  const NtxPages thin(path("inmab01.ntx"));
  ASSERT_EQ(thin.error, "");
  EXPECT_TRUE(thin.accounted());
  ASSERT_GE(thin.free.size(), 3u);

  // Put back one by one: the file keeps its size while pages are free.
  {
    auto ntx = db::NtxFile::open("inmab01.ntx", path("inmab01.ntx"));
    ntx->set_shared(false);
    for (const auto& [k, rec] : unit) {
      ntx->insert(key(k), rec);
      ntx->flush();
      const NtxPages now(path("inmab01.ntx"));
      ASSERT_EQ(now.error, "") << k;
      ASSERT_TRUE(now.accounted()) << k;
      if (!now.free.empty()) {
        ASSERT_EQ(read_file("inmab01.ntx").size(), size) << k;
      }
    }
  }
  EXPECT_TRUE(log_.errors.empty()) << log_.summary();
  expect_agrees("MAB0423.dbf", "inmab01.ntx", mab1_);
}

}  // namespace

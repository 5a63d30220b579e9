// The integrity check of a table and its indexes: one fault of each kind,
// planted in the host-written month table and its index with a free page,
// is named by its file and its page or record; the files the host's runtime
// and this engine write are sound; and no bytes make it crash.
#include "runtime/table/integrity.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "runtime/table/table_support.h"
#include "support/damage.h"

namespace db = rt::db;
using tabletest::TableTest;

namespace {

// The fixtures are read from the source tree; SetUp copies the freelist set into each test's own
// folder, so no test changes them.
const std::string kFixtures = std::string(ZMAB_SOURCE_DIR) + "/tests/fixtures/host-written/";

// An index file's bytes, read and changed page by page (items: child,
// record, key).
struct NtxBytes {
  // The whole index file; each page is named by its byte offset (3072 is the fourth page after the
  // header at 0).
  std::string s;
  uint16_t u16(size_t at) const {
    // Little-endian, and s.at throws std::out_of_range rather than reading past the end: bytes
    // 0x34 0x12 give 0x1234.
    return static_cast<uint16_t>(static_cast<uint8_t>(s.at(at)) | static_cast<uint8_t>(s.at(at + 1)) << 8);
  }
  // Low half first, so the 32-bit value is little-endian as well.
  uint32_t u32(size_t at) const { return u16(at) | static_cast<uint32_t>(u16(at + 2)) << 16; }
  void put16(size_t at, uint16_t v) {
    s.at(at) = static_cast<char>(v & 0xFF);
    s.at(at + 1) = static_cast<char>(v >> 8);
  }
  // Mirrors u32: the low 16 bits go to at and at + 1, the high 16 bits to at + 2 and at + 3.
  void put32(size_t at, uint32_t v) {
    put16(at, static_cast<uint16_t>(v & 0xFFFF));
    put16(at + 2, static_cast<uint16_t>(v >> 16));
  }
  // Header fields: the root page's offset at byte 4, the free list's first page at 8, the key size
  // at 14.
  uint32_t root() const { return u32(4); }
  uint32_t free_head() const { return u32(8); }
  uint16_t key_size() const { return u16(14); }
  // A page starts with its key count, then a table of 16-bit slots, each the offset of an item
  // from the page's start.
  int n(uint32_t page) const { return u16(page); }
  uint16_t slot(uint32_t page, int i) const { return u16(page + 2 + 2 * static_cast<size_t>(i)); }
  uint32_t item(uint32_t page, int i) const { return page + slot(page, i); }
  // An item is a 4-byte child offset, a 4-byte record number, then the key: 8 + key_size bytes in
  // all.
  uint32_t child(uint32_t page, int i) const { return u32(item(page, i)); }
  uint32_t rec(uint32_t page, int i) const { return u32(item(page, i) + 4); }
  // The last entry of a leaf copied after it (the item that carried the
  // leaf's end taken for it), with another record number.
  void append_copy(uint32_t leaf, uint32_t rec) {
    // Item k is the one past the last key, which holds the leaf's end; it becomes a copy of item k
    // - 1, and the item slot k + 1 points to gets a zero child to end the leaf. Example: 6144 has
    // 22 keys, so item 22 takes item 21's copy and the count becomes 23.
    const int k = n(leaf);
    s.replace(item(leaf, k), 8 + key_size(), s.substr(item(leaf, k - 1), 8 + key_size()));
    put32(item(leaf, k) + 4, rec);
    put32(item(leaf, k + 1), 0);
    put16(leaf, static_cast<uint16_t>(k + 1));
  }
};

// The table and the index as strings; a case damages them in memory before they are written.
// index() hands back a copy, so a change is kept only by assigning x.s back to ntx.
struct Files {
  std::string dbf, ntx;
  NtxBytes index() const { return {ntx}; }
};

class Integrity : public TableTest {
 protected:
  // Every test starts from the host's bytes as they are, since the freelist files are written
  // afresh here.
  void SetUp() override {
    TableTest::SetUp();
    for (const char* f : {"MAB0423.dbf", "inmab01.ntx", "inmab02.ntx"})
      write_file(f, scn::file_bytes(kFixtures + "freelist/" + f));
  }
  // Each file is given with the name the report uses, so lines begin "inmab01.ntx:" and not with
  // the whole path.
  db::IntegrityReport check(const std::vector<std::string>& indexes = {"inmab01.ntx", "inmab02.ntx"}) {
    std::vector<db::CheckedFile> files;
    for (const auto& ix : indexes) files.push_back({path(ix), ix});
    return db::check_integrity({path("MAB0423.dbf"), "MAB0423.dbf"}, files);
  }
  // Each fault ends in a newline, so a report with no faults gives "" and a sound check compares
  // with "".
  static std::string lines(const db::IntegrityReport& r) {
    std::string out;
    for (const auto& l : r.faults) out += l + "\n";
    return out;
  }
};

// The host-written files as they are: the leaves of inmab01 (root 3072)
// are 4096 (full), 6144 (22 keys), 2048 and 1024; page 5120 is its free
// list; 110 records.
TEST_F(Integrity, EachFaultIsNamedByItsFileAndPlace) {
  struct Case {
    const char* name;
    std::function<void(Files&)> damage;
    std::function<std::string(const Files&)> line;  // the start of the line expected
    size_t faults;                                  // lines in all (0: not counted)
  };
  const Case cases[] = {
      {"a page reached twice",
       [](Files& f) {
         NtxBytes x = f.index();
         // Item 1 of the root now leads to 4096 as item 0 does; 6144 is no longer reached and
         // other lines follow, so the count is left open.
         x.put32(x.item(x.root(), 1), x.child(x.root(), 0));
         f.ntx = x.s;
       },
       [](const Files&) { return "inmab01.ntx: page 4096: reached twice: first from page 3072, again from page 3072"; },
       0},
      {"keys out of order",
       [](Files& f) {
         NtxBytes x = f.index();
         const uint32_t leaf = x.child(x.root(), 0);
         const uint16_t first = x.slot(leaf, 0);
         // Swapping the first two slots reverses the leaf's first two keys without moving any
         // item's bytes.
         x.put16(leaf + 2, x.slot(leaf, 1));
         x.put16(leaf + 4, first);
         f.ntx = x.s;
       },
       [](const Files&) { return "inmab01.ntx: page 4096: keys out of order on the page"; }, 1},
      {"a child outside its parent's bounds",
       [](Files& f) {
         NtxBytes x = f.index();
         const uint32_t first = x.child(x.root(), 0);
         // The root's first two children change places, so both leaves stand under the other's
         // bounds; two lines are expected.
         x.put32(x.item(x.root(), 0), x.child(x.root(), 1));
         x.put32(x.item(x.root(), 1), first);
         f.ntx = x.s;
       },
       [](const Files&) { return "inmab01.ntx: page 6144: keys outside the bounds of its parent page 3072"; }, 2},
      {"an entry with the wrong key",
       [](Files& f) {
         const NtxBytes x = f.index();
         // Here the table is changed, not the index: the first entry's record on 6144 gets another
         // IPU_TPFIN, so its stored key no longer matches. The expected line is only a prefix, the
         // key text follows it.
         f.dbf = scn::with_field_bytes(f.dbf, x.rec(6144, 0), "IPU_TPFIN", "9");
       },
       [](const Files& f) {
         return "inmab01.ntx: page 6144: entry for record " + std::to_string(f.index().rec(6144, 0)) +
                " holds the key ";
       },
       1},
      {"a record without its entry",
       [](Files& f) {
         NtxBytes x = f.index();
         // One fewer key drops item 21, the last of 22, so that record has no entry. The expected
         // line reads rec(6144, 21) from the unchanged bytes.
         x.put16(6144, static_cast<uint16_t>(x.n(6144) - 1));
         f.ntx = x.s;
       },
       [](const Files& f) { return "inmab01.ntx: record " + std::to_string(f.index().rec(6144, 21)) + ": no entry"; },
       1},
      {"an entry twice",
       [](Files& f) {
         NtxBytes x = f.index();
         x.append_copy(6144, x.rec(6144, 21));
         f.ntx = x.s;
       },
       [](const Files& f) {
         return "inmab01.ntx: page 6144: a second entry for record " + std::to_string(f.index().rec(6144, 21)) +
                " (the first on page 6144)";
       },
       1},
      {"an entry naming a record past the end",
       [](Files& f) {
         NtxBytes x = f.index();
         // 111 is one past the table's 110 records.
         x.append_copy(6144, 111);
         f.ntx = x.s;
       },
       [](const Files&) {
         return "inmab01.ntx: page 6144: entry for record 111, which the table lacks (it holds 110 records)";
       },
       1},
      {"a free page in the tree",
       [](Files& f) {
         NtxBytes x = f.index();
         // A free page's item 0 child is the link to the next free page; pointing it at 1024, a
         // leaf of the tree, chains that leaf onto the list.
         x.put32(x.item(5120, 0), 1024);
         f.ntx = x.s;
       },
       [](const Files&) { return "inmab01.ntx: page 1024: on the free list and in the tree"; }, 1},
      {"the free list's first page in the tree",
       [](Files& f) { f.ntx = scn::damaged(f.ntx, scn::Damage::kFreeListInUse); },
       [](const Files&) { return "inmab01.ntx: page 3072: on the free list and in the tree"; }, 2},
      {"a free page listed twice",
       [](Files& f) {
         NtxBytes x = f.index();
         // The free page linked to itself: the checker must name the repeat rather than follow the
         // loop.
         x.put32(x.item(5120, 0), 5120);
         f.ntx = x.s;
       },
       [](const Files&) { return "inmab01.ntx: page 5120: on the free list twice"; }, 1},
      {"a free page with keys",
       [](Files& f) {
         NtxBytes x = f.index();
         // A free page must hold no keys; one key is enough to be named.
         x.put16(5120, 1);
         f.ntx = x.s;
       },
       [](const Files&) { return "inmab01.ntx: page 5120: on the free list with 1 keys"; }, 1},
      {"an orphan page",
       [](Files& f) {
         NtxBytes x = f.index();
         // With the header's free list emptied, 5120 is reached neither from the root nor from the
         // list.
         x.put32(8, 0);
         f.ntx = x.s;
       },
       [](const Files&) { return "inmab01.ntx: page 5120: neither in the tree nor on the free list"; }, 1},
      {"a page past the tree", [](Files& f) { f.ntx += std::string(1024, '\0'); },
       [](const Files&) { return "inmab01.ntx: page 7168: neither in the tree nor on the free list"; }, 1},
      {"a bad numeric field", [](Files& f) { f.dbf = scn::with_field_bytes(f.dbf, 5, "IPU_QT_O", "12X"); },
       [](const Files&) { return "MAB0423.dbf: record 5, field IPU_QT_O: not a number: \"     12X\""; }, 1},
      {"asterisks", [](Files& f) { f.dbf = scn::with_field_bytes(f.dbf, 7, "IPU_VL_O", "************"); },
       [](const Files&) {
         return "MAB0423.dbf: record 7, field IPU_VL_O: holds asterisks: a value too wide for the field";
       },
       1},
      {"a header counting records past the end",
       [](Files& f) { f.dbf = scn::damaged(f.dbf, scn::Damage::kCountPastEnd); },
       [](const Files&) {
         return "MAB0423.dbf: header: record count beyond the end of the file (its header counts 1110 records, the "
                "file holds 110)";
       },
       1},
      {"a header counting fewer records than the file holds", [](Files& f) { f.dbf += std::string(164, ' '); },
       [](const Files&) {
         return "MAB0423.dbf: header: the file holds 164 bytes after the 110 records its header counts";
       },
       1},
      {"a header whose record length disagrees with its fields",
       [](Files& f) { f.dbf = scn::damaged(f.dbf, scn::Damage::kRecordLength); },
       [](const Files&) { return "MAB0423.dbf: header: record length disagrees with the fields"; }, 1},
      {"a page with more keys than fit", [](Files& f) { f.ntx = scn::damaged(f.ntx, scn::Damage::kKeyCount); },
       [](const Files&) { return "inmab01.ntx: page 3072: 32767 keys, more than the maximum of 29"; }, 0},
      {"a child pointer outside the file", [](Files& f) { f.ntx = scn::damaged(f.ntx, scn::Damage::kChildOutside); },
       [](const Files&) { return "inmab01.ntx: page 3072: child pointer 7168000 outside the file"; }, 0},
      {"a root outside the file", [](Files& f) { f.ntx = scn::damaged(f.ntx, scn::Damage::kRootOutside); },
       [](const Files&) { return "inmab01.ntx: header: root page outside the file"; }, 1},
      {"a key expression of other fields", [](Files& f) { f.ntx = scn::with_expression(f.ntx, "ipu_pa + ipu_uid"); },
       [](const Files&) {
         return "inmab01.ntx: header: key size 23, but the key expression \"ipu_pa + ipu_uid\" makes keys of 16 bytes";
       },
       1},
  };
  // Taken once; each case damages its own copy, so no damage carries over to the next case.
  const Files good{read_file("MAB0423.dbf"), read_file("inmab01.ntx")};
  for (const Case& c : cases) {
    Files f = good;
    c.damage(f);
    // Both files are written every time, which also restores the table after a case that damaged
    // only the index.
    write_file("MAB0423.dbf", f.dbf);
    write_file("inmab01.ntx", f.ntx);
    const db::IntegrityReport r = check();
    // Built from the good files, so a record number is the one the undamaged page holds.
    const std::string want = c.line(good);
    bool seen = false;
    // rfind(want, 0) == 0 is a test that the line begins with want.
    for (const auto& l : r.faults) seen = seen || l.rfind(want, 0) == 0;
    EXPECT_TRUE(seen) << c.name << ": no line begins " << want << "\n" << lines(r);
    // faults 0 leaves the number of lines unchecked, for damage whose later lines depend on the
    // walk.
    if (c.faults) {
      EXPECT_EQ(r.faults.size(), c.faults) << c.name << "\n" << lines(r);
    }
    // Each damaged file still opens, so what is wrong with its bytes is reported as faults, not as
    // unreadable.
    EXPECT_FALSE(r.unreadable) << c.name;
  }
}

TEST_F(Integrity, AFileMissingIsUnreadableAndTheOthersAreStillChecked) {
  write_file("MAB0423.dbf", scn::with_field_bytes(read_file("MAB0423.dbf"), 3, "IPU_QT_O", "1-2"));
  // inmab09.ntx does not exist: the report is unreadable, yet the table's planted fault is still
  // listed, ahead of the index's line.
  const db::IntegrityReport r = check({"inmab01.ntx", "inmab09.ntx"});
  EXPECT_TRUE(r.unreadable);
  EXPECT_EQ(lines(r),
            "MAB0423.dbf: record 3, field IPU_QT_O: not a number: \"     1-2\"\n"
            "inmab09.ntx: cannot be opened: No such file or directory\n");
  // Without its table an index is checked for what it holds by itself.
  std::remove(path("MAB0423.dbf").c_str());
  // With the table removed, the index is still walked alone; the orphan page made here is the only
  // fault it can show.
  NtxBytes x{read_file("inmab01.ntx")};
  x.put32(8, 0);
  write_file("inmab01.ntx", x.s);
  EXPECT_EQ(lines(check({"inmab01.ntx"})),
            "MAB0423.dbf: cannot be opened: No such file or directory\n"
            "inmab01.ntx: page 5120: neither in the tree nor on the free list\n");
}

TEST_F(Integrity, AFileWithManyFaultsNamesTheFirstHundred) {
  // Every record's key wrong: an index over another table of the same fields.
  std::string table = read_file("MAB0423.dbf");
  // Every record's IPU_CMP changed gives 110 entries with wrong keys: kMaxFaultLines lines are
  // kept and one more line counts the rest, 110 - 100 = 10.
  for (uint32_t r = 1; r <= 110; ++r) table = scn::with_field_bytes(table, r, "IPU_CMP", "202305");
  write_file("MAB0423.dbf", table);
  const db::IntegrityReport r = check({"inmab01.ntx"});
  ASSERT_EQ(r.faults.size(), db::kMaxFaultLines + 1) << lines(r);
  EXPECT_EQ(r.faults.back(), "inmab01.ntx: 10 more faults");
}

TEST_F(Integrity, TheHostsFilesAreSound) {
  // Both host-written sets, the free-list one and the one with ties, must give no fault at all.
  EXPECT_EQ(lines(check()), "");
  for (const char* f : {"S_IPU.DBF", "iniaux01.ntx", "iniaux02.ntx"})
    write_file(f, scn::file_bytes(kFixtures + "ties/" + f));
  EXPECT_EQ(lines(db::check_integrity(path("S_IPU.DBF"), {path("iniaux01.ntx"), path("iniaux02.ntx")})), "");
}

// What this engine writes: indexes over text, number and date keys through
// appends, key changes that split and merge pages and give pages back,
// deletions, a pack and a zap.
TEST_F(Integrity, TheEnginesFilesAreSoundAfterEveryKindOfChange) {
  create_small("small");
  ASSERT_TRUE(db::use("small", "", false));
  // 7919 is a prime not dividing 3000, so (i * 7919) % 3000 runs over 0..2999 once: CODE is
  // unique, i = 1 giving 11919. QTY is positive for odd i and negative for even i; every fifth
  // record is deleted and still indexed.
  for (int i = 1; i <= 3000; ++i) {
    db::append_blank();
    db::put_str("CODE", std::to_string(10000 + (i * 7919) % 3000));
    db::put_str("NAME", "N" + std::to_string(i % 50));
    db::put_num("QTY", (i % 200) * (i % 2 ? 1.25 : -0.5));
    db::put_date("DAY", rt::Date::from_ymd(2023, 1 + i % 12, 1 + i % 28));
    if (i % 5 == 0) db::delete_record();
  }
  // Four indexes over text, a text concatenation, a number and a date, built from records already
  // written.
  db::index_on({{"code", "s01"}, {"name + code", "s02"}, {"qty", "s03"}, {"day", "s04"}});
  const std::vector<std::string> all = {path("s01.ntx"), path("s02.ntx"), path("s03.ntx"), path("s04.ntx")};
  db::close_all();
  EXPECT_EQ(lines(db::check_integrity(path("small.dbf"), all)), "") << "built";

  ASSERT_TRUE(db::use("small"));
  db::set_index({"s01", "s02", "s03", "s04"});
  // The table is open shared here, so the file lock is taken before the changes.
  ASSERT_TRUE(db::flock());
  // Most keys move to the end and back: leaves empty, merge and are given
  // back, then taken again.
  for (long r = 1; r <= 3000; ++r) {
    db::go_to(r);
    // Three records in four move to a Z code, which sorts after every digit code; r % 1000 makes Z
    // codes repeat, Z1 being record 1, 1001 and 2001.
    if (r % 4 != 0) db::put_str("CODE", "Z" + std::to_string(r % 1000));
    if (r % 3 == 0) db::put_num("QTY", 0);
  }
  for (long r = 1; r <= 3000; r += 2) {
    db::go_to(r);
    // Every odd record (none is a multiple of 4) moves again to an A code, which sorts between the
    // digit codes and the Z run, thinning that run.
    if (r % 4 != 0) db::put_str("CODE", "A" + std::to_string(r));
  }
  db::close_all();
  const std::string s01 = read_file("s01.ntx");
  // A nonzero free list head shows that the changes emptied pages and gave them back.
  EXPECT_NE(NtxBytes{s01}.free_head(), 0u) << "the changes gave pages back";
  EXPECT_EQ(lines(db::check_integrity(path("small.dbf"), all)), "") << "changed";

  // Pack and zap are done with the table opened exclusive.
  ASSERT_TRUE(db::use("small", "", false));
  db::set_index({"s01", "s02", "s03", "s04"});
  db::pack();
  db::close_all();
  EXPECT_EQ(lines(db::check_integrity(path("small.dbf"), all)), "") << "packed";
  ASSERT_TRUE(db::use("small", "", false));
  db::set_index({"s01", "s02", "s03", "s04"});
  db::zap();
  db::close_all();
  // After the zap the indexes hold no entries, and they must still be sound.
  EXPECT_EQ(lines(db::check_integrity(path("small.dbf"), all)), "") << "zapped";
  EXPECT_TRUE(log_.errors.empty()) << log_.summary();
}

// Bytes changed at random in the table and its index, and both cut short:
// every report is some report, never a crash (the sanitizer run sees every
// read).
TEST_F(Integrity, AnyBytesGiveAReport) {
  const std::string dbf = read_file("MAB0423.dbf"), ntx = read_file("inmab01.ntx");
  // A fixed seed makes every run repeat the same damage.
  std::mt19937 rng(28);
  size_t damaged = 0;
  for (int run = 0; run < 3000; ++run) {
    std::string d = dbf, n = ntx;
    // Odd runs damage the index, even runs the table.
    std::string& s = run % 2 ? n : d;
    const int changes = 1 + static_cast<int>(rng() % 8);
    for (int k = 0; k < changes; ++k) {
      // Mostly the header's or a page's first bytes, where the numbers are.
      const size_t at = rng() % 3 == 0 ? rng() % s.size() : (rng() % (s.size() / 1024 + 1)) * 1024 + rng() % 64;
      // One change in four writes 0xFF, which makes counts and offsets far too large.
      if (at < s.size()) s[at] = static_cast<char>(rng() % 4 == 0 ? 0xFF : rng());
    }
    // Every seventh run also cuts the file short, perhaps to nothing.
    if (run % 7 == 0) s.resize(rng() % (s.size() + 1));
    // New files each time: a file truncated and written again is written
    // out to the disk at its close.
    const std::string table = "t" + std::to_string(run) + ".dbf", index = "t" + std::to_string(run) + ".ntx";
    write_file(table, d);
    write_file(index, n);
    const db::IntegrityReport r = db::check_integrity(path(table), {path(index)});
    // Both files exist in every run, so even arbitrary bytes are reported as faults, never as
    // unreadable.
    EXPECT_FALSE(r.unreadable);
    damaged += r.sound() ? 0 : 1;
    std::remove(path(table).c_str());
    std::remove(path(index).c_str());
  }
  // More than 2000 of the 3000 runs must show some fault.
  EXPECT_GT(damaged, 2000u);
}

}  // namespace

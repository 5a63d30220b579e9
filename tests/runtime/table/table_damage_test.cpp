// Files from other writers that are still tables (read as they are), and
// files that are not (a damage error with the file name, nothing written).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "runtime/table/db.h"
#include "runtime/table/dbf_layout.h"
#include "runtime/table/ntx_file.h"
#include "runtime/table/table_error.h"
#include "runtime/table/table_support.h"
#include "support/damage.h"

namespace db = rt::db;
using tabletest::TableTest;

namespace {

struct RawField {
  std::string name;
  char type;
  int len;
  int dec;
};

struct RawOptions {
  int extra_header_bytes = 0;  // zeros after the terminator, counted in the header length
  int year_byte = 123;         // 2023 as year - 1900
  int end_bytes = 1;           // 0x1A bytes after the records
  uint8_t code_page = 0x01;
};

// A table built byte by byte, the way other writers lay it out.
std::string raw_table(const std::vector<RawField>& fields, const std::vector<std::string>& records,
                      const RawOptions& o = {}) {
  std::string h(32, '\0');
  int reclen = 1;
  for (const auto& f : fields) reclen += f.len;
  int hlen = 32 + 32 * static_cast<int>(fields.size()) + 1 + o.extra_header_bytes;
  h[0] = 0x03;
  h[1] = static_cast<char>(o.year_byte);
  h[2] = 4;
  h[3] = 15;
  uint32_t n = static_cast<uint32_t>(records.size());
  std::memcpy(&h[4], &n, 4);
  h[8] = static_cast<char>(hlen & 0xFF);
  h[9] = static_cast<char>(hlen >> 8);
  h[10] = static_cast<char>(reclen & 0xFF);
  h[11] = static_cast<char>(reclen >> 8);
  h[29] = static_cast<char>(o.code_page);
  for (const auto& f : fields) {
    std::string d(32, '\0');
    std::memcpy(&d[0], f.name.data(), f.name.size());
    d[11] = f.type;
    d[16] = static_cast<char>(f.len & 0xFF);
    d[17] = static_cast<char>(f.type == 'C' ? f.len >> 8 : f.dec);
    h += d;
  }
  h += '\x0D';
  h += std::string(o.extra_header_bytes, '\0');
  for (const auto& r : records) h += r;
  h += std::string(o.end_bytes, '\x1A');
  return h;
}

const std::vector<RawField> kFields = {{"CODE", 'C', 4, 0}, {"QTY", 'N', 5, 1}, {"DAY", 'D', 8, 0}, {"OK", 'L', 1, 0}};

class Tolerant : public TableTest {};

TEST_F(Tolerant, ReadsTheVariantsOtherWritersLeave) {
  struct Case {
    const char* name;
    RawOptions options;
  } cases[] = {
      {"plain", {}},
      {"extra zero after the terminator", {1, 123, 1, 0x01}},
      {"year stored mod 100", {0, 23, 1, 0x01}},
      {"no end byte", {0, 123, 0, 0x01}},
      {"two end bytes", {0, 123, 2, 0x01}},
      {"other code page", {1, 23, 0, 0x03}},
  };
  for (const auto& c : cases) {
    write_file("t.dbf", raw_table(kFields,
                                  {std::string(" A1  ") + "  1.5" + "20230102" + "T",
                                   std::string("*B2  ") + "   -3" + "        " + "?",
                                   std::string(" C3  ") + "     " + "20230230" + "y"},
                                  c.options));
    log_.clear();
    ASSERT_TRUE(db::use("t", "", false)) << c.name << log_.summary();
    EXPECT_EQ(db::reccount(), 3) << c.name;
    db::go_top();
    EXPECT_EQ(db::str("CODE"), "A1  ") << c.name;
    EXPECT_DOUBLE_EQ(db::num("QTY"), 1.5) << c.name;
    EXPECT_EQ(db::date("DAY"), rt::Date::from_ymd(2023, 1, 2)) << c.name;
    EXPECT_TRUE(db::logical("OK")) << c.name;
    db::skip();  // record 2 is deleted
    EXPECT_EQ(db::recno(), 3) << c.name;
    EXPECT_EQ(db::num("QTY"), 0) << c.name;          // blank reads 0
    EXPECT_TRUE(db::date("DAY").empty()) << c.name;  // 30 February is no date
    EXPECT_TRUE(db::logical("OK")) << c.name;        // y
    db::go_to(2);
    EXPECT_FALSE(db::logical("OK")) << c.name;  // ?
    EXPECT_DOUBLE_EQ(db::num("QTY"), -3) << c.name;
    // Appending keeps the layout the file has.
    db::append_blank();
    db::put_str("CODE", "D4");
    db::close();
    std::string bytes = read_file("t.dbf");
    size_t hlen = 32 + 32 * kFields.size() + 1 + c.options.extra_header_bytes;
    EXPECT_EQ(bytes.size(), hlen + 4 * 19 + 1) << c.name;
    EXPECT_EQ(bytes.substr(hlen + 3 * 19, 5), " D4  ") << c.name;
    EXPECT_EQ(bytes.back(), '\x1A') << c.name;
    EXPECT_EQ(static_cast<uint8_t>(bytes[29]), c.options.code_page) << c.name;
    EXPECT_TRUE(log_.errors.empty()) << c.name << log_.summary();
    EXPECT_EQ(scn::read_dbf(path("t.dbf"), scn::DbfReader::dbfread, scn::DbfValues::stored).records.size(), 3u)
        << c.name;
    // Pack rewrites the file and keeps its header as it was.
    ASSERT_TRUE(db::use("t", "", false));
    db::pack();
    db::close();
    bytes = read_file("t.dbf");
    EXPECT_EQ(bytes.size(), hlen + 3 * 19 + 1) << c.name;
    EXPECT_EQ(static_cast<uint8_t>(bytes[29]), c.options.code_page) << c.name;
  }
}

TEST_F(Tolerant, WideCharacterFieldsWithTheHighByteInTheDecimals) {
  write_file("w.dbf", raw_table({{"LINE", 'C', 300, 0}, {"N", 'N', 3, 0}}, {" " + std::string(300, 'x') + "  7"}));
  ASSERT_TRUE(db::use("w"));
  EXPECT_EQ(db::field_info(1).len, 300);
  EXPECT_EQ(db::str("LINE"), std::string(300, 'x'));
  EXPECT_EQ(db::num("N"), 7);
}

class Damaged : public TableTest {};

TEST_F(Damaged, FilesThatAreNotTablesAreDamageErrors) {
  std::string good = raw_table(kFields, {" A1    1.520230102T", " B2    2.520230102F"});
  auto with = [&](size_t at, std::string bytes) {
    std::string s = good;
    s.replace(at, bytes.size(), bytes);
    return s;
  };
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty file", ""},
      {"shorter than a header", good.substr(0, 20)},
      {"version byte", with(0, "\x04")},
      {"memo-like version of another family", with(0, "\x30")},
      {"record count beyond the end", with(4, std::string("\x09\x00\x00\x00", 4))},
      {"huge record count", with(4, "\xff\xff\xff\xff")},
      {"header length too small", with(8, std::string("\x40\x00", 2))},
      {"header length beyond the file", with(8, "\xff\x7f")},
      {"record length disagrees", with(10, std::string("\x14\x00", 2))},
      {"descriptor without terminator", with(32 + 4 * 32, std::string("\x00", 1))},
      {"unknown field type", with(32 + 11, "X")},
      {"field without width", with(32 + 16, std::string("\x00", 1))},
      {"records cut short", good.substr(0, good.size() - 10)},
  };
  for (const auto& c : cases) {
    write_file("bad.dbf", c.bytes);
    log_.clear();
    EXPECT_FALSE(db::use("bad", "", false)) << c.name;
    ASSERT_EQ(log_.errors.size(), 1u) << c.name << log_.summary();
    EXPECT_EQ(log_.errors[0].gen_code, rt::kErrDamaged) << c.name;
    EXPECT_EQ(log_.errors[0].filename, "bad.dbf") << c.name;
    EXPECT_FALSE(db::used()) << c.name;
    EXPECT_EQ(read_file("bad.dbf"), c.bytes) << c.name;
  }
}

TEST_F(Damaged, ATableCutShortWhileOpenIsADamageErrorNotACrash) {
  write_file("t.dbf", raw_table(kFields, {" A1    1.520230102T", " B2    2.520230102F", " C3    2.520230102F"}));
  ASSERT_TRUE(db::use("t"));
  ASSERT_EQ(truncate(path("t.dbf").c_str(), 32 + 4 * 32 + 1 + 19), 0);
  log_.clear();
  db::go_bottom();
  EXPECT_TRUE(log_.has(rt::kErrDamaged)) << log_.summary();
  db::go_top();
  EXPECT_EQ(db::str("CODE"), "A1  ");
  // Nothing is written into it any more.
  std::string before = read_file("t.dbf");
  log_.clear();
  db::append_blank();
  db::close();
  EXPECT_TRUE(log_.has(rt::kErrDamaged)) << log_.summary();
  EXPECT_EQ(read_file("t.dbf"), before);
}

// A number field whose bytes are no number ("12X" meant 120, or was
// never a number) is the damaged table's error at the read that uses it,
// naming the field and the record, by name or by handle; the table is not
// written again.
TEST_F(Damaged, ANumberFieldThatHoldsNoNumberIsNamedWithItsRecord) {
  const std::vector<RawField> fields = {{"CODE", 'C', 4, 0}, {"QTY", 'N', 8, 2}};
  // Asterisks are a value too wide (below); asterisks among other bytes
  // are damage.
  for (const char* garbled : {"     12X", "  12A.50", "     ABC", "   1.2.3", "     - 5", "  **1.50"}) {
    SCOPED_TRACE(garbled);
    write_file("t.dbf", raw_table(fields, {" A1      1.50", std::string(" B2  ") + garbled, " C3      2.50"}));
    log_.clear();
    ASSERT_TRUE(db::use("t", "", false));
    EXPECT_DOUBLE_EQ(db::num("QTY"), 1.5);
    db::skip();
    EXPECT_EQ(db::str("QTY"), garbled) << "the bytes are there to see";
    EXPECT_TRUE(log_.errors.empty()) << log_.summary();
    EXPECT_EQ(db::num("QTY"), 0);
    ASSERT_EQ(log_.errors.size(), 1u) << log_.summary();
    const rt::ErrorRecord& e = log_.errors[0];
    EXPECT_EQ(e.gen_code, rt::kErrDamaged);
    EXPECT_EQ(e.sub_code, 1010);
    EXPECT_EQ(e.filename, "t.dbf");
    EXPECT_EQ(e.description.value_or(""), "damaged table: field QTY of record 2 is not a number");
    EXPECT_FALSE(e.can_default);
    const db::FieldRef qty = db::field_ref("qty");
    log_.clear();
    EXPECT_EQ(db::num(qty), 0);
    EXPECT_EQ(log_.count(rt::kErrDamaged), 1) << log_.summary();
    // Nothing is written into it any more.
    const std::string before = read_file("t.dbf");
    db::go_top();
    db::put_num("QTY", 3);
    db::append_blank();
    db::close();
    EXPECT_EQ(read_file("t.dbf"), before);
  }
}

// Appending from another table reads its numbers the same way, and writes
// none that the target's field cannot hold.
TEST_F(Damaged, AppendFromCopiesNoNumberThatIsNoneOrDoesNotFit) {
  struct Case {
    const char* name;
    const char* second;  // the source's second QTY (N8.2); the target's is N5.2
    int gen_code;
    const char* file;
    const char* description;
  } cases[] = {
      {"no number", "   12X  ", rt::kErrDamaged, "src.dbf", "damaged table: field QTY of record 2 is not a number"},
      {"too wide", " 1234.50", rt::kErrTooWide, "dst.dbf", "field QTY (N5.2) cannot hold 1234.5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file("src.dbf", raw_table({{"QTY", 'N', 8, 2}}, {"     1.50", std::string(" ") + c.second}));
    db::create("dst", {{"QTY", 'N', 5, 2}});
    ASSERT_TRUE(db::use("dst", "", false));
    log_.clear();
    db::append_from("src");
    db::close();
    ASSERT_EQ(log_.errors.size(), 1u) << log_.summary();
    EXPECT_EQ(log_.errors[0].gen_code, c.gen_code);
    EXPECT_EQ(log_.errors[0].filename, c.file);
    EXPECT_EQ(log_.errors[0].description.value_or(""), c.description);
    const std::string target = read_file("dst.dbf");
    EXPECT_EQ(target.find('*'), std::string::npos);
    EXPECT_EQ(target.find("12X"), std::string::npos);
  }
}

// A table of another format (another family's version byte, or no table
// at all) is refused where it is opened, by use or as the source of an
// append, naming the file and the byte; nothing is written into it or taken
// from it. The two bytes of this family's tables open.
TEST_F(Damaged, ATableOfAnotherFormatIsNotSupported) {
  const std::string good = raw_table(kFields, {" A1    1.520230102T", " B2    2.520230102F"});
  auto with_version = [&](char v) { return std::string(1, v) + good.substr(1); };
  struct Case {
    const char* name;
    std::string bytes;
    const char* why;  // "" when the table opens
  } cases[] = {
      {"another family's, with memo", with_version('\x30'), "table format not supported (version byte 0x30)"},
      {"another family's, with autoincrement", with_version('\x31'), "table format not supported (version byte 0x31)"},
      {"another family's memo", with_version('\xF5'), "table format not supported (version byte 0xF5)"},
      {"a later version", with_version('\x04'), "table format not supported (version byte 0x04)"},
      {"a later version with memo", with_version('\x8B'), "table format not supported (version byte 0x8B)"},
      {"no table at all", "GIF89a, a picture named as a table", "table format not supported (version byte 0x47)"},
      {"one byte", "\x30", "table format not supported (version byte 0x30)"},
      {"this family's", good, ""},
      {"this family's with memo", with_version('\x83'), ""},
  };
  db::create("dst", {{"CODE", 'C', 4, 0}, {"QTY", 'N', 5, 1}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_file("bad.dbf", c.bytes);
    const std::string target = read_file("dst.dbf");
    for (bool appended : {false, true}) {
      SCOPED_TRACE(appended ? "append from it" : "use it");
      log_.clear();
      if (appended) {
        ASSERT_TRUE(db::use("dst", "", false));
        db::append_from("bad");
        EXPECT_EQ(db::reccount(), *c.why ? 0 : 2);
        db::zap();
      } else {
        EXPECT_EQ(db::use("bad", "", false), !*c.why);
        if (!*c.why) {
          EXPECT_EQ(db::str("CODE"), "A1  ");
        }
      }
      db::close_all();
      if (!*c.why) {
        EXPECT_TRUE(log_.errors.empty()) << log_.summary();
        continue;
      }
      ASSERT_EQ(log_.errors.size(), 1u) << log_.summary();
      const rt::ErrorRecord& e = log_.errors[0];
      EXPECT_EQ(e.gen_code, rt::kErrDamaged);
      EXPECT_EQ(e.sub_code, db::kSubFormat);
      EXPECT_EQ(e.description.value_or(""), c.why);
      EXPECT_EQ(e.filename, "bad.dbf");
      EXPECT_FALSE(e.can_retry);
      EXPECT_FALSE(e.can_default);
      EXPECT_EQ(read_file("bad.dbf"), c.bytes);
      EXPECT_EQ(read_file("dst.dbf"), target);
    }
  }
}

// Asterisks in a number field (what another station's runtime stores for a
// number too wide, and reads as 0) are named as such wherever the number is
// read: a field read, by name or handle, a walk, an append from the table.
// The table is not written again, and no asterisks are copied.
TEST_F(Damaged, AsterisksInANumberFieldAreAValueTooWideForIt) {
  const std::vector<RawField> fields = {{"CODE", 'C', 4, 0}, {"QTY", 'N', 8, 2}};
  const char* const why = "field QTY (N8.2) of record 2 holds asterisks: a value too wide for the field";
  using Read = std::function<void()>;
  struct Case {
    const char* name;
    Read read;  // with t open in area 1, current, at record 1
  } cases[] = {
      {"field by name",
       [] {
         db::skip();
         EXPECT_EQ(db::num("QTY"), 0);
       }},
      {"field by handle",
       [] {
         const db::FieldRef qty = db::field_ref("QTY");
         db::skip();
         EXPECT_EQ(db::num(qty), 0);
       }},
      {"walk",
       [] {
         const db::FieldRef qty = db::field_ref("QTY");
         double sum = 0;
         db::for_each([&] { sum += db::num(qty); });
         EXPECT_DOUBLE_EQ(sum, 4);
       }},
      {"append from it, same layout",
       [this] {
         db::close();
         db::create("dst", {{"QTY", 'N', 8, 2}});
         db::select(2);
         ASSERT_TRUE(db::use("dst", "", false));
         db::append_from("t");
         db::close();
         EXPECT_EQ(read_file("dst.dbf").find('*'), std::string::npos);
       }},
      {"append from it, another layout",
       [this] {
         db::close();
         db::create("dst", {{"QTY", 'N', 10, 3}});
         db::select(2);
         ASSERT_TRUE(db::use("dst", "", false));
         db::append_from("t");
         db::close();
         EXPECT_EQ(read_file("dst.dbf").find('*'), std::string::npos);
       }},
  };
  for (const char* stars : {"********", "   *****", "*****   "}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " over \"" + stars + "\"");
      write_file("t.dbf", raw_table(fields, {" A1      1.50", std::string(" B2  ") + stars, " C3      2.50"}));
      log_.clear();
      db::select(1);
      ASSERT_TRUE(db::use("t", "", false));
      c.read();
      ASSERT_EQ(log_.errors.size(), 1u) << log_.summary();
      const rt::ErrorRecord& e = log_.errors[0];
      EXPECT_EQ(e.gen_code, rt::kErrTooWide);
      EXPECT_EQ(e.sub_code, db::kSubTooWide);
      EXPECT_EQ(e.description.value_or(""), why);
      EXPECT_EQ(e.filename, "t.dbf");
      EXPECT_FALSE(e.can_retry);
      EXPECT_FALSE(e.can_default);
      // Nothing is written into it any more, by the open that read it.
      const std::string before = read_file("t.dbf");
      db::select(1);
      if (db::used()) {
        db::go_top();
        db::put_num("QTY", 3);
        db::append_blank();
      }
      db::close_all();
      EXPECT_EQ(read_file("t.dbf"), before);
    }
  }
}

class DamagedIndex : public TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    create_programme("t");
    ASSERT_TRUE(db::use("t", "", false));
    for (int i = 0; i < 400; ++i) {
      db::append_blank();
      db::put_str("IPU_PA", std::to_string(100000000 + i * 7919 % 1000));
    }
    db::index_on("ipu_pa", "inx");
    db::close();
    good_ = read_file("inx.ntx");
  }
  uint32_t u32(size_t at) const { return rt::db::get_u32(reinterpret_cast<const uint8_t*>(good_.data() + at)); }
  uint16_t u16(size_t at) const { return rt::db::get_u16(reinterpret_cast<const uint8_t*>(good_.data() + at)); }
  std::string with(size_t at, const std::string& bytes) const {
    std::string s = good_;
    s.replace(at, bytes.size(), bytes);
    return s;
  }
  static std::string le32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
  static std::string le16(uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); }
  std::string good_;
};

TEST_F(DamagedIndex, DamageIsNamedAndTheFileIsNeverWritten) {
  uint32_t root = u32(4);
  uint16_t max = u16(18);
  size_t item0 = root + u16(root + 2);  // the root's first item
  size_t item1 = root + u16(root + 4);
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"signature", with(0, le16(0x0102))},
      {"root outside the file", with(4, le32(4096 * 1024))},
      {"root not on a page", with(4, le32(root + 10))},
      {"key size", with(14, le16(0))},
      {"item size", with(12, le16(99))},
      {"free page outside the file", with(8, le32(999 * 1024))},
      {"more keys than the maximum", with(root, le16(max + 1))},
      {"child outside the file", with(item0, le32(900 * 1024))},
      {"child not on a page", with(item0, le32(1030))},
      {"a page that points back at the root", with(item0, le32(root))},
      {"keys out of order", with(item1 + 8, "000000000")},
      {"slot offset out of place", with(root + 2, le16(3))},
      {"cut after the header", good_.substr(0, 1024)},
      {"shorter than a header", good_.substr(0, 100)},
  };
  for (const auto& c : cases) {
    write_file("inx.ntx", c.bytes);
    ASSERT_TRUE(db::use("t", "", false));
    log_.clear();
    db::set_index({"inx"});
    db::go_top();
    for (int i = 0; i < 500 && !db::eof(); ++i) db::skip();
    db::seek("1000005");
    db::go_bottom();
    db::skip(-1);
    EXPECT_TRUE(log_.has(rt::kErrDamaged)) << c.name << log_.summary();
    bool named = false;
    for (const auto& e : log_.errors) named = named || e.filename == "inx.ntx";
    EXPECT_TRUE(named) << c.name << log_.summary();
    // Changes to the table never reach the damaged index.
    db::append_blank();
    db::put_str("IPU_PA", "000000001");
    db::go_top();
    db::close();
    EXPECT_EQ(read_file("inx.ntx"), c.bytes) << c.name;
    write_file("t.dbf", read_file("t.dbf"));
  }
}

// The pages of the fixture's two-level tree that a walk reaches last.
class DamagedLeaf : public DamagedIndex {
 protected:
  uint32_t child(uint32_t page, int i) const { return u32(page + u16(page + 2 + 2 * i)); }
  uint32_t leftmost_leaf() const { return child(u32(4), 0); }
  uint32_t rightmost_leaf() const { return child(u32(4), u16(u32(4))); }
  // Walks the table from one end to the other; the number of records met.
  int walk(bool forward) {
    int met = 0;
    if (forward) {
      for (db::go_top(); !db::eof() && met < 1000; db::skip(1)) ++met;
    } else {
      for (db::go_bottom(); !db::bof() && met < 1000; db::skip(-1)) ++met;
    }
    return met;
  }
};

TEST_F(DamagedLeaf, AWalkThatMeetsDamageEndsThere) {
  ASSERT_NE(leftmost_leaf(), rightmost_leaf());
  struct Case {
    const char* name;
    bool forward;
    uint32_t page;
  } cases[] = {
      {"forward, the last leaf", true, rightmost_leaf()},
      {"backward, the first leaf", false, leftmost_leaf()},
  };
  for (const auto& c : cases) {
    write_file("inx.ntx", with(c.page, le16(0x7FFF)));
    for (bool exclusive : {false, true}) {
      ASSERT_TRUE(db::use("t", "", !exclusive));
      db::set_index({"inx"});
      log_.clear();
      const int met = walk(c.forward);
      EXPECT_GT(met, 0) << c.name;
      EXPECT_LT(met, 400) << c.name;
      EXPECT_TRUE(db::eof()) << c.name;
      EXPECT_EQ(db::bof(), !c.forward) << c.name;
      ASSERT_EQ(log_.count(rt::kErrDamaged), 1) << c.name << log_.summary();
      EXPECT_EQ(log_.errors[0].filename, "inx.ntx");
      EXPECT_EQ(*log_.errors[0].description, "damaged index: page with more keys than the maximum");
      EXPECT_FALSE(log_.errors[0].can_retry);
      EXPECT_FALSE(log_.errors[0].can_default);
      db::close();
    }
  }
}

TEST_F(DamagedLeaf, AnEntryForARecordTheTableLacks) {
  const uint32_t leaf = rightmost_leaf();
  const size_t item = leaf + u16(leaf + 2);
  struct Case {
    const char* name;
    uint32_t rec;
    bool shared_unlocked;
    bool damage;  // else passed over
  } cases[] = {
      {"record 0", 0, false, true},
      {"record 0, unlocked", 0, true, true},
      {"past the count", 999, false, true},
      // Unlocked, another station may be appending it right now.
      {"past the count, unlocked", 999, true, false},
  };
  for (const auto& c : cases) {
    write_file("inx.ntx", with(item + 4, le32(c.rec)));
    ASSERT_TRUE(db::use("t", "", c.shared_unlocked));
    db::set_index({"inx"});
    log_.clear();
    const int met = walk(true);
    EXPECT_TRUE(db::eof()) << c.name;
    if (c.damage) {
      EXPECT_LT(met, 399) << c.name;
      EXPECT_EQ(log_.count(rt::kErrDamaged), 1) << c.name << log_.summary();
      EXPECT_EQ(*log_.errors[0].description, "damaged index: entry for a record the table lacks");
    } else {
      EXPECT_EQ(met, 399) << c.name;
      EXPECT_TRUE(log_.errors.empty()) << c.name << log_.summary();
    }
    db::close();
  }
}

TEST_F(DamagedLeaf, ATableWhoseIndexIsDamagedIsNotWritten) {
  write_file("inx.ntx", with(rightmost_leaf(), le16(0x7FFF)));
  const std::string table = read_file("t.dbf");
  ASSERT_TRUE(db::use("t", "", false));
  db::set_index({"inx"});
  walk(true);
  ASSERT_TRUE(log_.has(rt::kErrDamaged));
  log_.clear();
  db::go_top();
  db::put_str("IPU_UID", "CHANGED");
  db::skip(1);
  db::append_blank();
  db::commit();
  db::close();
  EXPECT_EQ(log_.count(rt::kErrDamaged), 2) << log_.summary();
  EXPECT_EQ(read_file("t.dbf"), table);
}

}  // namespace

namespace {

// Indexes whose every page reads as sound but that lie about what they stand
// for, met as the program meets them (the table locked whole): the item
// typed again (sought, then appended when not found) and an item whose code
// is changed (its entry moved). Each is the damaged-index error naming the
// index, and neither file is written.
class LyingIndex : public DamagedIndex {};

TEST_F(LyingIndex, IsTheDamagedIndexErrorAndNothingIsWritten) {
  const std::string key = "100000800";  // record 201's
  const uint32_t rec = 201;
  const std::string table = read_file("t.dbf");
  struct Case {
    const char* name;
    std::string index, table;
  } cases[] = {
      {"a page twice", scn::lying(good_, scn::Lie::kPageTwice, key), table},
      {"a child pointer to a sibling", scn::lying(good_, scn::Lie::kSiblingChild, key), table},
      {"a separator raised above its subtree", scn::lying(good_, scn::Lie::kRaisedSeparator, key), table},
      {"an entry naming another key's record", scn::lying(good_, scn::Lie::kStrangeEntry, key), table},
      {"two records swapped in the table", good_, scn::with_records_swapped(table, rec, 1)},
  };
  for (const auto& c : cases) {
    for (bool typed_again : {true, false}) {
      write_file("inx.ntx", c.index);
      write_file("t.dbf", c.table);
      ASSERT_TRUE(db::use("t", "", true));
      db::set_index_checked({{"ipu_pa", "inx"}});
      log_.clear();
      ASSERT_TRUE(db::flock());
      if (typed_again) {
        EXPECT_FALSE(db::seek(key)) << c.name;
        if (!db::found()) {
          db::append_blank();
          db::put_str("IPU_PA", key);
        }
      } else {
        db::go_to(rec);
        db::put_str("IPU_PA", "100000001");
      }
      db::unlock();
      db::close();
      const std::string how = std::string(c.name) + (typed_again ? ", typed again" : ", its code changed");
      EXPECT_TRUE(log_.has(rt::kErrDamaged)) << how << log_.summary();
      for (const auto& e : log_.errors) {
        EXPECT_EQ(e.sub_code, db::kSubIndexCorrupt) << how << log_.summary();
        EXPECT_EQ(e.filename, "inx.ntx") << how;
      }
      EXPECT_TRUE(read_file("inx.ntx") == c.index) << how;
      EXPECT_TRUE(read_file("t.dbf") == c.table) << how;
    }
  }
}

TEST_F(LyingIndex, AnEntryThatDoesNotMatchItsRecordIsPassedOverOnlyWhileUnlocked) {
  const std::string key = "100000800";
  const std::string bytes = scn::lying(good_, scn::Lie::kStrangeEntry, key);
  write_file("inx.ntx", bytes);
  ASSERT_TRUE(db::use("t", "", true));
  db::set_index({"inx"});
  log_.clear();
  // Unlocked, another station may be between writing a record and its
  // entries: the entry is not believed, and not called damage.
  EXPECT_FALSE(db::seek(key));
  EXPECT_TRUE(log_.errors.empty()) << log_.summary();
  ASSERT_TRUE(db::flock());
  EXPECT_FALSE(db::seek(key));
  ASSERT_EQ(log_.count(rt::kErrDamaged), 1) << log_.summary();
  EXPECT_EQ(*log_.errors[0].description, "damaged index: entry does not match its record");
  db::close();
  EXPECT_TRUE(read_file("inx.ntx") == bytes);
}

TEST_F(LyingIndex, AnIndexOverAnotherKeyOfTheSameSizeIsRefusedAtItsOpen) {
  struct Case {
    const char* in_file;
    bool accepted;
  } cases[] = {
      {"ipu_pa", true},
      {" IPU_PA ", true},
      {"T->Ipu_Pa", true},
      {"ipu_cmp + ipu_nh + ipu_napu", false},  // 6 + 2 + 1 bytes
      {"ipu_mvm+ipu_nh+ipu_mabmag", false},
  };
  for (const auto& c : cases) {
    const std::string bytes = scn::with_expression(good_, c.in_file);
    write_file("inx.ntx", bytes);
    ASSERT_TRUE(db::use("t", "", true));
    log_.clear();
    db::set_index_checked({{"ipu_pa", "inx"}});
    if (c.accepted) {
      EXPECT_TRUE(log_.errors.empty()) << c.in_file << log_.summary();
      EXPECT_EQ(db::order(), 1) << c.in_file;
      EXPECT_TRUE(db::seek("100000800")) << c.in_file;
    } else {
      ASSERT_EQ(log_.count(rt::kErrDamaged), 1) << c.in_file << log_.summary();
      EXPECT_EQ(log_.errors[0].filename, "inx.ntx");
      EXPECT_EQ(*log_.errors[0].description, "damaged index: key expression other than the one expected");
      EXPECT_EQ(db::order(), 0) << c.in_file;
    }
    db::close();
    EXPECT_TRUE(read_file("inx.ntx") == bytes) << c.in_file;
  }
}

// An index over other fields of the same types and widths as the expected
// key's, at other places in the record, reads as well formed, and every
// seek through it would miss: it is refused as another key too.
TEST_F(LyingIndex, AnIndexOverAnotherFieldOfTheSameWidthIsRefusedAtItsOpen) {
  struct Case {
    const char* in_file;
    const char* expected;
    bool accepted;
  } cases[] = {
      {"ipu_mvm", "ipu_cmp", false},                       // C6
      {"datalt", "datinc", false},                         // D8
      {"ipu_vl_o", "ipu_vu_o", false},                     // N12.2
      {"ipu_tpfin + ipu_pa", "ipu_napu + ipu_pa", false},  // C1, then the same C9
      {"ipu_uid + ipu_mvm", "ipu_uid + ipu_cmp", false},   // the same C7, then C6
      {"IPU_UID+IPU_CMP", "ipu_uid + ipu_cmp", true},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(db::use("t", "", false));
    db::index_on(c.in_file, "other");
    db::close();
    const std::string bytes = read_file("other.ntx");
    ASSERT_TRUE(db::use("t"));
    log_.clear();
    db::set_index_checked({{c.expected, "other"}});
    if (c.accepted) {
      EXPECT_TRUE(log_.errors.empty()) << c.in_file << log_.summary();
      EXPECT_EQ(db::order(), 1) << c.in_file;
    } else {
      EXPECT_EQ(log_.count(rt::kErrDamaged), 1) << c.in_file << log_.summary();
      for (const auto& e : log_.errors) {
        EXPECT_EQ(e.filename, "other.ntx");
        EXPECT_EQ(e.description.value_or(""), "damaged index: key expression other than the one expected");
      }
      EXPECT_EQ(db::order(), 0) << c.in_file;
    }
    db::close();
    EXPECT_TRUE(read_file("other.ntx") == bytes) << c.in_file;
  }
}

}  // namespace

namespace {

// A leaf that holds one entry twice (the same key and record): a walk or a
// search that meets it is the damaged-index error, never a record listed
// twice. Records 2 to 5 share a key, and their entries stand in record
// order on the tree's one page.
class RepeatedEntry : public TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    create_programme("t");
    ASSERT_TRUE(db::use("t", "", false));
    for (const char* pa : {"100000001", "100000002", "100000002", "100000002", "100000002", "100000003", "100000004"}) {
      db::append_blank();
      db::put_str("IPU_PA", pa);
    }
    db::index_on("ipu_pa", "inx");
    db::close();
    good_ = read_file("inx.ntx");
    ASSERT_EQ(u16(root()), 7) << "one page holds the tree";
  }
  uint32_t u32(size_t at) const { return rt::db::get_u32(reinterpret_cast<const uint8_t*>(good_.data() + at)); }
  uint16_t u16(size_t at) const { return rt::db::get_u16(reinterpret_cast<const uint8_t*>(good_.data() + at)); }
  uint32_t root() const { return u32(4); }
  size_t item(int i) const { return root() + u16(root() + 2 + 2 * static_cast<size_t>(i)); }
  // The index with item `to` of the page made a copy of item `from`.
  std::string repeated(int from, int to) const {
    std::string s = good_;
    const size_t item_size = u16(12);
    s.replace(item(to), item_size, good_.substr(item(from), item_size));
    return s;
  }
  // Records in the order met, from one end until the walk ends.
  std::vector<long> walk(bool forward) {
    std::vector<long> met;
    if (forward) {
      for (db::go_top(); !db::eof() && met.size() < 100; db::skip(1)) met.push_back(db::recno());
    } else {
      for (db::go_bottom(); !db::bof() && met.size() < 100; db::skip(-1)) met.push_back(db::recno());
    }
    return met;
  }
  static bool no_record_twice(std::vector<long> recs) {
    std::sort(recs.begin(), recs.end());
    return std::adjacent_find(recs.begin(), recs.end()) == recs.end();
  }
  std::string good_;
};

TEST_F(RepeatedEntry, IsTheDamagedIndexErrorWhereverItIsMet) {
  const std::string twice = "damaged index: the same entry met twice";
  const std::string key = "100000002";
  const auto* key_bytes = reinterpret_cast<const uint8_t*>(key.data());
  struct Case {
    const char* name;
    int copied, over;  // items of the page
  } cases[] = {
      {"side by side", 1, 2},          // records 2, 2, 4, 5
      {"apart in the run", 1, 3},      // records 2, 3, 2, 5
      {"at the run's far end", 2, 4},  // records 2, 3, 4, 3
  };
  auto damage_of = [](const std::function<void()>& f) -> std::string {
    try {
      f();
    } catch (const rt::db::TableFault& fault) {
      return fault.error.description.value_or("?");
    }
    return "";
  };
  auto first_error = [this] {
    return log_.errors.empty() ? std::string()
                               : log_.errors[0].filename + ": " + log_.errors[0].description.value_or("?");
  };
  for (const Case& c : cases) {
    const std::string bytes = repeated(c.copied, c.over);
    write_file("inx.ntx", bytes);

    // The index alone: walked both ways, and searched for the run's last
    // record, whose entry lies past the one met twice.
    {
      auto ntx = rt::db::NtxFile::open("inx.ntx", path("inx.ntx"));
      std::vector<uint32_t> met;
      EXPECT_EQ(damage_of([&] {
                  for (bool ok = ntx->first(); ok; ok = ntx->next()) met.push_back(ntx->rec());
                }),
                twice)
          << c.name << ", forward";
      met.clear();
      EXPECT_EQ(damage_of([&] {
                  for (bool ok = ntx->last(); ok; ok = ntx->prev()) met.push_back(ntx->rec());
                }),
                twice)
          << c.name << ", backward";
      EXPECT_EQ(damage_of([&] { ntx->seek_entry(key_bytes, 5); }), twice) << c.name << ", sought";
    }

    // Through the work area: each walk ends at the damage, no record met
    // twice; a seek and a skip through the run meet it too.
    for (bool forward : {true, false}) {
      ASSERT_TRUE(db::use("t"));
      db::set_index({"inx"});
      log_.clear();
      const std::vector<long> met = walk(forward);
      EXPECT_TRUE(no_record_twice(met)) << c.name << ", " << forward << ": " << ::testing::PrintToString(met);
      EXPECT_EQ(log_.count(rt::kErrDamaged), 1) << c.name << ", " << forward << log_.summary();
      EXPECT_EQ(first_error(), "inx.ntx: " + twice) << c.name << ", " << forward;
      db::close();
    }
    ASSERT_TRUE(db::use("t"));
    db::set_index({"inx"});
    log_.clear();
    ASSERT_TRUE(db::seek(key)) << c.name;
    std::vector<long> run;
    for (; !db::eof() && db::str("IPU_PA") == key && run.size() < 10; db::skip()) run.push_back(db::recno());
    EXPECT_TRUE(no_record_twice(run)) << c.name << ": " << ::testing::PrintToString(run);
    EXPECT_EQ(log_.count(rt::kErrDamaged), 1) << c.name << log_.summary();
    EXPECT_EQ(first_error(), "inx.ntx: " + twice) << c.name << ", seek and skip";
    db::close();

    // A change of the run's last record looks for its entry: refused, and
    // neither file is written.
    const std::string table = read_file("t.dbf");
    ASSERT_TRUE(db::use("t"));
    db::set_index({"inx"});
    log_.clear();
    ASSERT_TRUE(db::flock());
    db::go_to(5);
    db::put_str("IPU_PA", "100000009");
    db::unlock();
    db::close();
    EXPECT_EQ(first_error(), "inx.ntx: " + twice) << c.name << ", a change" << log_.summary();
    EXPECT_TRUE(read_file("inx.ntx") == bytes) << c.name;
    EXPECT_TRUE(read_file("t.dbf") == table) << c.name;
  }
}

}  // namespace

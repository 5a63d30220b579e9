// The byte-level pieces on their own: field values, numeric keys, key
// expressions, the two headers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/table/dbf_layout.h"
#include "runtime/table/field_codec.h"
#include "runtime/table/key_expr.h"
#include "runtime/table/ntx_layout.h"

namespace codec = rt::db::codec;

namespace {

// parse_number is lenient: it reads the number at the start of the bytes and stops at the first
// byte that cannot continue it, so "12 34" gives 12 and "1.2.3" gives 1.2. Blanks, asterisks and a
// lone sign give 0.
TEST(FieldCodec, ReadsNumbersAsStored) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {
      {"      ", 0},
      {"   12", 12},
      {" -3.50", -3.5},
      {"0.05", 0.05},
      {"*****", 0},
      {"  +7", 7},
      {"12 34", 12},
      {"1.2.3", 1.2},
      {"-", 0},
      {"  .5", 0.5},
      {"123456789012.25", 123456789012.25},
      {"99999999999999999999", 1e20},
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(codec::parse_number(reinterpret_cast<const uint8_t*>(c.text), std::strlen(c.text)), c.value)
        << c.text;
}

// What a number field may hold: blanks, then an optional sign, digits with
// at most one point, then blanks. Anything else is no number, whatever its
// leading digits say.
TEST(FieldCodec, TellsNumbersFromTextThatIsNone) {
  struct Case {
    std::string text;
    bool number;
    double value;  // when a number
  } cases[] = {
      {"        ", true, 0},
      {"      12", true, 12},
      {"   12.50", true, 12.5},
      {"      -5", true, -5},
      {"     -.5", true, -0.5},
      {"      +7", true, 7},
      {"      5.", true, 5},
      {"00000012", true, 12},
      {"12.50   ", true, 12.5},  // numbers on the left, as some writers put them
      {"  -5    ", true, -5},
      {"12345678901234567890", true, 12345678901234567890.0},
      {"     12X", false, 0},
      {"  12A.50", false, 0},
      {"     ABC", false, 0},
      {"   1.2.3", false, 0},
      {"     - 5", false, 0},
      {"   12 34", false, 0},
      {"********", false, 0},
      {"       -", false, 0},
      {"       .", false, 0},
      {"    1e5 ", false, 0},
      {"    0x10", false, 0},
      {"     5-", false, 0},
      {std::string(8, '\0'), false, 0},
      {"1234567890123456789X", false, 0},
  };
  for (const auto& c : cases) {
    // -1 matches no expected value, so a reported number must really have been written into v.
    double v = -1;
    EXPECT_EQ(codec::read_number(reinterpret_cast<const uint8_t*>(c.text.data()), c.text.size(), &v), c.number)
        << "\"" << c.text << "\"";
    if (c.number) {
      EXPECT_DOUBLE_EQ(v, c.value) << "\"" << c.text << "\"";
    }
  }
}

// format_number rounds halves away from zero in the last decimal and right-aligns the result. A
// value whose text is wider than the field, such as 123 in 2 places or -123 in 3, fills the field
// with asterisks.
TEST(FieldCodec, WritesNumbersRightAlignedAndRounded) {
  struct Case {
    double value;
    uint32_t len, dec;
    const char* text;
  } cases[] = {
      {1.005, 6, 2, "  1.01"},
      {1.004999, 6, 2, "  1.00"},
      {-1.005, 6, 2, " -1.01"},
      {0.5, 3, 0, "  1"},
      {1.5, 3, 0, "  2"},
      {-0.5, 3, 0, " -1"},
      {12345.678, 12, 2, "    12345.68"},
      {1e15, 20, 2, "1000000000000000.00"},
      {123, 2, 0, "**"},
      {-12, 3, 0, "-12"},
      {-123, 3, 0, "***"},
      {0, 1, 0, "0"},
      {7, 8, 0, "       7"},
  };
  for (const auto& c : cases) {
    // Filled with '?' first, so any position the formatter leaves unwritten shows up in the
    // comparison.
    std::string out(c.len, '?');
    codec::format_number(c.value, c.len, c.dec, reinterpret_cast<uint8_t*>(out.data()));
    std::string want = c.text;
    // Expected texts may leave out leading blanks and are padded to the field width here. For
    // example, "1000000000000000.00" has 19 characters and gains one blank for width 20.
    if (want.size() < c.len) want = std::string(c.len - want.size(), ' ') + want;
    EXPECT_EQ(out, want) << c.value << " " << c.len << "." << c.dec;
  }
}

// Whether a number fits its field is what writing it says, also next to
// the edges where rounding and the sign take a position.
TEST(FieldCodec, FitsAsWritingSays) {
  // Values at the rounding edges of each decimal count, such as 9.995 rounding to 10.00 and 99.5
  // rounding to 100 with no decimals. The extremes 1e300 and the smallest subnormal, 5e-324, are
  // included too.
  const double edges[] = {0,      0.004,    0.005,  0.5,      9.994,  9.995,   99,      99.4,
                          99.5,   99.994,   99.995, 100,      999.99, 999.994, 999.995, 1000,
                          9999.5, 99999999, 1e8,    123456.5, 1e11,   1e15,    1e300,   5e-324};
  // Every width from 1 to 20 with 0, 1, 2 or 4 decimals is tried, each value with both signs.
  // number_fits must give the same answer as format_number's return, without writing anything.
  for (uint32_t len = 1; len <= 20; ++len) {
    for (uint32_t dec : {0u, 1u, 2u, 4u}) {
      for (double edge : edges) {
        for (double v : {edge, -edge}) {
          // 32 bytes cover the widest field tried, which is 20.
          uint8_t out[32];
          EXPECT_EQ(codec::number_fits(v, len, dec), codec::format_number(v, len, dec, out))
              << v << " N" << len << "." << dec;
        }
      }
    }
  }
}

// The values ascend, and each key is compared as a byte string with the one before it, so the keys
// must ascend too, negatives included.
TEST(FieldCodec, NumericKeysSortLikeTheNumbers) {
  double values[] = {-1000, -99.5, -12.25, -3, -0.5, 0, 0.25, 3, 12.25, 99.5, 1000};
  std::string prev;
  for (double v : values) {
    std::string k(8, '?');
    codec::numeric_key(v, 8, 2, reinterpret_cast<uint8_t*>(k.data()));
    if (!prev.empty()) {
      EXPECT_LT(prev, k) << v;
    }
    prev = k;
  }
  std::string k(6, '?');
  // A positive key is the digits padded with zeros: 301 in 6 places is 000301.
  codec::numeric_key(301, 6, 0, reinterpret_cast<uint8_t*>(k.data()));
  EXPECT_EQ(k, "000301");
  // -12.5 in 6 places with one decimal is 0012.5, and each digit is then mapped: 0 to ',', 1 to
  // '+', 2 to '*', 5 to the apostrophe. Every mapped digit falls below '0' and larger digits map
  // lower, so negatives sort before positives and larger magnitudes come first.
  codec::numeric_key(-12.5, 6, 1, reinterpret_cast<uint8_t*>(k.data()));
  EXPECT_EQ(k, ",,+*.'");  // digits d as 0x2C - d, the point kept
}

TEST(FieldCodec, Logicals) {
  // Only T, t, Y and y read as true. A blank, '?' and any other byte read false.
  for (char c : std::string("TtYy")) EXPECT_TRUE(codec::parse_logical(static_cast<uint8_t>(c))) << c;
  for (char c : std::string("FfNn ?x")) EXPECT_FALSE(codec::parse_logical(static_cast<uint8_t>(c))) << c;
}

// The six test fields. layout_fields gives each an offset and returns the record length through
// len. Offsets start after the one-byte deletion flag, so VAL lands at 1 + 7 + 9 + 4 = 21.
std::vector<rt::db::DbfField> fields() {
  std::vector<rt::db::DbfField> f = {{"IPU_UID", 'C', 7, 0, 0}, {"IPU_PA", 'C', 9, 0, 0}, {"CODIPR", 'N', 4, 0, 0},
                                     {"VAL", 'N', 7, 2, 0},     {"DIA", 'D', 8, 0, 0},    {"OK", 'L', 1, 0, 0}};
  uint32_t len = 0;
  rt::db::layout_fields(&f, &len);
  return f;
}

TEST(KeyExpressions, CompileTheFormsTheSystemUses) {
  struct Case {
    const char* text;
    bool ok;
    uint32_t size;
    rt::db::KeyExpr::Kind kind;
  } cases[] = {
      {"ipu_uid + ipu_pa", true, 16, rt::db::KeyExpr::Kind::Text},
      {"IPU_UID+IPU_PA", true, 16, rt::db::KeyExpr::Kind::Text},
      {"  ipu_pa  ", true, 9, rt::db::KeyExpr::Kind::Text},
      {"mab->ipu_pa", true, 9, rt::db::KeyExpr::Kind::Text},
      {"codipr", true, 4, rt::db::KeyExpr::Kind::Number},
      {"val", true, 7, rt::db::KeyExpr::Kind::Number},
      {"dia", true, 8, rt::db::KeyExpr::Kind::Date},
      {"ok", true, 1, rt::db::KeyExpr::Kind::Text},
      {"ipu_uid + codipr", false, 0, {}},
      {"ipu_uid +", false, 0, {}},
      {"nothing", false, 0, {}},
      {"", false, 0, {}},
  };
  // Accepted forms are character fields joined by '+' (7 + 9 = 16 bytes), variants in spacing and
  // case, an alias prefix, and a single numeric, date or logical field, where a logical key counts
  // as text. Mixing a character and a numeric field, a trailing '+', an unknown field and an empty
  // text are refused.
  auto f = fields();
  for (const auto& c : cases) {
    rt::db::KeyExpr k;
    // compile returns an empty string on success and the reason otherwise, which the failure
    // message prints.
    std::string why = rt::db::KeyExpr::compile(c.text, f, &k);
    EXPECT_EQ(why.empty(), c.ok) << c.text << ": " << why;
    if (!c.ok) continue;
    EXPECT_EQ(k.size(), c.size) << c.text;
    EXPECT_EQ(k.kind(), c.kind) << c.text;
    // text() returns the expression exactly as given, with its spacing, case and alias prefix.
    EXPECT_EQ(k.text(), c.text);
  }
  rt::db::KeyExpr k;
  ASSERT_EQ(rt::db::KeyExpr::compile("ipu_pa + ipu_uid", f, &k), "");
  // The record bytes are the deletion flag, then IPU_UID 2000001, IPU_PA 030101007, CODIPR 12, VAL
  // -1.50, DIA 20230102 and OK T.
  std::string rec = " 2000001030101007  12  -1.5020230102T";
  // eval joins the fields' bytes in the order the expression names them, so IPU_PA comes before
  // IPU_UID.
  EXPECT_EQ(k.eval(reinterpret_cast<const uint8_t*>(rec.data())), "0301010072000001");
  ASSERT_EQ(rt::db::KeyExpr::compile("val", f, &k), "");
  // A numeric key is padded with zeros to the field's width of 7, with its 2 decimals.
  EXPECT_EQ(k.number_key(1.5), "0001.50");
}

TEST(Headers, NewTableHeaderReadsBack) {
  auto f = fields();
  std::string raw = rt::db::encode_dbf_header(f, 2023, 4, 15, 0x01);
  // The end byte that follows the records is appended, here after no records at all.
  raw += '\x1A';
  rt::db::DbfHeader h;
  ASSERT_EQ(rt::db::parse_dbf_header(reinterpret_cast<const uint8_t*>(raw.data()), raw.size(), raw.size(), &h), "");
  // 32 header bytes, plus 32 per field descriptor, plus one terminator, make 225. The record is
  // the flag plus the 36 field bytes, 37 in all.
  EXPECT_EQ(h.header_len, 32u + 32 * 6 + 1);
  EXPECT_EQ(h.record_len, 1u + 7 + 9 + 4 + 7 + 8 + 1);
  ASSERT_EQ(h.fields.size(), 6u);
  EXPECT_EQ(h.fields[3].name, "VAL");
  EXPECT_EQ(h.fields[3].dec, 2u);
  EXPECT_EQ(h.fields[3].offset, 21u);
  EXPECT_EQ(static_cast<uint8_t>(raw[1]), 123);
}

TEST(Headers, IndexHeaderGeometry) {
  struct Case {
    uint32_t key;
    uint16_t max;
  } cases[] = {{23, 28}, {9, 52}, {8, 54}, {16, 38}, {250, 2}, {1, 90}, {90, 8}};
  // ntx_max_items must map each key size to the item count listed with it.
  for (const auto& c : cases) EXPECT_EQ(rt::db::ntx_max_items(c.key), c.max) << c.key;
  rt::db::NtxHeader h;
  h.key_size = 23;
  h.item_size = 31;
  h.max_items = 29;
  h.half_page = 14;
  h.root = 1024;
  h.version = 7;
  h.expression = "ipu_cmp + ipu_uid";
  uint8_t page[1024];
  // The header fields set by hand are encoded into one 1024-byte page and then parsed back.
  rt::db::encode_ntx_header(h, page);
  rt::db::NtxHeader back;
  // The second argument is the file size, and 2048 leaves room for the root page at offset 1024.
  ASSERT_EQ(rt::db::parse_ntx_header(page, 2048, &back), "");
  EXPECT_EQ(back.version, 7);
  EXPECT_EQ(back.expression, "ipu_cmp + ipu_uid");
  EXPECT_EQ(page[0], 6);
  // The key expression's text starts at byte 22 of the page.
  EXPECT_EQ(page[22], 'i');
  EXPECT_NE(rt::db::parse_ntx_header(page, 1024, &back), "");  // the root lies beyond a 1-page file
}

}  // namespace

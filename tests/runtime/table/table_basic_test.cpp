// Tables through the work-area facade: create, open, fields, navigation,
// deleted records, filters and scans, copies.
#include <gtest/gtest.h>

#include "runtime/table/db.h"
#include "runtime/table/table_support.h"

namespace db = rt::db;
using tabletest::TableTest;

namespace {

// Appends a blank record and fills all five fields of the small table. The names are given in
// mixed case and the tests read them back in other cases, so each write also checks that field
// lookup ignores case.
void add_small(const std::string& code, const std::string& name, double qty, rt::Date day, bool ok) {
  db::append_blank();
  db::put_str("code", code);
  db::put_str("NAME", name);
  db::put_num("Qty", qty);
  db::put_date("day", day);
  db::put_bool("ok", ok);
}

// Fixture alias: create_small, file_exists, read_file, path and log_ (the error log every test
// checks) come from TableTest.
class Basic : public TableTest {};

TEST_F(Basic, CreateOpenAppendRead) {
  create_small("small");
  ASSERT_TRUE(file_exists("small.dbf"));
  ASSERT_TRUE(db::use("SMALL", "", false));
  EXPECT_EQ(db::alias(), "SMALL");
  // An empty table is at both ends at once, and its record number is reccount() + 1, the blank
  // record after the last one.
  EXPECT_TRUE(db::eof());
  EXPECT_TRUE(db::bof());
  EXPECT_EQ(db::reccount(), 0);
  EXPECT_EQ(db::recno(), 1);
  add_small("A1", "alpha", 12.345, rt::Date::from_ymd(2023, 1, 2), true);
  add_small("B2", "beta", -3, {}, false);
  EXPECT_EQ(db::reccount(), 2);
  db::go_top();
  EXPECT_EQ(db::recno(), 1);
  // Character reads return the full field width padded with blanks on the right: CODE is 5 wide
  // and NAME is 10.
  EXPECT_EQ(db::str("code"), "A1   ");
  EXPECT_EQ(db::str("name"), "alpha     ");
  EXPECT_DOUBLE_EQ(db::num("qty"), 12.35);  // rounded to the field's 2 decimals, halves up
  EXPECT_EQ(db::date("day"), rt::Date::from_ymd(2023, 1, 2));
  EXPECT_TRUE(db::logical("ok"));
  db::skip();
  // Read as text, a number field gives its stored bytes, right-aligned and written with the
  // field's two decimals even for a whole number.
  EXPECT_EQ(db::str("qty"), " -3.00");
  EXPECT_TRUE(db::date("day").empty());
  EXPECT_FALSE(db::logical("ok"));
  db::skip();
  // Skipping past the last record lands on the blank record reccount() + 1 = 3, where every field
  // reads empty: blanks for text and 0 for numbers.
  EXPECT_TRUE(db::eof());
  EXPECT_EQ(db::recno(), 3);
  EXPECT_EQ(db::str("code"), "     ");
  EXPECT_EQ(db::num("qty"), 0);
  db::close();
  EXPECT_FALSE(db::used());
  EXPECT_TRUE(log_.errors.empty()) << log_.summary();
}

TEST_F(Basic, FieldNamesAndInfo) {
  create_small("small");
  ASSERT_TRUE(db::use("small"));
  // Field positions are 1-based in the order CODE, NAME, QTY, DAY, OK. Names come back in upper
  // case, an unknown name gives position 0, and a position past the last field gives an empty
  // name.
  EXPECT_EQ(db::fcount(), 5);
  EXPECT_EQ(db::field_name(3), "QTY");
  EXPECT_EQ(db::field_pos("day"), 4);
  EXPECT_EQ(db::field_pos("nothing"), 0);
  // QTY is numeric, 6 wide with 2 decimals, which is why 12.345 was stored as 12.35 in the test
  // above.
  auto f = db::field_info(3);
  EXPECT_EQ(f.type, 'N');
  EXPECT_EQ(f.len, 6);
  EXPECT_EQ(f.dec, 2);
  EXPECT_EQ(db::field_name(9), "");
}

TEST_F(Basic, NavigationSkipsDeletedRecords) {
  create_small("t");
  ASSERT_TRUE(db::use("t", "", false));
  // Six records, C1 to C6. Records 1, 4 and 6 are then deleted, which leaves 2, 3 and 5 visible.
  for (int i = 1; i <= 6; ++i) add_small("C" + std::to_string(i), "n", i, {}, true);
  db::go_to(1);
  db::delete_record();
  db::go_to(4);
  db::delete_record();
  db::go_to(6);
  db::delete_record();
  // go_top, skip and go_bottom all pass over deleted records.
  db::go_top();
  EXPECT_EQ(db::recno(), 2);
  db::skip();
  EXPECT_EQ(db::recno(), 3);
  db::skip();
  EXPECT_EQ(db::recno(), 5);
  db::skip();
  EXPECT_TRUE(db::eof());
  // Eof is the blank record reccount() + 1 = 7, not the last visible record, and skip(-1) from
  // there goes back to 5.
  EXPECT_EQ(db::recno(), 7);
  db::skip(-1);
  EXPECT_EQ(db::recno(), 5);
  db::go_bottom();
  EXPECT_EQ(db::recno(), 5);
  db::go_top();
  // Backing off the first visible record sets bof but leaves the pointer on record 2, not on the
  // deleted record 1, and eof stays false.
  db::skip(-1);
  EXPECT_TRUE(db::bof());
  EXPECT_EQ(db::recno(), 2);
  EXPECT_FALSE(db::eof());
  // count_visible counts only undeleted records, while reccount counts every record in the file.
  EXPECT_EQ(db::count_visible(), 3);
  EXPECT_EQ(db::reccount(), 6);
  // A deleted record can still be reached by number.
  db::go_to(4);
  EXPECT_TRUE(db::deleted());
  EXPECT_EQ(db::str("code"), "C4   ");
  db::go_to(99);
  EXPECT_TRUE(db::eof());
}

TEST_F(Basic, SkipMoreThanOneAndBackFromEnd) {
  create_small("t");
  ASSERT_TRUE(db::use("t", "", false));
  for (int i = 1; i <= 5; ++i) add_small("C" + std::to_string(i), "n", i, {}, true);
  db::go_top();
  db::skip(3);
  EXPECT_EQ(db::recno(), 4);
  // A skip past the end stops at eof, the blank record 6, instead of failing. skip(-2) from there
  // counts 6 to 5 to 4.
  db::skip(10);
  EXPECT_TRUE(db::eof());
  db::skip(-2);
  EXPECT_EQ(db::recno(), 4);
  // In the same way, a skip past the start stops at record 1 with bof set, and skip(0) does not
  // move.
  db::skip(-10);
  EXPECT_TRUE(db::bof());
  EXPECT_EQ(db::recno(), 1);
  db::skip(0);
  EXPECT_EQ(db::recno(), 1);
}

TEST_F(Basic, FiltersLocateAndForEach) {
  create_small("t");
  ASSERT_TRUE(db::use("t", "", false));
  // Odd-numbered records get ok = true, so the filter keeps records 1, 3, 5, 7 and 9.
  for (int i = 1; i <= 10; ++i) add_small("C" + std::to_string(i), i % 2 ? "odd" : "even", i, {}, i % 2);
  // The filter is a predicate evaluated on the current record, and navigation, counts, locate and
  // walks all follow it.
  db::set_filter([] { return db::logical("ok"); });
  db::go_top();
  EXPECT_EQ(db::recno(), 1);
  db::skip();
  EXPECT_EQ(db::recno(), 3);
  EXPECT_EQ(db::count_visible(), 5);
  // Record 7 is the first record visible through the filter with qty above 6, since 6 is even and
  // filtered out. A locate that succeeds also sets found().
  EXPECT_TRUE(db::locate([] { return db::num("qty") > 6; }));
  EXPECT_EQ(db::recno(), 7);
  EXPECT_TRUE(db::found());
  // A locate that fails leaves the table at eof and clears found().
  EXPECT_FALSE(db::locate([] { return db::num("qty") > 60; }));
  EXPECT_TRUE(db::eof());
  EXPECT_FALSE(db::found());
  double sum = 0;
  // The body runs only for visible records on which the second predicate holds: 1 + 3 + 5 + 7 =
  // 16, because record 9 has qty 9.
  db::for_each([&] { sum += db::num("qty"); }, [] { return db::num("qty") < 8; });
  EXPECT_EQ(sum, 1 + 3 + 5 + 7);
  db::clear_filter();
  sum = 0;
  // Without the filter the walk covers all ten records: 1 + 2 + ... + 10 = 55.
  db::for_each([&] { sum += db::num("qty"); });
  EXPECT_EQ(sum, 55);
  // A body that replaces fields.
  db::for_each([] { db::put_num("qty", db::num("qty") * 2); });
  db::go_bottom();
  EXPECT_EQ(db::num("qty"), 20);
}

// A number rounds to its field's decimals; one too wide for the field is
// an error naming the table and the field, and the field keeps what it had:
// the file never holds the asterisks of an overflow.
TEST_F(Basic, NumbersRoundHalvesAwayAndTooWideOnesAreNeverWritten) {
  // A is N6.2 and holds up to 999.99, B is N3 and holds -99 to 999, and C is N10.4.
  db::create("n", {{"A", 'N', 6, 2}, {"B", 'N', 3, 0}, {"C", 'N', 10, 4}});
  ASSERT_TRUE(db::use("n", "", false));
  struct Case {
    const char* field;
    double value;
    const char* stored;  // nullptr: too wide
    const char* named;   // too wide: how the error shows the field and the number
  } cases[] = {
      {"A", 2.675, "  2.68", ""},
      {"A", -2.675, " -2.68", ""},
      {"A", 0.125, "  0.13", ""},
      {"A", 999.994, "999.99", ""},
      {"A", 999.995, nullptr, "field A (N6.2) cannot hold 999.995"},
      {"A", -99.999, nullptr, "field A (N6.2) cannot hold -99.999"},
      {"B", 999, "999", ""},
      {"B", -99, "-99", ""},
      {"B", 1000, nullptr, "field B (N3) cannot hold 1000"},
      {"B", -100, nullptr, "field B (N3) cannot hold -100"},
      {"B", 2.5, "  3", ""},
      {"B", -2.5, " -3", ""},
      {"B", -0.4, "  0", ""},
      {"C", 1.00005, "    1.0001", ""},
      {"C", 0, "    0.0000", ""},
      {"C", 1e300, nullptr, "field C (N10.4) cannot hold 1e+300"},
  };
  // One record serves every case, so a refused write must leave whatever the previous case stored
  // there.
  db::append_blank();
  for (const auto& c : cases) {
    const std::string before = db::str(c.field);
    // The log is cleared for each case, so the error count checked below belongs to this write
    // alone.
    log_.clear();
    db::put_num(c.field, c.value);
    // fits() on the field's layout must predict whether the write was stored.
    EXPECT_EQ(db::fits(db::field_info(db::field_pos(c.field)), c.value), c.stored != nullptr) << c.field << c.value;
    if (c.stored) {
      EXPECT_EQ(db::str(c.field), c.stored) << c.field << " " << c.value;
      EXPECT_TRUE(log_.errors.empty()) << log_.summary();
      continue;
    }
    // For example, 999.995 rounds to 1000.00, seven characters for a six-wide field, and -99.999
    // rounds to -100.00, also seven. Both are refused, and the field keeps the bytes it held
    // before.
    EXPECT_EQ(db::str(c.field), before) << c.field << " " << c.value;
    ASSERT_EQ(log_.errors.size(), 1u) << c.named << log_.summary();
    const rt::ErrorRecord& e = log_.errors[0];
    EXPECT_EQ(e.gen_code, rt::kErrTooWide);
    EXPECT_EQ(e.sub_code, 1040);
    EXPECT_EQ(e.description.value_or(""), c.named);
    EXPECT_EQ(e.filename, "n.dbf");
    EXPECT_FALSE(e.can_default) << "going on would leave the field as it was, a sum as 0";
  }
  db::close();
  // After the close, no '*' byte appears anywhere in the file, including the header.
  EXPECT_EQ(read_file("n.dbf").find('*'), std::string::npos);
}

TEST_F(Basic, CopyToAndAppendFrom) {
  create_small("src");
  ASSERT_TRUE(db::use("src", "", false));
  // Four records are added, and record 2 is deleted before the copy, so the copy holds 3.
  for (int i = 1; i <= 4; ++i) add_small("C" + std::to_string(i), "n" + std::to_string(i), i, {}, true);
  db::go_to(2);
  db::delete_record();
  db::copy_to("copy");
  db::close();
  ASSERT_TRUE(db::use("copy"));
  EXPECT_EQ(db::reccount(), 3);
  db::close();
  // Same names copied, other fields left blank, widths adapted.
  db::create("other", {{"NAME", 'C', 4, 0}, {"QTY", 'N', 8, 3}, {"EXTRA", 'C', 3, 0}});
  ASSERT_TRUE(db::use("other", "", false));
  db::append_from("src");
  EXPECT_EQ(db::reccount(), 3);
  db::go_top();
  // NAME is cut to the target's 4 characters, QTY is rewritten with 3 decimals in 8 places, and
  // EXTRA stays blank.
  EXPECT_EQ(db::str("NAME"), "n1  ");
  EXPECT_EQ(db::str("QTY"), "   1.000");
  EXPECT_EQ(db::str("EXTRA"), "   ");
  db::skip();
  // The second appended record comes from source record 3, because the deleted record 2 is not
  // appended.
  EXPECT_EQ(db::str("NAME"), "n3  ");
  EXPECT_TRUE(log_.errors.empty()) << log_.summary();
}

// A filtered count and copy, in the order of the file and in an index's:
// the filter sees each record as the current one, deleted records and
// those it refuses stay out, a change not yet written is copied as it
// stands, and the table is at its end after the copy.
TEST_F(Basic, FilteredCountAndCopy) {
  // The same scenario runs in file order (order 0) and in the order of the index on code (order
  // 1). Each pass creates the table again.
  for (int order : {0, 1}) {
    SCOPED_TRACE(order);
    create_small("src");
    ASSERT_TRUE(db::use("src", "", false));
    // Codes run backwards, C6 for record 1 down to C1 for record 6, so the code index reverses the
    // file order.
    for (int i = 1; i <= 6; ++i) add_small("C" + std::to_string(7 - i), "n" + std::to_string(i), i, {}, true);
    db::index_on("code", "srccode");
    db::set_order(order);
    // Record 2 is deleted, and record 5's name is changed while the pointer stays on it. The copy
    // must carry that change.
    db::go_to(2);
    db::delete_record();
    db::go_to(5);
    db::put_str("NAME", "changed");
    std::vector<long> seen;
    // The filter logs every record it is asked about and hides the one with QTY 3, which is record
    // 3.
    db::set_filter([&] {
      seen.push_back(db::recno());
      return db::num("QTY") != 3;
    });
    // The count of 4 is records 1, 4, 5 and 6. The deleted record 2 is never shown to the filter,
    // in either order.
    EXPECT_EQ(db::count_visible(), 4);
    EXPECT_EQ(seen, (std::vector<long>{1, 3, 4, 5, 6}));  // a count goes in the order of the file
    // Counting leaves the pointer where it was, on record 5.
    EXPECT_EQ(db::recno(), 5);
    db::copy_to("copy");
    EXPECT_TRUE(db::eof());
    db::close();
    const scn::DbfTable copy = scn::read_dbf(path("copy.dbf"), scn::DbfReader::dbfread);
    std::vector<std::string> names;
    for (const auto& r : copy.records) names.push_back(r["NAME"]);
    // In file order the copy holds records 1, 4, 5 and 6. By code, the same records come out
    // reversed.
    const std::vector<std::string> in_file = {"n1", "n4", "changed", "n6"}, by_code = {"n6", "changed", "n4", "n1"};
    EXPECT_EQ(names, order == 0 ? in_file : by_code);
    EXPECT_TRUE(log_.errors.empty()) << log_.summary();
  }
}

TEST_F(Basic, AppendFromFixedWidthText) {
  db::create("lines", {{"A", 'C', 3, 0}, {"B", 'C', 4, 0}});
  // Lines end in CR LF. A CR that is not followed by LF, as in "form\r\x0c\r\n", stays part of the
  // line's text.
  write_file("report.txt", std::string("abcdefgXYZ\r\nshort\r\n\r\nform\r\x0c\r\nlast"));
  ASSERT_TRUE(db::use("lines", "", false));
  db::append_from_text("report.txt");
  // Each line fills A with its first 3 characters and B with the next 4, and the rest is dropped.
  // Short lines and the empty line are padded with blanks, and the last line still makes a record
  // without a line end.
  std::vector<std::pair<std::string, std::string>> want = {
      {"abc", "defg"}, {"sho", "rt  "}, {"   ", "    "}, {"for", "m\r\x0c "}, {"las", "t   "}};
  ASSERT_EQ(db::reccount(), static_cast<long>(want.size()));
  db::go_top();
  for (const auto& [a, b] : want) {
    EXPECT_EQ(db::str("a"), a);
    EXPECT_EQ(db::str("b"), b);
    db::skip();
  }
}

TEST_F(Basic, CreateFromStructureTable) {
  // Builds a structure table in which each record describes one field by name, type, width and
  // decimals.
  db::create(
      "arq_stru",
      {{"FIELD_NAME", 'C', 10, 0}, {"FIELD_TYPE", 'C', 1, 0}, {"FIELD_LEN", 'N', 3, 0}, {"FIELD_DEC", 'N', 3, 0}});
  ASSERT_TRUE(db::use("arq_stru", "", false));
  for (int i = 1; i <= 5; ++i) {
    db::append_blank();
    db::put_str("FIELD_NAME", "LI_NHA" + std::to_string(i));
    db::put_str("FIELD_TYPE", "C");
    db::put_num("FIELD_LEN", 77);
    db::put_num("FIELD_DEC", 0);
  }
  db::append_blank();
  db::put_str("FIELD_NAME", "WIDE");
  db::put_str("FIELD_TYPE", "C");
  db::put_num("FIELD_LEN", 44);
  db::put_num("FIELD_DEC", 1);  // 1 x 256 + 44
  db::close();
  // create_from makes a table whose fields are the records of arq_stru, in record order.
  db::create_from("arqtel", "arq_stru");
  ASSERT_TRUE(db::use("arqtel", "", false));
  EXPECT_EQ(db::fcount(), 6);
  EXPECT_EQ(db::field_name(5), "LI_NHA5");
  EXPECT_EQ(db::field_info(5).len, 77);
  // The sixth field's width therefore exceeds what the one-byte width column can hold by itself.
  EXPECT_EQ(db::field_info(6).len, 300);
  EXPECT_TRUE(log_.errors.empty()) << log_.summary();
}

TEST_F(Basic, PackAndZapNeedExclusiveUse) {
  create_small("t");
  ASSERT_TRUE(db::use("t", "", false));
  for (int i = 1; i <= 5; ++i) add_small("C" + std::to_string(i), "n", i, {}, true);
  db::go_to(2);
  db::delete_record();
  db::go_to(5);
  db::delete_record();
  // Pack in an exclusive open removes the deleted records 2 and 5 and closes up the rest as C1, C3
  // and C4.
  db::pack();
  EXPECT_EQ(db::reccount(), 3);
  db::go_top();
  EXPECT_EQ(db::str("code"), "C1   ");
  db::skip();
  EXPECT_EQ(db::str("code"), "C3   ");
  db::close();
  ASSERT_TRUE(db::use("t"));  // shared
  log_.clear();
  // In a shared open, pack is refused with kErrExclusive, and zap is refused as well, so all 3
  // records remain.
  db::pack();
  EXPECT_TRUE(log_.has(rt::kErrExclusive));
  db::zap();
  EXPECT_EQ(db::reccount(), 3);
  db::close();
  ASSERT_TRUE(db::use("t", "", false));
  db::zap();
  EXPECT_EQ(db::reccount(), 0);
  EXPECT_TRUE(db::eof());
  db::close();
  // After the zap the file holds the 32-byte header, five 32-byte field descriptors, the
  // terminator byte and one end byte, with no records.
  EXPECT_EQ(read_file("t.dbf").size(), 32u + 5 * 32 + 1 + 1);
}

TEST_F(Basic, WorkAreasAndAliases) {
  create_small("one");
  create_small("two");
  db::select(1);
  ASSERT_TRUE(db::use("one"));
  // select(0) picks an unused area, and with area 1 taken that is area 2.
  db::select(0);
  EXPECT_EQ(db::area(), 2);
  // An explicit alias is stored in upper case, and area_of looks aliases up regardless of case.
  ASSERT_TRUE(db::use("two", "second"));
  EXPECT_EQ(db::area_of("SECOND"), 2);
  EXPECT_EQ(db::area_of("one"), 1);
  EXPECT_TRUE(db::select("one"));
  EXPECT_EQ(db::area(), 1);
  log_.clear();
  // Selecting an unknown alias fails, logs kErrNoArea and keeps the current area.
  EXPECT_FALSE(db::select("nothing"));
  EXPECT_TRUE(log_.has(rt::kErrNoArea));
  EXPECT_EQ(db::area(), 1);
  db::select(3);
  log_.clear();
  // An alias already in use in another area is refused, and area 3 stays unused, so navigating
  // there logs kErrNoArea.
  EXPECT_FALSE(db::use("one", "second"));
  EXPECT_TRUE(log_.has(rt::kErrDupAlias));
  EXPECT_FALSE(db::used());
  db::go_top();
  EXPECT_TRUE(log_.has(rt::kErrNoArea));
  // close_all closes every area and returns to area 1.
  db::close_all();
  EXPECT_EQ(db::area(), 1);
  EXPECT_FALSE(db::used());
}

TEST_F(Basic, FileNamesIgnoreCaseAndVurFolder) {
  ASSERT_EQ(mkdir(path("VUR").c_str(), 0777), 0);
  // Backslash paths name subfolders, matched to the existing folder regardless of case, and the
  // .dbf extension is added.
  db::create("\\vur\\S_PA", {{"PA_ID", 'C', 9, 0}});
  EXPECT_TRUE(file_exists("VUR/S_PA.dbf"));
  ASSERT_TRUE(db::use("\\VUR\\s_pa.DBF"));
  // Without an explicit alias, the alias is the file name without folder and extension, in upper
  // case.
  EXPECT_EQ(db::alias(), "S_PA");
  db::close();
  ASSERT_TRUE(db::use("vur\\s_pa", "tpa"));
  EXPECT_EQ(db::alias(), "TPA");
}

TEST_F(Basic, OpenErrorsCarryTheFileName) {
  log_.clear();
  // A missing file fails with kErrOpen naming the file with its extension, and the error is
  // offered as one that can be retried or defaulted.
  EXPECT_FALSE(db::use("missing"));
  ASSERT_TRUE(log_.has(rt::kErrOpen));
  EXPECT_EQ(log_.errors[0].filename, "missing.dbf");
  EXPECT_TRUE(log_.errors[0].can_retry);
  EXPECT_TRUE(log_.errors[0].can_default);
  EXPECT_FALSE(db::used());
  log_.clear();
  // With two retries granted, the open is tried three times and each failure is logged.
  log_.retries_left = 2;
  EXPECT_FALSE(db::use("missing"));
  EXPECT_EQ(log_.count(rt::kErrOpen), 3);
}

TEST_F(Basic, UnknownFieldRaisesNoField) {
  create_small("t");
  ASSERT_TRUE(db::use("t", "", false));
  db::append_blank();
  log_.clear();
  // An unknown field reads as an empty string, and both the read and the write log kErrNoField,
  // two errors in all.
  EXPECT_EQ(db::str("nope"), "");
  db::put_str("nope", "x");
  EXPECT_EQ(log_.count(rt::kErrNoField), 2);
}

TEST_F(Basic, BadStructuresAreCreateErrors) {
  struct Case {
    std::vector<db::FieldLayout> fields;
  } cases[] = {
      {{}},
      {{{"TOOLONGNAME1", 'C', 5, 0}}},
      {{{"A", 'X', 5, 0}}},
      {{{"A", 'C', 0, 0}}},
      {{{"A", 'N', 5, 4}}},
      {{{"A", 'C', 5, 0}, {"a", 'C', 5, 0}}},
  };
  // The cases are no fields, a twelve-character name, an unknown type, a zero width, four decimals
  // in a width of five, and two names equal except for case. Each must log kErrCreate.
  for (const auto& c : cases) {
    log_.clear();
    db::create("bad", c.fields);
    EXPECT_TRUE(log_.has(rt::kErrCreate)) << c.fields.size();
  }
  // None of the refused creates leaves a file behind.
  EXPECT_FALSE(file_exists("bad.dbf"));
}

}  // namespace

// Smaller promises of the engine: the header's date and count, commit,
// callbacks of the program that move or close things, the fast append.
#include <gtest/gtest.h>

#include "runtime/table/db.h"
#include "runtime/table/table_support.h"

namespace db = rt::db;
using tabletest::TableTest;

namespace {

// Checks smaller promises of the table engine through the rt::db calls, on tables the TableTest
// fixture creates. The areas covered are the header bytes written on close, writes held back under
// a lock until commit, the fixed-width append, callbacks that change the selected area or close
// the table, and recall. The last two tests cover how an area with nothing open answers, and how
// it reports the open that failed there. Errors are read back through the fixture's log_.
class More : public TableTest {};

TEST_F(More, TheHeaderCarriesTheDateAndCountOfTheLastUpdate) {
  create_small("t");
  std::string bytes = read_file("t.dbf");
  EXPECT_EQ(static_cast<int>(bytes[1]), 123);  // 2023 - 1900, from the run's clock
  // Bytes 2 and 3 hold the month and day of the date on the run's clock, here 4 and 15.
  EXPECT_EQ(static_cast<int>(bytes[2]), 4);
  EXPECT_EQ(static_cast<int>(bytes[3]), 15);
  EXPECT_EQ(static_cast<uint8_t>(bytes[29]), 0x01);  // code page 437
  EXPECT_EQ(bytes.back(), '\x1A');
  // Moving the clock before the next write shows that the header takes the date of the last
  // update, not of creation.
  clock_.set(rt::Date::from_ymd(2024, 12, 31), 9, 0, 0);
  ASSERT_TRUE(db::use("t", "", false));
  db::append_blank();
  db::append_blank();
  db::close();
  bytes = read_file("t.dbf");
  EXPECT_EQ(static_cast<int>(bytes[1]), 124);
  EXPECT_EQ(static_cast<int>(bytes[2]), 12);
  EXPECT_EQ(static_cast<int>(bytes[3]), 31);
  // Byte 4 is the low byte of the record count, 2 after the two blank appends.
  EXPECT_EQ(static_cast<int>(bytes[4]), 2);
  // The size adds up as follows: a 32-byte header, five 32-byte field descriptors, one terminator
  // byte, two 31-byte records and the end-of-file byte. Each record is the deletion flag plus the
  // 30 field bytes the fast-append test fills. That gives 32 + 160 + 1 + 62 + 1 = 256.
  EXPECT_EQ(bytes.size(), 32u + 5 * 32 + 1 + 2 * 31 + 1);
}

TEST_F(More, CommitWritesWhatIsHeldBack) {
  create_small("t");
  db::select(1);
  ASSERT_TRUE(db::use("t", "A"));
  // Area A holds the whole-table lock, so its append and write are held back. Area B, open on the
  // same file, still counts 0 records until commit_all writes them.
  ASSERT_TRUE(db::flock());
  db::append_blank();
  db::put_str("CODE", "X1");
  db::select(2);
  ASSERT_TRUE(db::use("t", "B"));
  EXPECT_EQ(db::reccount(), 0);
  db::select(1);
  db::commit_all();
  db::select(2);
  EXPECT_EQ(db::reccount(), 1);
  db::go_top();
  // CODE is five characters wide, so the stored value comes back padded with blanks.
  EXPECT_EQ(db::str("CODE"), "X1   ");
}

TEST_F(More, TheFastAppendTakesTheFieldBytesInOrder) {
  create_small("t");
  ASSERT_TRUE(db::use("t", "", false));
  db::index_on("code", "tcode");
  // append_row takes the field bytes in field order: CODE 5, NAME 10, QTY 6, DAY 8 and OK 1.
  db::append_row(std::string("B2   ") + "name      " + " 12.50" + "20230102" + "T");
  // A shorter row fills the leading fields only, and the rest stay blank, so QTY reads 0 below.
  db::append_row("A1   short");
  EXPECT_EQ(db::recno(), 2);
  db::go_top();
  // The index on code is in control, so go_top lands on A1, the second record appended.
  EXPECT_EQ(db::recno(), 2);
  EXPECT_EQ(db::str("NAME"), "short     ");
  EXPECT_EQ(db::num("QTY"), 0);
  db::skip();
  EXPECT_DOUBLE_EQ(db::num("QTY"), 12.5);
  EXPECT_EQ(db::date("DAY"), rt::Date::from_ymd(2023, 1, 2));
  EXPECT_TRUE(db::logical("OK"));
}

TEST_F(More, CallbacksThatSelectOrCloseDoNotDerail) {
  create_small("t");
  create_small("u");
  db::select(1);
  ASSERT_TRUE(db::use("t", "", false));
  for (int i = 0; i < 5; ++i) {
    db::append_blank();
    db::put_num("QTY", i);
  }
  db::select(2);
  ASSERT_TRUE(db::use("u", "", false));
  db::select(1);
  // A filter that selects another area: the table's own moves go on.
  db::set_filter([] {
    db::select(2);
    return true;
  });
  db::go_top();
  db::skip();
  // Area 1 is selected again after each filter call, so the skip still moves area 1 from record 1
  // to record 2.
  EXPECT_EQ(db::area(), 1);
  EXPECT_EQ(db::recno(), 2);
  db::clear_filter();
  // A body that closes its own table ends the scan.
  int calls = 0;
  db::for_each([&] {
    ++calls;
    db::close();
  });
  // The scan stops after the first body call. The closed area is left unused, and area 2 stays
  // open.
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(db::used());
  db::select(2);
  EXPECT_TRUE(db::used());
}

TEST_F(More, RecallTakesTheMarkAway) {
  create_small("t");
  ASSERT_TRUE(db::use("t", "", false));
  db::append_blank();
  db::delete_record();
  EXPECT_TRUE(db::deleted());
  db::recall();
  EXPECT_FALSE(db::deleted());
  db::go_top();
  EXPECT_EQ(db::recno(), 1);
}

TEST_F(More, EmptyAreaQueriesAnswerBlank) {
  db::select(7);
  // Area 7 has nothing open, so these queries answer blank values and log no error.
  EXPECT_TRUE(db::eof());
  EXPECT_EQ(db::recno(), 0);
  EXPECT_EQ(db::reccount(), 0);
  EXPECT_EQ(db::alias(), "");
  EXPECT_EQ(db::fcount(), 0);
  EXPECT_TRUE(log_.errors.empty());
  log_.clear();
  db::zap();
  EXPECT_FALSE(db::flock());
  // zap and flock each log kErrNoArea, and the first record offers neither retry nor default.
  ASSERT_EQ(log_.count(rt::kErrNoArea), 2);
  EXPECT_FALSE(log_.errors[0].can_retry);
  EXPECT_FALSE(log_.errors[0].can_default);
  // Without a handler that error reaches the program as an exception.
  rt::set_error_handler(nullptr);
  EXPECT_THROW(db::go_top(), rt::UnhandledError);
}

TEST_F(More, AnEmptyAreaNamesTheOpenThatFailedThere) {
  create_small("held");
  write_file("bad.dbf", "not a table at all, only some text of a file cut short");
  db::select(9);
  ASSERT_TRUE(db::use("held", "HOLDER", false));
  struct Case {
    const char* name;
    const char* file;
    bool shared;
    const char* why;
  } cases[] = {
      {"missing", "absent", true, "ABSENT not opened: table not found"},
      {"held by another open", "held", false, "IPR not opened: table in use by another station"},
      {"not a table", "bad", true, "BAD not opened: table format not supported (version byte 0x6E)"},
  };
  for (const auto& c : cases) {
    // The alias is the first word of the expected reason, such as ABSENT, so the failed open and
    // the later select by alias use the same name.
    const std::string alias = std::string(c.why).substr(0, std::string(c.why).find(' '));
    db::select(1);
    log_.clear();
    // Each case fails to open in area 1. The held case fails because area 9 opened held.dbf
    // exclusively.
    EXPECT_FALSE(db::use(c.file, alias, c.shared)) << c.name;
    db::flock();
    // flock in area 1 and select by the alias each log kErrNoArea, and both carry the reason the
    // last open there failed.
    db::select(alias);
    ASSERT_EQ(log_.count(rt::kErrNoArea), 2) << c.name << log_.summary();
    // The second-to-last record is flock's, which names the file the failed open tried and the
    // operation.
    const rt::ErrorRecord& e = log_.errors[log_.errors.size() - 2];
    EXPECT_EQ(*e.description, std::string("work area not in use, ") + c.why) << c.name;
    EXPECT_EQ(e.filename, std::string(c.file) + ".dbf") << c.name;
    EXPECT_EQ(e.operation, "flock") << c.name;
    EXPECT_FALSE(e.can_default) << c.name;
    EXPECT_EQ(*log_.errors.back().description, std::string("alias not in use, ") + c.why) << c.name;
  }
  // The next open in the area, or closing every area, forgets it.
  db::select(1);
  db::close_all();
  log_.clear();
  // After close_all, flock reports the bare message with no file name.
  db::flock();
  ASSERT_EQ(log_.errors.size(), 1u);
  EXPECT_EQ(*log_.errors[0].description, "work area not in use");
  EXPECT_EQ(log_.errors[0].filename, "");
}

}  // namespace

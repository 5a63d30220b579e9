// Whether another open holds a table, asked without opening it.
#include <gtest/gtest.h>

#include "runtime/table/db.h"
#include "runtime/table/table_support.h"

namespace db = rt::db;
using tabletest::TableTest;

namespace {

class InUse : public TableTest {};

TEST_F(InUse, SharedAndExclusiveOpensHoldTheTableAndADamagedOneDoesNot) {
  EXPECT_FALSE(db::in_use("small")) << "no file";
  create_small("small");
  EXPECT_FALSE(db::in_use("small"));
  db::select(1);
  ASSERT_TRUE(db::use("small", "A"));
  EXPECT_TRUE(db::in_use("small")) << "shared open";
  EXPECT_TRUE(db::in_use("SMALL.DBF")) << "the name as the program writes it";
  db::close();
  EXPECT_FALSE(db::in_use("small"));
  ASSERT_TRUE(db::use("small", "A", false));
  EXPECT_TRUE(db::in_use("small")) << "exclusive open";
  db::close();
  // A file that is no table is not in use: whoever asks may replace it.
  write_file("small.dbf", "not a table");
  EXPECT_FALSE(db::in_use("small"));
  EXPECT_TRUE(log_.errors.empty()) << log_.summary();
}

}  // namespace

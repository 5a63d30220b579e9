#include <gtest/gtest.h>

#include "base/procedure_code.h"
#include "entry/code_check.h"

TEST(CheckDigit, ProcedureCodes) {
  struct Case {
    double number;
    int digit;
  } cases[] = {
      {30101007, 2},   // sum 53
      {123456789, 0},  // remainder 1
      {0, 0},          // remainder 0
      {1, 9},
      {301010000, 0},
      {1234567890123.0, zmab::CALDIGPRC(567890123)},  // only the nine rightmost digits count
  };
  for (const auto& c : cases) EXPECT_EQ(zmab::CALDIGPRC(c.number), c.digit) << c.number;
}

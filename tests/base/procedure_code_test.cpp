#include <gtest/gtest.h>

#include "base/procedure_code.h"

// Every digit below was worked out by hand: the nine rightmost digits
// weighted 2 to 10 from the right, then 11 - (sum mod 11), and 0 where that
// gives 10 or 11.
TEST(CheckDigit, ProcedureCodes) {
  struct Case {
    long long number;
    int digit;
  } cases[] = {
      {30101007, 2},      // 7*2 + 1*5 + 1*7 + 3*9 = 53, mod 11 = 9
      {30101006, 4},      // 6*2 + 1*5 + 1*7 + 3*9 = 51, mod 11 = 7
      {20502004, 6},      // 4*2 + 2*5 + 5*7 + 2*9 = 71, mod 11 = 5
      {40799009, 7},      // 9*2 + 9*5 + 7*7 + 4*9 = 202, mod 11 = 4
      {1, 9},             // 1*2 = 2
      {5, 1},             // 5*2 = 10, mod 11 = 10
      {999999999, 9},     // 9 * (2 + ... + 10) = 486, mod 11 = 2
      {123456789, 0},     // 9*2 + 8*3 + ... + 1*10 = 210, mod 11 = 1: 10 gives 0
      {6, 0},             // 6*2 = 12, mod 11 = 1
      {301010000, 0},     // 1*6 + 1*8 + 3*10 = 44, mod 11 = 0: 11 gives 0
      {14, 0},            // 4*2 + 1*3 = 11, mod 11 = 0
      {0, 0},             // 0, mod 11 = 0
      {50030101007, 2},   // only the nine rightmost digits count: 030101007
      {999000000001, 9},  // 000000001
  };
  for (const auto& c : cases) EXPECT_EQ(zmab::CALDIGPRC(static_cast<double>(c.number)), c.digit) << c.number;
}

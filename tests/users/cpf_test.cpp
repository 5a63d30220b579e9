#include <gtest/gtest.h>

#include "users/user_registry.h"

TEST(Cpf, CheckDigits) {
  struct Case {
    const char* cpf;
    const char* digits;
  } cases[] = {
      {"529982247", "25"},  // 529.982.247-25
      {"111444777", "35"},  // 111.444.777-35
      {"000000000", "00"},  // eleven zeros pass
      {"123456789", "09"},
  };
  for (const auto& c : cases) EXPECT_EQ(zmab::cpf_check_digits(c.cpf), c.digits) << c.cpf;
  // Blanks count as 0.
  EXPECT_EQ(zmab::cpf_check_digits("   456789"), zmab::cpf_check_digits("000456789"));
}

TEST(Cpf, CheckDigitsComeFromTheFirstNineWhateverFollows) {
  // The second digit weighs the first check digit as computed, so typed check
  // digits never change what they are compared with.
  for (const char* typed : {"529982247", "52998224725", "52998224799", "52998224700", "529982247  "})
    EXPECT_EQ(zmab::cpf_check_digits(typed), "25") << typed;
  // A remainder of 1 would give 10: the digit is 0.
  EXPECT_EQ(zmab::cpf_check_digits("000000006"), "04");
}

#include <gtest/gtest.h>

#include "users/cadusu.h"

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

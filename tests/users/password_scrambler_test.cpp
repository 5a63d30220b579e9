/*
 * Tests CODIGO, which with "C" turns a password into seven bytes and with "D" turns them back. The
 * tests cover fixed expected codes, that only the first seven characters count, that trailing
 * blanks change nothing, that the codes stay within 59 to 180, and that the reverse gives the
 * password back. Any other action returns the text cut or blank-padded to seven.
 */
#include "users/password_scrambler.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Builds the text byte by byte from codes, so values above 127 keep their byte value.
std::string bytes(std::initializer_list<int> codes) {
  std::string s;
  for (int c : codes) s += static_cast<char>(c);
  return s;
}

TEST(Codigo, ScramblesSevenCharacters) {
  struct Case {
    std::string password;
    std::string scrambled;
  } cases[] = {
      {"SES2023", bytes({144, 141, 154, 127, 112, 106, 104})},
      {"MIDAR23", bytes({134, 140, 138, 134, 149, 125, 114})},
      {"MUN2023", bytes({134, 152, 154, 127, 112, 106, 104})},
      {"1234", bytes({88, 94, 98, 101, 83, 74, 69})},
      {"", bytes({59, 62, 63, 64, 64, 64, 64})},
      {"A", bytes({114, 89, 77, 71, 68, 66, 65})},
      {"ABC", bytes({114, 123, 129, 97, 81, 73, 69})},
      {"ZZZZZZZ", bytes({156, 168, 174, 177, 179, 180, 180})},
      {"0000000", bytes({86, 91, 94, 95, 96, 96, 96})},
  };
  for (const auto& c : cases) EXPECT_EQ(zmab::CODIGO(c.password, "C"), c.scrambled) << "'" << c.password << "'";
}

TEST(Codigo, OnlyTheFirstSevenCharactersCount) {
  EXPECT_EQ(zmab::CODIGO("SES2023XYZ", "C"), zmab::CODIGO("SES2023", "C"));
  EXPECT_NE(zmab::CODIGO("SES2024", "C"), zmab::CODIGO("SES2023", "C"));
}

TEST(Codigo, TrailingBlanksChangeNothing) {
  for (std::string pw : {"1234", "AB", "MUN2023", "X1 Y"}) {
    // Each password gets from zero up to 9 - size blanks; for "1234" that is 0 to 5.
    for (size_t n = pw.size(); n <= 9; ++n) {
      std::string padded = pw + std::string(n - pw.size(), ' ');
      EXPECT_EQ(zmab::CODIGO(padded, "C"), zmab::CODIGO(pw, "C")) << "'" << padded << "'";
    }
  }
}

TEST(Codigo, PasswordCharactersScrambleBetween59And180) {
  // Whatever a password can hold (blank, digits, capitals), the codes stay in
  // a printable band and never wrap.
  std::string alphabet = " 0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  uint32_t state = 12345;
  for (int n = 0; n < 5000; ++n) {
    std::string pw;
    for (int i = 0; i < 7; ++i) {
      // A fixed seed makes the 5000 passwords the same on every run; the shift drops the low bits,
      // which vary least.
      state = state * 1103515245u + 12345u;
      pw += alphabet[(state >> 16) % alphabet.size()];
    }
    for (char ch : zmab::CODIGO(pw, "C")) {
      int code = static_cast<unsigned char>(ch);
      ASSERT_GE(code, 59) << pw;
      ASSERT_LE(code, 180) << pw;
    }
  }
  // Seven of each single character covers the ends of the band, such as all blanks and all Z.
  for (char a : alphabet) {
    std::string pw(7, a);
    for (char ch : zmab::CODIGO(pw, "C")) {
      EXPECT_GE(static_cast<unsigned char>(ch), 59) << pw;
      EXPECT_LE(static_cast<unsigned char>(ch), 180) << pw;
    }
  }
}

TEST(Codigo, ReverseGivesThePasswordBack) {
  for (std::string pw : {"SES2023", "1234   ", "       ", "ZZZZZZZ", "A1B2C3D"}) {
    EXPECT_EQ(zmab::CODIGO(zmab::CODIGO(pw, "C"), "D"), pw);
  }
}

TEST(Codigo, ReverseIsPlainArithmeticOverTheGivenCodes) {
  // First R((s1 - 6) / 5 x 3), then each R(si - R(s(i-1) / 2)).
  EXPECT_EQ(zmab::CODIGO(bytes({59, 62, 63, 64, 64, 64, 64}), "D"), "       ");
  // Worked through: R((60 - 6) / 5 x 3) = R(32.4) = 32, then 60 - R(30) = 30 for each later code.
  EXPECT_EQ(zmab::CODIGO(bytes({60, 60, 60, 60, 60, 60, 60}), "D"), bytes({32, 30, 30, 30, 30, 30, 30}));
  // Here (61 - 6) / 5 x 3 is exactly 33, and 61 - R(30.5) gives 30, so the half rounds up.
  EXPECT_EQ(zmab::CODIGO(bytes({61, 61, 61, 61, 61, 61, 61}), "D"), bytes({33, 30, 30, 30, 30, 30, 30}));
}

TEST(Codigo, AnyOtherActionLeavesTheTextPadded) {
  // The action is neither "C" nor "D", so the text comes back unchanged apart from being padded or
  // cut to seven.
  EXPECT_EQ(zmab::CODIGO("ab", "X"), "ab     ");
  EXPECT_EQ(zmab::CODIGO("abcdefghij", ""), "abcdefg");
}

}  // namespace

/*
 * Table tests for rt::pic. parse splits a picture into the function letters after "@" and a
 * template; width and positions measure that template; format renders numbers or text through it;
 * and str right-aligns a number. The number table covers E swapping the "," and "." marks,
 * rounding of halves away from zero, "*" filling a value that does not fit, and the Z and B
 * functions. The text table covers R inserting template marks, "!" capitals, and plain templates
 * that overwrite by position. A second pass checks that each formatted number is exactly as wide
 * as its template.
 */
#include "runtime/forms/picture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One number case: the value, the picture, and the exact text expected from format.
struct NumberCase {
  double value;
  const char* picture;
  std::string shown;
};

// Every number picture the program uses, with both signs, zero, rounding
// and values too large for the picture.
const NumberCase kNumbers[] = {
    // Panel values of the financing panel.
    {1234.5, "@E 99,999,999.99", "     1.234,50"},
    {0, "@E 99,999,999.99", "         0,00"},
    {-1234.5, "@E 99,999,999.99", "    -1.234,50"},
    {1234567.891, "@E 99,999,999.99", " 1.234.567,89"},
    {99999999.99, "@E 99,999,999.99", "99.999.999,99"},
    {99999999.995, "@E 99,999,999.99", "*************"},
    {100000000, "@E 99,999,999.99", "*************"},
    {-99999999.99, "@E 99,999,999.99", "*************"},
    {-9999999.99, "@E 99,999,999.99", "-9.999.999,99"},
    {12345678.905, "@E 99,999,999.99", "12.345.678,91"},
    {0.005, "@E 99,999,999.99", "         0,01"},
    {-0.004, "@E 99,999,999.99", "         0,00"},
    {-0.5, "@E 99,999,999.99", "        -0,50"},
    // Quantities.
    {0, "@E 999,999", "      0"},
    {1500, "@E 999,999", "  1.500"},
    {999999, "@E 999,999", "999.999"},
    {1000000, "@E 999,999", "*******"},
    {-5, "@E 999,999", "     -5"},
    {-99999, "@E 999,999", "-99.999"},
    {-999999, "@E 999,999", "*******"},
    {-100000, "@E 999,999", "*******"},
    {12.5, "@E 999,999", "     13"},
    {-12.5, "@E 999,999", "    -13"},
    {2.4999, "@E 999,999", "      2"},
    {999, "@E 999,999", "    999"},
    {1000, "@E 999,999", "  1.000"},
    {1500, "@EK 999,999", "  1.500"},
    {0, "@EK 999,999", "      0"},
    // Professionals and hours.
    {2, "@E 9,999", "    2"},
    {1500, "@E 9,999", "1.500"},
    {0, "@E 9,999", "    0"},
    {-999, "@E 9,999", " -999"},
    {-1000, "@E 9,999", "*****"},
    {10000, "@E 9,999", "*****"},
    {40, "@E 99,999", "    40"},
    {99999, "@E 99,999", "99.999"},
    {-40, "@E 99,999", "   -40"},
    {100000, "@E 99,999", "******"},
    // List values and totals.
    {999999.99, "@E 999,999.99", "999.999,99"},
    {999999.995, "@E 999,999.99", "**********"},
    {0, "@E 999,999.99", "      0,00"},
    {12.345, "@E 999,999.99", "     12,35"},
    {-12.345, "@E 999,999.99", "    -12,35"},
    {1234.56, "@E 9,999,999.99", "    1.234,56"},
    {9999999.99, "@E 9,999,999.99", "9.999.999,99"},
    {10000000, "@E 9,999,999.99", "************"},
    {-1234.56, "@E 9,999,999.99", "   -1.234,56"},
    {0, "@E 9,999,999.99", "        0,00"},
    {1234.56, "@E 99,999.99", " 1.234,56"},
    {0, "@E 99,999.99", "     0,00"},
    {99999.99, "@E 99,999.99", "99.999,99"},
    {100000, "@E 99,999.99", "*********"},
    {-1.5, "@E 99,999.99", "    -1,50"},
    // Free disk space.
    {12000000000.0, "@E 999,999,999,999", " 12.000.000.000"},
    {0, "@E 999,999,999,999", "              0"},
    {999999999999.0, "@E 999,999,999,999", "999.999.999.999"},
    {1e12, "@E 999,999,999,999", "***************"},
    // Plain digit pictures.
    {301010007, "999999999", "301010007"},
    {0, "999999999", "        0"},
    {-1, "999999999", "       -1"},
    {1e9, "999999999", "*********"},
    {2, "9", "2"},
    {0, "9", "0"},
    {10, "9", "*"},
    {-1, "9", "*"},
    {123456, "999999", "123456"},
    // Without "@E" the marks stay as written.
    {1234.5, "99,999.99", " 1,234.50"},
    {-1234.5, "99,999.99", "-1,234.50"},
    // Rounding halves away from zero at the picture's decimals.
    {2.675, "99.99", " 2.68"},
    {1.005, "99.99", " 1.01"},
    {-1.005, "99.99", "-1.01"},
    {0.125, "99.99", " 0.13"},
    {-0.125, "99.99", "-0.13"},
    {9.995, "9.99", "****"},
    {-1.005, "9.99", "****"},
    {0.5, "9.9", "0.5"},
    {0.5, ".99", ".50"},
    {-0.5, ".99", "***"},
    {0.5, "9", "1"},
    {0.4, "9", "0"},
    // "#" is a digit position like "9".
    {42, "###", " 42"},
    // Other template characters stand where they are.
    {202304, "@R 9999/99", "2023/04"},
    // Functions that only shape the display.
    {0, "@Z 999", "   "},
    {12, "@Z 999", " 12"},
    {12, "@B 9,999", "12   "},
    // No digit position: ten integer digits, two decimals when not whole.
    {1234, "@E", "      1234"},
    {1234.5, "@E", "      1234,50"},
    {-7, "", "        -7"},
    {1e10, "", "**********"},
};

// Trace of an overflow: 99999999.995 rounds to 100000000,00, nine integer digits for eight
// positions, so all 13 columns become "*". With -99999999.99 the minus sign needs a ninth column,
// which overflows too. With -0.004 the value rounds to zero and shows no sign.
TEST(PictureNumber, EveryPictureOfTheProgram) {
  for (const auto& c : kNumbers) {
    EXPECT_EQ(rt::pic::format(c.value, c.picture), c.shown) << "format(" << c.value << ", \"" << c.picture << "\")";
  }
}

// Overflow and display functions do not change the width: "*" fill, Z blanks and B left-alignment
// all keep the template's length.
TEST(PictureNumber, WidthAlwaysThatOfTheTemplate) {
  for (const auto& c : kNumbers) {
    const auto p = rt::pic::parse(c.picture);
    // Pictures without a template have no fixed width, for example "@E" giving ten columns for
    // 1234 but thirteen for 1234.5, so they are skipped.
    if (p.tmpl.empty()) continue;
    EXPECT_EQ(static_cast<int>(rt::pic::format(c.value, c.picture).size()), rt::pic::width(p))
        << "format(" << c.value << ", \"" << c.picture << "\")";
  }
}

// One text case: the input text, the picture, and the exact text expected.
struct TextCase {
  std::string text;
  const char* picture;
  std::string shown;
};

// With R, template marks are inserted between the characters of the text, and missing characters
// show as blanks; "526" gives "526.   - ". Without R, position i shows character i and a mark
// replaces it. For example "12345" under "99-99" loses the '3' under "-" to give "12-45". Extra
// text beyond the template is cut off.
const TextCase kTexts[] = {
    // Procedure codes: nine digits, "-", the check digit.
    {"0301010072", "@R 999999999-9", "030101007-2"},
    {"0301010072", "@RK 999999999-9", "030101007-2"},
    {"03010100", "@RK 999999999-9", "03010100 - "},
    {"", "@R 999999999-9", "         - "},
    {"0301010072", "@R 99.99.99.999-9", "03.01.01.007-2"},
    // The version line.
    {"ZMAB043A220523", "@R 99999999 99.99.99", "ZMAB043A 22.05.23"},
    // Unit codes.
    {"5260130", "@R 999.999-9", "526.013-0"},
    {"526", "@R 999.999-9", "526.   - "},
    {"5260130", "@R 999999-9", "526013-0"},
    {"52601301", "@R 999999-9", "526013-0"},
    // Year and month, taxpayer number.
    {"202304", "@R 9999/99", "2023/04"},
    {"12345678909", "@R 999.999.999-99", "123.456.789-09"},
    // Capitals, accented letters of the code page included.
    {"jo\x87o s\x84o", "@!", "JO\x80O S\x8EO"},
    {"s", "@!X", "S"},
    {"n", "@!X", "N"},
    {"Abc1", "@!", "ABC1"},
    {"\xA4\x82\x94\x81", "@!", "\xA5\x90\x99\x9A"},
    // A plain template: position i shows character i.
    {"123456", "999999", "123456"},
    {"12", "999999", "12    "},
    {"1234567", "999999", "123456"},
    {"12345", "99-99", "12-45"},
    {"abc", "!XX", "Abc"},
    {"abc", "@! XXX", "ABC"},
    // No picture at all.
    {"abc  ", "", "abc  "},
    {"abc", "@K", "abc"},
};

// Each text case is formatted and compared as a whole, including trailing blanks.
TEST(PictureText, EveryPictureOfTheProgram) {
  for (const auto& c : kTexts) {
    EXPECT_EQ(rt::pic::format(c.text, c.picture), c.shown) << "format(\"" << c.text << "\", \"" << c.picture << "\")";
  }
}

// width is the template's length and positions counts its position characters. "99,999,999.99" is
// 13 long with 10 digits, and "99999999 99.99.99" is 17 long with 14 positions. Without a space
// after the letters, as in "@!X", all of it is functions and the template is empty. Function
// letters are stored upper-cased, so "@e" yields "E".
TEST(PictureParse, FunctionsAndTemplate) {
  struct Case {
    const char* picture;
    const char* functions;
    const char* tmpl;
    int width;
    int positions;
  } cases[] = {
      {"@E 99,999,999.99", "E", "99,999,999.99", 13, 10},
      {"@RK 999999999-9", "RK", "999999999-9", 11, 10},
      {"@!X", "!X", "", 0, 0},
      {"@!", "!", "", 0, 0},
      {"999999", "", "999999", 6, 6},
      {"@R 99999999 99.99.99", "R", "99999999 99.99.99", 17, 14},
      {"@e 999", "E", "999", 3, 3},
      {"", "", "", 0, 0},
  };
  for (const auto& c : cases) {
    const auto p = rt::pic::parse(c.picture);
    EXPECT_EQ(p.functions, c.functions) << c.picture;
    EXPECT_EQ(p.tmpl, c.tmpl) << c.picture;
    EXPECT_EQ(rt::pic::width(p), c.width) << c.picture;
    EXPECT_EQ(rt::pic::positions(p), c.positions) << c.picture;
  }
  const auto p = rt::pic::parse("@RK 999999999-9");
  // has matches letters in either case, so 'r' finds the stored "R".
  EXPECT_TRUE(p.has('K'));
  EXPECT_TRUE(p.has('r'));
  EXPECT_FALSE(p.has('E'));
}

TEST(PictureParse, Positions) {
  // Only these six characters take a character of the value. Marks, blanks, '@', 'E' and a
  // lowercase 'x' are not positions.
  for (char c : std::string("9#XAN!")) EXPECT_TRUE(rt::pic::is_position(c)) << c;
  for (char c : std::string(".,-/ x@E")) EXPECT_FALSE(rt::pic::is_position(c)) << c;
}

// str rounds to the given decimals with halves away from zero: -0.05 at one decimal gives "-0.1",
// and -0.4 at none gives "0" with no sign. A result wider than width fills the width with "*", and
// width 0 gives an empty string.
TEST(PictureStr, RightAlignedWithDecimals) {
  struct Case {
    double value;
    int width;
    int decimals;
    std::string shown;
  } cases[] = {
      {12, 10, 0, "        12"},
      {0, 10, 0, "         0"},
      {-12.5, 6, 0, "   -13"},
      {2.5, 10, 0, "         3"},
      {-0.4, 10, 0, "         0"},
      {3.14159, 6, 2, "  3.14"},
      {0.5, 4, 1, " 0.5"},
      {-0.05, 5, 1, " -0.1"},
      {1.005, 5, 2, " 1.01"},
      {12345, 4, 0, "****"},
      {-1234, 4, 0, "****"},
      {9999999999.0, 10, 0, "9999999999"},
      {1e10, 10, 0, "**********"},
      {7, 1, 0, "7"},
      {7, 0, 0, ""},
      {123.456, 8, 3, " 123.456"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rt::pic::str(c.value, c.width, c.decimals), c.shown)
        << "str(" << c.value << ", " << c.width << ", " << c.decimals << ")";
  }
  // With only a value, str uses width 10 and no decimals.
  EXPECT_EQ(rt::pic::str(42), "        42");
}

}  // namespace

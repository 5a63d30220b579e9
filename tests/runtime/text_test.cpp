/*
 * Checks the text helpers: rt::cp turning UTF-8 source text into single-byte code page 437 strings
 * and rt::utf8 turning them back, along with padding, centring, upper-casing, reading numbers from
 * text and word wrap.
 */
#include <gtest/gtest.h>

#include "runtime/text/cp437.h"
#include "runtime/text/strings.h"

using namespace rt::literals;

// A character with no byte in the code page becomes "?".
TEST(Cp437, SourceLiteralsBecomeSingleBytes) {
  struct Case {
    const char* utf8;
    std::string bytes;
  } cases[] = {
      {"Digitaçäo", std::string("Digita\x87\x84o")},
      {"Usuário", std::string("Usu\xA0rio")},
      {"Atualizaçäo", std::string("Atualiza\x87\x84o")},
      {"─│┌┐└┘├┤┬┴", std::string("\xC4\xB3\xDA\xBF\xC0\xD9\xC3\xB4\xC2\xC1")},
      {"▓▒", std::string("\xB2\xB1")},
      {"ã", std::string("\x84")},  // written "ä" by this program
      {"€", std::string("?")},
  };
  for (const auto& c : cases) EXPECT_EQ(rt::cp(c.utf8), c.bytes) << c.utf8;
}

TEST(Cp437, RoundTripsEveryPrintableByte) {
  // Every byte from 0x20 up, except 0x7F, must come back unchanged after utf8 and then cp.
  for (int b = 0x20; b < 0x100; ++b) {
    if (b == 0x7F) continue;
    std::string one(1, static_cast<char>(b));
    EXPECT_EQ(rt::cp(rt::utf8(one)), one) << b;
  }
}

TEST(Strings, PaddingAndCentring) {
  EXPECT_EQ(rt::pad_right("abc", 5), "abc  ");
  EXPECT_EQ(rt::pad_right("abcdef", 3), "abc");
  EXPECT_EQ(rt::pad_left("7", 3), "  7");
  EXPECT_EQ(rt::center("ab", 6), "  ab  ");
  // An odd leftover blank goes on the right: 5 - 2 = 3 blanks split as 1 left and 2 right.
  EXPECT_EQ(rt::center("ab", 5), " ab  ");
  // upper changes bytes above ASCII as well.
  EXPECT_EQ(rt::upper("jo\x87o"), "JO\x80O");
  // Leading blanks and zeros are read over, so "  0301010072" is 301010072; empty text reads as 0.
  EXPECT_DOUBLE_EQ(rt::text_value("  0301010072"), 301010072.0);
  EXPECT_DOUBLE_EQ(rt::text_value("        72"), 72.0);
  EXPECT_DOUBLE_EQ(rt::text_value(""), 0.0);
}

// Each line breaks at the last blank that fits, and that blank is dropped. A word longer than the
// width is cut at the width: "abcdefghijkl" at 5 gives three lines. Empty text gives one empty
// line.
TEST(Strings, WrapBreaksAtTheLastBlankThatFits) {
  struct Case {
    const char* text;
    size_t width;
    std::vector<std::string> lines;
  } cases[] = {
      {"short", 10, {"short"}},
      {"", 10, {""}},
      {"Error TABLE/1011  damaged index: inmab01.ntx", 20, {"Error TABLE/1011", "damaged index:", "inmab01.ntx"}},
      {"two  blanks kept", 40, {"two  blanks kept"}},
      {"abcdefghijkl", 5, {"abcde", "fghij", "kl"}},
      {"exactly ten", 11, {"exactly ten"}},
  };
  for (const auto& c : cases) EXPECT_EQ(rt::wrap(c.text, c.width), c.lines) << c.text;
}

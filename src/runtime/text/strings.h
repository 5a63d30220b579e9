// Small text helpers over code page 437 byte strings.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rt {

std::string rtrim(std::string_view s);
std::string ltrim(std::string_view s);
std::string trim(std::string_view s);
// Cut or pad with blanks on the right to exactly n characters.
std::string pad_right(std::string_view s, size_t n);
// Cut (keeping the right end) or pad with blanks on the left to n characters.
std::string pad_left(std::string_view s, size_t n);
// Text centred in a field of n characters (extra blank on the right).
std::string center(std::string_view s, size_t n);
std::string repeat(std::string_view s, size_t n);
std::string blanks(size_t n);
// Letters to capitals: ASCII and the accented pairs code page 437 has.
char upper_char(char c);
std::string upper(std::string_view s);
bool is_blank(std::string_view s);
// Text begins with prefix (the system's text comparison).
bool begins_with(std::string_view s, std::string_view prefix);
// The number a text starts with, as the system reads a code: leading blanks
// skipped, optional sign, digits and one decimal point; nothing gives 0.
double text_value(std::string_view s);
// A whole number as text zero-padded to at least width digits.
std::string zero_pad(long long n, int width);
// Lines of at most width characters: a longer text is broken at its last
// blank that fits (inside a word only when it has none), the blanks of the
// break dropped and every other character kept.
std::vector<std::string> wrap(std::string_view s, size_t width);

}  // namespace rt

// Code page 437: the one character set of the program.
//
// Every text the program holds (in memory, in tables, on the screen grid) is
// single bytes of code page 437. UTF-8 exists only at the boundaries: source
// literals (converted here, once) and the terminal (glyphs out, typed
// letters in).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace rt {

// The Unicode character a code page 437 byte is shown as. Control bytes
// (0x01-0x1F, 0x7F) show as the code page's graphic glyphs; 0x00 as a blank.
char32_t cp437_glyph(uint8_t byte);

// The code page 437 byte for a Unicode character, or 0 when it has none.
// A few letters missing from the code page fold onto the ones this program
// writes in their place ("ã" is written "ä", "õ" is written "ö").
uint8_t cp437_from_unicode(char32_t ch);

// UTF-8 text (a source literal) to code page 437; characters without a byte
// become '?'.
std::string cp(std::string_view utf8);

// Code page 437 text to UTF-8 (screen dumps, terminal output, messages).
std::string utf8(std::string_view text);

// Append the UTF-8 encoding of one character.
void append_utf8(std::string& out, char32_t ch);

// Decode one UTF-8 character from s starting at i; advances i. Malformed
// bytes decode as U+FFFD one byte at a time.
char32_t decode_utf8(std::string_view s, size_t& i);

namespace literals {
// "Digitaçäo"_cp: a source literal as code page 437 bytes.
inline std::string operator""_cp(const char* s, size_t n) { return cp(std::string_view(s, n)); }
}  // namespace literals

}  // namespace rt

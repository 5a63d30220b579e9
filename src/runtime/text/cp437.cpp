/*
 * Converts between code page 437 bytes and Unicode. Two arrays give the glyph of each control byte
 * and each high byte. A reverse map built from them gives the byte of a character. A small UTF-8
 * decoder and encoder join these into the whole-string conversions cp and utf8. Bytes 0x20 to 0x7E
 * have the same code in both, so they bypass the tables.
 */
#include "runtime/text/cp437.h"

#include <array>
#include <unordered_map>

namespace rt {
namespace {

// Indexed by the byte, 0x00 to 0x1F; entry 0 is a blank.
constexpr std::array<char32_t, 32> kLow = {U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660',
                                           U'\u2022', U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A',
                                           U'\u266B', U'\u263C', U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6',
                                           U'\u00A7', U'\u25AC', U'\u21A8', U'\u2191', U'\u2193', U'\u2192', U'\u2190',
                                           U'\u221F', U'\u2194', U'\u25B2', U'\u25BC'};

// Indexed by the byte minus 0x80.
constexpr std::array<char32_t, 128> kHigh = {
    // 0x80
    U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5', U'\u00E7', U'\u00EA', U'\u00EB',
    U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',
    // 0x90
    U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9', U'\u00FF', U'\u00D6',
    U'\u00DC', U'\u00A2', U'\u00A3', U'\u00A5', U'\u20A7', U'\u0192',
    // 0xA0
    U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA', U'\u00BA', U'\u00BF', U'\u2310',
    U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB',
    // 0xB0
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556', U'\u2555', U'\u2563',
    U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',
    // 0xC0
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F', U'\u255A', U'\u2554',
    U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',
    // 0xD0
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B', U'\u256A', U'\u2518',
    U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',
    // 0xE0
    U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4', U'\u03A6', U'\u0398',
    U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229',
    // 0xF0
    U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248', U'\u00B0', U'\u2219',
    U'\u00B7', U'\u221A', U'\u207F', U'\u00B2', U'\u25A0', U'\u00A0'};

const std::unordered_map<char32_t, uint8_t>& reverse_table() {
  // A function-local static: built once, on the first call, with initialisation the language makes
  // thread-safe.
  static const std::unordered_map<char32_t, uint8_t> table = [] {
    std::unordered_map<char32_t, uint8_t> t;
    // Starts at 1: byte 0 means "none" to cp437_from_unicode, so it must never be a result.
    for (int b = 1; b < 32; ++b) t[kLow[b]] = static_cast<uint8_t>(b);
    t[U'\u2302'] = 0x7F;
    for (int b = 0; b < 128; ++b) t[kHigh[b]] = static_cast<uint8_t>(0x80 + b);
    // Letters the code page lacks, folded the way this program spells them.
    t[U'\u00E3'] = 0x84;  // ã -> ä
    t[U'\u00C3'] = 0x8E;  // Ã -> Ä
    t[U'\u00F5'] = 0x94;  // õ -> ö
    t[U'\u00D5'] = 0x99;  // Õ -> Ö
    return t;
  }();
  return table;
}

}  // namespace

char32_t cp437_glyph(uint8_t byte) {
  if (byte < 32) return kLow[byte];
  if (byte == 0x7F) return U'\u2302';
  // From 0x20 to 0x7E the code point equals the byte.
  if (byte < 0x80) return byte;
  return kHigh[byte - 0x80];
}

uint8_t cp437_from_unicode(char32_t ch) {
  // Printable ASCII maps to itself without the table; U+0000 and characters missing from the map
  // give 0.
  if (ch >= 32 && ch < 0x7F) return static_cast<uint8_t>(ch);
  const auto& t = reverse_table();
  auto it = t.find(ch);
  return it == t.end() ? 0 : it->second;
}

// Needs i < s.size(). For example, "ç" is C3 A7: C3 means one extra byte with payload 0x03, then
// (0x03 << 6) | 0x27 = 0xE7.
char32_t decode_utf8(std::string_view s, size_t& i) {
  auto b = static_cast<uint8_t>(s[i]);
  int extra = 0;
  char32_t ch = 0;
  if (b < 0x80) {
    ++i;
    return b;
  }
  if ((b & 0xE0) == 0xC0) {
    extra = 1;
    ch = b & 0x1F;
  } else if ((b & 0xF0) == 0xE0) {
    extra = 2;
    ch = b & 0x0F;
  } else if ((b & 0xF8) == 0xF0) {
    extra = 3;
    ch = b & 0x07;
  } else {
    // This is not a lead byte (a stray continuation byte, or 0xF8 and above): step over one byte
    // so decoding resumes at the next.
    ++i;
    return U'\uFFFD';
  }
  // The sequence runs past the end: only its first byte is consumed, so each remaining byte is
  // then decoded in turn.
  if (i + extra >= s.size()) {
    ++i;
    return U'\uFFFD';
  }
  for (int k = 1; k <= extra; ++k) {
    auto c = static_cast<uint8_t>(s[i + k]);
    if ((c & 0xC0) != 0x80) {
      ++i;
      return U'\uFFFD';
    }
    ch = (ch << 6) | (c & 0x3F);
  }
  i += extra + 1;
  return ch;
}

std::string cp(std::string_view u) {
  std::string out;
  out.reserve(u.size());
  for (size_t i = 0; i < u.size();) {
    char32_t ch = decode_utf8(u, i);
    // ASCII, controls included, passes through unchanged.
    if (ch < 0x80) {
      out.push_back(static_cast<char>(ch));
      continue;
    }
    uint8_t b = cp437_from_unicode(ch);
    // For example, "ã" folds to 0x84; U+FFFD and any other character without a byte become '?'.
    out.push_back(b ? static_cast<char>(b) : '?');
  }
  return out;
}

// For example, U+2302 is below 0x10000 and is written as E2 8C 82.
void append_utf8(std::string& out, char32_t ch) {
  if (ch < 0x80) {
    out.push_back(static_cast<char>(ch));
  } else if (ch < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (ch >> 6)));
    out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  } else if (ch < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (ch >> 12)));
    out.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (ch >> 18)));
    out.push_back(static_cast<char>(0x80 | ((ch >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  }
}

std::string utf8(std::string_view text) {
  std::string out;
  // High bytes grow to two or three bytes; the reserve is only an estimate.
  out.reserve(text.size() + text.size() / 2);
  for (char c : text) {
    auto b = static_cast<uint8_t>(c);
    // Text (not screen cells): printable ASCII and line ends stay themselves.
    if ((b >= 0x20 && b < 0x7F) || b == '\n' || b == '\r' || b == '\t') {
      out.push_back(c);
    } else {
      // Other control bytes, DEL and high bytes become their glyphs; for example, 0x84 becomes
      // U+00E4, written C3 A4.
      append_utf8(out, cp437_glyph(b));
    }
  }
  return out;
}

}  // namespace rt

/*
 * Byte-wise text helpers. Only the space character counts as blank, and no characters are decoded,
 * so each code page 437 byte is one character.
 */
#include "runtime/text/strings.h"

#include <cstdio>

namespace rt {

std::string rtrim(std::string_view s) {
  size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return std::string(s.substr(0, n));
}

std::string ltrim(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  return std::string(s.substr(i));
}

std::string trim(std::string_view s) { return ltrim(rtrim(s)); }

std::string pad_right(std::string_view s, size_t n) {
  std::string out(s.substr(0, n));
  out.resize(n, ' ');
  return out;
}

std::string pad_left(std::string_view s, size_t n) {
  // Keeps the right end: "12345" in a field of 3 gives "345".
  if (s.size() >= n) return std::string(s.substr(s.size() - n));
  return std::string(n - s.size(), ' ') + std::string(s);
}

std::string center(std::string_view s, size_t n) {
  if (s.size() >= n) return std::string(s.substr(0, n));
  // The odd blank goes to the right: "ab" in a field of 5 gives one blank, "ab", then two blanks.
  size_t left = (n - s.size()) / 2;
  return std::string(left, ' ') + std::string(s) + std::string(n - s.size() - left, ' ');
}

std::string repeat(std::string_view s, size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

std::string blanks(size_t n) { return std::string(n, ' '); }

char upper_char(char c) {
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
  // Compared as uint8_t because char may be signed; the cases are the lower-case bytes whose
  // capital is in the code page.
  switch (static_cast<uint8_t>(c)) {
    case 0x87: return static_cast<char>(0x80);  // ç
    case 0x81: return static_cast<char>(0x9A);  // ü
    case 0x82: return static_cast<char>(0x90);  // é
    case 0x84: return static_cast<char>(0x8E);  // ä
    case 0x86: return static_cast<char>(0x8F);  // å
    case 0x91: return static_cast<char>(0x92);  // æ
    case 0x94: return static_cast<char>(0x99);  // ö
    case 0xA4: return static_cast<char>(0xA5);  // ñ
    default: return c;
  }
}

std::string upper(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = upper_char(c);
  return out;
}

bool is_blank(std::string_view s) {
  for (char c : s)
    if (c != ' ') return false;
  return true;
}

bool begins_with(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

double text_value(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool neg = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
    neg = s[i] == '-';
    ++i;
  }
  double v = 0;
  bool point = false;
  // Each digit after the point weighs a tenth of the one before. "  -12.5x" gives -12.5; "1.2.3"
  // stops at the second point and gives 1.2.
  double scale = 0.1;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c >= '0' && c <= '9') {
      if (point) {
        v += (c - '0') * scale;
        scale /= 10;
      } else {
        v = v * 10 + (c - '0');
      }
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  return neg ? -v : v;
}

std::string zero_pad(long long n, int width) {
  char buf[32];
  // The 0 flag pads after the sign: zero_pad(42, 5) is "00042" and zero_pad(-42, 5) is "-0042".
  std::snprintf(buf, sizeof buf, "%0*lld", width, n);
  return buf;
}

std::vector<std::string> wrap(std::string_view s, size_t width) {
  std::vector<std::string> lines;
  if (width == 0) return lines;
  while (s.size() > width) {
    // A blank at index width or earlier leaves a line of at most width characters. With width 8,
    // "hello world foo" gives "hello", "world", "foo".
    size_t cut = s.rfind(' ', width);
    size_t next = cut;
    // With no blank, or only one at the start, the cut falls inside the word at exactly width.
    if (cut == std::string_view::npos || cut == 0) {
      cut = next = width;
    } else {
      while (next < s.size() && s[next] == ' ') ++next;
    }
    lines.push_back(rtrim(s.substr(0, cut)));
    s.remove_prefix(next);
  }
  // The remainder is kept as it is, trailing blanks included; an empty text gives one empty line.
  if (!s.empty() || lines.empty()) lines.emplace_back(s);
  return lines;
}

}  // namespace rt

#include "runtime/table/field_codec.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace rt::db::codec {
namespace {

constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Decimal digits of |v| rounded to dec places, halves away from zero, as an
// integer digit string (the last dec digits are the fraction). Exact enough
// that 2.675 rounds to 2.68: the value is first printed with six spare
// decimals, which absorbs the binary representation error.
std::string rounded_digits(double v, uint32_t dec) {
  double a = std::fabs(v);
  if (dec <= 15) {
    double s = a * kPow10[dec];
    if (s < 4.0e15) {
      double f = std::floor(s);
      double frac = s - f;
      if (std::fabs(frac - 0.5) > 1e-6) {
        unsigned long long n = static_cast<unsigned long long>(f) + (frac > 0.5 ? 1 : 0);
        return std::to_string(n);
      }
    }
  }
  if (dec > 32) dec = 32;
  char out[400];  // the largest double has 309 integer digits
  std::snprintf(out, sizeof out, "%.*f", static_cast<int>(dec) + 6, a);
  std::string text(out);
  size_t point = text.find('.');
  std::string digits = text.substr(0, point);
  std::string fraction = point == std::string::npos ? std::string() : text.substr(point + 1);
  digits += fraction.substr(0, dec);
  bool up = fraction.size() > dec && fraction[dec] >= '5';
  if (up) {
    size_t i = digits.size();
    while (i > 0) {
      --i;
      if (digits[i] == '9') {
        digits[i] = '0';
      } else {
        ++digits[i];
        up = false;
        break;
      }
    }
    if (up) digits.insert(digits.begin(), '1');
  }
  size_t nz = digits.find_first_not_of('0');
  if (nz == std::string::npos) return "0";
  return digits.substr(nz);
}

}  // namespace

namespace {

// The rest of read_number for a number of more digits than 64 bits hold,
// from the first digit (or point) at start: the C library reads it.
bool read_wide(const uint8_t* text, size_t len, size_t start, bool neg, double* value) {
  size_t i = start;
  bool point = false;
  for (; i < len; ++i) {
    if (text[i] == '.' && !point) {
      point = true;
    } else if (text[i] < '0' || text[i] > '9') {
      break;
    }
  }
  const std::string copy(reinterpret_cast<const char*>(text + start), i - start);
  const double v = std::strtod(copy.c_str(), nullptr);
  *value = neg ? -v : v;
  while (i < len && text[i] == ' ') ++i;
  return i == len;
}

}  // namespace

bool read_number(const uint8_t* text, size_t len, double* value) {
  size_t i = 0;
  while (i < len && text[i] == ' ') ++i;
  if (i == len) {
    *value = 0;
    return true;
  }
  bool neg = false;
  if (text[i] == '-' || text[i] == '+') {
    neg = text[i] == '-';
    ++i;
  }
  const size_t start = i;
  unsigned long long mant = 0;
  int digits = 0, scale = 0;
  bool point = false, any = false;
  for (; i < len; ++i) {
    const unsigned d = static_cast<unsigned>(text[i]) - '0';
    if (d <= 9) {
      any = true;
      if (mant == 0 && d == 0 && !point) continue;
      if (digits == 18) return read_wide(text, len, start, neg, value);
      mant = mant * 10 + d;
      ++digits;
      scale += point ? 1 : 0;
    } else if (text[i] == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  double v = static_cast<double>(mant);
  if (scale > 0) v /= kPow10[scale];
  *value = neg ? -v : v;
  if (i == len) return any;
  // Blanks may follow (some writers put numbers on the left), but nothing
  // else: "12X" was never 12.
  while (i < len && text[i] == ' ') ++i;
  return any && i == len;
}

bool holds_asterisks(const uint8_t* text, size_t len) {
  bool any = false;
  for (size_t i = 0; i < len; ++i) {
    if (text[i] == '*')
      any = true;
    else if (text[i] != ' ')
      return false;
  }
  return any;
}

double parse_number(const uint8_t* text, size_t len) {
  double v;
  read_number(text, len, &v);
  return v;
}

bool number_fits(double v, uint32_t len, uint32_t dec) {
  // Nearly every figure lies well inside its field: one below 10^(w-1) - 1,
  // w the positions left of the point, keeps to w - 1 digits when rounded
  // and leaves one for a sign. Only the others are written out to see.
  if (dec == 0 || dec + 2 <= len) {
    const uint32_t whole = dec > 0 ? len - dec - 1 : len;
    if (whole >= 2 && whole <= 16 && std::fabs(v) < kPow10[whole - 1] - 1) return true;
  }
  uint8_t small[32];
  if (len <= sizeof small) return format_number(v, len, dec, small);
  std::string out(len, ' ');
  return format_number(v, len, dec, reinterpret_cast<uint8_t*>(out.data()));
}

bool format_number(double v, uint32_t len, uint32_t dec, uint8_t* out) {
  if (len == 0) return true;
  if (!std::isfinite(v)) {
    std::memset(out, '*', len);
    return false;
  }
  if (dec > 0 && dec + 2 > len) dec = len >= 2 ? len - 2 : 0;
  std::string digits = rounded_digits(v, dec);
  while (digits.size() < dec + 1) digits.insert(digits.begin(), '0');
  bool neg = v < 0 && digits.find_first_not_of('0') != std::string::npos;
  std::string text = neg ? "-" : "";
  text += digits.substr(0, digits.size() - dec);
  if (dec > 0) {
    text += '.';
    text += digits.substr(digits.size() - dec);
  }
  if (text.size() > len) {
    std::memset(out, '*', len);
    return false;
  }
  size_t pad = len - text.size();
  std::memset(out, ' ', pad);
  std::memcpy(out + pad, text.data(), text.size());
  return true;
}

bool parse_logical(uint8_t c) { return c == 'T' || c == 't' || c == 'Y' || c == 'y'; }

void numeric_key(double v, uint32_t len, uint32_t dec, uint8_t* out) {
  format_number(std::fabs(v), len, dec, out);
  bool neg = false;
  for (uint32_t i = 0; i < len; ++i) {
    if (out[i] == ' ') out[i] = '0';
    if (out[i] >= '1' && out[i] <= '9') neg = v < 0;
  }
  if (!neg) return;
  for (uint32_t i = 0; i < len; ++i) {
    if (out[i] >= '0' && out[i] <= '9') out[i] = static_cast<uint8_t>(0x2C - (out[i] - '0'));
  }
}

}  // namespace rt::db::codec

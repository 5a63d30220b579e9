#include "runtime/forms/picture.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/text/strings.h"

namespace rt::pic {
namespace {

bool is_digit_position(char c) { return c == '9' || c == '#'; }

// A number's digits, rounded to a number of decimals, without its sign.
struct Digits {
  std::string whole;  // integer part, no leading zeros, "0" when none
  std::string frac;   // exactly the asked number of decimals
  bool is_zero() const { return whole == "0" && frac.find_first_not_of('0') == std::string::npos; }
};

// Rounding works on the decimal form of the number cut to 15 significant
// digits, which is what a person reading the number sees: 1.005 is stored
// as 1.00499999999999989... and must still round up to 1.01.
Digits digits_of(double value, int decimals) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.14e", std::fabs(value));
  std::string all;
  all += buf[0];
  all.append(buf + 2, 14);
  const int exponent = std::atoi(std::strchr(buf, 'e') + 1);

  // The decimal point stands after exponent + 1 digits of `all`.
  int whole_len = exponent + 1;
  if (whole_len <= 0) {
    all.insert(0, static_cast<size_t>(-whole_len), '0');
    whole_len = 0;
  }
  const size_t keep = static_cast<size_t>(whole_len) + static_cast<size_t>(decimals);
  if (all.size() < keep + 1) all.resize(keep + 1, '0');
  const bool up = all[keep] >= '5';
  all.resize(keep);
  if (up) {
    size_t i = keep;
    while (i > 0 && all[i - 1] == '9') all[--i] = '0';
    if (i == 0) {
      all.insert(0, 1, '1');
      ++whole_len;
    } else {
      ++all[i - 1];
    }
  }

  Digits d;
  d.whole = all.substr(0, static_cast<size_t>(whole_len));
  d.frac = all.substr(static_cast<size_t>(whole_len));
  const size_t first = d.whole.find_first_not_of('0');
  d.whole = first == std::string::npos ? "0" : d.whole.substr(first);
  return d;
}

std::string stars(size_t n) { return std::string(n, '*'); }

void swap_marks(std::string& s) {
  for (auto& c : s) {
    if (c == '.')
      c = ',';
    else if (c == ',')
      c = '.';
  }
}

std::string default_number(double value, const Picture& p) {
  const bool whole = std::isfinite(value) && value == std::trunc(value);
  const int decimals = whole ? 0 : 2;
  std::string s = str(value, decimals ? 10 + 1 + decimals : 10, decimals);
  if (p.has('E')) swap_marks(s);
  return s;
}

std::string number_through(double value, const Picture& p) {
  const std::string& t = p.tmpl;
  const size_t dot = t.find('.');
  const size_t whole_end = dot == std::string::npos ? t.size() : dot;

  int decimals = 0;
  int whole_positions = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    if (!is_digit_position(t[i])) continue;
    if (i < whole_end)
      ++whole_positions;
    else
      ++decimals;
  }
  if (!std::isfinite(value)) return stars(t.size());

  const Digits d = digits_of(value, decimals);
  const bool negative = value < 0 && !d.is_zero();
  std::string out(t.size(), ' ');

  size_t next_frac = 0;
  for (size_t i = whole_end; i < t.size(); ++i) out[i] = is_digit_position(t[i]) ? d.frac[next_frac++] : t[i];

  // A zero integer part with nowhere to show it (".99") is simply left out.
  size_t remaining = (d.whole == "0" && whole_positions == 0) ? 0 : d.whole.size();
  int leftmost = -1;
  for (size_t k = whole_end; k-- > 0;) {
    const char c = t[k];
    if (is_digit_position(c)) {
      if (remaining > 0) {
        out[k] = d.whole[--remaining];
        leftmost = static_cast<int>(k);
      }
    } else if (c == ',') {
      out[k] = remaining > 0 ? ',' : ' ';
    } else {
      out[k] = c;
    }
  }
  if (remaining > 0) return stars(t.size());

  if (negative) {
    // The sign takes the blank just left of the first digit; a literal
    // character there, or no column at all, leaves no room for it.
    const int at = leftmost - 1;
    if (leftmost < 0 || at < 0) return stars(t.size());
    const char there = t[static_cast<size_t>(at)];
    if (!is_digit_position(there) && there != ',') return stars(t.size());
    out[static_cast<size_t>(at)] = '-';
  }

  if (p.has('E')) swap_marks(out);
  return out;
}

}  // namespace

bool Picture::has(char f) const { return functions.find(upper_char(f)) != std::string::npos; }

Picture parse(std::string_view picture) {
  Picture p;
  if (picture.empty() || picture[0] != '@') {
    p.tmpl = std::string(picture);
    return p;
  }
  size_t i = 1;
  while (i < picture.size() && picture[i] != ' ') p.functions += upper_char(picture[i++]);
  if (i < picture.size()) p.tmpl = std::string(picture.substr(i + 1));
  return p;
}

bool is_position(char template_char) {
  switch (template_char) {
    case '9':
    case '#':
    case 'X':
    case 'A':
    case 'N':
    case '!': return true;
    default: return false;
  }
}

int positions(const Picture& p) {
  int n = 0;
  for (char c : p.tmpl) n += is_position(c) ? 1 : 0;
  return n;
}

int width(const Picture& p) { return static_cast<int>(p.tmpl.size()); }

std::string format(double value, std::string_view picture) {
  const Picture p = parse(picture);
  bool has_digit = false;
  for (char c : p.tmpl) has_digit = has_digit || is_digit_position(c);

  std::string out = has_digit ? number_through(value, p) : default_number(value, p);
  if (p.has('Z') && value == 0) return blanks(out.size());
  if (p.has('B')) out = pad_right(ltrim(out), out.size());
  return out;
}

std::string format(std::string_view text, std::string_view picture) {
  const Picture p = parse(picture);
  const bool capitals = p.has('!');
  if (p.tmpl.empty()) return capitals ? upper(text) : std::string(text);

  std::string out;
  out.reserve(p.tmpl.size());
  size_t next = 0;
  const bool lay_out = p.has('R');
  for (size_t i = 0; i < p.tmpl.size(); ++i) {
    const char c = p.tmpl[i];
    if (!is_position(c)) {
      out += c;
      continue;
    }
    // With "@R" the positions take the text in order and the other template
    // characters come in between; without it position i shows character i.
    const size_t from = lay_out ? next++ : i;
    char ch = from < text.size() ? text[from] : ' ';
    if (capitals || c == '!') ch = upper_char(ch);
    out += ch;
  }
  return out;
}

std::string str(double value, int width, int decimals) {
  if (width <= 0) return {};
  if (decimals < 0) decimals = 0;
  if (!std::isfinite(value)) return stars(static_cast<size_t>(width));
  const Digits d = digits_of(value, decimals);
  std::string s = (value < 0 && !d.is_zero()) ? "-" : "";
  s += d.whole;
  if (decimals > 0) s += "." + d.frac;
  if (s.size() > static_cast<size_t>(width)) return stars(static_cast<size_t>(width));
  return pad_left(s, static_cast<size_t>(width));
}

}  // namespace rt::pic

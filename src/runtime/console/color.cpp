/*
 * Turns colour strings into attribute bytes and back: apply_color splits a string at commas and
 * parses each non-blank slot with parse_pair into a copy of the set, and format_color writes the
 * five slots back with format_pair.
 */
#include "runtime/console/color.h"

#include <vector>

namespace rt::con {
namespace {

// Letters OR together, so repeats add nothing: "gr" gives 6, and "w" gives 7 whatever else is with
// it.
int letters_value(std::string_view s) {
  int v = 0;
  for (char c : s) {
    switch (c) {
      case 'b':
      case 'B': v |= 1; break;
      case 'g':
      case 'G': v |= 2; break;
      case 'r':
      case 'R': v |= 4; break;
      case 'w':
      case 'W': v |= 7; break;
      default: break;  // n and unknown letters add nothing
    }
  }
  return v;
}

// Keeps empty pieces: "a,,b" gives three, and an empty string gives one empty piece.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  size_t start = 0;
  while (true) {
    size_t pos = s.find(sep, start);
    if (pos == std::string_view::npos) {
      out.push_back(s.substr(start));
      break;
    }
    out.push_back(s.substr(start, pos - start));
    start = pos + 1;
  }
  return out;
}

bool blank(std::string_view s) {
  for (char c : s)
    if (c != ' ') return false;
  return true;
}

const char* kNames[8] = {"N", "B", "G", "BG", "R", "RB", "GR", "W"};

}  // namespace

uint8_t parse_pair(std::string_view pair, uint8_t keep) {
  if (blank(pair)) return keep;
  bool bright_fg = pair.find('+') != std::string_view::npos;
  bool bright_bg = pair.find('*') != std::string_view::npos;
  auto slash = pair.find('/');
  std::string_view fg = pair.substr(0, slash);
  std::string_view bg = slash == std::string_view::npos ? std::string_view() : pair.substr(slash + 1);
  // With no slash the background is 0; "w/b+" gives 7|8 = 15 over 1, attribute 0x1F.
  int f = letters_value(fg) | (bright_fg ? 8 : 0);
  int b = letters_value(bg) | (bright_bg ? 8 : 0);
  return static_cast<uint8_t>((b << 4) | f);
}

ColorSet apply_color(ColorSet base, std::string_view colors) {
  auto slots = split(colors, ',');
  ColorSet out = base;
  uint8_t* targets[5] = {&out.standard, &out.enhanced, &out.border, &out.background, &out.unselected};
  bool given[5] = {false, false, false, false, false};
  // Slots past the fifth are ignored.
  for (size_t i = 0; i < slots.size() && i < 5; ++i) {
    if (blank(slots[i])) continue;
    *targets[i] = parse_pair(slots[i], *targets[i]);
    given[i] = true;
  }
  if (given[1] && !given[4]) out.unselected = out.enhanced;
  return out;
}

// Bit 7 prints as "*" beside the low three background bits: 0x1F gives "W+/B".
std::string format_pair(uint8_t attr) {
  std::string s = kNames[attr & 7];
  if (attr & 8) s += "+";
  s += "/";
  s += kNames[(attr >> 4) & 7];
  if (attr & 0x80) s += "*";
  return s;
}

std::string format_color(const ColorSet& set) {
  return format_pair(set.standard) + "," + format_pair(set.enhanced) + "," + format_pair(set.border) + "," +
         format_pair(set.background) + "," + format_pair(set.unselected);
}

}  // namespace rt::con

#include "runtime/terminal/cell_colors.h"

namespace rt::term {
namespace {

int colors_of(ColorDepth depth) { return depth == ColorDepth::kSixteen ? 16 : 8; }

// Pairs are numbered bg * n + fg with the low three bits flipped, so that
// white on black (fg 7, bg 0) lands on pair 0, the pair curses starts from.
int pair_of(int fg, int bg, ColorDepth depth) { return (bg * colors_of(depth) + fg) ^ 7; }

// How light a PC colour looks, for choosing reverse video on monochrome
// terminals: bright, then green, red, blue.
int lightness(int pc) { return (pc & 8) + ((pc & 2) ? 4 : 0) + ((pc & 4) ? 2 : 0) + (pc & 1); }

constexpr int kRed = 4;
constexpr int kWhite = 7;
constexpr int kGrey = 8;

// White and the bright colours but grey: the backgrounds light enough to be
// the light side of reverse video.
bool light_background(int pc) { return pc == kWhite || pc > kGrey; }

}  // namespace

ColorDepth color_depth(bool has_colors, int colors, int pairs) {
  if (!has_colors || colors < 8) return ColorDepth::kNone;
  if (colors >= 16 && pairs >= 256) return ColorDepth::kSixteen;
  if (pairs >= 64) return ColorDepth::kEight;
  return ColorDepth::kNone;
}

int ansi_color(int pc) { return (pc & 8) | ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2); }

CellLook cell_look(uint8_t attr, ColorDepth depth) {
  int fg = attr & 0x0F, bg = attr >> 4;
  CellLook look;
  switch (depth) {
    case ColorDepth::kSixteen:
      look.fg = ansi_color(fg);
      look.bg = ansi_color(bg);
      break;
    case ColorDepth::kEight:
      look.fg = ansi_color(fg & 7);
      look.bg = ansi_color(bg & 7);
      look.bold = fg & 8;
      break;
    case ColorDepth::kNone:
      // The program marks a selection by hue alone: red on white among blue
      // on white (the menu bar, a browse, the field being edited), white
      // among brown (a list). Red, the colour meant to catch the eye, is
      // bold; only a light background turns to reverse video.
      look.bold = (fg & 8) || fg == kRed;
      look.reverse = light_background(bg) && lightness(bg) > lightness(fg);
      return look;
  }
  look.pair = pair_of(look.fg, look.bg, depth);
  return look;
}

int pair_count(ColorDepth depth) {
  if (depth == ColorDepth::kNone) return 1;
  return colors_of(depth) * colors_of(depth);
}

void pair_colors(int pair, ColorDepth depth, int* fg, int* bg) {
  if (depth == ColorDepth::kNone) {
    *fg = 7;
    *bg = 0;
    return;
  }
  int n = colors_of(depth), index = pair ^ 7;
  *fg = index % n;
  *bg = index / n;
}

}  // namespace rt::term

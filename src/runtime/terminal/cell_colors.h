// How a cell's attribute byte looks on a terminal with 16, 8 or no colours.
//
// The attribute numbers colours the PC way (bit 0 blue, bit 1 green, bit 2
// red, bit 3 bright); terminals number them the ANSI way (bit 0 red, bit 1
// green, bit 2 blue, colours 8-15 the bright ones). The live terminal makes
// one colour pair per foreground/background combination; pair 0 is white on
// black, the colour of a blank screen.
#pragma once

#include <cstdint>

namespace rt::term {

enum class ColorDepth {
  kNone,     // monochrome: reverse video where a light background is the
             // lighter colour; bold for bright or red text
  kEight,    // 8 colours: bright foreground as bold, bright background lost
  kSixteen,  // 16 colours: every attribute exactly
};

// The depth to use for a terminal with this many colours and colour pairs.
ColorDepth color_depth(bool has_colors, int colors, int pairs);

// The ANSI colour number of a PC colour (0-15).
int ansi_color(int pc_color);

struct CellLook {
  int fg = 7;  // ANSI colour numbers
  int bg = 0;
  int pair = 0;  // colour pair number (kNone: always 0)
  bool bold = false;
  bool reverse = false;
};

CellLook cell_look(uint8_t attr, ColorDepth depth);

// Pairs the depth needs (numbered 0 .. count-1; 0 is white on black).
int pair_count(ColorDepth depth);
// The colours of a pair number (the inverse of the pair in cell_look).
void pair_colors(int pair, ColorDepth depth, int* fg, int* bg);

}  // namespace rt::term

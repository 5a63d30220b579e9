// Colour strings.
//
// A colour string sets up to five colour slots, separated by commas:
// standard, enhanced (the field being edited, the highlighted prompt),
// border, background and unselected (fields not being edited). Each slot is
// a pair "foreground/background" of colour letters: n black, b blue,
// g green, r red, w white; letters add up ("bg" cyan, "gr" or "rg" brown,
// "rb" magenta) and any other letter adds nothing ("y/rg" is black on
// brown). "+" anywhere in a pair makes the foreground bright and "*" the
// background; the screen never blinks. Empty or missing slots keep their
// colour, and a string that gives the enhanced slot but not the unselected
// one sets the unselected slot to the enhanced colour.
//
// An attribute byte: bits 0-3 foreground (bit 3 bright), bits 4-7
// background (bit 7 bright).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace rt::con {

struct ColorSet {
  uint8_t standard = 0x07;    // W/N
  uint8_t enhanced = 0x70;    // N/W
  uint8_t border = 0x00;      // N/N
  uint8_t background = 0x00;  // N/N
  uint8_t unselected = 0x70;  // N/W
};

// Apply a colour string on top of the given set.
ColorSet apply_color(ColorSet base, std::string_view colors);
// The attribute of one pair ("w/b+"); an empty pair gives `keep`.
uint8_t parse_pair(std::string_view pair, uint8_t keep);
// A set as the platform reports it: "W+/B,R/W,BG/N,N/N,B/W".
std::string format_color(const ColorSet& set);
// One attribute as a pair: "W+/B".
std::string format_pair(uint8_t attr);

}  // namespace rt::con

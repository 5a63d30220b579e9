/*
 * Checks how a screen attribute byte becomes a terminal cell look. PC colour numbers map to ANSI
 * ones, and the terminal's colour and pair counts choose a depth. For that depth, cell_look gives
 * each attribute a colour pair plus bold and reverse flags. The expectations take the low four
 * bits as foreground and the high four as background, both passed through ansi_color: 0x1F gives
 * fg 15 and bg 4.
 */
#include "runtime/terminal/cell_colors.h"

#include <gtest/gtest.h>

#include <set>

using rt::term::ansi_color;
using rt::term::cell_look;
using rt::term::color_depth;
using rt::term::ColorDepth;
using rt::term::pair_colors;
using rt::term::pair_count;

TEST(CellColors, PcColoursBecomeAnsiColours) {
  struct Case {
    int pc, ansi;
    const char* name;
  } cases[] = {
      {0, 0, "black"},       {1, 4, "blue"},     {2, 2, "green"},          {3, 6, "cyan"}, {4, 1, "red"},
      {5, 5, "magenta"},     {6, 3, "brown"},    {7, 7, "white"},          {8, 8, "grey"}, {9, 12, "bright blue"},
      {12, 9, "bright red"}, {14, 11, "yellow"}, {15, 15, "bright white"},
  };
  for (const auto& c : cases) EXPECT_EQ(ansi_color(c.pc), c.ansi) << c.name;
}

TEST(CellColors, DepthFollowsColoursAndPairs) {
  struct Case {
    bool has;
    int colors, pairs;
    ColorDepth depth;
  } cases[] = {
      {true, 256, 65536, ColorDepth::kSixteen}, {true, 16, 256, ColorDepth::kSixteen},
      {true, 16, 64, ColorDepth::kEight},       {true, 8, 64, ColorDepth::kEight},
      {true, 8, 32, ColorDepth::kNone},         {false, 0, 0, ColorDepth::kNone},
  };
  for (const auto& c : cases)
    EXPECT_EQ(color_depth(c.has, c.colors, c.pairs), c.depth) << c.colors << " colours, " << c.pairs << " pairs";
}

TEST(CellColors, EveryAttributeHasItsOwnPairAndWhiteOnBlackIsPairZero) {
  for (ColorDepth depth : {ColorDepth::kSixteen, ColorDepth::kEight}) {
    EXPECT_EQ(cell_look(0x07, depth).pair, 0);
    std::set<int> pairs;
    // Sixteen depth gives 256 distinct pairs, one for each attribute byte; eight depth gives 64 (8
    // by 8), so several attributes share a pair there.
    int distinct = depth == ColorDepth::kSixteen ? 256 : 64;
    for (int attr = 0; attr < 256; ++attr) {
      auto look = cell_look(static_cast<uint8_t>(attr), depth);
      ASSERT_GE(look.pair, 0);
      ASSERT_LT(look.pair, pair_count(depth));
      int fg = -1, bg = -1;
      // pair_colors must invert the numbering: for each pair it reports the same colours cell_look
      // chose.
      pair_colors(look.pair, depth, &fg, &bg);
      EXPECT_EQ(fg, look.fg) << "attribute " << attr;
      EXPECT_EQ(bg, look.bg) << "attribute " << attr;
      pairs.insert(look.pair);
    }
    EXPECT_EQ(static_cast<int>(pairs.size()), distinct);
  }
}

TEST(CellColors, FallBackOnPoorerTerminals) {
  struct Case {
    uint8_t attr;
    ColorDepth depth;
    int fg, bg;
    bool bold, reverse;
  } cases[] = {
      {0x1F, ColorDepth::kSixteen, 15, 4, false, false},  // bright white on blue
      {0x4E, ColorDepth::kSixteen, 11, 1, false, false},  // yellow on red
      {0xF0, ColorDepth::kSixteen, 0, 15, false, false},  // black on bright white
      {0x1F, ColorDepth::kEight, 7, 4, true, false},      // bright: bold
      {0x08, ColorDepth::kEight, 0, 0, true, false},      // the shadow's grey
      {0xF0, ColorDepth::kEight, 0, 7, false, false},     // bright background lost
      {0x70, ColorDepth::kNone, 7, 0, false, true},       // black on white: reverse
      {0x1F, ColorDepth::kNone, 7, 0, true, false},       // white on blue stays
      {0x07, ColorDepth::kNone, 7, 0, false, false},
      {0x74, ColorDepth::kNone, 7, 0, true, true},    // red on white: reverse, red bold
      {0x04, ColorDepth::kNone, 7, 0, true, false},   // red on black: bold
      {0x60, ColorDepth::kNone, 7, 0, false, false},  // on brown, a dark colour: not reverse
      {0xB7, ColorDepth::kNone, 7, 0, false, true},   // white on bright cyan: reverse
      {0x80, ColorDepth::kNone, 7, 0, false, false},  // on grey, dark too
  };
  for (const auto& c : cases) {
    auto look = cell_look(c.attr, c.depth);
    std::string what = "attribute " + std::to_string(c.attr) + " depth " + std::to_string(static_cast<int>(c.depth));
    // At no-colour depth only bold and reverse are compared; the fg and bg columns are ignored.
    if (c.depth != ColorDepth::kNone) {
      EXPECT_EQ(look.fg, c.fg) << what;
      EXPECT_EQ(look.bg, c.bg) << what;
    }
    EXPECT_EQ(look.bold, c.bold) << what;
    EXPECT_EQ(look.reverse, c.reverse) << what;
  }
}

// A monochrome terminal has reverse video and bold where a colour one has
// hues: the selection the program marks by hue must still stand out.
TEST(CellColors, MonochromeSelectionDiffersFromWhatSurroundsIt) {
  struct Case {
    uint8_t rest, selected;
    const char* where;
  } cases[] = {
      {0x71, 0x74, "red among blue on white: menu bar, browse, field being edited"},
      {0x60, 0x70, "white among brown: the list of a pop-up"},
      {0x60, 0x74, "red on white among brown: the list of the totals"},
      {0x07, 0x70, "black on white among white on black"},
      {0x2E, 0x70, "black on white among yellow on green"},
      {0x3F, 0x70, "black on white among bright white on cyan"},
      {0x3F, 0x74, "red on white among bright white on cyan"},
  };
  // Every pair must differ in bold or reverse, so the selection shows even when all cells print in
  // the terminal's one colour.
  for (const auto& c : cases) {
    auto rest = cell_look(c.rest, ColorDepth::kNone), selected = cell_look(c.selected, ColorDepth::kNone);
    EXPECT_TRUE(rest.bold != selected.bold || rest.reverse != selected.reverse) << c.where;
  }
}

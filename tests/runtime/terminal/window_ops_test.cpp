/*
 * Checks which terminals are sent window operations and the bytes of the title and resize escapes.
 */
#include "runtime/terminal/window_ops.h"

#include <gtest/gtest.h>

using rt::term::resize_sequence;
using rt::term::title_sequence;
using rt::term::understands_window_ops;

// Listed names qualify by name alone, and "stterm-odd" does not. Either flag being true makes an
// otherwise unknown name qualify.
TEST(WindowOps, SentOnlyToTerminalsThatKnowThem) {
  struct Case {
    const char* term;
    bool xt, tsl, expected;
  } cases[] = {
      {"xterm-256color", false, false, true},
      {"xterm", false, false, true},
      {"tmux-256color", false, false, true},
      {"screen", false, false, true},
      {"rxvt-unicode", false, false, true},
      {"st-256color", false, false, true},
      {"st", false, false, true},
      {"linux", false, false, false},
      {"vt100", false, false, false},
      {"dumb", false, false, false},
      {"stterm-odd", false, false, false},
      {"foo", true, false, true},
      {"bar", false, true, true},
  };
  for (const auto& c : cases) EXPECT_EQ(understands_window_ops(c.term, c.xt, c.tsl), c.expected) << c.term;
}

TEST(WindowOps, Sequences) {
  EXPECT_EQ(title_sequence("ZMAB - Mabrotalia - VUR"), "\x1b]0;ZMAB - Mabrotalia - VUR\a");
  EXPECT_EQ(title_sequence("Relatório"), "\x1b]0;Relatório\a");
  // BEL, ESC and the newline are removed, so "a\x07b\x1b]c\n" becomes "ab]c" and the title cannot
  // end the OSC sequence early.
  EXPECT_EQ(title_sequence("a\x07"
                           "b\x1b]c\n"),
            "\x1b]0;ab]c\a");
  // Rows come first: 8;43;80t asks for 43 rows by 80 columns.
  EXPECT_EQ(resize_sequence(43, 80), "\x1b[8;43;80t");
  EXPECT_EQ(resize_sequence(25, 80), "\x1b[8;25;80t");
}

/*
 * Checks how a terminfo entry is chosen for a TERM value. The lookup is passed in as a function,
 * so the first test needs no real database and the second queries the installed one. A known entry
 * that can address the cursor is used as it is. One that cannot is refused with a message naming
 * TERM. An unknown or empty TERM falls back to xterm-256color, or to vt100 without an xterm entry.
 */
#include "runtime/terminal/terminal_choice.h"

#include <gtest/gtest.h>

#include <map>

using rt::term::choose_terminal;
using rt::term::look_up_terminfo;
using rt::term::TermInfo;

TEST(TerminalChoice, TermUsedWhenItAddressesTheCursorRefusedWhenNotXtermWhenUnknown) {
  // A terminfo database of a few entries; the rest are unknown.
  const std::map<std::string, TermInfo> known = {
      {"xterm-256color", TermInfo::kAddressable}, {"xterm", TermInfo::kAddressable}, {"vt100", TermInfo::kAddressable},
      {"linux", TermInfo::kAddressable},          {"dumb", TermInfo::kNoAddressing}, {"glass", TermInfo::kNoAddressing},
  };
  // Names missing from the table report kUnknown, as a database lacking them would.
  auto look_up = [&](const std::string& name) {
    auto it = known.find(name);
    return it == known.end() ? TermInfo::kUnknown : it->second;
  };
  struct Case {
    const char* term;
    const char* entry;  // "" : refused
  } cases[] = {
      {"linux", "linux"}, {"vt100", "vt100"}, {"", "xterm-256color"}, {"no-such-terminal", "xterm-256color"},
      {"dumb", ""},       {"glass", ""},
  };
  for (const auto& c : cases) {
    auto choice = choose_terminal(c.term, look_up);
    EXPECT_EQ(choice.entry, c.entry) << "TERM=" << c.term;
    // An empty expected entry marks a refusal, whose message must quote TERM, e.g. "(TERM=dumb)
    // cannot move the cursor".
    if (*c.entry == '\0') {
      EXPECT_NE(choice.refusal.find(std::string("(TERM=") + c.term + ") cannot move the cursor"), std::string::npos)
          << choice.refusal;
    } else {
      EXPECT_EQ(choice.refusal, "") << "TERM=" << c.term;
    }
  }
  // A database without any xterm entry falls back to vt100.
  auto only_vt100 = [](const std::string& name) {
    return name == "vt100" ? TermInfo::kAddressable : TermInfo::kUnknown;
  };
  EXPECT_EQ(choose_terminal("rxvt-odd", only_vt100).entry, "vt100");
  // With every name unknown there is nothing to fall back on, so the choice is refused.
  EXPECT_NE(choose_terminal("rxvt-odd", [](const std::string&) { return TermInfo::kUnknown; }).refusal, "");
}

// Queries the machine's real terminfo database, so dumb, vt100 and xterm entries must be
// installed; an empty name is unknown, not defaulted.
TEST(TerminalChoice, TheInstalledDatabaseKnowsTheCommonTerminals) {
  EXPECT_EQ(look_up_terminfo("dumb"), TermInfo::kNoAddressing);
  EXPECT_EQ(look_up_terminfo("vt100"), TermInfo::kAddressable);
  EXPECT_EQ(look_up_terminfo("xterm"), TermInfo::kAddressable);
  EXPECT_EQ(look_up_terminfo("no-such-terminal"), TermInfo::kUnknown);
  EXPECT_EQ(look_up_terminfo(""), TermInfo::kUnknown);
}

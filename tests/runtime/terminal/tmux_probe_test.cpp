// The live terminal in a real terminal: term_probe run in tmux, typed at
// with send-keys, read back with capture-pane.
#include <gtest/gtest.h>
#include <signal.h>

#include <unistd.h>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/terminal/cell_colors.h"
#include "runtime/terminal/styled_capture.h"
#include "runtime/terminal/tmux_session.h"

using zmab_test::parse_styled_capture;
using zmab_test::shell_quote;
using zmab_test::TmuxSession;

namespace {

// The probe binary is looked for in the folder named by the ZMAB_BINARY_DIR macro.
std::string probe_path() { return std::string(ZMAB_BINARY_DIR) + "/term_probe"; }

// The probe under a shell that outlives it, so the terminal it leaves behind
// can be looked at: its exit status and the tty modes are printed after it.
std::string probe_command(const std::string& term, const std::string& args = "") {
  // args is appended unquoted, so "--exit 1 --hide-cursor" splits into separate words.
  std::string probe = shell_quote(probe_path()) + (args.empty() ? "" : " " + args);
  // An empty term unsets TERM rather than setting it empty; the parametrised suite uses this for
  // its "unset" case.
  std::string term_setting = term.empty() ? "unset TERM; " : "TERM=" + term + "; export TERM; ";
  // ulimit -c 0 keeps SIGQUIT, SIGSEGV and SIGABRT from writing core files. exec in the subshell
  // makes the probe a direct child of the pane's shell, so $? is its own status (128 + signal when
  // killed) and child_pid finds it. The stty line keeps only the four checked flags, with "-" in
  // front of those that are off. sleep 600 keeps the pane open to be read.
  return "ulimit -c 0; (" + term_setting + "exec " + probe + "); echo \"exit=$?\"; " +
         "echo \"modes=$(stty -a | tr ' ;' '\\n\\n' | grep -E '^-?(icanon|echo|isig|icrnl)$' | tr '\\n' ' ')\"; " +
         "sleep 600";
}

// A macro, not a function, so that ASSERT_EQ returns from the test itself when the probe is
// missing or not executable.
#define REQUIRE_TMUX_AND_PROBE()                                                         \
  do {                                                                                   \
    scn::require_tool("tmux");                                                           \
    ASSERT_EQ(::access(probe_path().c_str(), X_OK), 0) << "not built: " << probe_path(); \
  } while (0)

// Text the tests wait for before reading the pattern or typing.
const std::string kPatternEnd = "keys: 0";

// The code of key number n in the probe's list, or a message when it does
// not show up.
std::string logged_code(TmuxSession& s, int n) {
  char tag[32];
  // Tags are zero-padded to three digits, so key 1 is looked for as "#001 key ". The regex then
  // reads the signed number after it: "#001 key -4" gives "-4".
  std::snprintf(tag, sizeof tag, "#%03d key ", n);
  std::string seen;
  // Polls for up to 10 s; seen keeps the last screen, so a timeout reports what was shown.
  bool ok = s.wait_until([&](const std::string& text) { return text.find(tag) != std::string::npos; }, 10'000, &seen);
  if (!ok) return std::string("no ") + tag + "in:\n" + seen;
  std::smatch m;
  std::regex re(std::string(tag) + "(-?[0-9]+)");
  if (!std::regex_search(seen, m, re)) return "unreadable";
  return m[1];
}

// The probe's pattern as the terminal shows it, once drawn; empty when it
// never is.
zmab_test::StyledGrid shown_pattern(TmuxSession& s) {
  if (!s.wait_for_text(kPatternEnd)) {
    ADD_FAILURE() << "no pattern:\n" << s.screen();
    return {};
  }
  // Captured with escapes so the grid carries colours; the wait above makes sure the whole pattern
  // is on screen first.
  return parse_styled_capture(s.screen_escapes());
}

// The cell showing an attribute in the pattern's table of colours.
const zmab_test::StyledCell& pattern_cell(const zmab_test::StyledGrid& grid, int attr) {
  // The attribute's high nibble is the background row and its low nibble the foreground column.
  // Rows start at 2, and columns start at 3 and step by 3. For 0x1E that gives row 2 + 1 = 3 and
  // column 3 + 3 * 14 = 45. at() throws rather than reading past a short grid.
  return grid.at(static_cast<size_t>(2 + (attr >> 4))).at(static_cast<size_t>(3 + 3 * (attr & 15)));
}

void expect_terminal_given_back(TmuxSession& s, const std::string& exit_line) {
  std::string seen;
  // The shell prints the modes= line only after the probe has exited.
  EXPECT_TRUE(s.wait_until([&](const std::string& t) { return t.find("modes=") != std::string::npos; }, 10'000, &seen))
      << seen;
  EXPECT_NE(seen.find(exit_line), std::string::npos) << seen;
  // The tty modes the shell had: line editing, echo, signals, CR to NL.
  std::smatch m;
  // Empty when the line is missing, which makes the set comparison below fail.
  std::string modes = std::regex_search(seen, m, std::regex("modes=([^\n]*)")) ? std::string(m[1]) : "";
  std::set<std::string> flags;
  std::istringstream words(modes);
  for (std::string w; words >> w;) flags.insert(w);
  // All four must be on; a flag left off shows as e.g. "-echo" and breaks the equality.
  EXPECT_EQ(flags, (std::set<std::string>{"echo", "icanon", "icrnl", "isig"})) << seen;
  // The probe must also have left the alternate screen and shown the cursor again.
  EXPECT_EQ(s.format("#{alternate_on}"), "0");
  EXPECT_EQ(s.format("#{cursor_flag}"), "1");
}

// One key to send, either as one or two tmux key names or as literal text, with the code the probe
// should log for it.
struct KeyCase {
  std::vector<std::string> tmux_keys;  // send-keys names
  std::string literal;                 // or text typed as is
  int code;
};

}  // namespace

TEST(LiveTerminalInTmux, DrawsGlyphsAndDecodesKeys) {
  REQUIRE_TMUX_AND_PROBE();
  TmuxSession s(80, 43, probe_command("tmux-256color"));
  ASSERT_TRUE(s.wait_for_text(kPatternEnd)) << s.screen();
  std::string screen = s.screen();
  for (const char* text :
       {"Digitaçäo", "Relatório Usuário", "▓▒░│─┌┐└┘", "╔═╗║╚╝ ├┼┤", " 00:  ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼",
        " 80: ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒ", " E0: αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■", "┌─ fg 0-F on bg 0-F ──"})
    EXPECT_NE(screen.find(text), std::string::npos) << text << "\n" << screen;
  EXPECT_EQ(s.format("#{pane_title}"), "ZMAB term probe");
  // After drawing, the cursor must be visible at column 40 of the last row of the 80 x 43 pane.
  EXPECT_EQ(s.format("#{cursor_flag} #{cursor_x},#{cursor_y}"), "1 40,42");

  // The code is the number the probe logs. Ctrl+C logs nothing, so the y sent after it is logged
  // under that case's number, and numbering stays in step with the cases.
  const std::vector<KeyCase> cases = {
      {{"Up"}, "", 5},       {{"Down"}, "", 24},    {{"Left"}, "", 19},      {{"Right"}, "", 4},
      {{"Home"}, "", 1},     {{"End"}, "", 6},      {{"PPage"}, "", 18},     {{"NPage"}, "", 3},
      {{"IC"}, "", 22},      {{"DC"}, "", 7},       {{"F1"}, "", 28},        {{"F2"}, "", -1},
      {{"F5"}, "", -4},      {{"F10"}, "", -9},     {{"F11"}, "", -40},      {{"F12"}, "", -41},
      {{"Tab"}, "", 9},      {{"BTab"}, "", 271},   {{"Enter"}, "", 13},     {{"BSpace"}, "", 8},
      {{"C-Left"}, "", 26},  {{"C-Right"}, "", 2},  {{"C-Home"}, "", 29},    {{"C-End"}, "", 23},
      {{"C-PPage"}, "", 31}, {{"C-NPage"}, "", 30}, {{"M-c"}, "", 302},      {{"M-s"}, "", 287},
      {{"C-w"}, "", 23},     {{}, "ç", 135},        {{}, "ã", 132},          {{}, "é", 130},
      {{}, "Ç", 128},        {{}, "x", 120},        {{"C-c", "y"}, "", 121},  // Ctrl+C: no key
      {{"Escape"}, "", 27},  {{"z"}, "", 122},
  };
  // n counts logged keys, one per case, matching the probe's #NNN numbering.
  int n = 0;
  for (const auto& c : cases) {
    if (c.literal.empty()) {
      // keys takes an initializer list, not a vector, so the one- and two-name cases are spelled
      // out.
      if (c.tmux_keys.size() == 2)
        s.keys({c.tmux_keys[0], c.tmux_keys[1]});
      else
        s.keys({c.tmux_keys[0]});
    } else {
      s.type(c.literal);
    }
    std::string what = c.literal.empty() ? c.tmux_keys.back() : c.literal;
    EXPECT_EQ(logged_code(s, ++n), std::to_string(c.code)) << "key " << what;
  }
  // Two Escapes end the probe; the shell then prints the exit= and modes= lines checked next.
  s.keys({"Escape"});
  s.keys({"Escape"});
  expect_terminal_given_back(s, "exit=0");
}

TEST(LiveTerminalInTmux, ShowsSixteenColoursOnEveryBackground) {
  REQUIRE_TMUX_AND_PROBE();
  TmuxSession s(80, 43, probe_command("tmux-256color"));
  auto grid = shown_pattern(s);
  // Rows 2 to 17 hold the 16 background rows, so at least 18 rows must exist.
  ASSERT_GE(grid.size(), 18u);
  for (int bg = 0; bg < 16; ++bg) {
    for (int fg = 0; fg < 16; ++fg) {
      const auto& row = grid[static_cast<size_t>(2 + bg)];
      size_t col = static_cast<size_t>(3 + 3 * fg);
      // Each label is two characters, foreground digit then background digit, so col + 1 must
      // exist as well.
      ASSERT_GT(row.size(), col + 1);
      const auto& cell = row[col];
      // fg 10 on bg 4 gives the label "A4". The failure message writes the attribute background
      // first, as "4A".
      std::string label = std::string(1, "0123456789ABCDEF"[fg]) + "0123456789ABCDEF"[bg];
      EXPECT_EQ(cell.glyph + row[col + 1].glyph, label);
      // The expected index comes from rt::term::ansi_color, so the check follows whatever mapping
      // it gives.
      EXPECT_EQ(cell.fg, rt::term::ansi_color(fg)) << "attribute " << label[1] << label[0];
      EXPECT_EQ(cell.bg, rt::term::ansi_color(bg)) << "attribute " << label[1] << label[0];
    }
  }
  // The title bar: bright white on blue.
  EXPECT_EQ(grid[0][1].fg, 15);
  EXPECT_EQ(grid[0][1].bg, 4);
  s.keys({"Escape", "Escape"});
  expect_terminal_given_back(s, "exit=0");
}

TEST(LiveTerminalInTmux, EightColourTerminalShowsBrightForegroundAsBold) {
  REQUIRE_TMUX_AND_PROBE();
  // TERM=screen has eight colours: 0x1E must come out as colour 3 with bold, and 0x16 as colour 3
  // without.
  TmuxSession s(80, 43, probe_command("screen"));
  auto grid = shown_pattern(s);
  ASSERT_GE(grid.size(), 18u);
  EXPECT_NE(s.screen().find("Relatório Usuário"), std::string::npos);
  const auto& bright_on_blue = pattern_cell(grid, 0x1E);  // yellow on blue
  EXPECT_EQ(bright_on_blue.fg, 3);
  EXPECT_TRUE(bright_on_blue.bold);
  EXPECT_EQ(bright_on_blue.bg, 4);
  const auto& dim = pattern_cell(grid, 0x16);  // brown on blue
  EXPECT_EQ(dim.fg, 3);
  EXPECT_FALSE(dim.bold);
  // Eight colours cannot show a bright background, so 0x90 keeps only blue.
  const auto& on_bright = pattern_cell(grid, 0x90);  // the bright background is lost
  EXPECT_EQ(on_bright.bg, 4);
  s.keys({"Escape", "Escape"});
  expect_terminal_given_back(s, "exit=0");
}

TEST(LiveTerminalInTmux, MonochromeTerminalShowsTheSelectionApart) {
  REQUIRE_TMUX_AND_PROBE();
  // vt220 has no colours. The selection must differ from its neighbours by bold or reverse, and be
  // drawn in the default colours.
  TmuxSession s(80, 43, probe_command("vt220"));
  auto grid = shown_pattern(s);
  ASSERT_GE(grid.size(), 18u);
  // The selection and what surrounds it: the menu bar's prompts, a list.
  const int pairs[][2] = {{0x71, 0x74}, {0x60, 0x70}, {0x60, 0x74}};
  for (const auto& p : pairs) {
    const auto &rest = pattern_cell(grid, p[0]), &selected = pattern_cell(grid, p[1]);
    EXPECT_TRUE(rest.bold != selected.bold || rest.reverse != selected.reverse)
        << std::hex << p[0] << " and " << p[1] << " look alike";
    EXPECT_EQ(selected.fg, -1);
    EXPECT_EQ(selected.bg, -1);
  }
  s.keys({"Escape", "Escape"});
  expect_terminal_given_back(s, "exit=0");
}

TEST(LiveTerminalInTmux, SendsOnlyWhatChanged) {
  REQUIRE_TMUX_AND_PROBE();
  TmuxSession s(80, 43, probe_command("tmux-256color"));
  ASSERT_TRUE(s.wait_for_text(kPatternEnd)) << s.screen();
  // The process id in the name keeps parallel test processes from sharing the file.
  std::string path = "/tmp/zmab-pipe-" + std::to_string(::getpid()) + ".out";
  // Piping starts after the full screen is drawn, so the file holds only the output caused by the
  // Up key.
  s.pipe_output(path);
  s.keys({"Up"});
  ASSERT_EQ(logged_code(s, 1), "5");
  s.pipe_output("");
  std::ifstream in(path, std::ios::binary);
  std::string sent((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(path.c_str());
  // One log line and the status line, not the screen's 3440 cells.
  EXPECT_GT(sent.size(), 10u);
  EXPECT_LT(sent.size(), 400u) << sent;
  s.keys({"Escape", "Escape"});
  expect_terminal_given_back(s, "exit=0");
}

// Terminal types without colours, unknown to terminfo, or unset: the
// pattern still shows and keys still arrive.
class LiveTerminalTermTypes : public ::testing::TestWithParam<const char*> {};

TEST_P(LiveTerminalTermTypes, DrawsAndReadsKeys) {
  REQUIRE_TMUX_AND_PROBE();
  // The parameter is TERM; an empty one means unset.
  TmuxSession s(80, 43, probe_command(GetParam()));
  ASSERT_TRUE(s.wait_for_text(kPatternEnd)) << s.screen();
  std::string screen = s.screen();
  EXPECT_NE(screen.find("Relatório Usuário"), std::string::npos) << screen;
  EXPECT_NE(screen.find("▓▒░│─┌┐└┘"), std::string::npos) << screen;
  s.keys({"F3"});
  // For each of these TERM values, F3 must log -2 and Down 24.
  EXPECT_EQ(logged_code(s, 1), "-2");
  s.keys({"Down"});
  EXPECT_EQ(logged_code(s, 2), "24");
  s.keys({"Escape", "Escape"});
  expect_terminal_given_back(s, "exit=0");
}

INSTANTIATE_TEST_SUITE_P(Terms, LiveTerminalTermTypes,
                         ::testing::Values("", "no-such-terminal", "xterm", "vt220", "linux", "screen-256color"),
                         [](const ::testing::TestParamInfo<const char*>& test) {
                           // Test names may hold only letters, digits and underscores: "" becomes
                           // "unset" and "no-such-terminal" becomes "no_such_terminal".
                           std::string name = *test.param ? test.param : "unset";
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

TEST(LiveTerminalInTmux, TooSmallSaysSoAndWaitsForTheWindow) {
  REQUIRE_TMUX_AND_PROBE();
  // 24 rows is below the 43 the probe needs.
  TmuxSession s(80, 24, probe_command("tmux-256color"));
  std::string seen;
  ASSERT_TRUE(s.wait_until([](const std::string& t) { return t.find("Terminal too small.") != std::string::npos; },
                           10'000, &seen))
      << seen;
  EXPECT_NE(seen.find("needs 43 lines x 80 columns; the terminal has 24 x 80."), std::string::npos) << seen;
  // No part of the pattern may be drawn while the notice shows.
  EXPECT_EQ(seen.find("Digita"), std::string::npos) << seen;
  // Keys typed blind are dropped; a wider but still too short window keeps
  // the notice.
  s.keys({"a", "Up"});
  // The a and Up sent above must be dropped, which the absence of #001 checks once the window is
  // big enough. 100 x 30 is wider but still too short, so the notice stays and reports the new
  // size.
  s.resize(100, 30);
  ASSERT_TRUE(s.wait_for_text("the terminal has 30 x 100.")) << s.screen();
  s.resize(80, 43);
  ASSERT_TRUE(s.wait_for_text(kPatternEnd)) << s.screen();
  std::string screen = s.screen();
  EXPECT_NE(screen.find("Relatório Usuário"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("too small"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("#001"), std::string::npos) << screen;
  // Shrunk while waiting for a key: the notice again, then the whole screen.
  s.resize(80, 20);
  // Shrinking after the pattern was drawn must bring the notice back.
  ASSERT_TRUE(s.wait_for_text("the terminal has 20 x 80.")) << s.screen();
  s.resize(80, 43);
  ASSERT_TRUE(s.wait_for_text(kPatternEnd)) << s.screen();
  // F1 is logged as #001, so the probe kept waiting for keys through the resizes.
  s.keys({"F1"});
  EXPECT_EQ(logged_code(s, 1), "28");
  EXPECT_NE(s.screen().find("ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒ"), std::string::npos);
  s.keys({"Escape", "Escape"});
  expect_terminal_given_back(s, "exit=0");
}

TEST(LiveTerminalInTmux, EmptyingTheBufferDropsWhatWasTypedWholeKeysOnly) {
  REQUIRE_TMUX_AND_PROBE();
  // A long Esc time-out: the tail of the last key typed ahead can come well
  // after the emptying has begun.
  TmuxSession s(80, 43, "ESCDELAY=3000; export ESCDELAY; " + probe_command("tmux-256color", "--drop-typed 1000"));
  // Keys are sent only once the probe shows its typing time prompt, so they land in what is later
  // emptied.
  ASSERT_TRUE(s.wait_for_text("typing time")) << s.screen();
  s.keys({"a", "Enter", "F5", "C-w"});
  s.type("ç");
  s.keys({"Escape"});
  s.type("[");  // the start of the Up key, ESC [ A
  // "dropp" matches both the dropping and the dropped message. The final A is held back until
  // then, so the Up key's tail arrives during the emptying.
  ASSERT_TRUE(s.wait_until([](const std::string& t) { return t.find("dropp") != std::string::npos; })) << s.screen();
  s.type("A");
  ASSERT_TRUE(s.wait_until([](const std::string& t) {
    return t.find("dropped") != std::string::npos || t.find("#001") != std::string::npos;
  })) << s.screen();
  s.keys({"z"});
  // z must be the first key logged: everything typed earlier, the split Up key included, was
  // dropped whole.
  EXPECT_EQ(logged_code(s, 1), "122") << "a key typed before the emptying was listed";
  s.keys({"Escape"});
  s.keys({"Escape"});
  expect_terminal_given_back(s, "exit=0");
}

TEST(LiveTerminalInTmux, ExitWithCodeOneGivesTheTerminalBack) {
  REQUIRE_TMUX_AND_PROBE();
  TmuxSession s(80, 43, probe_command("tmux-256color", "--exit 1 --hide-cursor"));
  ASSERT_TRUE(s.wait_for_text(kPatternEnd)) << s.screen();
  // With --hide-cursor the cursor is hidden while the probe runs; the check afterwards requires it
  // shown again.
  EXPECT_EQ(s.format("#{cursor_flag}"), "0");
  // With --exit, x ends the probe with the given status.
  s.keys({"x"});
  expect_terminal_given_back(s, "exit=1");
}

TEST(LiveTerminalInTmux, ExitWithCodeZeroGivesTheTerminalBack) {
  REQUIRE_TMUX_AND_PROBE();
  TmuxSession s(80, 43, probe_command("tmux-256color", "--exit 0 --hide-cursor"));
  ASSERT_TRUE(s.wait_for_text(kPatternEnd)) << s.screen();
  s.keys({"x"});
  expect_terminal_given_back(s, "exit=0");
}

class LiveTerminalSignal : public ::testing::TestWithParam<int> {};

TEST_P(LiveTerminalSignal, GivesTheTerminalBackAndEndsAsTheSignalWould) {
  REQUIRE_TMUX_AND_PROBE();
  int sig = GetParam();
  TmuxSession s(80, 43, probe_command("tmux-256color", "--hide-cursor"));
  ASSERT_TRUE(s.wait_for_text(kPatternEnd)) << s.screen();
  // Cursor hidden and alternate screen on before the signal, so the later check shows that both
  // were restored.
  EXPECT_EQ(s.format("#{cursor_flag} #{alternate_on}"), "0 1");
  // The probe's pid, not the pane shell's: the signal must reach only the probe, so the shell
  // survives to print its status.
  int pid = s.child_pid();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(::kill(pid, sig), 0);
  // The shell reports death by a signal as 128 plus its number, e.g. 143 for SIGTERM.
  expect_terminal_given_back(s, "exit=" + std::to_string(128 + sig));
}

INSTANTIATE_TEST_SUITE_P(Signals, LiveTerminalSignal,
                         ::testing::Values(SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV, SIGABRT),
                         [](const ::testing::TestParamInfo<int>& test) {
                           // Names the instances; the default branch is reached only by SIGABRT,
                           // the one value not listed.
                           switch (test.param) {
                             case SIGTERM: return std::string("TERM");
                             case SIGHUP: return std::string("HUP");
                             case SIGINT: return std::string("INT");
                             case SIGQUIT: return std::string("QUIT");
                             case SIGSEGV: return std::string("SEGV");
                             default: return std::string("ABRT");
                           }
                         });

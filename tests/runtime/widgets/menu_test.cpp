/*
 * Tests the menu bar, in which a caller's int variable holds the highlighted prompt's number: it
 * sets the start, it is written back on a choice, and a hot key can see it and change it. Three
 * prompts on row 1 are used, each with a hint callback that the menu asks for while it runs.
 */
#include <gtest/gtest.h>

#include "runtime/console/console.h"
#include "runtime/keyboard/keyboard.h"
#include "runtime/widgets/menu.h"
#include "support/scenario.h"

using namespace rt;
namespace kb = rt::kb;

namespace {

// Each prompt's hint callback records its text in hints_seen when given and returns an empty hint.
std::vector<ui::MenuPrompt> bar_prompts(std::vector<std::string>* hints_seen = nullptr) {
  std::vector<ui::MenuPrompt> p;
  const char* texts[] = {"(Digitacao)", "(ELETIVA)", "(Relatorio)"};
  int col = 1;
  for (const char* t : texts) {
    std::string text = t;
    p.push_back({1, col, text, [hints_seen, text] {
                   if (hints_seen) hints_seen->push_back(text);
                   return std::string();
                 }});
    // Prompts start at columns 1, 14 and 25: "(Digitacao)" is 11 wide plus 2 gives 14, and
    // "(ELETIVA)" is 9 wide plus 2 gives 25.
    col += static_cast<int>(text.size()) + 2;
  }
  return p;
}

}  // namespace

TEST(Menu, KeysMoveWithoutWrappingAndChoose) {
  struct Case {
    const char* what;
    int start;
    std::vector<int> keys;
    int result;
  } cases[] = {
      {"Enter on the start prompt", 2, {kb::kEnter}, 2},
      {"no variable yet starts on the first", 0, {kb::kEnter}, 1},
      {"Up stops at the first", 1, {kb::kUp, kb::kUp, kb::kEnter}, 1},
      {"Down stops at the last", 2, {kb::kDown, kb::kDown, kb::kDown, kb::kPgDn}, 3},
      {"Right and Left move too", 1, {kb::kRight, kb::kRight, kb::kLeft, kb::kPgUp}, 2},
      {"End then Home", 2, {kb::kEnd, kb::kHome, kb::kEnter}, 1},
      {"Esc gives 0", 3, {kb::kEsc}, 0},
      {"a character chooses the first prompt beginning with it", 3, {'('}, 1},
      {"letters that begin no prompt choose nothing", 2, {'D', kb::kEnter}, 2},
  };
  for (const auto& c : cases) {
    scn::Scenario s;
    for (int k : c.keys) s.key(k);
    // A start of 0 means nothing is highlighted yet, so the menu begins on the first prompt.
    int var = c.start;
    int result = -1;
    s.run([&] { result = ui::menu(bar_prompts(), var, "WOPCAO0"); });
    EXPECT_EQ(result, c.result) << c.what;
    EXPECT_EQ(var, c.result) << c.what;
    // No key may be left over, which shows that the menu ended exactly on each case's last key,
    // PgDn and PgUp included.
    EXPECT_EQ(s.keys_left(), 0u) << c.what;
  }
}

TEST(Menu, HighlightUsesEnhancedColourAndHintsAreAsked) {
  scn::Scenario s;
  con::set_color("b/w,r/w");
  std::vector<std::string> hints;
  int var = 2;
  s.check([] {
     EXPECT_EQ(scn::attr_at(1, 1), 0x71);   // blue on white
     EXPECT_EQ(scn::attr_at(1, 14), 0x74);  // red on white: highlighted
   })
      .key(kb::kDown)
      .key(kb::kEnter);
  s.run([&] { ui::menu(bar_prompts(&hints), var, "WOPCAO0"); });
  // At the start, after Down, after Enter (the choosing key).
  ASSERT_EQ(hints.size(), 3u);
  EXPECT_EQ(hints[0], "(ELETIVA)");
  EXPECT_EQ(hints[1], "(Relatorio)");
  EXPECT_EQ(hints[2], "(Relatorio)");
}

TEST(Menu, HotKeySeesHighlightedPromptInVariable) {
  scn::Scenario s;
  int var = 1;
  int seen = -1;
  std::string seen_name;
  kb::set_key(kb::kF1, "HELP", [&](const kb::HotKeyCall& call) {
    seen = var;
    seen_name = call.variable;
    var = 7;  // out of range: the menu keeps it within its prompts
    return true;
  });
  s.keys({kb::kDown, kb::kDown, kb::kF1, kb::kEnter});
  int result = 0;
  s.run([&] { result = ui::menu(bar_prompts(), var, "WOPCAO0"); });
  // Two Downs from prompt 1 put the variable at 3 when F1 runs.
  EXPECT_EQ(seen, 3);
  EXPECT_EQ(seen_name, "WOPCAO0");
  // After the hot key sets 7, the menu keeps prompt 3, the last, so Enter chooses it.
  EXPECT_EQ(result, 3);
}

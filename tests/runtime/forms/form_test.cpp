/*
 * Tests the form read: forms::get queues a field with its screen row and column, a name, a pointer
 * to the bound variable, and optionally a picture, a valid check and a when check, and forms::read
 * then edits the queued fields in order. Each test builds a scn::Scenario that scripts keys and
 * typed text, with check callbacks that run between keys while the read is still live. Each run
 * drives forms::read until the keys end it. The tests then look at the bound variables, the screen
 * text from scn::text_at, kb::last_key and forms::readvar, which names the active field.
 */
#include <gtest/gtest.h>

#include "runtime/console/console.h"
#include "runtime/forms/form.h"
#include "runtime/keyboard/keyboard.h"
#include "runtime/text/strings.h"
#include "support/scenario.h"

using namespace rt;
namespace kb = rt::kb;

// The picture has ten positions plus the "-" mark, so ten typed digits fill the field. The read
// moves to "X" without Enter, and Enter on "X" ends the read as the last key.
TEST(FormRead, CodeCellTypedFullMovesOnWithTheDigitAsLastKey) {
  scn::Scenario s;
  std::string code(10, ' ');
  std::string other(3, ' ');
  forms::get(8, 5, "VCODPA[1]", &code, "@RK 999999999-9");
  forms::get(8, 20, "X", &other);
  s.type("0301010072")
      .check([&] {
        EXPECT_EQ(code, "0301010072");
        // The mark is drawn between the ninth and tenth digit, so the screen shows 11 characters
        // while the variable keeps only the 10 typed.
        EXPECT_EQ(scn::text_at(8, 5, 11), "030101007-2");
        EXPECT_EQ(forms::readvar(), "X");
      })
      .key(kb::kEnter);
  s.run([] { forms::read(); });
  EXPECT_EQ(kb::last_key(), kb::kEnter);
}

// On the only field, filling it ends the read at once, so the last key is the final digit typed,
// not Enter.
TEST(FormRead, FullFieldEndsTheReadOnTheLastField) {
  scn::Scenario s;
  std::string code(10, ' ');
  forms::get(8, 5, "VCODPA[1]", &code, "@RK 999999999-9");
  s.type("0301010072");
  s.run([] { forms::read(); });
  EXPECT_EQ(code, "0301010072");
  EXPECT_EQ(kb::last_key(), '2');
}

// With confirm on, a full field waits for Enter: the "z" typed into the two-wide A is not kept.
// Enter moves to B, and Esc there ends the read with B as it was.
TEST(FormRead, ConfirmOnWaitsForEnter) {
  scn::Scenario s;
  forms::set_confirm(true);
  std::string a(2, ' '), b(2, ' ');
  forms::get(1, 1, "A", &a);
  forms::get(2, 1, "B", &b);
  s.type("xyz").key(kb::kEnter).type("q").key(kb::kEsc);
  s.run([] { forms::read(); });
  EXPECT_EQ(a, "xy");
  EXPECT_EQ(b, "  ") << "Esc puts the field back";
}

// The K function clears the field only when the first key types. Any movement first keeps the text
// and later digits overwrite in place: Right then '9' replaces the second digit, giving
// "0901010072".
TEST(FormRead, KClearsOnlyWhenTheFirstKeyTypes) {
  struct Case {
    const char* what;
    std::vector<int> keys;
    std::string result;
  } cases[] = {
      {"first key types: cleared", {'1', kb::kEnter}, "1         "},
      {"first key moves: kept", {kb::kRight, '9', kb::kEnter}, "0901010072"},
      {"Home then type: kept", {kb::kHome, '5', kb::kEnter}, "5301010072"},
  };
  for (const auto& c : cases) {
    scn::Scenario s;
    std::string code = "0301010072";
    forms::get(8, 5, "VCODPA[1]", &code, "@RK 999999999-9");
    for (int k : c.keys) s.key(k);
    s.run([] { forms::read(); });
    EXPECT_EQ(code, c.result) << c.what;
  }
}

// "@EK 999,999" has six digit positions and shows seven wide, with E turning the "," mark into
// ".". Trace: "10" over 500 gives 10 because K clears on the first typed key, and empty input plus
// Enter keeps 77.
TEST(FormRead, NumberFieldThroughItsPicture) {
  struct Case {
    const char* typed;
    double start;
    double result;
    const char* shown;
  } cases[] = {
      {"1234", 0, 1234, "  1.234"}, {"10", 500, 10, "     10"}, {"123456", 0, 123456, "123.456"},
      {"-5", 0, -5, "     -5"},     {"", 77, 77, "     77"},
  };
  for (const auto& c : cases) {
    scn::Scenario s;
    double q = c.start;
    forms::get(8, 17, "VQTDPRG[1]", &q, "@EK 999,999");
    s.type(c.typed);
    // Six digits fill every position and end the read by themselves, so only shorter input needs
    // Enter.
    if (std::string(c.typed).size() < 6) s.key(kb::kEnter);
    s.run([] { forms::read(); });
    EXPECT_DOUBLE_EQ(q, c.result) << c.typed;
    EXPECT_EQ(scn::text_at(8, 17, 7), c.shown) << c.typed;
  }
}

// SKIP's when always refuses, so the read passes over it in both directions. Trace for "Tab and
// Shift+Tab": A, Tab to B, Tab past SKIP to C, Shift+Tab back to B, and Esc ends the read, so
// visited is A, B, C, B.
TEST(FormRead, MovesAfterValidConditionsAndEndsAsTheKeysSay) {
  struct Case {
    const char* what;
    std::vector<int> keys;
    int last;
    std::vector<std::string> visited;
  } cases[] = {
      {"Enter walks to the end", {kb::kEnter, kb::kEnter, kb::kEnter}, kb::kEnter, {"A", "B", "C"}},
      {"Down on the last stays", {kb::kDown, kb::kDown, kb::kDown, kb::kPgDn}, kb::kPgDn, {"A", "B", "C"}},
      {"Up on the first stays", {kb::kUp, kb::kDown, kb::kUp, kb::kCtrlW}, kb::kCtrlW, {"A", "B", "A"}},
      {"PgUp ends", {kb::kDown, kb::kPgUp}, kb::kPgUp, {"A", "B"}},
      {"Tab and Shift+Tab", {kb::kTab, kb::kTab, kb::kShiftTab, kb::kEsc}, kb::kEsc, {"A", "B", "C", "B"}},
      {"Ctrl+Home goes to the first", {kb::kDown, kb::kDown, kb::kCtrlHome, kb::kEsc}, kb::kEsc, {"A", "B", "C", "A"}},
  };
  for (const auto& c : cases) {
    scn::Scenario s;
    std::vector<std::string> visited;
    std::string a(3, ' '), b(3, ' '), skip(3, ' '), cc(3, ' ');
    // Builds a when check that records the field's name each time it is asked and always lets the
    // read enter.
    auto when = [&](const char* n) {
      return [&visited, n] {
        visited.push_back(n);
        return true;
      };
    };
    forms::get(1, 1, "A", &a, "", {}, when("A"));
    forms::get(2, 1, "B", &b, "", {}, when("B"));
    forms::get(3, 1, "SKIP", &skip, "", {}, [] { return false; });
    forms::get(4, 1, "C", &cc, "", {}, when("C"));
    for (int k : c.keys) s.key(k);
    s.run([] { forms::read(); });
    EXPECT_EQ(kb::last_key(), c.last) << c.what;
    // The when of a field is asked each time the read moves to it (staying
    // in a field does not ask again).
    EXPECT_EQ(visited, c.visited) << c.what;
    // No key left over shows the read ended on the scripted last key and did not stop early.
    EXPECT_EQ(s.keys_left(), 0u) << c.what;
  }
}

// The picture "999.999-9" is nine wide from column 7, so the cursor after the text stands at 7 + 9
// = 16 when valid runs. The three calls are the empty Enter, "1111111" and "5260130".
TEST(FormRead, RefusedFieldKeepsTheCursorAndValidSeesTheCursorAfterTheText) {
  scn::Scenario s;
  std::string unit(7, ' ');
  std::string next(2, ' ');
  int calls = 0;
  forms::get(3, 7, "WCODUNI", &unit, "@R 999.999-9", [&] {
    ++calls;
    EXPECT_EQ(con::cursor_row(), 3);
    EXPECT_EQ(con::cursor_col(), 16);
    return !rt::is_blank(unit) && unit != "1111111";
  });
  forms::get(4, 7, "N", &next);
  s.key(kb::kEnter)     // empty: refused
      .type("1111111")  // refused again
      .check([&] { EXPECT_EQ(forms::readvar(), "WCODUNI"); })
      .type("5260130")
      .check([&] { EXPECT_EQ(forms::readvar(), "N"); })
      .key(kb::kEsc);
  s.run([] { forms::read(); });
  EXPECT_EQ(unit, "5260130");
  EXPECT_EQ(calls, 3);
}

TEST(FormRead, EscRestoresTheFieldAndValidatesNothing) {
  scn::Scenario s;
  std::string code = "0301010072";
  bool validated = false;
  // The assignment sets the flag and yields true, so any call to valid would show here.
  forms::get(8, 5, "VCODPA[3]", &code, "@RK 999999999-9", [&] { return validated = true; });
  s.type("1234").key(kb::kEsc);
  s.run([] { forms::read(); });
  EXPECT_EQ(code, "0301010072");
  EXPECT_FALSE(validated);
  EXPECT_EQ(scn::text_at(8, 5, 11), "030101007-2");
}

// The hot key runs inside the read and sees the digits typed so far already in the variable,
// padded with blanks after K cleared it. Its change to the variable is then redrawn through the
// picture.
TEST(FormRead, HotKeySeesTypedTextAndTheFieldIsRedrawn) {
  scn::Scenario s;
  std::string code(10, ' ');
  kb::set_key(kb::kF2, "FVERTAB", [&](const kb::HotKeyCall& call) {
    EXPECT_EQ(call.variable, "VCODPA[7]");
    EXPECT_EQ(forms::readvar(), "VCODPA[7]");
    EXPECT_EQ(code, "03        ");
    code = "0301010072";
    return true;
  });
  forms::get(20, 5, "VCODPA[7]", &code, "@RK 999999999-9");
  s.type("03").key(kb::kF2).check([] { EXPECT_EQ(scn::text_at(20, 5, 11), "030101007-2"); }).key(kb::kEnter);
  s.run([] { forms::read(); });
  EXPECT_EQ(code, "0301010072");
}

// kill_read from the routine ends the read once the key is handled, and set_last_key makes 'S'
// what the caller sees. Unlike Esc, the text typed into B is kept.
TEST(FormRead, RoutineCanEndTheReadFromInside) {
  scn::Scenario s;
  std::string a(3, ' '), b(3, ' ');
  kb::set_key(kb::kAltC, "HFDELVET", [&](const kb::HotKeyCall&) {
    forms::kill_read();
    kb::set_last_key('S');
    return true;
  });
  forms::get(1, 1, "A", &a);
  forms::get(2, 1, "B", &b);
  s.key(kb::kDown).type("xy").key(kb::kAltC);
  s.run([] { forms::read(); });
  EXPECT_EQ(b, "xy ") << "the typed text stays";
  EXPECT_EQ(kb::last_key(), 'S');
}

// "@!X" has no template, and "!" turns the typed "x" into "X". Valid refuses "X" on Enter, and the
// next "n" becomes "N", which fills the one-wide field and is accepted.
TEST(FormRead, OneCharacterAnswerRefusedThenReplaced) {
  scn::Scenario s;
  std::string answer = " ";
  forms::get(42, 35, "WCONF", &answer, "@!X", [&] { return answer == "S" || answer == "N"; });
  s.type("x").check([] { EXPECT_EQ(scn::text_at(42, 35, 1), "X"); }).key(kb::kEnter).type("n");
  s.run([] { forms::read(); });
  EXPECT_EQ(answer, "N");
}

TEST(FormRead, PendingListIsTakenByTheReadAndCanBeDropped) {
  scn::Scenario s;
  std::string a(3, ' ');
  forms::get(1, 1, "A", &a);
  EXPECT_EQ(forms::pending_count(), 1u);
  forms::clear_gets();
  EXPECT_EQ(forms::pending_count(), 0u);
  // Once clear_gets has dropped the only field, the read has no field to edit and run reports -1.
  EXPECT_EQ(s.run([] { forms::read(); }), -1) << "an empty read waits for nothing";
  EXPECT_EQ(forms::readvar(), "");
}

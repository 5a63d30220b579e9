/*
 * Tests the message-line dialogs and the progress and frame drawing routines on a simulated
 * console, where row 42 is the message line, with its label in columns 0 to 9 and its text from
 * column 10. Each test builds a scn::Scenario, queues checks and keys in order, and then runs the
 * routine under test. A check sees the screen as it stands before the key that follows it is used.
 * Most tests also check what each routine leaves behind: the saved line, the colour, the cursor,
 * the typeahead and any keys left unread.
 */
#include <gtest/gtest.h>

#include "base/dialogs.h"
#include "base/run_state.h"
#include "runtime/console/console.h"
#include "runtime/forms/form.h"
#include "runtime/keyboard/keyboard.h"
#include "runtime/printer/printer.h"
#include "support/scenario.h"

using namespace rt;
using zmab::run;
namespace kb = rt::kb;

namespace {
std::string repeat_char(char c, int n) { return std::string(static_cast<size_t>(n), c); }
}  // namespace

TEST(Msg, ShowsTextAndPromptThenRestoresTheLine) {
  // The prompt starts two columns after the text, at column 12 + length. At 20 it fits whole at
  // column 32. At 66 it starts at column 78, so only "<E" fits before column 79. At 70 the text
  // fills columns 10 to 79 and no prompt shows.
  struct Case {
    int length;
    std::string prompt_seen;  // what of "<ENTER>." is on the row, from column 12 + length
  } cases[] = {{20, "<ENTER>."}, {66, "<E"}, {70, ""}};
  for (const auto& c : cases) {
    scn::Scenario s;
    con::set_color("b/w,r/w,bg,,b/w");
    con::say(42, 0, "Mensagem->");
    con::say(42, 10, "hint that was here");
    // The whole of row 42, with the hint under the message, is saved so that the check after MSG
    // can prove that the line is put back exactly.
    const std::string before = con::save(42, 0, 42, 79);
    const std::string color = con::color();
    std::string text = repeat_char('x', c.length);
    s.check([&] {
       EXPECT_EQ(scn::text_at(42, 10, c.length), text);
       EXPECT_EQ(scn::attr_at(42, 10), 0x1E);  // yellow on blue
       if (!c.prompt_seen.empty()) {
         EXPECT_EQ(scn::text_at(42, 12 + c.length, static_cast<int>(c.prompt_seen.size())), c.prompt_seen);
         EXPECT_EQ(scn::attr_at(42, std::min(12 + c.length, 79)), 0xF1);  // blue on bright white
       } else {
         EXPECT_EQ(scn::text_at(42, 10, 70), text);
       }
       // The cursor is hidden only while the message waits, and the check at the end of the loop
       // proves it is shown again.
       EXPECT_FALSE(con::cursor_visible());
     }).key(kb::kEnter);
    s.run([&] { zmab::MSG(text); });
    EXPECT_EQ(con::save(42, 0, 42, 79), before) << c.length;
    EXPECT_EQ(con::color(), color);
    EXPECT_TRUE(con::cursor_visible());
  }
}

TEST(Msg, OnlyEnterPressedWhileShownEndsItAndOtherKeysBeep) {
  scn::Scenario s;
  bool help = false;
  kb::set_key(kb::kF1, "HELP", [&](const kb::HotKeyCall&) { return help = true; });
  // An Enter already in the typeahead must not end the message. The scripted F1 and Esc are still
  // read and the final Enter ends it, which proves the earlier Enter was dropped.
  kb::keyboard("\r");  // an Enter typed before the message
  s.keys({kb::kF1, kb::kEsc, kb::kEnter});
  s.run([] { zmab::MSG("Senha Inv\xA0lida."); });
  // F1's hot-key handler is not called while the message waits for Enter.
  EXPECT_FALSE(help);
  ASSERT_EQ(s.display.beeps.size(), 3u);
  EXPECT_EQ(s.display.beeps[0].hertz, 450);
  EXPECT_EQ(s.display.beeps[0].milliseconds, 330);
  EXPECT_TRUE(kb::typeahead_empty());
}

TEST(Msg2, EndsAfterThreeSecondsOrAtAKeyAndLeavesWhiteOnBlue) {
  for (bool with_key : {false, true}) {
    scn::Scenario s;
    con::set_color("b/w,r/w,bg,,b/w");
    con::say(42, 11, "abcdef");
    // Without a key the scenario idles, so the clock runs until MSG2 gives up after 3 seconds.
    // With a key it ends at once, and the elapsed time is 0.
    if (with_key)
      s.key('x');
    else
      s.idle();
    double t0 = s.clock.now();
    s.run([] { zmab::MSG2("Impressora desligada. O relatorio sera visto na TELA."); });
    EXPECT_EQ(s.clock.now() - t0, with_key ? 0.0 : 3.0);
    EXPECT_EQ(con::colors().standard, 0x17);
    // The old text comes back at column 11, and column 10 now carries the white-on-blue attribute
    // that MSG2 leaves as the standard colour.
    EXPECT_EQ(scn::text_at(42, 10, 7), " abcdef");
    EXPECT_EQ(scn::attr_at(42, 10), 0x17);
    EXPECT_EQ(s.keys_left(), 0u);
  }
}

TEST(Conf, AnswersAndRefusals) {
  struct Case {
    const char* what;
    std::vector<int> keys;
    std::string result;
  } cases[] = {
      {"s gives S", {'s'}, "S"},
      {"x refused, then n", {'x', 'n'}, "N"},
      {"Enter on a blank answer does nothing", {kb::kEnter, kb::kDown, 'S'}, "S"},
      {"Esc", {kb::kEsc}, "0"},
      {"Esc after a refused character", {'q', kb::kEsc}, "0"},
  };
  // Each case checks three things: the answer string, that every scripted key was used, and that
  // row 42 is left with only its label.
  for (const auto& c : cases) {
    scn::Scenario s;
    con::set_color("b/w,r/w,bg,,b/w");
    con::say(42, 0, "Mensagem->");
    s.check([] {
      EXPECT_EQ(scn::text_at(42, 10, 24), "Sair do ZMAB-VUR. <S/N>?");
      EXPECT_EQ(con::cursor_col(), 35) << "the answer field at column 35";
    });
    for (int k : c.keys) s.key(k);
    std::string r;
    s.run([&] { r = zmab::CONF("Sair do ZMAB-VUR"); });
    EXPECT_EQ(r, c.result) << c.what;
    EXPECT_EQ(s.keys_left(), 0u) << c.what;
    EXPECT_EQ(scn::row(42), "Mensagem->") << c.what;
    EXPECT_FALSE(forms::confirm());
  }
}

TEST(Conf, FromAHotKeyEndsTheReadItInterrupts) {
  // Whatever the answer, the hot key's question ends the read that the hot key broke into, and the
  // answer is left as the last key.
  for (int answer : {int{'S'}, int{'N'}, int{kb::kEsc}}) {
    scn::Scenario s;
    std::string a(3, ' '), b(3, ' ');
    std::string got;
    kb::set_key(kb::kAltC, "HFDELVET", [&](const kb::HotKeyCall&) {
      got = zmab::CONF("Deleta Item:   5, Marcado de Vermelho");
      return true;
    });
    forms::get(8, 1, "A", &a);
    forms::get(10, 1, "B", &b);
    s.key(kb::kAltC).key(answer);
    s.run([] { forms::read(); });
    EXPECT_EQ(s.keys_left(), 0u) << "the read ended after the question";
    EXPECT_EQ(kb::last_key(), answer);
  }
}

TEST(Dica, WritesTextPointAndBlanksToSeventyColumns) {
  scn::Scenario s;
  con::say(42, 0, repeat_char('#', 80));
  EXPECT_TRUE(zmab::DICA("0123456789"));
  // The text takes 10 columns and the point takes 1, so 59 blanks make up the 70 columns from
  // column 10. The label columns 0 to 9 are left alone.
  EXPECT_EQ(scn::text_at(42, 10, 70), "0123456789." + repeat_char(' ', 59));
  EXPECT_EQ(scn::text_at(42, 0, 10), repeat_char('#', 10));
}

TEST(Udf, SlidesInAfterAnArrowAndQueuesABlankAfterEnter) {
  {
    scn::Scenario s;
    // After an arrow key the hint slides in over many frames and nothing is queued. The second
    // block shows that after Enter the line is left alone and a blank is queued instead.
    kb::set_last_key(kb::kDown);
    std::string hint = repeat_char('h', 30);
    EXPECT_EQ(zmab::UDF(hint), "");
    EXPECT_EQ(scn::text_at(42, 10, 31), hint + " ");
    EXPECT_TRUE(kb::typeahead_empty());
    EXPECT_GE(s.display.presents, 69);
  }
  {
    scn::Scenario s;
    kb::set_last_key(kb::kEnter);
    con::say(42, 10, "old");
    EXPECT_EQ(zmab::UDF("Emite Relatorios"), "");
    EXPECT_EQ(scn::text_at(42, 10, 3), "old");
    EXPECT_EQ(kb::inkey(0), ' ');
  }
}

TEST(Sombra, FrameShadowAndColour) {
  scn::Scenario s;
  con::set_color("w/r");
  // The colour becomes the fixed set shown, whatever colour was set before.
  EXPECT_TRUE(zmab::SOMBRA(7, 2, 40, 78));
  EXPECT_EQ(con::color(), "B/W,R/W,BG/N,N/N,B/W");
  EXPECT_EQ(scn::text_at(7, 2, 1), "┌");
  EXPECT_EQ(scn::text_at(40, 78, 1), "┘");
  // The shadow is one column right of the frame (column 79, rows 8 to 41) and one row below it
  // (row 41, columns 3 to 79). It is offset by one, so (7,79) and (41,2) stay unshadowed.
  for (int r = 8; r <= 41; ++r) EXPECT_EQ(scn::attr_at(r, 79), 8) << r;
  for (int c = 3; c <= 79; ++c) EXPECT_EQ(scn::attr_at(41, c), 8) << c;
  EXPECT_NE(scn::attr_at(7, 79), 8);
  EXPECT_NE(scn::attr_at(41, 2), 8);
  EXPECT_EQ(scn::attr_at(20, 40), 0x71);
}

TEST(Processa, CycleOfTwoHundredNinetyCalls) {
  scn::Scenario s;
  // One extra call past the cycle of 290 shows that after the reset the box is drawn anew over the
  // mark.
  for (int i = 1; i <= 291; ++i) {
    if (i == 290) con::say(36, 30, "mark");  // the box is not drawn again at 290
    zmab::PROCESSA();
    if (i == 1) {
      EXPECT_EQ(scn::text_at(34, 24, 1), "┌");
      EXPECT_EQ(scn::text_at(35, 36, 7), "Aguarde");
    }
    if (i == 10) {
      EXPECT_EQ(scn::text_at(37, 39, 1), "*");
    }
    if (i == 280) {
      EXPECT_EQ(scn::text_at(37, 26, 28), repeat_char('*', 28));
      // The run-wide counter WMOSTRA equals the number of calls, and by call 280 the bar row holds
      // 28 stars.
      EXPECT_EQ(run().WMOSTRA, 280);
    }
    if (i == 290) {
      EXPECT_EQ(scn::text_at(37, 25, 29), repeat_char(' ', 29));
      // At 290 the counter goes back to 0 and the bar row is blanked.
      EXPECT_EQ(run().WMOSTRA, 0);
    }
    if (i == 291) {
      EXPECT_EQ(scn::text_at(36, 30, 4), "    ") << "box drawn anew";
    }
  }
}

TEST(Processa, DrawsOnTheScreenWhileOutputGoesToThePrinter) {
  scn::Scenario s;
  // The progress box still goes to the screen while the output device is the printer. The device
  // is set back to the screen at the end so that later tests start there.
  prn::set_device(prn::Device::Printer);
  zmab::PROCESSA();
  EXPECT_EQ(prn::device(), prn::Device::Printer);
  EXPECT_EQ(scn::text_at(35, 36, 7), "Aguarde");
  prn::set_device(prn::Device::Screen);
}

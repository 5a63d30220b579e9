/*
 * Runs the banner routines TELMAB, FRODAPE and banner::slide_alert inside a scn::Scenario, whose
 * script of idle waits, keys and checks drives a scripted clock and console. Each test first fills
 * the screen with dots so that untouched cells show. The TELMAB tests check the geometry of the
 * block letters, the centred lines and their attribute. The FRODAPE tests check the row chosen
 * from the clock's seconds, the slide's timing and scroll-out, which keys end the alert, and the
 * what's-new page. Each test ends by checking keys_left() is zero, so every scripted key was
 * taken.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/banner.h"
#include "base/run_state.h"
#include "runtime/console/console.h"
#include "runtime/keyboard/keyboard.h"
#include "runtime/text/cp437.h"
#include "runtime/text/strings.h"
#include "support/scenario.h"

using namespace rt;
namespace kb = rt::kb;
namespace banner = zmab::banner;

namespace {

// The byte that the letter checks count as lettering; any other cell inside a letter row must be a
// blank.
constexpr uint8_t kShade = 0xB2;

// Every cell of the screen filled with a dot, so untouched cells show.
void fill_screen() {
  // Each row is 80 dots from column 0, so later checks can compare a whole row with 80 dots to
  // show it was never written.
  for (int r = 0; r < con::kRows; ++r) con::say(r, 0, std::string(80, '.'));
}

// Slices come from the banner's own strings, so the expectations follow its text; substr clips at
// the 109-character end.
std::string alert_utf8(size_t from, size_t len) { return utf8(banner::alert_line().substr(from, len)); }
std::string second_utf8(size_t from, size_t len) { return utf8(banner::alert_second_line().substr(from, len)); }

// Columns of a range of rows that hold a shade, as runs [first, last].
std::vector<std::pair<int, int>> letter_columns(int first_row, int last_row) {
  // A column joins the last run when the one before it was shaded, else starts a new run: shaded
  // columns 22 to 28 and then 31 give {22,28},{31,31}.
  std::vector<std::pair<int, int>> runs;
  for (int c = 0; c < 80; ++c) {
    bool shaded = false;
    for (int r = first_row; r <= last_row; ++r) shaded = shaded || con::cell(r, c).ch == kShade;
    if (!shaded) continue;
    if (!runs.empty() && runs.back().second == c - 1)
      runs.back().second = c;
    else
      runs.push_back({c, c});
  }
  return runs;
}

}  // namespace

// Each word takes seven rows from first_row: one run per letter, 6 to 8 columns wide, at least two
// blank columns between letters, and all runs inside the case's column range.
TEST(Telmab, BlockLettersWithinTheirColumns) {
  struct Case {
    const char* word;
    int first_row;
    int letters;
    int from_col, to_col;
  } cases[] = {{"ZMAB", 8, 4, 22, 58}, {"VUR", 17, 3, 29, 50}};
  scn::Scenario s;
  fill_screen();
  zmab::TELMAB();
  for (const auto& c : cases) {
    auto runs = letter_columns(c.first_row, c.first_row + 6);
    ASSERT_EQ(static_cast<int>(runs.size()), c.letters) << c.word;
    EXPECT_GE(runs.front().first, c.from_col) << c.word;
    EXPECT_LE(runs.back().second, c.to_col) << c.word;
    for (size_t i = 0; i < runs.size(); ++i) {
      int width = runs[i].second - runs[i].first + 1;
      EXPECT_GE(width, 6) << c.word << " letter " << i;
      EXPECT_LE(width, 8) << c.word << " letter " << i;
      if (i > 0) {
        // The gap is the blank columns between runs: {22,28} then {31,37} gives 31 - 28 - 1 = 2.
        EXPECT_GE(runs[i].first - runs[i - 1].second - 1, 2) << c.word << " gap before letter " << i;
      }
    }
    for (int r = c.first_row; r < c.first_row + 7; ++r) {
      const std::string row = con::row_text(r);
      // Strokes two wide: no shade stands alone in its row.
      for (int col = 0; col < 77; ++col) {
        if (static_cast<uint8_t>(row[col]) != kShade) {
          EXPECT_EQ(row[col], ' ') << c.word << " row " << r << " col " << col;
          continue;
        }
        bool left = col > 0 && static_cast<uint8_t>(row[col - 1]) == kShade;
        bool right = static_cast<uint8_t>(row[col + 1]) == kShade;
        EXPECT_TRUE(left || right) << c.word << " row " << r << " col " << col;
      }
      EXPECT_EQ(row.substr(77), "...") << "each row is 77 characters from column 0";
    }
  }
}

// The colour is set before the call: the text lines and letter rows must carry the attribute
// expected for it, and the colour in force must be the same afterwards.
TEST(Telmab, CentredLinesInTheColourInForceAndNothingElse) {
  scn::Scenario s;
  fill_screen();
  con::set_color("gr+/b,w/r");
  const std::string color = con::color();
  zmab::TELMAB();
  struct Line {
    int row;
    std::string text;
  } lines[] = {{26, "64 bits"}, {28, "Instrumento de Atualizaçäo da Mabrotalia"}, {30, "Versäo ZMAB043A 22.05.23"}};
  for (const auto& l : lines) {
    EXPECT_EQ(scn::text_at(l.row, 0, 79), utf8(center(cp(l.text), 79))) << l.row;
    EXPECT_EQ(scn::text_at(l.row, 79, 1), ".") << l.row;
  }
  for (int r = 0; r < con::kRows; ++r) {
    // Two blocks of seven letter rows and three text rows are written; every other row must still
    // be dots.
    bool written = (r >= 8 && r <= 14) || (r >= 17 && r <= 23) || r == 26 || r == 28 || r == 30;
    if (!written) {
      EXPECT_EQ(scn::row(r), std::string(80, '.')) << r;
      continue;
    }
    // The text lines are centred over 79 columns, the letter rows 77 wide.
    int width = r >= 26 ? 79 : 77;
    for (int c = 0; c < width; ++c) ASSERT_EQ(scn::attr_at(r, c), 0x1E) << r << "," << c;
  }
  EXPECT_EQ(con::color(), color);
}

// Each case checks alert_row directly, then FRODAPE at that second of the clock. Of the two
// Enters, the first ends the alert and the second the page that follows it.
TEST(Frodape, AlertRowFromTheSeconds) {
  struct Case {
    int second;
    int row;
  } cases[] = {{0, 10}, {2, 8}, {3, 3}, {38, 38}, {39, 25}, {59, 5}};
  for (const auto& c : cases) {
    EXPECT_EQ(banner::alert_row(c.second), c.row) << c.second;
    scn::Scenario s;
    s.clock.set(Date::from_ymd(2023, 5, 5), 10, 30, c.second);
    con::set_color("w/b");
    // After the first wait and 79 columns the alert starts at column 1.
    s.idle(1 + 78)
        .check([&] {
          EXPECT_EQ(scn::text_at(c.row, 0, 1), " ") << c.second;
          EXPECT_EQ(scn::text_at(c.row, 1, 79), alert_utf8(0, 79)) << c.second;
          EXPECT_EQ(scn::text_at(c.row + 2, 1, 79), second_utf8(0, 79)) << c.second;
          EXPECT_EQ(scn::attr_at(c.row, 1), 0x17) << c.second;
          // The row between the two alert lines is left blank.
          EXPECT_EQ(scn::row(c.row + 1), "") << c.second;
        })
        .key(kb::kEnter)
        .key(kb::kEnter);
    s.run([] { zmab::FRODAPE(); });
    EXPECT_EQ(s.keys_left(), 0u) << c.second;
  }
}

// Both lines are 109 characters long, and the second one's message starts at offset 28.
TEST(Frodape, TheAlertLines) {
  EXPECT_EQ(banner::alert_line().size(), 109u);
  EXPECT_EQ(banner::alert_second_line().size(), 109u);
  EXPECT_EQ(utf8(banner::alert_line()),
            "Alerta!. O Z-MAB deverá ser instalado na pasta VUR. Dentro da pasta VUR crie a pasta ARQUIVOS.  tecle "
            "<ENTER>");
  EXPECT_EQ(banner::alert_second_line().substr(28, 37), "Fazer BACKUP sempre que alterar a MAB");
}

// At second 0 the row is 10. The times add up: 0.1 + 59 × 0.04 + 20 × 0.3 + 109 × 0.3 = 41.16 s,
// then two more waits give 41.76.
TEST(Frodape, SlideTimingScrollOutAndNextPass) {
  scn::Scenario s;
  const double t0 = s.clock.now();  // 10:30:00: row 10
  auto at = [&](double seconds) { EXPECT_NEAR(s.clock.now() - t0, seconds, 1e-4); };
  s.idle(1).check([&] {
    at(0.1);
    EXPECT_EQ(scn::text_at(10, 79, 1), "A");
    EXPECT_EQ(scn::text_at(12, 79, 1), " ");
  });
  // 59 columns at 0.04 s while the text starts right of column 20.
  s.idle(59).check([&] {
    at(0.1 + 59 * 0.04);
    EXPECT_EQ(scn::text_at(10, 20, 60), alert_utf8(0, 60));
    EXPECT_EQ(scn::text_at(12, 20, 60), second_utf8(0, 60));
  });
  // Then 0.3 s per column; at column 0 the scroll-out writes the whole line
  // again, then one character less per step.
  s.idle(20).check([&] {
    at(0.1 + 59 * 0.04 + 20 * 0.3);
    EXPECT_EQ(scn::text_at(10, 0, 80), alert_utf8(0, 80));
  });
  s.idle(1).check([&] {
    EXPECT_EQ(scn::text_at(10, 0, 80), alert_utf8(1, 80));
    EXPECT_EQ(scn::text_at(12, 0, 80), second_utf8(1, 80));
  });
  s.idle(100).check([&] {  // step 102: 8 characters and a blank
    // Characters 101 to 108 are the line's last eight, followed by blanks.
    EXPECT_EQ(scn::text_at(10, 0, 10), alert_utf8(101, 8) + "  ");
  });
  s.idle(8).check([&] {  // step 110
    at(0.1 + 59 * 0.04 + 20 * 0.3 + 109 * 0.3);
    EXPECT_EQ(scn::row(10), "");
    EXPECT_EQ(scn::row(12), "");
  });
  // The wait after the scroll-out, then a new pass on the row of second 41.
  s.idle(2).check([&] { at(41.76); });
  // The new pass starts at 41 seconds, which selects row 23; row 10 stays cleared.
  s.idle(1).check([&] {
    EXPECT_EQ(scn::text_at(23, 79, 1), "A");
    EXPECT_EQ(scn::row(10), "");
  });
  s.key(kb::kEnter).check([] { EXPECT_EQ(scn::row(23), ""); }).key(kb::kEnter);
  s.run([] { zmab::FRODAPE(); });
  EXPECT_EQ(s.keys_left(), 0u);
}

// An Enter queued before the call does not end the alert. Each other key takes one wait without
// calling the F1 hot key, so 1 + 5 + 2 waits write 8 columns at 72 to 79.
TEST(Frodape, EnterTypedBeforeTheAlertAndOtherKeysDoNotEndIt) {
  scn::Scenario s;
  bool help = false;
  kb::set_key(kb::kF1, "HELP", [&](const kb::HotKeyCall&) { return help = true; });
  kb::keyboard("\r");  // the Enter that acknowledged the last start-up message
  s.idle(1).keys({'x', kb::kF1, kb::kEsc, ' ', kb::kF10}).idle(2).check([] {
    // Each key counts as one wait of the slide: 8 columns written.
    EXPECT_EQ(scn::text_at(10, 72, 8), "Alerta!.");
  });
  s.key(kb::kEnter).check([] { EXPECT_EQ(scn::text_at(1, 19, 9), "Novidades"); }).key(kb::kEnter);
  s.run([] { zmab::FRODAPE(); });
  EXPECT_FALSE(help);
  EXPECT_EQ(s.keys_left(), 0u);
}

// At second 20 the row is 20. After 80 waits the alert reaches column 0, and each further step of
// the scroll-out removes one leading character, so step 110 leaves column 0 blank. Enter then
// blanks both lines in the alert's attribute and leaves the rows around them alone.
TEST(Frodape, EnterDuringTheScrollOutBlanksBothRows) {
  for (int step : {1, 6, 110}) {
    scn::Scenario s;
    fill_screen();
    con::set_color("w/b");
    s.clock.set(Date::from_ymd(2023, 5, 5), 10, 30, 20);
    s.idle(80 + step - 1)
        .check([&] {
          EXPECT_EQ(scn::text_at(20, 0, 1), step == 110 ? " " : alert_utf8(static_cast<size_t>(step - 1), 1)) << step;
        })
        .key(kb::kEnter);
    int row = 0;
    s.run([&] { row = banner::slide_alert(); });
    EXPECT_EQ(row, 20);
    for (int r : {20, 22}) {
      EXPECT_EQ(scn::row(r), "") << step;
      for (int c = 0; c < 80; ++c) ASSERT_EQ(scn::attr_at(r, c), 0x17) << step;
    }
    for (int r : {19, 21, 23}) EXPECT_EQ(scn::row(r), std::string(80, '.')) << step;
  }
}

// After three waits Enter ends the alert and the page appears. Headings and body lines differ only
// in attribute; unlisted rows 1 to 40 are blank, and row 0 is untouched.
TEST(Frodape, WhatsNewPageThenClearedRows) {
  scn::Scenario s;
  fill_screen();
  con::set_color("w/b,n/w");
  const std::string color = con::color();
  struct Line {
    int row, col;
    std::string text;
    bool heading;
  } lines[] = {
      {1, 19, "Novidades Nesta Versäo - ZMAB043A 22.05.23", true},
      {3, 1, "No modulo Digitaçäo", true},
      {6, 5, " Permite digitar pequenas alteraçöes da Programaçäo Físico", false},
      {8, 5, "Orçamentária das Unidades", false},
      {10, 5, " O restante da programaçäö permanecerá como pactuado e", false},
      {12, 5, "atualizado com o programa KELT do mês de processamento.", false},
      {14, 1, "No modulo ELETIVA FEDERAL", true},
      {17, 5, " Permite digitar as Cirurgias Ambulatoriais pelo recurso", false},
      {19, 5, "Federal ou procedimentos com financiamento FAEC", false},
      {22, 5, " Imprima a MAB digitada, para correçäo, antes de acionar", false},
      {24, 5, "a atualizaçäo do VUR.", false},
  };
  s.idle(3).key(kb::kEnter).check([&] {
    for (const auto& l : lines) {
      const std::string text = cp(l.text);
      EXPECT_EQ(rt::cp(scn::row(l.row)), std::string(static_cast<size_t>(l.col), ' ') + text) << l.row;
      for (int c = l.col; c < l.col + static_cast<int>(text.size()); ++c)
        ASSERT_EQ(scn::attr_at(l.row, c), l.heading ? 0x74 : 0x17) << l.row << "," << c;
    }
    // Only rows 1 to 40 are checked for blanks here; row 42 holds the footer.
    for (int r = 1; r <= 40; ++r) {
      bool listed = false;
      for (const auto& l : lines) listed = listed || l.row == r;
      if (!listed) {
        EXPECT_EQ(scn::row(r), "") << r;
      }
    }
    EXPECT_EQ(scn::row(0), std::string(80, '.'));
    EXPECT_EQ(scn::text_at(42, 10, 56), "Qualquer dúvida, entre em contato com a DEMIL/PERVO-VUR.");
    EXPECT_EQ(con::color(), color);
    EXPECT_FALSE(con::cursor_visible());
  });
  // After the page closes, rows 1 to 40 are cleared, and rows 0, 41 and 42 hold dots again, so the
  // footer row is restored too.
  s.key('x').key(kb::kEnter);  // only Enter ends the message
  s.run([] { zmab::FRODAPE(); });
  EXPECT_EQ(s.keys_left(), 0u);
  for (int r = 1; r <= 40; ++r) EXPECT_EQ(scn::row(r), "") << r;
  for (int r : {0, 41, 42}) EXPECT_EQ(scn::row(r), std::string(80, '.')) << r;
  EXPECT_EQ(con::color(), color);
  EXPECT_TRUE(con::cursor_visible());
}

// For each wait, the Enter at that wait ends slide_alert after exactly that many waits.
TEST(Frodape, EnterAtAnyWaitOfAPassEndsTheAlert) {
  // Waits of a pass: 1 the pass's start (0.1 s), 2 to 60 after columns 79 to
  // 21 (0.04 s), 61 to 80 after columns 20 to 1 (0.3 s), 81 to 190 the
  // scroll-out, 191 after column 0, 192 the next pass's start.
  for (int wait : {1, 2, 60, 61, 80, 81, 150, 190, 191, 192, 250}) {
    scn::Scenario s;
    fill_screen();
    if (wait > 1) s.idle(wait - 1);
    s.key(kb::kEnter);
    int row = 0;
    s.run([&] { row = banner::slide_alert(); });
    EXPECT_EQ(s.keys_left(), 0u) << wait;
    EXPECT_EQ(s.script.waits, wait);
    // From wait 192 the next pass has started at 41 seconds, which selects row 23.
    const int expected_row = wait < 192 ? 10 : 23;  // 10:30:00, then 10:30:41
    EXPECT_EQ(row, expected_row) << wait;
    EXPECT_EQ(scn::row(row), "") << wait;
    EXPECT_EQ(scn::row(row + 2), "") << wait;
    // The row between the two lines and the row above are never written.
    EXPECT_EQ(scn::row(row + 1), std::string(80, '.')) << wait;
    EXPECT_EQ(scn::row(row - 1), std::string(80, '.')) << wait;
  }
}

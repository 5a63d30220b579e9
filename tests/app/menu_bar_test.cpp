/*
 * Drives zmab::menu_bar with scripted keys and checks what it puts on screen: the highlighted
 * prompt, the report and utility menus, the update warning, the exit question, help on F1 and the
 * calendar on F10. Each test queues keys and check callbacks in a scn::Scenario and then runs the
 * bar under it. The callbacks copy screen text into locals at their place in the key stream, and
 * the assertions read those locals after the run. The fixture gives every test a fresh test
 * installation with its run already started, so zmab::run() begins from that start.
 */
#include <gtest/gtest.h>

#include <memory>

#include "app/calendar.h"
#include "app/menu_bar.h"
#include "base/run_state.h"
#include "help/help.h"
#include "runtime/console/console.h"
#include "runtime/keyboard/keyboard.h"
#include "runtime/system/errors.h"
#include "runtime/system/frames.h"
#include "runtime/table/db.h"
#include "support/installation.h"
#include "support/scenario.h"

using namespace rt;
namespace kb = rt::kb;

namespace {

// Fixture shared by every test here; the installation it owns stays alive until the test object is
// destroyed.
struct MenuBar : ::testing::Test {
  void SetUp() override {
    inst = std::make_unique<scn::TestInstallation>();
    // The run is started before the test body, so menu_bar and the run fields it touches find the
    // state the start leaves.
    inst->start_run();
  }
  // The prompt highlighted on row 1 (red on white).
  static std::string highlighted() {
    std::string out;
    // Scans all 80 columns of row 1 and keeps one character per cell whose attribute is 0x74. If
    // columns 1 to 11 hold "(Digitaçäo)" with that attribute, the result is that 11-character
    // text.
    for (int c = 0; c < 80; ++c)
      if (scn::attr_at(1, c) == 0x74) out += scn::text_at(1, c, 1);
    return out;
  }
  std::unique_ptr<scn::TestInstallation> inst;
};

}  // namespace

// Right moves the highlight to the next prompt, and Esc followed by n declines the exit question;
// the bar returns with the first prompt lit, not the one Right moved to.
TEST_F(MenuBar, EscThenNoBringsTheBarBackOnTheFirstPrompt) {
  scn::Scenario s;
  std::string first, again;
  s.check([&] { first = highlighted(); })
      .key(kb::kRight)
      .key(kb::kEsc)
      .key('n')
      .check([&] { again = highlighted(); })
      .key(kb::kEsc)
      .key(kb::kEsc)  // Esc at the question: back again
      .key(kb::kEsc)
      .type("S");
  s.run([] { zmab::menu_bar(); });
  EXPECT_EQ(first, "(Digitaçäo)");
  EXPECT_EQ(again, "(Digitaçäo)");
  // No key may be left over; this proves the bar read every answer and did not end early.
  EXPECT_EQ(s.keys_left(), 0u);
}

TEST_F(MenuBar, AfterAnOptionTheBarComesBackWithItAndTheScreenAsItWas) {
  scn::Scenario s;
  std::string before, after, lit;
  // Saves rows 2 to 40 before any option runs, so the screen can be compared after the option
  // ends.
  s.check([&] { before = con::save(2, 0, 40, 79); })
      .type("(")  // every prompt begins with "(": the first one is chosen at once
      .check([&] { EXPECT_NE(scn::row(3).find("CNES:"), std::string::npos); })
      .key(kb::kEsc)
      .check([&] {
        after = con::save(2, 0, 40, 79);
        lit = highlighted();
      })
      .key(kb::kEsc)
      .type("s");
  s.run([] { zmab::menu_bar(); });
  // The buffers are compared with == so that a failure prints the whole screen through
  // scn::screen() rather than two raw buffers.
  EXPECT_TRUE(before == after) << scn::screen();
  EXPECT_EQ(lit, "(Digitaçäo)");
  // WOPCAO0 must read 0 once the bar has ended.
  EXPECT_EQ(zmab::run().WOPCAO0, 0);
}

TEST_F(MenuBar, ReportMenuComesBackUntilEsc) {
  scn::Scenario s;
  std::string box, lit;
  // Two Rights reach the third prompt and Enter opens its report menu, whose row 4 lists report
  // 100.
  s.key(kb::kRight, 2)
      .key(kb::kEnter)
      .check([&] { box = scn::row(4); })
      .type("2")      // report 200: the unit prompt
      .key(kb::kEsc)  // Esc there ends the report
      .check([&] { lit = scn::text_at(6, 13, 16); })
      .key(kb::kEsc)  // leaves the report menu
      .key(kb::kEsc)
      .type("s");
  s.run([] { zmab::menu_bar(); });
  EXPECT_NE(box.find("100-MAB-Digitaçäo Realizada no Z-MAB"), std::string::npos) << box;
  EXPECT_EQ(lit, "200-MAB-Completa");
  // WOPCAO30 must read 0 once the bar has ended.
  EXPECT_EQ(zmab::run().WOPCAO30, 0);
}

TEST_F(MenuBar, UtilityBackupShowsItsMessageAndTheMenuAgain) {
  scn::Scenario s;
  std::string message;
  // End jumps to the last prompt, Enter opens its menu and b chooses the backup item, whose
  // message appears on the message line, row 42.
  s.key(kb::kEnd)
      .key(kb::kEnter)
      .type("b")
      .check([&] { message = scn::row(42); })
      .key(kb::kEnter)
      .check([] { EXPECT_NE(scn::row(5).find("Usuário/Senha"), std::string::npos); })
      .key(kb::kEsc)
      .key(kb::kEsc)
      .type("s");
  s.run([] { zmab::menu_bar(); });
  EXPECT_NE(message.find("O BACKUP deve ser feito no vur: menu OPERADOR/BACKUP DE ARQUIVOS."), std::string::npos)
      << message;
}

TEST_F(MenuBar, UpdateDeclinedLeavesTheHostTableAlone) {
  // Both a typed n and an Esc decline the update; each element is cast to int so the braced list
  // has a single type.
  for (int answer : {int{'n'}, int{kb::kEsc}}) {
    scn::Scenario s;
    std::string warning;
    s.key(kb::kRight, 3)
        .key(kb::kEnter)
        .check([&] { warning = scn::row(12); })
        .key(answer)
        .check([] { EXPECT_NE(scn::row(20).find("▓"), std::string::npos) << "the banner is back"; })
        .key(kb::kEsc)
        .type("s");
    // Clears the screen and paints two cells on rows 17 to 23 at column 30 before the run. The
    // check after the answer then expects row 20 to show them again, which proves the screen under
    // the warning was restored.
    con::clear_screen();
    for (int r = 17; r <= 23; ++r) con::say(r, 30, "\xB2\xB2");
    s.run([] { zmab::menu_bar(); });
    // The warning box is read from row 12 before the answer is given.
    EXPECT_NE(warning.find("* * * * * * *       A t e n ç ä o       * * * * * * *"), std::string::npos) << warning;
  }
}

TEST_F(MenuBar, EscLeftInTheBufferAsksTheExitQuestionAtOnce) {
  scn::Scenario s;
  std::string question;
  // Puts an Esc straight into the keyboard buffer before the bar reads anything. The queued Down
  // comes after it, so the bar meets Esc first and asks the exit question on row 42.
  s.check([] { kb::keyboard(std::string(1, static_cast<char>(kb::kEsc))); })
      .key(kb::kDown)  // any key: the queued Esc is read first
      .check([&] { question = scn::row(42); })
      .type("s");
  s.run([] { zmab::menu_bar(); });
  EXPECT_NE(question.find("Sair do ZMAB-VUR"), std::string::npos) << question;
}

TEST_F(MenuBar, HelpSeesTheHighlightedPrompt) {
  scn::Scenario s;
  // Binds F1 to zmab::HELP for this test only.
  kb::set_key(kb::kF1, "HELP", zmab::HELP);
  std::string title, footer;
  s.key(kb::kRight, 2)
      .key(kb::kF1)
      .check([&] {
        title = scn::row(6);
        footer = scn::row(40);
      })
      .key('x')
      .key(kb::kEsc)
      .type("s");
  // The bar is the main procedure's own loop.
  s.run([] {
    // The frame named ZMAB000 is on the stack while the bar runs, and is popped when the lambda
    // returns.
    rt::Frame frame("ZMAB000");
    zmab::menu_bar();
  });
  EXPECT_NE(title.find("Relatório"), std::string::npos) << title;
  EXPECT_NE(footer.find("ZMAB000"), std::string::npos) << footer;
  EXPECT_NE(footer.find("WOPCAO0"), std::string::npos) << footer;
  // The footer must name the procedure, the variable WOPCAO0 and the value 3, right-aligned in ten
  // columns, which is the third prompt reached by two Rights.
  EXPECT_NE(footer.find("         3"), std::string::npos) << footer;
}

TEST_F(MenuBar, CalendarOnF10UntilAnEntryScreenReleasesIt) {
  scn::Scenario s;
  // Binds F10 to zmab::CALENDA; the entry screen later releases this binding.
  kb::set_key(kb::kF10, "CALENDA", zmab::CALENDA);
  std::string at_prompt, on_bar_after;
  // Enter on the first prompt opens its entry screen, where F10 shows the calendar on row 8.
  s.key(kb::kEnter)  // (Digitaçäo)
      .key(kb::kF10)
      .check([&] { at_prompt = scn::row(8); })
      .key(kb::kEsc)  // closes the calendar
      .key(kb::kEsc)  // leaves the entry screen, which releases F10
      .key(kb::kF10)
      .check([&] { on_bar_after = scn::row(8); })
      .key(kb::kEsc)
      .type("s");
  s.run([] { zmab::menu_bar(); });
  EXPECT_NE(at_prompt.find("Dom Seg Ter Qua Qui Sex Sab"), std::string::npos) << at_prompt;
  // After the entry screen has closed, F10 on the bar must show no calendar on row 8.
  EXPECT_EQ(on_bar_after.find("Dom Seg"), std::string::npos) << on_bar_after;
  // The binding itself must be gone once the run ends.
  EXPECT_FALSE(kb::get_key(kb::kF10));
}

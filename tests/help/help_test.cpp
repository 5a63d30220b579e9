/*
 * Drives the F1 help routine through the scenario harness and checks the window it draws. It
 * checks which page appears for a given routine, variable and menu state, the footer line with
 * routine, line, variable and value, and that screen, colour, cursor and the F1 binding come back
 * once the window closes. Page describes each page loosely (title, body rows, a few exact lines),
 * and expect_page compares the screen with it cell by cell. Tests either call HELP directly with a
 * HotKeyCall or bind F1 through bind_help, whose saved g_call lets footer checks use the line the
 * runtime reported. Before must be built while the screen still shows the caller's state.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/menu_bar.h"
#include "base/dialogs.h"
#include "base/run_state.h"
#include "help/help.h"
#include "help/help_pages.h"
#include "runtime/console/console.h"
#include "runtime/forms/form.h"
#include "runtime/forms/picture.h"
#include "runtime/keyboard/keyboard.h"
#include "runtime/system/frames.h"
#include "runtime/system/vars.h"
#include "runtime/text/cp437.h"
#include "runtime/text/strings.h"
#include "runtime/widgets/menu.h"
#include "runtime/widgets/wait.h"
#include "support/scenario.h"

using namespace rt;
namespace kb = rt::kb;
using zmab::run;

namespace {

// Every cell inside the window except the title must carry this attribute; expect_page counts any
// cell that does not.
constexpr uint8_t kWindowAttr = 0x71;  // b/w
constexpr uint8_t kTitleAttr = 0x74;   // r/w
// Shown in both the name and the value slot of the footer when the variable is empty or three
// characters or shorter.
const std::string kNone = "Sem Definiçäo";

// What tells a page apart and what a wrong text would spoil: the title on
// the top frame line and a few lines exact. The rest of the body is held to
// its place: the rows it spans, flush with the window's left edge (or
// centred), nothing outside them.
struct Page {
  // Its width in code page 437 bytes sets how many dashes follow it on the top frame line: 69
  // minus that width.
  std::string title;                               // "" for the viewer page, which has none
  // Inclusive bounds: both ends must hold text, every row outside them must be blank, and blank
  // rows between them are allowed.
  int first_row, last_row;                         // the rows the body spans
  // Each text is padded or centred to 69 columns before the compare, so trailing spaces need not
  // be written here.
  std::vector<std::pair<int, std::string>> exact;  // (row, text from column 5)
  // Switches the placement rule from at most three leading blanks to leading and trailing blanks
  // that differ by at most one.
  bool centred = false;
};

const std::map<std::string, Page>& pages() {
  // A function-local static, so the map is built once, on first use, and shared by every test.
  static const std::map<std::string, Page> p = {
      {"general", {"Z-MAB/VUR", 8, 28, {{8, " Instrumento de Apoio a Programaçäo Físico Orçamentária"}}}},
      {"digitacao", {"Digitaçäo", 8, 16, {{8, " Permite digitar a Programaçäo Físico Orçamentária das Unidades"}}}},
      {"relatorio", {"Relatório", 8, 16, {{8, " Digitaçäo dos Mapas de Programaçäo"}}}},
      {"atualizacao", {"Atualizaçäo", 8, 8, {{8, " Gera MAB, atualizando o VUR"}}}},
      {"utilitario", {"Utilitário", 8, 15, {{8, " Acesso, BACKUP do Z-MAB/VUR e Pesquisa Procedimento"}}}},
      {"user",
       {"Usuário e Senha",
        8,
        35,
        {{8, " Controle de acesso ao Z-MAB"},
         // the rule a new user's password is made by
         {31, " A senha deverá ser composta de 5 a 7 dígitos. Exemplo: CARMO07"}}}},
      {"backup", {"BACKUP", 8, 28, {{8, " Cópia de segurança do Z-MAB"}, {28, "  O BACKUP hoje seria M050523.DBF"}}}},
      {"quantidade", {"Quantidade", 8, 8, {{8, " Digitar a Quantidade de Procedimento/SubGrupo/Complexidade"}}}},
      {"viewer", {"", 15, 21, {{15, "Você Está Visualizando o arquivo que pode ser Impresso pelo WORD."}}, true}},
  };
  return p;
}

// Dots in every cell, so anything the help draws outside its window or fails to restore shows up
// against them; expect_page looks for dots just outside the frame.
void fill_screen() {
  for (int r = 0; r < con::kRows; ++r) con::say(r, 0, std::string(80, '.'));
}

// Returns npos for an all-blank line; expect_page calls these only on lines that hold text.
size_t leading_blanks(const std::string& s) { return s.find_first_not_of(' '); }
// For "  ab " the size is 5 and the last non-blank index is 3, giving 5 - 1 - 3 = 1, while
// leading_blanks gives 2.
size_t trailing_blanks(const std::string& s) { return s.size() - 1 - s.find_last_not_of(' '); }

// The window, its page and nothing else inside the frame.
void expect_page(const std::string& name) {
  SCOPED_TRACE("page " + name);
  const Page& page = pages().at(name);
  // The frame, the title on its top line, and the window no wider than it.
  const int title_width = static_cast<int>(cp(page.title).size());
  // The frame spans columns 4 to 74, leaving 69 cells between the corners; the title starts at
  // column 5 and dashes fill the rest, e.g. 69 - 9 = 60 after Digitaçäo.
  EXPECT_EQ(scn::text_at(6, 4, 71), "┌" + page.title + repeat("─", 69 - static_cast<size_t>(title_width)) + "┐");
  EXPECT_EQ(scn::text_at(39, 4, 71), "└" + repeat("─", 69) + "┘");
  for (int c = 5; c < 5 + title_width; ++c) EXPECT_EQ(scn::attr_at(6, c), kTitleAttr) << "title col " << c;
  // The dots from fill_screen must still be there just outside the frame.
  EXPECT_EQ(scn::text_at(5, 4, 3), "...") << "nothing above the window";
  EXPECT_EQ(scn::text_at(6, 3, 1) + scn::text_at(6, 75, 1), "..") << "nothing beside the window";
  int wrong_attrs = 0;
  std::string first_wrong;
  // The post-increment compares the old count, so first_wrong is set only for the first cell that
  // is off colour, and the whole window fails with a single message.
  for (int r = 6; r <= 39; ++r)
    for (int c = 4; c <= 74; ++c) {
      const bool title = r == 6 && c >= 5 && c < 5 + title_width;
      if (!title && scn::attr_at(r, c) != kWindowAttr && wrong_attrs++ == 0)
        first_wrong = "row " + std::to_string(r) + " col " + std::to_string(c);
    }
  EXPECT_EQ(wrong_attrs, 0) << "cells out of the window's colour, the first at " << first_wrong;
  // The body: its rows, their place, and the lines that must be exact.
  for (int r = 7; r <= 38; ++r) {
    SCOPED_TRACE("row " + std::to_string(r));
    EXPECT_EQ(scn::text_at(r, 4, 1) + scn::text_at(r, 74, 1), "││");
    const std::string line = scn::text_at(r, 5, 69);
    const bool blank = line.find_first_not_of(' ') == std::string::npos;
    // Rows outside the body's span must be empty, so text that is drawn too low or too high fails
    // here.
    if (r < page.first_row || r > page.last_row) {
      EXPECT_TRUE(blank) << line;
      continue;
    }
    if (blank) {
      // A blank row inside the span passes, but not at its first or last row, which pins the span
      // exactly.
      EXPECT_TRUE(r != page.first_row && r != page.last_row) << "the body's first and last rows hold text";
      continue;
    }
    if (page.centred) {
      // A difference of one is allowed because an odd leftover cannot be split evenly on both
      // sides.
      EXPECT_LE(std::abs(static_cast<int>(leading_blanks(line)) - static_cast<int>(trailing_blanks(line))), 1)
          << "centred: " << line;
    } else {
      // Up to three leading blanks pass, which covers exact lines such as the backup one that
      // begin with two spaces.
      EXPECT_LE(leading_blanks(line), 3u) << "flush with the window's left edge: " << line;
    }
  }
  for (const auto& [r, text] : page.exact) {
    // The expected line is built in code page 437 so that the widths are right, then converted to
    // UTF-8 to match what text_at returns.
    const std::string expected = page.centred ? center(cp(text), 69) : pad_right(cp(text), 69);
    EXPECT_EQ(scn::text_at(r, 5, 69), utf8(expected)) << "row " << r;
  }
}

// Checks footer row 40: routine at column 6, line right-aligned in ten columns at 21, variable
// name at 35 and its value at 50, with the first six columns still dots.
void expect_footer(const std::string& routine, int line, const std::string& name, const std::string& value) {
  EXPECT_EQ(scn::text_at(40, 0, 6), "......");
  EXPECT_EQ(scn::text_at(40, 6, static_cast<int>(routine.size())), routine);
  EXPECT_EQ(scn::text_at(40, 21, 10), pic::str(line, 10));
  EXPECT_EQ(scn::text_at(40, 35, static_cast<int>(cp(name).size())), name);
  EXPECT_EQ(scn::text_at(40, 50, static_cast<int>(cp(value).size())), value);
  EXPECT_EQ(scn::attr_at(40, 6), kWindowAttr);
  EXPECT_EQ(scn::attr_at(40, 35), kWindowAttr);
}

// What must be back once the window closes.
struct Before {
  // The default member initialisers capture the whole screen, colour and cursor when the object is
  // built, so it must be built before F1; tests that need mid-scenario state use std::optional and
  // emplace it in a check.
  std::string screen = con::save(0, 0, con::rows() - 1, con::cols() - 1);
  std::string color = con::color();
  int row = con::cursor_row();
  int col = con::cursor_col();
  void expect_restored(const std::string& what) const {
    EXPECT_EQ(con::save(0, 0, con::rows() - 1, con::cols() - 1), screen) << what << "\n" << scn::screen();
    EXPECT_EQ(con::color(), color) << what;
    EXPECT_EQ(con::cursor_row(), row) << what;
    EXPECT_EQ(con::cursor_col(), col) << what;
  }
};

// F1 bound as the run binds it, with the call kept for the footer checks.
kb::HotKeyCall g_call;
// Each F1 records its call before running HELP, so footer checks compare with the line the runtime
// put in the call instead of a fixed number.
void bind_help() {
  kb::set_key(kb::kF1, "HELP", [](const kb::HotKeyCall& call) {
    g_call = call;
    return zmab::HELP(call);
  });
}

}  // namespace

TEST(Help, PagesByVariableAndRoutine) {
  struct Case {
    const char* what;
    std::string routine, variable;
    int wopcao0, wopcao5;
    std::string page;
  } cases[] = {
      {"menu bar on (Digitaçäo)", "ZMAB000", "WOPCAO0", 1, 0, "digitacao"},
      {"menu bar on (ELETIVA FEDERAL e FAEC)", "ZMAB000", "WOPCAO0", 2, 0, "general"},
      {"menu bar on (Relatório)", "ZMAB000", "WOPCAO0", 3, 0, "relatorio"},
      {"menu bar on (Atualizaçäo)", "ZMAB000", "WOPCAO0", 4, 0, "atualizacao"},
      {"menu bar on (Utilitário)", "ZMAB000", "WOPCAO0", 5, 0, "utilitario"},
      {"utility menu on Usuário/Senha", "ZMAB000", "WOPCAO5", 5, 1, "user"},
      {"utility menu on BACKUP", "ZMAB000", "WOPCAO5", 5, 2, "backup"},
      {"utility menu, no option", "ZMAB000", "WOPCAO5", 5, 0, "general"},
      {"report menu", "ZMAB000", "WOPCAO30", 3, 0, "general"},
      {"output prompt", "REL100", "WPRN", 3, 0, "general"},
      {"quantity cell of the programme grid", "DIGMAB", "VQTDPRG[12]", 1, 0, "quantidade"},
      {"quantity cell of the elective grid", "DIGFEC", "VQTDPRG[300]", 2, 0, "quantidade"},
      {"code cell", "DIGMAB", "VCODPA[12]", 1, 0, "general"},
      {"report viewer", "TELA", "", 3, 0, "viewer"},
      {"a routine whose name begins with TELA", "TELAREL", "", 3, 0, "viewer"},
      {"the variable decides before the routine", "TELA", "VQTDPRG[1]", 3, 0, "quantidade"},
      {"yes/no question", "CONF", "WCONF", 1, 1, "general"},
      {"a wait", "ZMAB000", "", 5, 2, "general"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    scn::Scenario s;
    run().WOPCAO0 = c.wopcao0;
    run().WOPCAO5 = c.wopcao5;
    fill_screen();
    con::set_color("gr+/n,w/r");
    con::set_cursor(12, 34);
    kb::set_key(kb::kF1, "HELP", zmab::HELP);
    const Before before;
    // Runs while HELP waits for its closing key: the page is drawn, F1 is unbound, and the
    // caller's colour is still set.
    s.check([&] {
      expect_page(c.page);
      EXPECT_FALSE(kb::get_key(kb::kF1)) << "F1 released while the window is open";
      EXPECT_EQ(con::color(), before.color) << "the caller's colour while it waits";
    });
    // A single key closes the window; keys_left of zero then shows HELP read exactly that one.
    s.key('x');
    s.run([&] { EXPECT_TRUE(zmab::HELP(kb::HotKeyCall{c.routine, 77, c.variable})); });
    EXPECT_EQ(s.keys_left(), 0u);
    before.expect_restored(c.what);
    // After the window closes, F1 is bound to HELP again.
    EXPECT_EQ(kb::get_key(kb::kF1).name, "HELP");
  }
}

// ABC is defined yet shows kNone, so it is the length of the name, not whether the variable
// exists, that decides; numeric values are right-aligned in ten columns.
TEST(Help, FooterNamesTheVariableOnlyWhenLongerThanThreeCharacters) {
  struct Case {
    std::string variable;
    std::string name_shown, value_shown;
  } cases[] = {
      {"", kNone, kNone},
      {"ABC", kNone, kNone},
      {"WPRN", "WPRN", "T"},
      {"WOPCAO30", "WOPCAO30", "         2"},
  };
  for (const auto& c : cases) {
    scn::Scenario s;
    run().WOPCAO30 = 2;
    vars::define("WPRN", [] { return std::string("T"); });
    vars::define("ABC", [] { return std::string("never shown"); });
    fill_screen();
    s.check([&] {
      expect_footer("REL100", 1234, c.name_shown, c.value_shown);
      EXPECT_EQ(scn::text_at(40, 21, 10), "      1234");
    });
    s.key(kb::kEsc);
    s.run([&] { zmab::HELP(kb::HotKeyCall{"REL100", 1234, c.variable}); });
  }
}

// Real menus with F1 bound, with the light bar moved to each option in turn, so the page follows
// the option under the bar.
TEST(Help, MenuBarOptionUnderTheLightBar) {
  struct Case {
    int option;
    std::string page;
  } cases[] = {{3, "relatorio"}, {2, "general"}, {5, "utilitario"}, {1, "digitacao"}, {4, "atualizacao"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    scn::Scenario s;
    fill_screen();
    con::set_color("b/w,r/w,bg,,b/w");
    bind_help();
    std::vector<ui::MenuPrompt> prompts;
    int col = 1;
    // Each prompt starts two columns after the previous one ends, measured in code page 437 bytes.
    for (const char* t : {"(Digitaçäo)", "(ELETIVA FEDERAL e FAEC)", "(Relatório)", "(Atualizaçäo)", "(Utilitário)"}) {
      prompts.push_back({1, col, cp(t), {}});
      col += static_cast<int>(cp(t).size()) + 2;
    }
    std::optional<Before> before;
    // Right is pressed option - 1 times from the first option; Before is taken after the move, so
    // the restore check compares with the menu as highlighted.
    s.key(kb::kRight, c.option - 1).check([&] { before.emplace(); }).key(kb::kF1);
    s.check([&] {
      expect_page(c.page);
      expect_footer("ZMAB000", g_call.line, "WOPCAO0", "         " + std::to_string(c.option));
      EXPECT_GT(g_call.line, 0);
    });
    // x closes the help, which must leave the highlighted menu untouched, and Esc then leaves the
    // menu.
    s.key('x').check([&] { before->expect_restored(c.page); }).key(kb::kEsc);
    s.run([&] {
      rt::Frame frame("ZMAB000");
      ui::menu(prompts, run().WOPCAO0, "WOPCAO0");
    });
    EXPECT_EQ(s.keys_left(), 0u);
    EXPECT_EQ(g_call.routine, "ZMAB000");
  }
}

// Three F1 presses at three nested menus record one line each; the set of three different numbers
// shows that each wait reports its own line.
TEST(Help, EachWaitOfTheMenusShowsItsOwnLine) {
  scn::Scenario s;
  fill_screen();
  bind_help();
  std::map<std::string, int> lines;  // by the menu's variable
  auto footer = [&](const std::string& variable, const std::string& option) {
    return [&, variable, option] {
      expect_footer("ZMAB000", g_call.line, variable, "         " + option);
      lines[variable] = g_call.line;
    };
  };
  // Right four times puts the bar on the fifth option, which the footer then shows as 5.
  s.key(kb::kRight, 4).key(kb::kF1).check(footer("WOPCAO0", "5")).key('x');
  s.key(kb::kEnter).key(kb::kDown).key(kb::kF1).check(footer("WOPCAO5", "2")).key('x').key(kb::kEsc);
  s.key(kb::kLeft, 2).key(kb::kEnter).key(kb::kF1).check(footer("WOPCAO30", "1")).key('x').key(kb::kEsc);
  // Esc leaves the menu bar and S answers what follows; keys_left of zero then shows every key was
  // used.
  s.key(kb::kEsc).type("S");
  s.run([] {
    rt::Frame frame("ZMAB000");
    zmab::menu_bar();
  });
  EXPECT_EQ(s.keys_left(), 0u);
  ASSERT_EQ(lines.size(), 3u);
  std::set<int> numbers;
  for (const auto& [variable, line] : lines) {
    EXPECT_GT(line, 0) << variable;
    numbers.insert(line);
  }
  EXPECT_EQ(numbers.size(), 3u) << "the menu bar, the utility menu and the report menu told apart";
}

TEST(Help, UtilityMenuBackupPageNamesTodaysCopy) {
  // The scenario clock's date, which the backup name below is built from.
  scn::Scenario s;  // 5 May 2023
  fill_screen();
  bind_help();
  std::vector<ui::MenuPrompt> prompts = {{5, 49, cp("Usuário/Senha"), {}}, {7, 49, "BACKUP       ", {}}};
  s.key(kb::kDown).key(kb::kF1).check([] {
    expect_page("backup");
    expect_footer("ZMAB000", g_call.line, "WOPCAO5", "         2");
    // The exact line of the backup page, with today's file name.
    EXPECT_EQ(scn::text_at(28, 5, 33), "  O BACKUP hoje seria M050523.DBF");
  });
  // A second F1 closes the user page rather than opening another one, and Esc then leaves the
  // menu.
  s.key(kb::kUp).key(kb::kUp).key(kb::kF1).check([] { expect_page("user"); }).key(kb::kF1).key(kb::kEsc);
  s.run([&] {
    rt::Frame frame("ZMAB000");
    ui::menu(prompts, run().WOPCAO5, "WOPCAO5");
  });
  EXPECT_EQ(s.keys_left(), 0u);
}

// The name is M followed by the two-digit day, month and year, then .DBF; e.g. 29 Feb 2024 gives
// M290224.DBF.
TEST(Help, BackupNameFromTheDate) {
  struct Case {
    int y, m, d;
    const char* name;
  } cases[] = {{2023, 5, 5, "M050523.DBF"},
               {1999, 12, 31, "M311299.DBF"},
               {2000, 1, 1, "M010100.DBF"},
               {2024, 2, 29, "M290224.DBF"}};
  for (const auto& c : cases) {
    EXPECT_EQ(zmab::help::backup_file_name(Date::from_ymd(c.y, c.m, c.d)), c.name);
    scn::Scenario s;
    // Set to the last second of the day; the name shown still follows that date.
    s.clock.set(Date::from_ymd(c.y, c.m, c.d), 23, 59, 59);
    run().WOPCAO5 = 2;
    // The name starts at column 27 of row 28, after the 22 characters of "  O BACKUP hoje seria "
    // that begin at column 5.
    s.check([&] { EXPECT_EQ(scn::text_at(28, 27, 11), c.name); }).key(' ');
    s.run([] { zmab::HELP(kb::HotKeyCall{"ZMAB000", 1, "WOPCAO5"}); });
  }
}

TEST(Help, QuantityCellAndCodeCellOfAGrid) {
  for (const char* routine : {"DIGMAB", "DIGFEC"}) {
    SCOPED_TRACE(routine);
    scn::Scenario s;
    fill_screen();
    con::set_color("w/b,n/w");
    bind_help();
    std::string code = "0301010072";
    double qty = 150;
    // The footer shows the raw stored code, not the form's picture layout.
    forms::get(20, 2, "VCODPA[12]", &code, "@R 999999999-9");
    forms::get(20, 20, "VQTDPRG[12]", &qty, "99999999");
    std::optional<Before> before;
    s.check([&] { before.emplace(); }).key(kb::kF1).check([&] {
      expect_page("general");
      expect_footer(routine, g_call.line, "VCODPA[12]", "0301010072");
    });
    s.key('x').check([&] { before->expect_restored("code cell"); });
    s.key(kb::kDown).check([&] { before.emplace(); }).key(kb::kF1).check([&] {
      expect_page("quantidade");
      expect_footer(routine, g_call.line, "VQTDPRG[12]", "       150");
      EXPECT_EQ(*forms::field_value("VQTDPRG[12]"), "       150");
    });
    // F1 pressed again closes the window and puts back the screen of the form that was open.
    s.key(kb::kF1).check([&] { before->expect_restored("quantity cell"); });
    s.key(kb::kEsc);
    s.run([&] {
      rt::Frame frame(routine);
      forms::read();
    });
    EXPECT_EQ(s.keys_left(), 0u);
    EXPECT_EQ(g_call.routine, routine);
    // The last call came from the quantity cell, the one where F1 was last pressed.
    EXPECT_EQ(g_call.variable, "VQTDPRG[12]");
  }
}

TEST(Help, ReportViewerPageWithoutAVariable) {
  scn::Scenario s;
  fill_screen();
  bind_help();
  con::set_cursor(30, 0);
  int key = 0;
  s.key(kb::kF1).check([] {
    expect_page("viewer");
    expect_footer("TELA", g_call.line, kNone, kNone);
  });
  s.key(kb::kEnter).key('q');
  s.run([&] {
    rt::Frame frame("TELA");
    key = ui::wait_key();
  });
  // Enter closes the help and is used up by it, so wait_key returns the q that follows.
  EXPECT_EQ(key, 'q') << "the key that closed the help went no further";
}

TEST(Help, YesNoQuestionShowsItsAnswerField) {
  scn::Scenario s;
  fill_screen();
  con::set_color("b/w,r/w,bg,,b/w");
  bind_help();
  std::string answer;
  std::optional<Before> before;
  s.check([&] { before.emplace(); }).key(kb::kF1).check([] {
    expect_page("general");
    expect_footer("CONF", g_call.line, "WCONF", " ");
    // What the footer's value slot shows for the question's answer field.
    EXPECT_EQ(scn::text_at(40, 50, 2), " .");
  });
  // F10 closes the window; then s answers the question, and CONF returns it as S.
  s.key(kb::kF10).check([&] { before->expect_restored("question"); }).type("s");
  s.run([&] {
    rt::Frame frame("ZMAB000");
    answer = zmab::CONF("Sair do ZMAB-VUR");
  });
  EXPECT_EQ(answer, "S");
  EXPECT_EQ(s.keys_left(), 0u);
}

// F1, F10 and any other key each close the window; F10 is bound to another routine, yet its flag
// stays false, so no hot key runs inside the help's wait.
TEST(Help, F1AgainClosesTheWindowAndTheNextF1OpensIt) {
  scn::Scenario s;
  fill_screen();
  bind_help();
  bool calendar = false;
  kb::set_key(kb::kF10, "CALENDA", [&](const kb::HotKeyCall&) { return calendar = true; });
  con::set_cursor(30, 0);
  std::optional<Before> before;
  int opened = 0;
  auto open_check = [&] {
    ++opened;
    expect_page("general");
    EXPECT_FALSE(kb::get_key(kb::kF1));
  };
  s.check([&] { before.emplace(); });
  s.key(kb::kF1).check(open_check).key(kb::kF1).check([&] {
    before->expect_restored("after F1 closed it");
    EXPECT_EQ(kb::get_key(kb::kF1).name, "HELP");
  });
  s.key(kb::kF1).check(open_check).key(kb::kF10).check([&] { before->expect_restored("after F10 closed it"); });
  // z closes the third window and q reaches wait_key.
  s.key(kb::kF1).check(open_check).key('z').key('q');
  int key = 0;
  s.run([&] {
    rt::Frame frame("ZMAB000");
    key = ui::wait_key();
  });
  EXPECT_EQ(opened, 3);
  EXPECT_FALSE(calendar) << "no hot key runs in the help's wait";
  EXPECT_EQ(key, 'q');
  EXPECT_EQ(kb::get_key(kb::kF1).name, "HELP");
}

// Even when HELP is called directly with nothing bound to F1, it leaves F1 bound to HELP on the
// way out.
TEST(Help, CalledWithoutABindingStillLeavesF1OnHelp) {
  scn::Scenario s;
  s.key(' ');
  s.run([] { zmab::HELP(kb::HotKeyCall{"ZMAB000", 1, ""}); });
  EXPECT_EQ(kb::get_key(kb::kF1).name, "HELP");
}

/*
 * Runs the main menu bar and its two submenus, and sends each choice to the entry, report, export
 * and user screens. Every menu is built from prompts whose hint text is produced on demand through
 * UDF. rt::ui::menu is given a RunState option field and its name, and returns the chosen
 * position, or 0 when none was taken. Around each screen the whole screen is saved to a RunState
 * field (WTELM1, WTELM2 or WTELM5) and put back afterwards, so the called screens can draw freely.
 */
#include "app/menu_bar.h"

#include <vector>

#include "base/dialogs.h"
#include "base/run_state.h"
#include "entry/entry.h"
#include "export/export.h"
#include "reports/reports.h"
#include "runtime/console/console.h"
#include "runtime/keyboard/keyboard.h"
#include "runtime/system/frames.h"
#include "runtime/system/vars.h"
#include "runtime/text/cp437.h"
#include "runtime/text/strings.h"
#include "runtime/widgets/menu.h"
#include "users/user_registry.h"

namespace zmab {
namespace con = rt::con;
using namespace rt::literals;

namespace {

// The hint is captured by value, so the prompt stays valid after the caller's string is gone. UDF
// runs each time the menu asks for the hint.
rt::ui::MenuPrompt prompt(int row, int col, std::string text, const std::string& hint) {
  return {row, col, std::move(text), [hint] { return UDF(hint); }};
}

std::string whole_screen() { return con::save(0, 0, con::rows() - 1, con::cols() - 1); }
void put_whole_screen(const std::string& s) { con::restore(0, 0, con::rows() - 1, con::cols() - 1, s); }

void report_menu() {
  RunState& w = run();
  while (true) {
    con::set_color("b/w,r/w,bg,,b/w");
    // Saved anew on each pass, before the box is drawn, so the screen restored after a report is
    // the one without the submenu.
    w.WTELM2 = whole_screen();
    SOMBRA(3, 12, 7, 49);
    std::vector<rt::ui::MenuPrompt> prompts = {
        prompt(4, 13, "100-MAB-Digitaçäo Realizada no Z-MAB"_cp, "Digitaçäo Realizada."_cp),
        prompt(6, 13, "200-MAB-Completa" + rt::blanks(20), "Programaçäo Físico Orçamentária Completa"_cp),
    };
    int choice = rt::ui::menu(prompts, w.WOPCAO30, "WOPCAO30");
    rt::note_line();
    w.WMOSTRA = 0;
    // 0 means no item was chosen: the screen is restored and control goes back to the bar.
    if (choice == 0) {
      put_whole_screen(w.WTELM2);
      return;
    }
    if (choice == 1) REL100("100");
    if (choice == 2) REL200("200");
    put_whole_screen(w.WTELM2);
  }
}

void utility_menu() {
  RunState& w = run();
  while (true) {
    con::set_color("b/w,r/w,bg,,b/w");
    SOMBRA(4, 48, 8, 70);
    std::vector<rt::ui::MenuPrompt> prompts = {
        prompt(5, 49, "Usuário/Senha"_cp, "Cadastra Usuário e Senha"_cp),
        prompt(7, 49, "BACKUP" + rt::blanks(7), "Gera Cópia de Segurança"_cp),
    };
    int choice = rt::ui::menu(prompts, w.WOPCAO5, "WOPCAO5");
    rt::note_line();
    // Rows 4 to 42 are kept after the choice so that the user screen can be wiped by restoring
    // them. The BACKUP choice only shows a message and loops.
    w.WTELM5 = con::save(4, 0, 42, 79);
    if (choice == 1) {
      CADUSU();
      con::restore(4, 0, 42, 79, w.WTELM5);
    } else if (choice == 2) {
      MSG("O BACKUP deve ser feito no vur: menu OPERADOR/BACKUP DE ARQUIVOS.");
    } else {
      return;
    }
  }
}

// The back-up warning and its question; true when the user confirms.
bool update_confirmed() {
  RunState& w = run();
  // Shares WTELM5 with utility_menu. Only a refusal restores it; on confirmation the export draws
  // over this screen and menu_bar restores WTELM1 afterwards.
  w.WTELM5 = whole_screen();
  con::clear(3, 0, 40, 79);
  const std::pair<int, const char*> lines[] = {
      {12, "* * * * * * *       A t e n ç ä o       * * * * * * *"},
      {18, "Antes de executar a Atualizaçäo, faça primeiramente"},
      {20, "o BACKUP do VUR em Operador/BACKUP DE ARQUIVOS em C:."},
      {22, "Caso a atualizaçäo näo finalize com a mensagem"},
      {24, "(Carga no VUR realizada), o BACKUP do VUR devera ser"},
      {26, "restaurado."},
  };
  for (const auto& [row, text] : lines) con::say(row, 0, rt::center(rt::cp(text), 78));
  // Only the answer "S" counts as confirmation.
  if (CONF("Confirma a Execuçäo da Atualizaçäo"_cp) == "S") return true;
  put_whole_screen(w.WTELM5);
  return false;
}

}  // namespace

void menu_bar() {
  RunState& w = run();
  // Registers the three option fields under the names the menus are given, each shown through
  // show_number.
  rt::vars::define("WOPCAO0", [] { return rt::vars::show_number(run().WOPCAO0); });
  rt::vars::define("WOPCAO30", [] { return rt::vars::show_number(run().WOPCAO30); });
  rt::vars::define("WOPCAO5", [] { return rt::vars::show_number(run().WOPCAO5); });
  const std::vector<rt::ui::MenuPrompt> bar = {
      prompt(1, 1, "(Digitaçäo)"_cp, "Digitar Procedimentos nas Unidades"),
      prompt(1, 14, "(ELETIVA FEDERAL e FAEC)", "Digitar Procedimentos de CIRURGIA ELETIVA FEDERAL"),
      prompt(1, 40, "(Relatório)"_cp, "Emite Relatórios"_cp),
      prompt(1, 53, "(Atualizaçäo)"_cp, "Atualiza a MAB das Unidades no VUR com a digitaçäo feita no Z-MAB"_cp),
      prompt(1, 68, "(Utilitário)"_cp, "Cadastra Usuário/Senha, BACKUP"_cp),
  };
  while (true) {
    con::set_color("b/g,b/w,g,,b/w");
    con::clear(41, 0, 41, 79);
    con::set_color("b/w,r/w,bg,,b/w");
    // The bar colour is kept in WCOR42 before the menu runs.
    w.WCOR42 = con::color();
    con::clear(1, 0, 1, 79);
    con::clear(42, 0, 42, 79);
    con::say(42, 0, "Mensagem->");
    int choice = rt::ui::menu(bar, w.WOPCAO0, "WOPCAO0");
    // The chosen screen runs from here: its call lines end with this line.
    rt::note_line();
    // Taken after the menu has closed, and restored once the chosen screen returns.
    w.WTELM1 = whole_screen();
    switch (choice) {
      case 0:
        // Leaving needs the answer "S"; any other answer shows the bar again.
        if (CONF("Sair do ZMAB-VUR") == "S") return;
        break;
      case 1: DIGMAB(); break;
      case 2: DIGFEC(); break;
      case 3: report_menu(); break;
      case 4:
        // On refusal the screen is already restored, so continue skips the restore below and the
        // export does not run.
        if (!update_confirmed()) continue;
        EXPVUR();
        break;
      case 5: utility_menu(); break;
      default: break;
    }
    put_whole_screen(w.WTELM1);
  }
}

}  // namespace zmab

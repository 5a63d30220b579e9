/*
 * Keeps the user registry. CADUSU() opens the tables and browses USU with DBTABUSU() as the user
 * routine, where typed characters build a search text sought in the current order. Del deletes
 * after confirmation, while Enter changes and Ins adds a user through user_form(). The form edits
 * namespace-level variables that its validations, CALDIGCPF() and FNMEUSO(), also read. After the
 * read the password is taken twice, and save_user() writes the record found by CPF.
 */
#include "users/cadusu.h"

#include "data/catalog.h"
#include "data/keys.h"
#include "data/locks.h"
#include "data/lookup.h"
#include "runtime/console/console.h"
#include "runtime/forms/form.h"
#include "runtime/keyboard/keyboard.h"
#include "runtime/system/clock.h"
#include "runtime/system/frames.h"
#include "runtime/table/db.h"
#include "runtime/text/cp437.h"
#include "runtime/text/strings.h"
#include "runtime/widgets/browser.h"
#include "runtime/widgets/table_rows.h"
#include "shell/dialogs.h"
#include "shell/screens.h"
#include "shell/state.h"
#include "users/codigo.h"

namespace zmab {
namespace con = rt::con;
namespace db = rt::db;
namespace kb = rt::kb;
using namespace rt::literals;

namespace {

std::string g_search;  // the registry's own search text

// The form's variables.
std::string WNMEFNC, WNMEUSO, WNMRTLF, WNMRCPF;
double WNIVACE = 0, WCODMNC = 0;
// Set by user_form(); when true, FNMEUSO() accepts a user name already in the table.
bool WALTERA = false;

std::string whole_screen() { return con::save(0, 0, con::rows() - 1, con::cols() - 1); }
void put_whole_screen(const std::string& s) { con::restore(0, 0, con::rows() - 1, con::cols() - 1, s); }

char key_character(int key) { return rt::upper_char(static_cast<char>(kb::key_char(key))); }

bool searchable(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == ' '; }

void draw_search_line() { con::say(42, 10, "Nome:" + rt::pad_right(g_search, 67)); }

// When the text is not found, the row before the search comes back, so a failed search leaves the
// browse where it was.
void seek_search(long back_to) {
  db::seek(g_search);
  if (!db::found()) db::go_to(back_to);
}

void select_users() {
  db::select("USU");
  FLOCK_REDE();
}

// One blind password entry of the form. Returns false on Esc.
bool password_entry(int row, int col, std::string& pw, bool first) {
  pw.clear();
  while (true) {
    con::say(row, col + static_cast<int>(pw.size()), " ");
    con::say(row, col, std::string(pw.size(), '*'));
    const int k = kb::inkey(0);
    // The first entry takes at most 8 characters; at 8 only the Backspace keys are acted on.
    if (first && pw.size() == 8) {
      if ((k == kb::kBackspace || k == kb::kCtrlBackspace)) pw.pop_back();
      continue;
    }
    if (k == kb::kBackspace || k == kb::kCtrlBackspace || k == kb::kLeft) {
      if (!pw.empty()) pw.pop_back();
      continue;
    }
    if (k == kb::kEnter || k == kb::kUp) return true;
    if (k == kb::kEsc) return false;
    const char c = key_character(k);
    // Only blanks, digits and capital letters are kept, since key_character() upper-cases letters;
    // the second entry ends by itself at 23 characters.
    if (c == ' ' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) {
      pw.push_back(c);
      if (!first && pw.size() == 23) return true;
    }
  }
}

void load_form() {
  // Fields are padded to their widths in the form; the values come from the current USU record.
  WNMEFNC = rt::pad_right(db::str("NMEFNC"), 30);
  WNMEUSO = rt::pad_right(db::str("NMEUSO"), 15);
  WNMRTLF = db::str("NMRTLF");
  WNIVACE = db::num("NIVACE");
  WCODMNC = db::num("CODMNC");
  WNMRCPF = rt::pad_right(db::str("NMRCPF"), 11);
}

// The CPF decides the record. Order 2 is sought with it: a missing CPF is appended with an
// inclusion date, and a found one gets a change date.
void save_user(const std::string& password) {
  RunState& w = run();
  select_users();
  db::set_order(2);
  db::seek(WNMRCPF);
  if (!db::found()) {
    db::append_blank();
    db::put_date("DATINC", rt::today());
  } else {
    db::put_date("DATALT", rt::today());
  }
  db::put_str("NMEFNC", WNMEFNC);
  db::put_str("NMEUSO", WNMEUSO);
  db::put_str("SNHUSU", CODIGO(password, "C"));
  db::put_num("NIVACE", WNIVACE);
  db::put_num("CODMNC", WCODMNC);
  db::put_str("NMRCPF", WNMRCPF);
  db::put_str("NMRTLF", WNMRTLF);
  db::put_str("NMEUSU", w.WNMEUSU);
  db::put_str("VERSAO", w.WVERSAO);
  db::commit_all();
}

// The user form; the browser's answer.
int user_form(bool change) {
  const std::string screen = whole_screen();
  select_users();
  WALTERA = change;
  if (!change) {
    // For an addition, the form is loaded from the record that a seek of 30 blanks in order 1
    // lands on.
    db::set_order(1);
    db::go_top();
    db::seek(rt::blanks(30));
  }
  load_form();
  con::set_color("w/bg+,,,,b/w");
  con::clear(20, 7, 39, 72);
  con::frame(20, 7, 39, 72);
  kb::set_key(kb::kF2, "FVERTAB", FVERTAB);
  con::show_cursor(true);
  con::say(22, 9, "Nome Completo:");
  rt::forms::get(22, 24, "WNMEFNC", &WNMEFNC, "@!", [] { return !rt::is_blank(WNMEFNC); },
                 [] { return DICA("Nome Completo do Funcionário"_cp); });
  con::say(24, 9, "Usuário:"_cp);
  rt::forms::get(24, 18, "WNMEUSO", &WNMEUSO, "@!", FNMEUSO, [] { return DICA("Nome de Usuário"_cp); });
  con::say(26, 9, "Telefone:");
  rt::forms::get(26, 19, "WNMRTLF", &WNMRTLF, "@!", {}, [] { return DICA("Telefones para Contato"); });
  con::say(28, 9, "Nível de Acesso:"_cp);
  rt::forms::get(28, 26, "WNIVACE", &WNIVACE, "9", [] { return WNIVACE >= 1 && WNIVACE <= 3; },
                 [] { return DICA("Nível de Acesso ao Z-MAB"_cp); });
  con::say(28, 28, "1-Secretaria 2-MIDAR 3-Municipio");
  con::say(32, 9, "CPF:");
  rt::forms::get(32, 14, "WNMRCPF", &WNMRCPF, "@R 999.999.999-99",
                 [] {
                   // A blank CPF is accepted only when the field is left with Up.
                   if (rt::is_blank(WNMRCPF)) return kb::last_key() == kb::kUp;
                   return CALDIGCPF(WNMRCPF);
                 },
                 [] { return DICA("Número do CPF"_cp); });
  rt::forms::read();
  kb::clear_key(kb::kF2);
  if (kb::last_key() == kb::kEsc) {
    con::set_color("gr+/g");
    put_whole_screen(screen);
    return rt::ui::kGoOn;
  }
  // Fields a key that ends the whole read skipped are checked here: nothing
  // unchecked is ever stored.
  bool complete = !rt::is_blank(WNMEFNC) && WNIVACE >= 1 && WNIVACE <= 3 && !rt::is_blank(WNMRCPF);
  if (complete) complete = FNMEUSO() && CALDIGCPF(WNMRCPF);
  // Repeats the two entries while they differ or the first has fewer than 4 characters. Esc in
  // either entry, or any answer but S to the confirmation, ends without saving.
  while (complete) {
    con::say(34, 9, "Senha:");
    con::say(34, 16, rt::blanks(9));
    for (int r : {36, 35, 37}) con::say(r, 9, rt::blanks(40));
    con::say(35, 16, "-------");
    std::string first, again;
    if (!password_entry(34, 16, first, true)) break;
    con::say(36, 9, "Repita a Senha:");
    con::say(37, 25, "-------");
    if (!password_entry(36, 25, again, false)) break;
    if (first != again || first.size() < 4) {
      MSG("Senha difere da anterior, redigitar SENHA.");
      continue;
    }
    if (CONF("Confirma Senha") == "S") save_user(first);
    break;
  }
  con::set_color("gr+/g");
  put_whole_screen(screen);
  // Esc and Enter are queued as typed keys for the reads that follow.
  kb::keyboard(std::string{static_cast<char>(kb::kEsc), static_cast<char>(kb::kEnter)});
  draw_search_line();
  return rt::ui::kGoOn;
}

}  // namespace

// The first check digit uses weights 10 down to 2 over the first nine digits. The second uses
// weights 11 down to 2 over those nine and the first check digit. Each is 11 minus the sum mod 11,
// or 0 when that gives 10 or 11. For 111444777 the sums are 162 and 204, giving 35. Non-digits
// count as 0.
std::string cpf_check_digits(const std::string& digits) {
  auto digit = [&](size_t i) { return i < digits.size() && digits[i] >= '0' && digits[i] <= '9' ? digits[i] - '0' : 0; };
  int sum = 0;
  for (size_t i = 0; i < 9; ++i) sum += digit(i) * static_cast<int>(10 - i);
  int d1 = 11 - sum % 11;
  if (d1 >= 10) d1 = 0;
  sum = 0;
  for (size_t i = 0; i < 10; ++i) sum += (i == 9 ? d1 : digit(i)) * static_cast<int>(11 - i);
  int d2 = 11 - sum % 11;
  if (d2 >= 10) d2 = 0;
  return std::to_string(d1) + std::to_string(d2);
}

// Pads the CPF to 11 characters and rejects it when characters 10 and 11 are not its check digits.
// It then rejects a CPF stored for a different user name; the current name is padded to the stored
// field's width before comparing.
bool CALDIGCPF(const std::string& cpf_in) {
  const std::string cpf = rt::pad_right(cpf_in, 11);
  if (cpf.substr(9, 2) != cpf_check_digits(cpf)) {
    MSG("CPF Inválido"_cp);
    return false;
  }
  select_users();
  db::set_order(2);
  db::seek(cpf);
  if (db::found() && db::str("NMEUSO") != rt::pad_right(WNMEUSO, db::str("NMEUSO").size())) {
    MSG("CPF já Cadastrado em outro Usuário/Senha."_cp);
    return false;
  }
  return true;
}

// Rejects a blank name, a name already in order 3 unless a change is being made, and a name with a
// blank inside it.
bool FNMEUSO() {
  if (rt::is_blank(WNMEUSO)) return false;
  select_users();
  db::set_order(3);
  db::seek(WNMEUSO);
  if (db::found() && !WALTERA) {
    MSG("Escolha outro nome de Usuário."_cp);
    return false;
  }
  if (rt::trim(WNMEUSO).find(' ') != std::string::npos) {
    MSG("Nome do Usuário sem espaço."_cp);
    return false;
  }
  return true;
}

// Non-exception modes only redraw the search line. Esc ends the browse. Enter and Ins open the
// form, but a user at level 3 ends the browse instead. Searchable characters and Backspace change
// the search and ask for a repaint, and Del deletes.
int DBTABUSU(int mode, int /*column*/) {
  RunState& w = run();
  if (mode != rt::ui::kException) {
    draw_search_line();
    return rt::ui::kGoOn;
  }
  const int key = kb::last_key();
  if (key == kb::kEsc) {
    g_search.clear();
    con::set_color("w/bg+,,,,n/gr");
    return rt::ui::kEndBrowse;
  }
  if (key == kb::kEnter || key == kb::kIns) {
    db::select("UFG");
    FLOCK_REDE();
    db::select("USU");
    if (w.WMNIVACE == 3) {
      MSG("Módulo Näo Permitido Para Seu Nível de Acesso."_cp);
      return rt::ui::kEndBrowse;
    }
    return user_form(key == kb::kEnter);
  }
  int answer = rt::ui::kGoOn;
  const char c = key_character(key);
  if (key > 0 && searchable(c) && key != kb::kDel) {
    // At 62 characters the last one is replaced, so 62 characters followed by X still hold 62,
    // with X last.
    if (g_search.size() >= 62) g_search.pop_back();
    g_search.push_back(c);
    seek_search(db::recno());
    answer = rt::ui::kRepaint;
  } else if (key == kb::kBackspace) {
    if (!rt::is_blank(g_search)) {
      // A search that starts with a blank is emptied at once.
      if (g_search[0] == ' ')
        g_search.clear();
      else
        g_search.pop_back();
      seek_search(db::recno());
    }
    answer = rt::ui::kRepaint;
  } else if (key == kb::kDel && !db::eof()) {
    if (CONF("Deleta Usuário: "_cp + rt::rtrim(db::str("NMEFNC"))) == "S") {
      db::select("USU");
      db::delete_record();
      db::commit();
      db::go_top();
    }
  }
  draw_search_line();
  return answer;
}

bool CADUSU() {
  rt::Frame frame("CADUSU");
  // The gate is only awaited here, not held: holding it while waiting for
  // the users table could stall against a registry in use elsewhere.
  ABREARQ("UFG");
  FLOCK_REDE();
  db::unlock_all();
  ABREARQ("USU", 0);
  FLOCK_REDE();
  db::set_order(1);
  db::go_top();
  const std::string screen = whole_screen();
  SOMBRA(7, 1, 39, 77);
  con::say(39, 4, "(ESC) Volta tela anterior   (INS) Inclui Usuário   (DEL) Deleta Usuário"_cp);
  // TableRows takes the work area that is current now, which is USU, so it must be built after USU
  // is selected.
  rt::ui::TableRows rows;
  // A single column whose cell writes every field with its own separators; its width comes from
  // the heading and the first row.
  rt::ui::browse(8, 2, 38, 76,
                 {{"           Nome do Funcionário               Usuário  Nível Mun    CPF    "_cp,
                   [] {
                     return rt::pad_right(db::str("NMEFNC"), 30) + "\xB3" + rt::pad_right(db::str("NMEUSO"), 15) +
                            "\xB3" + rt::pad_left(std::to_string(static_cast<int>(db::num("NIVACE"))), 1) + "\xB3" +
                            rt::pad_left(std::to_string(static_cast<int>(db::num("CODMNC"))), 4) + "\xB3" +
                            rt::pad_right(db::str("NMRCPF"), 11);
                   }}},
                 DBTABUSU, rows);
  con::set_color("w/bg+,,,,n/gr");
  put_whole_screen(screen);
  db::close_all();
  return true;
}

}  // namespace zmab

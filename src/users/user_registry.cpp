#include "users/user_registry.h"

#include "base/dialogs.h"
#include "base/run_state.h"
#include "data/catalog.h"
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
#include "users/password_scrambler.h"

namespace zmab {
namespace con = rt::con;
namespace db = rt::db;
namespace kb = rt::kb;
using namespace rt::literals;

namespace {

// The form's fields, in the order of the read.
enum Field { kFullName = 0, kUserName, kPhone, kLevel, kCpf };

std::string whole_screen() { return con::save(0, 0, con::rows() - 1, con::cols() - 1); }
void put_whole_screen(const std::string& s) { con::restore(0, 0, con::rows() - 1, con::cols() - 1, s); }

char key_character(int key) { return rt::upper_char(static_cast<char>(kb::key_char(key))); }

bool password_char(char c) { return c == ' ' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'); }

void draw_search_line() { con::say(42, 10, "Nome:" + rt::pad_right(form_values().registry_search, 67)); }

// Seek the search text; when nothing begins with it, back to where the bar was.

void select_users() {
  db::select("USU");
  FLOCK_REDE();
}

// One blind password entry of the form. The first entry holds at most 8
// characters and only Backspace frees it again, so 7 is the longest that
// can be submitted; the repeat ends by itself at its 23rd character.
// Returns false on Esc.
bool password_entry(int row, int col, std::string& pw, bool first) {
  pw.clear();
  while (true) {
    con::say(row, col + static_cast<int>(pw.size()), " ");
    con::say(row, col, std::string(pw.size(), '*'));
    const int k = kb::inkey(0);
    if (first && pw.size() == 8) {
      if (k == kb::kBackspace || k == kb::kCtrlBackspace) pw.pop_back();
      continue;
    }
    if (k == kb::kBackspace || k == kb::kCtrlBackspace || k == kb::kLeft) {
      if (!pw.empty()) pw.pop_back();
      continue;
    }
    if (k == kb::kEnter || k == kb::kUp) return true;
    if (k == kb::kEsc) return false;
    const char c = key_character(k);
    if (password_char(c)) {
      pw.push_back(c);
      if (!first && pw.size() == 23) return true;
    }
  }
}

void load_form() {
  form_values().WNMEFNC = rt::pad_right(db::str("NMEFNC"), 30);
  form_values().WNMEUSO = rt::pad_right(db::str("NMEUSO"), 15);
  form_values().WNMRTLF = db::str("NMRTLF");
  form_values().WNIVACE = db::num("NIVACE");
  form_values().WCODMNC = db::num("CODMNC");
  form_values().WNMRCPF = rt::pad_right(db::str("NMRCPF"), 11);
}

void draw_labels() {
  con::say(22, 9, "Nome Completo:");
  con::say(24, 9, "Usuário:"_cp);
  con::say(26, 9, "Telefone:");
  con::say(28, 9, "Nível de Acesso:"_cp);
  con::say(28, 28, "1-Secretaria 2-MIDAR 3-Municipio");
  con::say(32, 9, "CPF:");
}

void place_fields() {
  rt::forms::get(
      22, 24, "WNMEFNC", &form_values().WNMEFNC, "@!", [] { return !rt::is_blank(form_values().WNMEFNC); },
      [] { return DICA("Nome Completo do Funcionário"_cp); });
  rt::forms::get(24, 18, "WNMEUSO", &form_values().WNMEUSO, "@!", FNMEUSO, [] { return DICA("Nome de Usuário"_cp); });
  rt::forms::get(26, 19, "WNMRTLF", &form_values().WNMRTLF, "@!", {}, [] { return DICA("Telefones para Contato"); });
  rt::forms::get(
      28, 26, "WNIVACE", &form_values().WNIVACE, "9",
      [] { return form_values().WNIVACE >= 1 && form_values().WNIVACE <= 3; },
      [] { return DICA("Nível de Acesso ao Z-MAB"_cp); });
  rt::forms::get(
      32, 14, "WNMRCPF", &form_values().WNMRCPF, "@R 999.999.999-99",
      [] {
        if (rt::is_blank(form_values().WNMRCPF)) return kb::last_key() == kb::kUp;
        return CALDIGCPF(form_values().WNMRCPF);
      },
      [] { return DICA("Número do CPF"_cp); });
}

// The form's checks once more, in field order: a read ended from an earlier
// field (PgDn, PgUp, Ctrl+W) skips the checks of the later ones, and an
// empty CPF may have been left with Up. The first field refused, or -1.
int first_refused_field() {
  if (rt::is_blank(form_values().WNMEFNC)) return kFullName;
  if (!FNMEUSO()) return kUserName;
  if (form_values().WNIVACE < 1 || form_values().WNIVACE > 3) return kLevel;
  // Saved under its CPF, a record needs one: an empty CPF is refused here.
  if (rt::is_blank(form_values().WNMRCPF) || !CALDIGCPF(form_values().WNMRCPF)) return kCpf;
  return -1;
}

// The form's read, run again on the first refused field until every field
// passes; false when it ended with Esc.
bool read_form() {
  int at = kFullName;
  while (true) {
    place_fields();
    // The read starts on the first field; Down walks it to the refused one
    // through the checks that have just passed.
    if (at > kFullName) kb::keyboard(std::string(static_cast<size_t>(at), static_cast<char>(kb::kDown)));
    rt::forms::read();
    if (kb::last_key() == kb::kEsc) return false;
    at = first_refused_field();
    if (at < 0) return true;
  }
}

void save_user(const std::string& password) {
  RunState& w = run();
  select_users();
  if (form_values().registry_edited > 0) {
    db::go_to(form_values().registry_edited);
    db::put_date("DATALT", rt::today());
  } else {
    db::set_order(2);
    db::seek(form_values().WNMRCPF);
    if (!db::found()) {
      APPEND_REDE();
      db::put_date("DATINC", rt::today());
    } else {
      db::put_date("DATALT", rt::today());
    }
  }
  db::put_str("NMEFNC", form_values().WNMEFNC);
  db::put_str("NMEUSO", form_values().WNMEUSO);
  db::put_str("SNHUSU", CODIGO(password, "C"));
  db::put_num("NIVACE", form_values().WNIVACE);
  db::put_num("CODMNC", form_values().WCODMNC);
  db::put_str("NMRCPF", form_values().WNMRCPF);
  db::put_str("NMRTLF", form_values().WNMRTLF);
  db::put_str("NMEUSU", w.WNMEUSU);
  db::put_str("VERSAO", w.WVERSAO);
  db::commit_all();
}

// The two blind password entries, their check, the question and the save.
void passwords_and_save() {
  while (true) {
    con::say(34, 9, "Senha:");
    con::say(34, 16, rt::blanks(9));
    for (int r : {36, 35, 37}) con::say(r, 9, rt::blanks(40));
    con::say(35, 16, "-------");
    std::string first, again;
    if (!password_entry(34, 16, first, true)) return;
    con::say(36, 9, "Repita a Senha:");
    con::say(37, 25, "-------");
    if (!password_entry(36, 25, again, false)) return;
    if (first != again || first.size() < 4) {
      MSG("Senha difere da anterior, redigitar SENHA.");
      continue;
    }
    if (CONF("Confirma Senha") == "S") save_user(first);
    return;
  }
}

// The user form on the highlighted user (a change) or on the empty record
// (an addition); the browser's answer.
int user_form(bool change) {
  const std::string screen = whole_screen();
  select_users();
  const long highlighted = db::recno();
  form_values().WALTERA = change;
  form_values().registry_edited = change ? db::recno() : 0;
  if (!change) {
    db::set_order(1);
    db::go_top();
    db::seek(rt::blanks(30));
  }
  load_form();
  form_values().registry_edited_name = form_values().WNMEUSO;
  con::set_color("w/bg+,,,,b/w");
  con::clear(20, 7, 39, 72);
  con::frame(20, 7, 39, 72);
  kb::set_key(kb::kF2, "FVERTAB", FVERTAB);
  con::show_cursor(true);
  draw_labels();
  const bool read = read_form();
  kb::clear_key(kb::kF2);
  if (!read) {
    form_values().registry_edited = 0;
    con::set_color("gr+/g");
    put_whole_screen(screen);
    // The checks moved the table to other orders and records; the browse
    // goes on where the user left it, in name order.
    db::select("USU");
    db::set_order(1);
    db::go_to(highlighted);
    return rt::ui::kGoOn;
  }
  passwords_and_save();
  form_values().registry_edited = 0;
  con::set_color("gr+/g");
  put_whole_screen(screen);
  // The registry closes on the queued Esc and the utility menu opens it
  // again on the queued Enter, from the first user in name order.
  kb::keyboard(std::string{static_cast<char>(kb::kEsc), static_cast<char>(kb::kEnter)});
  draw_search_line();
  return rt::ui::kGoOn;
}

}  // namespace

std::string cpf_check_digits(const std::string& digits) {
  auto digit = [&](size_t i) {
    return i < digits.size() && digits[i] >= '0' && digits[i] <= '9' ? digits[i] - '0' : 0;
  };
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

bool CALDIGCPF(const std::string& cpf_in) {
  rt::Frame frame("CALDIGCPF");
  const std::string cpf = rt::pad_right(cpf_in, 11);
  if (cpf.substr(9, 2) != cpf_check_digits(cpf)) {
    MSG("CPF Inválido"_cp);
    return false;
  }
  select_users();
  db::set_order(2);
  db::seek(cpf);
  // The record being changed may keep its own CPF under a new user name.
  while (db::found() && !db::eof() && db::str("NMRCPF") == rt::pad_right(cpf, db::str("NMRCPF").size())) {
    const std::string name = db::str("NMEUSO");
    if (db::recno() != form_values().registry_edited && name != rt::pad_right(form_values().WNMEUSO, name.size())) {
      MSG("CPF já Cadastrado em outro Usuário/Senha."_cp);
      return false;
    }
    db::skip(1);
  }
  return true;
}

bool FNMEUSO() {
  rt::Frame frame("FNMEUSO");
  if (rt::is_blank(form_values().WNMEUSO)) return false;
  select_users();
  db::set_order(3);
  db::seek(form_values().WNMEUSO);
  // A change may keep its user's name; any other name in use is another
  // user's, and two users of one name would log in as each other.
  const bool own =
      form_values().WALTERA && rt::rtrim(form_values().WNMEUSO) == rt::rtrim(form_values().registry_edited_name);
  if (db::found() && !own) {
    MSG("Escolha outro nome de Usuário."_cp);
    return false;
  }
  if (rt::trim(form_values().WNMEUSO).find(' ') != std::string::npos) {
    MSG("Nome do Usuário sem espaço."_cp);
    return false;
  }
  return true;
}

int DBTABUSU(int mode, int /*column*/) {
  rt::Frame frame("DBTABUSU");
  RunState& w = run();
  if (mode != rt::ui::kException) {
    draw_search_line();
    return rt::ui::kGoOn;
  }
  db::select("USU");
  const int key = kb::last_key();
  if (key == kb::kEsc) {
    form_values().registry_search.clear();
    con::set_color("w/bg+,,,,n/gr");
    return rt::ui::kEndBrowse;
  }
  if (key == kb::kEnter || key == kb::kIns) {
    // Taken while the users table is held, and kept until the registry
    // closes. Whoever holds usucfg elsewhere waits for nothing meanwhile
    // (a login or an opening registry lets it go at once), so this wait ends.
    db::select("UFG");
    FLOCK_REDE();
    db::select("USU");
    if (w.WMNIVACE == 3) {
      MSG("Módulo Näo Permitido Para Seu Nível de Acesso."_cp);
      return rt::ui::kEndBrowse;
    }
    // Enter with no user under the bar (an empty table) adds one.
    return user_form(key == kb::kEnter && !db::eof());
  }
  int answer = rt::ui::kGoOn;
  if (search_key(form_values().registry_search, key)) {
    answer = rt::ui::kRepaint;
  } else if (key == kb::kDel && !db::eof()) {
    // Every level may delete; no audit field is written.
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
  // Two locks, and no station waits for one while holding the other the
  // wrong way round: the opening waits for usucfg and lets it go before it
  // waits for the users table (the login likewise lets the users table go
  // before it waits at usucfg); only Enter and Ins wait for usucfg while
  // holding the users table, and nobody holding usucfg waits for anything.
  ABREARQ("UFG");
  FLOCK_REDE();
  db::unlock_all();
  ABREARQ("USU", 0);
  FLOCK_REDE();  // held for as long as the registry is open
  db::set_order(1);
  db::go_top();
  const std::string screen = whole_screen();
  SOMBRA(7, 1, 39, 77);
  con::say(39, 4, "(ESC) Volta tela anterior   (INS) Inclui Usuário   (DEL) Deleta Usuário"_cp);
  rt::ui::TableRows rows;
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

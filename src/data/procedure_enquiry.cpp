#include "data/procedure_enquiry.h"

#include <cmath>
#include <string>
#include <vector>

#include "base/dialogs.h"
#include "base/keys.h"
#include "base/procedure_code.h"
#include "base/run_state.h"
#include "data/catalog.h"
#include "data/locks.h"
#include "data/lookup.h"
#include "runtime/console/console.h"
#include "runtime/forms/form.h"
#include "runtime/forms/picture.h"
#include "runtime/keyboard/keyboard.h"
#include "runtime/system/frames.h"
#include "runtime/table/db.h"
#include "runtime/text/cp437.h"
#include "runtime/text/strings.h"
#include "runtime/widgets/browser.h"
#include "runtime/widgets/table_rows.h"

namespace zmab {
namespace con = rt::con;
namespace db = rt::db;
namespace kb = rt::kb;
using namespace rt::literals;

namespace {

// The number and digit that PVERTAB last let through after checking them.
// The read can also end from the number field (PgDn, PgUp, Ctrl+W, or Up
// out of the digit field first), which never reaches the digit's check:
// the screen then reads again rather than show a procedure it never found.
bool checked() {
  const FormValues& f = form_values();
  return f.enquiry_checked_code == f.WCODPRC && f.enquiry_checked_digit == f.WDIGPRC;
}

constexpr int kPromptRow = 5;

std::string whole_screen() { return con::save(0, 0, con::rows() - 1, con::cols() - 1); }
void put_whole_screen(const std::string& s) { con::restore(0, 0, con::rows() - 1, con::cols() - 1, s); }

// The subgroup of a procedure number: its first four digits as a number.
long subgroup_of(double number) { return static_cast<long>(std::llround(number)) / 100000; }

// Select a table, wait for its whole-file lock and seek in one of its orders.
void seek_in(const char* alias, int order, double key) {
  db::select(alias);
  FLOCK_REDE();
  db::set_order(order);
  db::seek(key);
}
void seek_in(const char* alias, int order, const std::string& key) {
  db::select(alias);
  FLOCK_REDE();
  db::set_order(order);
  db::seek(key);
}

// Seek a code that the procedure keeps in the table it names, cut or padded
// to that table's key field: a blank code then seeks blanks and never finds
// the first row as an empty text would.
void seek_code(const char* alias, const char* key_field, const std::string& code) {
  db::select(alias);
  const int pos = db::field_pos(key_field);
  seek_in(alias, 1, pos == 0 ? code : rt::pad_right(rt::rtrim(code), static_cast<size_t>(db::field_info(pos).len)));
}

// What the planning tables say of the procedure.
struct Findings {
  double group = 0;
  std::string group_name;
  long subgroup = 0;
  std::string subgroup_name;
  std::string complexity, financing, financing_name, rubric, rubric_name;
  bool consultation = false;  // CODCMD marks a medical consultation
  double value = 0;           // VALTOT
  double average = 0;         // VALMED of the subgroup and complexity
  bool equivalence = false;   // found in SBH
  bool produced = false;      // found in MTM
};

Findings look_up(double number) {
  Findings f;
  f.subgroup = subgroup_of(number);
  seek_in("PRC", 1, number);
  f.group = db::num("CODIPR");
  f.complexity = db::str("CODCPX");
  f.financing = db::str("CODFNC");
  f.rubric = db::str("CODRUB");
  const std::string mark = db::str("CODCMD");
  f.consultation = !mark.empty() && mark[0] != ' ';

  seek_in("IPR", 1, f.group);
  f.group_name = field("NMEIPR");
  seek_in("SBG", 1, static_cast<double>(f.subgroup));
  f.subgroup_name = field("NMESBG");
  seek_in("TBP", 1, number);
  f.value = db::num("VALTOT");
  seek_code("FNC", "CODFNC", f.financing);
  f.financing_name = field("NMEFNC");
  seek_code("RUB", "RUB_ID", f.rubric);
  f.rubric_name = field("NMERUB");
  // The subgroup number as four characters, right-aligned, and the
  // complexity as the procedure keeps it.
  const std::string subgroup_key = rt::pic::str(static_cast<double>(f.subgroup), 4) + f.complexity;
  seek_in("SBH", 3, subgroup_key);
  f.equivalence = db::found();
  seek_in("MTM", 3, rt::zero_pad(std::llround(number), 9));
  f.produced = db::found();
  seek_in("PMD", 1, subgroup_key);
  f.average = db::num("VALMED");
  db::unlock_all();
  return f;
}

void show(const Findings& f) {
  const char* money = "@E 99,999.99";
  con::say(8, 1, "Grupo: " + rt::zero_pad(std::llround(f.group), 2) + " " + f.group_name);
  con::say(11, 1, "SubGrupo: " + rt::zero_pad(f.subgroup, 4) + " " + f.subgroup_name);
  con::say(14, 1, "Complexidade: " + f.complexity);
  con::say(17, 1, "Tipo de Financiamento: " + f.financing + " " + f.financing_name);
  con::say(20, 1, "Rubrica: " + f.rubric + " " + f.rubric_name);
  if (f.equivalence || f.produced || f.consultation)
    con::say(23, 1, "Valor: " + rt::pic::format(f.value, money));
  else
    con::say(23, 1, "Valor Médio do SubGrupo/Complexidae: "_cp + rt::pic::format(f.average, money));
  con::say(26, 1, rt::center("Instrumentos de Programaçäo"_cp, 79));
  if (f.equivalence) {
    con::say(29, 1, rt::center("Equivalência/Habilitaçäo"_cp, 79));
    con::say(31, 1, "Planilha: VURR2112");
    con::say(33, 1, "Mapa de Programaçäo: Anexo VI"_cp);
  } else if (f.produced || f.consultation) {
    con::say(29, 1, rt::center("Consultas Médicas"_cp, 79));
    con::say(31, 1, "Planilha: VURR2116");
    con::say(33, 1, "Mapa de Programaçäo: VURR2127"_cp);
    if (!f.produced) con::say(36, 1, "Atençäo: Consulta sem produçäo em ABR, MAI e JUN"_cp);
  } else {
    con::say(29, 1, rt::center("SubGrupo/Complexidade", 79));
    con::say(31, 1, "Planilha: VURR2112");
    con::say(33, 1, "Mapa de Programaçäo: VURR2126"_cp);
  }
}

void place_prompt() {
  rt::forms::get(kPromptRow, 15, "WCODPRC", &form_values().WCODPRC, "999999999",
                 [] { return form_values().WCODPRC != 0; });
  con::say(kPromptRow, 24, "-");
  rt::forms::get(kPromptRow, 25, "WDIGPRC", &form_values().WDIGPRC, "9", [] { return PVERTAB(form_values().WCODPRC); });
}

}  // namespace

void PESPRC() {
  rt::Frame frame("PESPRC");
  run().WTIPDIG = "PES";
  // PRC is the screen's own procedure table: every seek starts there.
  for (const char* alias : {"TPA", "PRC", "IPR", "SBG", "TBP", "FNC", "RUB", "CPX", "SBH", "MTM", "PMD"})
    ABREARQ(alias, 0);
  while (true) {
    kb::set_key(kb::kF2, "FVERTAB", FVERTAB);
    con::clear(4, 0, 40, con::cols() - 1);
    form_values().WCODPRC = form_values().WDIGPRC = form_values().WPESPRC = 0;
    form_values().enquiry_checked_code = form_values().enquiry_checked_digit = -1;
    con::say(kPromptRow, 26, rt::pad_right("(F2) Pesquisa Procedimento", static_cast<size_t>(con::cols() - 26)));
    con::say(kPromptRow, 1, "Procedimento:");
    // With the confirm switch on a full field waits for Enter, so a
    // nine-digit number does not run on into the digit.
    rt::forms::set_confirm(true);
    do {
      place_prompt();
      rt::forms::read();
    } while (kb::last_key() != kb::kEsc && !checked());
    rt::forms::set_confirm(false);
    if (kb::last_key() == kb::kEsc) {
      kb::clear_key(kb::kF2);
      db::close_all();
      return;
    }
    show(look_up(form_values().WCODPRC));
    MSG("Analise o procedimento.");
  }
}

bool PVERTAB(double code) {
  rt::Frame frame("PVERTAB");
  if (kb::last_key() == kb::kUp) return true;
  if (CALDIGPRC(code) != static_cast<int>(std::llround(form_values().WDIGPRC))) {
    MSG("Dídigo do procedimento inválido."_cp);
    return false;
  }
  form_values().WPESPRC = form_values().WCODPRC;
  const int row = con::cursor_row();
  const int col = con::cursor_col();
  const int area = db::area();
  bool verdict = true;
  db::select("PRC");
  FLOCK_REDE();
  db::set_order(1);
  db::seek(form_values().WCODPRC);
  if (!db::found()) {
    db::set_order(2);
    db::go_top();
    const std::string screen = whole_screen();
    SOMBRA(7, 2, 40, 77);
    rt::ui::TableRows rows;
    rt::ui::browse(8, 3, 39, 76,
                   {{"Nome", [] { return rt::upper(db::str("NMEPRC")); }},
                    {"Código"_cp, [] { return rt::pic::format(db::num("CODPRC"), "999999999"); }}},
                   DBTAB, rows);
    // Esc refuses; so does Enter where there is no procedure to take.
    verdict = kb::last_key() == kb::kEnter && db::num("CODPRC") != 0;
    form_values().WCODPRC = db::num("CODPRC");
    con::set_color("w/bg+,,,,n/w");
    put_whole_screen(screen);
  }
  if (form_values().WCODPRC != form_values().WPESPRC) {
    // Back to the number field, which shows the row's number; the digit
    // field then shows the row's digit.
    form_values().WDIGPRC = db::num("DIGPRC");
    verdict = false;
    kb::push_key(kb::kUp);
  }
  con::say(row, col + 1, db::str("NMEPRC"));
  db::unlock_all();
  db::select(area);
  if (verdict) {
    form_values().enquiry_checked_code = form_values().WCODPRC;
    form_values().enquiry_checked_digit = form_values().WDIGPRC;
  }
  return verdict;
}

}  // namespace zmab

/*
 * Prompts shared by the reports and the routing of their output. FCODUNI reads a unit code with
 * VERUNI as the field's check, which shows the unit's name or, for a code not found, lets the user
 * pick one in a browse of UNI. FTIPPRN asks for screen or printer, and FCADPRN then points the
 * printer device at the report file or at the printer. VERUNI and FCADPRN put the previously
 * selected work area back before returning.
 */
#include "reports/routing.h"

#include "data/catalog.h"
#include "data/keys.h"
#include "data/lookup.h"
#include "runtime/console/console.h"
#include "runtime/forms/form.h"
#include "runtime/forms/picture.h"
#include "runtime/keyboard/keyboard.h"
#include "runtime/printer/printer.h"
#include "runtime/system/frames.h"
#include "runtime/table/db.h"
#include "runtime/text/strings.h"
#include "runtime/widgets/browser.h"
#include "runtime/widgets/menu.h"
#include "runtime/widgets/table_rows.h"
#include "shell/dialogs.h"
#include "shell/runtext.h"
#include "shell/state.h"

namespace zmab {
namespace con = rt::con;
namespace db = rt::db;
namespace kb = rt::kb;
namespace prn = rt::prn;

std::string month_name(int month) {
  static const char* const kNames[] = {"Janeiro", "Fevereiro", "Marco",    "Abril",   "Maio",     "Junho",
                                       "Julho",   "Agosto",    "Setembro", "Outubro", "Novembro", "Dezembro"};
  // Any number outside 1-12 gives an empty name.
  return month >= 1 && month <= 12 ? kNames[month - 1] : "";
}

std::string FCODUNI(int row) {
  rt::Frame frame("FCODUNI");
  // Static because the field keeps its address and the capture-less check reads it; it is blanked
  // on each call.
  static std::string WXXXUNI;
  WXXXUNI = rt::blanks(6);
  con::clear(row, 1, 40, 78);
  kb::set_key(kb::kF2, "FVERTAB", FVERTAB);
  con::say(row, 1, "CNES (999999 p/ todas):");
  rt::forms::get(row, 25, "WXXXUNI", &WXXXUNI, "999999", [] { return VERUNI(WXXXUNI, 0, "UNI"); });
  rt::forms::read();
  kb::clear_key(kb::kF2);
  return WXXXUNI;
}

bool VERUNI(const std::string& code, int, const std::string& table) {
  // The name goes one column past where the cursor stands on entry, beside the field.
  const int row = con::cursor_row();
  const int col = con::cursor_col() + 1;
  const int area = db::area();
  db::select(table);
  db::set_order(1);
  db::go_top();
  const std::string wanted = rt::rtrim(code);
  const bool found = !wanted.empty() && db::seek(wanted);
  if (found || wanted == "999999") {
    con::say(row, col, db::str("UPS_NMFN"));
  } else {
    // Not found: the name is blanked, the whole screen is saved around the browse and restored
    // after, and the picked UPS_ID is written into the field being edited.
    con::say(row, col, rt::blanks(40));
    db::set_order(2);
    db::go_top();
    const std::string screen = con::save(0, 0, con::rows() - 1, con::cols() - 1);
    con::set_color("gr+/g");
    con::frame(9, 0, 32, 79);
    rt::ui::TableRows rows;
    rt::ui::browse(10, 1, 31, 78,
                   {{"Unidade", [] { return rt::upper(db::str("UPS_NMFN")); }},
                    {"Codigo", [] { return rt::pic::format(rt::rtrim(db::str("UPS_ID")), "@R 999999-9"); }}},
                   DBTAB, rows);
    con::set_color("w/bg+,,,,n/w");
    con::restore(0, 0, con::rows() - 1, con::cols() - 1, screen);
    if (std::string* var = rt::forms::active_text_var()) *var = rt::rtrim(db::str("UPS_ID"));
    con::say(row, col, db::str("UPS_NMFN"));
  }
  db::select(area);
  return true;
}

int FTIPPRN() {
  rt::Frame frame("FTIPPRN");
  con::say(42, 10, rt::blanks(70));
  con::say(42, 12, "Tipo de Saida:");
  static int WPRN = 1;
  // Reset on every call so the menu opens on TELA.
  WPRN = 1;
  const int choice = rt::ui::menu({{42, 27, "TELA", {}}, {42, 33, "IMPRESSORA", {}}}, WPRN, "WPRN");
  con::say(42, 10, rt::blanks(70));
  if (kb::last_key() == kb::kEsc) return 0;
  // A printer that is not ready sends the report to the screen instead of ending it.
  if (choice == 2 && !prn::printer_ready()) {
    MSG2("Impressora desligada. O relatorio sera visto na TELA.");
    return 1;
  }
  return choice;
}

int FCADPRN(int setup, int output) {
  const int area = db::area();
  // Setups from 100 on force the printer.
  if (setup >= 100) output = 2;
  if (output == 1) prn::set_printer_file(expand("arquivos\\rel&wtipcad..doc"));
  prn::set_device(prn::Device::Printer);
  if (output == 2) {
    prn::set_device(prn::Device::Screen);
    // IMP is opened with the device on screen, and the printer device is set back after.
    ABREARQ("IMP", 0);
    prn::set_device(prn::Device::Printer);
    db::go_top();
    while (PROCESSA() && !db::eof() && !rt::begins_with(db::str("ECLIMP"), "*")) db::skip(1);
    if (!db::eof()) {
      const int type = static_cast<int>(db::num("CODIMP"));
      if (type >= 1 && type <= 3) prn::say(0, 0, "\x12");
    }
    db::close();
  }
  if (output == 1) prn::say(0, 0, " ");
  db::select(area);
  return output;
}

}  // namespace zmab

/*
 * Prints the report of changes to the host programme, one block per unit, on the screen or on the
 * printer. REL100 runs the prompts and opens the tables, then walks the TOT table unit by unit.
 * CAB100 starts a new page when one is due. The page count, month name and installation name live
 * in g100, which REL100 resets and CAB100 reads. CAB100 must run before every line, so a page
 * never grows past its row limit.
 */
#include <string>

#include "data/catalog.h"
#include "data/keys.h"
#include "data/locks.h"
#include "entry/codecheck.h"
#include "reports/reports.h"
#include "reports/routing.h"
#include "runtime/forms/picture.h"
#include "runtime/keyboard/keyboard.h"
#include "runtime/printer/printer.h"
#include "runtime/system/clock.h"
#include "runtime/system/frames.h"
#include "runtime/table/db.h"
#include "runtime/text/cp437.h"
#include "runtime/text/strings.h"
#include "shell/dialogs.h"
#include "shell/state.h"

namespace zmab {
namespace db = rt::db;
namespace kb = rt::kb;
namespace prn = rt::prn;
using namespace rt::literals;

namespace {

// State of one run, shared by REL100 and CAB100 and reset at each REL100 call.
struct Report100 {
  std::string WMESALFA;
  int WPAG = 0;
  std::string installation;
};
Report100 g100;

// Prints on the printer row just below the last one written, from column 1.
void next_line(const std::string& text) { prn::say(prn::prow() + 1, 1, text); }

}  // namespace

void CAB100() {
  RunState& w = run();
  // A header is printed on the first call (WPAG 0) or once the printer row has passed 50; at row
  // 51 the next call starts page 2. Otherwise nothing happens, which lets callers call it before
  // every line.
  if (g100.WPAG != 0 && prn::prow() <= 50) return;
  ++g100.WPAG;
  prn::say(1, 1,
           "Secretaria da Saude do Estado do Tarvo                              Pag: " +
               page_number(g100.WPAG));
  prn::say(2, 1, "DEMIL/PERVO-VUR/Z-MAB                                         Data: " + rt::today().dmy());
  prn::say(3, 1, "Alteracao na Mabrotalia por Unidade");
  prn::say(4, 1,
           "Instalacao do VUR: " + rt::rtrim(g100.installation) + " - " + g100.WMESALFA + "/" +
               w.WDATREF.substr(0, 4));
  prn::say(5, 1, std::string(73, '-') + w.WTIPCAD);
  prn::say(6, 1, "                     Procedimento                              Antes  Depois");
  prn::say(7, 1, std::string(76, '-'));
}

void REL100(const std::string& number) {
  rt::Frame frame("REL100");
  RunState& w = run();
  w.WTIPCAD = number;
  // Clears the page count and names left from an earlier run.
  g100 = Report100{};
  // The month comes from characters 5 and 6 of WDATREF, and the year from its first four
  // characters. For example, "200403" gives 3, "Marco"; a value outside 1 to 12 gives an empty
  // name.
  g100.WMESALFA = month_name(std::atoi(w.WDATREF.substr(4, 2).c_str()));

  // On failure open_installation has already told the user and closed every table.
  if (!open_installation(g100.installation)) return;
  ABREARQ("UNI", 0);
  const std::string filter = FCODUNI(32);
  if (kb::last_key() == kb::kEsc) {
    db::close_all();
    return;
  }
  for (const char* t : {"MAB", "FEC", "TPA", "IAUX", "TOT"}) ABREARQ(t, 0);
  const int output = FTIPPRN();
  if (output == 0) {
    db::close_all();
    return;
  }
  FGERTOT();
  db::select("TOT");
  FLOCK_REDE();
  db::set_order(1);
  db::go_top();
  // The filter as the prompt gave it: "999999", six digits, or the seven
  // characters of a unit picked in a browse.
  const bool all = filter == "999999";
  // The walk starts where the seek leaves the record pointer; in_selection then ends it at the
  // first row whose unit code does not begin with the filter.
  if (!all) db::seek(filter);
  if (db::reccount() == 0 || db::eof()) {
    MSG("Sem Registro de Alteraçäo."_cp);
    db::close_all();
    return;
  }
  // Setup 1 makes the printer table decide the control byte; 0 means the report file could not be
  // written.
  if (FCADPRN(1, output) == 0) {
    db::close_all();
    return;
  }
  // With WPAG at 0, the first CAB100 call always prints a header.
  g100.WPAG = 0;
  // begins_with covers both six typed digits and the full seven-character code of a browsed unit.
  auto in_selection = [&] { return !db::eof() && (all || rt::begins_with(db::str("IPU_UID"), filter)); };
  while (in_selection()) {
    const std::string unit = db::str("IPU_UID");
    db::select("UNI");
    FLOCK_REDE();
    db::set_order(1);
    db::seek(unit);
    const std::string name = rt::rtrim(db::str("UPS_NMFN"));
    db::select("TOT");
    CAB100();
    next_line(rt::center(rt::pic::format(unit, "@R 999.999-9") + " " + name, 79));
    bool first = true;
    // A unit's rows are those with its code, whether or not the host unit
    // table still has it (its name is then blank): the report always moves
    // on to the next unit.
    while (!db::eof() && db::str("IPU_UID") == unit) {
      // The unit line has just had its check; each later row gets its own, so a page break can
      // fall inside a unit.
      if (!first) CAB100();
      first = false;
      const std::string code = db::str("IPU_PA");
      const std::string cmp = db::str("IPU_CMP");
      const std::string type = db::str("IPU_TPFIN");
      // TPA's key needs the procedure's check digit, which is computed from the code.
      const std::string digit = std::to_string(CALDIGPRC(rt::text_value(code)));
      db::select("TPA");
      FLOCK_REDE();
      db::set_order(1);
      db::seek(key_of({{"PA_ID", code}, {"PA_DV", digit}, {"PA_CMP", w.WDATREF}}));
      const std::string dv = rt::pad_right(db::str("PA_DV"), 1);
      const std::string description = rt::pad_right(db::str("PA_DC"), 48);
      db::select("IAUX");
      FLOCK_REDE();
      db::set_order(1);
      db::seek(key_of({{"IPU_CMP", cmp}, {"IPU_UID", unit}, {"IPU_PA", code}, {"IPU_TPFIN", type}}));
      // No IAUX row means the host had no quantity for this change, so "Antes" shows 0.
      const double before = db::found() ? db::num("IPU_QT_O") : 0;
      db::select("TOT");
      next_line(code + "-" + dv + " " + description + " " + rt::pic::format(before, "@E 999,999") + " " +
                rt::pic::format(db::num("IPU_QT_O"), "@E 999,999"));
      db::skip(1);
    }
    // A blank line separates units but is not printed after the last one.
    if (!db::eof()) next_line(" ");
  }
  next_line(std::string(76, '-'));
  end_output(output);
  db::close_all();
}

}  // namespace zmab

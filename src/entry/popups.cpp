/*
 * Shows two read-only lists for the grid's unit and competence, and checks the programmed
 * quantities of two procedures against the unit's registered hours. FCADSRV lists the unit's
 * services with their coded descriptions, and FCADATP lists its professional activities with
 * counts and hours. Each walks its table in order 1 from a seek on unit plus competence until
 * either field changes, reselecting that table after every lookup elsewhere, and hands the lines
 * to show to be browsed. LCH turns one activity class's hours into a quantity limit, and CARHOR,
 * the quantity cell's check, compares against it.
 */
#include <cmath>
#include <vector>

#include "data/keys.h"
#include "entry/entry.h"
#include "entry/grid.h"
#include "runtime/console/console.h"
#include "runtime/forms/form.h"
#include "runtime/forms/picture.h"
#include "runtime/system/frames.h"
#include "runtime/table/db.h"
#include "runtime/text/strings.h"
#include "runtime/widgets/chooser.h"
#include "shell/state.h"

namespace zmab {
namespace con = rt::con;
namespace db = rt::db;

namespace {

// The description of a code in the code table s_cdn, from the top of order 1.
std::string code_description(const std::string& table, const std::string& item) {
  db::select("CDN");
  db::set_order(1);
  db::go_top();
  db::seek(key_of({{"CDN_TB", table}, {"CDN_IT", item}}));
  return db::str("CDN_DSCR");
}

// Rows 0 to 41 are saved before drawing and restored after, so the grid comes back as it was; each
// bar column gets a junction on the top border and on the header rule so the header's dividers
// meet the frame.
void show(const std::vector<std::string>& lines, const std::string& header, std::initializer_list<int> bars) {
  const std::string screen = con::save(0, 0, 41, 79);
  const std::string color = con::color();
  con::set_color("y/rg");
  con::clear(6, 0, 41, 79);
  con::frame(6, 0, 41, 79);
  con::say(7, 1, header);
  con::say(8, 0, "\xC3" + std::string(78, '\xC4') + "\xB4");
  for (int c : bars) {
    con::say(6, c, "\xC2");
    con::say(8, c, "\xC1");
  }
  // Locks are dropped before the browse, which waits on the user for as long as they like.
  db::unlock_all();
  rt::ui::choose(9, 1, 40, 78, lines);
  con::set_color(color);
  con::restore(0, 0, 41, 79, screen);
  // Rebinds the hot keys that FCADSRV and FCADATP release with DESFUN before drawing.
  ATVFUN();
}

}  // namespace

void FCADSRV() {
  rt::Frame frame("FCADSRV");
  DESFUN();
  const std::string unit = grid().WCODUNI;
  const std::string competence = run().WDATREF;
  std::vector<std::string> lines;
  db::select("CSRV");
  db::set_order(1);
  db::seek(key_of({{"SRV_UID", unit}, {"SRV_CMP", competence}}));
  while (!db::eof() && rt::rtrim(db::str("SRV_UID")) == unit && rt::rtrim(db::str("SRV_CMP")) == competence) {
    const std::string service = db::str("SRV_SR");
    const std::string classification = db::str("SRV_CSF");
    // Table 05 describes the service and table 06 its classification, keyed by service and
    // classification joined; both lookups move to CDN, so CSRV is reselected before the skip.
    const std::string service_name = code_description("05", service);
    const std::string class_name = code_description("06", service + classification);
    lines.push_back(service + " " + rt::pad_right(service_name, 35) + " " + classification + " " +
                    rt::pad_right(class_name, 35));
    db::select("CSRV");
    db::skip(1);
  }
  show(lines,
       rt::blanks(16) + "Servi\x87o" + rt::blanks(16) + "\xB3" + rt::blanks(13) + "Classifica\x87\x84o" + rt::blanks(12),
       {40});
}

void FCADATP() {
  rt::Frame frame("FCADATP");
  DESFUN();
  const std::string unit = grid().WCODUNI;
  const std::string competence = run().WDATREF;
  std::vector<std::string> lines;
  db::select("CEMU");
  db::set_order(1);
  db::seek(key_of({{"EMU_UID", unit}, {"EMU_CMP", competence}}));
  while (!db::eof() && rt::rtrim(db::str("EMU_UID")) == unit && rt::rtrim(db::str("EMU_CMP")) == competence) {
    const std::string occupation = db::str("EMU_EMA");
    const double professionals = db::num("EMU_QT_PR");
    const double hours = db::num("EMU_QT_HR");
    db::select("ATP");
    db::set_order(1);
    db::go_top();
    db::seek(occupation);
    lines.push_back("  " + occupation + "  " + db::str("CODESP") + "  " + db::str("NMEESP") + " " +
                    rt::pic::format(professionals, "@E 9,999") + "    " + rt::pic::format(hours, "@E 99,999"));
    db::select("CEMU");
    db::skip(1);
  }
  show(lines,
       " Atv Pro \xB3 CBO \xB3   Descri\x87\x84o da Atividade Profissional   \xB3  Qtd  \xB3 C. Hor\xA0ria", {10, 16, 58, 66});
}

std::string LCH(int activity_class) {
  const int area = db::area();
  const std::string unit = grid().WCODUNI;
  const std::string competence = run().WDATREF;
  db::select("CEMU");
  db::set_order(1);
  db::go_top();
  // With no row for the unit and competence the result is "0" whatever the class, because this
  // return comes before the class check below.
  if (!db::seek(key_of({{"EMU_UID", unit}, {"EMU_CMP", competence}}))) {
    db::select(area);
    return "0";
  }
  double hours = 0;
  while (!db::eof() && rt::rtrim(db::str("EMU_UID")) == unit && rt::rtrim(db::str("EMU_CMP")) == competence) {
    const std::string occupation = db::str("EMU_EMA");
    const double h = db::num("EMU_QT_HR");
    db::select("ATP");
    db::set_order(1);
    db::go_top();
    db::seek(occupation);
    // An occupation missing from ATP counts in no class.
    const bool same_class = !db::eof() && static_cast<int>(rt::text_value(db::str("CODCLE"))) == activity_class;
    db::select("CEMU");
    if (same_class) hours += h;
    db::skip(1);
  }
  db::select(area);
  // Only classes 1 and 3 have a limit; any other class gives "X" once the unit has rows.
  if (activity_class != 1 && activity_class != 3) return "X";
  // Hours times 17.6, rounded down; the tiny addend keeps a product meant to be whole, such as 40
  // hours giving 704, from falling to 703 if it comes out a hair below.
  return std::to_string(static_cast<long long>(std::floor(hours * 17.6 + 1e-9)));
}

bool CARHOR() {
  Grid& g = grid();
  const int n = item_number(rt::forms::readvar());
  // A variable name without an item number passes unchecked.
  if (n == 0) return true;
  const std::string code = g.VCODPA[n].substr(0, 9);
  if (code == "030101006") {
    double total = 0;
    // Only the grid's leading cells count: the first cell with zero quantity ends the sum.
    for (int i = 1; i <= 100; ++i) {
      if (g.VQTDPRG[i] == 0) break;
      if (g.VCODPA[i].substr(0, 9) == code) total += g.VQTDPRG[i];
    }
    // The unit's scratch rows of the procedure itself, unless the grid
    // holds it (a procedure's total counts the grid's cells).
    const int area = db::area();
    db::select("IPU");
    db::set_order(1);
    // Competence, unit and procedure joined as one partial key; the walk then keeps to rows of
    // this unit and procedure.
    db::seek(run().WDATREF + g.WCODUNI + code);
    while (!db::eof() && db::str("IPU_UID") == g.WCODUNI && db::str("IPU_PA") == code) {
      bool in_grid = false;
      for (int i = 1; i <= kItems && !in_grid; ++i) in_grid = g.VCODPA[i].substr(0, 9) == code;
      if (!in_grid) total += db::num("IPU_QT_O");
      db::skip(1);
    }
    db::select(area);
    // For procedure 030101006 the total over all its cells must not exceed the class 1 limit;
    // false refuses the cell.
    if (total > rt::text_value(LCH(1))) return false;
  }
  // Procedure 030101007 is checked on this cell's quantity alone, against the class 3 limit.
  if (code == "030101007" && g.VQTDPRG[n] > rt::text_value(LCH(3))) return false;
  return true;
}

}  // namespace zmab

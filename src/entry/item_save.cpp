#include <cmath>

#include "base/competence.h"
#include "base/dialogs.h"
#include "base/grid.h"
#include "base/run_state.h"
#include "data/locks.h"
#include "data/programme_merge.h"
#include "data/programme_row.h"
#include "entry/code_check.h"
#include "entry/entry.h"
#include "runtime/console/console.h"
#include "runtime/forms/form.h"
#include "runtime/forms/picture.h"
#include "runtime/keyboard/keyboard.h"
#include "runtime/system/clock.h"
#include "runtime/system/frames.h"
#include "runtime/table/db.h"
#include "runtime/text/cp437.h"
#include "runtime/text/strings.h"

namespace zmab {
namespace con = rt::con;
namespace db = rt::db;
namespace kb = rt::kb;
using namespace rt::literals;

namespace {

// Elective-surgery rows are type 3 when the procedure is marked elective or
// is one of the listed codes.
std::string elective_type(const std::string& marked, const std::string& code) {
  static const char* const kListed[] = {"020403018", "020301008", "021102001", "021102002", "020101014", "030401051"};
  const std::string m = rt::trim(marked);
  if (m == "1" || m == "2" || m == "3" || m == "S") return "3";
  for (const char* c : kListed)
    if (code == c) return "3";
  return "";
}

double round2(double v) { return std::round(v * 100.0) / 100.0; }

// Why the month table cannot hold an item's figures, "" when it can. The
// widths are the table's own; a field it lacks is left to the write, which
// names it.
std::string misfit(const char* table, double unit_value, double quantity, double value) {
  db::select(table);
  auto holds = [](Ipu field, double figure) {
    const db::FieldLayout f = programme::field_layout(field);
    return f.len == 0 || db::fits(f, figure);
  };
  if (!holds(Ipu::kVu, unit_value)) return "Valor Unitário grande demais: item näo gravado."_cp;
  if (!holds(Ipu::kQt, quantity)) return "Quantidade grande demais: item näo gravado."_cp;
  if (!holds(Ipu::kVl, value)) return "Quantidade x Valor Unitário grande demais: item näo gravado."_cp;
  return "";
}

bool save_item(bool elective) {
  rt::Frame frame(elective ? "HFFGETZER" : "HFGETZER");
  Grid& g = grid();
  RunState& w = run();
  const int key = kb::last_key();
  if (key == kb::kPgUp || key == kb::kPgDn) kb::clear_typeahead();
  const int n = item_number(rt::forms::readvar());
  if (n == 0) return true;
  if (g.VQTDPRG[n] < 0) return false;
  if (g.VANTPA[n] == g.VCODPA[n] && g.VANTPRG[n] == g.VQTDPRG[n]) return true;
  // Nothing to save for a cell without a procedure.
  if (rt::is_blank(g.VCODPA[n].substr(0, 8))) return true;

  const int area = db::area();
  // The item's row on the screen, before a lock's wait writes elsewhere.
  const int screen_row = con::cursor_row();
  const std::string cell = rt::pad_right(g.VCODPA[n], 10);
  const std::string code = cell.substr(0, 9);
  seek_locked("VPA", {{"VPA_PA", code}, {"VPA_CMP", w.WDATREF}});
  const double unit_value = db::num("VPA_TOTAL");
  const double value = round2(g.VQTDPRG[n] * unit_value);
  seek_locked("TPA", {{"PA_ID", code}, {"PA_DV", cell.substr(9, 1)}, {"PA_CMP", w.WDATREF}});
  const std::string type =
      elective ? elective_type(db::str("PA_ELETIVA"), code) : std::string(financing_type(db::str("PA_CTF")));
  seek_locked("RUB", db::str("PA_RUB"));
  seek_locked("UNI", {{"UPS_ID", g.WCODUNI}});
  const std::string nh = db::str("UPS_NH");

  const char* table = elective ? "FEC" : "MAB";
  // No row is ever written without a financing type (every reader of the
  // month tables expects 1, 2 or 3), nor with a figure its field cannot
  // hold.
  const std::string refusal = type.empty()
                                  ? (elective ? "Procedimento sem financiamento de Eletiva: item näo gravado."_cp
                                              : "Procedimento sem Tipo de Financiamento: item näo gravado."_cp)
                                  : misfit(table, unit_value, g.VQTDPRG[n], value);
  if (!refusal.empty()) {
    db::select(area);
    db::unlock_all();
    MSG(refusal);
    return false;
  }
  ProgrammeRow row;
  row.uid = g.WCODUNI;
  row.nh = nh;
  row.napu = "2";
  row.pa = code;
  row.tpfin = type;
  row.cmp = w.WDATREF;
  row.vu = unit_value;
  row.qt = g.VQTDPRG[n];
  row.vl = value;
  row.mvm = previous_competence(w.WDATREF);
  row.mabmag = "S";
  if (programme::seek_locked(table,
                             {{Ipu::kUid, g.WCODUNI}, {Ipu::kPa, g.VANTPA[n].substr(0, 9)}, {Ipu::kCmp, w.WDATREF}})) {
    programme::write(row);
    db::put_date("DATALT", rt::today());
  } else {
    programme::append(row);
    db::put_date("DATINC", rt::today());
  }
  db::put_str("NMEUSU", w.WNMEUSU);
  db::put_str("VERSAO", w.WVERSAO.substr(0, 8));
  db::commit();

  // The value cell is never entered, so the read would not show the new
  // value until the page is drawn again: it is shown at once, once it is
  // saved (a write that fails ends on the error page with nothing shown).
  g.VVALPRG[n] = value;
  con::say(screen_row, 25, rt::pic::format(value, "@E 999,999.99"),
           con::apply_color(con::ColorSet{}, g.WCOLOR).unselected);
  g.VANTPA[n] = cell;
  g.VANTPRG[n] = g.VQTDPRG[n];
  db::select(area);
  w.WACHOICE = false;
  if (elective)
    FFTOTPRC();
  else
    FTOTPRC();
  w.WACHOICE = true;
  db::unlock_all();
  return true;
}

}  // namespace

bool HFGETZER() { return save_item(false); }
bool HFFGETZER() { return save_item(true); }

bool HFDELVET(const kb::HotKeyCall&) {
  rt::Frame frame("HFDELVET");
  Grid& g = grid();
  RunState& w = run();
  kb::clear_key(kb::kAltC);
  const std::string name = rt::forms::readvar();
  if (!rt::begins_with(name, "VCOD") && !rt::begins_with(name, "VQTD")) return true;
  const int n = item_number(name);
  const int row = con::cursor_row();
  if (n > 0 && !rt::is_blank(rt::pad_right(g.VCODPA[n], 10).substr(0, 8))) {
    con::say_in(row, 1, rt::pad_left(std::to_string(n), 3), "r/bg*");
    con::set_color(g.WCOLOR);
    const std::string answer = CONF("Deleta Item: " + rt::pad_left(std::to_string(n), 3) + ", Marcado de Vermelho");
    if (answer == "S") {
      // An item never saved has no row to delete: it is dropped from the
      // grid all the same (left there, the walk of the redrawn page would
      // save it).
      const bool saved = !rt::is_blank(g.VANTPA[n]);
      const bool found = saved && programme::seek_locked(w.WTIPDIG.c_str(), {{Ipu::kUid, g.WCODUNI},
                                                                             {Ipu::kPa, g.VANTPA[n].substr(0, 9)},
                                                                             {Ipu::kCmp, w.WDATREF}});
      if (saved && !found) {
        MSG("Registro Inexistente: " + rt::pad_left(std::to_string(n), 3) + ".");
      } else {
        if (found) {
          db::put_date("DATEXC", rt::today());
          db::put_str("NMEUSU", w.WNMEUSU);
          db::put_str("VERSAO", w.WVERSAO.substr(0, 8));
          db::delete_record();
        }
        for (int i = n; i < kItems; ++i) {
          g.VCODPA[i] = g.VCODPA[i + 1];
          g.VQTDPRG[i] = g.VQTDPRG[i + 1];
          g.VVALPRG[i] = g.VVALPRG[i + 1];
          g.VANTPA[i] = g.VANTPA[i + 1];
          g.VANTPRG[i] = g.VANTPRG[i + 1];
        }
        g.VCODPA[kItems] = std::string(10, ' ');
        g.VANTPA[kItems] = std::string(10, ' ');
        g.VQTDPRG[kItems] = g.VVALPRG[kItems] = g.VANTPRG[kItems] = 0;
        if (found) db::commit_all();
      }
      kb::keyboard(std::string(3, static_cast<char>(kb::kEsc)));
    }
    w.WACHOICE = false;
    FTOTPRC();
    w.WACHOICE = true;
    db::unlock_all();
  }
  kb::set_key(kb::kAltC, "HFDELVET", HFDELVET);
  con::say(row, 1, rt::pad_left(std::to_string(n), 3));
  con::say_in(42, 10, rt::blanks(70), "b/w,r/w,bg,,b/w");
  con::set_color(g.WCOLOR);
  return true;
}

}  // namespace zmab

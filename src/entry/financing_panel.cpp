#include <algorithm>
#include <vector>

#include "base/grid.h"
#include "base/keys.h"
#include "base/procedure_code.h"
#include "base/run_state.h"
#include "data/locks.h"
#include "data/programme_merge.h"
#include "data/programme_row.h"
#include "entry/code_check.h"
#include "entry/entry.h"
#include "runtime/console/console.h"
#include "runtime/forms/picture.h"
#include "runtime/printer/printer.h"
#include "runtime/system/frames.h"
#include "runtime/system/process.h"
#include "runtime/table/db.h"
#include "runtime/text/cp437.h"
#include "runtime/text/strings.h"
#include "runtime/widgets/chooser.h"
#include "runtime/widgets/wait.h"

namespace zmab {
namespace con = rt::con;
namespace db = rt::db;
using namespace rt::literals;

namespace {

struct Procedure {
  std::string financing;  // PA_CTF
  std::string digit;      // PA_DV
  std::string description;
};

// The procedure of the current row of `table` in s_pa for the competence.
Procedure procedure_of(const std::string& table, bool lock) {
  db::select(table);
  const std::string code = programme::pa();
  const std::string digit = std::to_string(CALDIGPRC(rt::text_value(code)));
  db::select("TPA");
  if (lock) FLOCK_REDE();
  db::set_order(1);
  db::seek(key_of({{"PA_ID", code}, {"PA_DV", digit}, {"PA_CMP", run().WDATREF}}));
  Procedure p{db::str("PA_CTF"), db::str("PA_DV"), rt::rtrim(db::str("PA_DC"))};
  db::select(table);
  return p;
}

// The two first characters of the financing code as a number (0 when they
// are not one).
int financing_code(const std::string& ctf) {
  const std::string two = rt::pad_right(ctf, 2).substr(0, 2);
  if (two[0] < '0' || two[0] > '9' || two[1] < '0' || two[1] > '9') return 0;
  return (two[0] - '0') * 10 + (two[1] - '0');
}

std::string list_line(const Procedure& p) {
  return programme::pa() + "-" + rt::pad_right(p.digit, 1) + "\xB3" + rt::pic::format(programme::qt(), "@E 999,999") +
         "\xB3" + rt::pic::format(programme::vl(), "@E 999,999.99") + "\xB3" + p.description;
}

// A row of the unit whose procedure has no financing code: shown, then the
// entry screen comes back as it was.
void unit_row_without_financing(const Procedure& p) {
  const std::string screen = con::save(0, 0, con::rows() - 1, con::cols() - 1);
  const std::string code = programme::pa();
  con::clear_screen();
  con::say(12, 1,
           "Procedimento: " + code + std::to_string(CALDIGPRC(rt::text_value(code))) +
               " Ano/Mes: " + rt::pic::format(run().WDATREF, "@R 9999/99") + " FNC: (" + p.financing + ")");
  rt::ui::wait_key();
  rt::ui::wait_key();
  con::restore(0, 0, con::rows() - 1, con::cols() - 1, screen);
}

// A row of another unit without financing code: the panel cannot stand,
// and the run ends (nothing has been written).
[[noreturn]] void stop_without_financing(const Procedure& p) {
  const std::string code = programme::pa();
  if (rt::is_blank(rt::pad_right(p.financing, 2).substr(0, 2))) {
    rt::ui::wait_key();
    rt::ui::wait_key();
  }
  rt::prn::set_device(rt::prn::Device::Screen);
  con::clear_screen();
  con::say(10, 1, "Problema no tipo de Financiamento em s_pa");
  con::say(12, 1, "Procedimento: " + code + std::to_string(CALDIGPRC(rt::text_value(code))) + " em " + run().WDATREF);
  con::beep(450, 10);
  con::beep(450, 10);
  rt::ui::wait_key();
  rt::end_run(0);
}

struct Sums {
  std::vector<double> unit, municipality;  // slot k-1 sums financing code k
  double unit_total = 0, municipality_total = 0;
  std::vector<std::string> lines;

  void add(int code, double value, bool to_unit) {
    if (code >= 1 && code <= static_cast<int>(unit.size())) {
      if (to_unit) unit[code - 1] += value;
      municipality[code - 1] += value;
    }
    if (to_unit) unit_total += value;
    municipality_total += value;
  }
};

// What the scratch pass reads on every row, found once: the work areas
// (0 when a table is not open, which the alias then says), MUNIPU's fields
// and s_pa's, and the widths of s_pa's key. Nothing the pass calls between
// two rows releases a lock or sets another order (the grid's hot keys are
// released), so s_pa is locked and ordered once.
struct ScratchPass {
  int ipu = db::area_of("IPU"), tpa = db::area_of("TPA");
  programme::Handles row;
  db::FieldRef ctf, dv, dc;
  int id_width = -1, dv_width = -1;  // -1: s_pa has no such field, the part goes as given
  bool procedures_locked = false;

  ScratchPass() {
    select(tpa, "TPA");
    ctf = db::field_ref("PA_CTF");
    dv = db::field_ref("PA_DV");
    dc = db::field_ref("PA_DC");
    auto width = [](const char* name) { return db::field_pos(name) ? db::field_info(db::field_pos(name)).len : -1; };
    id_width = width("PA_ID");
    dv_width = width("PA_DV");
    select(ipu, "IPU");
    row = programme::handles();
  }
  static void select(int area, const char* alias) {
    if (area != 0) {
      db::select(area);
    } else {
      db::select(alias);
    }
  }
  // The procedure of the current scratch row in s_pa for the competence.
  Procedure procedure() {
    const std::string code(db::text(row.pa));
    const std::string digit = std::to_string(CALDIGPRC(rt::text_value(code)));
    select(tpa, "TPA");
    if (!procedures_locked) {
      FLOCK_REDE();
      db::set_order(1);
      procedures_locked = true;
    }
    auto part = [](const std::string& value, int width) {
      return width < 0 ? value : rt::pad_right(value, static_cast<size_t>(width));
    };
    db::seek(part(code, id_width) + part(digit, dv_width) + run().WDATREF);
    return Procedure{std::string(db::text(ctf)), std::string(db::text(dv)), rt::rtrim(std::string(db::text(dc)))};
  }
  // The month changes replace host rows of the current scratch row's key:
  // the row is not counted, its figures stand in the changes (the work
  // tables are locked whole and in their first order since the work-table
  // pass).
  bool replaced() {
    return replaced_by_changes(db::text(row.uid), db::text(row.pa), db::text(row.cmp), db::text(row.tpfin));
  }
  ChangesReplace replaced_by_changes;
};

void draw_panel(const Sums& s, bool programme) {
  con::say(29, 0, "(F2) - Pesquisa Procedimento");
  con::say(29, 37, "Financiamento       Unidade      Municipio");
  con::say(30, 0, "(F5) - Valor por Proced na UPS");
  con::say(30, 37, std::string(42, '\xC4'));
  con::say(31, 0, "(F6) - Valor por SubGrupo na UPS");
  con::say(32, 0, "(F7) - Valor por Proced no Munic");
  con::say(33, 0, "(F8) - Valor por SubGrupo no Munic");
  con::say(34, 0, "(F9) - At Prof e C. Hor na UPS");
  // Either legend may follow the other on the same screen (the deletion and
  // the services pop-ups draw the programme's in the elective screen): the
  // lines the other legend has are blanked first.
  con::say(35, 0, rt::pad_right(programme ? "(F4) - Serviço na UPS"_cp : "", 37));
  con::say(36, 0, rt::blanks(37));
  con::say(37, 0, rt::blanks(37));
  con::say(programme ? 37 : 36, 0, "(Alt + C) Deleta Item Digitado");
  const std::string saved = con::color();
  struct Line {
    int row;
    const char* label;
    int slot;
    const char* color;
  } lines[] = {{31, "PAB:          ", 1, "gr/bg"}, {32, "Asst. Farmac. ", 2, "y+/bg"},
               {33, "FAEC:         ", 4, "gr/bg"}, {34, "Incentivo MAC:", 5, "y+/bg"},
               {35, "MAC:          ", 6, "gr/bg"}, {36, "Vigilancia:   ", 7, "y+/bg"}};
  auto slot = [](const std::vector<double>& v, int k) { return k <= static_cast<int>(v.size()) ? v[k - 1] : 0.0; };
  for (const auto& l : lines) {
    con::set_color(l.color);
    con::say(l.row, 37,
             std::string(l.label) + rt::pic::format(slot(s.unit, l.slot), "@E 99,999,999.99") + "  " +
                 rt::pic::format(slot(s.municipality, l.slot), "@E 99,999,999.99"));
  }
  con::set_color(saved);
  con::say(37, 37, std::string(42, '\xC4'));
  con::say(38, 37,
           "     Total    " + rt::pic::format(s.unit_total, "@E 99,999,999.99") + "  " +
               rt::pic::format(s.municipality_total, "@E 99,999,999.99"));
}

void show_list(std::vector<std::string> lines) {
  const std::string screen = con::save(0, 0, 41, 79);
  const std::string color = con::color();
  con::set_color("y/rg");
  con::clear(6, 0, 41, 79);
  con::frame(6, 0, 41, 79);
  for (int c : {12, 20, 31}) {
    con::say(6, c, "\xC2");
    con::say(41, c, "\xC1");
  }
  con::say(7, 1, " Procedim  \xB3  Qtd  \xB3  Valor   \xB3           Descri\x87\x84o do Procedimento   ");
  con::say(8, 0,
           "\xC3" + std::string(11, '\xC4') + "\xC5" + std::string(7, '\xC4') + "\xC5" + std::string(10, '\xC4') +
               "\xC5" + std::string(47, '\xC4') + "\xB4");
  db::unlock_all();
  std::sort(lines.begin(), lines.end());
  con::set_color(run().WCOR42);
  con::say(42, 32, rt::blanks(40));
  con::set_color("y/rg");
  rt::ui::choose(9, 1, 40, 78, lines);
  con::set_color(color);
  con::restore(0, 0, 41, 79, screen);
}

void panel(bool programme) {
  rt::Frame frame(programme ? "FTOTPRC" : "FFTOTPRC");
  RunState& w = run();
  Grid& g = grid();
  if (programme)
    DESFUN();
  else
    FDESFUN();
  if (w.WACHOICE) AGUARDE("(F5) Aguarde...");

  db::select("RUB");
  // One slot per rubric, and never fewer than the panel's lines need: a
  // rubric table short of records must not blank the lines of the codes it
  // lacks while their values still reach the total.
  const long slots = std::max(db::count_visible() + (programme ? 0 : 1), 7L);
  Sums s;
  s.unit.assign(static_cast<size_t>(slots), 0.0);
  s.municipality = s.unit;

  // The unit's rows of both month tables.
  for (const char* table : {"FEC", "MAB"}) {
    db::select(table);
    FLOCK_REDE();
    db::set_order(1);
    db::seek(g.WCODUNI);
    while (!db::eof() && programme::uid() == g.WCODUNI) {
      const Procedure p = procedure_of(table, false);
      db::select("RUB");
      FLOCK_REDE();
      db::select(table);
      const int code = financing_code(p.financing);
      if (programme && code == 0 && std::string(table) == "MAB") unit_row_without_financing(p);
      s.lines.push_back(list_line(p));
      s.add(code, programme::vl(), true);
      db::skip(1);
    }
  }

  // The scratch programme, less the rows the month changes replace.
  ScratchPass pass;
  db::set_order(1);
  db::seek(w.WDATREF);
  while (!db::eof() && db::text(pass.row.cmp) == w.WDATREF) {
    const Procedure p = pass.procedure();
    const bool replaced = pass.replaced();
    ScratchPass::select(pass.ipu, "IPU");
    if (!replaced) {
      const int code = financing_code(p.financing);
      const bool unit_row = db::text(pass.row.uid) == g.WCODUNI;
      if (unit_row) {
        if (programme && code == 0) unit_row_without_financing(p);
        s.lines.push_back(list_line(p));
      } else if (programme && code == 0) {
        stop_without_financing(p);
      }
      s.add(code, db::num(pass.row.vl), unit_row);
    }
    db::skip(1);
  }

  draw_panel(s, programme);
  if (w.WACHOICE) show_list(s.lines);
  if (programme)
    ATVFUN();
  else
    FATVFUN();
}

}  // namespace

void AGUARDE(const std::string& text) {
  rt::Frame frame("AGUARDE");
  const std::string color = con::color();
  con::set_color("r/w*,,,,n/gr");
  con::say(42, 33, "> " + text + " <");
  con::set_color(color);
}

void FTOTPRC() { panel(true); }
void FFTOTPRC() { panel(false); }

}  // namespace zmab

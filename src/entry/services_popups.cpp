// F4 and F9 of the entry grids: the unit's services and professional
// activities for the competence, as the host records them; and the
// capacity of the unit's professionals for two consultation procedures.
#include <cmath>
#include <vector>

#include "base/grid.h"
#include "base/keys.h"
#include "base/run_state.h"
#include "data/programme_row.h"
#include "entry/entry.h"
#include "runtime/console/console.h"
#include "runtime/forms/form.h"
#include "runtime/forms/picture.h"
#include "runtime/system/frames.h"
#include "runtime/table/db.h"
#include "runtime/text/strings.h"
#include "runtime/widgets/chooser.h"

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

// Numeric value of a field, whether the table keeps it as a number or as text.
double number_of(std::string_view name) {
  const int pos = db::field_pos(name);
  if (pos == 0) return 0;
  return db::field_info(pos).type == 'N' ? db::num(name) : rt::text_value(db::str(name));
}

// Finds an occupation in atp, from the top of its first order. atp is a
// shipped table whose code field may be kept as text or as a number; the
// seek follows whichever form its key has.
void find_occupation(const std::string& occupation) {
  db::select("ATP");
  db::set_order(1);
  db::go_top();
  const int pos = db::field_pos("CODESP");
  if (pos != 0 && db::field_info(pos).type == 'N')
    db::seek(rt::text_value(occupation));
  else
    db::seek(occupation);
}

void show(const std::vector<std::string>& lines, const std::string& header, std::initializer_list<int> bars) {
  const std::string screen = con::save(0, 0, 41, 79);
  const std::string color = con::color();
  con::set_color("y/rg");
  con::clear(6, 0, 41, 79);
  con::frame(6, 0, 41, 79);
  for (int c : bars) con::say(6, c, "\xC2");
  con::say(7, 1, header);
  con::say(8, 0, "\xC3" + std::string(78, '\xC4') + "\xB4");
  for (int c : bars) con::say(8, c, "\xC1");
  // A lock a refused code validation left behind goes here too.
  db::unlock_all();
  rt::ui::choose(9, 1, 40, 78, lines);
  con::set_color(color);
  con::restore(0, 0, 41, 79, screen);
}

// Whichever entry screen called them, the pop-ups end with the programme
// entry's key set; the elective screen binds its own again at its next page.
void leave(int area) {
  // The read or browse that was interrupted finds its own work area again.
  db::select(area);
  ATVFUN();
}

}  // namespace

void FCADSRV() {
  rt::Frame frame("FCADSRV");
  const int area = db::area();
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
    const std::string service_name = code_description("05", service).substr(0, 35);
    const std::string class_name = code_description("06", service + classification).substr(0, 35);
    lines.push_back(service + " " + service_name + " " + classification + " " + class_name);
    db::select("CSRV");
    db::skip(1);
  }
  show(
      lines,
      rt::blanks(16) + "Servi\x87o" + rt::blanks(16) + "\xB3" + rt::blanks(13) + "Classifica\x87\x84o" + rt::blanks(12),
      {40});
  leave(area);
}

void FCADATP() {
  rt::Frame frame("FCADATP");
  const int area = db::area();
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
    find_occupation(occupation);
    lines.push_back("  " + occupation + "  " + db::str("CODESP") + "  " + db::str("NMEESP") + " " +
                    rt::pic::format(professionals, "@E 9,999") + "    " + rt::pic::format(hours, "@E 99,999"));
    db::select("CEMU");
    db::skip(1);
  }
  show(lines, " Atv Pro \xB3 CBO \xB3   Descri\x87\x84o da Atividade Profissional   \xB3  Qtd  \xB3 C. Hor\xA0ria",
       {10, 16, 58, 66});
  leave(area);
}

std::string LCH(int activity_class) {
  rt::Frame frame("LCH");
  const int area = db::area();
  const std::string unit = grid().WCODUNI;
  const std::string competence = run().WDATREF;
  db::select("CEMU");
  db::set_order(1);
  db::go_top();
  if (!db::seek(key_of({{"EMU_UID", unit}, {"EMU_CMP", competence}}))) {
    db::select(area);
    return "0";
  }
  double hours = 0;
  while (!db::eof() && rt::rtrim(db::str("EMU_UID")) == unit && rt::rtrim(db::str("EMU_CMP")) == competence) {
    const std::string occupation = db::str("EMU_EMA");
    const double h = db::num("EMU_QT_HR");
    find_occupation(occupation);
    const bool same_class = !db::eof() && number_of("CODCLE") == activity_class;
    db::select("CEMU");
    if (same_class) hours += h;
    db::skip(1);
  }
  db::select(area);
  if (activity_class != 1 && activity_class != 3) return "X";
  // 17.6 consultations per weekly hour; the hours are whole, so the
  // product is worked in tenths to keep its whole part exact.
  return std::to_string(static_cast<long long>(std::llround(hours * 176) / 10));
}

bool CARHOR() {
  rt::Frame frame("CARHOR");
  Grid& g = grid();
  const int n = item_number(rt::forms::readvar());
  if (n == 0) return true;
  const std::string code = rt::pad_right(g.VCODPA[n], 10).substr(0, 9);
  if (code == "030101006") {
    // The grid's items of the procedure (the first 100, up to the first
    // item without a quantity) ...
    double total = 0;
    for (int i = 1; i <= 100; ++i) {
      if (g.VQTDPRG[i] == 0) break;
      if (rt::pad_right(g.VCODPA[i], 10).substr(0, 9) == code) total += g.VQTDPRG[i];
    }
    // ... and the unit's scratch rows of the same procedure that no grid
    // item stands for. The capacity is that of the basic-care doctors, so
    // only this procedure counts, not the rest of its 030101 form.
    bool in_grid = false;
    for (int i = 1; i <= kItems && !in_grid; ++i) in_grid = rt::pad_right(g.VCODPA[i], 10).substr(0, 9) == code;
    const int area = db::area();
    db::select("IPU");
    db::set_order(1);
    db::seek(programme::key({{Ipu::kCmp, run().WDATREF}, {Ipu::kUid, g.WCODUNI}, {Ipu::kPa, code}}));
    while (!db::eof() && programme::cmp() == run().WDATREF && programme::uid() == g.WCODUNI &&
           programme::pa() == code) {
      if (!in_grid) total += programme::qt();
      db::skip(1);
    }
    db::select(area);
    if (total > rt::text_value(LCH(1))) return false;
  }
  if (code == "030101007" && g.VQTDPRG[n] > rt::text_value(LCH(3))) return false;
  return true;
}

}  // namespace zmab

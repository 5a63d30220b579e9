#include <string>

#include "data/catalog.h"
#include "base/keys.h"
#include "base/procedure_code.h"
#include "data/locks.h"
#include "data/programme_row.h"
#include "reports/reports.h"
#include "reports/print_routing.h"
#include "runtime/forms/picture.h"
#include "runtime/keyboard/keyboard.h"
#include "runtime/printer/printer.h"
#include "runtime/system/clock.h"
#include "runtime/system/frames.h"
#include "runtime/table/db.h"
#include "runtime/text/cp437.h"
#include "runtime/text/strings.h"
#include "base/dialogs.h"
#include "base/run_state.h"

namespace zmab {
namespace db = rt::db;
namespace kb = rt::kb;
namespace prn = rt::prn;
using namespace rt::literals;

namespace {

void next_line(const std::string& text) { prn::say(prn::prow() + 1, 1, text); }

}  // namespace

void CAB100() {
  RunState& w = run();
  if (report_work().WPAG != 0 && prn::prow() <= 50) return;
  ++report_work().WPAG;
  prn::say(1, 1,
           "Secretaria da Saude do Estado do Tarvo                              Pag: " +
               rt::pad_left(std::to_string(report_work().WPAG), 3));
  prn::say(2, 1, "DEMIL/PERVO-VUR/Z-MAB                                         Data: " + rt::today().dmy());
  prn::say(3, 1, "Alteracao na Mabrotalia por Unidade");
  prn::say(4, 1,
           "Instalacao do VUR: " + rt::rtrim(report_work().installation) + " - " + report_work().WMESALFA + "/" +
               w.WDATREF.substr(0, 4));
  prn::say(5, 1, std::string(73, '-') + w.WTIPCAD);
  prn::say(6, 1, "                     Procedimento                              Antes  Depois");
  prn::say(7, 1, std::string(76, '-'));
}

void REL100(const std::string& number) {
  rt::Frame frame("REL100");
  RunState& w = run();
  w.WTIPCAD = number;
  report_work() = ReportWork{};
  report_work().WMESALFA = month_name(std::atoi(w.WDATREF.substr(4, 2).c_str()));

  if (!open_installation(report_work().installation)) return;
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
  if (!all) db::seek(filter);
  if (db::reccount() == 0 || db::eof()) {
    MSG("Sem Registro de Alteraçäo."_cp);
    db::close_all();
    return;
  }
  if (FCADPRN(1, output) == 0) {
    db::close_all();
    return;
  }
  report_work().WPAG = 0;
  auto in_selection = [&] { return !db::eof() && (all || rt::begins_with(programme::uid(), filter)); };
  while (in_selection()) {
    const std::string unit = programme::uid();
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
    while (!db::eof() && programme::uid() == unit) {
      if (!first) CAB100();
      first = false;
      const std::string code = programme::pa();
      const std::string cmp = programme::cmp();
      const std::string type = programme::tpfin();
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
      db::seek(programme::key({{Ipu::kCmp, cmp}, {Ipu::kUid, unit}, {Ipu::kPa, code}, {Ipu::kTpfin, type}}));
      const double before = db::found() ? programme::qt() : 0;
      db::select("TOT");
      next_line(code + "-" + dv + " " + description + " " + rt::pic::format(before, "@E 999,999") + " " +
                rt::pic::format(programme::qt(), "@E 999,999"));
      db::skip(1);
    }
    if (!db::eof()) next_line(" ");
  }
  next_line(std::string(76, '-'));
  end_output(output);
  db::close_all();
}

}  // namespace zmab

/*
 * Frames the unit-by-unit reports: open_report resets the shared ReportWork, asks for the unit and
 * the output and opens the report's tables, and write_pages then opens the output, calls
 * write_unit while in_selection holds and ends the output. ReportStart carries the output and the
 * unit filter from the one to the other. page_heading reads the page count and installation name
 * that open_report and write_pages leave in ReportWork.
 */
#include "reports/report_frame.h"

#include <cstdlib>

#include "base/dialogs.h"
#include "base/run_state.h"
#include "data/catalog.h"
#include "reports/print_routing.h"
#include "runtime/keyboard/keyboard.h"
#include "runtime/printer/printer.h"
#include "runtime/system/clock.h"
#include "runtime/table/db.h"
#include "runtime/text/cp437.h"
#include "runtime/text/strings.h"

namespace zmab {
namespace db = rt::db;
namespace kb = rt::kb;
namespace prn = rt::prn;
using namespace rt::literals;

ReportStart open_report(const std::string& number, std::initializer_list<const char*> tables) {
  RunState& w = run();
  w.WTIPCAD = number;
  ReportWork& r = report_work();
  r = ReportWork{};
  // Characters 4-5 of WDATREF give the month number; page_heading takes the year from characters
  // 0-3.
  r.WMESALFA = month_name(std::atoi(w.WDATREF.substr(4, 2).c_str()));
  ReportStart start;
  if (!open_installation(r.installation)) return start;
  ABREARQ("UNI", 0);
  start.filter = FCODUNI(32);
  // Esc at the unit prompt ends here with output still 0, closing UNI, the only table opened so
  // far.
  if (kb::last_key() == kb::kEsc) {
    db::close_all();
    return start;
  }
  for (const char* t : tables) ABREARQ(t, 0);
  start.output = FTIPPRN();
  if (start.output == 0) db::close_all();
  return start;
}

void write_pages(int output, bool any, const std::function<bool()>& in_selection,
                 const std::function<void()>& write_unit, const std::function<void()>& after_units) {
  if (!any) {
    MSG("Sem Registro de Alteraçäo."_cp);
    db::close_all();
    return;
  }
  if (FCADPRN(1, output) == 0) {
    db::close_all();
    return;
  }
  // A zero page count makes the first heading call print, whatever line the printer is on.
  report_work().WPAG = 0;
  while (in_selection()) write_unit();
  if (after_units) after_units();
  end_output(output);
  db::close_all();
  if (output == 2) tell_print_failure();
}

void page_heading(const std::string& title) {
  const RunState& w = run();
  const ReportWork& r = report_work();
  prn::say(1, 1, "Secretaria da Saude do Estado do Tarvo");
  prn::say(1, 69, "Pag: " + page_number(r.WPAG));
  prn::say(2, 1, "DEMIL/PERVO-VUR/Z-MAB");
  prn::say(2, 63, "Data: " + rt::today().dmy());
  prn::say(3, 1, title);
  prn::say(4, 1, "Instalacao do VUR: " + rt::rtrim(r.installation) + " - " + r.WMESALFA + "/" + w.WDATREF.substr(0, 4));
}

std::string page_number(int page) {
  const std::string digits = std::to_string(page);
  // 7 gives "  7"; 1234 keeps its four digits.
  return digits.size() >= 3 ? digits : rt::pad_left(digits, 3);
}

void next_line(const std::string& text) { prn::say(prn::prow() + 1, 1, text); }

}  // namespace zmab

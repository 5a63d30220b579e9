/*
 * Prints the report of changes to the host programme by unit, split into a page header, a per-unit
 * writer and an entry point. Prompts, table opening and the page loop are handed to open_report
 * and write_pages. Rows are read through the programme accessors, which read whichever table is
 * selected at the time of the call. The page count lives in report_work(), shared with the page
 * heading.
 */
#include <string>

#include "base/dialogs.h"
#include "base/keys.h"
#include "base/procedure_code.h"
#include "base/run_state.h"
#include "data/catalog.h"
#include "data/locks.h"
#include "data/programme_row.h"
#include "reports/print_routing.h"
#include "reports/report_frame.h"
#include "reports/reports.h"
#include "runtime/forms/picture.h"
#include "runtime/keyboard/keyboard.h"
#include "runtime/printer/printer.h"
#include "runtime/system/clock.h"
#include "runtime/system/frames.h"
#include "runtime/table/db.h"
#include "runtime/text/cp437.h"
#include "runtime/text/strings.h"

namespace zmab {
namespace db = rt::db;
namespace prn = rt::prn;
using namespace rt::literals;

void CAB100() {
  rt::Frame frame("CAB100");
  RunState& w = run();
  // A new page starts only for the first page or after row 50.
  if (report_work().WPAG != 0 && prn::prow() <= 50) return;
  ++report_work().WPAG;
  page_heading("Alteracao na Mabrotalia por Unidade");
  prn::say(5, 1, std::string(73, '-') + w.WTIPCAD);
  prn::say(6, 1, "                     Procedimento                              Antes  Depois");
  prn::say(7, 1, std::string(76, '-'));
}

namespace {

// One unit's changes: a centred line with its code and name, then a line
// per change with the host's quantity before it and the changed one.
void write_unit() {
  // Called with TOT selected and positioned on the unit's first row; it leaves TOT past that
  // unit's last row.
  RunState& w = run();
  const std::string unit = programme::uid();
  db::select("UNI");
  FLOCK_REDE();
  db::set_order(1);
  db::seek(unit);
  const std::string name = rt::rtrim(db::str("UPS_NMFN"));
  db::select("TOT");
  // The header check comes before the centred unit line as well.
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
    // The IAUX key is competence, unit, procedure and type, in that order.
    db::seek(programme::key({{Ipu::kCmp, cmp}, {Ipu::kUid, unit}, {Ipu::kPa, code}, {Ipu::kTpfin, type}}));
    // IAUX is still selected here, so qt() gives the host's quantity; after TOT is selected below,
    // the same call gives the changed quantity.
    const double before = db::found() ? programme::qt() : 0;
    db::select("TOT");
    next_line(code + "-" + dv + " " + description + " " + rt::pic::format(before, "@E 999,999") + " " +
              rt::pic::format(programme::qt(), "@E 999,999"));
    db::skip(1);
  }
  // A blank line goes between units, never after the last one.
  if (!db::eof()) next_line(" ");
}

}  // namespace

void REL100(const std::string& number) {
  rt::Frame frame("REL100");
  const ReportStart start = open_report(number, {"MAB", "FEC", "TPA", "IAUX", "TOT"});
  // Output 0 ends the report before any table work.
  if (start.output == 0) return;
  FGERTOT();
  db::select("TOT");
  FLOCK_REDE();
  db::set_order(1);
  db::go_top();
  if (!start.all_units()) db::seek(start.filter);
  auto in_selection = [&] {
    return !db::eof() && (start.all_units() || rt::begins_with(programme::uid(), start.filter));
  };
  // write_pages receives whether any row falls in the selection, the selection test, the per-unit
  // writer and the closing rule line.
  write_pages(start.output, db::reccount() != 0 && in_selection(), in_selection, write_unit,
              [] { next_line(std::string(76, '-')); });
}

}  // namespace zmab

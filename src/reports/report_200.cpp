#include <string>
#include <vector>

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
#include "runtime/console/console.h"
#include "runtime/forms/picture.h"
#include "runtime/keyboard/keyboard.h"
#include "runtime/printer/printer.h"
#include "runtime/system/clock.h"
#include "runtime/system/frames.h"
#include "runtime/system/process.h"
#include "runtime/table/db.h"
#include "runtime/text/cp437.h"
#include "runtime/text/strings.h"
#include "runtime/widgets/wait.h"

namespace zmab {
namespace con = rt::con;
namespace db = rt::db;
namespace kb = rt::kb;
namespace prn = rt::prn;
using namespace rt::literals;

namespace {

// Financing type of a procedure from the first two characters of its
// financing code. Any other code leaves the type blank, as the merge left
// it: the type only serves the elective changes' collision test, and an
// elective change always has a type of its own.
std::string type_of(const std::string& financing_code) {
  const std::string c = rt::pad_right(financing_code, 2).substr(0, 2);
  if (std::string("01,07").find(c) != std::string::npos) return "1";
  if (std::string("05,06").find(c) != std::string::npos) return "2";
  if (std::string("02,04").find(c) != std::string::npos) return "3";
  return " ";
}

// A change collides with the merged programme: nothing is printed.
void cancel(const std::string& message) {
  MSG(message);
  db::close_all();
}

[[noreturn]] void stop(const std::string& text) {
  rt::ui::wait_key(text);
  rt::end_run(0);
}

void add_merged(const std::string& unit, const std::string& procedure, const std::string& competence,
                const std::string& type, double quantity, double value) {
  db::select("IPU");
  programme::append(ProgrammeRow::sums(unit, procedure, type, competence, quantity, value));
}

// Seek a key in a table under its lock, in its first order.
bool seek_in(const char* alias, const std::string& key) {
  db::select(alias);
  FLOCK_REDE();
  db::set_order(1);
  return db::seek(key);
}

// The key of a programme-row table's first order (unit, procedure,
// competence, type), in the widths of that table's fields.
std::string change_key(const char* alias, const std::string& unit, const std::string& procedure,
                       const std::string& competence, const std::string& type) {
  db::select(alias);
  return programme::key({{Ipu::kUid, unit}, {Ipu::kPa, procedure}, {Ipu::kCmp, competence}, {Ipu::kTpfin, type}});
}

// Host rows of the competence, summed by unit and procedure whatever their
// financing type, less those a change replaces. The elective window of
// prcfec is not consulted: the export writes these rows back whatever their
// window, and the report shows what the export will write.
void merge_host_rows(const std::string& competence) {
  db::select("IPU");
  FLOCK_REDE();
  db::select("IAUX");
  FLOCK_REDE();
  db::set_order(1);
  db::seek(competence);
  while (!db::eof() && programme::cmp() == competence && PROCESSA()) {
    const std::string procedure = programme::pa();
    if (procedure.substr(6, 3) == "000") {
      db::skip(1);
      continue;
    }
    const std::string unit = programme::uid();
    double quantity = 0, value = 0;
    while (!db::eof() && programme::cmp() == competence && programme::pa() == procedure && programme::uid() == unit) {
      const std::string type = programme::tpfin();
      const double q = programme::qt(), v = programme::vl();
      const bool replaced = seek_in("MAB", change_key("MAB", unit, procedure, competence, type)) ||
                            seek_in("FEC", change_key("FEC", unit, procedure, competence, type));
      if (!replaced) {
        quantity += q;
        value += v;
      }
      db::select("IAUX");
      db::skip(1);
    }
    if (quantity > 0) {
      db::select("IPU");
      db::set_order(2);
      if (db::seek(competence + procedure + unit)) {
        programme::set_sums(programme::qt() + quantity, programme::vl() + value);
      } else {
        add_merged(unit, procedure, competence, " ", quantity, value);
      }
      db::select("IAUX");
    }
  }
}

// Record numbers of the merged rows in the first order: the type step
// rewrites a field of that order's key, and a walk by skips would then jump
// over rows.
std::vector<long> merged_rows() {
  db::select("IPU");
  db::set_order(1);
  std::vector<long> rows;
  for (db::go_top(); !db::eof(); db::skip(1)) rows.push_back(db::recno());
  return rows;
}

}  // namespace

void CAB200() {
  rt::Frame frame("CAB200");
  RunState& w = run();
  ReportWork& r = report_work();
  if (!(r.WPAG == 0 || prn::prow() > 50 || r.WPULA)) return;
  ++r.WPAG;
  r.WPULA = false;
  page_heading("Mabrotalia por Unidade");
  prn::say(5, 1, r.unit_line);
  prn::say(6, 1, std::string(73, '-') + w.WTIPCAD);
  prn::say(7, 22, "Procedimento");
  prn::say(7, 62, "Qtd");
  prn::say(7, 72, "Valor");
  prn::say(8, 1, std::string(76, '-'));
}

namespace {

// The merged programme in IPU: the host's rows less the changed ones, the
// programme entry's changes, every row's financing type, then the elective
// changes. False, after the message and with every table closed, when a
// change collides with a row already merged.
bool merge(const std::string& competence) {
  con::say(8, 10, "Verificando Programaçäo no IPU"_cp);
  merge_host_rows(competence);

  con::say(10, 10, "Verificando Alteraçöes MAB no IPU"_cp);
  db::select("MAB");
  FLOCK_REDE();
  db::set_order(1);
  db::go_top();
  while (!db::eof() && PROCESSA()) {
    const std::string unit = programme::uid(), procedure = programme::pa(), cmp = programme::cmp();
    const std::string type = programme::tpfin();
    const double q = programme::qt(), v = programme::vl();
    // Merged rows have no type yet: only a change without one can collide.
    if (seek_in("IPU", cmp + unit + procedure + type)) {
      cancel("Problema na Exportaçäo MAB no IPU. CANCELADO."_cp);
      return false;
    }
    add_merged(unit, procedure, cmp, " ", q, v);
    db::select("MAB");
    db::skip(1);
  }

  con::say(12, 10, "Verificando Tipo de Financiamento");
  for (long recno : merged_rows()) {
    PROCESSA();
    db::select("IPU");
    db::go_to(recno);
    const std::string unit = programme::uid(), procedure = programme::pa();
    db::select("UNI");
    db::set_order(1);
    if (!db::seek(unit)) stop("UNI " + unit);
    const std::string digit = std::to_string(CALDIGPRC(rt::text_value(procedure)));
    db::select("TPA");
    FLOCK_REDE();
    db::set_order(1);
    if (!db::seek(key_of({{"PA_ID", procedure}, {"PA_DV", digit}, {"PA_CMP", competence}}))) stop("TPA");
    const std::string type = type_of(db::str("PA_CTF"));
    db::select("IPU");
    programme::set_type(type);
  }

  con::say(12, 10, "Verificando Alteraçöes FEC no IPU"_cp);
  db::select("FEC");
  FLOCK_REDE();
  db::set_order(1);
  db::go_top();
  while (!db::eof() && PROCESSA()) {
    const std::string unit = programme::uid(), procedure = programme::pa(), cmp = programme::cmp();
    const std::string type = programme::tpfin();
    const double q = programme::qt(), v = programme::vl();
    db::select("IPU");
    db::set_order(3);
    if (db::seek(cmp + unit + type + procedure)) {
      cancel("Problema na Exportaçäo FEC no IPU. CANCELADO."_cp);
      return false;
    }
    add_merged(unit, procedure, cmp, type, q, v);
    db::select("FEC");
    db::skip(1);
  }
  return true;
}

// One unit's rows of the merged programme, under a heading with its code
// and name, and its total.
void write_unit(const std::string& competence) {
  const std::string unit = programme::uid();
  db::select("UNI");
  FLOCK_REDE();
  db::set_order(1);
  db::seek(unit);
  report_work().unit_line = "Unidade: " + rt::pic::format(unit, "@R 999.999-9") + " " + db::str("UPS_NMFN");
  report_work().WPULA = true;
  double total = 0;
  db::select("IPU");
  // A unit's rows are those with its code: an elective change whose unit
  // the host unit table lacks (the merge checks only the other rows) is
  // listed under its bare code, and the report moves on.
  while (!db::eof() && programme::uid() == unit) {
    CAB200();
    const std::string procedure = programme::pa();
    const std::string digit = std::to_string(CALDIGPRC(rt::text_value(procedure)));
    db::select("TPA");
    FLOCK_REDE();
    db::set_order(1);
    db::seek(key_of({{"PA_ID", procedure}, {"PA_DV", digit}, {"PA_CMP", competence}}));
    const std::string dv = rt::pad_right(db::str("PA_DV"), 1);
    const std::string description = rt::pad_right(db::str("PA_DC"), 45);
    db::select("IPU");
    next_line(procedure + "-" + dv + " " + description + " " + rt::pic::format(programme::qt(), "@E 999,999") + " " +
              rt::pic::format(programme::vl(), "@E 999,999.99"));
    total += programme::vl();
    db::skip(1);
  }
  next_line(std::string(76, '-'));
  prn::say(prn::prow() + 1, 65, rt::pic::format(total, "@E 9,999,999.99"));
}

}  // namespace

void REL200(const std::string& number) {
  rt::Frame frame("REL200");
  const ReportStart start = open_report(number, {"RUB", "PRF", "MAB", "FEC", "TPA", "IAUX", "IPU", "TOT"});
  if (start.output == 0) return;
  const std::string competence = run().WDATREF;
  if (!merge(competence)) return;

  db::select("IPU");
  FLOCK_REDE();
  db::set_order(1);
  db::go_top();
  if (!start.all_units()) db::seek(competence + start.filter);
  auto in_selection = [&] {
    return !db::eof() && (start.all_units() || rt::begins_with(programme::uid(), start.filter));
  };
  write_pages(start.output, db::reccount() != 0 && in_selection(), in_selection, [&] { write_unit(competence); });
}

}  // namespace zmab

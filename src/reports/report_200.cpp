#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/dialogs.h"
#include "base/keys.h"
#include "base/procedure_code.h"
#include "base/run_state.h"
#include "data/catalog.h"
#include "data/locks.h"
#include "data/programme_merge.h"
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
namespace prn = rt::prn;
using namespace rt::literals;

namespace {

// A change collides with the merged programme: nothing is printed.
bool cancel(const std::string& message) {
  MSG(message);
  db::close_all();
  return false;
}

[[noreturn]] void stop(const std::string& text) {
  rt::ui::wait_key(text);
  rt::end_run(0);
}

// The procedures of the host (s_pa) and its units (s_ups, read without its
// lock until the pages are written).
SoughtTable host_procedures() { return SoughtTable("TPA", {"PA_ID", "PA_DV", "PA_CMP"}, true); }

// Host rows of the competence, summed by unit and procedure whatever their
// financing type, less those a change replaces. The elective window of
// prcfec is not consulted: the export writes these rows back whatever their
// window, and the report shows what the export will write.
void merge_host_rows(const std::string& competence) {
  WorkTable merged("IPU");
  merged.select();
  FLOCK_REDE();
  HostMerge merge;
  merge.competence = competence;
  merge.by = SumBy::kUnit;
  merge.progress = Progress::kEachSum;
  std::optional<KeyLayout> key;
  walk_host_programme(merge, [&](const RunSums& s) {
    merged.select();
    db::set_order(2);
    if (!key) key.emplace(programme::layout({Ipu::kCmp, Ipu::kPa, Ipu::kUid}, true));
    // The type is the type step's.
    add_to_merged((*key)({competence, s.procedure, s.unit}),
                  ProgrammeRow::sums(s.unit, s.procedure, " ", competence, s.quantity, s.value));
    return true;
  });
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
  if (r.WPAG != 0 && prn::prow() <= 50 && !r.WPULA) return;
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
  // Merged rows have no type yet: only a change without one can collide.
  const bool changes_merged = each_change("MAB", 1, [](const ProgrammeRow& change, bool found) {
    if (found) return cancel("Problema na Exportaçäo MAB no IPU. CANCELADO."_cp);
    programme::append(ProgrammeRow::sums(change.uid, change.pa, " ", change.cmp, change.qt, change.vl));
    return true;
  });
  if (!changes_merged) return false;

  con::say(12, 10, "Verificando Tipo de Financiamento");
  SoughtTable units("UNI", {"UPS_ID"}, false), procedures = host_procedures();
  for (long recno : merged_rows()) {
    PROCESSA();
    db::select("IPU");
    db::go_to(recno);
    const std::string unit = programme::uid(), procedure = programme::pa();
    if (!units.seek({unit})) stop("UNI " + unit);
    const std::string digit = std::to_string(CALDIGPRC(rt::text_value(procedure)));
    if (!procedures.seek({procedure, digit, competence})) stop("TPA");
    // Any other financing code leaves the type blank, as the merge left it:
    // the type only serves the elective changes' collision test, and an
    // elective change always has a type of its own.
    const std::string_view type = financing_type(db::str("PA_CTF"));
    db::select("IPU");
    programme::set_type(type.empty() ? " " : type);
  }

  con::say(12, 10, "Verificando Alteraçöes FEC no IPU"_cp);
  return each_change("FEC", 3, [](const ProgrammeRow& change, bool found) {
    if (found) return cancel("Problema na Exportaçäo FEC no IPU. CANCELADO."_cp);
    programme::append(change);
    return true;
  });
}

// One unit's rows of the merged programme, under a heading with its code
// and name, and its total.
void write_unit(const std::string& competence, SoughtTable& units, SoughtTable& procedures) {
  const std::string unit = programme::uid();
  units.seek({unit});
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
    procedures.seek({procedure, digit, competence});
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
  SoughtTable units("UNI", {"UPS_ID"}, true), procedures = host_procedures();
  write_pages(start.output, db::reccount() != 0 && in_selection(), in_selection,
              [&] { write_unit(competence, units, procedures); });
}

}  // namespace zmab

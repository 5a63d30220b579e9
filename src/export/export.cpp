#include "export/export.h"

#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/competence.h"
#include "base/dialogs.h"
#include "base/error_watch.h"
#include "base/procedure_code.h"
#include "base/run_state.h"
#include "data/catalog.h"
#include "data/locks.h"
#include "data/programme_merge.h"
#include "data/programme_row.h"
#include "runtime/console/console.h"
#include "runtime/system/errors.h"
#include "runtime/system/frames.h"
#include "runtime/system/fs.h"
#include "runtime/system/process.h"
#include "runtime/table/db.h"
#include "runtime/text/cp437.h"
#include "runtime/text/strings.h"
#include "runtime/widgets/wait.h"

namespace zmab {
namespace con = rt::con;
namespace db = rt::db;
using namespace rt::literals;

namespace {

constexpr const char* kBannerColor = "r/w*,,,,n/gr";
// The new host programme is written here, beside s_ipu, and renamed over it
// only once it is whole.
constexpr const char* kNewHostFile = "s_ipu.new";
constexpr const char* kRebuiltFile = "\\vur\\keltipu";

// ---- Money ----------------------------------------------------------------------

// Cents of an amount, halves away from zero. The amounts are sums of
// quantities times values of two decimals, so the rounding only removes
// the binary noise of the sum.
long long to_cents(double amount) { return std::llround(amount * 100.0); }

// Cents divided by a whole quantity, rounded to a cent with halves away from
// zero in exact integer arithmetic (10.00 over 3 is 3.33, 1.00 over 8 is
// 0.13).
double per_unit(long long cents, long long quantity) {
  if (quantity == 0) return 0;
  const bool negative = (cents < 0) != (quantity < 0);
  const long long c = std::llabs(cents), q = std::llabs(quantity);
  const long long rounded = (2 * c + q) / (2 * q);
  return static_cast<double>(negative ? -rounded : rounded) / 100.0;
}

// ---- The merge and the checks ------------------------------------------------

// A unit or procedure the host tables do not know: the run ends, and s_ipu
// has not been touched.
[[noreturn]] void stop(const std::string& message) {
  db::close_all();
  rt::ui::wait_key(message);
  rt::end_run(0);
}

// The export ends without a change. Its tables are closed before the message
// waits for Enter: a station left at the message must hold nothing that
// another station needs (a start of a run replaces KELTIPU and MUNIPU).
bool cancel(const std::string& message) {
  db::close_all();
  MSG(message);
  return false;
}

// The fields a programme row's figures pass through on their way into
// s_ipu, found once: the merged programme's, the rebuilt programme's, and
// the host table's own, which an installation may carry narrower than ours.
class Widths {
 public:
  explicit Widths(std::initializer_list<const char*> aliases) {
    const int area = db::area();
    for (const char* alias : aliases) {
      if (db::area_of(alias) == 0) continue;  // a table that did not open says so where it is used
      db::select(alias);
      for (Ipu f : {Ipu::kVu, Ipu::kQt, Ipu::kVl}) fields_.emplace_back(f, programme::field_layout(f));
    }
    db::select(area);
  }
  // Why a row of these figures cannot be written, as the start of the
  // cancel's message; "" when it can. Merged rows carry no unit value.
  std::string misfit(double unit_value, double quantity, double value) const {
    for (const auto& [field, layout] : fields_) {
      const double figure = field == Ipu::kVu ? unit_value : field == Ipu::kQt ? quantity : value;
      if (layout.len == 0 || db::fits(layout, figure)) continue;
      if (field == Ipu::kQt) return "Quantidade näo cabe no IPU. CANCELADO. "_cp;
      return field == Ipu::kVu ? "Valor Unitário näo cabe no IPU. CANCELADO. "_cp
                               : "Valor näo cabe no IPU. CANCELADO. "_cp;
    }
    return "";
  }

 private:
  std::vector<std::pair<Ipu, db::FieldLayout>> fields_;
};

// Nothing reaches s_ipu when a figure would not fit: the export cancels
// naming the unit and the procedure (or group) of the row.
bool fits_or_cancel(const Widths& widths, const std::string& unit, const std::string& procedure, double unit_value,
                    double quantity, double value) {
  const std::string why = widths.misfit(unit_value, quantity, value);
  return why.empty() || cancel(why + unit + " " + procedure);
}

// The host programme of the competence into MUNIPU (merged rows: only the
// key and the quantity and value), each merge key summed, the host rows
// that the month changes replace (as the entry screens leave them out of
// their figures) and the host's own group rows left out. Values are
// carried without their trailing blanks: the host's tables may carry their
// text fields wider than ours.
//
// The host rows come in the order of their merge keys, so each key is met
// once and appended to MUNIPU, empty until now; its indexes are built after
// the walk in one pass rather than kept up row by row.
bool merge_host_programme(const std::string& competence, const Widths& widths, programme::Appender& merged) {
  con::say(8, 10, "Verificando Programaçäo no IPU"_cp);
  HostMerge merge;
  merge.competence = competence;
  merge.by = SumBy::kKey;
  merge.progress = Progress::kEachRow;
  bool appended = false;
  const bool whole = walk_host_programme(merge, [&](const RunSums& s) {
    if (!fits_or_cancel(widths, s.unit, s.procedure, 0, s.quantity, s.value)) return false;
    if (!appended) {
      db::select("IPU");
      FLOCK_REDE();
      db::close_indexes();
      appended = true;
    }
    merged.append(ProgrammeRow::sums(s.unit, s.procedure, s.type, competence, s.quantity, s.value));
    return true;
  });
  if (!whole) return false;
  if (appended) {
    db::select("IPU");
    rebuild_indexes("IPU");
  }
  return true;
}

// The changes of a month table merged; false (after the message) when one
// carries a key already merged.
bool merge_changes(const char* alias, int order, bool elective, const Widths& widths, programme::Appender& merged) {
  return each_change(alias, order, [&](const ProgrammeRow& c, bool found) {
    // The key follows the message, so that the user finds the two changes.
    if (found)
      return cancel(
          (elective ? "Problema na Exportaçäo FEC no IPU. CANCELADO."_cp : "Problema MAB no IPU. CANCELADO."_cp) +
          c.cmp + " " + c.uid + " " + c.pa + " " + c.tpfin);
    const std::string unit = rt::rtrim(c.uid), procedure = rt::rtrim(c.pa);
    if (!fits_or_cancel(widths, unit, procedure, 0, c.qt, c.vl)) return false;
    merged.append(ProgrammeRow::sums(unit, procedure, rt::rtrim(c.tpfin), rt::rtrim(c.cmp), c.qt, c.vl));
    return true;
  });
}

// The units of the host (s_ups), read without its lock.
SoughtTable host_units() { return SoughtTable("UNI", {"UPS_ID"}, false); }

// Every unit and procedure merged so far exists in the host tables.
void check_merged(const std::string& competence) {
  con::say(12, 10, "Verificando Tipo de Financiamento");
  WorkTable merged_table("IPU");
  SoughtTable units = host_units(), procedures("TPA", {"PA_ID", "PA_DV", "PA_CMP"}, true);
  merged_table.select();
  db::set_order(1);
  db::go_top();
  const programme::Handles merged = programme::handles();
  std::string known_unit;
  while (!db::eof() && PROCESSA()) {
    const std::string unit(db::text(merged.uid)), procedure(db::text(merged.pa));
    // The rows of a unit come one after another: one seek answers for all.
    if (unit != known_unit) {
      if (!units.seek({rt::rtrim(unit)})) stop("Financiamento Sem Cadastro no CNES: " + unit);
      known_unit = unit;
    }
    const std::string digit = std::to_string(CALDIGPRC(rt::text_value(procedure)));
    if (!procedures.seek({rt::rtrim(procedure), digit, competence}))
      stop("Financiamento sem TPA: " + procedure + "-" + digit + " " + competence);
    merged_table.select();
    db::skip(1);
  }
}

// ---- The rebuild --------------------------------------------------------------

struct Unit {
  std::string id, nh, name;
};

// The merge key of the current programme row, without trailing blanks.
struct RowKey {
  std::string competence, unit, procedure, type;
  static RowKey of(const programme::Handles& h) {
    return {rt::rtrim(db::text(h.cmp)), rt::rtrim(db::text(h.uid)), rt::rtrim(db::text(h.pa)),
            rt::rtrim(db::text(h.tpfin))};
  }
};

// What the rebuild wrote into KELTIPU, for the replacement to check against.
struct Rebuilt {
  long rows = 0;       // rows appended
  long zero_rows = 0;  // of them, rows of quantity 0 (marked deleted in s_ipu)
};

// The rows of KELTIPU.
class RebuiltRows {
 public:
  explicit RebuiltRows(const std::string& competence)
      : competence_(competence), previous_(previous_competence(competence)) {}

  void append(const Unit& u, const std::string& kind, const std::string& code, const std::string& type,
              double unit_value, double quantity, double value) {
    ProgrammeRow row;
    row.uid = u.id;
    row.nh = u.nh;
    row.napu = kind;
    row.pa = code;
    row.tpfin = type;
    row.cmp = competence_;
    row.vu = unit_value;
    row.qt = quantity;
    row.vl = value;
    row.mvm = previous_;
    row.mabmag = "S";
    rows_.append(row);
    ++written_.rows;
    if (quantity == 0) ++written_.zero_rows;
  }
  const Rebuilt& written() const { return written_; }

 private:
  std::string competence_, previous_;
  programme::Appender rows_{"KELT"};
  Rebuilt written_;
};

// The unit value of a procedure in the competence (VPA_TOTAL), 0 when s_vpa
// has none; the fields found at the first.
class UnitValues {
 public:
  double of(const std::string& procedure, const std::string& competence) {
    const bool first = !total_;
    table_.seek({procedure, competence});
    if (first) total_ = db::field_ref("VPA_TOTAL");
    return total_->index >= 0 ? db::num(*total_) : db::num("VPA_TOTAL");
  }

 private:
  SoughtTable table_{"VPA", {"VPA_PA", "VPA_CMP"}, true};
  std::optional<db::FieldRef> total_;
};

// The rebuild: per unit, financing type and subgroup, the procedure rows with
// the competence's unit values, then the subgroup's group row; nothing when
// a figure would not fit (cancelled, the tables closed).
std::optional<Rebuilt> rebuild(const std::string& competence, const Widths& widths) {
  RebuiltRows out(competence);
  con::say(14, 10, "Montando Nova MAB");
  WorkTable merged_table("IPU");
  SoughtTable units = host_units(), kept_out_codes("NAPU", {"NAPU_PA"}, false);
  merged_table.select();
  FLOCK_REDE();
  db::set_order(3);
  db::go_top();
  const programme::Handles merged = programme::handles();
  UnitValues unit_values;
  RowKey row = RowKey::of(merged);
  while (!db::eof() && PROCESSA()) {
    const std::string unit = row.unit;
    if (!units.seek({unit})) {
      merged_table.select();
      stop("MAB Sem Cadastro no CNES: " + std::string(db::text(merged.uid)));
    }
    const Unit u{db::str("UPS_ID"), db::str("UPS_NH"), db::str("UPS_NMFN")};
    merged_table.select();
    while (!db::eof() && row.unit == unit && PROCESSA()) {
      const std::string type = row.type;
      const std::string subgroup = row.procedure.substr(0, 4);
      const std::string group_code = subgroup + "00000";
      double group_quantity = 0, group_value = 0;
      while (!db::eof() && row.unit == unit && row.type == type && row.procedure.substr(0, 4) == subgroup &&
             PROCESSA()) {
        const std::string procedure = row.procedure;
        const bool kept_out = kept_out_codes.seek({procedure});
        double quantity = 0, value = 0, unit_value = 0;
        merged_table.select();
        while (!db::eof() && row.unit == unit && row.type == type && row.procedure == procedure && PROCESSA()) {
          con::say(16, 10, u.id + " " + u.name);
          con::say(18, 10, group_code);
          con::say(20, 10, procedure);
          const double q = db::num(merged.qt);
          unit_value = unit_values.of(procedure, competence);
          quantity += q;
          value += q * unit_value;
          if (!kept_out && type != "3") {
            group_quantity += q;
            group_value += q * unit_value;
          }
          merged_table.select();
          db::skip(1);
          row = RowKey::of(merged);
        }
        const double amount = static_cast<double>(to_cents(value)) / 100.0;
        if (!fits_or_cancel(widths, unit, procedure, unit_value, quantity, amount)) return std::nullopt;
        out.append(u, kept_out || type == "3" ? "4" : "2", procedure, type, unit_value, quantity, amount);
        merged_table.select();
      }
      if (group_quantity > 0) {
        const long long cents = to_cents(group_value);
        const double group_unit_value = per_unit(cents, std::llround(group_quantity));
        const double amount = static_cast<double>(cents) / 100.0;
        if (!fits_or_cancel(widths, unit, group_code, group_unit_value, group_quantity, amount)) return std::nullopt;
        out.append(u, "2", group_code, type, group_unit_value, group_quantity, amount);
      }
      merged_table.select();
    }
  }
  return out.written();
}

// The merge, its checks and the rebuild; nothing when cancelled (the tables are closed then).
std::optional<Rebuilt> build(const std::string& competence) {
  const Widths merged_widths{"IPU"}, rebuilt_widths{"KELT", "IAUX"};
  programme::Appender merged("IPU");
  if (!merge_host_programme(competence, merged_widths, merged)) return std::nullopt;
  con::say(10, 10, "Verificando Alteraçöes MAB no IPU"_cp);
  if (!merge_changes("MAB", 1, false, merged_widths, merged)) return std::nullopt;
  check_merged(competence);
  con::say(12, 10, "Verificando Alteraçöes FEC no IPU"_cp);
  if (!merge_changes("FEC", 3, true, merged_widths, merged)) return std::nullopt;

  // The procedures kept out of the group sums.
  db::select(0);
  db::use("napuprc", "NAPU", true);
  FLOCK_REDE();
  db::index_on("napu_pa", "innapu01");

  return rebuild(competence, rebuilt_widths);
}

// ---- The replacement -------------------------------------------------------------

// The new host programme beside s_ipu goes away unless it replaced s_ipu,
// also when the run ends on the way (the error page's "Quit").
struct NewFileGuard {
  bool replaced = false;
  bool discarded = false;
  ~NewFileGuard() { discard(); }
  // Gone before a cancel's message waits.
  void discard() {
    if (!replaced && !discarded) rt::fs::remove(kNewHostFile);
    discarded = true;
  }
};

// Every work area is closed but the rebuilt programme's and s_ipu's. KELTIPU
// stays open so that no other station can empty it (an exclusive open)
// before its rows are in the new s_ipu; s_ipu stays open and locked, as it
// has been since its rows were read, so that no station changes it before
// its new contents stand in their place.
void close_all_but_rebuilt_and_host() {
  // Its rows are read from the file itself: what this run appended must be
  // there first.
  db::select("KELT");
  db::commit();
  db::unlock();
  for (int a = 1; a <= db::kMaxAreas; ++a) {
    db::select(a);
    if (db::used() && db::alias() != "KELT" && db::alias() != "IAUX") db::close();
  }
}

bool concerns(const ErrorWatch& watch, std::string_view file) {
  return watch.first() && rt::upper(watch.first()->filename).find(rt::upper(file)) != std::string::npos;
}

// The replacement: the competence's rows of s_ipu replaced by KELTIPU's. The
// result is that of deleting the competence's rows, packing, appending
// KELTIPU and marking the all-zero rows of the competence deleted; but it is
// built in a new file beside s_ipu, which takes s_ipu's place only when it
// is complete and on disk, so a failure anywhere (KELTIPU unreadable, s_ipu
// in use, a write error, the end of the run) leaves s_ipu exactly as it was.
// s_ipu is held from the reading of its rows to the end: a host station's
// change either came before and is in the new table, or waits for it.
bool replace_host_programme(const std::string& competence, const Rebuilt& rebuilt) {
  const std::string kept_unread = "Erro na leitura do KELTIPU. S_IPU näo alterado. CANCELADO."_cp;
  const std::string host_unread = "Erro na leitura do S_IPU. S_IPU näo alterado. CANCELADO."_cp;
  const std::string host_in_use = "S_IPU em uso no VUR ou em outra estaçäo. CANCELADO."_cp;
  const std::string host_read_only = "S_IPU somente leitura. S_IPU näo alterado. CANCELADO."_cp;
  const std::string not_written = "Erro na gravaçäo do S_IPU. S_IPU näo alterado. CANCELADO."_cp;
  const std::string kept_unwritten = "Erro na gravaçäo do KELTIPU. S_IPU näo alterado. CANCELADO."_cp;

  NewFileGuard guard;
  auto replace_failed = [&guard](const std::string& message) {
    db::close_all();
    guard.discard();
    return cancel(message);
  };
  ErrorWatch watch;
  close_all_but_rebuilt_and_host();
  if (watch.failed()) return replace_failed(kept_unwritten);
  db::select("KELT");
  if (db::count_visible() != rebuilt.rows) return replace_failed(kept_unread);

  // s_ipu this export's alone: refused while the host system or another
  // station has it open.
  db::select("IAUX");
  if (!db::make_exclusive()) return replace_failed(watch.failed() ? host_unread : host_in_use);
  // The host's table made read-only is not replaced behind its back.
  if (db::read_only()) return replace_failed(host_read_only);
  const int host_area = db::area();

  // The rows of the other competences, as they stand and in their order;
  // rows marked deleted are left behind, as a pack would. The index files
  // are built anew for the new table; their pages go now.
  db::close_indexes();
  const programme::Handles host = programme::handles();
  db::set_filter([&] { return rt::rtrim(db::text(host.cmp)) != competence; });
  const long kept = db::count_visible();
  if (watch.failed()) return replace_failed(host_unread);
  db::copy_to(kNewHostFile);
  db::clear_filter();
  if (watch.failed()) return replace_failed(concerns(watch, kNewHostFile) ? not_written : host_unread);

  db::select(0);
  db::use(kNewHostFile, "NOVO", false);
  if (!db::used() || db::reccount() != kept) return replace_failed(not_written);
  db::append_from(kRebuiltFile);
  if (concerns(watch, "keltipu") || (!watch.failed() && db::reccount() != kept + rebuilt.rows))
    return replace_failed(kept_unread);
  if (watch.failed()) return replace_failed(not_written);
  // The competence's rows without any quantity stay in the file, marked
  // deleted; the host's further quantities are empty in the new rows. Only
  // the rows appended can be the competence's.
  const programme::Handles fresh = programme::handles();
  const db::FieldRef qt_p = db::field_ref("IPU_QT_P"), qt_a = db::field_ref("IPU_QT_A");
  for (db::go_to(kept + 1); !db::eof(); db::skip(1)) {
    if (rt::rtrim(db::text(fresh.cmp)) == competence && db::num(fresh.qt) == 0 &&
        (qt_p.index < 0 || db::num(qt_p) == 0) && (qt_a.index < 0 || db::num(qt_a) == 0))
      db::delete_record();
  }
  db::commit();
  const long visible = db::count_visible();
  db::close();
  if (watch.failed() || visible != kept + rebuilt.rows - rebuilt.zero_rows) return replace_failed(not_written);

  // What reached the disk is read again before it replaces anything.
  db::use(kNewHostFile, "NOVO", false);
  const bool whole = db::used() && db::reccount() == kept + rebuilt.rows && db::count_visible() == visible;
  db::close();
  if (watch.failed() || !whole) return replace_failed(not_written);

  // The new table takes s_ipu's place while this export holds s_ipu, and
  // the program's index files on it are built anew at once: another station
  // that opens s_ipu meanwhile is refused as while the export ran, and never
  // finds the index files of the table that was.
  db::select(host_area);
  db::replace_with(kNewHostFile);
  if (watch.failed()) {
    const auto& e = watch.first();
    return replace_failed(e && e->gen_code == rt::kErrOpen ? host_in_use : not_written);
  }
  guard.replaced = true;
  rebuild_indexes("IAUX");
  db::close_all();
  return true;
}

}  // namespace

void EXPVUR() {
  rt::Frame frame("EXPVUR");
  RunState& w = run();
  const std::string competence = w.WDATREF;

  // The banner and the tables.
  con::clear(3, 0, 40, 79);
  w.WMOSTRA = 0;
  const std::string color = con::color();
  con::set_color(kBannerColor);
  con::say(5, 0, rt::center("Gerando MAB. Aguarde....", 80));
  con::set_color(color);
  for (const char* t : {"PRF", "RUB", "FNC", "TPA", "VPA", "FEC", "MAB", "UNI", "IAUX", "IPU", "KELT"}) ABREARQ(t, 0);
  // A new host programme that an export killed half way left behind. No
  // other station is exporting now: this one has just emptied KELTIPU,
  // which an export holds open until its new file has replaced s_ipu.
  if (!db::in_use(kNewHostFile)) rt::fs::remove(kNewHostFile);
  const std::optional<Rebuilt> rebuilt = build(competence);
  if (!rebuilt) return;
  if (!replace_host_programme(competence, *rebuilt)) return;

  // Every table reorganised, and the user told; as after a cancel, the
  // message holds no table.
  ABREARQ(" ", 1);
  db::close_all();
  con::set_color(kBannerColor);
  con::say(22, 0, rt::center("Carga no VUR Realizada, Verificar no VUR as Alteracoes.", 80));
  MSG("A MAB do VUR esta atualizada.");
  con::set_color(color);
  for (int i = 0; i < 4; ++i) con::beep(450, 10);
}

}  // namespace zmab

#include "export/export.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/competence.h"
#include "base/keys.h"
#include "base/procedure_code.h"
#include "data/catalog.h"
#include "data/locks.h"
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
#include "base/dialogs.h"
#include "base/run_state.h"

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

// ---- Codes -------------------------------------------------------------------

// Values are compared and carried from table to table without their trailing
// blanks: the host's tables may carry their text fields wider than ours.
bool is_group_code(std::string_view code) { return rt::pad_right(code, 9).substr(6, 3) == "000"; }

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

// Select a table, take its whole-file lock and seek a key on an order.
bool seek_locked(const char* alias, int order, const std::string& key) {
  db::select(alias);
  FLOCK_REDE();
  db::set_order(order);
  return db::seek(key);
}

// The month table holds a change with this merge key.
bool changed_in(const char* alias, const std::string& unit, const std::string& procedure,
                const std::string& competence, const std::string& type) {
  db::select(alias);
  FLOCK_REDE();
  db::set_order(1);
  return db::seek(programme::key({{Ipu::kUid, unit}, {Ipu::kPa, procedure}, {Ipu::kCmp, competence}, {Ipu::kTpfin, type}}, true));
}

// A merged row in MUNIPU: only the key and the quantity and value.
void append_merged(const std::string& unit, const std::string& procedure, const std::string& type,
                   const std::string& competence, double quantity, double value) {
  db::select("IPU");
  FLOCK_REDE();
  programme::append(ProgrammeRow::sums(unit, procedure, type, competence, quantity, value));
}

// A unit or procedure the host tables do not know: the run ends, and s_ipu
// has not been touched.
[[noreturn]] void stop(const std::string& message) {
  rt::ui::wait_key(message);
  rt::end_run(0);
}

bool cancel(const std::string& message) {
  MSG(message);
  db::close_all();
  return false;
}

// The host programme of the competence, each merge key summed, the
// keys that a change replaces and the host's own group rows left out.
void merge_host_programme(const std::string& competence) {
  con::say(8, 10, "Verificando Programaçäo no IPU"_cp);
  db::select("IAUX");
  FLOCK_REDE();
  db::set_order(1);
  db::seek(competence);
  while (!db::eof() && rt::rtrim(programme::cmp()) == competence && PROCESSA()) {
    if (is_group_code(rt::rtrim(programme::pa()))) {
      db::skip(1);
      continue;
    }
    const std::string unit = rt::rtrim(programme::uid()), procedure = rt::rtrim(programme::pa()), type = rt::rtrim(programme::tpfin());
    double quantity = 0, value = 0;
    while (!db::eof() && rt::rtrim(programme::cmp()) == competence && rt::rtrim(programme::uid()) == unit && rt::rtrim(programme::pa()) == procedure &&
           rt::rtrim(programme::tpfin()) == type && PROCESSA()) {
      const double q = programme::qt(), v = programme::vl();
      if (!changed_in("MAB", unit, procedure, competence, type) &&
          !changed_in("FEC", unit, procedure, competence, type)) {
        quantity += q;
        value += v;
      }
      db::select("IAUX");
      db::skip(1);
    }
    if (quantity > 0) {
      db::select("IPU");
      FLOCK_REDE();
      db::set_order(2);
      if (db::seek(programme::key({{Ipu::kCmp, competence}, {Ipu::kPa, procedure}, {Ipu::kUid, unit}, {Ipu::kTpfin, type}}, true))) {
        programme::set_sums(programme::qt() + quantity, programme::vl() + value);
      } else {
        append_merged(unit, procedure, type, competence, quantity, value);
      }
      db::select("IAUX");
    }
  }
}

// The changes of a month table merged; false (after the
// message) when one carries a key already merged.
bool merge_changes(const char* alias, int order, bool elective) {
  db::select(alias);
  FLOCK_REDE();
  db::set_order(1);
  db::go_top();
  while (!db::eof() && PROCESSA()) {
    const std::string cmp = programme::cmp(), unit = programme::uid(), procedure = programme::pa(),
                      type = programme::tpfin();
    const double q = programme::qt(), v = programme::vl();
    db::select("IPU");
    FLOCK_REDE();
    db::set_order(order);
    const bool merged =
        elective
            ? db::seek(programme::key({{Ipu::kCmp, cmp}, {Ipu::kUid, unit}, {Ipu::kTpfin, type}, {Ipu::kPa, procedure}}, true))
            : db::seek(programme::key({{Ipu::kCmp, cmp}, {Ipu::kUid, unit}, {Ipu::kPa, procedure}, {Ipu::kTpfin, type}}, true));
    if (merged) {
      if (elective) return cancel("Problema na Exportaçäo FEC no IPU. CANCELADO."_cp);
      return cancel("Problema MAB no IPU. CANCELADO."_cp + cmp + " " + unit + " " + procedure + " " + type);
    }
    append_merged(rt::rtrim(unit), rt::rtrim(procedure), rt::rtrim(type), rt::rtrim(cmp), q, v);
    db::select(alias);
    db::skip(1);
  }
  return true;
}

// Every unit and procedure merged so far exists in the host tables.
void check_merged(const std::string& competence) {
  con::say(12, 10, "Verificando Tipo de Financiamento");
  db::select("IPU");
  db::set_order(1);
  db::go_top();
  while (!db::eof() && PROCESSA()) {
    const std::string unit = programme::uid(), procedure = programme::pa();
    db::select("UNI");
    db::set_order(1);
    if (!db::seek(key_of({{"UPS_ID", rt::rtrim(unit)}}, true))) stop("Financiamento Sem Cadastro no CNES: " + unit);
    const std::string digit = std::to_string(CALDIGPRC(rt::text_value(procedure)));
    db::select("TPA");
    FLOCK_REDE();
    db::set_order(1);
    if (!db::seek(key_of({{"PA_ID", rt::rtrim(procedure)}, {"PA_DV", digit}, {"PA_CMP", competence}}, true)))
      stop("Financiamento sem TPA: " + procedure + "-" + digit + " " + competence);
    db::select("IPU");
    db::skip(1);
  }
}

// ---- The rebuild --------------------------------------------------------------

struct Unit {
  std::string id, nh, name;
};

// What the rebuild wrote into KELTIPU, for the replacement to check against.
struct Rebuilt {
  long rows = 0;       // rows appended
  long zero_rows = 0;  // of them, rows of quantity 0 (marked deleted in s_ipu)
};

void append_rebuilt(Rebuilt& out, const Unit& u, const std::string& kind, const std::string& code,
                    const std::string& type, const std::string& competence, const std::string& previous,
                    double unit_value, double quantity, double value) {
  db::select("KELT");
  FLOCK_REDE();
  ProgrammeRow row;
  row.uid = u.id;
  row.nh = u.nh;
  row.napu = kind;
  row.pa = code;
  row.tpfin = type;
  row.cmp = competence;
  row.vu = unit_value;
  row.qt = quantity;
  row.vl = value;
  row.mvm = previous;
  row.mabmag = "S";
  programme::append(row);
  ++out.rows;
  if (quantity == 0) ++out.zero_rows;
}

// The rebuild: per unit, financing type and subgroup, the procedure rows with
// the competence's unit values, then the subgroup's group row.
Rebuilt rebuild(const std::string& competence) {
  Rebuilt out;
  const std::string previous = previous_competence(competence);
  con::say(14, 10, "Montando Nova MAB");
  db::select("IPU");
  FLOCK_REDE();
  db::set_order(3);
  db::go_top();
  while (!db::eof() && PROCESSA()) {
    const std::string unit = rt::rtrim(programme::uid());
    db::select("UNI");
    db::set_order(1);
    if (!db::seek(key_of({{"UPS_ID", unit}}, true))) {
      db::select("IPU");
      stop("MAB Sem Cadastro no CNES: " + programme::uid());
    }
    const Unit u{db::str("UPS_ID"), db::str("UPS_NH"), db::str("UPS_NMFN")};
    db::select("IPU");
    while (!db::eof() && rt::rtrim(programme::uid()) == unit && PROCESSA()) {
      const std::string type = rt::rtrim(programme::tpfin());
      const std::string subgroup = rt::rtrim(programme::pa()).substr(0, 4);
      const std::string group_code = subgroup + "00000";
      double group_quantity = 0, group_value = 0;
      while (!db::eof() && rt::rtrim(programme::uid()) == unit && rt::rtrim(programme::tpfin()) == type &&
             rt::rtrim(programme::pa()).substr(0, 4) == subgroup && PROCESSA()) {
        const std::string procedure = rt::rtrim(programme::pa());
        db::select("NAPU");
        db::set_order(1);
        const bool kept_out = db::seek(key_of({{"NAPU_PA", procedure}}, true));
        double quantity = 0, value = 0, unit_value = 0;
        db::select("IPU");
        while (!db::eof() && rt::rtrim(programme::uid()) == unit && rt::rtrim(programme::tpfin()) == type && rt::rtrim(programme::pa()) == procedure &&
               PROCESSA()) {
          con::say(16, 10, u.id + " " + u.name);
          con::say(18, 10, group_code);
          con::say(20, 10, procedure);
          const double q = programme::qt();
          seek_locked("VPA", 1, key_of({{"VPA_PA", procedure}, {"VPA_CMP", competence}}, true));
          unit_value = db::num("VPA_TOTAL");  // 0 when the competence has no value
          quantity += q;
          value += q * unit_value;
          if (!kept_out && type != "3") {
            group_quantity += q;
            group_value += q * unit_value;
          }
          db::select("IPU");
          db::skip(1);
        }
        append_rebuilt(out, u, kept_out || type == "3" ? "4" : "2", procedure, type, competence, previous,
                       unit_value, quantity, static_cast<double>(to_cents(value)) / 100.0);
        db::select("IPU");
      }
      if (group_quantity > 0) {
        const long long cents = to_cents(group_value);
        append_rebuilt(out, u, "2", group_code, type, competence, previous,
                       per_unit(cents, std::llround(group_quantity)), group_quantity,
                       static_cast<double>(cents) / 100.0);
      }
      db::select("IPU");
    }
  }
  return out;
}

// The merge, its checks and the rebuild; nothing when cancelled (the tables are closed then).
std::optional<Rebuilt> build(const std::string& competence) {
  merge_host_programme(competence);
  con::say(10, 10, "Verificando Alteraçöes MAB no IPU"_cp);
  if (!merge_changes("MAB", 1, false)) return std::nullopt;
  check_merged(competence);
  con::say(12, 10, "Verificando Alteraçöes FEC no IPU"_cp);
  if (!merge_changes("FEC", 3, true)) return std::nullopt;

  // The procedures kept out of the group sums.
  db::select(0);
  db::use("napuprc", "NAPU", true);
  FLOCK_REDE();
  db::index_on("napu_pa", "innapu01");

  return rebuild(competence);
}

// ---- The replacement -------------------------------------------------------------

// Notes every run-time error of a piece of work that ends without effect
// (whatever the handler let pass quietly or the user answered "Default"),
// so that no failure can pass for success; the handler in force still
// answers each error, and comes back when the watch ends.
class FailureWatch {
 public:
  FailureWatch() : previous_(rt::error_handler()) {
    rt::set_error_handler([this](const rt::ErrorRecord& e) {
      rt::ErrorAnswer a;
      if (previous_) {
        a = previous_(e);
      } else if (!e.can_default) {
        throw rt::UnhandledError{e};
      }
      if (a.action != rt::ErrorAction::Retry && !first_) first_ = e;
      return a;
    });
  }
  ~FailureWatch() { rt::set_error_handler(previous_); }
  FailureWatch(const FailureWatch&) = delete;
  FailureWatch& operator=(const FailureWatch&) = delete;

  bool failed() const { return first_.has_value(); }
  const std::optional<rt::ErrorRecord>& first() const { return first_; }

 private:
  rt::ErrorHandler previous_;
  std::optional<rt::ErrorRecord> first_;
};

// The new host programme beside s_ipu goes away unless it replaced s_ipu,
// also when the run ends on the way (the error page's "Quit").
struct NewFileGuard {
  bool renamed = false;
  ~NewFileGuard() {
    if (!renamed) rt::fs::remove(kNewHostFile);
  }
};

// Every work area but the rebuilt programme's is closed: KELTIPU stays open
// so that no other station can empty it (an exclusive open) before its rows
// are in the new s_ipu.
void close_all_but_rebuilt() {
  // Its rows are read from the file itself: what this run appended must be
  // there first.
  db::select("KELT");
  db::commit();
  for (int a = 1; a <= db::kMaxAreas; ++a) {
    db::select(a);
    if (db::used() && db::alias() != "KELT") db::close();
  }
  db::unlock_all();
}

bool replace_failed(const std::string& message) {
  MSG(message);
  db::close_all();
  return false;
}

bool concerns(const FailureWatch& watch, std::string_view file) {
  return watch.first() && rt::upper(watch.first()->filename).find(rt::upper(file)) != std::string::npos;
}

// The replacement: the competence's rows of s_ipu replaced by KELTIPU's. The result
// is that of deleting the competence's rows, packing, appending KELTIPU and
// marking the all-zero rows of the competence deleted; but it is built in a
// new file beside s_ipu and renamed over it only when it is complete and on
// disk, so a failure anywhere (KELTIPU unreadable, s_ipu in use, a write
// error, the end of the run) leaves s_ipu exactly as it was.
bool replace_host_programme(const std::string& competence, const Rebuilt& rebuilt) {
  const std::string kept_unread = "Erro na leitura do KELTIPU. S_IPU näo alterado. CANCELADO."_cp;
  const std::string host_unread = "Erro na leitura do S_IPU. S_IPU näo alterado. CANCELADO."_cp;
  const std::string host_in_use = "S_IPU em uso no VUR ou em outra estaçäo. CANCELADO."_cp;
  const std::string not_written = "Erro na gravaçäo do S_IPU. S_IPU näo alterado. CANCELADO."_cp;
  const std::string kept_unwritten = "Erro na gravaçäo do KELTIPU. S_IPU näo alterado. CANCELADO."_cp;

  NewFileGuard guard;
  FailureWatch watch;
  close_all_but_rebuilt();
  if (watch.failed()) return replace_failed(kept_unwritten);
  db::select("KELT");
  if (db::count_visible() != rebuilt.rows) return replace_failed(kept_unread);

  db::select(0);
  db::use("s_ipu", "", false);
  if (!db::used()) {
    const auto& e = watch.first();
    const bool in_use = e && e->gen_code == rt::kErrOpen && (e->os_code == EACCES || e->os_code == EAGAIN);
    return replace_failed(in_use ? host_in_use : host_unread);
  }
  const int host_area = db::area();

  // The rows of the other competences, as they stand and in their order;
  // rows marked deleted are left behind, as a pack would.
  db::set_filter([&] { return rt::rtrim(programme::cmp()) != competence; });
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
  // deleted; the host's further quantities are empty in the new rows.
  const bool has_p = db::field_pos("IPU_QT_P") > 0, has_a = db::field_pos("IPU_QT_A") > 0;
  db::for_each([] { db::delete_record(); },
               [&] {
                 return rt::rtrim(programme::cmp()) == competence && programme::qt() == 0 &&
                        (!has_p || db::num("IPU_QT_P") == 0) && (!has_a || db::num("IPU_QT_A") == 0);
               });
  db::commit();
  const long visible = db::count_visible();
  db::close();
  if (watch.failed() || visible != kept + rebuilt.rows - rebuilt.zero_rows) return replace_failed(not_written);

  // What reached the disk is read again before it replaces anything.
  db::use(kNewHostFile, "NOVO", false);
  const bool whole = db::used() && db::reccount() == kept + rebuilt.rows && db::count_visible() == visible;
  db::close();
  if (watch.failed() || !whole) return replace_failed(not_written);

  // The host system keeps its access to its table.
  std::error_code ec;
  const auto perms = std::filesystem::status(rt::fs::resolve("s_ipu", ".dbf"), ec).permissions();
  if (!ec) std::filesystem::permissions(rt::fs::resolve(kNewHostFile), perms, ec);

  guard.renamed = rt::fs::rename(kNewHostFile, "s_ipu", ".dbf");
  db::select(host_area);
  db::close();
  if (!guard.renamed) return replace_failed(not_written);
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

  // Every table reorganised, and the user told.
  ABREARQ(" ", 1);
  con::set_color(kBannerColor);
  con::say(22, 0, rt::center("Carga no VUR Realizada, Verificar no VUR as Alteracoes.", 80));
  MSG("A MAB do VUR esta atualizada.");
  con::set_color(color);
  for (int i = 0; i < 4; ++i) con::beep(450, 10);
  db::close_all();
}

}  // namespace zmab

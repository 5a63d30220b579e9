#include <string>
#include <vector>

#include "data/catalog.h"
#include "data/keys.h"
#include "data/locks.h"
#include "entry/codecheck.h"
#include "reports/reports.h"
#include "reports/routing.h"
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
#include "shell/dialogs.h"
#include "shell/state.h"

namespace zmab {
namespace con = rt::con;
namespace db = rt::db;
namespace kb = rt::kb;
namespace prn = rt::prn;
using namespace rt::literals;

namespace {

struct Report200 {
  std::string WMESALFA;
  int WPAG = 0;
  bool WPULA = false;
  std::string installation;
  std::string unit_line;  // "Unidade: " line of the header
};
Report200 g200;

void next_line(const std::string& text) { prn::say(prn::prow() + 1, 1, text); }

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
  APPEND_REDE();
  db::put_str("IPU_UID", unit);
  db::put_str("IPU_PA", procedure);
  db::put_str("IPU_CMP", competence);
  db::put_str("IPU_TPFIN", type);
  db::put_num("IPU_QT_O", quantity);
  db::put_num("IPU_VL_O", value);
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
  return key_of({{"IPU_UID", unit}, {"IPU_PA", procedure}, {"IPU_CMP", competence}, {"IPU_TPFIN", type}});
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
  while (!db::eof() && db::str("IPU_CMP") == competence && PROCESSA()) {
    const std::string procedure = db::str("IPU_PA");
    if (procedure.substr(6, 3) == "000") {
      db::skip(1);
      continue;
    }
    const std::string unit = db::str("IPU_UID");
    double quantity = 0, value = 0;
    while (!db::eof() && db::str("IPU_CMP") == competence && db::str("IPU_PA") == procedure &&
           db::str("IPU_UID") == unit) {
      const std::string type = db::str("IPU_TPFIN");
      const double q = db::num("IPU_QT_O"), v = db::num("IPU_VL_O");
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
        db::put_num("IPU_QT_O", db::num("IPU_QT_O") + quantity);
        db::put_num("IPU_VL_O", db::num("IPU_VL_O") + value);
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
  RunState& w = run();
  if (!(g200.WPAG == 0 || prn::prow() > 50 || g200.WPULA)) return;
  ++g200.WPAG;
  g200.WPULA = false;
  prn::say(1, 1, "Secretaria da Saude do Estado do Tarvo");
  prn::say(1, 69, "Pag: " + page_number(g200.WPAG));
  prn::say(2, 1, "DEMIL/PERVO-VUR/Z-MAB");
  prn::say(2, 63, "Data: " + rt::today().dmy());
  prn::say(3, 1, "Mabrotalia por Unidade");
  prn::say(4, 1,
           "Instalacao do VUR: " + rt::rtrim(g200.installation) + " - " + g200.WMESALFA + "/" + w.WDATREF.substr(0, 4));
  prn::say(5, 1, g200.unit_line);
  prn::say(6, 1, std::string(73, '-') + w.WTIPCAD);
  prn::say(7, 22, "Procedimento");
  prn::say(7, 62, "Qtd");
  prn::say(7, 72, "Valor");
  prn::say(8, 1, std::string(76, '-'));
}

void REL200(const std::string& number) {
  rt::Frame frame("REL200");
  RunState& w = run();
  w.WTIPCAD = number;
  g200 = Report200{};
  g200.WMESALFA = month_name(std::atoi(w.WDATREF.substr(4, 2).c_str()));
  if (!open_installation(g200.installation)) return;
  ABREARQ("UNI", 0);
  const std::string filter = FCODUNI(32);
  if (kb::last_key() == kb::kEsc) {
    db::close_all();
    return;
  }
  for (const char* t : {"RUB", "PRF", "MAB", "FEC", "TPA", "IAUX", "IPU", "TOT"}) ABREARQ(t, 0);
  const int output = FTIPPRN();
  if (output == 0) {
    db::close_all();
    return;
  }
  const std::string competence = w.WDATREF;

  con::say(8, 10, "Verificando Programaçäo no IPU"_cp);
  merge_host_rows(competence);

  con::say(10, 10, "Verificando Alteraçöes MAB no IPU"_cp);
  db::select("MAB");
  FLOCK_REDE();
  db::set_order(1);
  db::go_top();
  while (!db::eof() && PROCESSA()) {
    const std::string unit = db::str("IPU_UID"), procedure = db::str("IPU_PA"), cmp = db::str("IPU_CMP");
    const std::string type = db::str("IPU_TPFIN");
    const double q = db::num("IPU_QT_O"), v = db::num("IPU_VL_O");
    // Merged rows have no type yet: only a change without one can collide.
    if (seek_in("IPU", cmp + unit + procedure + type)) {
      cancel("Problema na Exportaçäo MAB no IPU. CANCELADO."_cp);
      return;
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
    const std::string unit = db::str("IPU_UID"), procedure = db::str("IPU_PA");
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
    db::put_str("IPU_TPFIN", type);
  }

  con::say(12, 10, "Verificando Alteraçöes FEC no IPU"_cp);
  db::select("FEC");
  FLOCK_REDE();
  db::set_order(1);
  db::go_top();
  while (!db::eof() && PROCESSA()) {
    const std::string unit = db::str("IPU_UID"), procedure = db::str("IPU_PA"), cmp = db::str("IPU_CMP");
    const std::string type = db::str("IPU_TPFIN");
    const double q = db::num("IPU_QT_O"), v = db::num("IPU_VL_O");
    db::select("IPU");
    db::set_order(3);
    if (db::seek(cmp + unit + type + procedure)) {
      cancel("Problema na Exportaçäo FEC no IPU. CANCELADO."_cp);
      return;
    }
    add_merged(unit, procedure, cmp, type, q, v);
    db::select("FEC");
    db::skip(1);
  }

  db::select("IPU");
  FLOCK_REDE();
  db::set_order(1);
  db::go_top();
  // The filter as the prompt gave it: "999999", six digits, or the seven
  // characters of a unit picked in a browse.
  const bool all = filter == "999999";
  if (!all) db::seek(competence + filter);
  auto in_selection = [&] { return !db::eof() && (all || rt::begins_with(db::str("IPU_UID"), filter)); };
  if (db::reccount() == 0 || !in_selection()) {
    MSG("Sem Registro de Alteraçäo."_cp);
    db::close_all();
    return;
  }
  if (FCADPRN(1, output) == 0) {
    db::close_all();
    return;
  }
  g200.WPAG = 0;
  while (in_selection()) {
    const std::string unit = db::str("IPU_UID");
    db::select("UNI");
    FLOCK_REDE();
    db::set_order(1);
    db::seek(unit);
    g200.unit_line = "Unidade: " + rt::pic::format(unit, "@R 999.999-9") + " " + db::str("UPS_NMFN");
    g200.WPULA = true;
    double total = 0;
    db::select("IPU");
    // A unit's rows are those with its code: an elective change whose unit
    // the host unit table lacks (the merge checks only the other rows) is
    // listed under its bare code, and the report moves on.
    while (!db::eof() && db::str("IPU_UID") == unit) {
      CAB200();
      const std::string procedure = db::str("IPU_PA");
      const std::string digit = std::to_string(CALDIGPRC(rt::text_value(procedure)));
      db::select("TPA");
      FLOCK_REDE();
      db::set_order(1);
      db::seek(key_of({{"PA_ID", procedure}, {"PA_DV", digit}, {"PA_CMP", competence}}));
      const std::string dv = rt::pad_right(db::str("PA_DV"), 1);
      const std::string description = rt::pad_right(db::str("PA_DC"), 45);
      db::select("IPU");
      next_line(procedure + "-" + dv + " " + description + " " + rt::pic::format(db::num("IPU_QT_O"), "@E 999,999") +
                " " + rt::pic::format(db::num("IPU_VL_O"), "@E 999,999.99"));
      total += db::num("IPU_VL_O");
      db::skip(1);
    }
    next_line(std::string(76, '-'));
    prn::say(prn::prow() + 1, 65, rt::pic::format(total, "@E 9,999,999.99"));
  }
  end_output(output);
  db::close_all();
}

}  // namespace zmab

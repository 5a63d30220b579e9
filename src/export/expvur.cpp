/*
 * Builds the competence's new programme and puts it in place of that competence's rows of s_ipu.
 * build first merges the host rows in IAUX into IPU, leaving out every key that MAB or FEC also
 * holds. It then appends the MAB and FEC rows, checks each IPU row's unit in UNI and its procedure
 * in TPA, and rebuilds IPU into KELT using unit values from VPA, adding one group row per
 * subgroup. EXPVUR only replaces s_ipu after build returns true, by copying it to s_ipu.new
 * without the competence, appending keltipu, and renaming the copy over s_ipu.dbf.
 */
#include "export/expvur.h"

#include <cmath>
#include <string>

#include "data/catalog.h"
#include "data/keys.h"
#include "data/locks.h"
#include "entry/codecheck.h"
#include "runtime/console/console.h"
#include "runtime/system/frames.h"
#include "runtime/system/fs.h"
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
using namespace rt::literals;

namespace {

// The competence is read as four year digits followed by two month digits; month 01 wraps to month
// 12 of the year before. The result goes into each rebuilt row's IPU_MVM.
std::string previous_competence(const std::string& competence) {
  int year = std::atoi(competence.substr(0, 4).c_str());
  int month = std::atoi(competence.substr(4, 2).c_str());
  if (--month == 0) {
    month = 12;
    --year;
  }
  return rt::zero_pad(year, 4) + rt::zero_pad(month, 2);
}

// Rounded to cents, halves away from zero.
double cents(double v) { return std::copysign(std::floor(std::fabs(v) * 100.0 + 0.5 + 1e-9), v) / 100.0; }

// Selects the alias, locks it, sets the index order and seeks the key. The alias stays selected
// afterwards, which is why callers reselect their own table before skipping.
bool seek_locked(const char* alias, int order, const std::string& key) {
  db::select(alias);
  FLOCK_REDE();
  db::set_order(order);
  return db::seek(key);
}

// Appends one merged row to IPU and leaves IPU selected.
void append_merged(const std::string& unit, const std::string& procedure, const std::string& type,
                   const std::string& competence, double quantity, double value) {
  db::select("IPU");
  db::append_blank();
  db::put_str("IPU_UID", unit);
  db::put_str("IPU_PA", procedure);
  db::put_str("IPU_TPFIN", type);
  db::put_str("IPU_CMP", competence);
  db::put_num("IPU_QT_O", quantity);
  db::put_num("IPU_VL_O", value);
}

// Waits for a key over the text and then ends the whole run, so control never returns to build.
[[noreturn]] void stop(const std::string& text) {
  rt::ui::wait_key(text);
  rt::end_run(0);
}

// Closes every table and returns false, so build returns false and EXPVUR returns before s_ipu is
// opened.
bool cancel(const std::string& message) {
  MSG(message);
  db::close_all();
  return false;
}

// Filled from UNI's UPS_ID, UPS_NH and UPS_NMFN; id and nh are written to every rebuilt row.
struct Unit {
  std::string id, nh, name;
};

// kind goes to IPU_NAPU: "4" for procedures kept out of the group sums, and "2" for the others and
// for group rows.
void append_rebuilt(const Unit& u, const std::string& kind, const std::string& code, const std::string& type,
                    const std::string& competence, double unit_value, double quantity, double value) {
  db::select("KELT");
  FLOCK_REDE();
  db::append_blank();
  db::put_str("IPU_UID", u.id);
  db::put_str("IPU_NH", u.nh);
  db::put_str("IPU_NAPU", kind);
  db::put_str("IPU_PA", code);
  db::put_str("IPU_TPFIN", type);
  db::put_str("IPU_CMP", competence);
  db::put_num("IPU_VU_O", unit_value);
  db::put_num("IPU_QT_O", quantity);
  db::put_num("IPU_VL_O", value);
  db::put_str("IPU_MVM", previous_competence(competence));
  db::put_str("IPU_MABMAG", "S");
}

// Steps 2 to 7: the merged and rebuilt programme in KELTIPU; false when
// cancelled.
bool build(const std::string& competence) {
  // Host programme.
  con::say(8, 10, "Verificando Programaçäo no IPU"_cp);
  // Under order 1 the competence's rows are contiguous from the seek onwards. Each outer pass
  // consumes one run of rows with the same unit, procedure and type.
  db::select("IAUX");
  FLOCK_REDE();
  db::set_order(1);
  db::seek(competence);
  while (PROCESSA() && !db::eof() && db::str("IPU_CMP") == competence) {
    const std::string procedure = db::str("IPU_PA");
    // A code with "000" in its seventh to ninth characters has the form of the group codes built
    // below, so such rows are skipped and built again in the rebuild.
    if (procedure.substr(6, 3) == "000") {
      db::skip(1);
      continue;
    }
    const std::string unit = db::str("IPU_UID"), type = db::str("IPU_TPFIN");
    double quantity = 0, value = 0;
    while (!db::eof() && db::str("IPU_CMP") == competence && db::str("IPU_UID") == unit &&
           db::str("IPU_PA") == procedure && db::str("IPU_TPFIN") == type) {
      const double q = db::num("IPU_QT_O"), v = db::num("IPU_VL_O");
      const std::string key = unit + procedure + competence + type;
      // Host rows whose key is also in MAB or FEC are not summed, because those tables' own rows
      // are appended in their place further on.
      if (!seek_locked("MAB", 1, key) && !seek_locked("FEC", 1, key)) {
        quantity += q;
        value += v;
      }
      db::select("IAUX");
      db::skip(1);
    }
    // A run whose summed quantity is zero or negative is dropped. Otherwise it is added to an IPU
    // row that already has the same key under order 2, or appended as a new row.
    if (quantity > 0) {
      if (seek_locked("IPU", 2, competence + procedure + unit + type)) {
        db::put_num("IPU_QT_O", db::num("IPU_QT_O") + quantity);
        db::put_num("IPU_VL_O", db::num("IPU_VL_O") + value);
      } else {
        append_merged(unit, procedure, type, competence, quantity, value);
      }
      // seek_locked and append_merged leave IPU selected; IAUX already stands on the first row of
      // the next run.
      db::select("IAUX");
    }
  }

  // Programme changes.
  con::say(10, 10, "Verificando Alteraçöes MAB no IPU"_cp);
  db::select("MAB");
  FLOCK_REDE();
  db::set_order(1);
  db::go_top();
  while (PROCESSA() && !db::eof()) {
    const std::string unit = db::str("IPU_UID"), procedure = db::str("IPU_PA"), cmp = db::str("IPU_CMP"),
                      type = db::str("IPU_TPFIN");
    const double q = db::num("IPU_QT_O"), v = db::num("IPU_VL_O");
    // Any existing IPU row with this key cancels the export. For example, a second MAB row with
    // the same key finds the row that was appended for the first one.
    if (seek_locked("IPU", 1, cmp + unit + procedure + type))
      return cancel("Problema MAB no IPU. CANCELADO."_cp + cmp + " " + unit + " " + procedure + " " + type);
    append_merged(unit, procedure, type, cmp, q, v);
    db::select("MAB");
    db::skip(1);
  }

  // Every merged row's unit and procedure must exist in the host tables.
  con::say(12, 10, "Verificando Tipo de Financiamento");
  db::select("IPU");
  db::set_order(1);
  db::go_top();
  while (PROCESSA() && !db::eof()) {
    const std::string unit = db::str("IPU_UID"), procedure = db::str("IPU_PA");
    db::select("UNI");
    db::set_order(1);
    // Every row added to IPU so far stays in IPU only; s_ipu has not been touched yet when stop
    // ends the run.
    if (!db::seek(unit)) stop("Financiamento Sem Cadastro no CNES: " + unit);
    const std::string digit = std::to_string(CALDIGPRC(rt::text_value(procedure)));
    db::select("TPA");
    FLOCK_REDE();
    db::set_order(1);
    if (!db::seek(key_of({{"PA_ID", procedure}, {"PA_DV", digit}, {"PA_CMP", competence}})))
      stop("Financiamento sem TPA: " + procedure + "-" + digit + " " + competence);
    db::select("IPU");
    db::skip(1);
  }

  // Elective-surgery changes.
  con::say(12, 10, "Verificando Alteraçöes FEC no IPU"_cp);
  db::select("FEC");
  FLOCK_REDE();
  db::set_order(1);
  db::go_top();
  while (PROCESSA() && !db::eof()) {
    const std::string unit = db::str("IPU_UID"), procedure = db::str("IPU_PA"), cmp = db::str("IPU_CMP"),
                      type = db::str("IPU_TPFIN");
    const double q = db::num("IPU_QT_O"), v = db::num("IPU_VL_O");
    // FEC keys are compared under order 3, which puts type before procedure.
    if (seek_locked("IPU", 3, cmp + unit + type + procedure))
      return cancel("Problema na Exportaçäo FEC no IPU. CANCELADO."_cp);
    append_merged(unit, procedure, type, cmp, q, v);
    db::select("FEC");
    db::skip(1);
  }

  // Procedures kept out of the group sums.
  db::select(0);
  // NAPU is opened in a free work area and indexed on napu_pa. A procedure found there goes into
  // no group sum and gets kind "4".
  db::use("napuprc", "NAPU", true);
  FLOCK_REDE();
  db::index_on("napu_pa", "innapu01");

  // Rebuild: per unit, financing type and subgroup, the procedure rows and
  // a group row.
  con::say(14, 10, "Montando Nova MAB");
  db::select("IPU");
  // The loops below depend on order 3 returning rows grouped by unit, then type, then procedure.
  // Because the subgroup is a prefix of the procedure, the rows of one subgroup are also adjacent.
  db::set_order(3);
  db::go_top();
  while (PROCESSA() && !db::eof()) {
    Unit u;
    u.id = db::str("IPU_UID");
    db::select("UNI");
    db::set_order(1);
    if (!db::seek(u.id)) stop("MAB Sem Cadastro no CNES: " + u.id);
    // The id is replaced by UNI's UPS_ID, and the loops compare IPU_UID with its first seven
    // characters.
    u.id = db::str("UPS_ID");
    u.nh = db::str("UPS_NH");
    u.name = db::str("UPS_NMFN");
    const std::string unit_code = u.id.substr(0, 7);
    db::select("IPU");
    while (!db::eof() && db::str("IPU_UID") == unit_code) {
      const std::string type = db::str("IPU_TPFIN");
      const std::string subgroup = db::str("IPU_PA").substr(0, 4);
      // Subgroup "0301" gives group code "030100000".
      const std::string group_code = subgroup + "00000";
      double group_quantity = 0, group_value = 0;
      while (!db::eof() && db::str("IPU_UID") == unit_code && db::str("IPU_TPFIN") == type &&
             db::str("IPU_PA").substr(0, 4) == subgroup) {
        const std::string procedure = db::str("IPU_PA");
        db::select("NAPU");
        db::set_order(1);
        const bool kept_out = db::seek(procedure);
        double quantity = 0, value = 0, unit_value = 0;
        db::select("IPU");
        while (PROCESSA() && !db::eof() && db::str("IPU_UID") == unit_code && db::str("IPU_TPFIN") == type &&
               db::str("IPU_PA") == procedure) {
          con::say(16, 10, u.id + " " + u.name);
          con::say(18, 10, group_code);
          con::say(20, 10, procedure);
          const double q = db::num("IPU_QT_O");
          // The unit value is read again from VPA for every row. Values are recomputed as quantity
          // times VPA_TOTAL, so the merged rows' IPU_VL_O is not used here.
          seek_locked("VPA", 1, key_of({{"VPA_PA", procedure}, {"VPA_CMP", competence}}));
          unit_value = db::num("VPA_TOTAL");
          quantity += q;
          value += q * unit_value;
          // Rows of type "3" are likewise left out of the group sums and marked "4".
          if (!kept_out && type != "3") {
            group_quantity += q;
            group_value += q * unit_value;
          }
          db::select("IPU");
          db::skip(1);
        }
        append_rebuilt(u, kept_out || type == "3" ? "4" : "2", procedure, type, competence, unit_value, quantity,
                       cents(value));
        db::select("IPU");
      }
      // The group's unit value is the rounded average. For example, 3 at 10.00 and 1 at 20.00 give
      // quantity 4, value 50.00 and unit value 12.50.
      if (group_quantity > 0) {
        append_rebuilt(u, "2", group_code, type, competence, cents(group_value / group_quantity), group_quantity,
                       cents(group_value));
      }
      db::select("IPU");
    }
  }
  return true;
}

}  // namespace

void EXPVUR() {
  rt::Frame frame("EXPVUR");
  RunState& w = run();
  const std::string competence = w.WDATREF;
  con::clear(3, 0, 40, 79);
  w.WMOSTRA = 0;
  const std::string color = con::color();
  con::set_color("r/w*,,,,n/gr");
  con::say(5, 0, rt::center("Gerando MAB. Aguarde....", 80));
  con::set_color(color);
  // Opens the eight aliases that build selects.
  for (const char* t : {"TPA", "VPA", "FEC", "MAB", "UNI", "IAUX", "IPU", "KELT"}) ABREARQ(t, 0);
  // On cancel every table is already closed and s_ipu still holds its old rows.
  if (!build(competence)) return;

  // The replacement: the competence's rows of s_ipu give way to KELTIPU's.
  // The new table is written beside the old one and renamed over it, so a
  // failure at any point leaves the host programme whole, old or new.
  db::close_all();
  db::select(1);
  db::use("s_ipu", "S_IPU", false);
  if (!db::used()) {
    MSG("S_IPU em uso por outro programa: Atualizaçäo näo realizada."_cp);
    db::close_all();
    return;
  }
  // The filter keeps every row of the other competences, so the competence's old rows are not
  // copied.
  db::set_filter([&] { return db::str("IPU_CMP") != competence; });
  db::copy_to("s_ipu.new");
  db::clear_filter();
  db::select(2);
  db::use("s_ipu.new", "NOVO", false);
  if (!db::used()) {
    MSG("Näo foi possível gravar o novo S_IPU: Atualizaçäo näo realizada."_cp);
    db::close_all();
    // The partial copy is removed; s_ipu.dbf keeps its old rows.
    rt::fs::remove("s_ipu.new");
    return;
  }
  db::append_from("keltipu");
  // The zero test below checks IPU_QT_P and IPU_QT_A only when the table has those fields.
  const bool has_p = db::field_pos("IPU_QT_P") > 0, has_a = db::field_pos("IPU_QT_A") > 0;
  // Deletes the competence's rows whose quantities are all zero. For example, a MAB change with
  // quantity 0 produces a rebuilt row with quantity 0, and deleting it drops that procedure from
  // the programme.
  db::for_each([] { db::delete_record(); },
               [&] {
                 return db::str("IPU_CMP") == competence && db::num("IPU_QT_O") == 0 &&
                        (!has_p || db::num("IPU_QT_P") == 0) && (!has_a || db::num("IPU_QT_A") == 0);
               });
  db::commit();
  db::close();
  // The copy is closed first, then renamed over s_ipu.dbf.
  const bool replaced = rt::fs::rename("s_ipu.new", "s_ipu.dbf");
  db::close_all();
  if (!replaced) {
    // When the rename fails, s_ipu.dbf keeps its old contents and the copy is removed.
    rt::fs::remove("s_ipu.new");
    MSG("Näo foi possível substituir o S_IPU: Atualizaçäo näo realizada."_cp);
    return;
  }

  ABREARQ(" ", 1);
  con::set_color("r/w*,,,,n/gr");
  con::say(22, 0, rt::center("Carga no VUR Realizada, Verificar no VUR as Alteracoes.", 80));
  MSG("A MAB do VUR esta atualizada.");
  con::set_color(color);
  for (int i = 0; i < 4; ++i) con::beep(450, 10);
  db::close_all();
}

}  // namespace zmab

#include <algorithm>
#include <vector>

#include "data/keys.h"
#include "data/locks.h"
#include "entry/codecheck.h"
#include "entry/entry.h"
#include "entry/grid.h"
#include "runtime/console/console.h"
#include "runtime/forms/picture.h"
#include "runtime/system/frames.h"
#include "runtime/table/db.h"
#include "runtime/text/cp437.h"
#include "runtime/text/strings.h"
#include "runtime/widgets/chooser.h"
#include "shell/state.h"

namespace zmab {
namespace con = rt::con;
namespace db = rt::db;

namespace {

enum class Kind { UnitSubgroups, MunicipalProcedures, MunicipalSubgroups };

struct Totals {
  std::vector<std::string> keys;  // in the order first met
  std::vector<double> quantity, value;

  void add(const std::string& key, double q, double v) {
    auto it = std::find(keys.begin(), keys.end(), key);
    size_t i = static_cast<size_t>(it - keys.begin());
    if (it == keys.end()) {
      keys.push_back(key);
      quantity.push_back(0);
      value.push_back(0);
    }
    quantity[i] += q;
    value[i] += v;
  }
};

std::string procedure_key(const std::string& table) {
  db::select(table);
  const std::string code = db::str("IPU_PA");
  const std::string digit = std::to_string(CALDIGPRC(rt::text_value(code)));
  db::select("TPA");
  db::set_order(1);
  db::seek(key_of({{"PA_ID", code}, {"PA_DV", digit}, {"PA_CMP", run().WDATREF}}));
  std::string key = code + rt::pad_right(db::str("PA_DV"), 1).substr(0, 1);
  db::select(table);
  return key;
}

void add_row(Totals& t, Kind kind, const std::string& table) {
  db::select(table);
  std::string key;
  if (kind == Kind::MunicipalProcedures) {
    key = procedure_key(table);
  } else {
    // Subgroup totals read rub and s_pa under their locks, as every reader
    // of the procedure tables does.
    db::select("RUB");
    FLOCK_REDE();
    db::select(table);
    key = db::str("IPU_PA").substr(0, 4);
  }
  t.add(key, db::num("IPU_QT_O"), db::num("IPU_VL_O"));
}

bool in_work_tables(const std::string& key) {
  for (const char* t : {"FEC", "MAB"}) {
    db::select(t);
    FLOCK_REDE();
    db::set_order(1);
    if (db::seek(key)) return true;
  }
  return false;
}

void totals(Kind kind, bool programme) {
  rt::Frame frame(kind == Kind::UnitSubgroups         ? "FTOTGRP"
                  : kind == Kind::MunicipalProcedures ? "FMUNPRC"
                                                      : "FMUNGRP");
  RunState& w = run();
  Grid& g = grid();
  if (programme)
    DESFUN();
  else
    FDESFUN();
  const char* notice = kind == Kind::UnitSubgroups ? "(F6) Aguarde..." : kind == Kind::MunicipalProcedures ? "(F7) Aguarde..." : "(F8) Aguarde...";
  AGUARDE(notice);
  Totals t;

  for (const char* table : {"FEC", "MAB"}) {
    db::select(table);
    FLOCK_REDE();
    db::set_order(1);
    db::seek(g.WCODUNI);
    while (!db::eof() && db::str("IPU_UID") == g.WCODUNI) {
      add_row(t, kind, table);
      db::select(table);
      db::skip(1);
    }
  }

  db::select("IPU");
  db::set_order(1);
  db::seek(w.WDATREF);
  while (!db::eof() && db::str("IPU_CMP") == w.WDATREF) {
    const std::string key = db::str("IPU_UID") + db::str("IPU_PA") + db::str("IPU_CMP") + db::str("IPU_TPFIN");
    if (kind != Kind::MunicipalProcedures) {
      db::select("TPA");
      FLOCK_REDE();
    }
    const bool repeated = in_work_tables(key);
    db::select("IPU");
    if (!repeated && (kind != Kind::UnitSubgroups || db::str("IPU_UID") == g.WCODUNI)) add_row(t, kind, "IPU");
    db::select("IPU");
    db::skip(1);
  }

  std::vector<std::string> lines;
  for (size_t i = 0; i < t.keys.size(); ++i) {
    const std::string q = rt::pic::format(t.quantity[i], "@E 999,999");
    const std::string v = rt::pic::format(t.value[i], "@E 9,999,999.99");
    if (kind == Kind::MunicipalProcedures) {
      db::select("TPA");
      db::set_order(1);
      db::seek(key_of({{"PA_ID", t.keys[i].substr(0, 9)}, {"PA_DV", t.keys[i].substr(9, 1)}, {"PA_CMP", w.WDATREF}}));
      lines.push_back(rt::pic::format(t.keys[i], "@R 999999999-9") + "\xB3" + q + "\xB3" + v + "\xB3" +
                      rt::rtrim(db::str("PA_DC")));
    } else {
      if (t.quantity[i] == 0) continue;
      db::select("IPR");
      db::set_order(1);
      db::seek(rt::text_value(t.keys[i]));
      lines.push_back("    " + t.keys[i] + "   \xB3" + q + "\xB3" + v + "\xB3" + rt::rtrim(db::str("NMEIPR")));
    }
  }

  const int n = static_cast<int>(t.keys.size());
  const int bottom = kind == Kind::MunicipalProcedures ? 41 : kind == Kind::UnitSubgroups ? 17 + n : 9 + n;
  const std::string screen = con::save(0, 0, 41, 79);
  const std::string color = con::color();
  con::set_color("y/rg");
  con::clear(6, 0, bottom, 79);
  con::frame(6, 0, bottom, 79);
  for (int c : {12, 20, 33}) {
    con::say(6, c, "\xC2");
    con::say(bottom, c, "\xC1");
  }
  const char* header = kind == Kind::UnitSubgroups
                           ? " SubGrupo  \xB3  Qtd  \xB3   Valor    \xB3              Descri\x87\x84o do SubGrupo    "
                       : kind == Kind::MunicipalProcedures
                           ? " Procedim  \xB3  Qtd  \xB3   Valor    \xB3         Descri\x87\x84o do Procedimento   "
                           : " SubGrupo  \xB3  Qtd  \xB3   Valor    \xB3            Descri\x87\x84o do SubGrupo    ";
  con::say(7, 1, header);
  con::say(8, 0, "\xC3" + std::string(11, '\xC4') + "\xC5" + std::string(7, '\xC4') + "\xC5" + std::string(12, '\xC4') +
                     "\xC5" + std::string(45, '\xC4') + "\xB4");
  db::unlock_all();
  std::sort(lines.begin(), lines.end());
  con::set_color(w.WCOR42);
  con::say(42, 32, rt::blanks(40));
  con::set_color("y/rg");
  rt::ui::choose(9, 1, 40, 78, lines);
  con::set_color(color);
  con::restore(0, 0, 41, 79, screen);
  if (programme)
    ATVFUN();
  else
    FATVFUN();
}

}  // namespace

void FTOTGRP() { totals(Kind::UnitSubgroups, true); }
void FMUNPRC() { totals(Kind::MunicipalProcedures, true); }
void FMUNGRP() { totals(Kind::MunicipalSubgroups, true); }
void FFTOTGRP() { totals(Kind::UnitSubgroups, false); }
void FFMUNPRC() { totals(Kind::MunicipalProcedures, false); }
void FFMUNGRP() { totals(Kind::MunicipalSubgroups, false); }

}  // namespace zmab

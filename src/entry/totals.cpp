// F6, F7 and F8 of the entry grids: the unit's programme by subgroup, the
// municipality's by procedure and by subgroup, each a sorted list in a
// framed window over the grid. The elective-surgery grid has its own three
// routines, which differ only in the key set they release and bind again.
#include <algorithm>
#include <unordered_map>
#include <vector>

#include "base/grid.h"
#include "base/keys.h"
#include "base/procedure_code.h"
#include "base/run_state.h"
#include "data/locks.h"
#include "data/programme_merge.h"
#include "data/programme_row.h"
#include "entry/code_check.h"
#include "entry/entry.h"
#include "runtime/console/console.h"
#include "runtime/forms/picture.h"
#include "runtime/system/frames.h"
#include "runtime/table/db.h"
#include "runtime/text/strings.h"
#include "runtime/widgets/chooser.h"

namespace zmab {
namespace con = rt::con;
namespace db = rt::db;

namespace {

enum class Kind { UnitSubgroups, MunicipalProcedures, MunicipalSubgroups };

struct Popup {
  Kind kind;
  bool programme;  // the programme grid's key set, else the elective one's
  const char* routine;
  const char* notice;
  const char* header;
};

// Keys in the order first met, with their sums.
struct Totals {
  std::vector<std::string> keys;
  std::vector<double> quantity, value;
  std::unordered_map<std::string, size_t> where;  // a key's place in keys

  void add(const std::string& key, double q, double v) {
    const auto [at, fresh] = where.try_emplace(key, keys.size());
    const size_t i = at->second;
    if (fresh) {
      keys.push_back(key);
      quantity.push_back(0);
      value.push_back(0);
    }
    quantity[i] += q;
    value[i] += v;
  }
};

// What s_pa says of a procedure in the competence, sought once a list.
struct Procedure {
  std::string key;  // the code and the check digit s_pa holds (blank when it has no record)
  bool found = false;
  std::string description;
};
using Procedures = std::unordered_map<std::string, Procedure>;

// The procedure of a code, from s_pa the first time the list meets it.
const Procedure& procedure_of(Procedures& known, const std::string& code) {
  auto [at, fresh] = known.try_emplace(code);
  Procedure& p = at->second;
  if (fresh) {
    db::select("TPA");
    db::set_order(1);
    p.found = db::seek(key_of(
        {{"PA_ID", code}, {"PA_DV", std::to_string(CALDIGPRC(rt::text_value(code)))}, {"PA_CMP", run().WDATREF}}));
    p.key = code + rt::pad_right(db::str("PA_DV"), 1).substr(0, 1);
    p.description = rt::rtrim(db::str("PA_DC"));
  }
  return p;
}

// Adds the current row of `table` to its key.
void add_row(Totals& t, Kind kind, const char* table, Procedures& known) {
  db::select(table);
  const std::string code = programme::pa();
  const double quantity = programme::qt();
  const double value = programme::vl();
  std::string key;
  if (kind == Kind::MunicipalProcedures) {
    key = procedure_of(known, code).key;
  } else {
    // The subgroup totals read under the rubric table's lock, as the
    // financing panel does.
    db::select("RUB");
    FLOCK_REDE();
    key = rt::pad_right(code, 4).substr(0, 4);
  }
  t.add(key, quantity, value);
  db::select(table);
}

std::string subgroup_line(const Totals& t, size_t i) {
  db::select("IPR");
  db::set_order(1);
  // The group-name table keys subgroups by number: 0301 is 301.
  db::seek(rt::text_value(t.keys[i]));
  return "    " + t.keys[i] + "   \xB3" + rt::pic::format(t.quantity[i], "@E 999,999") + "\xB3" +
         rt::pic::format(t.value[i], "@E 9,999,999.99") + "\xB3" + rt::rtrim(db::str("NMEIPR"));
}

std::string procedure_line(const Totals& t, size_t i, Procedures& known) {
  const std::string& key = t.keys[i];
  // A key found in s_pa names the record it came from; one that was not
  // is sought as it stands (its blank digit may find another).
  const Procedure& p = procedure_of(known, key.substr(0, 9));
  std::string description = p.description;
  if (!p.found || p.key != key) {
    db::select("TPA");
    db::set_order(1);
    db::seek(key_of({{"PA_ID", key.substr(0, 9)}, {"PA_DV", key.substr(9, 1)}, {"PA_CMP", run().WDATREF}}));
    description = rt::rtrim(db::str("PA_DC"));
  }
  return rt::pic::format(key, "@R 999999999-9") + "\xB3" + rt::pic::format(t.quantity[i], "@E 999,999") + "\xB3" +
         rt::pic::format(t.value[i], "@E 9,999,999.99") + "\xB3" + description;
}

void totals(const Popup& p) {
  rt::Frame frame(p.routine);
  RunState& w = run();
  const Grid& g = grid();
  const int area = db::area();
  if (p.programme)
    DESFUN();
  else
    FDESFUN();
  AGUARDE(p.notice);
  Totals t;
  Procedures known;

  // The unit's rows of both month tables.
  for (const char* table : {"FEC", "MAB"}) {
    db::select(table);
    FLOCK_REDE();
    db::set_order(1);
    db::seek(g.WCODUNI);
    while (!db::eof() && programme::uid() == g.WCODUNI) {
      add_row(t, p.kind, table, known);
      db::skip(1);
    }
  }

  // The scratch programme, less the rows the month changes replace; F6
  // takes only the unit's, F7 and F8 the pseudo-unit's and every other too.
  ChangesReplace replaced_by_changes;
  db::select("IPU");
  db::set_order(1);
  db::seek(w.WDATREF);
  while (!db::eof() && programme::cmp() == w.WDATREF) {
    const std::string unit = programme::uid();
    const std::string code = programme::pa();
    const std::string type = programme::tpfin();
    if (p.kind != Kind::MunicipalProcedures) {
      db::select("TPA");
      FLOCK_REDE();
    }
    const bool replaced = replaced_by_changes(unit, code, w.WDATREF, type);
    if (!replaced && (p.kind != Kind::UnitSubgroups || unit == g.WCODUNI)) add_row(t, p.kind, "IPU", known);
    db::select("IPU");
    db::skip(1);
  }

  std::vector<std::string> lines;
  for (size_t i = 0; i < t.keys.size(); ++i) {
    if (p.kind == Kind::MunicipalProcedures) {
      lines.push_back(procedure_line(t, i, known));
    } else if (t.quantity[i] != 0) {
      lines.push_back(subgroup_line(t, i));
    }
  }

  // The window. Its height counts every subgroup met, listed or not; what
  // falls below the screen is not drawn, and what falls on the message line
  // stays there after the window is gone.
  const int n = static_cast<int>(t.keys.size());
  const int bottom = p.kind == Kind::MunicipalProcedures ? 41 : p.kind == Kind::UnitSubgroups ? 17 + n : 9 + n;
  const std::string screen = con::save(0, 0, 41, 79);
  const std::string color = con::color();
  con::set_color("y/rg");
  con::clear(6, 0, bottom, 79);
  con::frame(6, 0, bottom, 79);
  for (int c : {12, 20, 33}) {
    con::say(6, c, "\xC2");
    con::say(bottom, c, "\xC1");
  }
  con::say(7, 1, p.header);
  con::say(8, 0,
           "\xC3" + std::string(11, '\xC4') + "\xC5" + std::string(7, '\xC4') + "\xC5" + std::string(12, '\xC4') +
               "\xC5" + std::string(45, '\xC4') + "\xB4");
  db::unlock_all();
  std::sort(lines.begin(), lines.end());
  con::set_color(w.WCOR42);
  con::say(42, 32, rt::blanks(40));
  con::set_color("y/rg");
  rt::ui::choose(9, 1, 40, 78, lines);
  con::set_color(color);
  con::restore(0, 0, 41, 79, screen);
  // The form read goes on in the cell it was in; whatever it browses or
  // edits finds its own work area current again.
  db::select(area);
  if (p.programme)
    ATVFUN();
  else
    FATVFUN();
}

constexpr const char* kUnitHeader =
    " SubGrupo  \xB3  Qtd  \xB3   Valor    \xB3              Descri\x87\x84o do SubGrupo    ";
constexpr const char* kProcedureHeader =
    " Procedim  \xB3  Qtd  \xB3   Valor    \xB3         Descri\x87\x84o do Procedimento   ";
constexpr const char* kMunicipalHeader =
    " SubGrupo  \xB3  Qtd  \xB3   Valor    \xB3            Descri\x87\x84o do SubGrupo    ";

}  // namespace

void FTOTGRP() { totals({Kind::UnitSubgroups, true, "FTOTGRP", "(F6) Aguarde...", kUnitHeader}); }
void FMUNPRC() { totals({Kind::MunicipalProcedures, true, "FMUNPRC", "(F7) Aguarde...", kProcedureHeader}); }
void FMUNGRP() { totals({Kind::MunicipalSubgroups, true, "FMUNGRP", "(F8) Aguarde...", kMunicipalHeader}); }
void FFTOTGRP() { totals({Kind::UnitSubgroups, false, "FFTOTGRP", "(F6) Aguarde...", kUnitHeader}); }
void FFMUNPRC() { totals({Kind::MunicipalProcedures, false, "FFMUNPRC", "(F7) Aguarde...", kProcedureHeader}); }
void FFMUNGRP() { totals({Kind::MunicipalSubgroups, false, "FFMUNGRP", "(F8) Aguarde...", kMunicipalHeader}); }

}  // namespace zmab

#include "entry/code_check.h"

#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "base/dialogs.h"
#include "base/grid.h"
#include "base/keys.h"
#include "base/procedure_code.h"
#include "base/release.h"
#include "base/run_state.h"
#include "data/locks.h"
#include "runtime/console/console.h"
#include "runtime/forms/form.h"
#include "runtime/forms/picture.h"
#include "runtime/keyboard/keyboard.h"
#include "runtime/system/frames.h"
#include "runtime/table/db.h"
#include "runtime/text/cp437.h"
#include "runtime/text/strings.h"

namespace zmab {
namespace con = rt::con;
namespace db = rt::db;
namespace kb = rt::kb;
using namespace rt::literals;

namespace {

bool in_list(std::string_view list, std::string_view item) { return list.find(item) != std::string_view::npos; }

// The condition "is contained in" the text: blank conditions are in nothing.
bool condition_in(const std::string& condition, std::string_view text) {
  std::string c = rt::rtrim(condition);
  return !c.empty() && text.find(c) != std::string_view::npos;
}

bool refuse(const std::string& message) {
  MSG(message);
  return false;
}

}  // namespace

std::optional<std::string> management_refusal(std::string_view code, std::string_view unit,
                                              const std::string& management, char complexity) {
  if (code.substr(0, 2) == "40" && !rt::begins_with(unit, "526013")) return "Procedimento Sob Gestäo de Quelvaria."_cp;
  if ((in_list("0601,0602,0603,0604", code.substr(0, 4)) || in_list("080301007,080301008,080301013,080301014", code)) &&
      !rt::begins_with(management, "EP"))
    return "Procedimento Sob Gestäo Estadual 1."_cp;
  if (in_list("021201,021202,030601,030602,050101", code.substr(0, 6))) return "Procedimento Sob Gestäo Estadual."_cp;
  if ((condition_in(management, "PA") && complexity != '1') || (condition_in(management, "EP") && complexity == '1'))
    return "Procedimento Incompatível com a Gestäo."_cp;
  return std::nullopt;
}

namespace {

// What the procedure needs of the unit, in the host's tables: one of the
// services it lists, and one of the occupations it lists (unless its first
// row says "000000"). Each missing requirement is said on the message line;
// true when none is missing.
bool unit_meets_requirements(const std::string& code, const std::string& unit, const std::string& competence) {
  int failures = 0;
  if (seek_locked("PASRV", {{"PASRV_PA", code}})) {
    bool has = false;
    while (!db::eof() && field("PASRV_PA") == code && !has) {
      const std::string service = db::str("PASRV_SRV");
      const std::string classification = db::str("PASRV_CSF");
      has = seek_locked("CSRV",
                        {{"SRV_UID", unit}, {"SRV_CMP", competence}, {"SRV_SR", service}, {"SRV_CSF", classification}});
      db::select("PASRV");
      if (!has) db::skip(1);
    }
    if (!has) {
      MSG("Unidade sem Serviço para Este Procedimento."_cp);
      ++failures;
    }
  }
  if (seek_locked("PACBO", {{"PACBO_PA", code}}) && field("PACBO_CBO") != "000000") {
    bool has = false;
    while (!db::eof() && field("PACBO_PA") == code && !has) {
      const std::string occupation = db::str("PACBO_CBO");
      has = seek_locked("CEMU", {{"EMU_UID", unit}, {"EMU_CMP", competence}, {"EMU_EMA", occupation}});
      db::select("PACBO");
      if (!has) db::skip(1);
    }
    if (!has) {
      MSG("Unidade sem Atividade Profissional para Este Procedimento."_cp);
      ++failures;
    }
  }
  return failures == 0;
}

// The procedure's description beside the item, and below it the financing's
// abbreviation and the unit value of the competence.
void describe(const std::string& code, const std::string& description, const std::string& financing,
              const std::string& rubric) {
  const RunState& w = run();
  seek_locked("VPA", {{"VPA_PA", code}, {"VPA_CMP", w.WDATREF}});
  const double unit_value = db::num("VPA_TOTAL");
  seek_locked("RUB", rubric);
  seek_locked("FNC", financing.substr(0, 2));
  const std::string abbreviation = field("SGLFNC");
  const int row = con::cursor_row();
  con::say(row, 36, description + rt::blanks(44));
  // Padded to the edge as well: a shorter value must not keep the tail of a
  // longer one ("6,3034,56" after "1.234,56").
  const std::string value_line = abbreviation + " Vr Unit: " + rt::ltrim(rt::pic::format(unit_value, "@E 99,999.99"));
  con::say(row + 1, 36, rt::pad_right(value_line, 44));
}

}  // namespace

bool HCRIPRC() {
  rt::Frame frame("HCRIPRC");
  Grid& g = grid();
  RunState& w = run();
  const int n = item_number(rt::forms::readvar());
  if (n == 0) return true;
  std::string& cell = g.VCODPA[n];
  cell = rt::pad_right(cell, 10);

  // An empty cell.
  if (rt::is_blank(cell.substr(0, 8))) {
    if (rt::is_blank(cell)) return true;
    // Digits typed only at the end of the cell stand for no procedure.
    return refuse("Código do Procedimento incompleto."_cp);
  }
  const int area = db::area();
  const std::string code = cell.substr(0, 9);
  auto revert = [&] { cell = g.VANTPA[n]; };

  // The code itself.
  if (cell.substr(6, 3) == "000") return refuse("Procedimento Inválido."_cp);
  if (CALDIGPRC(rt::text_value(code)) != static_cast<int>(rt::text_value(cell.substr(9, 1))))
    return refuse("Dígito do Procedimento Inválido."_cp);

  // The same code on another item of the unit, wherever it stands in the
  // grid: the month table holds one row of a unit and procedure.
  for (int i = 1; i <= kItems; ++i) {
    if (i == n || g.VCODPA[i] != cell) continue;
    std::string shown = rt::pic::format(cell, "@R 99.99.99.999-9");
    revert();
    return refuse("O procedimento " + shown + " já Digitada no Item: "_cp + rt::zero_pad(i, 2) + ".");
  }

  // The release.
  if (w.WDATREF != kReleaseCompetence) return refuse("Ajustar, versäo inválida."_cp);

  // The elective-surgery list.
  if (w.WTIPDIG == "FEC" && !seek_locked("PRF", {{"IPU_PA", code}})) {
    revert();
    return refuse("Procedimento Näo é CIRURGIA ELETIVA FEDERAL."_cp);
  }

  // The procedure table of the competence.
  if (!seek_locked("TPA", {{"PA_ID", code}, {"PA_DV", cell.substr(9, 1)}, {"PA_CMP", w.WDATREF}})) {
    revert();
    return refuse("Procedimento Näo Cadastrado para este Processamento."_cp);
  }
  const std::string complexity = db::str("PA_CPX");
  describe(code, field("PA_DC"), db::str("PA_CTF"), db::str("PA_RUB"));

  if (const auto refusal = management_refusal(code, g.WCODUNI, w.WCODGST, complexity.empty() ? ' ' : complexity[0]))
    return refuse(*refusal);

  const bool met = unit_meets_requirements(code, g.WCODUNI, w.WDATREF);
  db::select(area);
  db::unlock_all();
  return met;
}

bool FSAIGET() {
  rt::Frame frame("FSAIGET");
  const int key = kb::last_key();
  if (key == kb::kPgUp || key == kb::kPgDn) kb::clear_typeahead();
  const int n = item_number(rt::forms::readvar());
  if (n == 0 || rt::text_value(grid().VCODPA[n]) == 0) return false;
  if (key == kb::kAltS) {
    con::say(42, 10, "Alt + D");
    kb::inkey(0);
  }
  return true;
}

}  // namespace zmab

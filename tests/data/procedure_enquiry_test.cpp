// The procedure enquiry over a test installation: the prompt and its
// check-digit condition, the name browse of a number not found, the display
// of what the planning tables say, and the tables the screen opens.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/run_state.h"
#include "data/catalog.h"
#include "data/lookup.h"
#include "data/procedure_enquiry.h"
#include "install/fixtures.h"
#include "runtime/console/console.h"
#include "runtime/forms/form.h"
#include "runtime/forms/picture.h"
#include "runtime/keyboard/keyboard.h"
#include "runtime/system/errors.h"
#include "runtime/system/fs.h"
#include "runtime/table/db.h"
#include "runtime/text/cp437.h"
#include "runtime/text/strings.h"
#include "support/installation.h"
#include "support/scenario.h"
#include "support/station.h"

using namespace rt;
namespace kb = rt::kb;
namespace fx = install::fixtures;
using install::TableId;

namespace {

// The expected check digit as the text that is typed into the digit field.
std::string digit_of(const std::string& code) { return std::to_string(install::procedure_check_digit(code)); }

// A procedure number as the nine-digit number field shows it.
std::string as_field(const std::string& code) { return rt::pad_left(std::to_string(std::stol(code)), 9); }

// Collects the alias of every work area from 1 to 60 that is in use. Tests compare the result with
// the set of tables that should be open.
std::set<std::string> open_aliases() {
  std::set<std::string> out;
  for (int a = 1; a <= 60; ++a) {
    db::select(a);
    if (db::used()) out.insert(db::alias());
  }
  return out;
}

struct Enquiry : ::testing::Test {
  void SetUp() override {
    inst = std::make_unique<scn::TestInstallation>();
    inst->start_run();
    // As in the other fixture, any run-time error fails the test and is answered Fail.
    set_error_handler([](const ErrorRecord& e) -> ErrorAnswer {
      ADD_FAILURE() << "run-time error " << e.gen_code << " " << e.filename << " " << e.operation;
      return {ErrorAction::Fail, 0};
    });
  }

  // Type a number and a digit and confirm both.
  static scn::Scenario& enter(scn::Scenario& s, const std::string& code, const std::string& digit) {
    // The first Enter moves from the number to the digit field. The second Enter ends the digit's
    // read, and that runs the check.
    return s.type(code).key(kb::kEnter).type(digit).key(kb::kEnter);
  }

  // The rows of the display, as the screen shows them when the closing
  // message waits.
  struct Shown {
    std::string prompt;             // row 5
    std::vector<std::string> rows;  // rows 8 to 36
    std::string message;
    // Maps screen row r to rows[r - 8], so only rows 8 to 36 are valid; e.g. row(23) is rows[15].
    std::string row(int r) const { return rows[static_cast<size_t>(r - 8)]; }
  };
  // The lambda keeps a reference to shown, so shown must outlive the scenario's run.
  std::function<void()> capture(Shown& shown) {
    return [&shown] {
      shown.prompt = scn::row(5);
      shown.rows.clear();
      for (int r = 8; r <= 36; ++r) shown.rows.push_back(scn::row(r));
      shown.message = scn::row(42);
    };
  }

  // The five description rows of a planning procedure, from the model.
  std::vector<std::string> described(const std::string& code) {
    const auto& m = inst->model;
    const install::PlanProcedure* x = inst->model.plan_procedure(code);
    EXPECT_NE(x, nullptr) << code;
    if (!x) return {};
    // Gives an empty name when no entry has the key. The rtrim below then leaves only the label
    // and number, as in " Grupo: 09".
    auto name_of = [](const auto& list, auto key) {
      for (const auto& e : list)
        if (e.code == key) return rt::utf8(rt::rtrim(e.name));
      return std::string();
    };
    // The names as their tables hold them: cut at the field's width.
    auto held = [](const std::string& name, TableId table, const char* field) {
      // A name longer than its field shows only the field's first len characters, so the
      // expectation cuts it the same way.
      return rt::utf8(rt::rtrim(name.substr(0, static_cast<size_t>(install::layout(table).field(field).len))));
    };
    std::string fnc, rub;
    for (const auto& f : m.financings)
      if (f.code == x->fnc) fnc = held(f.name, TableId::kFnc, "NMEFNC");
    for (const auto& r : m.rubrics)
      if (r.id == x->rub) rub = held(r.name, TableId::kRub, "NMERUB");
    // The subgroup number comes from the procedure code and is zero-padded to 4 digits; e.g. code
    // "099901001" gives " SubGrupo: 0999".
    const int sg = install::subgroup_number(code);
    // Each row is right-trimmed so that a blank name or number leaves no trailing spaces, matching
    // how scn::row reads the screen.
    return {rt::rtrim(" Grupo: " + rt::zero_pad(x->group, 2) + " " + name_of(m.groups, x->group)),
            rt::rtrim(" SubGrupo: " + rt::zero_pad(sg, 4) + " " + name_of(m.plan_subgroups, sg)),
            rt::rtrim(" Complexidade: " + x->cpx),
            rt::rtrim(" Tipo de Financiamento: " + rt::pad_right(x->fnc, 2) + " " + fnc),
            rt::rtrim(" Rubrica: " + rt::pad_right(x->rub, 2) + " " + rub)};
  }
  // With @E the decimal point and thousands separator swap; e.g. 0 formats to 9 columns as "
  // 0,00".
  static std::string money(double v) { return rt::pic::format(v, "@E 99,999.99"); }
  double value_of(const std::string& code) {
    for (const auto& v : inst->model.plan_values)
      if (v.code == code) return v.total;
    // A code with no value gives 0, which the value row shows as zero.
    return 0;
  }

  // The planning procedures in the browse's order (by name).
  std::vector<install::PlanProcedure> by_name() {
    auto v = inst->model.plan_procedures;
    // Names padded to 60 compare equal when they differ only in trailing blanks; stable_sort then
    // keeps such names in model order.
    std::stable_sort(v.begin(), v.end(), [](const auto& a, const auto& b) {
      return rt::pad_right(a.name, 60) < rt::pad_right(b.name, 60);
    });
    return v;
  }

  std::unique_ptr<scn::TestInstallation> inst;
};

const char* const kConsultations = "Consultas Médicas";
// Row 36 shows this only for the special consultation in the display tests.
const char* const kWarning = " Atençäo: Consulta sem produçäo em ABR, MAI e JUN";

// A text centred in the 79 columns from column 1, as scn::row() reads it.
std::string centred(const char* utf8_text) { return rt::rtrim(rt::utf8(" " + rt::center(rt::cp(utf8_text), 79))); }

}  // namespace

// ---- The catalogue's planning sections ----

TEST_F(Enquiry, PlanningTablesOpenOnlyByTheirOwnAlias) {
  scn::Scenario s;
  // Each alias with the index keys it must carry, in order.
  struct Case {
    const char* alias;
    std::vector<const char*> keys;
  } cases[] = {
      {"PRC", {"codprc", "nmeprc"}},
      {"SBG", {"codsbg"}},
      {"TBP", {"codprc"}},
      {"SBH", {"codhab + numsbg + codcpx", "tipsbh + numsbg + codcpx", "numsbg + codcpx"}},
      {"MTM", {"coduni + numprc", "codcbo + numprc", "numprc"}},
      {"PMD", {"numsbg + codcpx"}},
  };
  // Each planning alias is opened alone and must leave exactly that table open, with its keys in
  // order and no key past the last.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.alias);
    zmab::ABREARQ(c.alias, 0);
    EXPECT_EQ(db::alias(), c.alias);
    EXPECT_EQ(open_aliases(), (std::set<std::string>{c.alias}));
    db::select(std::string_view(c.alias));
    for (size_t i = 0; i < c.keys.size(); ++i) EXPECT_EQ(db::index_key(static_cast<int>(i) + 1), c.keys[i]);
    EXPECT_EQ(db::index_key(static_cast<int>(c.keys.size()) + 1), "");
    // Order 1 is active, the table has visible records and no lock is held.
    EXPECT_EQ(db::order(), 1);
    EXPECT_GT(db::count_visible(), 0);
    EXPECT_TRUE(db::flock()) << "no lock is left held";
    // Closing all tables before the next case keeps open_aliases from seeing this case's table.
    db::close_all();
  }
  // Nothing else reaches them: a blank request, a part of an alias, the
  // enquiry's complexity request.
  zmab::ABREARQ(" ", 0);
  EXPECT_EQ(db::alias(), "PRF");
  EXPECT_EQ(open_aliases().size(), 25u);
  db::close_all();
  // Partial aliases, another alias and a lower-case alias must open none of the six planning
  // tables.
  for (const char* request : {"PR", "SB", "M", "CPX", "prc"}) {
    SCOPED_TRACE(request);
    zmab::ABREARQ(request, 0);
    for (const char* a : {"PRC", "SBG", "TBP", "SBH", "MTM", "PMD"}) EXPECT_EQ(open_aliases().count(a), 0u) << a;
    db::close_all();
  }
}

// ---- The prompt ----

TEST_F(Enquiry, PromptOpensTheTablesAndEscClosesThemAndReleasesF2) {
  // The first check runs before any key, while the prompt waits. It captures the open tables, the
  // prompt and hint texts, whether F2 is bound, the confirm flag and WTIPDIG. Nine digits fill the
  // field, but the cursor stays on it. Esc ends the enquiry, which must close every table, unbind
  // F2 and clear confirm.
  scn::Scenario s;
  std::set<std::string> during;
  std::string prompt, hint, at_nine, tipdig;
  bool f2 = false, confirm = false;
  s.check([&] {
     during = open_aliases();
     prompt = scn::text_at(5, 1, 13);
     hint = scn::text_at(5, 26, 26);
     // get_key gives F2's binding; the cast tests whether one is set.
     f2 = static_cast<bool>(kb::get_key(kb::kF2));
     confirm = forms::confirm();
     tipdig = zmab::run().WTIPDIG;
   })
      .type("123456789")
      .check([&] { at_nine = forms::readvar(); })
      .key(kb::kF2)  // no table behind these fields: nothing happens
      .check([&] { EXPECT_EQ(scn::text_at(5, 15, 9), "123456789"); })
      .key(kb::kEsc);
  // -1 is what the run returns once Esc ends the enquiry.
  EXPECT_EQ(s.run([] { zmab::PESPRC(); }), -1);
  EXPECT_EQ(during, (std::set<std::string>{"TPA", "PRC", "IPR", "SBG", "TBP", "FNC", "RUB", "SBH", "MTM", "PMD"}));
  EXPECT_EQ(prompt, "Procedimento:");
  EXPECT_EQ(hint, "(F2) Pesquisa Procedimento");
  EXPECT_TRUE(f2);
  EXPECT_TRUE(confirm);
  EXPECT_EQ(tipdig, "PES");
  EXPECT_EQ(at_nine, "WCODPRC") << "a full number waits for Enter";
  EXPECT_TRUE(open_aliases().empty());
  EXPECT_FALSE(static_cast<bool>(kb::get_key(kb::kF2)));
  EXPECT_FALSE(forms::confirm());
  // Every queued key was used, so no check was skipped.
  EXPECT_EQ(s.keys_left(), 0u);
}

// Enter on a number left at zero keeps the cursor on the number field.
TEST_F(Enquiry, ZeroNumberIsNotAccepted) {
  scn::Scenario s;
  std::string at;
  s.key(kb::kEnter).check([&] { at = forms::readvar(); }).key(kb::kEsc);
  s.run([] { zmab::PESPRC(); });
  EXPECT_EQ(at, "WCODPRC");
}

// Runs once with a found number and once with a number not in the table. Each time the digit typed
// is wrong: 9, or 8 when 9 is the right one. Up goes back to the number with row 42 still empty.
TEST_F(Enquiry, UpInTheDigitFieldReturnsWithoutACheck) {
  std::string at, message;
  // A wrong digit for a found number, and a number not in the table: Up
  // neither complains nor opens the browse.
  for (const std::string& code : {std::string(fx::kBasicConsultation), std::string("123456789")}) {
    SCOPED_TRACE(code);
    scn::Scenario s2;
    s2.type(code)
        .key(kb::kEnter)
        .type(digit_of(code) == "9" ? "8" : "9")
        .key(kb::kUp)
        .check([&] {
          at = forms::readvar();
          message = scn::row(42);
        })
        .key(kb::kEsc);
    s2.run([] { zmab::PESPRC(); });
    EXPECT_EQ(at, "WCODPRC") << "neither a message nor a browse took the Up";
    EXPECT_EQ(message, "");
  }
}

// The wrong digit is 1, or 2 when 1 is the right one. The message is read while it waits. Enter
// returns to WDIGPRC, and the right digit typed over it shows the display.
TEST_F(Enquiry, WrongDigitIsRefusedWithTheMessage) {
  scn::Scenario s;
  const std::string code = fx::kUltrasound;
  const std::string wrong = digit_of(code) == "1" ? "2" : "1";
  std::string message, at;
  Shown shown;
  enter(s, code, wrong)
      .check([&] { message = scn::row(42); })
      .key(kb::kEnter)
      .check([&] { at = forms::readvar(); })
      .type(digit_of(code))
      .key(kb::kEnter)
      .check(capture(shown))
      .key(kb::kEnter)
      .key(kb::kEsc);
  s.run([] { zmab::PESPRC(); });
  EXPECT_EQ(message, "          Dídigo do procedimento inválido.  <ENTER>.");
  EXPECT_EQ(at, "WDIGPRC");
  ASSERT_FALSE(shown.rows.empty());
  EXPECT_EQ(shown.row(8), described(code)[0]);
}

// ---- The display ----

TEST_F(Enquiry, FoundProcedureIsDescribedWithItsInstrumentBlock) {
  struct Case {
    const char* code;
    bool average;       // the value row shows the subgroup's mean
    const char* block;  // row 29
    const char* sheet;  // row 31
    const char* map;    // row 33
    bool warning;       // row 36
  } cases[] = {
      {fx::kBasicConsultation, false, kConsultations, " Planilha: VURR2116", " Mapa de Programaçäo: VURR2127", false},
      {fx::kSpecialConsultation, false, kConsultations, " Planilha: VURR2116", " Mapa de Programaçäo: VURR2127", true},
      {fx::kHabilitationProcedure, false, "Equivalência/Habilitaçäo", " Planilha: VURR2112",
       " Mapa de Programaçäo: Anexo VI", false},
      {fx::kUltrasound, true, "SubGrupo/Complexidade", " Planilha: VURR2112", " Mapa de Programaçäo: VURR2126", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    scn::Scenario s;
    Shown shown, after;
    std::string field_after;
    // The display is captured while the closing message waits. Enter clears it, and the second
    // capture and the field read show the next prompt.
    enter(s, c.code, digit_of(c.code))
        .check(capture(shown))
        .key(kb::kEnter)
        .check(capture(after))
        .check([&] { field_after = scn::text_at(5, 15, 11); })
        .key(kb::kEsc);
    EXPECT_EQ(s.run([] { zmab::PESPRC(); }), -1);
    ASSERT_EQ(shown.rows.size(), 29u);
    // The name beside the digit field, one column after the cursor.
    const std::string name = rt::utf8(rt::rtrim(inst->model.plan_procedure(c.code)->name));
    // The first 27 columns are " Procedimento: ", the nine-column number, "-", the digit and "(".
    // E.g. code "030101007" shows as " 30101007", eight digits padded to nine. The name starts at
    // column 27.
    EXPECT_EQ(shown.prompt.substr(0, 27), " Procedimento: " + as_field(c.code) + "-" + digit_of(c.code) + "(");
    EXPECT_EQ(shown.prompt.substr(27), name);
    const auto rows = described(c.code);
    // The five description rows fall on rows 8, 11, 14, 17 and 20.
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(shown.row(8 + 3 * static_cast<int>(i)), rows[i]);
    const auto* x = inst->model.plan_procedure(c.code);
    const auto* mean = inst->model.average(install::subgroup_number(c.code), x->cpx);
    // Row 23 shows either the subgroup and complexity mean or the procedure's own value.
    if (c.average) {
      ASSERT_NE(mean, nullptr);
      EXPECT_EQ(shown.row(23), " Valor Médio do SubGrupo/Complexidae: " + money(mean->value));
    } else {
      EXPECT_EQ(shown.row(23), " Valor: " + money(value_of(c.code)));
    }
    EXPECT_EQ(shown.row(26), centred("Instrumentos de Programaçäo"));
    EXPECT_EQ(shown.row(29), centred(c.block));
    EXPECT_EQ(shown.row(31), c.sheet);
    EXPECT_EQ(shown.row(33), c.map);
    EXPECT_EQ(shown.row(36), c.warning ? kWarning : "");
    // The rows between the filled ones must be blank.
    for (int r : {9, 10, 12, 24, 27, 30, 32, 34, 35}) EXPECT_EQ(shown.row(r), "") << r;
    EXPECT_EQ(shown.message, "          Analise o procedimento.  <ENTER>.");
    // The next prompt starts from a cleared area and zero fields.
    for (int r = 8; r <= 36; ++r) EXPECT_EQ(after.row(r), "") << r;
    // The number field and the digit field read from column 15 show 0 and 0.
    EXPECT_EQ(field_after, "        0-0");
  }
}

// The habilitation procedure is marked a consultation and is given production, and the ultrasound
// is given production too. Rewriting PRC and MTM puts this into the tables before the run. The
// habilitation procedure keeps its block, the ultrasound gets the consultations block, and neither
// shows the warning.
TEST_F(Enquiry, EquivalenceBlockWhateverProductionAndConsultationSay) {
  // The habilitation procedure marked a consultation and given production;
  // a plain procedure given production only.
  auto& m = inst->model;
  m.plan_procedure(fx::kHabilitationProcedure)->consultation = "02";
  m.consultations.push_back({fx::kHospital, "225151", fx::kHabilitationProcedure, 3, 4, 5});
  m.consultations.push_back({fx::kPoliclinic, "225320", fx::kUltrasound, 30, 40, 50});
  inst->rewrite(TableId::kPrc);
  inst->rewrite(TableId::kMtm);
  struct Case {
    const char* code;
    const char* block;
  } cases[] = {{fx::kHabilitationProcedure, "Equivalência/Habilitaçäo"}, {fx::kUltrasound, kConsultations}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    scn::Scenario s;
    Shown shown;
    enter(s, c.code, digit_of(c.code)).check(capture(shown)).key(kb::kEnter).key(kb::kEsc);
    s.run([] { zmab::PESPRC(); });
    ASSERT_EQ(shown.rows.size(), 29u);
    EXPECT_EQ(shown.row(23), " Valor: " + money(value_of(c.code)));
    EXPECT_EQ(shown.row(29), centred(c.block));
    EXPECT_EQ(shown.row(36), "") << "production was found";
  }
}

// The invented procedure has group 9, financing 99 and rubric 99, and none of these is in any
// table. It must show the numbers with no names and a mean of zero. The procedure with blank
// financing and rubric must show only those two labels.
TEST_F(Enquiry, MissingGroupSubgroupValueFinancingAndRubricShowBlanksAndZero) {
  // A procedure whose group, subgroup, value, financing, rubric and
  // subgroup mean are in no table; and one whose financing and rubric are
  // blank, which must not find the first financing or rubric.
  install::PlanProcedure lost;
  lost.code = "099901001";
  lost.dv = install::procedure_check_digit(lost.code);
  lost.name = "PROCEDIMENTO SEM CADASTRO";
  lost.group = 9;
  lost.cpx = "3";
  lost.fnc = "99";
  lost.rub = "99";
  inst->model.plan_procedures.push_back(lost);
  inst->rewrite(TableId::kPrc);
  struct Case {
    std::string code;
    std::vector<std::string> rows;  // rows 8 to 23
  } cases[] = {
      {lost.code,
       {" Grupo: 09", " SubGrupo: 0999", " Complexidade: 3", " Tipo de Financiamento: 99", " Rubrica: 99",
        " Valor Médio do SubGrupo/Complexidae:      0,00"}},
      {fx::kNoFinancing,
       {described(fx::kNoFinancing)[0], described(fx::kNoFinancing)[1], described(fx::kNoFinancing)[2],
        " Tipo de Financiamento:", " Rubrica:",
        " Valor Médio do SubGrupo/Complexidae: " +
            money(inst->model.average(301, inst->model.plan_procedure(fx::kNoFinancing)->cpx)->value)}},
  };
  // Only rows 8 to 23 at three-row spacing and the block on row 29 are compared.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    scn::Scenario s;
    Shown shown;
    enter(s, c.code, digit_of(c.code)).check(capture(shown)).key(kb::kEnter).key(kb::kEsc);
    s.run([] { zmab::PESPRC(); });
    ASSERT_EQ(shown.rows.size(), 29u);
    for (size_t i = 0; i < c.rows.size(); ++i) EXPECT_EQ(shown.row(8 + 3 * static_cast<int>(i)), c.rows[i]);
    EXPECT_EQ(shown.row(29), centred("SubGrupo/Complexidade"));
  }
}

// ---- A number not found: the name browse ----

TEST_F(Enquiry, NumberNotFoundOpensTheNameBrowse) {
  const auto names = by_name();
  // At least two names are needed, because the Down case picks the second row.
  ASSERT_GE(names.size(), 2u);
  struct Case {
    const char* label;
    std::vector<int> keys;  // in the browse
    size_t row;             // the row they leave under the bar
  } cases[] = {{"Esc", {kb::kEsc}, 0}, {"Enter", {kb::kEnter}, 0}, {"Down, Enter", {kb::kDown, kb::kEnter}, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto& chosen = names[c.row];
    scn::Scenario s;
    std::string heading, first, at, number, digit, beside;
    Shown shown;
    // While the browse is open, row 8 holds its heading and row 10 its first row.
    enter(s, "123456789", digit_of("123456789")).check([&] {
      heading = scn::row(8);
      first = scn::row(10);
    });
    for (int k : c.keys) s.key(k);
    // After the browse the cursor is back on the number, with the chosen number, its digit and its
    // name from column 27 already filled.
    s.check([&] {
       at = forms::readvar();
       number = scn::text_at(5, 15, 9);
       digit = scn::text_at(5, 25, 1);
       beside = scn::row(5).substr(27);
     })
        .key(kb::kEnter)  // the number, now the row's, is found
        .key(kb::kEnter)
        .check(capture(shown))
        .key(kb::kEnter)
        .key(kb::kEsc);
    s.run([] { zmab::PESPRC(); });
    EXPECT_NE(heading.find("Nome"), std::string::npos) << heading;
    EXPECT_NE(heading.find("Código"), std::string::npos) << heading;
    EXPECT_NE(first.find(rt::utf8(rt::rtrim(names[0].name))), std::string::npos) << first;
    EXPECT_NE(first.find(as_field(names[0].code)), std::string::npos) << first;
    // WCODPRC is the field the read waits on after the browse.
    EXPECT_EQ(at, "WCODPRC") << "the queued Up returns to the number";
    EXPECT_EQ(number, as_field(chosen.code));
    EXPECT_EQ(digit, std::to_string(chosen.dv));
    EXPECT_EQ(beside, rt::utf8(rt::rtrim(chosen.name)));
    ASSERT_EQ(shown.rows.size(), 29u);
    EXPECT_EQ(shown.row(8), described(chosen.code)[0]);
    EXPECT_EQ(shown.row(11), described(chosen.code)[1]);
  }
}

// "ULTRA" typed in the browse shows on row 42 as the search text. Enter takes the first procedure
// by name that begins with ULTRA.
TEST_F(Enquiry, TypedLettersSearchTheBrowseByName) {
  scn::Scenario s;
  std::string number, bar_line;
  enter(s, "123456789", digit_of("123456789"))
      .type("ULTRA")
      .check([&] { bar_line = scn::row(42); })
      .key(kb::kEnter)
      .check([&] { number = scn::text_at(5, 15, 9); })
      .key(kb::kEsc);
  s.run([] { zmab::PESPRC(); });
  EXPECT_EQ(bar_line.substr(0, 20), "          Nome:ULTRA");
  std::string expected;
  for (const auto& p : by_name())
    if (expected.empty() && p.name.starts_with("ULTRA")) expected = p.code;
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(number, as_field(expected));
}

TEST_F(Enquiry, EnterOnAnEmptyBrowseRefusesAndLeavesZero) {
  // With no planning procedures the number is not found and the browse opens empty. Enter there
  // refuses and leaves 0, and a zero number cannot be left.
  inst->model.plan_procedures.clear();
  inst->rewrite(TableId::kPrc);
  scn::Scenario s;
  std::string at, number, after_enter;
  enter(s, fx::kBasicConsultation, digit_of(fx::kBasicConsultation))
      .key(kb::kEnter)
      .check([&] {
        at = forms::readvar();
        number = scn::text_at(5, 15, 9);
      })
      .key(kb::kEnter)  // a zero number cannot be left
      .check([&] { after_enter = forms::readvar(); })
      .key(kb::kEsc);
  EXPECT_EQ(s.run([] { zmab::PESPRC(); }), -1);
  EXPECT_EQ(at, "WCODPRC");
  EXPECT_EQ(number, "        0");
  EXPECT_EQ(after_enter, "WCODPRC");
}

// ---- Ends of the read that skip the digit's check ----

TEST_F(Enquiry, ReadEndedFromTheNumberFieldIsReadAgain) {
  const std::string code = fx::kBasicConsultation;
  // Each case ends the read without the digit's check: PgDn or Ctrl+W on the number, or Up from a
  // wrong digit (0, or 1 when 0 is right) and then PgDn. The read starts again at the number with
  // nothing shown. Entering the right digit then gives the display.
  struct Case {
    const char* label;
    std::vector<int> keys;  // after the number is typed
  } cases[] = {
      {"PgDn on the number", {kb::kPgDn}},
      {"Ctrl+W on the number", {kb::kCtrlW}},
      {"a wrong digit, Up, PgDn", {kb::kEnter, '0' + (digit_of(code) == "0" ? 1 : 0), kb::kUp, kb::kPgDn}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    scn::Scenario s;
    std::string at, row8;
    Shown shown;
    s.type(code);
    for (int k : c.keys) s.key(k);
    s.check([&] {
       at = forms::readvar();
       row8 = scn::row(8);
     })
        .key(kb::kEnter)
        .type(digit_of(code))
        .key(kb::kEnter)
        .check(capture(shown))
        .key(kb::kEnter)
        .key(kb::kEsc);
    s.run([] { zmab::PESPRC(); });
    EXPECT_EQ(at, "WCODPRC");
    EXPECT_EQ(row8, "") << "nothing shown for an unchecked code";
    ASSERT_EQ(shown.rows.size(), 29u);
    EXPECT_EQ(shown.row(8), described(code)[0]);
  }
}

// ---- Another station ----

TEST_F(Enquiry, LockHeldByAnotherStationIsAwaited) {
  // The procedure table, locked while the digit is checked; the
  // consultation production, locked while the display's seeks run.
  for (const char* table : {"S_PRC", "S_MTM"}) {
    // S_PRC is locked while the digit is checked, and S_MTM while the display's seeks run.
    SCOPED_TRACE(table);
    scn::OtherStation other;
    scn::Scenario s;
    std::string message;
    Shown shown;
    const std::string path = rt::fs::resolve(std::string("\\vur\\") + table, ".dbf");
    // The other station takes the lock before the digit's Enter. The first idle lets the enquiry
    // wait and show "Arquivo em uso. Aguarde." on row 42. After the release, the second idle lets
    // the display finish, and it must be the same as without the lock.
    s.type(fx::kSpecialConsultation)
        .key(kb::kEnter)
        .type(digit_of(fx::kSpecialConsultation))
        .check([&] { ASSERT_TRUE(other.lock_table(path)); })
        .key(kb::kEnter)
        .idle()
        .check([&] { message = scn::row(42); })
        .check([&] { other.release(); })
        .idle()
        .check(capture(shown))
        .key(kb::kEnter)
        .key(kb::kEsc);
    // A failed ASSERT inside a check lambda only ends that lambda, so the fatal failure is caught
    // here.
    ASSERT_NO_FATAL_FAILURE(s.run([] { zmab::PESPRC(); }));
    EXPECT_NE(message.find("Arquivo em uso. Aguarde."), std::string::npos) << message;
    ASSERT_EQ(shown.rows.size(), 29u);
    EXPECT_EQ(shown.row(29), centred(kConsultations));
    EXPECT_EQ(shown.row(36), kWarning);
    EXPECT_EQ(shown.message, "          Analise o procedimento.  <ENTER>.");
  }
}

/*
 * Tests how a procedure code typed into an entry grid cell is checked, by scripting key presses
 * through scn::Scenario into DIGMAB or DIGFEC and reading message row 42 and the grid afterwards.
 * type_code builds the shared script: it types the unit and the code, presses one Enter per
 * expected message, reads item 1's cell, then escapes twice. Each case starts from a fresh
 * TestInstallation and ends with db::close_all, so tables do not carry over between cases. The
 * last test calls management_refusal directly, with no table or screen involved.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "base/grid.h"
#include "base/procedure_code.h"
#include "base/run_state.h"
#include "data/catalog.h"
#include "entry/code_check.h"
#include "entry/entry.h"
#include "install/fixtures.h"
#include "runtime/console/console.h"
#include "runtime/forms/form.h"
#include "runtime/keyboard/keyboard.h"
#include "runtime/system/errors.h"
#include "runtime/table/db.h"
#include "runtime/text/cp437.h"
#include "runtime/text/strings.h"
#include "support/installation.h"
#include "support/scenario.h"

using namespace rt;
namespace kb = rt::kb;
namespace fx = install::fixtures;

namespace {

// Builds the ten-character cell from a nine-digit code by appending the digit CALDIGPRC returns
// for that code read as a number.
std::string cell(const std::string& code) { return code + std::to_string(zmab::CALDIGPRC(std::stod(code))); }

struct ChainCase {
  const char* what;
  const char* unit;
  std::string typed;  // the ten characters typed into item 1
  std::function<void()> setup;
  // The number of Enters type_code presses comes from this list, so its length must match the
  // refusals the code produces.
  std::vector<std::string> messages;  // in order; empty: accepted
  // When true, the cell must read ten blanks after the messages, meaning the typed code was wiped.
  bool reverted = false;
};

// Type a code into item 1 of a unit and collect the messages shown.
std::vector<std::string> type_code(const ChainCase& c, std::string& cell_after, bool elective = false) {
  scn::Scenario s;
  std::vector<std::string> seen;
  s.type(c.unit);
  // A blank of the typed cell is a move over that position.
  for (char ch : c.typed) {
    if (ch == ' ')
      s.key(kb::kRight);
    else
      s.key(static_cast<unsigned char>(ch));
  }
  // Presses at least one Enter so an accepted code still gets an Enter. A row counts as a message
  // only if it contains <ENTER> or is longer than 60 characters, so the short row of an accepted
  // code adds nothing to seen.
  for (size_t i = 0; i < std::max<size_t>(c.messages.size(), 1); ++i) {
    s.check([&] {
       std::string row = scn::row(42);
       if (row.find("<ENTER>") != std::string::npos || row.size() > 60) seen.push_back(row);
     }).key(kb::kEnter);
  }
  // The cell is read after the last message is answered and before the two Escapes leave the grid
  // and the screen.
  s.check([&] { cell_after = zmab::grid().VCODPA[1]; }).key(kb::kEsc).key(kb::kEsc);
  s.run([&] {
    if (elective)
      zmab::DIGFEC();
    else
      zmab::DIGMAB();
  });
  return seen;
}

struct CodeChain : ::testing::Test {};

}  // namespace

// Any run-time error raised during a case becomes a test failure through the error handler,
// instead of going unnoticed. setup runs after start_run, so the run state it changes (WDATREF,
// WCODGST) is what the entry routine sees.
TEST_F(CodeChain, EveryRefusalWithItsMessage) {
  const ChainCase cases[] = {
      {"accepted", fx::kUbsServed, cell(fx::kBasicConsultation), {}, {}},
      {"group row", fx::kUbsServed, "0301010000", {}, {"Procedimento Inválido."}},
      {"check digit", fx::kUbsServed, "0301010061", {}, {"Dígito do Procedimento Inválido."}},
      {"release",
       fx::kUbsServed,
       cell(fx::kBasicConsultation),
       [] { zmab::run().WDATREF = "202303"; },
       {"Ajustar, versäo inválida."}},
      {"not in the competence",
       fx::kUbsServed,
       cell("030101999"),
       {},
       {"Procedimento Näo Cadastrado para este Processamento."},
       true},
      {"capital's procedure elsewhere",
       fx::kUbsServed,
       cell(fx::kCapitalProgramme),
       {},
       {"Procedimento Sob Gestäo de Quelvaria."}},
      {"state subgroup outside EP",
       fx::kUbsServed,
       cell(fx::kStateSubgroup),
       {},
       {"Procedimento Sob Gestäo Estadual 1."}},
      {"state procedure outside EP",
       fx::kUbsServed,
       cell(fx::kStateProcedure),
       {},
       {"Procedimento Sob Gestäo Estadual 1."}},
      {"state form in every condition",
       fx::kUbsServed,
       cell(fx::kStateForm),
       [] { zmab::run().WCODGST = "EP"; },
       {"Procedimento Sob Gestäo Estadual."}},
      {"complexity under PA",
       fx::kPoliclinic,
       cell(fx::kSpecialConsultation),
       [] { zmab::run().WCODGST = "PA"; },
       {"Procedimento Incompatível com a Gestäo."}},
      {"complexity 1 under EP",
       fx::kUbsServed,
       cell(fx::kBasicConsultation),
       [] { zmab::run().WCODGST = "EP"; },
       {"Procedimento Incompatível com a Gestäo."}},
      {"no occupation",
       fx::kUbsBare,
       cell(fx::kBasicConsultation),
       {},
       {"Unidade sem Atividade Profissional para Este Procedimento."}},
      {"no service", fx::kUbsBare, cell(fx::kUltrasound), {}, {"Unidade sem Serviço para Este Procedimento."}},
      {"nobody needed", fx::kUbsBare, cell(fx::kNursing), {}, {}},
      {"digits only at the end", fx::kUbsServed, "        72", {}, {"Código do Procedimento incompleto."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    scn::TestInstallation inst;
    inst.start_run();
    set_error_handler([&](const ErrorRecord& e) -> ErrorAnswer {
      ADD_FAILURE() << c.what << ": run-time error " << e.gen_code << " " << e.filename << " " << e.operation;
      return {ErrorAction::Fail, 0};
    });
    if (c.setup) c.setup();
    std::string after;
    auto seen = type_code(c, after);
    // Counts are compared first. On a mismatch the first message seen is shown, because the loop
    // below would read past the shorter list.
    ASSERT_EQ(seen.size(), c.messages.size()) << c.what << (seen.empty() ? "" : ": " + seen[0]);
    for (size_t i = 0; i < seen.size(); ++i)
      EXPECT_NE(seen[i].find(c.messages[i]), std::string::npos) << c.what << ": " << seen[i];
    // Only cases marked reverted check the cell; the others may keep the code.
    if (c.reverted) {
      EXPECT_EQ(after, std::string(10, ' ')) << c.what;
    }
    db::close_all();
  }
}

TEST_F(CodeChain, BothRequirementMessagesThenTheCellStays) {
  scn::TestInstallation inst;
  // Ultrasound asks for a service and, here, an occupation the unit lacks.
  inst.model.procedure_occupations.push_back({fx::kUltrasound, "225120"});
  inst.rewrite(install::TableId::kPacbo);
  inst.start_run();
  std::string after;
  ChainCase c{
      "both",
      fx::kUbsBare,
      cell(fx::kUltrasound),
      {},
      {"Unidade sem Serviço para Este Procedimento.", "Unidade sem Atividade Profissional para Este Procedimento."}};
  // The service message must come before the occupation message, and since the code is not
  // reverted the cell keeps the full ten characters.
  auto seen = type_code(c, after);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_NE(seen[0].find("Serviço"), std::string::npos);
  EXPECT_NE(seen[1].find("Atividade"), std::string::npos);
  EXPECT_EQ(after, cell(fx::kUltrasound));
}

TEST_F(CodeChain, ElectiveListIsTestedOnlyInTheElectiveScreen) {
  scn::TestInstallation inst;
  // With no adhesions written, DIGFEC shows its warning before the unit prompt. The script records
  // row 42 before the Enter that answers it, and again before the Enter that answers the refusal.
  inst.model.adhesions.clear();
  inst.rewrite(install::TableId::kAdesao);
  inst.start_run();
  std::string after;
  ChainCase c{"not elective",
              fx::kUbsServed,
              cell(fx::kBasicConsultation),
              {},
              {"Verifique Habilitacao", "Procedimento Näo é CIRURGIA ELETIVA FEDERAL."},
              true};
  // Without an adhesion of the installation's manager the warning comes first.
  scn::Scenario s;
  std::vector<std::string> seen;
  auto note = [&] { seen.push_back(scn::row(42)); };
  s.check(note).key(kb::kEnter).type(c.unit).type(c.typed).check(note).key(kb::kEnter);
  s.check([&] { after = zmab::grid().VCODPA[1]; }).key(kb::kEsc).key(kb::kEsc);
  s.run([] { zmab::DIGFEC(); });
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_NE(seen[0].find("Verifique Habilitacao para Cirurgia Eletiva Federal."), std::string::npos) << seen[0];
  EXPECT_NE(seen[1].find("Procedimento Näo é CIRURGIA ELETIVA FEDERAL."), std::string::npos) << seen[1];
  // The elective refusal wipes the cell back to ten blanks.
  EXPECT_EQ(after, std::string(10, ' '));
}

TEST_F(CodeChain, AShorterValueLineLeavesNothingOfALongerOne) {
  scn::TestInstallation inst;
  inst.model.add_procedure("039901001", "PROCEDIMENTO FAEC", "04", "1", 1234.56);
  inst.model.add_procedure("039901002", "PROCEDIMENTO PAB", "01", "1", 6.30);
  inst.rewrite(install::TableId::kPa);
  inst.rewrite(install::TableId::kVpa);
  inst.start_run();
  std::vector<std::string> lines;  // row 9 from column 36 to the edge
  // Captures 44 columns from column 36 of row 9, where the value line of the current code is
  // drawn.
  auto line = [&] { lines.push_back(scn::text_at(9, 36, 44)); };
  scn::Scenario s;
  s.type(fx::kUbsServed).type(cell("039901001")).check(line);
  s.key(kb::kUp).type(cell("039901002")).check(line);
  s.key(kb::kEsc).key(kb::kEsc);
  s.run([] { zmab::DIGMAB(); });
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], rt::pad_right("FAEC Vr Unit: 1.234,56", 44));
  EXPECT_EQ(lines[1], rt::pad_right("PAB Vr Unit: 6,30", 44));
}

TEST_F(CodeChain, DuplicatesAcrossTheGrid) {
  struct Case {
    int item;             // where the code is typed
    std::vector<int> at;  // items that hold it already
    int named;            // the item the message names; 0: accepted
  } cases[] = {{3, {7}, 7},       {10, {4, 12}, 4}, {50, {150}, 150}, {150, {50}, 50},
               {100, {101}, 101}, {1, {300}, 300},  {300, {1}, 1},    {50, {}, 0}};
  for (const auto& c : cases) {
    scn::TestInstallation inst;
    inst.start_run();
    zmab::Grid& g = zmab::grid();
    g.empty_items();
    const std::string code = cell(fx::kBasicConsultation);
    for (int i : c.at) g.VCODPA[i] = code;
    g.VCODPA[c.item] = code;
    // No entry routine runs here, so the digit type and the unit it would set are set by hand.
    zmab::run().WTIPDIG = "MAB";
    g.WCODUNI = fx::kUbsServed;
    std::string message;
    scn::Scenario s;
    s.check([&] { message = scn::row(42); }).key(kb::kEnter).key(kb::kEsc);
    bool ok = true;
    s.run([&] {
      // ABREARQ is called for these eight table names before the field is read, since no entry
      // routine runs to call it. The queued carriage return ends the read at the cell, which runs
      // HCRIPRC as its check, and ok keeps HCRIPRC's result.
      for (const char* t : {"TPA", "VPA", "RUB", "FNC", "PASRV", "CSRV", "PACBO", "CEMU"}) zmab::ABREARQ(t);
      std::string name = "VCODPA[" + std::to_string(c.item) + "]";
      forms::get(8, 5, name, &g.VCODPA[c.item], "@RK 999999999-9", [&] { return ok = zmab::HCRIPRC(); });
      kb::keyboard("\r");
      forms::read();
    });
    // A named value of 0 marks the case where no other item holds the code.
    if (c.named == 0) {
      EXPECT_TRUE(ok) << c.item;
    } else {
      EXPECT_FALSE(ok) << c.item;
      // Items below 10 are written with a leading zero, so item 7 appears as 07 and item 150 as
      // 150.
      EXPECT_NE(message.find("O procedimento 03.01.01.006-4 já Digitada no Item: " +
                             (c.named < 10 ? "0" + std::to_string(c.named) : std::to_string(c.named)) + "."),
                std::string::npos)
          << message;
    }
    db::close_all();
  }
}

// The management rules on their own: code, unit, the installation's
// management condition and the complexity decide, with no table open.
TEST(ManagementRules, EachRuleAndWhatPasses) {
  const std::string quelvaria = "Procedimento Sob Gestäo de Quelvaria.";
  const std::string state_one = "Procedimento Sob Gestäo Estadual 1.";
  const std::string state = "Procedimento Sob Gestäo Estadual.";
  const std::string incompatible = "Procedimento Incompatível com a Gestäo.";
  struct Case {
    const char* code;
    const char* unit;
    const char* management;
    char complexity;
    std::string refusal;  // empty: the procedure may be programmed
  } cases[] = {
      {"400101001", "2624443", "EP", '2', quelvaria},
      {"400101001", "5260131", "EP", '2', ""},         // a unit of Quelvaria's own
      {"060101001", "2624443", "PA", '2', state_one},  // medication subgroups need full management
      {"060401001", "2624443", "EP", '2', ""},
      {"080301013", "2624443", "PB", '2', state_one},  // listed codes too
      {"080301015", "2624443", "PB", '2', ""},         // a code beside the list
      {"021201001", "2624443", "EP", '2', state},      // never, whatever the management
      {"050101002", "2624443", "EP", '2', state},
      {"030101007", "2624443", "PA", '2', incompatible},  // basic management: complexity 1 only
      {"030101007", "2624443", "PA", '1', ""},
      {"030101006", "2624443", "EP", '1', incompatible},  // full management: never complexity 1
      {"030101006", "2624443", "EP", '2', ""},
      {"030101006", "2624443", "  ", '1', ""},           // a blank condition is in nothing
      {"030101006", "2624443", "P", '3', incompatible},  // a condition is a part of "PA"
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.code) + " " + c.unit + " " + c.management + " " + c.complexity);
    const auto refusal = zmab::management_refusal(c.code, c.unit, c.management, c.complexity);
    // An empty optional compares as the empty string, and the expected text goes through rt::cp
    // before the comparison.
    EXPECT_EQ(refusal.value_or(""), rt::cp(c.refusal));
  }
}

// F6, F7 and F8 of both entry grids: what they sum, the lines they list and
// the window they draw.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "base/run_state.h"
#include "entry/entry.h"
#include "install/fixtures.h"
#include "runtime/console/console.h"
#include "runtime/forms/form.h"
#include "runtime/forms/picture.h"
#include "runtime/keyboard/keyboard.h"
#include "runtime/system/errors.h"
#include "runtime/table/db.h"
#include "runtime/text/cp437.h"
#include "runtime/text/strings.h"
#include "support/grid_fixture.h"
#include "support/installation.h"
#include "support/scenario.h"

using namespace rt;
namespace kb = rt::kb;
namespace fx = install::fixtures;

namespace {

constexpr const char* kA = fx::kUbsServed;  // the unit entered
constexpr const char* kB = fx::kUbsBare;
constexpr const char* kC = fx::kPoliclinic;
constexpr const char* kP = fx::kBasicConsultation;    // 0301, unit value 10,00
constexpr const char* kQ = fx::kSpecialConsultation;  // 0301, unit value 10,00
constexpr const char* kE = fx::kElective5;            // 0201, asks for nothing
const std::string kBar = "│";
const std::string kBlanks40(40, ' ');

using Screen = std::function<void()>;

struct Totals : ::testing::Test {
  void SetUp() override {
    inst.reset();  // the old folder goes before a new one becomes current
    inst = std::make_unique<scn::TestInstallation>();
    inst->model.programme.clear();
  }
  void ready() {
    inst->rewrite(install::TableId::kIpu);
    inst->start_run();
    set_error_handler([](const ErrorRecord& e) -> ErrorAnswer {
      ADD_FAILURE() << "run-time error " << e.gen_code << " " << e.filename << " " << e.operation;
      return {ErrorAction::Fail, 0};
    });
  }
  // A procedure of its own subgroup "09kk" that asks for nothing.
  std::string subgroup_procedure(int k) {
    const std::string code = "09" + zero_pad(k, 2) + "01001";
    inst->model.add_procedure(code, "PROCEDIMENTO DO SUBGRUPO " + std::to_string(k), "01", "1", 2.5);
    return code;
  }
  void write_procedures() {
    inst->rewrite(install::TableId::kPa);
    inst->rewrite(install::TableId::kVpa);
  }
  // The name ipr23 gives a subgroup, as the screen shows it (UTF-8).
  std::string subgroup_name(int number) {
    for (const auto& s : inst->model.subgroups)
      if (s.code == number) return utf8(rtrim(s.name));
    return "";
  }
  // Unit A's programme: host rows of A and of two other units, a row of A
  // in each month table (one of them with a host row it stands for), and a
  // row of quantity 0 in a subgroup of its own.
  void programme() {
    zero = subgroup_procedure(1);
    write_procedures();
    inst->model.add_programme_row(kA, kP, 10);  // replaced by A's MAB row
    inst->model.add_programme_row(kA, kQ, 2);
    inst->model.add_programme_row(kB, kP, 3);
    inst->model.add_programme_row(kC, kQ, 4);
    ready();
    scn::add_month_rows("MAB0423", {{kA, kP, 4, "1", 40}, {kA, zero, 0, "1", 0}});
    scn::add_month_rows("FEC0423", {{kA, kE, 1, "3", 7.5}});
  }
  std::unique_ptr<scn::TestInstallation> inst;
  std::string zero;
};

// What a pop-up showed while its list waited for a key.
struct Shown {
  std::vector<std::string> rows;  // rows 0 to 42, UTF-8, full width
  std::string message_cells;      // row 42 from column 32, 40 characters
  std::string after_close;        // row 42 once the list has closed
  std::string field_after;        // the cell the read went on in
  std::string f5_during, f5_after, f6_after;
};

Shown open_popup(bool elective, const char* unit, int key) {
  scn::Scenario s;
  Shown out;
  s.type(unit).key(key).check([&] {
    for (int r = 0; r <= 42; ++r) out.rows.push_back(scn::text_at(r, 0, 80));
    out.message_cells = scn::text_at(42, 32, 40);
    out.f5_during = kb::get_key(kb::kF5).name;
  });
  s.key(kb::kEsc).check([&] {
    out.after_close = scn::text_at(42, 0, 80);
    out.field_after = forms::readvar();
    out.f5_after = kb::get_key(kb::kF5).name;
    out.f6_after = kb::get_key(kb::kF6).name;
  });
  s.key(kb::kEsc).key(kb::kEsc);
  s.run([elective] {
    if (elective)
      zmab::DIGFEC();
    else
      zmab::DIGMAB();
  });
  return out;
}

// The list line at screen row r (columns 1 to 78), as far as its text goes.
std::string line_at(const std::vector<std::string>& rows, int r) { return rtrim(utf8(cp(rows[r]).substr(1, 78))); }

// The first n characters of a UTF-8 text.
std::string first(const std::string& text, size_t n) { return utf8(cp(text).substr(0, n)); }

// The character at a column of a row kept as UTF-8.
std::string glyph_at(const std::string& row, int col) {
  size_t i = 0;
  for (int c = 0; c < col; ++c) decode_utf8(row, i);
  size_t j = i;
  decode_utf8(row, j);
  return row.substr(i, j - i);
}

void expect_frame(const Shown& s, int bottom, std::initializer_list<int> bars) {
  EXPECT_EQ(glyph_at(s.rows[6], 0), "┌");
  EXPECT_EQ(glyph_at(s.rows[6], 79), "┐");
  EXPECT_EQ(glyph_at(s.rows[bottom], 0), "└") << s.rows[bottom];
  EXPECT_EQ(glyph_at(s.rows[bottom], 79), "┘") << s.rows[bottom];
  for (int c : bars) {
    EXPECT_EQ(glyph_at(s.rows[6], c), "┬") << "column " << c;
    EXPECT_EQ(glyph_at(s.rows[bottom], c), "┴") << "column " << c << ": " << s.rows[bottom];
  }
  for (int r = 9; r < bottom; ++r) EXPECT_EQ(glyph_at(s.rows[r], 79), "│") << r;
  if (bottom < 42) {
    EXPECT_NE(glyph_at(s.rows[bottom + 1], 0), "│") << "nothing of the frame below row " << bottom;
  }
}

const char* kGroupHeader = " SubGrupo  │  Qtd  │   Valor    │              Descriçäo do SubGrupo    ";
const char* kMunGroupHeader = " SubGrupo  │  Qtd  │   Valor    │            Descriçäo do SubGrupo    ";
const char* kProcHeader = " Procedim  │  Qtd  │   Valor    │         Descriçäo do Procedimento   ";
const char* kSeparator = "├───────────┼───────┼────────────┼─────────────────────────────────────────────┤";

std::string cell(const char* code) { return pic::format(scn::cell_of(code), "@R 999999999-9"); }

}  // namespace

// F6: the unit's rows of both month tables and its scratch rows that no
// month row stands for; never the pseudo-unit. A subgroup summing to 0 is
// not listed but makes the frame one row taller.
TEST_F(Totals, UnitSubgroupsInBothScreens) {
  programme();
  for (bool elective : {false, true}) {
    SCOPED_TRACE(elective ? "DIGFEC" : "DIGMAB");
    const Shown s = open_popup(elective, kA, kb::kF6);
    ASSERT_FALSE(s.rows.empty());
    EXPECT_EQ(s.rows[7].substr(0, 3 + std::string(kGroupHeader).size()), kBar + kGroupHeader);
    EXPECT_EQ(s.rows[8], kSeparator);
    EXPECT_EQ(line_at(s.rows, 9), "    0201   │      1│        7,50│" + subgroup_name(201));
    EXPECT_EQ(line_at(s.rows, 10), "    0301   │      6│       60,00│" + subgroup_name(301))
        << "4 from the month table, 2 of the unit's host rows, none of the other units'";
    EXPECT_EQ(s.rows[11].substr(0, 3 + 11), kBar + std::string(11, ' ')) << "the 0399 subgroup sums to 0";
    expect_frame(s, 17 + 3, {12, 20, 33});
    EXPECT_EQ(s.message_cells, kBlanks40);
    EXPECT_EQ(s.f5_during, "") << "the grid's keys are released while the list is open";
    EXPECT_EQ(s.field_after, elective ? "VCODPA[2]" : "VCODPA[3]") << "the read goes on where it was";
    EXPECT_EQ(utf8(cp(s.after_close).substr(32, 40)), kBlanks40);
    EXPECT_EQ(s.f5_after, elective ? "FFTOTPRC" : "FTOTPRC");
    EXPECT_EQ(s.f6_after, elective ? "FFTOTGRP" : "FTOTGRP");
  }
}

// F7: every procedure of the municipality, pseudo-unit included, quantity
// 0 included; a procedure's rows from every source make one line.
TEST_F(Totals, MunicipalProceduresInBothScreens) {
  programme();
  for (bool elective : {false, true}) {
    SCOPED_TRACE(elective ? "DIGFEC" : "DIGMAB");
    const Shown s = open_popup(elective, kA, kb::kF7);
    ASSERT_FALSE(s.rows.empty());
    EXPECT_EQ(s.rows[7].substr(0, 3 + std::string(kProcHeader).size()), kBar + kProcHeader);
    EXPECT_EQ(s.rows[8], kSeparator);
    const auto* e = inst->model.procedure(kE);
    const auto* p = inst->model.procedure(kP);
    const auto* q = inst->model.procedure(kQ);
    ASSERT_TRUE(e && p && q);
    EXPECT_EQ(line_at(s.rows, 9), cell(kE) + "│      1│        7,50│" + first(utf8(rtrim(e->dc)), 45));
    EXPECT_EQ(line_at(s.rows, 10), cell(kP) + "│      7│       70,00│" + first(utf8(rtrim(p->dc)), 45))
        << "4 of the unit's month row and 3 of another unit; the unit's host row is replaced";
    EXPECT_EQ(line_at(s.rows, 11), cell(kQ) + "│      6│       60,00│" + first(utf8(rtrim(q->dc)), 45));
    EXPECT_EQ(first(line_at(s.rows, 12), 33), cell(zero.c_str()) + "│      0│        0,00│");
    EXPECT_EQ(s.rows[13].substr(0, 3 + 11), kBar + std::string(11, ' '));
    expect_frame(s, 41, {12, 20, 33});
    EXPECT_EQ(s.message_cells, kBlanks40);
    EXPECT_EQ(s.f5_after, elective ? "FFTOTPRC" : "FTOTPRC");
  }
}

// F8: the municipality by subgroup.
TEST_F(Totals, MunicipalSubgroups) {
  programme();
  for (bool elective : {false, true}) {
    SCOPED_TRACE(elective ? "DIGFEC" : "DIGMAB");
    const Shown s = open_popup(elective, kA, kb::kF8);
    ASSERT_FALSE(s.rows.empty());
    EXPECT_EQ(s.rows[7].substr(0, 3 + std::string(kMunGroupHeader).size()), kBar + kMunGroupHeader);
    EXPECT_EQ(line_at(s.rows, 9), "    0201   │      1│        7,50│" + subgroup_name(201));
    EXPECT_EQ(line_at(s.rows, 10), "    0301   │     13│      130,00│" + subgroup_name(301));
    expect_frame(s, 9 + 3, {12, 20, 33});
    EXPECT_EQ(s.f6_after, elective ? "FFTOTGRP" : "FTOTGRP");
  }
}

// A subgroup without a name in ipr23 shows a blank name; lines are sorted
// by subgroup whatever order the rows came in.
TEST_F(Totals, SortedLinesAndBlankNames) {
  std::vector<std::string> codes;
  for (int k : {7, 3, 5}) codes.push_back(subgroup_procedure(k));
  write_procedures();
  ready();
  // FEC rows come first, then MAB rows: 0907 is met first.
  scn::add_month_rows("FEC0423", {{kA, codes[0], 1, "3", 2.5}});
  scn::add_month_rows("MAB0423", {{kA, codes[1], 2, "1", 5}, {kA, codes[2], 3, "1", 7.5}});
  const Shown s = open_popup(false, kA, kb::kF6);
  ASSERT_FALSE(s.rows.empty());
  EXPECT_EQ(line_at(s.rows, 9), "    0903   │      2│        5,00│");
  EXPECT_EQ(line_at(s.rows, 10), "    0905   │      3│        7,50│");
  EXPECT_EQ(line_at(s.rows, 11), "    0907   │      1│        2,50│");
}

// F7 in the elective screen (whose panel stops at nothing): rows of one
// procedure from several units and of several financing types make one
// line; a procedure without a record in s_pa shows its nine digits, "-", a
// blank check digit and no description.
TEST_F(Totals, OneLinePerProcedureAndUnknownProcedures) {
  ready();
  scn::add_month_rows("MAB0423", {{kB, kP, 2, "1", 20}, {kC, kP, 3, "2", 30}, {kB, "039999999", 4, "1", 8}});
  const Shown s = open_popup(true, kA, kb::kF7);
  ASSERT_FALSE(s.rows.empty());
  EXPECT_EQ(line_at(s.rows, 9),
            cell(kP) + "│      5│       50,00│" + first(utf8(rtrim(inst->model.procedure(kP)->dc)), 45));
  EXPECT_EQ(line_at(s.rows, 10), "039999999- │      4│        8,00│");
  EXPECT_EQ(line_at(s.rows, 11), "");
}

// Sums too large for their pictures show as asterisks.
TEST_F(Totals, OverflowShowsAsterisks) {
  inst->model.add_programme_row(kB, kP, 1500000);
  ready();
  const Shown f7 = open_popup(false, kA, kb::kF7);
  ASSERT_FALSE(f7.rows.empty());
  EXPECT_EQ(first(line_at(f7.rows, 9), 33), cell(kP) + "│*******│************│");
  const Shown f8 = open_popup(false, kA, kb::kF8);
  EXPECT_EQ(line_at(f8.rows, 9), "    0301   │*******│************│" + subgroup_name(301));
}

// An empty list closes the window at once, without waiting for a key; the
// message line keeps its 40 blanks.
TEST_F(Totals, EmptyListsCloseAtOnce) {
  ready();
  for (int key : {int{kb::kF6}, int{kb::kF7}, int{kb::kF8}}) {
    SCOPED_TRACE(key);
    scn::Scenario s;
    int before = 0;
    s.type(kB)
        .check([&] { before = s.script.waits; })
        .key(key)
        .check([&] {
          EXPECT_EQ(s.script.waits, before + 1) << "no wait inside the empty list";
          EXPECT_EQ(forms::readvar(), "VCODPA[1]");
          EXPECT_EQ(scn::text_at(42, 32, 40), kBlanks40);
          EXPECT_EQ(scn::text_at(8, 1, 3), "  1") << "the grid is back";
          EXPECT_EQ(kb::get_key(kb::kF7).name, "FMUNPRC");
        })
        .key(kb::kEsc)
        .key(kb::kEsc);
    s.run([] { zmab::DIGMAB(); });
  }
}

// Many subgroups: the frame reaches the message line or runs past the
// screen; its bottom border is drawn only on row 42, the list scrolls inside
// rows 9 to 40, and row 42 keeps the frame's cells after the list closes.
// Subgroups summing to 0 count in the height although they are not listed.
TEST_F(Totals, ManySubgroupsRunPastTheScreen) {
  struct Case {
    int key;
    int subgroups;
    bool zero;  // the unit's rows all of quantity 0 (F6), else another unit's rows (F8)
  };
  for (const Case c :
       {Case{kb::kF6, 25, true}, Case{kb::kF6, 27, true}, Case{kb::kF8, 33, false}, Case{kb::kF8, 40, false}}) {
    SCOPED_TRACE(std::to_string(c.key) + " " + std::to_string(c.subgroups));
    SetUp();
    std::vector<scn::MonthRow> rows;
    for (int k = 1; k <= c.subgroups; ++k)
      rows.push_back({c.zero ? kA : kB, subgroup_procedure(k), c.zero ? 0.0 : double(k), "1", c.zero ? 0 : 2.5 * k});
    write_procedures();
    ready();
    scn::add_month_rows("MAB0423", rows);
    const int bottom = (c.key == kb::kF6 ? 17 : 9) + c.subgroups;
    scn::Scenario s;
    std::vector<std::string> open_rows;
    std::string after;
    // F6 of a unit whose rows are all 0 lists nothing: the window comes and
    // goes at once.
    s.type(kA).key(c.key);
    if (!c.zero) {
      s.check([&] {
        for (int r = 0; r <= 42; ++r) open_rows.push_back(scn::text_at(r, 0, 80));
      });
      s.key(kb::kEsc);
    }
    s.check([&] { after = scn::text_at(42, 0, 80); }).key(kb::kEsc).key(kb::kEsc);
    s.run([] { zmab::DIGMAB(); });
    if (bottom == 42) {
      EXPECT_EQ(after.substr(0, 3), "└") << after;
      EXPECT_EQ(scn::text_at(42, 12, 1), "┴");
      EXPECT_EQ(scn::text_at(42, 20, 1), "┴");
      EXPECT_EQ(scn::text_at(42, 32, 40), kBlanks40);
      EXPECT_EQ(scn::text_at(42, 72, 8), "───────┘");
    } else {
      EXPECT_EQ(scn::text_at(42, 0, 32), "│" + std::string(31, ' ')) << after;
      EXPECT_EQ(scn::text_at(42, 32, 40), kBlanks40);
      EXPECT_EQ(scn::text_at(42, 72, 8), std::string(7, ' ') + "│");
    }
    if (!c.zero) {
      ASSERT_EQ(open_rows.size(), 43u);
      // 32 of the lines fit; the 33rd and later are reached by scrolling.
      EXPECT_EQ(first(line_at(open_rows, 9), 11), "    0901   ");
      EXPECT_EQ(first(line_at(open_rows, 40), 11), "    0932   ");
      EXPECT_EQ(open_rows[41].substr(0, 3 + 11), "│" + std::string(11, ' ')) << open_rows[41];
    }
  }
}

// The routines that run are named in the error file's "Called from" lines
// and in the help footer, each once, at the line it is executing. Each case
// walks a whole run from ZMAB000 to an F1 or to an error whose alert is
// quit, and reads the lines: from the error file, or, at an F1, the routines
// under the help window and its footer.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/startup.h"
#include "base/error_handler.h"
#include "data/table_layouts.h"
#include "help/help.h"
#include "install/fixtures.h"
#include "runtime/keyboard/keyboard.h"
#include "runtime/system/frames.h"
#include "runtime/system/fs.h"
#include "runtime/system/process.h"
#include "runtime/table/db.h"
#include "support/child.h"
#include "support/damage.h"
#include "support/grid_fixture.h"
#include "support/installation.h"
#include "support/scenario.h"

namespace kb = rt::kb;
namespace fx = install::fixtures;

namespace {

struct Call {
  std::string routine;
  int line = 0;
};

// A routine expected in the lines, innermost first, and a text that the
// source line it names holds ("" for a routine standing at its own entry).
struct Expected {
  const char* routine;
  const char* file;
  const char* text;
};

struct Walk {
  const char* name;
  std::function<void()> before;                // the installation before the run
  std::function<void(scn::Scenario&)> to_end;  // from the menu bar to the F1 or the error
  bool help;                                   // ends on F1, else on an error quit
  std::vector<Expected> lines;
};

// Notices, alert, what's new, elective notice, login.
void to_menu_bar(scn::Scenario& s) {
  s.key(kb::kEnter, 3).key(kb::kEnter).key(kb::kEnter).key('x');
  s.type("secretaria").key(kb::kEnter).type("SES2023").key(kb::kEnter);
}

void damage_open(const char* index) {
  scn::damage_open_index(rt::fs::resolve(index, ".ntx"), scn::Damage::kKeyCount, scn::Page::kRoot);
}

// "(Relatório)", report 100 for every unit (the field typed full moves on);
// the index is damaged while the output prompt waits, and the report goes
// to the screen.
std::function<void(scn::Scenario&)> report_100_over(const char* index) {
  return [index](scn::Scenario& s) {
    s.key(kb::kRight, 2).key(kb::kEnter).key(kb::kEnter).type("999999");
    s.check([index] { damage_open(index); }).key(kb::kEnter);
  };
}

void nothing() {}

const Walk kWalks[] = {
    {"UnitLookUpOfTheEntryScreen",
     nothing,
     [](scn::Scenario& s) { s.key(kb::kEnter).key(kb::kF2).key(kb::kF1); },
     true,
     {{"FVERTAB", "src/data/lookup.cpp", "browse("},
      {"DIGMAB", "src/entry/programme_entry.cpp", "read("},
      {"ZMAB000", "src/app/menu_bar.cpp", "note_line"}}},
    {"UnitLookUpOfTheReportPrompt",
     nothing,
     [](scn::Scenario& s) { s.key(kb::kRight, 2).key(kb::kEnter).key(kb::kEnter).key(kb::kF2).key(kb::kF1); },
     true,
     {{"FVERTAB", "src/data/lookup.cpp", "browse("},
      {"FCODUNI", "src/reports/print_routing.cpp", "read("},
      {"REL100", "", ""},
      {"ZMAB000", "src/app/menu_bar.cpp", "note_line"}}},
    {"SearchOfTheUnitLookUpOverADamagedIndex",
     nothing,
     [](scn::Scenario& s) { s.key(kb::kEnter).key(kb::kF2).check([] { damage_open("inuni02"); }).type("S"); },
     false,
     {{"DBTAB", "", ""},
      {"FVERTAB", "src/data/lookup.cpp", "browse("},
      {"DIGMAB", "src/entry/programme_entry.cpp", "read("},
      {"ZMAB000", "src/app/menu_bar.cpp", "note_line"}}},
    {"LockOfATableThatDidNotOpen",
     [] { rt::fs::remove("fnc.dbf"); },
     nullptr,
     false,
     {{"FLOCK_REDE", "", ""},
      {"ABREARQ", "src/data/catalog.cpp", "FLOCK_REDE("},
      {"ZMAB000", "src/app/startup.cpp", "ABREARQ("}}},
    {"UnionOverADamagedMonthIndex",
     nothing,
     report_100_over("inmab01"),
     false,
     {{"FGERTOT", "", ""}, {"REL100", "", ""}, {"ZMAB000", "src/app/menu_bar.cpp", "note_line"}}},
    {"UnionAppendingOverADamagedIndex",
     nothing,
     report_100_over("intot01"),
     false,
     {{"APPEND_REDE", "", ""},
      {"FGERTOT", "src/data/locks.cpp", "APPEND_REDE("},
      {"REL100", "", ""},
      {"ZMAB000", "src/app/menu_bar.cpp", "note_line"}}},
};

std::string source_line(const std::string& file, int line) {
  std::ifstream in(std::string(ZMAB_SOURCE_DIR) + "/" + file);
  std::string text;
  for (int i = 0; i < line && std::getline(in, text); ++i) {
  }
  return text;
}

std::vector<Call> error_file_calls(const std::string& doc) {
  std::vector<Call> calls;
  static const std::regex kLine("Called from: ([A-Z0-9_]+)\\(([0-9]+)\\)  ");
  for (auto it = std::sregex_iterator(doc.begin(), doc.end(), kLine); it != std::sregex_iterator(); ++it)
    calls.push_back({(*it)[1], std::stoi((*it)[2])});
  return calls;
}

class CallLines : public ::testing::TestWithParam<Walk> {};

TEST_P(CallLines, NameEachRoutineOnceAtItsLine) {
  const Walk& w = GetParam();
  scn::TestInstallation inst;
  // Rows for the union of the month tables.
  rt::db::create("MAB0423", zmab::month_table_fields());
  scn::add_month_rows("MAB0423", {{fx::kUbsServed, fx::kUltrasound, 2}});
  w.before();
  std::vector<Call> calls;
  std::string footer;
  scn::within(30, [&] {
    rt::fs::set_free_space(20000000000ULL);
    zmab::ERRORSYS();
    scn::Scenario s;
    kb::set_key(kb::kF1, "HELP", zmab::HELP);
    to_menu_bar(s);
    if (w.to_end) w.to_end(s);
    if (w.help) {
      s.check([&] {
        footer = scn::text_at(40, 6, 15) + scn::text_at(40, 21, 10);
        auto stack = rt::call_stack();
        ASSERT_FALSE(stack.empty());
        EXPECT_EQ(stack.front().name, "HELP");
        for (size_t i = 1; i < stack.size(); ++i) calls.push_back({stack[i].name, stack[i].line});
        rt::end_run(0);
      });
      EXPECT_EQ(s.run([] { zmab::ZMAB000(); }), 0);
    } else {
      s.key(kb::kEnter);  // "Quit" in the alert
      s.key(kb::kEnter);  // "REVEJA AGORA" on the error page
      EXPECT_EQ(s.run([] { zmab::ZMAB000(); }), 1);
      calls = error_file_calls(inst.dir.read("arquivos/erro.doc"));
    }
    std::string listed;
    for (const auto& c : calls) listed += c.routine + "(" + std::to_string(c.line) + ") ";
    ASSERT_EQ(calls.size(), w.lines.size()) << listed;
    for (size_t i = 0; i < calls.size(); ++i) {
      const Expected& e = w.lines[i];
      EXPECT_EQ(calls[i].routine, e.routine) << listed;
      EXPECT_GT(calls[i].line, 0) << listed;
      if (*e.text) {
        EXPECT_NE(source_line(e.file, calls[i].line).find(e.text), std::string::npos)
            << e.routine << " at " << e.file << ":" << calls[i].line << ": " << source_line(e.file, calls[i].line);
      }
    }
    if (w.help) {
      // The routine at column 6, its line right-aligned in 10 columns at 21.
      char line[16];
      std::snprintf(line, sizeof line, "%10d", calls[0].line);
      EXPECT_EQ(footer.substr(0, calls[0].routine.size()), calls[0].routine) << footer;
      EXPECT_EQ(footer.substr(footer.size() - 10), line) << footer;
    }
  });
}

std::string walk_name(const ::testing::TestParamInfo<Walk>& info) { return info.param.name; }
void PrintTo(const Walk& w, std::ostream* os) { *os << w.name; }

INSTANTIATE_TEST_SUITE_P(Walks, CallLines, ::testing::ValuesIn(kWalks), walk_name);

}  // namespace

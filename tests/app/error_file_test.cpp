// The error file holds what the error page shows: the version line, the
// error's line and the routines that ran ("Called from" lines), for errors
// met at different depths of a run. Each case runs as the program does,
// through the end of the run that closes every table (where a save cut
// short by the error meets its error again), and the files the error named
// are left as they were.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/startup.h"
#include "base/error_handler.h"
#include "data/table_layouts.h"
#include "entry/entry.h"
#include "export/export.h"
#include "install/fixtures.h"
#include "runtime/keyboard/keyboard.h"
#include "runtime/system/fs.h"
#include "runtime/table/db.h"
#include "runtime/text/strings.h"
#include "support/damage.h"
#include "support/grid_fixture.h"
#include "support/installation.h"
#include "support/scenario.h"

namespace db = rt::db;
namespace kb = rt::kb;
namespace fx = install::fixtures;

namespace {

struct Page {
  std::string version;
  std::string error;  // the error's line, its rows joined
  std::vector<std::string> calls;
};

// The words of a text: the page wraps the error's line at blanks.
std::string words(const std::string& text) {
  std::istringstream in(text);
  std::string word, out;
  while (in >> word) out += (out.empty() ? "" : " ") + word;
  return out;
}

// The page as the screen shows it: the version line at row 5, the error's
// line from row 12, the call lines after it.
Page page_on_screen() {
  Page p;
  p.version = rt::trim(scn::text_at(5, 3, 72));
  int r = 12;
  for (; r <= 38; ++r) {
    const std::string text = rt::rtrim(scn::text_at(r, 3, 74));
    if (text.empty() || rt::begins_with(text, "Called from: ")) break;
    p.error += " " + text;
  }
  p.error = words(p.error);
  for (; r <= 38; ++r) {
    const std::string text = rt::rtrim(scn::text_at(r, 3, 74));
    if (!rt::begins_with(text, "Called from: ")) break;
    p.calls.push_back(text);
  }
  return p;
}

// The page as the error file holds it: each line CR LF, three blanks and
// the text.
Page page_in_file(const std::string& doc) {
  std::vector<std::string> lines;
  size_t at = 0;
  while ((at = doc.find("\r\n", at)) != std::string::npos) {
    at += 2;
    const size_t end = doc.find("\r\n", at);
    lines.push_back(rt::rtrim(doc.substr(at + 3, end == std::string::npos ? std::string::npos : end - at - 3)));
  }
  Page p;
  if (lines.size() < 2) return p;
  p.version = lines[0];
  p.error = words(lines[1]);
  p.calls.assign(lines.begin() + 2, lines.end());
  return p;
}

// The first record of the competence's host programme that is a
// procedure's (not a group's).
uint32_t host_procedure_record() {
  db::use("S_IPU", "", false);
  uint32_t found = 0;
  for (long r = 1; r <= db::reccount() && found == 0; ++r) {
    db::go_to(r);
    if (db::str("IPU_CMP") == "202304" && db::str("IPU_PA").substr(4) != "00000") found = static_cast<uint32_t>(r);
  }
  db::close_all();
  return found;
}

struct Case {
  const char* name;
  // The installation made ready; answers the files that must stay as they
  // were, and may set the error's line.
  std::function<std::vector<std::string>(scn::TestInstallation&, std::string& error)> before;
  std::function<void()> procedure;
  // The keys up to the error; files that must stay as they are from then on
  // go into files, and keep() notes them.
  std::function<void(scn::Scenario&, std::vector<std::string>& files, const std::function<void()>& keep)> keys;
  std::string error;  // the error's line (lower case where the file is named)
};

void nothing(scn::Scenario&, std::vector<std::string>&, const std::function<void()>&) {}

// The start of a run over a month table of another format: met where the
// start opens it.
std::vector<std::string> month_table_of_another_format(scn::TestInstallation&, std::string&) {
  db::create("MAB0423", zmab::month_table_fields());
  const std::string path = rt::fs::resolve("MAB0423", ".dbf");
  scn::damage_file(path, scn::Damage::kVersion);
  return {path};
}

// An item saved in the programme grid that splits the month index's only
// page, whose free list starts at a page in use: met in the save's commit,
// with the item held back in the table.
std::vector<std::string> month_index_full(scn::TestInstallation& inst, std::string&) {
  const auto cells = scn::add_free_procedures(inst, 29);
  inst.start_run();
  std::vector<scn::MonthRow> rows;
  for (int i = 1; i < 29; ++i) rows.push_back({fx::kHospital, cells[static_cast<size_t>(i)].substr(0, 9), 1});
  scn::add_month_rows("MAB0423", rows);
  return {};
}

void save_over_free_list_in_use(scn::Scenario& s, std::vector<std::string>& files, const std::function<void()>& keep) {
  // The first free procedure's cell (see month_index_full).
  const std::string cell = scn::cell_of("039901001");
  s.type(fx::kUbsServed).type(cell).type("9").check([&files, keep] {
    const std::string index = rt::fs::resolve("inmab01", ".ntx");
    const std::string bytes = scn::file_bytes(index);
    // One page, full: the save needs new pages.
    ASSERT_EQ(bytes.size(), 2048u);
    ASSERT_EQ(bytes.substr(1024, 2), bytes.substr(18, 2));
    scn::damage_open_index(index, scn::Damage::kFreeListInUse, scn::Page::kRoot);
    files = {index, rt::fs::resolve("MAB0423", ".dbf")};
    keep();
  });
  s.key(kb::kEnter);
}

// The export over a host programme row whose quantity holds asterisks: met
// in the walk of the host programme.
std::vector<std::string> host_quantity_of_asterisks(scn::TestInstallation& inst, std::string& error) {
  inst.start_run();
  const uint32_t r = host_procedure_record();
  EXPECT_GT(r, 0u);
  const std::string path = rt::fs::resolve("S_IPU", ".dbf");
  scn::write_bytes(path, scn::with_field_bytes(scn::file_bytes(path), r, "IPU_QT_O", "********"));
  error = "Error TABLE/1040  field IPU_QT_O (N8) of record " + std::to_string(r) +
          " holds asterisks: a value too wide for the field: \\vur\\s_ipu.dbf";
  return {path};
}

void entry() { zmab::DIGMAB(); }

const Case kCases[] = {
    {"TableOfAnotherFormatAtTheStart", month_table_of_another_format, zmab::ZMAB000, nothing,
     "Error TABLE/1013  table format not supported (version byte 0x30): mab0423.dbf"},
    {"SaveInTheGridOverADamagedFreeList", month_index_full, entry, save_over_free_list_in_use,
     "Error TABLE/1011  damaged index: page in use and free at once: inmab01.ntx"},
    {"ExportOverAsterisksInTheHostProgramme", host_quantity_of_asterisks, zmab::EXPVUR, nothing, ""},
};

class ErrorFile : public ::testing::TestWithParam<Case> {};

TEST_P(ErrorFile, HoldsThePageWithItsCallLines) {
  const Case& c = GetParam();
  scn::TestInstallation inst;
  rt::fs::set_free_space(20000000000ULL);
  std::string error = c.error;
  std::vector<std::string> files = c.before(inst, error);
  std::vector<std::string> bytes;
  auto keep = [&] {
    bytes.clear();
    for (const auto& f : files) bytes.push_back(scn::file_bytes(f));
  };
  keep();
  zmab::ERRORSYS();
  scn::Scenario s;
  c.keys(s, files, keep);
  // Each Enter answers what waits: the start's notices, the alert ("Quit",
  // its only button), the page; and whatever would come after the page.
  Page page;
  std::string alert;
  for (int i = 0; i < 12; ++i) {
    s.check([&] {
       const std::string screen = scn::screen();
       if (alert.empty() && screen.find(" Quit ") != std::string::npos) alert = screen;
       if (page.calls.empty() && screen.find("REVEJA AGORA") != std::string::npos) page = page_on_screen();
     }).key(kb::kEnter);
  }
  int code = -1;
  s.run([&] { code = zmab::run_to_end(c.procedure); });
  EXPECT_EQ(code, 1);
  EXPECT_EQ(alert.find("Retry"), std::string::npos) << alert;
  EXPECT_EQ(alert.find("Default"), std::string::npos) << alert;
  EXPECT_EQ(rt::upper(page.error), rt::upper(words(error)));
  EXPECT_FALSE(page.calls.empty()) << page.error;
  const Page in_file = page_in_file(inst.dir.read("arquivos/erro.doc"));
  EXPECT_EQ(in_file.version, page.version);
  EXPECT_EQ(in_file.error, page.error);
  EXPECT_EQ(in_file.calls, page.calls);
  for (size_t i = 0; i < files.size(); ++i)
    EXPECT_TRUE(scn::file_bytes(files[i]) == bytes[i]) << files[i] << " was written";
}

std::string case_name(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(Depths, ErrorFile, ::testing::ValuesIn(kCases), case_name);

}  // namespace

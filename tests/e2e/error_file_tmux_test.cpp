// The error page and arquivos\erro.doc in a real terminal: the built program,
// in tmux at 80 x 43, meets an error, "Quit" shows the page, Enter ends the
// run with exit code 1 and nothing more on the screen, and the error file
// holds the page's lines: the version line, the error's line and the call
// lines. The files the error named are left as they were.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "data/table_layouts.h"
#include "e2e/program_run.h"
#include "runtime/table/db.h"
#include "support/damage.h"

namespace db = rt::db;
namespace sfs = std::filesystem;
using zmab_test::ProgramRun;

namespace {

// The installation's file of this name, found without regard to case.
std::string installation_file(const ProgramRun& r, const std::string& name) {
  auto upper = [](std::string s) {
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  };
  for (const auto& e : sfs::directory_iterator(r.dir.root() / "VUR"))
    if (upper(e.path().filename().string()) == upper(name)) return e.path().string();
  return "";
}

std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Columns from..to of a screen row: the row's characters counted as the
// terminal counts them (a box character is one column), those outside
// ASCII shown as '?'.
std::string columns(const std::string& utf8_row, size_t from, size_t to) {
  std::string out;
  size_t col = 0;
  for (size_t i = 0; i < utf8_row.size(); ++col) {
    const auto lead = static_cast<unsigned char>(utf8_row[i]);
    const size_t n = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if (col >= from && col <= to) out += n == 1 ? utf8_row[i] : '?';
    i += n;
  }
  return out;
}

// The page's lines as the error file writes them: the version line (row 5),
// the error's line (from row 12, its rows joined) and the call lines.
std::vector<std::string> page_lines(const std::string& screen) {
  std::vector<std::string> rows;
  std::istringstream in(screen);
  for (std::string row; std::getline(in, row);) rows.push_back(row);
  rows.resize(43);
  auto text = [&](int r) { return rtrim(columns(rows[static_cast<size_t>(r)], 3, 76)); };
  std::vector<std::string> lines{text(5)};
  lines[0].erase(0, lines[0].find_first_not_of(' '));
  std::string error;
  int r = 12;
  for (; r <= 38 && !text(r).empty() && text(r).rfind("Called from: ", 0) != 0; ++r)
    error += (error.empty() ? "" : " ") + text(r);
  lines.push_back(error);
  for (; r <= 38 && text(r).rfind("Called from: ", 0) == 0; ++r) lines.push_back(text(r));
  return lines;
}

// The error file's lines: each is CR LF, three blanks and the text.
std::vector<std::string> file_lines(const std::string& doc) {
  std::vector<std::string> lines;
  for (size_t at = doc.find("\r\n"); at != std::string::npos;) {
    const size_t end = doc.find("\r\n", at + 2);
    lines.push_back(rtrim(doc.substr(at + 5, end == std::string::npos ? std::string::npos : end - at - 5)));
    at = end;
  }
  return lines;
}

// The words of the error's line: the page wraps it at blanks.
std::string words(const std::string& text) {
  std::istringstream in(text);
  std::string word, out;
  while (in >> word) out += (out.empty() ? "" : " ") + word;
  return out;
}

// From the alert of an error whose line holds `error`: "Quit", the page,
// Enter; the page's lines and the error file's are the same, the run ends
// with exit code 1 and no other alert.
void quit_on_one_page(ProgramRun& r, const std::string& error) {
  std::string screen;
  ASSERT_TRUE(
      r.tmux->wait_until([](const std::string& s) { return s.find(" Quit ") != std::string::npos; }, 10000, &screen))
      << screen;
  EXPECT_EQ(screen.find("Retry"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("Default"), std::string::npos) << screen;
  r.keys({"Enter"});
  ASSERT_TRUE(r.tmux->wait_until([](const std::string& s) { return s.find("REVEJA AGORA") != std::string::npos; },
                                 10000, &screen))
      << screen;
  std::vector<std::string> page = page_lines(screen);
  r.keys({"Enter"});
  EXPECT_TRUE(r.see("ZMAB-EXIT=1")) << r.tmux->screen();
  EXPECT_EQ(r.tmux->screen().find("Error TABLE/"), std::string::npos) << "an alert after the page";
  std::vector<std::string> in_file = file_lines(r.dir.read("VUR/arquivos/erro.doc"));
  ASSERT_GE(page.size(), 3u) << screen;
  ASSERT_GE(in_file.size(), 3u);
  page[1] = words(page[1]);
  in_file[1] = words(in_file[1]);
  EXPECT_EQ(page[1], words(error)) << screen;
  EXPECT_EQ(in_file, page) << screen;
}

}  // namespace

// An item saved in the grid needs a new page of the month index, whose free
// list starts at its only page, a page in use: the save ends on the error
// page, and the item held back by the save is not written at the end of the
// run either.
TEST(ErrorFileInATerminal, ASaveThatMeetsADamagedFreeListEndsOnOnePage) {
  ProgramRun r;
  // Rows of another unit that fill the month index's one page.
  db::create("VUR/MAB0423", zmab::month_table_fields());
  ASSERT_TRUE(db::use("VUR/MAB0423", "", false));
  for (int i = 0; i < 28; ++i) {
    db::append_blank();
    db::put_str("IPU_UID", "9999990");
    db::put_str("IPU_PA", "030101007");
    db::put_str("IPU_CMP", "202304");
    db::put_str("IPU_TPFIN", "1");
    db::put_num("IPU_QT_O", 1);
  }
  db::close_all();
  ASSERT_TRUE(r.start());
  ASSERT_TRUE(r.open_unit("2624443"));
  const std::string index = installation_file(r, "inmab01.ntx"), table = installation_file(r, "MAB0423.dbf");
  const std::string good = scn::file_bytes(index);
  ASSERT_EQ(good.size(), 2048u);
  ASSERT_EQ(good.substr(1024, 2), good.substr(18, 2)) << "the page is full";
  const std::string damaged = scn::damage_open_index(index, scn::Damage::kFreeListInUse, scn::Page::kRoot);
  const std::string rows = scn::file_bytes(table);
  r.type("0301010072");
  r.type("5");
  r.keys({"Enter"});
  quit_on_one_page(r, "Error TABLE/1011  damaged index: page in use and free at once: inmab01.ntx");
  EXPECT_TRUE(scn::file_bytes(index) == damaged) << "the damaged index was written";
  EXPECT_TRUE(scn::file_bytes(table) == rows) << "the month table was written";
}

// A host quantity of asterisks (a value the host's runtime found too wide
// for the field) ends the unit's load on the error page, which names the
// table, the field and the record; nothing is written into the table.
TEST(ErrorFileInATerminal, AHostQuantityOfAsterisksIsAValueTooWide) {
  ProgramRun r;
  const std::string host = installation_file(r, "S_IPU.DBF");
  long recno = 0;
  {
    ASSERT_TRUE(db::use("VUR/S_IPU", "", true));  // from the drive root, the current folder
    ASSERT_TRUE(db::flock());
    ASSERT_TRUE(db::locate([] { return db::str("IPU_CMP") == "202304"; }));
    recno = db::recno();
    db::put_str("IPU_QT_O", "********");
    db::close_all();
  }
  const std::string bytes = scn::file_bytes(host);
  ASSERT_TRUE(r.start());
  r.keys({"Enter"});
  ASSERT_TRUE(r.see("CNES:")) << r.tmux->screen();
  r.type("2624443");
  quit_on_one_page(r, "Error TABLE/1040  field IPU_QT_O (N8) of record " + std::to_string(recno) +
                          " holds asterisks: a value too wide for the field: \\vur\\s_ipu.dbf");
  EXPECT_TRUE(scn::file_bytes(host) == bytes) << "the host programme was written";
}

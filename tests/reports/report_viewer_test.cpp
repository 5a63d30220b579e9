// The report-file viewer: the file loaded into arqtel, the browse over its
// five fields and the position indicator in the outer columns.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "help/help.h"
#include "reports/report_fixture.h"
#include "reports/report_viewer.h"
#include "runtime/console/console.h"
#include "runtime/keyboard/keyboard.h"
#include "runtime/table/db.h"
#include "runtime/text/strings.h"
#include "support/readers.h"
#include "support/scenario.h"

namespace db = rt::db;
namespace kb = rt::kb;
namespace con = rt::con;

namespace {

// Another station viewing a report: a process that holds a table open the
// way the table engine's opens do (a read lock on its open byte).
class Viewing {
 public:
  // Forks a child that opens the file, asks for a non-blocking lock on one byte, and reports 'y'
  // or 'n' through the `up` pipe. The child then blocks on the `down` pipe. The constructor
  // returns only after that report, so `held()` is settled when it does. If `pipe` fails, it
  // returns with `pid_` at -1 and `held_` false.
  explicit Viewing(const std::string& path) {
    int up[2], down[2];
    if (pipe(up) != 0 || pipe(down) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(up[0]);
      close(down[1]);
      const int fd = open(path.c_str(), O_RDWR);
      // This is an open-file-description lock. If another open already holds a conflicting lock on
      // the byte, the call fails and 'n' is sent.
      struct flock fl {};
      fl.l_type = F_RDLCK;
      fl.l_whence = SEEK_SET;
      fl.l_start = 3000000000LL;
      fl.l_len = 1;
      char ok = (fd >= 0 && fcntl(fd, F_OFD_SETLK, &fl) == 0) ? 'y' : 'n';
      if (write(up[1], &ok, 1) != 1) _exit(1);
      char c;
      (void)!read(down[0], &c, 1);
      // `_exit` keeps the forked copy of the test process from running atexit handlers and static
      // destructors a second time.
      _exit(0);
    }
    close(up[1]);
    close(down[0]);
    to_child_ = down[1];
    char ok = 'n';
    // True only when the child confirmed the lock.
    held_ = read(up[0], &ok, 1) == 1 && ok == 'y';
    close(up[0]);
  }
  // The byte releases the child, whose exit frees the lock with its descriptor. `waitpid` makes
  // sure the lock is gone before the next table is tried.
  ~Viewing() {
    if (pid_ <= 0) return;
    char c = 'x';
    (void)!write(to_child_, &c, 1);
    close(to_child_);
    waitpid(pid_, nullptr, 0);
  }
  // A copy would signal and wait for the same child twice.
  Viewing(const Viewing&) = delete;
  Viewing& operator=(const Viewing&) = delete;
  bool held() const { return held_; }

 private:
  pid_t pid_ = -1;
  int to_child_ = -1;
  bool held_ = false;
};

class Viewer : public rpt::ReportTest {
 protected:
  // Every Viewer test begins with a started run, so `inst` is set for `write_lines` and
  // `write_file`.
  void SetUp() override {
    rpt::ReportTest::SetUp();
    start();
  }
  // A report file of n lines "LINHA 0001" ... in arquivos.
  void write_lines(const std::string& name, int n) {
    std::string bytes;
    // No CR LF follows the last line. For example, n = 3 gives "LINHA 0001\r\nLINHA 0002\r\nLINHA
    // 0003", and n = 0 gives an empty file.
    for (int i = 1; i <= n; ++i) bytes += (i > 1 ? "\r\n" : "") + ("LINHA " + rt::zero_pad(i, 4));
    write_file(name, bytes);
  }
  void write_file(const std::string& name, const std::string& bytes) {
    // Binary, so the CR LF and control bytes reach the file unchanged.
    std::ofstream(inst->dir.here() / "arquivos" / name, std::ios::binary) << bytes;
  }
};

// What the indicator shows in column 0 (and the same in column 79), rows 3
// to 40: the non-blank cells.
std::map<int, std::string> indicator() {
  std::map<int, std::string> cells;
  for (int r = 3; r <= 40; ++r) {
    const std::string left = scn::text_at(r, 0, 1), right = scn::text_at(r, 79, 1);
    // A mismatch between the two columns fails the test, but the scan goes on to the remaining
    // rows.
    EXPECT_EQ(left, right) << "row " << r;
    if (left != " ") cells[r] = left;
  }
  return cells;
}

// The indicator with the mark on `row`, its arrows, and the label from
// `label` down.
std::map<int, std::string> expected_indicator(int row, int label, bool arrows = true) {
  // There is no up arrow at row 3 and no down arrow at row 40. The mark is written last, so it
  // wins if the label overlaps its row. For example, mark 30 with label 23 gives ↑ on 29, ↓ on 31
  // and S E T A on 23–26.
  std::map<int, std::string> cells;
  if (arrows) {
    if (row > 3) cells[row - 1] = "↑";
    if (row < 40) cells[row + 1] = "↓";
  }
  const char* letters[] = {"S", "E", "T", "A"};
  for (int i = 0; i < 4; ++i) cells[label + i] = letters[i];
  cells[row] = "▒";
  return cells;
}

std::string linha(const std::string& n, const std::string& total) {
  // Both numbers are right-aligned in 7 columns. That gives 25 characters, the width read at row
  // 42, column 30.
  return "Linha: " + rt::pad_left(n, 7) + " de " + rt::pad_left(total, 7);
}

// Below the mark, the label starts four rows down (mark 3, ↓ on 4, label 7–10). Above it, the
// label ends four rows up (label 23–26, ↑ on 29, mark 30).
TEST_F(Viewer, TheIndicatorFollowsTheLineInAHundredLineFile) {
  write_lines("rel100.doc", 100);
  struct Step {
    int line;   // the current line after the keys
    int mark;   // the mark's row
    int label;  // the label's first row
  } steps[] = {
      {1, 3, 7},
      {2, 4, 8},
      {6, 4, 8},
      {7, 5, 9},
      {50, 21, 25},
      {73, 29, 33},
      // The mark reaches row 30: the label jumps above it.
      {74, 30, 23},
      {100, 40, 33},
      // Back up, the label stays above until the mark is above row 13.
      {74, 30, 23},
      {73, 29, 22},
      {28, 13, 6},
      {27, 12, 16},
      {1, 3, 7},
  };
  scn::Scenario s;
  int at = 1;
  for (const auto& st : steps) {
    // Sends as many Down or Up keys as the distance from the previous step's line.
    s.key(st.line > at ? kb::kDown : kb::kUp, std::abs(st.line - at));
    at = st.line;
    // The Step is captured by value. Its check is queued between the keys.
    s.check([st] {
      SCOPED_TRACE("line " + std::to_string(st.line));
      EXPECT_EQ(indicator(), expected_indicator(st.mark, st.label));
      EXPECT_EQ(scn::text_at(42, 30, 25), linha(std::to_string(st.line), "100"));
    });
  }
  s.key(kb::kEsc);
  // Escape ends the viewer. `keys_left() == 0` shows that every queued key was consumed.
  EXPECT_EQ(s.run([] { zmab::TELA("rel100.doc"); }), -1);
  EXPECT_EQ(s.keys_left(), 0u);
}

// Thirty-eight lines fill rows 3 to 40 exactly, so the mark and the highlighted line share a row.
TEST_F(Viewer, FirstAndLastLineAndAThirtyEightLineFile) {
  write_lines("rel200.doc", 38);
  scn::Scenario s;
  s.check([] {
    EXPECT_EQ(indicator(), expected_indicator(3, 7));
    EXPECT_EQ(scn::text_at(42, 30, 25), "Linha:       1 de      38");
  });
  // Line n on row n + 2: the mark follows the highlight row for row.
  for (int n = 2; n <= 38; ++n) {
    s.key(kb::kDown).check([n] {
      EXPECT_EQ(indicator().count(n + 2), 1u) << n;
      EXPECT_EQ(scn::text_at(n + 2, 0, 1), "▒") << n;
      EXPECT_EQ(scn::attr_at(n + 2, 1), con::colors().enhanced) << "the highlight on row " << n + 2;
    });
  }
  s.check([] { EXPECT_EQ(indicator(), expected_indicator(40, 33)); }).key(kb::kEsc);
  EXPECT_EQ(s.run([] { zmab::TELA("rel200.doc"); }), -1);
}

TEST_F(Viewer, ThousandsInTheLineCount) {
  // The total shows its thousands dot, and Ctrl+PgDn reaches the last line in one key.
  write_lines("rel100.doc", 1234);
  scn::Scenario s;
  s.check([] { EXPECT_EQ(scn::text_at(42, 30, 25), "Linha:       1 de   1.234"); })
      .key(kb::kCtrlPgDn)
      .check([] {
        EXPECT_EQ(scn::text_at(42, 30, 25), "Linha:   1.234 de   1.234");
        EXPECT_EQ(indicator(), expected_indicator(40, 33));
      })
      .key(kb::kEsc);
  EXPECT_EQ(s.run([] { zmab::TELA("rel100.doc"); }), -1);
}

TEST_F(Viewer, AOneLineFileHasNothingToScroll) {
  // A single blank with no CR LF is one line. With nothing to scroll, no arrows are drawn, but the
  // label is still shown.
  write_file("rel100.doc", " ");
  scn::Scenario s;
  s.check([] {
     EXPECT_EQ(indicator(), expected_indicator(3, 7, false));
     EXPECT_EQ(scn::text_at(42, 30, 25), "Linha:       1 de       1");
   }).key(kb::kEsc);
  EXPECT_EQ(s.run([] { zmab::TELA("rel100.doc"); }), -1);
}

TEST_F(Viewer, TheWindowTheColoursAndTheKeys) {
  // Lines as the reports write them: a blank first, a long line, a page
  // break (form feed and carriage return end the line before the header).
  const std::string long_line = " " + std::string(76, 'a') + std::string(77, 'b') + "cc";
  // The file has four lines. The long line has 1+76+77+2 = 156 characters, spread over fields of
  // 77, 77 and 2. The form feed and the lone CR stay inside the third line, because only CR LF
  // ends a line.
  write_file("rel100.doc", " \r\n" + long_line + "\r\n" + " fim da pagina\f\r\r\n Pag 2");
  scn::Scenario s;
  // These rows are filled beforehand so the check can prove that the viewer leaves them alone.
  for (int r : {0, 1, 2, 41}) con::say(r, 0, std::string(80, 'x'));
  con::say(42, 0, "Mensagem->");
  con::set_color("gr+/n,w/r");
  const std::string caller = con::color();
  kb::set_key(kb::kF1, "HELP", zmab::HELP);
  s.check([&] {
     for (int r : {0, 1, 2, 41}) EXPECT_EQ(scn::row(r), std::string(80, 'x')) << "row " << r << " untouched";
     EXPECT_EQ(scn::text_at(42, 0, 10), "Mensagem->");
     EXPECT_EQ(scn::text_at(3, 1, 77), std::string(77, ' '));
     EXPECT_EQ(scn::text_at(4, 1, 77), long_line.substr(0, 77));
     EXPECT_EQ(scn::text_at(4, 78, 1), " ") << "one field shown at a time";
     // The form feed and the CR show on screen as their code page 437 glyphs.
     EXPECT_EQ(scn::text_at(5, 1, 16), " fim da pagina♀♪");
     EXPECT_EQ(scn::text_at(6, 1, 6), " Pag 2");
     EXPECT_EQ(scn::text_at(7, 1, 77), std::string(77, ' '));
     // Reference attributes are taken by setting colours. The viewer's colour string is then set
     // again, so the run continues with its own colours.
     con::set_color("r/w");
     const uint8_t red_on_white = con::colors().standard;
     con::set_color("b/w");
     const uint8_t blue_on_white = con::colors().standard;
     con::set_color("b/w,r/w,bg,,b/w");
     EXPECT_EQ(scn::attr_at(3, 1), red_on_white) << "the current line";
     EXPECT_EQ(scn::attr_at(4, 1), blue_on_white);
     con::set_color("w/n");
     EXPECT_EQ(scn::attr_at(3, 0), con::colors().standard) << "the indicator: white on black";
     con::set_color("b/w,r/w,bg,,b/w");
   })
      .key(kb::kDown)
      .key(kb::kRight)
      .check([&] { EXPECT_EQ(scn::text_at(4, 1, 77), std::string(77, 'b')) << "the second field"; })
      .key(kb::kRight)
      .check([&] { EXPECT_EQ(scn::text_at(4, 1, 2), "cc"); })
      .key(kb::kLeft)
      .key(kb::kLeft)
      .key(kb::kEnter)
      .check([] {
        EXPECT_EQ(indicator(), expected_indicator(15, 19)) << "Enter only redraws";
        EXPECT_EQ(scn::text_at(42, 30, 25), "Linha:       2 de       4");
      })
      .key(kb::kF1)
      .check([] {
        bool seen = false;
        // The help text is looked for anywhere in rows 6 to 39.
        for (int r = 6; r <= 39; ++r) seen = seen || scn::row(r).find("Você Está Visualizando") != std::string::npos;
        EXPECT_TRUE(seen) << scn::screen();
        EXPECT_EQ(scn::text_at(40, 6, 4), "TELA");
      })
      .key('x')
      .check([&] { EXPECT_EQ(scn::text_at(4, 1, 10), long_line.substr(0, 10)) << "back in the viewer"; })
      .key(kb::kEsc);
  EXPECT_EQ(s.run([] { zmab::TELA("rel100.doc"); }), -1);
  EXPECT_EQ(s.keys_left(), 0u);
  EXPECT_EQ(con::color(), caller);
  // Both areas being zero means both tables were closed.
  EXPECT_EQ(db::area_of("ARQTEL") + db::area_of("ARQ_STRU"), 0) << "no table left open";
  kb::clear_key(kb::kF1);

  // The tables it leaves behind, read by another reader.
  std::string structure;
  // An independent DBF reader confirms that the files can be read outside the table engine.
  for (const auto& r : scn::read_dbf("ARQ_STRU.dbf", scn::DbfReader::dbfread).records)
    structure += r["FIELD_NAME"] + " " + r["FIELD_TYPE"] + " " + r["FIELD_LEN"] + " " + r["FIELD_DEC"] + "\n";
  EXPECT_EQ(structure, "LI_NHA1 C 77 0\nLI_NHA2 C 77 0\nLI_NHA3 C 77 0\nLI_NHA4 C 77 0\nLI_NHA5 C 77 0\n");
  const scn::DbfTable lines = scn::read_dbf("arqtel.dbf", scn::DbfReader::dbfread, scn::DbfValues::stored);
  std::string layout;
  for (const auto& f : lines.fields) layout += f.name + ":" + f.type + std::to_string(f.length) + " ";
  EXPECT_EQ(layout, "LI_NHA1:C77 LI_NHA2:C77 LI_NHA3:C77 LI_NHA4:C77 LI_NHA5:C77 ");
  std::vector<std::string> rows;
  for (size_t i = 0; i < lines.records.size(); ++i) {
    std::string row;
    for (std::string v : lines.row(i)) {
      // For an all-blank value, `find_last_not_of` gives npos and npos + 1 is 0, so the whole
      // value is erased. A blank record therefore reads as "||||".
      v.erase(v.find_last_not_of(' ') + 1);
      row += "|" + v;
    }
    rows.push_back(row.substr(1));
  }
  EXPECT_EQ(rows, (std::vector<std::string>{"||||", " " + std::string(76, 'a') + "|" + std::string(77, 'b') + "|cc||",
                                            " fim da pagina\x0c\r||||", " Pag 2||||"}));
}

TEST_F(Viewer, AMissingReportFileIsTold) {
  scn::Scenario s;
  // After the message Enter is the only key, and no arqtel.dbf is created for the missing file.
  s.check([] { EXPECT_EQ(scn::text_at(42, 10, 43), "Arquivo arquivos\\rel200.doc näo encontrado."); }).key(kb::kEnter);
  EXPECT_EQ(s.run([] { zmab::TELA("rel200.doc"); }), -1);
  EXPECT_EQ(s.keys_left(), 0u);
  EXPECT_FALSE(std::filesystem::exists(inst->dir.here() / "arqtel.dbf"));
}

TEST_F(Viewer, AnotherStationViewingKeepsItsTables) {
  write_lines("rel100.doc", 3);
  {
    // A first view leaves the two tables behind.
    scn::Scenario s;
    s.key(kb::kEsc);
    EXPECT_EQ(s.run([] { zmab::TELA("rel100.doc"); }), -1);
  }
  // The three-line table from the first view. The file is then rewritten with five lines, so any
  // rewrite of the table would show.
  const std::string before = inst->dir.read("arqtel.dbf");
  write_lines("rel100.doc", 5);
  for (const char* table : {"arqtel.dbf", "ARQ_STRU.dbf"}) {
    SCOPED_TRACE(table);
    Viewing other((inst->dir.here() / table).string());
    // Without the lock, the rest of the iteration would prove nothing.
    ASSERT_TRUE(other.held());
    scn::Scenario s;
    s.check([] {
       EXPECT_EQ(scn::text_at(42, 10, 56), "Tela em uso por outra estaçäo. Veja arquivos\\rel100.doc.");
     }).key(kb::kEnter);
    EXPECT_EQ(s.run([] { zmab::TELA("rel100.doc"); }), -1);
    EXPECT_EQ(s.keys_left(), 0u);
    EXPECT_EQ(inst->dir.read("arqtel.dbf"), before) << "the other station's table untouched";
  }
  // The refusal did not go through the handler as an open error.
  EXPECT_TRUE(open_errors.empty());
}

}  // namespace

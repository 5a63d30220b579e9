/*
 * Tests rt::prn, which tracks a print head as prow and pcol through say, devpos and devout. When
 * the device is Printer, it writes the bytes needed to move the head into the printer file. That
 * file is either a named report file resolved from the working folder or the drive root, or LPT1,
 * which may be a file, a "|command" pipe, or nothing. Movement turns into blanks, CR, CR LF and
 * form feed plus CR. The fixture makes a temporary folder both working folder and drive root and
 * records every error the printer raises. Each case starts from fresh_printer, and last_job
 * reports how the latest LPT1 job ended.
 */
#include "runtime/printer/printer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/console/console.h"
#include "runtime/system/errors.h"
#include "runtime/system/fs.h"
#include "support/bytes.h"

namespace {

namespace stdfs = std::filesystem;
using rt::prn::Device;

using scn::visible;

// Reads the whole file in binary mode, so CR, LF and form feed bytes come back unchanged for
// comparison.
std::string read_bytes(const stdfs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Start every test from a printer as a run finds it: device on the screen,
// printer file LPT1 with nothing behind it, row and column 0.
void fresh_printer() {
  // An empty LPT1 leaves no port, so the eject below sends its bytes nowhere while still bringing
  // row and column back to 0.
  rt::prn::set_lpt1("");
  rt::prn::eject();
  rt::prn::close();
  rt::prn::set_device(Device::Screen);
}

// Each test gets its own temporary folder as working folder and drive root, and an error handler
// that records every error and answers Fail.
class PrinterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id and the test name keep folders from separate runs and tests apart.
    dir_ = stdfs::temp_directory_path() / ("zmab_printer_" + std::to_string(::getpid()) + "_" + info->name());
    stdfs::remove_all(dir_);
    stdfs::create_directories(dir_ / "ARQUIVOS");
    // The program runs in its installation folder and names its files from
    // there ("arquivos\\rel100.doc") or from the drive root ("\\vur\\...").
    old_cwd_ = stdfs::current_path();
    // Relative names such as "arquivos\\rel100.doc" resolve from here, and names starting with
    // "\\" resolve from the drive root set on the next line.
    stdfs::current_path(dir_);
    rt::fs::set_drive_root(dir_.string());
    fresh_printer();
    rt::set_error_handler([this](const rt::ErrorRecord& e) {
      errors_.push_back(e);
      return rt::ErrorAnswer{rt::ErrorAction::Fail, 0};
    });
  }

  // The working folder is restored before the temporary folder is removed, so the process never
  // stands inside a deleted folder.
  void TearDown() override {
    fresh_printer();
    rt::set_error_handler(nullptr);
    rt::fs::set_drive_root(std::nullopt);
    stdfs::current_path(old_cwd_);
    stdfs::remove_all(dir_);
  }

  stdfs::path dir_;
  stdfs::path old_cwd_;
  std::vector<rt::ErrorRecord> errors_;
};

// One step of a printing sequence.
struct Step {
  // Say moves and writes, Pos only moves, Out writes at the current head, and Eject ends the page.
  enum Kind { Say, Pos, Out, Eject } kind;
  int row = 0;
  int col = 0;
  std::string text;
};

Step say(int row, int col, std::string text) { return {Step::Say, row, col, std::move(text)}; }
Step pos(int row, int col) { return {Step::Pos, row, col, {}}; }
Step out(std::string text) { return {Step::Out, 0, 0, std::move(text)}; }
Step eject() { return {Step::Eject, 0, 0, {}}; }

// Replays the steps in order through the printer calls, so each case states only its sequence.
void run(const std::vector<Step>& steps) {
  for (const auto& s : steps) {
    switch (s.kind) {
      case Step::Say: rt::prn::say(s.row, s.col, s.text); break;
      case Step::Pos: rt::prn::devpos(s.row, s.col); break;
      case Step::Out: rt::prn::devout(s.text); break;
      case Step::Eject: rt::prn::eject(); break;
    }
  }
}

// pcol after a text is its column plus its length. Trace for "row above": say(3, 0, "A") writes
// three CR LF and "A". Row 1 is above row 3, so a form feed and CR start a new page at row 0,
// column 0. One CR LF and two blanks then reach row 1, column 2, and "B" ends at column 3.
TEST_F(PrinterTest, PositioningBytes) {
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::string bytes;
    int row;
    int col;
  } cases[] = {
      {"first blank of a report file", {say(0, 0, " ")}, " ", 0, 1},
      {"further on the same row: blanks", {say(0, 0, "AB"), say(0, 5, "C")}, "AB   C", 0, 6},
      {"same row, earlier column: CR", {say(0, 5, "X"), say(0, 2, "Y")}, "     X\r  Y", 0, 3},
      {"same row, same column: nothing", {say(0, 3, "A"), say(0, 4, "B")}, "   AB", 0, 5},
      {"rows below: CR LF each", {say(0, 0, "A"), say(2, 3, "B")}, "A\r\n\r\n   B", 2, 4},
      {"row above: new page, then down", {say(3, 0, "A"), say(1, 2, "B")}, "\r\n\r\n\r\nA\f\r\r\n  B", 1, 3},
      {"row above to row 0", {say(5, 0, "A"), say(0, 0, " ")}, "\r\n\r\n\r\n\r\n\r\nA\f\r ", 0, 1},
      {"eject, then down from row 0", {say(2, 1, "A"), eject(), say(1, 0, "B")}, "\r\n\r\n A\f\r\r\nB", 1, 1},
      {"positions without text", {pos(2, 0), pos(1, 4)}, "\r\n\r\n\f\r\r\n    ", 1, 4},
      {"texts one after another", {pos(1, 2), out("ab"), out("cd")}, "\r\n  abcd", 1, 6},
      {"line after line, three blanks in", {say(1, 3, "L1"), say(2, 3, "L2")}, "\r\n   L1\r\n   L2", 2, 5},
      {"code page 437 and control bytes as they are",
       {say(0, 0, "\x12"), say(1, 1, "\x80\xC4\xB3\x87\x84")},
       "\x12\r\n \x80\xC4\xB3\x87\x84",
       1,
       6},
  };
  for (const auto& c : cases) {
    fresh_printer();
    // The leading "\\" names the file from the drive root, and the lowercase "arquivos" finds the
    // folder made as "ARQUIVOS".
    rt::prn::set_printer_file("\\arquivos\\case.doc");
    rt::prn::set_device(Device::Printer);
    run(c.steps);
    EXPECT_EQ(rt::prn::prow(), c.row) << c.what;
    EXPECT_EQ(rt::prn::pcol(), c.col) << c.what;
    // An empty name closes the report file and goes back to LPT1, so the bytes are all on disk
    // before they are read.
    rt::prn::set_printer_file("");
    EXPECT_EQ(visible(read_bytes(dir_ / "ARQUIVOS" / "case.doc")), visible(c.bytes)) << c.what;
  }
  EXPECT_TRUE(errors_.empty());
}

// Two screen reports and then a printed one in the same run, as the
// reports drive the printer: only the eject brings the row back to 0.
TEST_F(PrinterTest, ReportsInOneRun) {
  // Each report begins with a blank at 0, 0 and writes seven lines, each one row below the current
  // prow.
  auto report = [] {
    rt::prn::say(0, 0, " ");
    for (int r = 1; r <= 7; ++r) rt::prn::say(rt::prn::prow() + 1, 1, "line " + std::to_string(r));
  };
  std::string first_page = " ";
  for (int r = 1; r <= 7; ++r) first_page += "\r\n line " + std::to_string(r);

  rt::prn::set_printer_file("arquivos\\rel100.doc");
  EXPECT_EQ(rt::prn::printer_file(), "arquivos\\rel100.doc");
  rt::prn::set_device(Device::Printer);
  report();
  // Going back to LPT1 does not move the head, which is why prow stays 7 afterwards.
  rt::prn::set_printer_file("");
  rt::prn::set_device(Device::Screen);
  EXPECT_EQ(rt::prn::printer_file(), "LPT1");
  EXPECT_EQ(rt::prn::prow(), 7);
  EXPECT_EQ(visible(read_bytes(dir_ / "ARQUIVOS" / "rel100.doc")), visible(first_page));

  // The second report file is created anew and starts with a new page.
  rt::prn::set_printer_file("arquivos\\rel100.doc");
  // The head is still at row 7 in the new file, so the report's first say at row 0 is a row above
  // and the file starts with form feed and CR.
  EXPECT_EQ(rt::prn::prow(), 7);
  rt::prn::set_device(Device::Printer);
  report();
  rt::prn::set_printer_file("");
  rt::prn::set_device(Device::Screen);
  EXPECT_EQ(visible(read_bytes(dir_ / "ARQUIVOS" / "rel100.doc")), visible("\f\r" + first_page));

  // A printed report after them: its control byte starts a new page too,
  // and the eject after switching back to the screen still reaches LPT1.
  const auto port = dir_ / "lpt1.out";
  rt::prn::set_lpt1(port.string());
  rt::prn::set_device(Device::Printer);
  rt::prn::say(0, 0, "\x12");
  report();
  rt::prn::set_printer_file("");
  rt::prn::set_device(Device::Screen);
  // The eject reaches LPT1 even with the device back on the screen, ends the job, and resets row
  // and column.
  rt::prn::eject();
  EXPECT_EQ(rt::prn::prow(), 0);
  EXPECT_EQ(rt::prn::pcol(), 0);
  // The blank at 0, 0 comes after the control byte: back to column 0 by CR.
  EXPECT_EQ(visible(read_bytes(port)), visible("\f\r\x12\r" + first_page + "\f\r"));
  EXPECT_TRUE(errors_.empty());
}

// The error file: each line CR LF, three blanks and the text, wherever the
// printer row stood before.
TEST_F(PrinterTest, ErrorFileLines) {
  // Row 12 is left behind in rel200.doc. The error file is then opened while the device is already
  // Printer, and each line still starts with exactly one CR LF.
  rt::prn::set_printer_file("arquivos\\rel200.doc");
  rt::prn::set_device(Device::Printer);
  rt::prn::say(12, 40, "page");
  rt::prn::set_device(Device::Screen);

  rt::prn::set_device(Device::Printer);
  rt::prn::set_printer_file("arquivos\\erro.doc");
  for (const char* line : {"Ocorreu um erro", "Error BASE/1", "Called from: X(0)  "})
    rt::prn::say(rt::prn::prow() + 1, 3, line);
  // close writes the error file out before it is read.
  rt::prn::close();
  EXPECT_EQ(visible(read_bytes(dir_ / "ARQUIVOS" / "erro.doc")),
            visible("\r\n   Ocorreu um erro\r\n   Error BASE/1\r\n   Called from: X(0)  "));
}

// On the screen device, say writes onto the console grid in the standard color and is cut at
// column 80, so "cut here" at 78 keeps "cu". The printer head does not move and the report file
// stays empty.
TEST_F(PrinterTest, ScreenDeviceWritesOnTheGrid) {
  rt::con::reset();
  rt::prn::set_printer_file("arquivos\\rel100.doc");
  rt::prn::set_device(Device::Screen);
  rt::prn::say(5, 10, "Hello");
  rt::prn::devpos(6, 0);
  rt::prn::devout("ab");
  rt::prn::devout("cd");
  rt::prn::say(7, 78, "cut here");
  EXPECT_EQ(rt::con::row_text(5).substr(10, 5), "Hello");
  EXPECT_EQ(rt::con::row_text(6).substr(0, 5), "abcd ");
  EXPECT_EQ(rt::con::row_text(7).substr(78), "cu");
  EXPECT_EQ(rt::con::cell(5, 10).attr, rt::con::colors().standard);
  EXPECT_EQ(rt::prn::prow(), 0);
  EXPECT_EQ(rt::prn::pcol(), 0);
  rt::prn::set_printer_file("");
  EXPECT_EQ(read_bytes(dir_ / "ARQUIVOS" / "rel100.doc"), "");
}

// On the printer device nothing reaches the grid; row 5 stays all blanks.
TEST_F(PrinterTest, PrinterDeviceLeavesTheGridAlone) {
  rt::con::reset();
  rt::prn::set_printer_file("arquivos\\rel100.doc");
  rt::prn::set_device(Device::Printer);
  rt::prn::say(5, 10, "Hello");
  EXPECT_EQ(rt::con::row_text(5), std::string(80, ' '));
}

// With LPT1 set to a file, each job is appended after the one before, and the file is not
// replaced.
TEST_F(PrinterTest, Lpt1ToAFileAppendsEachJob) {
  const auto port = dir_ / "lpt1.out";
  rt::prn::set_lpt1(port.string());
  EXPECT_TRUE(rt::prn::printer_ready());
  EXPECT_EQ(rt::prn::printer_file(), "LPT1");
  rt::prn::set_device(Device::Printer);
  rt::prn::say(0, 0, "\x12");
  rt::prn::say(1, 1, "X");
  // Naming no file while LPT1 is already in use does not end the job; only the eject below does.
  rt::prn::set_printer_file("");  // already LPT1: the job goes on
  rt::prn::set_device(Device::Screen);
  rt::prn::eject();
  EXPECT_EQ(visible(read_bytes(port)), visible("\x12\r\n X\f\r"));

  rt::prn::set_device(Device::Printer);
  rt::prn::say(0, 2, "Y");
  rt::prn::eject();
  EXPECT_EQ(visible(read_bytes(port)), visible("\x12\r\n X\f\r  Y\f\r"));
}

// The "|" prefix sends the job to a command's input; the command ends with the job, so the file it
// writes is complete before it is read.
TEST_F(PrinterTest, Lpt1ThroughACommand) {
  const auto port = dir_ / "piped.out";
  rt::prn::set_lpt1("|cat > '" + port.string() + "'");
  EXPECT_TRUE(rt::prn::printer_ready());
  rt::prn::set_device(Device::Printer);
  rt::prn::say(0, 0, "\x12");
  rt::prn::say(2, 3, "\x80page");
  rt::prn::eject();  // ends the job: the command has all of it
  EXPECT_EQ(visible(read_bytes(port)), visible("\x12\r\n\r\n   \x80page\f\r"));
}

// "|true" exits without reading while 500 lines of 1000 bytes are still being written. The test
// passes if the run carries on to the eject and the row returns to 0.
TEST_F(PrinterTest, CommandThatStopsReadingDoesNotEndTheRun) {
  rt::prn::set_lpt1("|true");
  rt::prn::set_device(Device::Printer);
  const std::string line(1000, 'x');
  for (int r = 0; r < 500; ++r) rt::prn::say(r, 0, line);
  rt::prn::eject();
  EXPECT_EQ(rt::prn::prow(), 0);
}

// With no LPT1, output is dropped with no error raised, but the head still moves: say(3, 2,
// "lost") leaves row 3 and column 2 + 4 = 6.
TEST_F(PrinterTest, NotReadyWithoutLpt1) {
  rt::prn::set_lpt1("");
  EXPECT_FALSE(rt::prn::printer_ready());
  rt::prn::set_device(Device::Printer);
  rt::prn::say(3, 2, "lost");
  EXPECT_EQ(rt::prn::prow(), 3);
  EXPECT_EQ(rt::prn::pcol(), 6);
  rt::prn::eject();
  EXPECT_TRUE(errors_.empty());

  rt::prn::set_lpt1((dir_ / "no such folder" / "lp0").string());
  EXPECT_FALSE(rt::prn::printer_ready());
  // A folder that takes no new file, even from root, though it looks
  // writable.
  rt::prn::set_lpt1("/proc/zmab-lp0");
  EXPECT_FALSE(rt::prn::printer_ready());
  // A file that does not exist yet in an existing folder counts as ready, since it can be created.
  rt::prn::set_lpt1((dir_ / "not yet there").string());
  EXPECT_TRUE(rt::prn::printer_ready());

  // A device with nobody behind it (a pipe without a reader) is off.
  const auto fifo = dir_ / "fifo";
  // A FIFO with no process reading it stands for a device with nobody behind it.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  rt::prn::set_lpt1(fifo.string());
  EXPECT_FALSE(rt::prn::printer_ready());
}

// Each job on LPT1 is judged once it has ended; the next one starts afresh.
TEST_F(PrinterTest, HowAJobOnLpt1Ended) {
  // Each case prints 100 lines of 1000 bytes and ejects; last_job then records the port, failure,
  // OS error, exit status and signal. A missing command yields exit status 127 from the shell, and
  // "kill -TERM $$" ends the shell by signal. None of these outcomes goes to the error handler.
  const auto port = dir_ / "lpt1.out";
  struct Case {
    const char* what;
    std::string lpt1;
    bool failed;
    int os_code;
    int exit_status;
    int signal;
  } cases[] = {
      {"a file", port.string(), false, 0, 0, 0},
      {"a command", "|cat > /dev/null", false, 0, 0, 0},
      {"a command that ends well without reading it all", "|true", false, 0, 0, 0},
      {"a full device", "/dev/full", true, ENOSPC, 0, 0},
      {"a port that does not open", "/proc/zmab-lp0", true, ENOENT, 0, 0},
      {"no port", "", true, ENXIO, 0, 0},
      {"a command that is missing", "|zmab-no-such-printer", true, 0, 127, 0},
      {"a command that ends in error", "|cat > /dev/null; exit 3", true, 0, 3, 0},
      {"a command that is killed", "|kill -TERM $$", true, 0, 0, SIGTERM},
  };
  const std::string line(1000, 'x');
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_printer();
    rt::prn::set_lpt1(c.lpt1);
    rt::prn::set_device(Device::Printer);
    for (int r = 0; r < 100; ++r) rt::prn::say(r, 0, line);
    rt::prn::eject();
    const rt::prn::JobEnd& job = rt::prn::last_job();
    EXPECT_EQ(job.port, c.lpt1);
    EXPECT_EQ(job.failed, c.failed);
    EXPECT_EQ(job.os_code, c.os_code);
    EXPECT_EQ(job.exit_status, c.exit_status);
    EXPECT_EQ(job.signal, c.signal);
  }
  EXPECT_TRUE(errors_.empty());

  // A report file on a full disk leaves the port's record alone.
  stdfs::create_symlink("/dev/full", dir_ / "ARQUIVOS" / "full.doc");
  rt::prn::set_printer_file("arquivos\\full.doc");
  rt::prn::say(0, 0, line);
  rt::prn::set_printer_file("");
  EXPECT_TRUE(errors_.empty());
  EXPECT_EQ(rt::prn::last_job().port, "|kill -TERM $$");
  EXPECT_EQ(rt::prn::last_job().os_code, 0);
}

// A file in a folder that does not exist cannot be created. This raises exactly one error record
// with kErrCreate, subsystem PRINTER, the name as given, can_default set and severity 2. The
// handler answers Fail, so the file is never made.
TEST_F(PrinterTest, PrinterFileThatCannotBeCreated) {
  rt::prn::set_printer_file("nowhere\\rel100.doc");
  ASSERT_EQ(errors_.size(), 1u);
  const auto& e = errors_[0];
  EXPECT_EQ(e.gen_code, rt::kErrCreate);
  EXPECT_EQ(e.subsystem.value_or(""), "PRINTER");
  EXPECT_EQ(e.filename, "nowhere\\rel100.doc");
  EXPECT_TRUE(e.can_default);
  EXPECT_NE(e.os_code, 0);
  EXPECT_EQ(e.severity, 2);

  // The output goes nowhere, but the printer still keeps its place.
  rt::prn::set_device(Device::Printer);
  rt::prn::say(1, 1, "lost");
  EXPECT_EQ(rt::prn::prow(), 1);
  EXPECT_FALSE(stdfs::exists(dir_ / "nowhere"));
  rt::prn::set_printer_file("");
  // Output after the failure raises no further errors; the count stays at one.
  EXPECT_EQ(errors_.size(), 1u);
}

// The handler makes the missing folder and answers Retry, so the second attempt creates the file
// with only one error raised.
TEST_F(PrinterTest, RetryAfterTheFolderIsMade) {
  rt::set_error_handler([this](const rt::ErrorRecord& e) {
    errors_.push_back(e);
    stdfs::create_directories(dir_ / "later");
    return rt::ErrorAnswer{rt::ErrorAction::Retry, 0};
  });
  rt::prn::set_printer_file("\\later\\out.doc");
  EXPECT_EQ(errors_.size(), 1u);
  rt::prn::set_device(Device::Printer);
  rt::prn::say(0, 0, "ok");
  rt::prn::close();
  EXPECT_EQ(read_bytes(dir_ / "later" / "out.doc"), "ok");
}

// An existing "REL200.DOC" is found by the lowercase name and replaced: its old contents are gone,
// and the count of 1 shows no second, lowercase file was made beside it.
TEST_F(PrinterTest, NamedFileIsReplacedAndFoundWhateverTheCase) {
  std::ofstream(dir_ / "ARQUIVOS" / "REL200.DOC") << "old contents of the file";
  rt::prn::set_printer_file("arquivos\\rel200.doc");
  rt::prn::set_device(Device::Printer);
  rt::prn::say(0, 0, "new");
  rt::prn::set_printer_file("");
  EXPECT_EQ(read_bytes(dir_ / "ARQUIVOS" / "REL200.DOC"), "new");
  EXPECT_EQ(std::distance(stdfs::directory_iterator(dir_ / "ARQUIVOS"), stdfs::directory_iterator()), 1);
}

}  // namespace

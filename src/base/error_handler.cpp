#include "base/error_handler.h"

#include <cerrno>
#include <filesystem>
#include <vector>

#include "base/dialogs.h"
#include "base/run_state.h"
#include "runtime/console/console.h"
#include "runtime/printer/printer.h"
#include "runtime/system/frames.h"
#include "runtime/system/fs.h"
#include "runtime/system/process.h"
#include "runtime/table/db.h"
#include "runtime/text/strings.h"
#include "runtime/widgets/alert.h"

namespace zmab {
namespace con = rt::con;
namespace prn = rt::prn;

namespace {

constexpr const char* kSupportMail = "suporte.zmab@saude.tarvo.gov.br";
constexpr const char* kSupportContact = "Equipe DEMIL/PERVO-VUR - Suporte ao Z-MAB";
constexpr const char* kErrorFile = "arquivos\\erro.doc";
// Columns 3 to 76 of the error page, and what the alert box holds.
constexpr size_t kPanelWidth = 74;

// Errors raised while the handler itself works (the error file that cannot
// be created) must not reach the handler again.
bool g_quitting = false;
// Once "Quit" has shown the page, the run is over. Its end still closes
// every table, and a table that held back the change the error stopped (an
// item whose save met a damaged index) meets the error again there, outside
// every routine. That one fails quietly (the change is dropped) as does any
// other now: the page and ERRO.DOC keep the error the user quit on, with its
// call lines.
bool g_run_over = false;
bool g_error_file_failed = false;
int g_error_file_errno = 0;

std::vector<std::string> called_from() {
  std::vector<std::string> lines;
  for (const auto& f : rt::call_stack()) {
    lines.push_back("Called from: " + rt::rtrim(f.name) + "(" + std::to_string(f.line) + ")  ");
  }
  return lines;
}

// Writes the error file: 0 when it is there whole, else why not (an errno).
int write_error_file(const std::vector<std::string>& lines) {
  prn::set_device(prn::Device::Printer);
  prn::set_printer_file(kErrorFile);
  if (!g_error_file_failed)
    for (const auto& l : lines) prn::say(prn::prow() + 1, 3, l);
  prn::set_printer_file("");
  prn::set_device(prn::Device::Screen);
  if (g_error_file_failed) return g_error_file_errno != 0 ? g_error_file_errno : EIO;
  // Each line is CR LF, three blanks and the text: a disk that filled up
  // on the way leaves the file shorter.
  uintmax_t whole = 0;
  for (const auto& l : lines) whole += 5 + l.size();
  std::error_code ec;
  if (std::filesystem::file_size(rt::fs::resolve(kErrorFile), ec) != whole) return ec ? ec.value() : ENOSPC;
  return 0;
}

// Why the error file is not there, in a few words.
std::string error_file_trouble(int err) {
  if (err == EACCES || err == EPERM || err == EROFS) return "somente leitura";
  if (err == ENOENT || err == ENOTDIR) return "pasta ausente";
  return "DOS Error " + std::to_string(err);
}

[[noreturn]] void quit(const rt::ErrorRecord& e) {
  struct Quitting {
    Quitting() {
      g_quitting = true;
      g_run_over = true;
      g_error_file_failed = false;
      g_error_file_errno = 0;
    }
    ~Quitting() { g_quitting = false; }
  } quitting;
  std::string line = ERRORMESSAGE(e);
  if (e.os_code != 0) line += " (DOS Error " + std::to_string(e.os_code) + ") ";
  const std::vector<std::string> calls = called_from();
  const std::string version_line = "Ocorreu um erro no ZMAB - Versao " + run().WVERSAO;

  // The file first, so that the page tells the truth about it.
  std::vector<std::string> lines{version_line, line};
  lines.insert(lines.end(), calls.begin(), calls.end());
  const int file_error = write_error_file(lines);

  prn::set_device(prn::Device::Screen);
  con::set_color("w/r+,,,,n/gr");
  SOMBRA(4, 2, 39, 76);
  con::clear(4, 2, 39, 76);
  con::say(5, 3, rt::center(version_line, 72));
  if (file_error == 0) {
    con::say(7, 3, rt::center("Neste momento foi criado um Arquivo: ERRO.DOC, na pasta VUR\\ARQUIVOS.", 72));
    con::say(8, 3, rt::center(std::string("Por favor passe ERRO.DOC por e-mail: ") + kSupportMail, 72));
  } else {
    con::say(
        7, 3,
        rt::center("Nao foi possivel criar ERRO.DOC na pasta VUR\\ARQUIVOS (" + error_file_trouble(file_error) + ").",
                   72));
    con::say(8, 3, rt::center(std::string("Por favor passe esta tela por e-mail: ") + kSupportMail, 72));
  }
  con::say(10, 3, rt::center(kSupportContact, 72));
  // A line longer than the panel goes on over the next rows: the file's
  // name at its end must show.
  int row = 12;
  for (const auto& part : rt::wrap(line, kPanelWidth)) con::say(row++, 3, part);
  for (size_t i = 0; i < calls.size() && row <= 38; ++i) con::say(row++, 3, calls[i]);
  con::set_color("w/b,,b/w");
  MSG("REVEJA AGORA !!!!!!!!!!!.");
  if (file_error != 0) MSG("Nao foi possivel gravar ARQUIVOS\\ERRO.DOC (" + error_file_trouble(file_error) + ").");
  con::set_size(25, 80);
  rt::end_run(1);
}

}  // namespace

void ERRORSYS() {
  rt::Frame frame("ERRORSYS");
  g_run_over = false;
  rt::set_error_handler(DEFERROR);
}

std::string ERRORMESSAGE(const rt::ErrorRecord& e) {
  std::string s = e.severity > 1 ? "Error " : "Warning ";
  s += e.subsystem ? *e.subsystem : std::string("???");
  s += e.sub_code ? "/" + std::to_string(*e.sub_code) : std::string("/???");
  if (e.description) s += "  " + *e.description;
  if (!e.filename.empty())
    s += ": " + e.filename;
  else if (!e.operation.empty())
    s += ": " + e.operation;
  return s;
}

rt::ErrorAnswer DEFERROR(const rt::ErrorRecord& e) {
  using rt::ErrorAction;
  if (g_quitting) {
    // Inside the handler's own end: whatever fails now (the error file) is
    // noted and let go; the run ends anyway.
    g_error_file_failed = true;
    if (g_error_file_errno == 0) g_error_file_errno = e.os_code;
    return {ErrorAction::Fail, 0};
  }
  if (g_run_over) return {ErrorAction::Fail, 0};
  switch (e.gen_code) {
    case rt::kErrOpen:
    case rt::kErrRead:
    case rt::kErrUnsupported: return {ErrorAction::Fail, 0};
    case rt::kErrZeroDiv: return {ErrorAction::Value, 0};
    case rt::kErrAppendLock:
      if (e.can_default) {
        rt::db::set_neterr(true);
        return {ErrorAction::Fail, 0};
      }
      break;
    default: break;
  }
  std::vector<std::string> lines = rt::wrap(ERRORMESSAGE(e), kPanelWidth);
  if (e.os_code != 0) lines.emplace_back("(DOS Error " + std::to_string(e.os_code) + ")");
  std::vector<std::string> buttons{"Quit"};
  if (e.can_retry) buttons.emplace_back("Retry");
  if (e.can_default) buttons.emplace_back("Default");
  while (true) {
    int choice = rt::ui::alert(lines, buttons);
    if (choice == 0) continue;  // Esc shows the same alert again
    const std::string& b = buttons[static_cast<size_t>(choice - 1)];
    if (b == "Retry") return {ErrorAction::Retry, 0};
    if (b == "Default") return {ErrorAction::Fail, 0};
    quit(e);
  }
}

}  // namespace zmab

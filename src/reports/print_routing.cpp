#include "reports/print_routing.h"

#include <cerrno>
#include <cstdio>

#include "base/dialogs.h"
#include "base/run_state.h"
#include "base/run_text.h"
#include "data/catalog.h"
#include "data/lookup.h"
#include "reports/report_viewer.h"
#include "runtime/console/console.h"
#include "runtime/forms/form.h"
#include "runtime/forms/picture.h"
#include "runtime/keyboard/keyboard.h"
#include "runtime/printer/printer.h"
#include "runtime/system/frames.h"
#include "runtime/system/fs.h"
#include "runtime/system/vars.h"
#include "runtime/table/db.h"
#include "runtime/text/cp437.h"
#include "runtime/text/strings.h"
#include "runtime/widgets/browser.h"
#include "runtime/widgets/menu.h"
#include "runtime/widgets/table_rows.h"

namespace zmab {
namespace con = rt::con;
namespace db = rt::db;
namespace kb = rt::kb;
namespace prn = rt::prn;
using namespace rt::literals;

namespace {

constexpr char kDC2 = 18;  // the control byte every printer type of the table receives

std::string whole_screen() { return con::save(0, 0, con::rows() - 1, con::cols() - 1); }
void put_whole_screen(const std::string& s) { con::restore(0, 0, con::rows() - 1, con::cols() - 1, s); }

// The report file can be written: its folder exists and nobody keeps us
// from writing it. Asked before the printer device creates it, so a missing
// arquivos folder is told plainly instead of ending the run in an error.
bool can_write(const std::string& name) {
  std::FILE* f = std::fopen(rt::fs::resolve(name).c_str(), "ab");
  if (!f) return false;
  std::fclose(f);
  return true;
}

// Sequences for the set-up codes that select a pitch or an orientation;
// the reports pass 1, which reads the printer table instead.
std::string setup_sequence(int setup) {
  switch (setup) {
    case 2:
    case 4:
      return "\x1b"
             "E"
             "\x1b(s17H";
    case 7:
      return "\x1b"
             "E"
             "\x1b(s12H";
    case 9:
      return "\x1b"
             "E"
             "\x1b&l1O";
    case 99: return "\x1b@";
    default: return {};
  }
}

// Why a print job failed, in a few words.
std::string print_trouble(const prn::JobEnd& job) {
  if (job.signal != 0) return "comando interrompido";
  if (job.exit_status == 127) return "comando näo encontrado"_cp;
  if (job.exit_status != 0) return "comando retornou " + std::to_string(job.exit_status);
  switch (job.os_code) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return "disco cheio";
    case EACCES:
    case EPERM:
    case EROFS: return "acesso negado";
    default: return "DOS Error " + std::to_string(job.os_code);
  }
}

// The printer as its setting names it, cut in the middle when the message
// would not fit the line.
std::string printer_name(const std::string& port, size_t room) {
  if (port.empty()) return "LPT1";
  if (port.size() <= room) return port;
  const size_t head = (room - 3) / 2;
  return port.substr(0, head) + "..." + port.substr(port.size() - (room - 3 - head));
}

bool reads_printer_table(int setup) { return setup == 1 || setup == 3 || setup == 5 || setup == 6 || setup >= 100; }

// The printer marked with "*" in the printer table gets the control byte
// before the report. Without the table (missing, or held by another
// program) the report is printed all the same, and the user is told why it
// may come out in the printer's own setting.
void send_printer_control() {
  prn::set_device(prn::Device::Screen);
  ABREARQ("IMP", 0);
  if (!db::used() || db::alias() != "IMP") {
    MSG("Tabela de impressoras indisponível: impressäo sem ajuste."_cp);
    prn::set_device(prn::Device::Printer);
    return;
  }
  prn::set_device(prn::Device::Printer);
  db::go_top();
  while (!db::eof() && !rt::begins_with(db::str("ECLIMP"), "*") && PROCESSA()) db::skip(1);
  if (!db::eof()) {
    const double type = db::num("CODIMP");
    if (type == 1 || type == 2 || type == 3) prn::say(0, 0, std::string(1, kDC2));
  }
  db::close();
}

}  // namespace

std::string month_name(int month) {
  static const char* const kNames[] = {"Janeiro", "Fevereiro", "Marco",    "Abril",   "Maio",     "Junho",
                                       "Julho",   "Agosto",    "Setembro", "Outubro", "Novembro", "Dezembro"};
  return month >= 1 && month <= 12 ? kNames[month - 1] : "";
}

std::string FCODUNI(int row) {
  rt::Frame frame("FCODUNI");
  form_values().WXXXUNI = rt::blanks(6);
  con::clear(row, 1, 40, 78);
  kb::set_key(kb::kF2, "FVERTAB", FVERTAB);
  con::say(row, 1, "CNES (999999 p/ todas):");
  rt::forms::get(row, 25, "WXXXUNI", &form_values().WXXXUNI, "999999",
                 [] { return VERUNI(form_values().WXXXUNI, 0, "UNI"); });
  rt::forms::read();
  kb::clear_key(kb::kF2);
  return form_values().WXXXUNI;
}

bool VERUNI(const std::string& code, int, const std::string& table) {
  rt::Frame frame("VERUNI");
  const int row = con::cursor_row();
  const int col = con::cursor_col() + 1;
  const int area = db::area();
  db::select(table);
  db::set_order(1);
  db::go_top();
  // The code as it stands in the field: one typed in part keeps its blanks
  // and is not found, so the user picks the unit from the browse rather than
  // reporting every unit whose code happens to begin with a few digits.
  const bool found = !rt::is_blank(code) && db::seek(code);
  if (found || code == "999999") {
    con::say(row, col, db::str("UPS_NMFN"));
  } else {
    con::say(row, col, rt::blanks(40));
    db::set_order(2);
    db::go_top();
    const std::string screen = whole_screen();
    con::set_color("gr+/g");
    con::frame(9, 0, 32, 79);
    rt::ui::TableRows rows;
    rt::ui::browse(10, 1, 31, 78,
                   {{"Unidade", [] { return rt::pic::format(db::str("UPS_NMFN"), "@!"); }},
                    {"Codigo", [] { return rt::pic::format(db::str("UPS_ID"), "@R 999999-9"); }}},
                   DBTAB, rows);
    con::set_color("w/bg+,,,,n/w");
    put_whole_screen(screen);
    // After Enter and after Esc alike the field takes the unit under the
    // bar, all seven characters; an empty table gives blanks, which match
    // no changed row.
    if (std::string* var = rt::forms::active_text_var()) *var = db::str("UPS_ID");
    con::say(row, col, db::str("UPS_NMFN"));
  }
  db::select(area);
  return true;
}

int FTIPPRN() {
  rt::Frame frame("FTIPPRN");
  con::say(42, 10, rt::blanks(70));
  con::say(42, 12, "Tipo de Saida:");
  form_values().WPRN = 1;
  rt::vars::define("WPRN", [] { return rt::vars::show_number(form_values().WPRN); });
  const int choice = rt::ui::menu({{42, 27, "TELA", {}}, {42, 33, "IMPRESSORA", {}}}, form_values().WPRN, "WPRN");
  rt::vars::undefine("WPRN");
  con::say(42, 10, rt::blanks(70));
  if (kb::last_key() == kb::kEsc) return 0;
  if (choice == 2 && !prn::printer_ready()) {
    MSG2("Impressora desligada. O relatorio sera visto na TELA.");
    return 1;
  }
  return choice;
}

int FCADPRN(int setup, int output) {
  rt::Frame frame("FCADPRN");
  const int area = db::area();
  if (setup >= 100) output = 2;
  if (output == 1) {
    const std::string file = expand("arquivos\\rel&wtipcad..doc");
    if (!can_write(file)) {
      MSG("Näo foi possível gravar "_cp + file + ".");
      db::select(area);
      return 0;
    }
    prn::set_printer_file(file);
  }
  prn::set_device(prn::Device::Printer);
  if (output == 2) {
    if (reads_printer_table(setup)) {
      send_printer_control();
    } else if (const std::string sequence = setup_sequence(setup); !sequence.empty()) {
      prn::say(0, 0, sequence);
    }
  }
  if (output == 1) prn::say(0, 0, " ");
  db::select(area);
  return output;
}

bool open_installation(std::string& name) {
  db::select(0);
  db::use("\\vur\\s_ss.dbf", "SS", false);
  if (!db::used()) {
    // Held by the host system or by another station inside a report: the
    // scratch tables of the report are then likely in use as well.
    MSG("Arquivo s_ss em uso por outro programa. Tente depois."_cp);
    db::close_all();
    return false;
  }
  name = db::str("SS_NM");
  return true;
}

void tell_print_failure() {
  const prn::JobEnd& job = prn::last_job();
  if (!job.failed) return;
  // The message and its "<ENTER>." stay within the line: 60 columns of text.
  const std::string why = print_trouble(job);
  const std::string head = "Impressora ";
  const std::string tail = " falhou: " + why + ".";
  MSG(head + printer_name(job.port, 60 - head.size() - tail.size()) + tail);
}

void end_output(int output) {
  prn::set_printer_file("");
  prn::set_device(prn::Device::Screen);
  if (output == 1)
    TELA(expand("rel&wtipcad..doc"));
  else
    prn::eject();
}

}  // namespace zmab

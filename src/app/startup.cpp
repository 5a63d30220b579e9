#include "app/startup.h"

#include <string>

#include "app/banner.h"
#include "app/calendar.h"
#include "app/menu_bar.h"
#include "base/dialogs.h"
#include "base/error_watch.h"
#include "base/release.h"
#include "base/run_state.h"
#include "data/catalog.h"
#include "data/lookup.h"
#include "data/programme_row.h"
#include "data/table_layouts.h"
#include "runtime/console/console.h"
#include "runtime/forms/picture.h"
#include "runtime/keyboard/keyboard.h"
#include "runtime/system/clock.h"
#include "runtime/system/errors.h"
#include "runtime/system/frames.h"
#include "runtime/system/fs.h"
#include "runtime/system/process.h"
#include "runtime/table/db.h"
#include "runtime/text/cp437.h"
#include "runtime/text/strings.h"
#include "runtime/widgets/menu.h"
#include "users/login.h"
#include "users/user_registry.h"

namespace zmab {
namespace con = rt::con;
namespace db = rt::db;
namespace kb = rt::kb;
using namespace rt::literals;

namespace {

constexpr const char* kWorkColor = "w/bg+,,bg,,b/w";
constexpr const char* kAlarmColor = "w/b,,b/w";

[[noreturn]] void end_of_run() {
  con::set_size(25, 80);
  con::clear_screen();
  rt::end_run(0);
}

// A box of the start-up checks: texts centred in 40 columns from column 21.
void check_box(const char* color, int top, int bottom, std::initializer_list<std::pair<int, std::string>> lines) {
  con::set_color(color);
  SOMBRA(top, 20, bottom, 61);
  for (const auto& [row, text] : lines) con::say(row, 21, rt::center(text, 40));
}

void stop_with_box(const char* color, int top, int bottom, std::initializer_list<std::pair<int, std::string>> lines,
                   const std::string& message) {
  check_box(color, top, bottom, lines);
  con::set_color(kAlarmColor);
  MSG(message);
  end_of_run();
}

std::string month_year(const std::string& competence) {
  return competence.substr(4, 2) + "/" + competence.substr(0, 4);
}

std::string version_line() {
  return rt::center("Versäo "_cp + rt::pic::format(run().WVERSAO, "@R 99999999 99.99.99"), 79);
}

// A table of the start that is missing, held by another program or
// read-only stops the run with a message naming it.
[[noreturn]] void stop_for(const std::string& file, bool read_only = false) {
  std::string name = file;
  auto pos = name.find_last_of('\\');
  if (pos != std::string::npos) name = name.substr(pos + 1);
  con::set_color(kAlarmColor);
  MSG("Arquivo "_cp + rt::upper(name) +
      (read_only ? " somente leitura (sem permissäo de gravaçäo)."_cp : " ausente ou em uso por outro programa."_cp));
  end_of_run();
}

// The exclusive opens of the start (nothing has been written yet when one
// of them is refused); a table to be written must be writable.
void open_or_stop(const std::string& file, const std::string& alias, bool to_write = false) {
  db::use(file, alias, false);
  if (db::used() && !(to_write && db::read_only())) return;
  const bool read_only = db::used();
  db::close();
  stop_for(file, read_only);
}

// A month table written anew (a new one, or one packed, which writes
// the file beside and puts it in the old one's place) gets its index files at once,
// while it is still this run's alone: files left from the table that was
// would describe it to every station at work until the reorganisation after
// the login, which a start refused on the way never reaches.
void build_month_indexes(const std::string& alias) {
  rebuild_indexes(alias);
  db::close();
}

// Month table: rows without a procedure code and rows the entry
// screens deleted go for good.
void clean_month_table(const std::string& file, const std::string& alias) {
  open_or_stop(file, "", true);
  db::for_each([] {
    if (rt::text_value(programme::pa()) == 0) db::delete_record();
  });
  {
    // A network share refuses the new file while a station it sees, and
    // this one does not, has the table open: the table stays as it was.
    ErrorWatch watch;
    db::pack();
    if (watch.failed() && watch.first()->gen_code == rt::kErrOpen) {
      db::close();
      stop_for(file);
    }
  }
  build_month_indexes(alias);
}

void create_month_table(const std::string& file, const std::string& alias) {
  db::create(file, month_table_fields());
  open_or_stop(file, "");
  build_month_indexes(alias);
}

// Before anything is written: a month table that a station in the entry
// screens or the reports holds open stops the start, as its exclusive open
// would; KELTIPU and MUNIPU, which another station's export or entry may
// hold, are replaced first. So a start refused on the way leaves every table
// and index as it found them.
void prepare_month_tables() {
  RunState& w = run();
  const std::string mab = "MAB" + w.WMESANO;
  const std::string fec = "FEC" + w.WMESANO;
  const std::string tot = "TOT" + w.WMESANO;
  for (const std::string& table : {mab, fec})
    if (db::in_use(table)) stop_for(table);
  db::create("KELTIPU", programme_row_fields());
  db::create("MUNIPU", programme_row_fields());
  if (!rt::fs::exists(mab + ".DBF")) {
    create_month_table(mab, "MAB");
  } else {
    clean_month_table(mab, "MAB");
  }
  if (!rt::fs::exists(fec + ".DBF")) {
    create_month_table(fec, "FEC");
    db::create(tot, month_table_fields());
  } else {
    clean_month_table(fec, "FEC");
    clean_month_table(mab, "MAB");
  }
  db::close_all();
}

// The window and its size, and the elective-surgery notice acknowledged
// three times.
void open_window() {
  con::set_title("ZMAB - Mabrotalia - VUR");
  con::clear_screen();
  con::set_color("r*");
  con::set_size(43, 80);
  con::clear_screen();
  con::say(18, 12, "A CIRURGIA ELETIVA FEDERAL DEVERA SER DIGITADA NO MODULO");
  con::say(20, 12, rt::blanks(19) + "ELETIVA FEDERAL");
  for (int i = 1; i <= 3; ++i) MSG("Atencao No. " + std::to_string(i) + "/3.");
}

// No table open, the run's state fresh, the output on the screen, the work
// colour on a clear screen.
void clean_start() {
  con::clear_screen();
  reset_run();
  con::set_color(kWorkColor);
  con::clear_screen();
}

// The program stands in the host's installation folder, VUR at the root of
// the drive; a disk short of space is only a warning.
void check_installation_folder() {
  if (!rt::fs::exists("S_PA.DBF") || !rt::fs::exists("S_VPA.DBF")) {
    stop_with_box(
        "w/r+,,,,n/gr", 6, 11,
        {{7, "O Z-MAB"}, {8, "Deverá Ser Instalado."_cp}, {9, "na Pasta onde o VUR"}, {10, "esta instalado."}},
        "O Z-MAB Deverá ser Instalado na Pasta VUR."_cp);
  }
  if (rt::upper((rt::fs::current_dir() + " ").substr(0, 4)) != "VUR ") {
    stop_with_box("w/r+,,,,n/gr", 6, 11,
                  {{7, "O Z-MAB"}, {8, "Deverá Ser Instalado."_cp}, {9, "na Pasta VUR"}, {10, "obrigatoriamente."}},
                  "O Z-MAB Deverá ser Instalado na Pasta VUR."_cp);
  }
  const unsigned long long free = rt::fs::free_space();
  if (free < kFreeSpaceWarning) {
    check_box("w/r+,,,,n/gr", 6, 12,
              {{7, "Verificado espaco"},
               {8, "insuficiente no disco (HD)."},
               {9, "Isto podera acarretar"},
               {10, "problemas para o Windows"}});
    con::say(12, 21,
             std::string("Espaco no ") + rt::fs::drive_letter() + ": " +
                 rt::pic::format(static_cast<double>(free), "@E 999,999,999,999") + " bytes");
    con::set_color(kAlarmColor);
    MSG("Tente Criar Espaco no (HD) !!!!!!!!!!!.");
  }
}

// The title line, the calendar on F10, nobody logged in yet, the banner.
void main_screen() {
  RunState& w = run();
  const rt::Date today = rt::today();
  con::say(0, 0, "KELT/DEMIL/HUTAB-VUR - ZMAB");
  con::say(0, 64, "(F1) Ajuda " + rt::zero_pad(today.month(), 2) + "/" + rt::zero_pad(today.year() % 100, 2));
  con::say(30, 0, version_line());
  kb::set_key(kb::kF10, "CALENDA", CALENDA);
  rt::ui::set_message_row(24, false);
  w.WMNIVACE = 0;
  w.WNMEUSU = rt::blanks(15);
  w.WTIPDIG = "   ";
  TELMAB();
}

// The users table, from its template when missing.
void ensure_users_table() {
  if (rt::fs::exists("USAMAB.DBF")) return;
  open_or_stop("xusamab", "");
  db::copy_to("usamab");
  db::close();
}

// The host control table: present, of this release's competence, its
// status letters those of an open month. The competence.
std::string host_competence() {
  if (!rt::fs::exists("\\vur\\s_ctr.dbf")) {
    MSG("Instalaçäo do VUR näo encontrada."_cp);
    end_of_run();
  }
  open_or_stop("\\vur\\s_ctr", "CTR");
  std::string competence = rt::pad_right(db::str("CTR_MVM"), 6).substr(0, 6);
  if (competence > kReleaseCompetence) {
    MSG("Instalacäo imprópria do VUR "_cp + month_year(competence) + ".");
    end_of_run();
  }
  if (competence < kReleaseCompetence) {
    MSG("Versäo imprópria do VUR "_cp + month_year(competence) + ".");
    end_of_run();
  }
  const std::string status =
      db::str("CTR_CAD") + db::str("CTR_MAB") + db::str("CTR_BDP") + db::str("CTR_PRD") + db::str("CTR_CRD");
  if (status != kRequiredStatus) {
    stop_with_box("r/w,,,,n/gr", 10, 14,
                  {{11, "A competencia do VUR está: "_cp + month_year(competence)}, {13, "O VUR esta Fechado"}},
                  "Verifique.");
  }
  return competence;
}

// The competence and the installation's management condition for the run,
// shown on the title line; the host programme table must have the fields the
// export writes.
void read_installation(const std::string& competence) {
  RunState& w = run();
  w.WDATREF = competence;
  open_or_stop("\\vur\\s_ss.dbf", "SS");
  w.WCODGST = db::str("SS_CONDIC");
  con::set_color("r/w,,,,n/gr");
  con::say(0, 29, "Comp: " + month_year(w.WDATREF) + " " + rt::rtrim(rt::pad_right(db::str("SS_NM"), 11)));
  con::set_color(kWorkColor);
  w.WMESANO = w.WDATREF.substr(4, 2) + w.WDATREF.substr(2, 2);
  w.WANO = w.WDATREF.substr(2, 2);

  open_or_stop("\\vur\\s_ipu", "");
  if (db::field_pos(field_name(Ipu::kTpfin)) == 0 || db::field_pos(field_name(Ipu::kVu)) == 0 ||
      db::field_pos(field_name(Ipu::kMabmag)) == 0) {
    MSG("Estrutura do S_IPU Inválida."_cp);
    end_of_run();
  }
}

// Whether the competence has elective-surgery procedures, told until Enter.
void elective_notice() {
  open_or_stop("prcfec", "");
  const std::string competence = run().WDATREF;
  const bool elective = db::locate([&] { return db::str("PA_CMP").substr(0, 6) == competence; });
  con::clear_screen();
  if (elective) {
    con::say(19, 18, "Veja se os Procedimentos para Eletiva Federal, tem");
    con::say(20, 18, "programacao FAEC. <ENTER>");
  } else {
    con::say(20, 18, "Mes Sem Cirurgia Eletiva Federal. <ENTER>");
  }
  kb::inkey(0);
}

// Every table of the catalogue opened and every index built anew; the
// banner again.
void reorganise() {
  con::say(0, 59, "(   )");
  db::close_all();
  ABREARQ(" ", 1);
  db::close_all();
  con::beep(450, 10);
  con::say(0, 0, "KELT/DEMIL/PERVO-VUR - ZMAB");
  db::close_all();
  con::clear(2, 0, 41, 79);
  TELMAB();
  con::say(30, 0, version_line());
}

}  // namespace

void ZMAB000() {
  rt::Frame frame("ZMAB000");
  open_window();
  clean_start();
  check_installation_folder();
  FRODAPE();
  main_screen();
  ensure_users_table();
  read_installation(host_competence());
  elective_notice();
  db::close_all();
  prepare_month_tables();
  if (!ACESSO()) end_of_run();
  reorganise();
  menu_bar();
  con::set_size(25, 80);
  con::clear_screen();
}

int run_to_end(const std::function<void()>& procedure) {
  int code = 0;
  try {
    procedure();
  } catch (const rt::RunEnded& end) {
    code = end.code;
  }
  db::close_all();
  return code;
}

}  // namespace zmab

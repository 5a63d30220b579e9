/*
 * Runs the two programme entry screens, DIGMAB and DIGFEC, which differ only in the EntryKind each
 * passes: its tables, the month table written, the hot-key handlers and the save routine.
 * run_entry loops over a unit prompt. For each unit, load_unit_rows rebuilds the scratch programme
 * and copies the unit's rows of the own table into the grid, then read_page shows ten items at a
 * time until Esc. After Esc the scratch table is closed and the prompt returns. The grid() and
 * run() state is shared with the save, delete and total routines, so WTIPDIG, WCODUNI, WPRI and
 * the saved-value columns are set here before those routines read them.
 */
#include <string>
#include <vector>

#include "base/dialogs.h"
#include "base/grid.h"
#include "base/keys.h"
#include "base/procedure_code.h"
#include "base/run_state.h"
#include "data/catalog.h"
#include "data/locks.h"
#include "data/lookup.h"
#include "data/programme_row.h"
#include "entry/code_check.h"
#include "entry/entry.h"
#include "runtime/console/console.h"
#include "runtime/forms/form.h"
#include "runtime/keyboard/keyboard.h"
#include "runtime/system/frames.h"
#include "runtime/system/fs.h"
#include "runtime/table/db.h"
#include "runtime/text/cp437.h"
#include "runtime/text/strings.h"

namespace zmab {
namespace con = rt::con;
namespace db = rt::db;
namespace kb = rt::kb;
using namespace rt::literals;

namespace {

// What tells the two entry screens apart.
struct EntryKind {
  const char* routine;    // DIGMAB or DIGFEC
  const char* own;        // the month table the grid writes
  const char* other;      // the other month table
  const char* own_types;  // host financing types that own rows replace
  // Tables opened with ABREARQ when the screen starts or open_entry_tables runs; the two lists
  // differ by PRF and by the order of MAB and FEC.
  std::vector<const char*> tables;
  // Redraws the totals; called with WACHOICE false once a unit is loaded.
  void (*panel)();
  void (*bind)();
  void (*release)();
  // The quantity cell's check, which saves the item.
  bool (*save)();
  // The F5 to F8 handlers, bound by read_page under the names n5 to n8.
  kb::HotKeyFn f5, f6, f7, f8;
  const char *n5, *n6, *n7, *n8;
};

// Turns a routine without arguments into a hot-key handler that always reports success.
template <void (*F)()>
bool hot(const kb::HotKeyCall&) {
  F();
  return true;
}

// Built once on first call; this screen writes MAB, and its rows replace host rows of financing
// types 1 and 2.
const EntryKind& programme_kind() {
  static const EntryKind k{"DIGMAB",
                           "MAB",
                           "FEC",
                           "12",
                           {"CSRV", "CEMU", "PASRV", "PACBO", "PANH", "PAHA", "UPSHA", "CDN", "CDX", "RUB",
                            "FNC",  "TPA",  "VPA",   "FEC",   "MAB",  "UNI",  "IAUX",  "ATP", "MUN", "IPR"},
                           FTOTPRC,
                           ATVFUN,
                           DESFUN,
                           HFGETZER,
                           hot<FTOTPRC>,
                           hot<FTOTGRP>,
                           hot<FMUNPRC>,
                           hot<FMUNGRP>,
                           "FTOTPRC",
                           "FTOTGRP",
                           "FMUNPRC",
                           "FMUNGRP"};
  return k;
}

const EntryKind& elective_kind() {
  // Writes FEC; its rows replace host rows of type 3 only.
  static const EntryKind k{"DIGFEC",
                           "FEC",
                           "MAB",
                           "3",
                           {"CSRV", "CEMU", "PASRV", "PACBO", "PANH", "PAHA", "UPSHA", "CDN", "CDX", "RUB", "FNC",
                            "PRF",  "TPA",  "VPA",   "MAB",   "FEC",  "UNI",  "IAUX",  "ATP", "MUN", "IPR"},
                           FFTOTPRC,
                           FATVFUN,
                           FDESFUN,
                           HFFGETZER,
                           hot<FFTOTPRC>,
                           hot<FFTOTGRP>,
                           hot<FFMUNPRC>,
                           hot<FFMUNGRP>,
                           "FFTOTPRC",
                           "FFTOTGRP",
                           "FFMUNPRC",
                           "FFMUNGRP"};
  return k;
}

// F2, F4, F9 and Alt+C are the same on both screens; only F5 to F8 change.
void bind_set(const kb::HotKeyFn& f5, const kb::HotKeyFn& f6, const kb::HotKeyFn& f7, const kb::HotKeyFn& f8,
              const char* n5, const char* n6, const char* n7, const char* n8) {
  kb::set_key(kb::kF2, "FVERTAB", FVERTAB);
  kb::set_key(kb::kF4, "FCADSRV", hot<FCADSRV>);
  kb::set_key(kb::kF5, n5, f5);
  kb::set_key(kb::kF6, n6, f6);
  kb::set_key(kb::kF7, n7, f7);
  kb::set_key(kb::kF8, n8, f8);
  kb::set_key(kb::kF9, "FCADATP", hot<FCADATP>);
  kb::set_key(kb::kAltC, "HFDELVET", HFDELVET);
}

void release_set() {
  // F10 is cleared too, although bind_set does not bind it.
  for (int k : {int{kb::kF2}, int{kb::kF4}, int{kb::kF5}, int{kb::kF6}, int{kb::kF7}, int{kb::kF8}, int{kb::kF9},
                int{kb::kF10}, int{kb::kAltC}})
    kb::clear_key(k);
}

// Ten items a page, rounded up and capped at 30: 0 items give 0 pages, 11 give 2, 305 give 30.
int pages_of(int items) { return std::min((items + 9) / 10, 30); }

// A text field of the current record, "" when the table has no such field
// (the shipped and host tables come in more than one layout).
std::string text_field(const char* name) { return db::field_pos(name) != 0 ? rt::trim(db::str(name)) : std::string(); }

// Opens one of the adhesion warning's tables exclusive in a new work area;
// false, with nothing open, when the file is missing or another station or
// the host holds it (the error handler lets a refused open fail quietly).
bool open_exclusive(const char* file, const char* alias) {
  db::select(0);
  if (!rt::fs::exists(file, ".dbf")) return false;
  db::use(file, alias, false);
  return db::used();
}

// The adhesion warning of the elective-surgery screen: the installation's
// manager must have adhered to the federal elective-surgery programme
// (financing "0043") for a window that holds the competence. Only the first
// adhesion row of the manager and programme counts. It only warns: the
// screen goes on whatever it finds, and a table it cannot read is named
// before the warning.
void adhesion_warning() {
  const std::string& competence = run().WDATREF;
  const char* unavailable = nullptr;
  bool covered = false;
  if (!open_exclusive("\\vur\\s_ss", "SSS")) {
    unavailable = "s_ss";
  } else {
    // Only the first row of s_ss names the manager; a blank manager leaves covered false, so the
    // warning shows.
    db::go_top();
    const std::string manager = text_field("SS_GESTAO");
    if (!open_exclusive("adesao", "ADE")) {
      unavailable = "adesao";
    } else if (!manager.empty() &&
               db::locate([&] { return text_field("GESTOR") == manager && text_field("FINANC") == "0043"; })) {
      // The window's ends are cut or padded to six characters and compared as text, both ends
      // inclusive.
      const std::string from = rt::pad_right(text_field("CMP_INI"), 6).substr(0, 6);
      const std::string to = rt::pad_right(text_field("CMP_FIM"), 6).substr(0, 6);
      covered = competence >= from && competence <= to;
    }
  }
  // A table that cannot be read also leaves covered false, so both messages appear.
  if (unavailable) MSG("Tabela "_cp + unavailable + " ausente ou em uso: habilitaçäo näo verificada."_cp);
  if (!covered) MSG("Verifique Habilitacao para Cirurgia Eletiva Federal.");
  // Closes every table, which is why run_entry calls this before opening its own with ABREARQ.
  db::close_all();
}

// Loads the unit's rows of the own table into the grid; the number of rows.
int load_unit_rows(const EntryKind& kind) {
  RunState& w = run();
  Grid& g = grid();
  ABREARQ("IPU", 0);
  g.empty_items();
  const std::string color = con::color();
  con::set_color("r/w,,,,n/gr");
  con::say(15, 0, rt::center("Carregando Unidade. Aguarde....", 80));
  con::set_color(color);
  // The scratch table, opened just above, is filled from the host programme and both month tables
  // before the grid is loaded.
  rebuild_scratch(kind.own, kind.other, kind.own_types);

  db::select(kind.own);
  FLOCK_REDE();
  db::set_order(1);
  // Seeks on the unit code alone; the loop stops at the first row of another unit.
  db::seek(g.WCODUNI);
  int n = 0;
  bool more = false;
  while (!db::eof() && programme::uid() == g.WCODUNI) {
    // A row beyond the grid's capacity only sets more, reported once the load ends.
    if (n == kItems) {
      more = true;
      break;
    }
    const std::string code = programme::pa();
    const double quantity = programme::qt();
    const double value = programme::vl();
    db::select("TPA");
    FLOCK_REDE();
    db::set_order(1);
    db::seek(
        key_of({{"PA_ID", code}, {"PA_DV", std::to_string(CALDIGPRC(rt::text_value(code)))}, {"PA_CMP", w.WDATREF}}));
    ++n;
    g.VCODPA[n] = rt::pad_right(code + rt::pad_right(db::str("PA_DV"), 1).substr(0, 1), 10);
    // Saved code and quantity match the cell, so save_item treats the loaded item as unchanged
    // when the page walk passes over it.
    g.VANTPA[n] = g.VCODPA[n];
    g.VQTDPRG[n] = g.VANTPRG[n] = quantity;
    g.VVALPRG[n] = value;
    db::select(kind.own);
    db::skip(1);
  }
  w.WACHOICE = false;
  kind.panel();
  w.WACHOICE = true;
  g.WQTDPGN = pages_of(n);
  db::unlock_all();
  if (more) MSG("Unidade com mais de 300 itens: somente os 300 primeiros aparecem."_cp);
  g.WPRI = 1;
  // Keys typed during the load are dropped so they do not reach the first page's read.
  kb::clear_typeahead();
  return n;
}

// One page of the grid: drawn, walked by the queued Down keys, read.
void read_page(const EntryKind& kind) {
  Grid& g = grid();
  con::frame(5, 0, 5, 79);
  con::clear(6, 0, 27, 79);
  kb::set_key(kb::kF4, "FCADSRV", hot<FCADSRV>);
  kb::set_key(kb::kF5, kind.n5, kind.f5);
  kb::set_key(kb::kF6, kind.n6, kind.f6);
  kb::set_key(kb::kF7, kind.n7, kind.f7);
  kb::set_key(kb::kF8, kind.n8, kind.f8);
  kb::set_key(kb::kF9, "FCADATP", hot<FCADATP>);
  g.WCOLOR = con::color();
  con::set_color("b/bg");
  // Page number from the first item: WPRI 1 gives page 1, WPRI 11 gives page 2.
  const int page = (g.WPRI + 9) / 10;
  con::say(
      4, 1,
      rt::center("Pagina Atual: " + rt::zero_pad(page, 2) + " Paginas Digitadas: " + rt::zero_pad(g.WQTDPGN, 2) + "/30",
                 79));
  con::say(6, 1, "Item Procedim   QTD      Valor           Descriçäo do Procedimento   "_cp);
  con::set_color(g.WCOLOR);
  // Each page has twenty cells that can be entered, a code and a quantity per item; the nineteen
  // queued Down keys carry the read from the first to the last, running each cell's check, and so
  // saving each changed item, on the way.
  kb::keyboard(std::string(19, static_cast<char>(kb::kDown)));
  for (int k = 1; k <= 10; ++k) {
    const int i = g.WPRI + k - 1;
    // Items take every other row, from 8 for the first to 26 for the tenth.
    const int row = 6 + 2 * k;
    const std::string n = std::to_string(i);
    con::say(row, 1, rt::pad_left(n, 3));
    rt::forms::get(row, 5, "VCODPA[" + n + "]", &g.VCODPA[i], "@RK 999999999-9", [] {
      const int key = kb::last_key();
      return HCRIPRC() && (FSAIGET() || key == kb::kPgUp || key == kb::kUp);
    });
    // A refused save still lets the user move up or back a page.
    rt::forms::get(row, 17, "VQTDPRG[" + n + "]", &g.VQTDPRG[i], "@EK 999,999",
                   [save = kind.save] { return save() || kb::last_key() == kb::kPgUp || kb::last_key() == kb::kUp; });
    rt::forms::get(row, 25, "VVALPRG[" + n + "]", &g.VVALPRG[i], "@E 999,999.99", {}, [] { return false; });
  }
  rt::forms::read();
}

void run_entry(const EntryKind& kind) {
  rt::Frame frame(kind.routine);
  RunState& w = run();
  Grid& g = grid();
  // HFDELVET deletes from the table named here.
  w.WTIPDIG = kind.own;
  w.WACHOICE = true;
  kb::set_key(kb::kAltC, "HFDELVET", HFDELVET);
  // Only the elective screen checks adhesion, and it must come before the tables are opened
  // because the check closes all tables.
  if (std::string(kind.own) == "FEC") adhesion_warning();
  for (const char* t : kind.tables) ABREARQ(t, 0);
  g.empty_items();
  con::set_color("w/bg+,,,,n/w");
  g.WCOLOR = con::color();
  con::clear(3, 0, 41, 79);

  while (true) {
    // The unit prompt.
    kb::set_key(kb::kF2, "FVERTAB", FVERTAB);
    con::clear(2, 0, 40, 79);
    con::frame(5, 0, 5, 79);
    con::frame(28, 0, 28, 79);
    g.WCODUNI = rt::blanks(7);
    con::say(3, 17, rt::pad_right("(F2) Pesquisa Unidade", 63));
    con::say(3, 1, "CNES:");
    // The read ends only on a non-blank unit that VERTAB accepts.
    rt::forms::get(3, 7, "WCODUNI", &g.WCODUNI, "@R 999.999-9",
                   [] { return !rt::is_blank(grid().WCODUNI) && VERTAB(grid().WCODUNI); });
    rt::forms::read();
    // Esc at the prompt releases the hot keys, closes every table and leaves the screen.
    if (kb::last_key() == kb::kEsc) {
      kind.release();
      db::close_all();
      return;
    }

    load_unit_rows(kind);
    while (true) {
      read_page(kind);
      const int key = kb::last_key();
      if (key == kb::kEsc) break;
      if (key == kb::kPgUp && g.WPRI > 10) {
        g.WPRI -= 10;
      } else if ((key == kb::kPgDn || key == kb::kEnter) && g.WPRI < 291 && rt::text_value(g.VCODPA[g.WPRI + 9]) > 0) {
        g.WPRI += 10;
      }
      int filled = 0;
      while (filled < kItems && rt::text_value(g.VCODPA[filled + 1]) != 0) ++filled;
      g.WQTDPGN = pages_of(filled);
    }
    // Leaving the grid: the scratch programme goes, the unit prompt comes back.
    db::select("IPU");
    // The next unit's load reopens the scratch table with ABREARQ.
    db::close();
    db::select("UNI");
    kind.release();
  }
}

}  // namespace

void ATVFUN() {
  rt::Frame frame("ATVFUN");
  bind_set(hot<FTOTPRC>, hot<FTOTGRP>, hot<FMUNPRC>, hot<FMUNGRP>, "FTOTPRC", "FTOTGRP", "FMUNPRC", "FMUNGRP");
}
void DESFUN() {
  rt::Frame frame("DESFUN");
  release_set();
}
void FATVFUN() {
  rt::Frame frame("FATVFUN");
  bind_set(hot<FFTOTPRC>, hot<FFTOTGRP>, hot<FFMUNPRC>, hot<FFMUNGRP>, "FFTOTPRC", "FFTOTGRP", "FFMUNPRC", "FFMUNGRP");
}
void FDESFUN() {
  rt::Frame frame("FDESFUN");
  release_set();
}

// Gives callers outside the entry loop the same rebuild and grid fill for either screen.
int load_unit(bool elective) { return load_unit_rows(elective ? elective_kind() : programme_kind()); }

void open_entry_tables(bool elective) {
  for (const char* t : (elective ? elective_kind() : programme_kind()).tables) ABREARQ(t, 0);
}

void DIGMAB() { run_entry(programme_kind()); }
void DIGFEC() { run_entry(elective_kind()); }

}  // namespace zmab

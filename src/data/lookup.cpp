/*
 * Serves the look-ups of the entry screens. FVERTAB (the F2 hot key) picks the units or the
 * competence's procedures from the name of the field being read, browses them with DBTAB as the
 * user routine, and writes the chosen code into that field. VERTAB checks a unit code under UNI's
 * file lock and falls back to a browse by name when the code is not found. DBTAB keeps the typed
 * search text in form_values().lookup_search and hands each key to search_key; the text is emptied
 * when the browse ends. Each routine gives back the work area it found.
 */
#include "data/lookup.h"

#include <algorithm>
#include <vector>

#include "base/dialogs.h"
#include "base/keys.h"
#include "base/run_state.h"
#include "data/locks.h"
#include "runtime/console/console.h"
#include "runtime/forms/form.h"
#include "runtime/forms/picture.h"
#include "runtime/system/frames.h"
#include "runtime/table/db.h"
#include "runtime/text/cp437.h"
#include "runtime/text/strings.h"
#include "runtime/widgets/browser.h"
#include "runtime/widgets/table_rows.h"

namespace zmab {
namespace con = rt::con;
namespace db = rt::db;
namespace kb = rt::kb;
using namespace rt::literals;

namespace {

// VERTAB looks for the first six characters of a unit's UPS_ID in this list; a unit it finds there
// is refused.
constexpr const char* kStateManaged = "518204,533916,547802";
// search_key only takes these characters, after upper-casing; any other key is left to the browse.
const char* const kSearchable = "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890. ";

std::string whole_screen() { return con::save(0, 0, con::rows() - 1, con::cols() - 1); }
void put_whole_screen(const std::string& s) { con::restore(0, 0, con::rows() - 1, con::cols() - 1, s); }

// The table a field searches: the last three letters of its name, or the
// procedure table for a grid cell.
std::string table_of(const std::string& name) {
  // A grid cell is read as an element, such as "VCODPA[3]". A name that matches neither rule gets
  // an empty table, and FVERTAB then only gives back the hot keys and the work area.
  if (!name.empty() && name.back() == ']') return "TPA";
  if (name.size() >= 3 && name.substr(name.size() - 3) == "UNI") return "UNI";
  return {};
}

// The index written inside the brackets, such as 3 for "VCODPA[3]"; 0 when there is no bracket.
int item_of(const std::string& name) {
  auto open = name.find('[');
  if (open == std::string::npos) return 0;
  return std::atoi(name.c_str() + open + 1);
}

// Browse the current work area in the given rectangle; true when it ended
// with Enter on a row.
bool look_up(int top, int left, int bottom, int right, const std::vector<rt::ui::BrowseColumn>& columns) {
  rt::ui::TableRows rows;
  rt::ui::browse(top, left, bottom, right, columns, DBTAB, rows);
  // Enter on an empty browse leaves the table at end of file, which counts as no choice.
  return kb::last_key() == kb::kEnter && !db::eof();
}

// Hot keys set aside while a look-up browse runs, so pressing them there cannot start another
// routine; FVERTAB puts each one back before returning.
const int kSuspended[] = {kb::kF2, kb::kF5, kb::kF6, kb::kF7, kb::kF8, kb::kF9, kb::kAltC};

}  // namespace

bool search_key(std::string& text, int key) {
  const char c = rt::upper_char(static_cast<char>(kb::key_char(key)));
  // key > 0 keeps out the negative function-key codes. For example, 'a' becomes 'A' and is
  // appended.
  if (key > 0 && c != 0 && std::string_view(kSearchable).find(c) != std::string_view::npos) {
    // At 62 characters the last one is swapped for the new one: "…X" plus 'Y' ends in "…Y".
    if (text.size() >= 62) text.pop_back();
    text.push_back(c);
  } else if (key == kb::kBackspace) {
    // Backspace on a text that is empty or all blanks is taken without a seek.
    if (rt::is_blank(text)) return true;
    if (text[0] == ' ')
      text.clear();
    else
      text.pop_back();
  } else {
    return false;
  }
  // A failed seek can leave the table at end of file; going back to the saved record keeps the bar
  // where it was.
  const long back_to = db::recno();
  db::seek(text);
  if (!db::found()) db::go_to(back_to);
  return true;
}

int DBTAB(int mode, int /*column*/) {
  rt::Frame frame("DBTAB");
  const int key = kb::last_key();
  int answer = rt::ui::kGoOn;
  // Only keys the browse does not handle itself arrive as exceptions. In any other mode the line
  // is only redrawn.
  if (mode == rt::ui::kException) {
    if (key == kb::kEsc || key == kb::kEnter) {
      form_values().lookup_search.clear();
      return rt::ui::kEndBrowse;
    }
    if (search_key(form_values().lookup_search, key)) answer = rt::ui::kRepaint;
  }
  // The text is padded to 67 so that a shorter text wipes the tail of the one shown before.
  con::say(42, 10, "Nome:" + rt::pad_right(form_values().lookup_search, 67));
  return answer;
}

bool FVERTAB(const kb::HotKeyCall&) {
  rt::Frame frame("FVERTAB");
  const int area = db::area();
  const std::string color = con::color();
  std::vector<std::pair<int, kb::HotKey>> suspended;
  for (int k : kSuspended) {
    suspended.emplace_back(k, kb::get_key(k));
    kb::clear_key(k);
  }
  const std::string name = rt::forms::readvar();
  const std::string table = table_of(name);
  if (!table.empty()) {
    db::select(table);
    // The second order controls, so typed text is sought in it.
    db::set_order(2);
    db::go_top();
    const std::string screen = whole_screen();
    bool chosen = false;
    if (table == "UNI") {
      SOMBRA(7, 10, 40, 77);
      chosen =
          look_up(8, 11, 39, 76, {{"                  Unidade                        CNES        ", [] {
                                     return rt::upper(db::str("UPS_NMFN") + rt::blanks(8) + "\xB3" + rt::blanks(8) +
                                                      rt::pic::format(db::str("UPS_ID"), "@R 999.999-9"));
                                   }}});
    } else {
      const std::string competence = run().WDATREF;
      // The competence is captured by value. Rows whose PA_ID ends in "000", or whose competence
      // differs, stay hidden until clear_filter below.
      db::set_filter([competence] {
        const std::string id = field("PA_ID");
        return (id.size() < 3 || id.substr(id.size() - 3) != "000") && field("PA_CMP") == competence;
      });
      db::go_top();
      SOMBRA(7, 6, 40, 77);
      chosen = look_up(
          8, 7, 39, 76,
          {{"Nome", [] { return rt::upper(rt::pad_right(db::str("PA_DC"), 50)); }},
           {"Código"_cp, [] { return rt::pic::format(field("PA_ID") + field("PA_DV"), "@R 99.99.99.999-9"); }}});
    }
    con::set_color(color);
    put_whole_screen(screen);
    std::string* var = rt::forms::active_text_var();
    if (table == "UNI") {
      if (chosen && var) *var = field("UPS_ID");
      // Esc in the unit field blanks it to seven spaces instead of keeping the old code.
      if (!chosen && kb::last_key() == kb::kEsc && name == "WCODUNI" && var) *var = rt::blanks(7);
    } else {
      // Only a grid cell VCODPA[n] with n > 0 takes the chosen code: PA_ID and PA_DV padded to 10.
      if (chosen && var && rt::begins_with(name, "VCODPA") && item_of(name) > 0) {
        *var = rt::pad_right(field("PA_ID") + field("PA_DV"), 10);
      }
      db::clear_filter();
    }
  }
  db::select(area);
  for (auto& [k, hot] : suspended) kb::set_key(k, hot);
  return true;
}

bool VERTAB(const std::string& code) {
  rt::Frame frame("VERTAB");
  const int row = con::cursor_row();
  const int col = con::cursor_col();
  const int area = db::area();
  bool verdict = true;
  db::select("UNI");
  // The lock is held until unlock_all below, including while the browse is open.
  FLOCK_REDE();
  db::set_order(1);
  db::seek(code);
  if (!db::found()) {
    db::set_order(2);
    db::go_top();
    const std::string screen = whole_screen();
    SOMBRA(7, 2, 40, 77);
    verdict = look_up(8, 3, 39, 76,
                      {{"Nome", [] { return rt::upper(db::str("UPS_NMFN")); }},
                       {"Código"_cp, [] { return rt::pic::format(field("UPS_ID"), "@R 999.999-9"); }}});
    if (verdict) {
      if (std::string* var = rt::forms::active_text_var()) *var = field("UPS_ID");
    }
    con::set_color("w/bg+,,,,n/w");
    put_whole_screen(screen);
  }
  if (!db::eof()) {
    // The rest of the row is the unit line's: a shorter name must not keep
    // the tail of a longer one.
    const std::string line = field("UPS_NMFN") + " NH: " + db::str("UPS_NH");
    // The width is what is left of the row, at least 0. For example, 80 columns with the cursor at
    // column 30 gives 49.
    con::say(row, col + 1, rt::pad_right(line, static_cast<size_t>(std::max(0, con::cols() - col - 1))));
    // The size check keeps short or empty ids from matching somewhere inside the list.
    if (std::string(kStateManaged).find(field("UPS_ID").substr(0, 6)) != std::string::npos &&
        field("UPS_ID").size() >= 6) {
      MSG("Unidade com Programaçäo sob Gestäo Estadual."_cp);
      verdict = false;
    }
  }
  db::unlock_all();
  db::select(area);
  return verdict;
}

}  // namespace zmab

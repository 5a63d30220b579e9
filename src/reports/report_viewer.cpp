#include "reports/report_viewer.h"

#include <vector>

#include "base/dialogs.h"
#include "base/run_state.h"
#include "runtime/console/console.h"
#include "runtime/forms/picture.h"
#include "runtime/keyboard/keyboard.h"
#include "runtime/system/frames.h"
#include "runtime/system/fs.h"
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

// Row threshold of the indicator's label: below the mark until the mark
// reaches row 30, then above it until the mark comes back above row 13.

constexpr int kTop = 3;      // first row of the browse and of the indicator
constexpr int kBottom = 40;  // last row
constexpr char kUp = 24, kDown = 25, kMark = '\xB1';

}  // namespace

int DBPAG(int mode, int /*column*/) {
  rt::Frame frame("DBPAG");
  if (mode == rt::ui::kException && kb::last_key() == kb::kEsc) return rt::ui::kEndBrowse;
  const double total = static_cast<double>(db::reccount());
  const double n = total < 1 ? 0 : static_cast<double>(db::recno());
  // A file of one line (or none) has nowhere to scroll: the mark stands on
  // the first row and no arrow is shown.
  const bool scrolls = total > 1;
  double row = scrolls ? kTop + (kBottom - kTop) * (n - 1) / (total - 1) : kTop;
  if (row > 3 && row < 4) row = 4;
  const int r = static_cast<int>(row);
  const std::string color = con::color();
  con::set_color("w/y,,,,n/gr");
  con::clear(kTop, 0, kBottom, 0);
  con::clear(kTop, 79, kBottom, 79);
  for (int c : {0, 79}) {
    if (!scrolls) break;
    if (row > kTop && row < kBottom) {
      con::say(r - 1, c, std::string(1, kUp));
      con::say(r + 1, c, std::string(1, kDown));
    } else if (row == kTop) {
      con::say(kTop + 1, c, std::string(1, kDown));
    } else {
      con::say(kBottom - 1, c, std::string(1, kUp));
    }
  }
  int first;
  if (row >= kTop && row < form_values().WLIN) {
    form_values().WLIN = 30;
    first = r + 4;
  } else {
    form_values().WLIN = 13;
    first = r - 7;
  }
  static const char kLabel[] = "SETA";
  for (int i = 0; i < 4; ++i)
    for (int c : {0, 79}) con::say(first + i, c, std::string(1, kLabel[i]));
  for (int c : {0, 79}) con::say(r, c, std::string(1, kMark));
  con::set_color(color);
  con::say(42, 30, "Linha: " + rt::pic::format(n, "@E 999,999") + " de " + rt::pic::format(total, "@E 999,999"));
  return rt::ui::kGoOn;
}

void TELA(const std::string& file) {
  rt::Frame frame("TELA");
  db::close_all();
  const std::string report = "arquivos\\" + file;
  if (!rt::fs::exists(report)) {
    MSG("Arquivo "_cp + report + " näo encontrado."_cp);
    return;
  }
  // The two tables have fixed names in the installation folder: while
  // another station views a report they are its, and replacing them would
  // pull its table from under it. The report file itself is written.
  if (db::in_use("ARQ_STRU") || db::in_use("arqtel")) {
    MSG("Tela em uso por outra estaçäo. Veja "_cp + report + ".");
    return;
  }
  db::create(
      "ARQ_STRU",
      {{"FIELD_NAME", 'C', 10, 0}, {"FIELD_TYPE", 'C', 1, 0}, {"FIELD_LEN", 'N', 3, 0}, {"FIELD_DEC", 'N', 3, 0}});
  db::select(1);
  db::use("ARQ_STRU", "ARQ_STRU", false);
  if (!db::used()) {
    MSG("Tela em uso por outra estaçäo. Veja "_cp + report + ".");
    return;
  }
  for (int i = 1; i <= 5; ++i) {
    db::append_blank();
    db::put_str("FIELD_NAME", "LI_NHA" + std::to_string(i));
    db::put_str("FIELD_TYPE", "C");
    db::put_num("FIELD_LEN", 77);
    db::put_num("FIELD_DEC", 0);
  }
  db::close();
  db::create_from("arqtel", "ARQ_STRU");
  db::use("arqtel", "ARQTEL", false);
  if (!db::used()) {
    MSG("Tela em uso por outra estaçäo. Veja "_cp + report + ".");
    return;
  }
  db::append_from_text(report);
  db::go_top();
  const std::string color = con::color();
  con::set_color("b/w,r/w,bg,,b/w");
  form_values().WLIN = 30;
  std::vector<rt::ui::BrowseColumn> columns;
  for (int i = 1; i <= 5; ++i) {
    const std::string name = "LI_NHA" + std::to_string(i);
    columns.push_back({"", [name] { return db::str(name); }});
  }
  rt::ui::BrowseLook look;
  look.headings = false;
  look.heading_line.clear();
  look.column_line.clear();
  rt::ui::TableRows rows;
  rt::ui::browse(kTop, 1, kBottom, 78, columns, DBPAG, rows, look);
  con::set_color(color);
  db::close_all();
}

}  // namespace zmab

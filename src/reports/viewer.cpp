/*
 * Shows a report file from arquivos in a browse, with a scroll indicator in columns 0 and 79. TELA
 * builds the table arqtel with five 77-character fields from the structure table ARQ_STRU, loads
 * the text file into it and browses it with DBPAG as the callback. On each call DBPAG redraws the
 * mark, the arrows and the SETA label from the current record number. WLIN is the state the two
 * share.
 */
#include "reports/viewer.h"

#include <cmath>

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
#include "shell/dialogs.h"

namespace zmab {
namespace con = rt::con;
namespace db = rt::db;
namespace kb = rt::kb;

namespace {
// Row threshold for the label: 30 while it sits below the mark, 13 while above.
double WLIN = 30;
}

int DBPAG(int mode, int /*column*/) {
  if (mode == rt::ui::kException && kb::last_key() == kb::kEsc) return rt::ui::kEndBrowse;
  const double n = static_cast<double>(db::recno());
  const double total = static_cast<double>(db::reccount());
  // A file of one line has its mark on the first row.
  double row = total > 1 ? 3 + 37 * (n - 1) / (total - 1) : 3;
  // Only the first record stays on row 3: with 100 records, record 2 gives 3.37 and is moved to 4,
  // so its up arrow fits on row 3.
  if (row > 3 && row < 4) row = 4;
  const int r = static_cast<int>(row);
  const std::string color = con::color();
  con::set_color("w/y,,,,n/gr");
  con::clear(3, 0, 40, 0);
  con::clear(3, 79, 40, 79);
  for (int c : {0, 79}) {
    if (row > 3 && row < 40) {
      con::say(r - 1, c, "\x18");
      con::say(r + 1, c, "\x19");
    } else if (row == 3) {
      con::say(4, c, "\x19");
    } else {
      con::say(39, c, "\x18");
    }
  }
  int first;
  // The label sits below the mark until the mark reaches row 30, then above it until the mark
  // falls back below row 13, so it does not jump from side to side at each step.
  if (row >= 3 && row < WLIN) {
    WLIN = 30;
    first = r + 4;
  } else {
    WLIN = 13;
    first = r - 7;
  }
  const char* label = "SETA";
  for (int i = 0; i < 4; ++i)
    for (int c : {0, 79}) con::say(first + i, c, std::string(1, label[i]));
  for (int c : {0, 79}) con::say(r, c, "\xB1");
  con::set_color(color);
  con::say(42, 30,
           "Linha: " + rt::pic::format(n, "@E 999,999") + " de " + rt::pic::format(total, "@E 999,999"));
  return rt::ui::kGoOn;
}

void TELA(const std::string& file) {
  rt::Frame frame("TELA");
  db::close_all();
  db::create("ARQ_STRU", {{"FIELD_NAME", 'C', 10, 0}, {"FIELD_TYPE", 'C', 1, 0}, {"FIELD_LEN", 'N', 3, 0},
                          {"FIELD_DEC", 'N', 3, 0}});
  db::select(1);
  db::use("ARQ_STRU", "ARQ_STRU", false);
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
    MSG(rt::cp("Relatório em uso por outra estaçäo: tente de novo."));
    return;
  }
  db::append_from_text("arquivos\\" + file);
  db::go_top();
  const std::string color = con::color();
  con::set_color("b/w,r/w,bg,,b/w");
  // Each viewing starts with the label below the mark.
  WLIN = 30;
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
  rt::ui::browse(3, 1, 40, 78, columns, DBPAG, rows, look);
  con::set_color(color);
  // Only arqtel, the selected table, is closed here.
  db::close();
}

}  // namespace zmab

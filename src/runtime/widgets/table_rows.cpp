#include "runtime/widgets/table_rows.h"

#include "runtime/table/db.h"

namespace rt::ui {

TableRows::TableRows() : area_(db::area()) {}

// Routines run from the browse (hot keys, the user routine) may select other
// work areas; every move starts by selecting the browsed one again.
void TableRows::select_area() {
  if (db::area() != area_) db::select(area_);
}

void TableRows::go_top() {
  select_area();
  db::go_top();
}

void TableRows::go_bottom() {
  select_area();
  db::go_bottom();
}

long TableRows::skip(long n) {
  select_area();
  if (db::eof()) return 0;
  long moved = 0;
  while (moved < n) {
    db::skip(1);
    if (db::eof()) {
      db::skip(-1);
      break;
    }
    ++moved;
  }
  while (moved > n) {
    db::skip(-1);
    if (db::bof()) break;
    --moved;
  }
  return moved;
}

bool TableRows::at_end() {
  select_area();
  return db::eof();
}

long TableRows::position() {
  select_area();
  return db::recno();
}

void TableRows::go_to(long position) {
  select_area();
  db::go_to(position);
}

}  // namespace rt::ui

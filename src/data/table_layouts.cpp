/*
 * Builds once, on first call, the column layouts of the tables the program creates: the eleven
 * programme-row columns with type, width and decimals, and the month tables' layout as that list
 * followed by five audit columns.
 */
#include "data/table_layouts.h"

#include "data/programme_row.h"

namespace zmab {

const std::vector<rt::db::FieldLayout>& programme_row_fields() {
  static const std::vector<rt::db::FieldLayout> fields = {
      {field_name(Ipu::kUid), 'C', 7, 0}, {field_name(Ipu::kNh), 'C', 2, 0},     {field_name(Ipu::kNapu), 'C', 1, 0},
      {field_name(Ipu::kPa), 'C', 9, 0},  {field_name(Ipu::kTpfin), 'C', 1, 0},  {field_name(Ipu::kCmp), 'C', 6, 0},
      {field_name(Ipu::kVu), 'N', 12, 2}, {field_name(Ipu::kQt), 'N', 8, 0},     {field_name(Ipu::kVl), 'N', 12, 2},
      {field_name(Ipu::kMvm), 'C', 6, 0}, {field_name(Ipu::kMabmag), 'C', 1, 0},
  };
  return fields;
}

const std::vector<rt::db::FieldLayout>& month_table_fields() {
  static const std::vector<rt::db::FieldLayout> fields = [] {
    // Copying the programme row first keeps the shared columns in the same order and widths in
    // both layouts.
    std::vector<rt::db::FieldLayout> f = programme_row_fields();
    f.push_back({"DATINC", 'D', 8, 0});
    f.push_back({"DATALT", 'D', 8, 0});
    f.push_back({"DATEXC", 'D', 8, 0});
    f.push_back({"NMEUSU", 'C', 20, 0});
    f.push_back({"VERSAO", 'C', 8, 0});
    return f;
  }();
  return fields;
}

}  // namespace zmab

#include "data/table_layouts.h"

namespace zmab {

const std::vector<rt::db::FieldSpec>& programme_row_fields() {
  static const std::vector<rt::db::FieldSpec> fields = {
      {"IPU_UID", 'C', 7, 0},  {"IPU_NH", 'C', 2, 0},    {"IPU_NAPU", 'C', 1, 0},  {"IPU_PA", 'C', 9, 0},
      {"IPU_TPFIN", 'C', 1, 0}, {"IPU_CMP", 'C', 6, 0},  {"IPU_VU_O", 'N', 12, 2}, {"IPU_QT_O", 'N', 8, 0},
      {"IPU_VL_O", 'N', 12, 2}, {"IPU_MVM", 'C', 6, 0},  {"IPU_MABMAG", 'C', 1, 0},
  };
  return fields;
}

const std::vector<rt::db::FieldSpec>& month_table_fields() {
  static const std::vector<rt::db::FieldSpec> fields = [] {
    std::vector<rt::db::FieldSpec> f = programme_row_fields();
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

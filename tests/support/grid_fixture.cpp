/*
 * Sets up entry-screen tests: adds procedures to the installation's model and rewrites its
 * procedure tables. It also appends month-table rows, or reads them back, through rt::db. Each
 * table function closes every open table before and after its work, so no work area stays open for
 * the test.
 */
#include "support/grid_fixture.h"

#include "base/procedure_code.h"
#include "entry/code_check.h"
#include "install/schema.h"
#include "runtime/table/db.h"
#include "runtime/text/strings.h"

namespace scn {

// The tenth character is the number CALDIGPRC computes from the code's numeric value.
std::string cell_of(const std::string& code9) { return code9 + std::to_string(zmab::CALDIGPRC(rt::text_value(code9))); }

std::vector<std::string> add_free_procedures(TestInstallation& inst, int n, const std::string& financing) {
  std::vector<std::string> cells;
  for (int i = 1; i <= n; ++i) {
    // Subgroup 0399, forms 01 to 99: codes nobody else uses.
    const std::string code = "0399" + rt::zero_pad((i - 1) / 99 + 1, 2) + rt::zero_pad((i - 1) % 99 + 1, 3);
    inst.model.add_procedure(code, "PROCEDIMENTO LIVRE " + std::to_string(i), financing, "1", 2.5);
    cells.push_back(cell_of(code));
  }
  // Both tables are written once, after all n procedures are in the model.
  inst.rewrite(install::TableId::kPa);
  inst.rewrite(install::TableId::kVpa);
  return cells;
}

void add_month_rows(const std::string& table, const std::vector<MonthRow>& rows) {
  rt::db::close_all();
  rt::db::use(table, "", false);
  for (const auto& r : rows) {
    rt::db::append_blank();
    rt::db::put_str("IPU_UID", r.unit);
    rt::db::put_str("IPU_PA", r.code);
    // Every row gets competence 202304 and IPU_NAPU "2", whatever the table's month.
    rt::db::put_str("IPU_CMP", "202304");
    rt::db::put_str("IPU_TPFIN", r.type);
    rt::db::put_num("IPU_QT_O", r.quantity);
    rt::db::put_num("IPU_VL_O", r.value);
    rt::db::put_str("IPU_NAPU", "2");
  }
  rt::db::close_all();
}

std::vector<StoredRow> read_month_table(const std::string& table) {
  rt::db::close_all();
  rt::db::use(table, "", false);
  std::vector<StoredRow> out;
  // Records are numbered from 1 to reccount, and deleted ones are read with their flag.
  for (long r = 1; r <= rt::db::reccount(); ++r) {
    rt::db::go_to(r);
    out.push_back({r, rt::db::deleted(), rt::db::str("IPU_UID"), rt::db::str("IPU_PA"), rt::db::str("IPU_TPFIN"),
                   rt::db::str("IPU_NAPU"), rt::db::str("IPU_MVM"), rt::db::str("IPU_MABMAG"),
                   rt::rtrim(rt::db::str("NMEUSU")), rt::db::str("VERSAO"), rt::db::num("IPU_VU_O"),
                   rt::db::num("IPU_QT_O"), rt::db::num("IPU_VL_O"), rt::db::date("DATINC").dbf(),
                   rt::db::date("DATALT").dbf(), rt::db::date("DATEXC").dbf()});
  }
  rt::db::close_all();
  return out;
}

}  // namespace scn

// The layouts of the tables the program creates itself.
#pragma once

#include <vector>

#include "runtime/table/db.h"

namespace zmab {

// The programme row: the scratch tables KELTIPU and MUNIPU.
const std::vector<rt::db::FieldLayout>& programme_row_fields();
// The month tables MAB<mmyy>, FEC<mmyy> and TOT<mmyy>: the programme
// row and the audit fields.
const std::vector<rt::db::FieldLayout>& month_table_fields();

}  // namespace zmab

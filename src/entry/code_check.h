// The validation of a procedure code typed into a grid cell.
#pragma once

namespace zmab {

// The code of the cell being edited may stand (writes its description).
bool HCRIPRC();
// The cell may be left in the direction of the last key.
bool FSAIGET();

}  // namespace zmab

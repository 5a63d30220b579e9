// The validation of a procedure code typed into a grid cell.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zmab {

// The code of the cell being edited may stand (writes its description).
bool HCRIPRC();
// The cell may be left in the direction of the last key.
bool FSAIGET();

// The management rules: the message that refuses a procedure the unit may
// not programme under the installation's management condition (SS_CONDIC)
// and the procedure's complexity, or nothing when it may.
std::optional<std::string> management_refusal(std::string_view code, std::string_view unit,
                                              const std::string& management, char complexity);

}  // namespace zmab

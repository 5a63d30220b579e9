// Bytes of printer output made readable for test failures.
#pragma once

#include <string>

namespace scn {

// Control bytes made visible (<CR>, <LF>, <FF>, <1B> ...) so a failing
// comparison shows where they are; with break_lines each <LF> also ends a
// line of the message.
std::string visible(const std::string& bytes, bool break_lines = false);

}  // namespace scn

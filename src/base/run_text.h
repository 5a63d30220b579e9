// Text evaluated at run time: "&name" replaced by the value of a run-wide
// variable ("MAB&wmesano" names the month table MAB<mmyy> of the
// competence; in "arquivos\rel&wtipcad..doc" the first "." ends the name).
#pragma once

#include <string>
#include <string_view>

namespace zmab {

std::string expand(std::string_view text);

}  // namespace zmab

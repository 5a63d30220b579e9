/*
 * Steps a six-digit competence back one month using integer arithmetic, then zero-pads it again.
 */
#include "base/competence.h"

#include <cstdlib>

#include "runtime/text/strings.h"

namespace zmab {

std::string previous_competence(const std::string& competence) {
  int year = std::atoi(competence.substr(0, 4).c_str());
  int month = std::atoi(competence.substr(4, 2).c_str());
  // "202301" gives month 0, so the result is "202212".
  if (--month == 0) {
    month = 12;
    --year;
  }
  return rt::zero_pad(year, 4) + rt::zero_pad(month, 2);
}

}  // namespace zmab

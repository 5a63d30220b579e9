// Competences: a month written as six digits, year then month ("202304").
#pragma once

#include <string>

namespace zmab {

// The month before a competence; January gives December of the year before.
std::string previous_competence(const std::string& competence);

}  // namespace zmab

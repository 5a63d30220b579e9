// Report 100 (the changes typed in this program, host quantity before and
// after) and report 200 (the complete merged programme per unit).
#pragma once

#include <string>

namespace zmab {

void REL100(const std::string& number);
void CAB100();
void REL200(const std::string& number);
void CAB200();

}  // namespace zmab

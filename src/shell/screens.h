// The screens the menu bar calls.
#pragma once

#include <string>

namespace zmab {

void DIGMAB();                          // programme entry
void DIGFEC();                          // elective-surgery entry
void REL100(const std::string& number); // report 100: the changes
void REL200(const std::string& number); // report 200: the complete programme
void EXPVUR();                          // export into the host programme table
bool CADUSU();                          // user registry

}  // namespace zmab

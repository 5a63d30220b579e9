// The user registry: users listed, searched, added, changed and deleted.
#pragma once

#include <string>

namespace zmab {

bool CADUSU();
int DBTABUSU(int mode, int column);
bool FNMEUSO();
bool CALDIGCPF(const std::string& cpf);

// The check digits of a CPF's first nine digits (blanks count as 0).
std::string cpf_check_digits(const std::string& first_ten_or_nine);

}  // namespace zmab

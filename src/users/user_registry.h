// The user registry: users listed, searched, added, changed and deleted.
#pragma once

#include <string>

namespace zmab {

// The registry screen (utility menu, "Usuário/Senha"): a browse of the users
// table in name order; Enter changes the highlighted user, Ins adds one, Del
// deletes one, typed letters search by full name. Always true.
bool CADUSU();
// User routine of the registry's browse.
int DBTABUSU(int mode, int column);
// Valid-condition of the form's user-name field.
bool FNMEUSO();
// Valid-condition of the form's CPF field: check digits and uniqueness.
bool CALDIGCPF(const std::string& cpf);

// The check digits of a CPF's first nine digits (blanks count as 0).
std::string cpf_check_digits(const std::string& digits);

}  // namespace zmab

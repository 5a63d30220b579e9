// The login of a run.
#pragma once

#include <string>

namespace zmab {

// The login dialog: user name, blind password, check against the users
// table, then the gate on usucfg. False when left with Esc before anyone
// logged in during the run.
bool ACESSO();

// The blind password entry of the login (row 34, column 33). Returns false
// when left with Esc; the typed password (capitals, digits, blanks) in pw.
bool read_login_password(std::string& pw);

}  // namespace zmab

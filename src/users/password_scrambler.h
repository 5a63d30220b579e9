// CODIGO: the keyless password scrambler.
//
// A typed password is turned into the 7 characters that the users table
// keeps (SNHUSU); the login scrambles what is typed and compares. There is no
// key: equal passwords give equal texts on every installation.
#pragma once

#include <string>
#include <string_view>

namespace zmab {

// expressao: the text, padded with blanks to 7 characters, of which only the
// first 7 count. acao: "C" scrambles; "D" runs the reverse arithmetic (no
// screen uses it). The result is always 7 characters; any other action gives
// the padded text back unchanged.
std::string CODIGO(std::string_view expressao, std::string_view acao);

}  // namespace zmab

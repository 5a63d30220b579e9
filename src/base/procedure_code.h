// Procedure codes: nine digits and a check digit.
#pragma once

namespace zmab {

// Check digit of a nine-digit procedure number: the digits weighed 2 to 10
// from the rightmost, 11 - (sum mod 11), and 0 when that gives 10 or 11.
int CALDIGPRC(double number);

}  // namespace zmab

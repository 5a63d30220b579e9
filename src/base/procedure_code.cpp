/*
 * Computes the mod-11 check digit of a procedure number.
 */
#include "base/procedure_code.h"

#include <cmath>

#include "runtime/system/frames.h"

namespace zmab {

int CALDIGPRC(double number) {
  rt::Frame frame("CALDIGPRC");
  long long n = std::llround(std::fabs(number)) % 1000000000LL;
  int sum = 0;
  for (int weight = 2; weight <= 10; ++weight) {
    sum += static_cast<int>(n % 10) * weight;
    n /= 10;
  }
  // For 123456789 the weighted sum is 210, and 210 mod 11 is 1, giving 10, so the digit is 0.
  int digit = 11 - sum % 11;
  return digit >= 10 ? 0 : digit;
}

}  // namespace zmab

#include "users/password_scrambler.h"

#include <array>
#include <cstdint>

#include "runtime/system/frames.h"

namespace zmab {
namespace {

constexpr size_t kWidth = 7;

// num / den rounded to the nearest whole number, halves away from zero, in
// integers: the scrambler's fractions are thirds, fifths and halves, and
// doubles would only add doubt about the halves.
int64_t round_div(int64_t num, int64_t den) {
  if (den < 0) num = -num, den = -den;
  if (num >= 0) return (2 * num + den) / (2 * den);
  return -((2 * -num + den) / (2 * den));
}

char byte_of(int64_t code) { return static_cast<char>(static_cast<uint8_t>(((code % 256) + 256) % 256)); }

}  // namespace

std::string CODIGO(std::string_view expressao, std::string_view acao) {
  rt::Frame frame("CODIGO");
  std::string text(expressao.substr(0, kWidth));
  text.resize(kWidth, ' ');
  std::array<int64_t, kWidth> p{};
  for (size_t i = 0; i < kWidth; ++i) p[i] = static_cast<uint8_t>(text[i]);

  std::string out(kWidth, ' ');
  if (acao == "C") {
    // Each code leans on the unreduced code before it, so the chain carries
    // the whole password forward.
    int64_t s = round_div(p[0] * 5 + 18, 3);  // p1 / 3 x 5 + 6
    out[0] = byte_of(s);
    for (size_t i = 1; i < kWidth; ++i) {
      s = p[i] + round_div(s, 2);
      out[i] = byte_of(s);
    }
    return out;
  }
  if (acao == "D") {
    // The reverse works over the codes as given (already reduced).
    out[0] = byte_of(round_div((p[0] - 6) * 3, 5));
    for (size_t i = 1; i < kWidth; ++i) out[i] = byte_of(p[i] - round_div(p[i - 1], 2));
    return out;
  }
  return text;
}

}  // namespace zmab

/*
 * Turns raw printer bytes into readable text: CR, LF and FF get names, and any other byte outside
 * printable ASCII becomes two hex digits in angle brackets.
 */
#include "support/bytes.h"

#include <cstdio>

namespace scn {

std::string visible(const std::string& bytes, bool break_lines) {
  std::string out;
  for (unsigned char c : bytes) {
    switch (c) {
      case '\r': out += "<CR>"; break;
      case '\n': out += break_lines ? "<LF>\n" : "<LF>"; break;
      case '\f': out += "<FF>"; break;
      default:
        // DEL (0x7F) and every byte above it count as unprintable too, so 0xC3 shows as <C3>.
        if (c < 0x20 || c >= 0x7F) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "<%02X>", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

}  // namespace scn

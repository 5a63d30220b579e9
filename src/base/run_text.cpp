/*
 * Expands "&NAME" in a text to the value of one of four run variables; any other name is written
 * back as "&" followed by its uppercased name.
 */
#include "base/run_text.h"

#include "base/run_state.h"
#include "runtime/text/strings.h"

namespace zmab {
namespace {

bool name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Only the variables the program names in its texts.
std::string value_of(const std::string& name) {
  RunState& w = run();
  if (name == "WMESANO") return w.WMESANO;
  if (name == "WANO") return w.WANO;
  if (name == "WTIPCAD") return w.WTIPCAD;
  if (name == "WDATREF") return w.WDATREF;
  return "&" + name;
}

}  // namespace

std::string expand(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      out.push_back(text[i]);
      continue;
    }
    size_t j = i + 1;
    while (j < text.size() && name_char(text[j])) ++j;
    // An "&" with no name character after it stays as it is.
    if (j == i + 1) {
      out.push_back('&');
      continue;
    }
    out += value_of(rt::upper(text.substr(i + 1, j - i - 1)));
    // A dot right after the name ends it and is dropped: "T&WANO.X", with WANO "23", gives "T23X".
    if (j < text.size() && text[j] == '.') ++j;
    i = j - 1;
  }
  return out;
}

}  // namespace zmab

/*
 * Keeps the platform's table of named value functions under upper-cased names, so every lookup
 * ignores case. An empty function passed to define removes the name.
 */
#include "runtime/system/vars.h"

#include <cmath>
#include <cstdio>

#include "runtime/platform.h"
#include "runtime/text/strings.h"

namespace rt::vars {
namespace {
Names& table() { return platform().names; }
}  // namespace

void define(std::string_view name, ValueFn fn) {
  if (!fn) {
    undefine(name);
    return;
  }
  table()[upper(name)] = std::move(fn);
}

void undefine(std::string_view name) {
  auto it = table().find(upper(name));
  if (it != table().end()) table().erase(it);
}

std::optional<std::string> value(std::string_view name) {
  auto it = table().find(upper(name));
  if (it == table().end()) return std::nullopt;
  return it->second();
}

void reset() { table().clear(); }

std::string show_number(double n, int decimals) {
  char buf[64];
  int width = decimals > 0 ? 10 + 1 + decimals : 10;
  // show_number(3.5, 2) pads "3.50" on the left to 13 characters, 10 for the digits plus the point
  // and the two decimals.
  std::snprintf(buf, sizeof buf, "%*.*f", width, decimals, n);
  return buf;
}

}  // namespace rt::vars

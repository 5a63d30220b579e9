// Run-wide variables that routines look up by name at run time.
//
// The program refers to a few of its variables by name: the help footer
// shows "the value of the variable being edited", and hot keys receive that
// name. Only the variables that may be named this way are registered here,
// each with a function that gives its value as the console shows it.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace rt::vars {

using ValueFn = std::function<std::string()>;
// The registered names, upper case, with their value functions.
using Names = std::map<std::string, ValueFn, std::less<>>;

// Register (or replace) a variable's value function under its upper-case
// name; an empty function removes it.
void define(std::string_view name, ValueFn fn);
void undefine(std::string_view name);
// The value of a registered variable as the console shows it.
std::optional<std::string> value(std::string_view name);
void reset();

// How the console shows values: text unchanged, numbers right-aligned in
// their display width (10 digits and the decimals), dates as dd/mm/yy.
std::string show_number(double n, int decimals = 0);

}  // namespace rt::vars

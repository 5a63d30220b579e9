// The state of an entry screen while it runs: the unit being entered and
// the five arrays of the paged grid (items 1 to 300).
#pragma once

#include <array>
#include <string>

namespace zmab {

constexpr int kItems = 300;

struct Grid {
  std::string WCODUNI = std::string(7, ' ');  // the unit being entered
  std::string WCOLOR;                         // the grid's colour string
  int WPRI = 1;                               // first item of the current page
  int WQTDPGN = 0;                            // typed pages shown in the page line
  // Index 0 is unused: items are numbered from 1 as the field names say.
  std::array<std::string, kItems + 1> VCODPA;  // code cell: 9 digits + check digit
  std::array<std::string, kItems + 1> VANTPA;  // stored code: the row's key in the month table
  std::array<double, kItems + 1> VQTDPRG{};    // quantity cell
  std::array<double, kItems + 1> VANTPRG{};    // stored quantity
  std::array<double, kItems + 1> VVALPRG{};    // value: quantity x unit value

  void empty_items();
};

// The grid of the run (base/run_state.h owns it).
Grid& grid();

// The item number in the name of a grid cell ("VCODPA[7]" -> 7); 0 when
// the name has none.
int item_number(const std::string& field_name);

}  // namespace zmab

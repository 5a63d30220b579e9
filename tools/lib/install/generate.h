// Installations at a scale, made from a seed: the same seed gives the same
// installation.
//
// Every scale has the competence "202304" (s_ctr "202304", "1AAAA"), the
// three users of base_installation(), the procedures whose codes the
// program's rules name (catalogue specials(): the six elective codes, the
// state-managed forms 021201, 021202, 030601, 030602, 050101, subgroups
// 0601-0604, 080301007/008/013/014, group "40", consultations 030101006 and
// 030101007, every financing code 01 to 07 and complexity 0 to 3), the
// capital's unit (526013-) and the three state-managed units (518204-,
// 533916-, 547802-).
//
//   test   the fixtures of fixtures.h plus one generated procedure per
//          subgroup; programme rows for 202303 and 202304 (about 150);
//          SS_CONDIC blank (no complexity test); builds in milliseconds.
//          Two procedures with a financing code the program cannot use
//          (blank PA_CTF, "09") exist only here, without programme rows.
//   demo   the capital Quelvaria: 40 units, 1,500 procedures per competence
//          (202303, 202304), about 20,000 programme rows; SS_CONDIC "EP";
//          quantities kept so that the municipality's values fit the
//          screens' totals (at most half of each picture).
//   state  the state secretariat of Tarvo: 2,000 units, 5,000 procedures per
//          competence over 12 competences (202205-202304), about 1,000,000
//          programme rows; SS_CONDIC "EP".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model.h"

namespace install {

enum class Scale { kTest, kDemo, kState };

std::optional<Scale> parse_scale(std::string_view name);
const char* scale_name(Scale s);

struct ScaleParams {
  int units = 0;                         // all units, the four special ones included
  int procedures = 0;                    // per competence, group rows not counted
  std::vector<std::string> competences;  // of s_pa, s_vpa, s_ipu, s_srv, s_emu (oldest first)
  long programme_rows = 0;               // s_ipu, about
  std::string condic;                    // SS_CONDIC
  // The municipality's value of the latest competence, in reais, stays at
  // most at these (0: as drawn): the whole programme (the financing panel's
  // total, above each of its lines) and each subgroup (the subgroup lists).
  // Quantities are scaled down to fit, the random draws left as they were.
  double programme_value_cap = 0;
  double subgroup_value_cap = 0;
};
ScaleParams params(Scale s);

Installation generate(Scale scale, uint64_t seed = 1);
Installation generate(const ScaleParams& p, uint64_t seed, bool test_fixtures = false);

}  // namespace install

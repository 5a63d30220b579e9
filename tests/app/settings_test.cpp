/*
 * Tests zmab::read_settings, which builds MachineSettings from a lookup callback given in place of
 * the process environment. The defaults are: no drive root, no free space, an empty lpt1 and term,
 * and escape_ms of 150.
 */
#include "app/settings.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

zmab::MachineSettings from(const std::map<std::string, std::string>& environment) {
  // Adapts a map to the callback; a name the map lacks yields nullptr, the same as an unset
  // variable.
  return zmab::read_settings([&](const char* name) -> const char* {
    auto it = environment.find(name);
    return it == environment.end() ? nullptr : it->second.c_str();
  });
}

TEST(MachineSettings, ReadFromTheEnvironmentOrLeftAtTheirDefaults) {
  const zmab::MachineSettings none = from({});
  EXPECT_FALSE(none.drive_root);
  EXPECT_FALSE(none.free_space);
  EXPECT_EQ(none.lpt1, "");
  EXPECT_EQ(none.escape_ms, 150);
  EXPECT_EQ(none.term, "");

  const zmab::MachineSettings all = from({{"ZMAB_DRIVE_ROOT", "/srv/c"},
                                          {"ZMAB_FREE_SPACE", "1000"},
                                          {"ZMAB_LPT1", "|lp -d sala2"},
                                          {"ESCDELAY", "25"},
                                          {"TERM", "tmux-256color"}});
  EXPECT_EQ(all.drive_root.value_or(""), "/srv/c");
  EXPECT_EQ(all.free_space.value_or(0), 1000u);
  EXPECT_EQ(all.lpt1, "|lp -d sala2");
  EXPECT_EQ(all.escape_ms, 25);
  EXPECT_EQ(all.term, "tmux-256color");
}

// Each case sets one variable to an empty, suffixed, negative or out-of-range value. In every case
// drive_root, free_space and escape_ms must all stay at their defaults.
TEST(MachineSettings, EmptyOrMalformedValuesKeepTheDefaults) {
  struct Case {
    const char* name;
    const char* value;
  } cases[] = {
      {"ZMAB_DRIVE_ROOT", ""}, {"ZMAB_FREE_SPACE", ""},  {"ZMAB_FREE_SPACE", "12GB"}, {"ZMAB_FREE_SPACE", "-1"},
      {"ESCDELAY", "soon"},    {"ESCDELAY", "99999999"}, {"ESCDELAY", "-5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "=" + c.value);
    const zmab::MachineSettings s = from({{c.name, c.value}});
    EXPECT_FALSE(s.drive_root);
    EXPECT_FALSE(s.free_space);
    EXPECT_EQ(s.escape_ms, 150);
  }
}

}  // namespace

// The settings of this machine: read from the environment by main, once, and
// handed to the platform layer, which reads none itself.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "runtime/terminal/key_decoder.h"

namespace zmab {

struct MachineSettings {
  std::optional<std::string> drive_root;              // ZMAB_DRIVE_ROOT: the folder standing for the drive's root
  std::optional<uint64_t> free_space;                 // ZMAB_FREE_SPACE: bytes the drive is taken to have free
  std::string lpt1;                                   // ZMAB_LPT1: where "LPT1" writes ("" : not ready)
  int escape_ms = rt::term::kDefaultEscapeTimeoutMs;  // ESCDELAY: how long a lone Esc waits for a sequence
  std::string term;                                   // TERM: the terminal's terminfo name
};

// The settings from an environment (a variable's value, or null when unset);
// empty and malformed values keep the defaults.
MachineSettings read_settings(const std::function<const char*(const char*)>& env);

// The file and printer settings handed to the platform layer.
void apply(const MachineSettings& settings);

}  // namespace zmab

/*
 * Builds MachineSettings from an environment lookup, keeping the defaults for unset, empty or
 * malformed values. It hands the drive and printer parts to the file and printer layers; the
 * escape delay and terminal name are left to the caller.
 */
#include "app/settings.h"

#include <cerrno>
#include <cstdlib>

#include "runtime/printer/printer.h"
#include "runtime/system/fs.h"

namespace zmab {

namespace {

// Only plain decimal digits pass. The first-character check rejects the signs and spaces strtoull
// would accept, errno catches overflow, and end catches trailing text, so "-1" and "50ms" both
// give nullopt.
std::optional<unsigned long long> whole_number(const char* text) {
  if (text == nullptr || *text < '0' || *text > '9') return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const unsigned long long v = std::strtoull(text, &end, 10);
  if (errno != 0 || *end != '\0') return std::nullopt;
  return v;
}

}  // namespace

MachineSettings read_settings(const std::function<const char*(const char*)>& env) {
  MachineSettings s;
  if (const char* root = env("ZMAB_DRIVE_ROOT"); root && *root) s.drive_root = root;
  if (const auto bytes = whole_number(env("ZMAB_FREE_SPACE"))) s.free_space = *bytes;
  // An empty value is kept here, unlike an empty root.
  if (const char* port = env("ZMAB_LPT1")) s.lpt1 = port;
  // A delay above 10000 ms keeps the default rather than being clipped.
  if (const auto ms = whole_number(env("ESCDELAY")); ms && *ms <= 10'000) s.escape_ms = static_cast<int>(*ms);
  if (const char* term = env("TERM")) s.term = term;
  return s;
}

void apply(const MachineSettings& settings) {
  rt::fs::set_drive_root(settings.drive_root);
  rt::fs::set_free_space(settings.free_space);
  rt::prn::set_lpt1(settings.lpt1);
}

}  // namespace zmab

// Fixed values of the release: what this build of the program expects of
// the host installation.
#pragma once

namespace zmab {

inline constexpr const char* kReleaseCompetence = "202304";
inline constexpr const char* kRequiredStatus = "1AAAA";
inline constexpr unsigned long long kFreeSpaceWarning = 12000000000ULL;

}  // namespace zmab

// The main procedure of a run: the start-up checks, the month work tables,
// the login, the reorganisation of every table, then the menu bar.
#pragma once

namespace zmab {

void ZMAB000();

// Fixed values of the release.
inline constexpr const char* kReleaseCompetence = "202304";
inline constexpr const char* kRequiredStatus = "1AAAA";
inline constexpr unsigned long long kFreeSpaceWarning = 12000000000ULL;

}  // namespace zmab

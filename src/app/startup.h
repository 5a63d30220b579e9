// The main procedure of a run: the start-up checks, the month work tables,
// the login, the reorganisation of every table, then the menu bar.
#pragma once

namespace zmab {

void ZMAB000();

}  // namespace zmab

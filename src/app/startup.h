// The main procedure of a run: the start-up checks, the month tables,
// the login, the reorganisation of every table, then the menu bar.
#pragma once

#include <functional>

namespace zmab {

void ZMAB000();
// A run as the program makes it: the procedure (ZMAB000) until the run ends,
// however it ends, then every table closed. The exit code.
int run_to_end(const std::function<void()>& procedure);

}  // namespace zmab

// Long work between two waits.
//
// The screen reaches the terminal whenever the program waits. Work that can
// run long without waiting (index builds, scans of large tables, the loops
// of the export and of the reports) calls busy() as it goes, so that what
// was drawn meanwhile reaches the terminal as well; a pause shows the screen
// before it sleeps. Whoever keeps the screen (the console) listens and
// decides whether anything is left to show; the table engine and the clock
// call without knowing who listens.
#pragma once

namespace rt {

// `waiting`: a pause begins, show what was drawn now; otherwise work goes
// on, show it once it has waited long enough.
using BusyListener = void (*)(bool waiting);

// nullptr: nobody listens. The thread that sets the listener is the one
// that keeps the screen: the index builds' other threads call busy() too,
// and for them it does nothing.
void set_busy_listener(BusyListener listener);

namespace detail {
inline BusyListener g_busy_listener = nullptr;
inline thread_local bool t_keeps_screen = false;
}  // namespace detail

// Work goes on. Called often: the listener returns at once when nothing is
// waiting to be shown.
inline void busy() {
  if (detail::g_busy_listener && detail::t_keeps_screen) detail::g_busy_listener(false);
}

// A pause begins: what was drawn must be seen while the program sleeps.
inline void before_pause() {
  if (detail::g_busy_listener && detail::t_keeps_screen) detail::g_busy_listener(true);
}

}  // namespace rt

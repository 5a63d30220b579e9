/*
 * Installs the busy listener and makes the calling thread the one that keeps the screen.
 */
#include "runtime/system/busy.h"

namespace rt {

void set_busy_listener(BusyListener listener) {
  detail::g_busy_listener = listener;
  detail::t_keeps_screen = true;
}

}  // namespace rt

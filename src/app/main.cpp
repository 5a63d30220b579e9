// zmab: the programme entry of the health units, started in the host
// system's installation folder (VUR).
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "app/settings.h"
#include "app/startup.h"
#include "base/error_handler.h"
#include "help/help.h"
#include "runtime/console/console.h"
#include "runtime/keyboard/keyboard.h"
#include "runtime/printer/printer.h"
#include "runtime/system/errors.h"
#include "runtime/terminal/live_terminal.h"

int main() {
  const zmab::MachineSettings settings = zmab::read_settings([](const char* name) { return std::getenv(name); });
  zmab::apply(settings);
  rt::term::LiveTerminalOptions options;
  options.escape_timeout_ms = settings.escape_ms;
  options.term = settings.term;
  std::unique_ptr<rt::term::LiveTerminal> live;
  try {
    live = std::make_unique<rt::term::LiveTerminal>(options);
  } catch (const std::runtime_error& refused) {
    // No terminal, or one the screens cannot be drawn on: said where the
    // user still sees it, before any screen.
    std::fprintf(stderr, "zmab: %s\n", refused.what());
    return 1;
  }
  rt::con::set_display(live.get());
  rt::kb::set_source(live.get());
  zmab::ERRORSYS();
  rt::kb::set_key(rt::kb::kF1, "HELP", zmab::HELP);
  const int code = zmab::run_to_end(zmab::ZMAB000);
  rt::prn::close();
  rt::kb::set_source(nullptr);
  rt::con::set_display(nullptr);
  live.reset();
  return code;
}

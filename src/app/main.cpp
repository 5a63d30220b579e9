// zmab: the programme entry of the health units, started in the host
// system's installation folder (VUR).
#include <cstdio>
#include <cstdlib>

#include "app/settings.h"
#include "app/startup.h"
#include "base/error_handler.h"
#include "help/help.h"
#include "runtime/console/console.h"
#include "runtime/keyboard/keyboard.h"
#include "runtime/printer/printer.h"
#include "runtime/system/errors.h"
#include "runtime/system/process.h"
#include "runtime/table/db.h"
#include "runtime/terminal/live_terminal.h"

int main() {
  const zmab::MachineSettings settings = zmab::read_settings([](const char* name) { return std::getenv(name); });
  zmab::apply(settings);
  rt::term::LiveTerminalOptions options;
  options.escape_timeout_ms = settings.escape_ms;
  options.term = settings.term;
  int code = 0;
  {
    rt::term::LiveTerminal terminal(options);
    rt::con::set_display(&terminal);
    rt::kb::set_source(&terminal);
    zmab::ERRORSYS();
    rt::kb::set_key(rt::kb::kF1, "HELP", zmab::HELP);
    try {
      zmab::ZMAB000();
    } catch (const rt::RunEnded& end) {
      code = end.code;
    }
    rt::db::close_all();
    rt::prn::close();
    rt::kb::set_source(nullptr);
    rt::con::set_display(nullptr);
  }
  return code;
}

#include "runtime/platform.h"

#include "runtime/table/db.h"

namespace rt {

namespace detail {
Platform the_platform;
}

void reset_platform(Keep keep) {
  // Tables first: closing one may still raise an error, for the handler in
  // force to answer.
  db::close_all();
  Platform& p = platform();
  p.printer.reset();
  p.forms = forms::Forms{};
  p.menu_hints = ui::MessageLine{};
  p.names.clear();
  if (keep == Keep::Setup) return;
  con::set_display(nullptr);
  p.screen = con::Console{};
  p.keyboard = kb::Keyboard{};
  p.clock = nullptr;
  p.drive_root.reset();
  p.free_space.reset();
  p.printer_port.clear();
  db::io::clear_fault_plan();
  p.error_handler = nullptr;
  p.call_stack.clear();
}

}  // namespace rt

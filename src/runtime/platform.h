// The platform's state, in one owner with one reset.
//
// Every area of the platform keeps what it holds in a member of Platform,
// of the area's own type, and reaches it through platform(). The members
// come in two kinds:
//   - what a run is given before it begins, by main() or by a test: where
//     the screen is shown and where keys come from, the clock, the machine's
//     settings (the drive's root, its free space, where LPT1 writes), the
//     faults a test plans for the files, the error handler and the hot keys
//     bound before the main procedure starts (ERRORSYS, F1 to the help), the
//     screen and the keys as the start-up notice left them, the routines
//     running;
//   - what the run builds as it goes: the printer's file, device and heads,
//     the form fields placed and the reads under way, the line of the menus'
//     hints, the names the help may ask the value of; and the open tables.
// reset_platform() starts a new run: the second kind goes, the first stays.
// reset_platform(Keep::Nothing) leaves the platform as the process started
// it: between one test and the next.
//
// Kept outside, on purpose:
//   - what the terminal's signal handlers read (terminal_guard.cpp,
//     tty_input.cpp), which may only be plain globals, and the live terminal
//     that the exit hook gives back however the process ends, whether or
//     not it is still the display (live_terminal.cpp);
//   - the hook of long work (system/busy.h), set with the display, which
//     every thread reads at every step of its work;
//   - the table engine's work areas and page caches, which the engine keeps
//     itself (the index builds share them between threads): a reset closes
//     every table.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runtime/console/console_state.h"
#include "runtime/forms/form_state.h"
#include "runtime/keyboard/keyboard_state.h"
#include "runtime/printer/printer_state.h"
#include "runtime/system/clock.h"
#include "runtime/system/errors.h"
#include "runtime/system/frames_state.h"
#include "runtime/system/vars.h"
#include "runtime/table/file_io.h"
#include "runtime/widgets/menu_state.h"

namespace rt {

struct Platform {
  // ---- Given before a run begins: a new run keeps these.
  con::Display* display = nullptr;        // where the screen is shown; none: nowhere
  con::Console screen;                    // the grid as drawn, its size, colours and cursor
  kb::Keyboard keyboard;                  // where keys come from, the keys queued, the last one, the hot keys
  Clock* clock = nullptr;                 // the clock in use; none: the real one
  std::optional<std::string> drive_root;  // the folder that stands for the drive's root; none: the mount point
  std::optional<uint64_t> free_space;     // what the program believes the drive has free; none: ask the drive
  std::string printer_port;               // where LPT1 writes: a path or "|command"; "": the printer is not ready
  db::io::FileFaults file_faults;         // the faults a test plans for the files
  ErrorHandler error_handler;             // the one handler of every run-time error; none: see raise_error()
  CallStack call_stack;                   // the routines running, innermost last

  // ---- Built by the run: a new run starts without them.
  prn::Printer printer;        // the printer file, the device, the heads
  forms::Forms forms;          // the fields placed and not yet read, the reads under way
  ui::MessageLine menu_hints;  // where light-bar menus write their prompts' hints
  vars::Names names;           // the run's variables the help may ask the value of

  Platform() = default;
  Platform(const Platform&) = delete;
  Platform& operator=(const Platform&) = delete;
};

namespace detail {
extern Platform the_platform;
}

// The one platform of the process.
inline Platform& platform() { return detail::the_platform; }

// What a reset of the platform leaves in place.
enum class Keep {
  Setup,    // what the run was given before it began (the first kind above)
  Nothing,  // nothing: the platform as the process started it
};

// Every table closed and the platform's state as a run starts with it;
// what stays is `keep`.
void reset_platform(Keep keep = Keep::Setup);

}  // namespace rt

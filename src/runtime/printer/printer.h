// The output device: the screen or the printer.
//
// Reports and the error file write through positioned writes (row, column,
// text). With the device on the screen they land on the console grid; with
// the device on the printer they go to the printer file, moving there by
// carriage returns, line feeds, blanks and form feeds exactly as a line
// printer is driven:
//   - same row, a column before the current one: CR, the column becomes 0;
//   - a row below: CR LF per row down;
//   - a row above: FF CR (a new page, row 0), then CR LF per row down;
//   - then blanks up to the column, then the text (the column advances).
// Only eject() sets the printer row and column back to 0; changing the
// printer file does not.
//
// With the device on the screen, devpos() and devout() write on the console
// grid in the standard colour (devout() goes on from where the last one
// ended) and the printer row and column stay as they are.
//
// The printer file is "LPT1" unless the program names a file. On this
// machine "LPT1" is what the setting ZMAB_LPT1 (environment) names: a file or
// device path, or "|command" to pipe each print job into a command; with no
// setting the printer is not ready and what is sent to it is lost. A print
// job starts with its first byte (a path is opened for appending, a command
// is started through the shell with its own output thrown away) and ends at
// the page eject, when another printer file is named, or at close(); how it
// went is kept until the next one starts (last_job()). Bytes go out exactly
// as given: code page 437, no line-end conversion.
#pragma once

#include <string>
#include <string_view>

namespace rt::prn {

enum class Device { Screen, Printer };

void set_device(Device d);
Device device();

// Name the printer file ("" : back to "LPT1"). A named file is resolved as
// the program names files (rt::fs::resolve) and created anew (replaced); the
// previous printer file is closed. Going back to "LPT1" while it is already
// the printer file changes nothing (its job goes on). Raises kErrCreate
// (subsystem "PRINTER", the name as given, default allowed) when the file
// cannot be created; what is printed until the next printer file is then
// lost.
void set_printer_file(std::string_view name);
std::string printer_file();

// Positioned write on the output device.
void devpos(int row, int col);
void devout(std::string_view text);
inline void say(int row, int col, std::string_view text) {
  devpos(row, col);
  devout(text);
}
// Form feed and carriage return to the printer file whatever the device
// (a printed report switches to the screen before its last eject); printer
// row and column back to 0. Ends a job on "LPT1".
void eject();
int prow();
int pcol();

// The port "LPT1" can be opened for writing: its path opens (or is
// created) for appending without waiting, as a print job opens it, or it
// names a command. A command is started only by a print job.
bool printer_ready();

// How the last print job on "LPT1" went, asked once it has ended (by the
// eject, close() or another printer file). It failed when the port could
// not be opened or the command not started, when a write was refused (a
// full disk, a device in error), or when its command ended with a status
// other than 0 or by a signal. A command that ends with 0 did its job even
// if it stopped reading early.
struct JobEnd {
  bool failed = false;
  std::string port;     // where "LPT1" wrote: a path or "|command"
  int os_code = 0;      // the first refusal's errno; 0 when none
  int exit_status = 0;  // the command's exit status
  int signal = 0;       // the signal that ended the command; 0 when none
};
const JobEnd& last_job();

// Close the printer file (end of run, tests); the printer file is "LPT1"
// again. The printer row and column stay.
void close();
// Where the port "LPT1" writes: a file or device, or "|command" to pipe each
// print job into a command; "" (the default): the printer is not ready.
void set_lpt1(std::string_view target);

}  // namespace rt::prn

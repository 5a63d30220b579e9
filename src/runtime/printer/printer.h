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
// The printer file is "LPT1" unless the program names a file. On this
// machine "LPT1" is what the setting ZMAB_LPT1 (environment) names: a file or
// device path, or "|command" to pipe each print job into a command; with no
// setting the printer is not ready.
#pragma once

#include <string>
#include <string_view>

namespace rt::prn {

enum class Device { Screen, Printer };

void set_device(Device d);
Device device();

// Name the printer file ("" : back to "LPT1"). A named file is created anew
// (replaced); the previous printer file is closed. Raises kErrCreate when the
// file cannot be created (the output is then discarded).
void set_printer_file(std::string_view name);
std::string printer_file();

// Positioned write on the output device.
void devpos(int row, int col);
void devout(std::string_view text);
inline void say(int row, int col, std::string_view text) {
  devpos(row, col);
  devout(text);
}
// Form feed and carriage return; printer row and column back to 0.
void eject();
int prow();
int pcol();

// The port "LPT1" can be opened for writing.
bool printer_ready();

// Close the printer file (end of run, tests).
void close();
// Tests: where "LPT1" goes ("" : not ready).
void set_lpt1(std::string_view target);

}  // namespace rt::prn

// What the printer holds: the open printer file (a named file, or a job on
// LPT1), the device and where the heads stand. The platform owns it
// (runtime/platform.h); where LPT1 writes is the machine's setting, kept
// there apart.
#pragma once

#include <cstdio>
#include <string>

#include "runtime/printer/printer.h"

namespace rt::prn {

struct Printer {
  Device device = Device::Screen;
  std::string file;          // named printer file; empty: LPT1
  std::FILE* out = nullptr;  // open destination, or none yet
  bool pipe = false;         // out came from popen
  bool failed = false;       // could not be opened: output is discarded
  JobEnd job;                // the job on LPT1 under way, or the last one ended
  int row = 0;               // printer row and column
  int col = 0;
  int screen_row = 0;  // where the next devout lands with the screen device
  int screen_col = 0;

  Printer() = default;
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;
  ~Printer() { end_job(); }
  // Ends the job under way: the file closed, the command's input too (and
  // the command waited for); a job on LPT1 keeps how it went.
  void end_job();
  // A refusal of the job on LPT1: the first one is kept.
  void note_refusal(int os_code);
  // The job ended, and the printer as a run starts with it: the screen, the
  // port, the heads at row and column 0.
  void reset();
};

}  // namespace rt::prn

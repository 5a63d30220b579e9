// Ending the run.
//
// end_run() may be called from anywhere (a fatal data check, the error
// handler's "Quit"): it unwinds the whole program up to main, which restores
// the terminal and exits with the code. Code that catches exceptions must let
// RunEnded pass.
#pragma once

namespace rt {

struct RunEnded {
  int code = 0;
};

[[noreturn]] void end_run(int code);

}  // namespace rt

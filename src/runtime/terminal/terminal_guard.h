// Giving the terminal back on every end of a run, however it ends.
//
// While armed: a signal that ends the process (SIGTERM, SIGHUP, SIGINT,
// SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) first writes the
// prepared restore bytes to the terminal and puts back the tty modes found at
// start, then ends the process the way the signal would have; exit() (any
// exit code) calls the restore hook. The signal path uses only write(2) and
// tcsetattr(2), as a signal handler must; the bytes are prepared beforehand,
// whenever the terminal's state changes.
#pragma once

#include <termios.h>

#include <string_view>

namespace rt::term::guard {

// Arm: out_fd receives the restore bytes, tty_fd gets back `modes`.
// `on_exit` runs at exit() while armed (normal context).
void arm(int out_fd, int tty_fd, const termios& modes, void (*on_exit)());
// The bytes a fatal signal writes (the latest call wins).
void set_signal_bytes(std::string_view bytes);
// Put back the signal dispositions found by arm(); exit() does nothing more.
void disarm();

}  // namespace rt::term::guard

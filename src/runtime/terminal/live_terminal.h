// The live terminal: shows the console grid on the terminal through
// ncursesw and reads the keys typed there.
//
// - Code page 437 bytes are shown as their Unicode glyphs (control bytes as
//   the code page's graphic glyphs), in 16 colours (8-colour terminals: a
//   bright foreground is bold, a bright background is lost; monochrome ones:
//   reverse video and bold, as cell_colors.h tells).
// - Only cells that changed since the last present are sent.
// - The window title and the window size go through the xterm sequences,
//   on terminals that understand them; others may ignore them.
// - While the terminal is smaller than the screen the program needs, a plain
//   notice says so and the program waits until it is enlarged; then the
//   whole screen is drawn again. Keys typed while the notice shows are
//   dropped: the user cannot see what they would act on. A present while
//   the program works never waits for that: the notice stays up until the
//   program next waits, and the work goes on.
// - Keys: raw bytes from standard input through KeyDecoder (Esc time-out
//   from the options). Ctrl+C is dropped and never
//   interrupts the run; Ctrl+Z and Ctrl+S are keys too (raw mode). When the
//   input ends (the terminal is gone), the run ends with code 1.
// - The terminal is given back on destruction, at exit() with any code and
//   on the signals that end a process (see terminal_guard.h). A run that did
//   not switch back to 25 x 80 itself is switched back then.
//
// One live terminal at a time.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "runtime/console/display.h"
#include "runtime/keyboard/keyboard.h"
#include "runtime/terminal/key_decoder.h"

namespace rt::term {

struct LiveTerminalOptions {
  // Milliseconds a lone ESC waits for the rest of a key sequence.
  int escape_timeout_ms = kDefaultEscapeTimeoutMs;
  // The terminal's terminfo name; common xterm-like ones are tried after it.
  std::string term;
  // Bells closer together than this are sent as one.
  int bell_interval_ms = 150;
  // After asking the terminal to resize, how long to wait for it before
  // saying it is too small.
  int resize_grace_ms = 500;
};

class LiveTerminal final : public con::Display, public kb::KeySource {
 public:
  // Takes over the terminal on standard input and output; throws
  // std::runtime_error when there is none or it cannot be driven.
  explicit LiveTerminal(LiveTerminalOptions options = {});
  ~LiveTerminal() override;
  LiveTerminal(const LiveTerminal&) = delete;
  LiveTerminal& operator=(const LiveTerminal&) = delete;

  void present(const con::ScreenState& screen) override;
  void present_while_busy(const con::ScreenState& screen) override;
  void resize(int rows, int cols) override;
  void set_title(std::string_view utf8_title) override;
  void beep(int hertz, int milliseconds) override;
  int read_key(double seconds) override;
  void drop_typed() override;

  // Give the terminal back as it was found; later calls do nothing.
  void restore();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace rt::term

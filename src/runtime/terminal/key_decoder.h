// Raw terminal bytes to the program's key codes (runtime/keyboard/keys.h).
//
// The decoder is fed byte by byte, each byte with the time it arrived, and
// hands out key codes. It knows the escape sequences of the common terminals
// (xterm and its kin, screen/tmux, the linux console, vt220, rxvt) and
// nothing of the terminal itself, so tests drive it with plain bytes.
//
// Choices, where a terminal cannot express what the program's keyboard had:
//
//   bytes                                  key
//   CR, LF (Ctrl+J)                        13 Enter
//   TAB, CSI Z                             9 Tab, 271 Shift+Tab
//   the Backspace byte (VERASE, 0x7F)      8 Backspace
//   the other of 0x7F / 0x08, CSI 127;5u   127 Ctrl+Backspace (xterm and most
//                                          terminals send 0x08 for Ctrl+Backspace
//                                          when Backspace sends 0x7F; Ctrl+H then
//                                          reads as Ctrl+Backspace as well)
//   0x03 Ctrl+C                            dropped: as a key it would be 3, PgDn,
//                                          and a user pressing it means "stop",
//                                          never "next page"
//   0x00 Ctrl+Space                        dropped (0 means "no key")
//   other control bytes (Ctrl+letters)     their byte (^W 23, ^Y 25, ^E 5, ...),
//                                          as the program has always read them
//   ESC alone (no byte within the          27 Esc
//     escape time-out)
//   ESC + letter                           Alt+letter (alt_code)
//   ESC + ESC                              27, and the second ESC starts anew
//   ESC + other ASCII                      dropped (Alt+key the program has no
//                                          code for)
//   ESC + a non-ASCII byte                 the ESC is dropped, the character stays
//   ESC [ (timed out)                      27 then '['
//   ESC O (timed out)                      Alt+O
//   arrows, Home, End, PgUp, PgDn,         their codes, in CSI, SS3, "~", rxvt and
//     Ins, Del, F1-F12                     linux console forms; Shift alone is
//                                          ignored on them
//   Ctrl+Left/Right/Home/End/PgUp/PgDn     their codes (CSI 1;5X, CSI n;5~,
//                                          rxvt ^ and SS3 a-d forms)
//   other modified special keys            dropped (Ctrl+Up, Alt+arrows,
//   (Ctrl+Up, Alt+F1, Shift+F3, ...)       Shift/Ctrl/Alt+F-keys: no codes here)
//   UTF-8 characters                       their code page 437 byte
//                                          (cp437_from_unicode); characters
//                                          without one are dropped
//   unknown or malformed sequences         dropped whole, never typed as text
//
// Keys of the keyboard protocols that report modifiers on ordinary keys (CSI
// code;mods u and xterm's CSI 27;mods;code ~) are decoded with the same rules.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

namespace rt::term {

// Over a remote link the bytes of one key may arrive up to about 100 ms
// apart; an Esc that waits longer than that reads those keys whole, and
// at 150 ms it still answers at once to the eye (vim waits 100 ms, curses
// a whole second).
inline constexpr int kDefaultEscapeTimeoutMs = 150;
// Once a sequence has begun, a slow byte is only late: only line noise
// would stop a sequence halfway, so the rest is waited for generously.
inline constexpr int kDefaultSequenceTimeoutMs = 1000;

struct KeyDecoderOptions {
  // How long an ESC on its own waits for a following byte before it counts
  // as the Esc key.
  int escape_timeout_ms = kDefaultEscapeTimeoutMs;
  // How long each further byte of a begun sequence (ESC [, ESC O, half a
  // character) is waited for; never less than escape_timeout_ms.
  int sequence_timeout_ms = kDefaultSequenceTimeoutMs;
  // The byte the terminal's Backspace key sends (the tty's erase character).
  uint8_t backspace_byte = 0x7F;
};

class KeyDecoder {
 public:
  explicit KeyDecoder(KeyDecoderOptions options = {});

  // One byte from the terminal, received at now_ms (any monotonic clock in
  // milliseconds, the same for every call).
  void feed(uint8_t byte, int64_t now_ms);
  // Time passed without a byte: an unfinished sequence whose time-out ran out
  // by now_ms is settled.
  void expire(int64_t now_ms);

  bool ready() const { return !keys_.empty(); }
  // The next key code, 0 when none is ready.
  int next();
  // While a sequence is unfinished: the time at which it settles by itself;
  // -1 when nothing waits.
  int64_t deadline() const;
  // Forget keys and unfinished sequences (typed while nothing could be seen).
  void clear();

  const KeyDecoderOptions& options() const { return options_; }

 private:
  enum class State { kGround, kEscape, kCsi, kLinuxF, kSs3, kUtf8, kDiscard };

  void take(uint8_t byte);
  void ground(uint8_t byte);
  void escape(uint8_t byte);
  void csi(uint8_t byte);
  void ss3(uint8_t byte);
  void utf8(uint8_t byte);
  void discard(uint8_t byte);
  void settle_timed_out();
  int64_t wait_ms() const;
  void reset_sequence();
  void emit(int code);

  KeyDecoderOptions options_;
  State state_ = State::kGround;
  std::string seq_;          // bytes of the unfinished sequence after ESC
  int64_t started_ms_ = 0;   // when the unfinished sequence began
  char32_t utf8_value_ = 0;  // character being assembled
  int utf8_left_ = 0;        // continuation bytes still expected
  std::deque<int> keys_;
};

}  // namespace rt::term

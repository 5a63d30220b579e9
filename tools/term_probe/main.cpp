// term_probe: tries the live terminal by hand or under tmux.
//
// Draws a test pattern (frames, all 16 x 16 colour pairs, every code page
// 437 glyph, Portuguese text) and then lists each key typed with its code,
// until Esc is pressed twice in a row; exits 0.
//
//   term_probe             the pattern and the key list
//   term_probe --exit N    calls exit(N) at the first key, without unwinding
//                          (the terminal must be given back all the same)
//   term_probe --hide-cursor   the cursor stays hidden (it is shown at the
//                          foot of the screen otherwise)
//   term_probe --drop-typed MS  reads no key for MS milliseconds ("typing
//                          time" on the foot line), then empties the
//                          type-ahead buffer ("dropping", then "dropped"):
//                          keys typed before that are never listed
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <string>
#include <thread>

#include "app/settings.h"
#include "runtime/console/console.h"
#include "runtime/keyboard/keyboard.h"
#include "runtime/keyboard/keys.h"
#include "runtime/system/process.h"
#include "runtime/terminal/live_terminal.h"
#include "runtime/text/cp437.h"

using namespace rt::literals;
namespace con = rt::con;
namespace kb = rt::kb;

namespace {

constexpr int kLogTop = 32;
constexpr int kLogLines = 9;
constexpr uint8_t kTitleAttr = 0x1F;  // bright white on blue
constexpr uint8_t kTextAttr = 0x07;

std::string key_name(int code) {
  switch (code) {
    case kb::kHome: return "Home";
    case kb::kCtrlRight: return "Ctrl+Right";
    case kb::kPgDn: return "PgDn";
    case kb::kRight: return "Right";
    case kb::kUp: return "Up";
    case kb::kEnd: return "End";
    case kb::kDel: return "Del";
    case kb::kBackspace: return "Backspace";
    case kb::kTab: return "Tab";
    case kb::kEnter: return "Enter";
    case kb::kPgUp: return "PgUp";
    case kb::kLeft: return "Left";
    case kb::kIns: return "Ins";
    case kb::kCtrlEnd: return "Ctrl+End/Ctrl+W";
    case kb::kDown: return "Down";
    case kb::kCtrlLeft: return "Ctrl+Left";
    case kb::kEsc: return "Esc";
    case kb::kF1: return "F1";
    case kb::kCtrlHome: return "Ctrl+Home";
    case kb::kCtrlPgDn: return "Ctrl+PgDn";
    case kb::kCtrlPgUp: return "Ctrl+PgUp";
    case kb::kCtrlBackspace: return "Ctrl+Backspace";
    case kb::kShiftTab: return "Shift+Tab";
    case kb::kF11: return "F11";
    case kb::kF12: return "F12";
    default: break;
  }
  if (code <= kb::kF2 && code >= kb::kF10) return "F" + std::to_string(1 - code);
  for (char c = 'A'; c <= 'Z'; ++c)
    if (kb::alt_code(c) == code) return std::string("Alt+") + c;
  if (code > 0 && code < 32) return "Ctrl+" + std::string(1, static_cast<char>('@' + code));
  if (code >= 32 && code < 256) return "'" + rt::utf8(std::string(1, static_cast<char>(code))) + "'";
  return "?";
}

void draw_pattern() {
  con::clear_screen();
  con::say(0, 0, std::string(80, ' '), kTitleAttr);
  con::say(0, 1, "term_probe: glyphs, colours and keys (Esc twice ends)", kTitleAttr);

  // Every foreground on every background: row = background, column = foreground.
  con::frame(1, 0, 18, 51);
  con::say(1, 2, " fg 0-F on bg 0-F ");
  for (int bg = 0; bg < 16; ++bg) {
    for (int fg = 0; fg < 16; ++fg) {
      char hex[] = {' ', "0123456789ABCDEF"[fg], "0123456789ABCDEF"[bg], 0};
      con::say(2 + bg, 2 + 3 * fg, hex, static_cast<uint8_t>(bg << 4 | fg));
    }
  }
  con::shadow(3, 54, 8, 76);
  con::frame(3, 54, 8, 76);
  con::say(4, 56, "Digitaçäo"_cp);
  con::say(5, 56, "Relatório Usuário"_cp);
  con::say(6, 56, "▓▒░│─┌┐└┘"_cp);
  con::say(7, 56, "╔═╗║╚╝ ├┼┤"_cp);

  // All 256 bytes of the code page, 32 to a line.
  con::say(20, 0, "code page 437:");
  for (int line = 0; line < 8; ++line) {
    char label[8];
    std::snprintf(label, sizeof label, "%02X:", line * 32);
    con::say(21 + line, 1, label);
    std::string bytes;
    for (int i = 0; i < 32; ++i) bytes += static_cast<char>(line * 32 + i);
    con::say(21 + line, 5, bytes, 0x0E);
  }
  con::say(30, 0, "Keys (newest last):");
  con::say(42, 0, std::string(80, ' '), kTitleAttr);
  con::say(42, 1, "keys: 0", kTitleAttr);
}

void log_key(std::deque<std::string>& log, int count, int code) {
  char line[80];
  std::snprintf(line, sizeof line, "#%03d key %d %s", count, code, key_name(code).c_str());
  log.push_back(rt::cp(line));
  if (static_cast<int>(log.size()) > kLogLines) log.pop_front();
  con::clear(kLogTop, 0, kLogTop + kLogLines - 1, 79);
  for (size_t i = 0; i < log.size(); ++i) con::say(kLogTop + static_cast<int>(i), 2, log[i]);
  con::say(42, 0, std::string(80, ' '), kTitleAttr);
  con::say(42, 1, "keys: " + std::to_string(count) + "  last: " + std::to_string(code), kTitleAttr);
}

void foot(const std::string& text) {
  con::say(42, 0, std::string(80, ' '), kTitleAttr);
  con::say(42, 1, text, kTitleAttr);
  con::flush();
}

// Keys typed while the probe reads none reach the terminal and wait there;
// emptying the type-ahead buffer must drop them.
void drop_typed_after(int ms) {
  foot("typing time");
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  foot("dropping");
  kb::clear_typeahead();
  foot("dropped; keys: 0");
}

int run(int exit_code, bool hide_cursor, int drop_after_ms) {
  const zmab::MachineSettings settings = zmab::read_settings([](const char* name) { return std::getenv(name); });
  rt::term::LiveTerminalOptions options;
  options.escape_timeout_ms = settings.escape_ms;
  options.term = settings.term;
  rt::term::LiveTerminal terminal(options);
  con::set_display(&terminal);
  kb::set_source(&terminal);
  con::reset();
  con::set_size(43, 80);
  con::set_title("ZMAB term probe");
  draw_pattern();
  con::set_cursor(42, 40);
  con::show_cursor(!hide_cursor);
  if (drop_after_ms >= 0) drop_typed_after(drop_after_ms);

  std::deque<std::string> log;
  int count = 0, previous = 0;
  for (;;) {
    int code = kb::inkey(0);
    if (exit_code >= 0) std::exit(exit_code);
    log_key(log, ++count, code);
    if (code == kb::kEsc && previous == kb::kEsc) break;
    previous = code;
  }
  con::set_size(25, 80);
  con::flush();
  con::set_display(nullptr);
  kb::set_source(nullptr);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int exit_code = -1;
  bool hide_cursor = false;
  int drop_after_ms = -1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--exit") == 0 && i + 1 < argc) {
      exit_code = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--hide-cursor") == 0) {
      hide_cursor = true;
    } else if (std::strcmp(argv[i], "--drop-typed") == 0 && i + 1 < argc) {
      drop_after_ms = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: term_probe [--exit CODE] [--hide-cursor] [--drop-typed MS]\n");
      return 2;
    }
  }
  try {
    return run(exit_code, hide_cursor, drop_after_ms);
  } catch (const rt::RunEnded& end) {
    return end.code;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "term_probe: %s\n", e.what());
    return 1;
  }
}

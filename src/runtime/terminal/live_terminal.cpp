#include "runtime/terminal/live_terminal.h"

// Functions only: the curses macros (erase, clear, move, ...) would collide
// with ordinary C++ names.
#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1
#include <curses.h>

#include <langinfo.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "runtime/system/process.h"
#include "runtime/terminal/cell_colors.h"
#include "runtime/terminal/key_decoder.h"
#include "runtime/terminal/size_notice.h"
#include "runtime/terminal/terminal_choice.h"
#include "runtime/terminal/terminal_guard.h"
#include "runtime/terminal/tty_input.h"
#include "runtime/terminal/window_ops.h"
#include "runtime/text/cp437.h"

namespace rt::term {
namespace {

// The size the program leaves the window in at its end.
constexpr int kEndRows = 25;
constexpr int kEndCols = 80;

// The one live terminal of the process, apart from the platform's state
// (runtime/platform.h): the exit hook gives it back however the process
// ends, whether or not it is still the screen's display then.
LiveTerminal* g_live = nullptr;

int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool ctype_is_utf8() {
  const char* cs = nl_langinfo(CODESET);
  return cs && (strcasecmp(cs, "UTF-8") == 0 || strcasecmp(cs, "utf8") == 0);
}

// ncursesw writes wide characters through the C library, which needs a
// UTF-8 character type. Only LC_CTYPE changes: numbers and dates keep the
// C conventions the rest of the program relies on.
void use_utf8_ctype() {
  if (setlocale(LC_CTYPE, "") && ctype_is_utf8()) return;
  for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"})
    if (setlocale(LC_CTYPE, name) && ctype_is_utf8()) return;
}

std::string capability(const char* name) {
  char* s = tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return {};
  return s;
}

void write_all(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  size_t n = bytes.size();
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    p += w;
    n -= static_cast<size_t>(w);
  }
}

void restore_at_exit() {
  if (g_live) g_live->restore();
}

}  // namespace

struct LiveTerminal::Impl {
  explicit Impl(LiveTerminalOptions o) : options(std::move(o)) {}
  ~Impl();

  void open();
  void restore();
  void present(const con::ScreenState& s);
  void present_while_busy(const con::ScreenState& s);
  bool take(const con::ScreenState& s);
  void resize(int rows, int cols);
  void set_title(std::string_view title);
  void beep();
  int read_key(double seconds);
  void drop_typed();

  bool follow_size(bool force);
  bool fits() const { return term_rows >= need_rows && term_cols >= need_cols; }
  void settle();
  void drop_notice();
  void draw();
  void put_cell(int row, int col, con::Cell cell);
  void show_notice();
  void set_cursor(int visibility);
  void emit(std::string_view bytes);
  void update_signal_bytes();
  bool must_switch_back() const;

  LiveTerminalOptions options;
  int in_fd = STDIN_FILENO;
  int out_fd = STDOUT_FILENO;
  termios shell_modes{};
  bool modes_saved = false;
  struct sigaction previous_tstp {};
  SCREEN* screen = nullptr;
  std::unique_ptr<TtyInput> input;
  KeyDecoder decoder;
  ColorDepth depth = ColorDepth::kNone;
  bool window_ops = false;
  std::array<wchar_t, 256> glyphs{};

  // The terminal's size.
  int term_rows = 0, term_cols = 0;
  // The program's screen as last presented.
  int rows = 0, cols = 0;
  std::vector<con::Cell> want;
  int cursor_row = 0, cursor_col = 0;
  bool cursor_visible = true;
  bool have_screen = false;
  // What the terminal shows of it; not valid after a resize or the notice.
  std::vector<con::Cell> shown;
  bool shown_valid = false;
  int cursor_shown = -1;  // curs_set value last sent
  // The size notice, while it is up, and the sizes it was drawn for.
  bool notice_showing = false;
  std::array<int, 4> notice_for{};

  // The size the screen needs (the last present or resize), and the last
  // size the program asked the window to take.
  int need_rows = 0, need_cols = 0;
  bool asked_size = false;
  int asked_rows = 0, asked_cols = 0;
  int64_t asked_at = -1;

  int64_t last_bell = -1'000'000;
  bool restored = false;
};

LiveTerminal::Impl::~Impl() {
  restore();
  guard::disarm();
  if (screen) {
    delscreen(screen);
    screen = nullptr;
  }
  if (modes_saved) sigaction(SIGTSTP, &previous_tstp, nullptr);
  input.reset();
}

void LiveTerminal::Impl::open() {
  if (!isatty(out_fd)) throw std::runtime_error("the program needs a terminal: standard output is not one");
  if (tcgetattr(out_fd, &shell_modes) != 0) throw std::runtime_error("cannot read the terminal's modes");
  // Before anything is sent or any mode changes: a terminal the program
  // cannot draw on is left as it was found.
  const TerminalChoice choice = choose_terminal(options.term);
  if (choice.entry.empty()) throw std::runtime_error(choice.refusal);
  // The handlers go in before curses starts, so curses leaves SIGWINCH,
  // SIGINT and SIGTERM to us; it still handles SIGTSTP itself.
  sigaction(SIGTSTP, nullptr, &previous_tstp);
  modes_saved = true;

  termios in_modes = shell_modes;
  if (isatty(in_fd)) tcgetattr(in_fd, &in_modes);
  KeyDecoderOptions key_options;
  key_options.escape_timeout_ms = options.escape_timeout_ms;
  key_options.backspace_byte = in_modes.c_cc[VERASE] == 0x08 ? 0x08 : 0x7F;
  decoder = KeyDecoder(key_options);

  use_utf8_ctype();
  for (int b = 0; b < 256; ++b) {
    auto g = static_cast<wchar_t>(rt::cp437_glyph(static_cast<uint8_t>(b)));
    glyphs[static_cast<size_t>(b)] = wcwidth(g) == 1 ? g : L'?';
  }

  input = std::make_unique<TtyInput>(in_fd);
  guard::arm(out_fd, out_fd, shell_modes, restore_at_exit);

  const std::string& term_name = choice.entry;
  screen = newterm(term_name.c_str(), stdout, stdin);
  if (!screen) throw std::runtime_error("curses cannot drive the terminal " + term_name);
  set_term(screen);

  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  scrollok(stdscr, FALSE);
  leaveok(stdscr, FALSE);
  // Bytes arrive untouched: all eight bits, CR as CR, no flow control.
  termios modes{};
  if (isatty(in_fd) && tcgetattr(in_fd, &modes) == 0) {
    modes.c_iflag &= ~static_cast<tcflag_t>(ISTRIP | ICRNL | INLCR | IGNCR | IXON | IXOFF);
    modes.c_cflag |= CS8;
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    tcsetattr(in_fd, TCSANOW, &modes);
    def_prog_mode();
  }

  if (has_colors()) {
    start_color();
    depth = color_depth(true, COLORS, COLOR_PAIRS);
  }
  if (depth != ColorDepth::kNone) {
    assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    for (int p = 1; p < pair_count(depth); ++p) {
      int fg = 0, bg = 0;
      pair_colors(p, depth, &fg, &bg);
      init_pair(static_cast<short>(p), static_cast<short>(fg), static_cast<short>(bg));
    }
  }

  window_ops = understands_window_ops(term_name, tigetflag("XT") > 0, !capability("tsl").empty());
  follow_size(true);
  update_signal_bytes();
}

bool LiveTerminal::Impl::must_switch_back() const {
  return window_ops && asked_size && (asked_rows != kEndRows || asked_cols != kEndCols);
}

void LiveTerminal::Impl::update_signal_bytes() {
  std::string bytes = capability("sgr0") + capability("cnorm");
  std::string rmcup = capability("rmcup");
  if (!rmcup.empty()) {
    bytes += rmcup;
  } else {
    std::string cup = capability("cup");
    if (!cup.empty() && term_rows > 0) bytes += tiparm(cup.c_str(), term_rows - 1, 0);
    bytes += "\r\n";
  }
  if (must_switch_back()) bytes += resize_sequence(kEndRows, kEndCols);
  guard::set_signal_bytes(bytes);
}

void LiveTerminal::Impl::restore() {
  if (restored || !screen) return;
  restored = true;
  if (must_switch_back()) emit(resize_sequence(kEndRows, kEndCols));
  curs_set(1);
  endwin();
  guard::disarm();
}

void LiveTerminal::Impl::emit(std::string_view bytes) {
  // curses has flushed its own output by the end of every update; stdio may
  // still hold some.
  std::fflush(stdout);
  write_all(out_fd, bytes);
}

bool LiveTerminal::Impl::follow_size(bool force) {
  if (!input->take_resize() && !force) return false;
  winsize ws{};
  int r = 0, c = 0;
  if (ioctl(out_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    r = ws.ws_row;
    c = ws.ws_col;
  } else {
    r = LINES > 0 ? LINES : 24;
    c = COLS > 0 ? COLS : 80;
  }
  term_rows = r;
  term_cols = c;
  if (r != LINES || c != COLS) resizeterm(r, c);
  // The terminal may have reflowed or cleared what it showed: paint it all.
  clearok(curscr, TRUE);
  shown_valid = false;
  notice_showing = false;
  update_signal_bytes();
  return true;
}

void LiveTerminal::Impl::settle() {
  for (;;) {
    follow_size(false);
    if (fits()) {
      drop_notice();
      return;
    }
    // The program just asked for a larger window: give the terminal a moment
    // before saying it is too small. Keys typed meanwhile stay unread.
    int64_t t = now_ms();
    if (asked_at >= 0 && t - asked_at < options.resize_grace_ms) {
      std::string unread;
      input->wait(static_cast<int>(asked_at + options.resize_grace_ms - t), unread, false);
      continue;
    }
    show_notice();
    std::string typed;
    if (input->wait(-1, typed) == TtyInput::Event::kBytes) decoder.clear();
  }
}

void LiveTerminal::Impl::show_notice() {
  std::array<int, 4> sizes{need_rows, need_cols, term_rows, term_cols};
  if (notice_showing && notice_for == sizes) return;
  notice_showing = true;
  notice_for = sizes;
  shown_valid = false;
  wattrset(stdscr, A_NORMAL);
  werase(stdscr);
  clearok(curscr, TRUE);
  std::vector<std::string> lines = size_notice(need_rows, need_cols, term_rows, term_cols);
  int top = std::max(0, (term_rows - static_cast<int>(lines.size())) / 2);
  for (size_t i = 0; i < lines.size(); ++i) {
    int width = static_cast<int>(lines[i].size());
    int left = std::max(0, (term_cols - width) / 2);
    mvwaddnstr(stdscr, top + static_cast<int>(i), left, lines[i].c_str(), term_cols - left);
  }
  set_cursor(0);
  wnoutrefresh(stdscr);
  doupdate();
}

void LiveTerminal::Impl::set_cursor(int visibility) {
  if (visibility == cursor_shown) return;
  cursor_shown = visibility;
  curs_set(visibility);
}

void LiveTerminal::Impl::put_cell(int row, int col, con::Cell cell) {
  CellLook look = cell_look(cell.attr, depth);
  attr_t a = A_NORMAL;
  if (look.bold) a |= A_BOLD;
  if (look.reverse) a |= A_REVERSE;
  wchar_t text[2] = {glyphs[cell.ch], L'\0'};
  cchar_t cc{};
  setcchar(&cc, text, a, static_cast<short>(look.pair), nullptr);
  // The bottom-right cell reports an error (the cursor cannot move past
  // it) but is written all the same.
  mvwadd_wch(stdscr, row, col, &cc);
}

void LiveTerminal::Impl::draw() {
  if (!have_screen || notice_showing || !fits()) return;
  if (!shown_valid) {
    werase(stdscr);
    shown.assign(want.size(), con::Cell{});
  }
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      size_t i = static_cast<size_t>(r) * static_cast<size_t>(cols) + static_cast<size_t>(c);
      if (shown_valid && want[i] == shown[i]) continue;
      put_cell(r, c, want[i]);
      shown[i] = want[i];
    }
  }
  shown_valid = true;
  if (cursor_visible) {
    wmove(stdscr, std::clamp(cursor_row, 0, rows - 1), std::clamp(cursor_col, 0, cols - 1));
    set_cursor(1);
  } else {
    set_cursor(0);
  }
  wnoutrefresh(stdscr);
  doupdate();
}

bool LiveTerminal::Impl::take(const con::ScreenState& s) {
  if (restored || s.rows <= 0 || s.cols <= 0) return false;
  if (s.rows != rows || s.cols != cols) shown_valid = false;
  rows = s.rows;
  cols = s.cols;
  size_t size = static_cast<size_t>(rows) * static_cast<size_t>(cols);
  want.assign(size, con::Cell{});
  if (s.cells) std::copy_n(s.cells->begin(), std::min(size, s.cells->size()), want.begin());
  cursor_row = s.cursor_row;
  cursor_col = s.cursor_col;
  cursor_visible = s.cursor_visible;
  have_screen = true;
  need_rows = rows;
  need_cols = cols;
  return true;
}

void LiveTerminal::Impl::present(const con::ScreenState& s) {
  if (!take(s)) return;
  settle();
  draw();
}

void LiveTerminal::Impl::present_while_busy(const con::ScreenState& s) {
  if (!take(s)) return;
  // settle() without its waits: a terminal made large enough meanwhile gets
  // the whole screen again; one still too small keeps its notice.
  follow_size(false);
  if (fits()) drop_notice();
  draw();
}

// The terminal fits the screen again: the notice goes and the whole screen
// is painted over it.
void LiveTerminal::Impl::drop_notice() {
  if (!notice_showing) return;
  notice_showing = false;
  shown_valid = false;
  clearok(curscr, TRUE);
}

void LiveTerminal::Impl::resize(int r, int c) {
  if (restored || r <= 0 || c <= 0) return;
  need_rows = r;
  need_cols = c;
  asked_size = true;
  asked_rows = r;
  asked_cols = c;
  if (window_ops && (r != term_rows || c != term_cols)) {
    emit(resize_sequence(r, c));
    asked_at = now_ms();
  }
  update_signal_bytes();
}

void LiveTerminal::Impl::set_title(std::string_view title) {
  if (restored || !window_ops) return;
  emit(title_sequence(title));
}

void LiveTerminal::Impl::beep() {
  if (restored) return;
  int64_t t = now_ms();
  if (t - last_bell < options.bell_interval_ms) return;
  last_bell = t;
  ::beep();
}

int LiveTerminal::Impl::read_key(double seconds) {
  if (restored) return 0;
  int64_t end = seconds < 0 ? -1 : now_ms() + static_cast<int64_t>(std::llround(seconds * 1000.0));
  // Even a wait of no time looks once at what the terminal has sent.
  bool looked = false;
  for (;;) {
    if (follow_size(false) && have_screen) {
      settle();
      draw();
    }
    int64_t t = now_ms();
    decoder.expire(t);
    if (decoder.ready()) return decoder.next();
    int64_t pending = decoder.deadline();
    if (end >= 0 && t >= end && pending < 0 && looked) return 0;
    looked = true;
    // An unfinished sequence settles first (within its time-out), even if
    // that runs past the end of the wait.
    int64_t wake = pending >= 0 ? pending : end;
    int timeout = wake < 0 ? -1 : static_cast<int>(std::max<int64_t>(0, wake - t));
    std::string bytes;
    switch (input->wait(timeout, bytes)) {
      case TtyInput::Event::kBytes: {
        int64_t at = now_ms();
        for (char b : bytes) decoder.feed(static_cast<uint8_t>(b), at);
        break;
      }
      case TtyInput::Event::kClosed:
        // The terminal is gone: hand out what was typed, then end the run.
        decoder.expire(now_ms() + 3'600'000);
        if (decoder.ready()) return decoder.next();
        rt::end_run(1);
      case TtyInput::Event::kResized:
      case TtyInput::Event::kTimeout: break;
    }
  }
}

// Everything the terminal has delivered is taken in and forgotten. Only a
// key still arriving is waited for (as long as the decoder waits for its
// next byte), so that its tail is not read later as keys of its own.
void LiveTerminal::Impl::drop_typed() {
  if (restored) return;
  for (;;) {
    int64_t t = now_ms();
    decoder.expire(t);
    int64_t pending = decoder.deadline();
    std::string bytes;
    TtyInput::Event event = input->wait(pending < 0 ? 0 : static_cast<int>(std::max<int64_t>(0, pending - t)), bytes);
    if (event == TtyInput::Event::kBytes) {
      int64_t at = now_ms();
      for (char b : bytes) decoder.feed(static_cast<uint8_t>(b), at);
    } else if (event == TtyInput::Event::kResized) {
      // Noted for the next present, which redraws the whole screen.
      follow_size(false);
    } else if (pending < 0 || event == TtyInput::Event::kClosed) {
      break;
    }
  }
  decoder.clear();
}

// ---- LiveTerminal ----

LiveTerminal::LiveTerminal(LiveTerminalOptions options) {
  if (g_live) throw std::logic_error("only one live terminal at a time");
  impl_ = std::make_unique<Impl>(std::move(options));
  impl_->open();
  g_live = this;
}

LiveTerminal::~LiveTerminal() {
  if (g_live == this) g_live = nullptr;
  impl_.reset();
}

void LiveTerminal::present(const con::ScreenState& screen) { impl_->present(screen); }
void LiveTerminal::present_while_busy(const con::ScreenState& screen) { impl_->present_while_busy(screen); }
void LiveTerminal::resize(int rows, int cols) { impl_->resize(rows, cols); }
void LiveTerminal::set_title(std::string_view utf8_title) { impl_->set_title(utf8_title); }
void LiveTerminal::beep(int, int) { impl_->beep(); }
int LiveTerminal::read_key(double seconds) { return impl_->read_key(seconds); }
void LiveTerminal::drop_typed() { impl_->drop_typed(); }
void LiveTerminal::restore() { impl_->restore(); }

}  // namespace rt::term

/*
 * Shows the dialogs of the message line and the framed boxes the screens use. Each message-line
 * dialog saves the cells it covers and restores them before returning. MSG and CONF also restore
 * the colour they found. CONF reads its answer through a one-field form bound to
 * form_values().WCONF, and PROCESSA keeps its count across calls in run().WMOSTRA.
 */
#include "base/dialogs.h"

#include "base/run_state.h"
#include "runtime/console/console.h"
#include "runtime/forms/form.h"
#include "runtime/keyboard/keyboard.h"
#include "runtime/printer/printer.h"
#include "runtime/system/clock.h"
#include "runtime/system/frames.h"
#include "runtime/text/strings.h"

namespace zmab {
namespace con = rt::con;
namespace kb = rt::kb;

namespace {
constexpr int kMsgRow = 42;
constexpr int kMsgCol = 10;
constexpr const char* kBoxColor = "b/w,r/w,bg,,b/w";
}  // namespace

int MSG(std::string_view text) {
  rt::Frame frame("MSG");
  const std::string color = con::color();
  const std::string cells = con::save(kMsgRow, kMsgCol, kMsgRow, 79);
  con::say(kMsgRow, kMsgCol, rt::blanks(70));
  con::show_cursor(false);
  con::say_in(kMsgRow, kMsgCol, text, "rg+/b");
  // The prompt starts at column 10 plus the text's length plus 2, which leaves two blank columns
  // after the text.
  con::say_in(kMsgRow, kMsgCol + 2 + static_cast<int>(text.size()), "<ENTER>.", "b/w*,r/w,,,b/w");
  // Only an Enter pressed while the message is shown ends it: the message
  // reaches the screen before the keys typed so far are dropped.
  do {
    con::beep(450, 6);
    con::flush();
    kb::clear_typeahead();
  } while (kb::inkey(0) != kb::kEnter);
  con::set_color(color);
  con::restore(kMsgRow, kMsgCol, kMsgRow, 79, cells);
  con::show_cursor(true);
  return 0;
}

int MSG2(std::string_view text) {
  rt::Frame frame("MSG2");
  const std::string cells = con::save(kMsgRow, 11, kMsgRow, 77);
  con::say(kMsgRow, kMsgCol, rt::blanks(67));
  con::show_cursor(false);
  con::say_in(kMsgRow, kMsgCol, text, "w/b+");
  con::beep(450, 6);
  kb::inkey(3);
  con::set_color("w/b");
  con::say(kMsgRow, kMsgCol, rt::blanks(68));
  con::restore(kMsgRow, 11, kMsgRow, 77, cells);
  con::show_cursor(true);
  return 0;
}

std::string CONF(std::string_view question) {
  rt::Frame frame("CONF");
  const std::string color = con::color();
  con::set_color("b/w");
  con::show_cursor(false);
  const std::string cells = con::save(kMsgRow, 11, kMsgRow, 77);
  con::say(kMsgRow, kMsgCol, rt::blanks(69));
  // The question ends the read it is asked from, whatever the answer.
  rt::forms::kill_read();
  rt::forms::clear_gets();
  // The answer starts blank, and the field's valid condition lets the read end only on "S" or "N".
  form_values().WCONF = " ";
  con::beep(450, 5);
  rt::forms::set_confirm(false);
  con::say(kMsgRow, kMsgCol, std::string(question) + ". <S/N>?");
  // Column 19 plus the question's length places the field one blank past the eight-character ".
  // <S/N>?" suffix.
  rt::forms::get(kMsgRow, 19 + static_cast<int>(question.size()), "WCONF", &form_values().WCONF, "@!X",
                 [] { return form_values().WCONF == "S" || form_values().WCONF == "N"; });
  rt::forms::read();
  rt::forms::clear_gets();
  con::show_cursor(true);
  con::set_color(color);
  con::say(kMsgRow, kMsgCol, rt::blanks(69));
  con::restore(kMsgRow, 11, kMsgRow, 77, cells);
  // Esc gives "0" whatever was typed, so callers can tell a cancel from "N".
  return kb::last_key() == kb::kEsc ? std::string("0") : form_values().WCONF;
}

bool DICA(std::string_view text) {
  rt::Frame frame("DICA");
  std::string line = std::string(text) + ".";
  // Padding to 70 characters blanks out the rest of a longer hint left on the line; a text of 70
  // or more is written as it is.
  if (line.size() < 70) line += rt::blanks(70 - line.size());
  con::say(kMsgRow, kMsgCol, line);
  return true;
}

std::string UDF(std::string_view text) {
  rt::Frame frame("UDF");
  if (kb::last_key() != kb::kEnter) {
    // Step k writes 69 - k blanks, the first k characters and a blank, so the text slides in from
    // the right edge. At k = 1 a single character shows at column 78.
    for (int k = 1; k <= 69; ++k) {
      std::string step = rt::blanks(static_cast<size_t>(69 - k)) + std::string(text.substr(0, k)) + " ";
      con::say(kMsgRow, kMsgCol, step);
      con::flush();
      rt::pause(0.004);
    }
  } else {
    // After Enter the slide is skipped, and a blank is pushed into the keyboard buffer instead.
    kb::keyboard(" ");
  }
  return "";
}

bool SOMBRA(int top, int left, int bottom, int right) {
  rt::Frame frame("SOMBRA");
  con::set_color(kBoxColor);
  con::clear(top, left, bottom, right);
  con::frame(top, left, bottom, right);
  con::shadow(top, left, bottom, right);
  return true;
}

bool PROCESSA() {
  rt::Frame frame("PROCESSA");
  namespace prn = rt::prn;
  // The box is drawn on the screen; output goes back to the printer only if it was there on entry.
  const bool was_printer = prn::device() == prn::Device::Printer;
  int& n = run().WMOSTRA;
  ++n;
  prn::set_device(prn::Device::Screen);
  if (n == 1) {
    con::frame(34, 24, 38, 54);
    con::clear(35, 25, 37, 53);
  }
  con::say(35, 36, "Aguarde");
  // Every tenth call adds a star, centred on row 37. Call 50 shows 5 stars from column 37.
  if (n % 10 == 0) {
    int stars = n / 10;
    con::say(37, (80 - stars) / 2, std::string(static_cast<size_t>(stars), '*'));
  }
  // At 29 stars, the box's inner width from column 25 to 53, the row is blanked. The next call
  // then frames the box again.
  if (n == 290) {
    n = 0;
    con::say(37, 25, rt::blanks(29));
  }
  if (was_printer) prn::set_device(prn::Device::Printer);
  return true;
}

}  // namespace zmab

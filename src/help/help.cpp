#include "help/help.h"

#include <optional>
#include <string>

#include "base/run_state.h"
#include "help/help_pages.h"
#include "runtime/console/console.h"
#include "runtime/forms/form.h"
#include "runtime/forms/picture.h"
#include "runtime/system/frames.h"
#include "runtime/system/vars.h"
#include "runtime/text/cp437.h"
#include "runtime/text/strings.h"

namespace zmab {
namespace con = rt::con;
namespace kb = rt::kb;

namespace {

constexpr const char* kWindowColor = "b/w,r/w,bg,,b/w";
constexpr int kTop = 6, kLeft = 4, kBottom = 39, kRight = 74;
constexpr int kFooterRow = 40;

// The value of the variable named in the footer, as the console shows it:
// a field of the interrupted read first, then a registered run-wide
// variable. The menu choices are also read straight from the run's state,
// so the footer of a menu never comes out empty.
std::string shown_value(const std::string& name) {
  if (auto v = rt::forms::field_value(name)) return *v;
  if (auto v = rt::vars::value(name)) return *v;
  if (name == "WOPCAO0") return rt::vars::show_number(run().WOPCAO0);
  if (name == "WOPCAO30") return rt::vars::show_number(run().WOPCAO30);
  if (name == "WOPCAO5") return rt::vars::show_number(run().WOPCAO5);
  return "";
}

void footer(const kb::HotKeyCall& call) {
  con::say(kFooterRow, 6, call.routine);
  con::say(kFooterRow, 21, rt::pic::str(call.line, 10));
  // Names of three characters or less are no variable of ours (choosers,
  // browsers and waits pass none at all).
  if (call.variable.size() > 3) {
    con::say(kFooterRow, 35, call.variable);
    con::say(kFooterRow, 50, shown_value(call.variable));
  } else {
    const std::string none = rt::cp("Sem Definiçäo");
    con::say(kFooterRow, 35, none);
    con::say(kFooterRow, 50, none);
  }
}

}  // namespace

bool HELP(const kb::HotKeyCall& call) {
  rt::Frame frame("HELP");
  // No second window over this one: F1 is off until the window closes.
  const kb::HotKey binding = kb::get_key(kb::kF1);
  kb::clear_key(kb::kF1);
  const std::string screen = con::save(0, 0, con::rows() - 1, con::cols() - 1);
  const con::ColorSet colors = con::colors();
  const int cursor_row = con::cursor_row();
  const int cursor_col = con::cursor_col();

  con::set_color(kWindowColor);
  con::clear(kTop, kLeft, kBottom, kRight);
  con::frame(kTop, kLeft, kBottom, kRight);
  footer(call);
  if (!ESCHLP1(call)) ESCHLP2(call);

  con::set_colors(colors);
  kb::inkey(0);  // any key closes the window, F1 included, and goes no further

  con::restore(0, 0, con::rows() - 1, con::cols() - 1, screen);
  con::set_cursor(cursor_row, cursor_col);
  if (binding)
    kb::set_key(kb::kF1, binding);
  else
    kb::set_key(kb::kF1, "HELP", HELP);
  return true;
}

bool ESCHLP1(const kb::HotKeyCall& call) {
  rt::Frame frame("ESCHLP1");
  const std::string& var = call.variable;
  if (rt::begins_with(var, "WOPCAO0")) {
    switch (run().WOPCAO0) {
      case 1: help::digitacao_page(); break;
      case 3: help::relatorio_page(); break;
      case 4: help::atualizacao_page(); break;
      case 5: help::utilitario_page(); break;
      default: HLPDES(); break;
    }
    return true;
  }
  if (rt::begins_with(var, "WOPCAO5")) {
    switch (run().WOPCAO5) {
      case 1: help::user_page(); break;
      case 2: help::backup_page(); break;
      default: HLPDES(); break;
    }
    return true;
  }
  if (rt::begins_with(var, "VQTDPRG")) {
    help::quantidade_page();
    return true;
  }
  return false;
}

void ESCHLP2(const kb::HotKeyCall& call) {
  rt::Frame frame("ESCHLP2");
  if (rt::begins_with(call.routine, "TELA"))
    help::viewer_page();
  else
    HLPDES();
}

}  // namespace zmab

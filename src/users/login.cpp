#include "users/login.h"

#include "base/dialogs.h"
#include "base/run_state.h"
#include "data/catalog.h"
#include "data/locks.h"
#include "runtime/console/console.h"
#include "runtime/forms/form.h"
#include "runtime/keyboard/keyboard.h"
#include "runtime/system/frames.h"
#include "runtime/table/db.h"
#include "runtime/text/cp437.h"
#include "runtime/text/strings.h"
#include "users/password_scrambler.h"

namespace zmab {
namespace con = rt::con;
namespace db = rt::db;
namespace kb = rt::kb;
using namespace rt::literals;

namespace {

// The character of a key for the password entries: the key code modulo 256,
// letters as capitals.
char password_char(int key) { return rt::upper_char(static_cast<char>(kb::key_char(key))); }

bool allowed(char c) { return c == ' ' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'); }

}  // namespace

bool read_login_password(std::string& pw) {
  while (true) {
    con::say(34, 26, "Senha:");
    pw.clear();
    con::say(34, 33, rt::blanks(9));
    con::say(35, 33, "-------");
    bool restart = false;
    while (!restart) {
      con::say(34, 33 + static_cast<int>(pw.size()), " ");
      con::say(34, 33, std::string(pw.size(), '*'));
      int k = kb::inkey(0);
      if (k == kb::kEnter) return true;
      if (k == kb::kEsc) return false;
      if (k == kb::kBackspace || k == kb::kLeft) {
        if (!pw.empty()) pw.pop_back();
        continue;
      }
      if (k == kb::kUp) {
        restart = true;
        continue;
      }
      char c = password_char(k);
      if (allowed(c)) pw.push_back(c);
      if (pw.size() == 33) restart = true;
    }
  }
}

bool ACESSO() {
  rt::Frame frame("ACESSO");
  RunState& w = run();
  while (true) {
    con::clear(31, 25, 36, 50);
    con::frame(31, 25, 36, 50);
    db::close_all();
    form_values().WANMEUSU = rt::blanks(15);
    kb::keyboard(std::string(1, static_cast<char>(kb::kLeft)));
    con::say(32, 26, "Usuário:"_cp);
    rt::forms::get(32, 35, "WANMEUSU", &form_values().WANMEUSU, "@!");
    con::say(34, 26, "Senha:");
    rt::forms::read();
    bool logged = false;
    if (kb::last_key() != kb::kEsc) {
      std::string pw;
      if (read_login_password(pw)) {
        const std::string scrambled = CODIGO(pw, "C");
        ABREARQ("USU", 0);
        FLOCK_REDE();
        db::set_order(3);
        db::seek(form_values().WANMEUSU);
        if (!db::found()) {
          // Nobody waits on the users table while the message waits for Enter.
          db::unlock_all();
          MSG("Usuário näo Cadastrado."_cp);
          db::close_all();
          continue;
        }
        if (!rt::begins_with(db::str("SNHUSU"), scrambled)) {
          db::unlock_all();
          MSG("Senha Inválida."_cp);
          db::close_all();
          continue;
        }
        const int level = static_cast<int>(db::num("NIVACE"));
        const std::string name = db::str("NMEUSO");
        // The gate is awaited without holding the users table: a user
        // registry being opened elsewhere holds usucfg while it waits for
        // the users table, and the two stations would wait for each other.
        db::unlock_all();
        ABREARQ("UFG");
        FLOCK_REDE();
        w.WMNIVACE = level;
        w.WNMEUSU = rt::pad_right(name, 15);
        logged = true;
      }
    }
    con::clear(31, 25, 31, 50);
    con::clear(33, 25, 36, 50);
    db::close_all();
    (void)logged;
    return kb::last_key() != kb::kEsc || !rt::is_blank(w.WNMEUSU);
  }
}

}  // namespace zmab

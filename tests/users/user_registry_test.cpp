// The user registry: the browse and its search, the form and its checks, the
// two blind password entries, the save under the CPF, deletion, the access
// levels, and the locks it shares with the login and other stations.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "app/menu_bar.h"
#include "base/run_state.h"
#include "runtime/console/console.h"
#include "runtime/forms/form.h"
#include "runtime/keyboard/keyboard.h"
#include "runtime/system/errors.h"
#include "runtime/system/frames.h"
#include "runtime/system/fs.h"
#include "runtime/table/db.h"
#include "runtime/text/cp437.h"
#include "runtime/text/strings.h"
#include "support/installation.h"
#include "support/readers.h"
#include "support/scenario.h"
#include "support/station.h"
#include "users/login.h"
#include "users/password_scrambler.h"
#include "users/user_registry.h"

using namespace rt;
namespace kb = rt::kb;
namespace sfs = std::filesystem;

namespace {

constexpr uint8_t kBoxNormal = 0x71;  // blue on white: the browse's rows
constexpr uint8_t kBoxBright = 0x74;  // red on white: the highlighted row

// A record of usamab as the independent reader (python3-dbf) sees it.
struct UserRecord {
  bool deleted = false;
  std::string full, login, scrambled_hex, level, mun, cpf, phone, added, changed, by, version;
};

std::string hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Every record of usamab in record order, read from the disk by python3-dbf:
// the password as the hexadecimal of its bytes, dates as YYYYMMDD.
std::vector<UserRecord> read_users() {
  const scn::DbfTable t = scn::read_dbf(fs::resolve("usamab", ".dbf"), scn::DbfReader::python_dbf);
  if (t.fields.size() != 11) {
    ADD_FAILURE() << "usamab has " << t.fields.size() << " fields";
    return {};
  }
  std::vector<UserRecord> users;
  for (size_t i = 0; i < t.records.size(); ++i) {
    std::vector<std::string> f = t.row(i);
    for (size_t c = 0; c < f.size(); ++c) {
      if (t.fields[c].name == "SNHUSU") f[c] = hex(rt::cp(f[c]));
      if (t.fields[c].type == 'D') f[c].erase(std::remove(f[c].begin(), f[c].end(), '-'), f[c].end());
    }
    users.push_back({t.records[i].deleted, f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9], f[10]});
  }
  return users;
}

const UserRecord* find_user(const std::vector<UserRecord>& users, const std::string& login) {
  for (const auto& u : users)
    if (u.login == login && !u.deleted) return &u;
  return nullptr;
}
// The record found would go with the list.
const UserRecord* find_user(std::vector<UserRecord>&& users, const std::string& login) = delete;

// Whether a key of an index file, as the independent reader walks it, holds
// `text`.
bool index_holds(const char* ntx, const std::string& text) {
  for (const auto& [key, recno] : scn::index_walk(fs::resolve(ntx, ".ntx")))
    if (key.find(text) != std::string::npos) return true;
  return false;
}

// Try the whole-table lock of a table from a fresh open, as another station
// would; true when it could be had (it is let go at once).
bool lockable(const char* table) {
  int fd = open(fs::resolve(table, ".dbf").c_str(), O_RDWR);
  if (fd < 0) return false;
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = 1000000001;
  fl.l_len = 1000000000;
  bool ok = fcntl(fd, F_OFD_SETLK, &fl) == 0;
  close(fd);
  return ok;
}

// ---- The screen ----

// Rows of the browse (screen rows 10 to 38), the 65 characters of the row's
// text, up to the first empty row.
std::vector<std::string> browse_rows() {
  std::vector<std::string> out;
  for (int r = 10; r <= 38; ++r) {
    std::string t = scn::text_at(r, 2, 65);
    if (rt::is_blank(t)) break;
    out.push_back(t);
  }
  return out;
}

// The browse row under the highlight.
std::string highlighted() {
  for (int r = 10; r <= 38; ++r)
    if (scn::attr_at(r, 2) == kBoxBright) return scn::text_at(r, 2, 65);
  return "(none)";
}

// The search line from column 10 of row 42.
std::string search_line() { return scn::text_at(42, 10, 70); }
std::string search_line_for(const std::string& text) { return rt::utf8(rt::pad_right("Nome:" + text, 70)); }

// The row a user shows in the browse.
std::string browse_row(const install::User& u) {
  return rt::utf8(rt::pad_right(u.full_name, 30) + "\xB3" + rt::pad_right(u.login, 15) + "\xB3" +
                  std::to_string(u.level) + "\xB3" + rt::pad_left(std::to_string(u.municipality), 4) + "\xB3" + u.cpf);
}

std::string cpf_with(const std::string& nine) { return nine + zmab::cpf_check_digits(nine); }

struct Registry : ::testing::Test {
  void SetUp() override {
    inst = std::make_unique<scn::TestInstallation>();
    inst->start_run(1);
    set_error_handler([](const ErrorRecord& e) -> ErrorAnswer {
      ADD_FAILURE() << "run-time error " << e.gen_code << " " << e.filename << " " << e.operation;
      return {ErrorAction::Fail, 0};
    });
  }
  // The users table made again from its template for a run at this level
  // (its old index files go too: the registry builds them again).
  void fresh_run(int level) {
    db::close_all();
    for (const char* ntx : {"inusu01", "inusu02", "inusu03"}) sfs::remove(fs::resolve(ntx, ".ntx"));
    inst->start_run(level);
  }
  const install::User& user(const char* login) { return *inst->model.user(login); }
  // Add a user to the template and make the users table from it again.
  void add_template_user(const install::User& u) {
    inst->model.users.push_back(u);
    inst->rewrite(install::TableId::kXusamab);
    fresh_run(1);
  }
  std::unique_ptr<scn::TestInstallation> inst;
};

int registry(scn::Scenario& s) {
  return s.run([] { zmab::CADUSU(); });
}

// Keys that fill the form of a new user; the CPF typed full ends the read.
void fill_form(scn::Scenario& s, const std::string& full, const std::string& login, const std::string& phone,
               const std::string& level, const std::string& cpf) {
  s.type(full).key(kb::kEnter).type(login).key(kb::kEnter).type(phone).key(kb::kEnter).type(level).type(cpf);
}

void passwords(scn::Scenario& s, const std::string& first, const std::string& again) {
  s.type(first).key(kb::kEnter).type(again).key(kb::kEnter);
}

// The access level a login with this user name and password reaches from a
// run where nobody is logged in; 0 when it is refused.
int login_level(const std::string& login, const std::string& password) {
  scn::Scenario s;
  zmab::run().WNMEUSU = std::string(15, ' ');
  zmab::run().WMNIVACE = 0;
  s.type(login).key(kb::kEnter).type(password).key(kb::kEnter);
  bool ok = false;
  s.run([&] { ok = zmab::ACESSO(); });
  return ok ? zmab::run().WMNIVACE : 0;
}

// A user of an older program whose stored CPF fails the check digits.
install::User legacy_user() {
  install::User u;
  u.full_name = "ZULEIDE PRADO";
  u.login = "ZULEIDE";
  u.password = "ZU2023";
  u.level = 2;
  u.cpf = "12345678900";
  return u;
}

}  // namespace

// ---- The browse ----

TEST_F(Registry, BrowseListsTheUsersInNameOrderUnderItsHeading) {
  scn::Scenario s;
  con::set_color("w/b");
  for (int r = 0; r <= 42; ++r) con::say(r, 0, std::string(80, '.'));
  // The catalogue's notice blanks the message line before the registry saves
  // the screen; the rest comes back as it was.
  const std::string before = con::save(0, 0, 41, 79);
  std::vector<std::string> rows;
  std::string heading, line, legend, search, lit;
  uint8_t row_attr = 0;
  bool users_held = false, gate_free = false;
  s.check([&] {
     heading = scn::text_at(8, 2, 75);
     line = scn::text_at(9, 2, 75);
     legend = scn::text_at(39, 4, 71);
     rows = browse_rows();
     lit = highlighted();
     row_attr = scn::attr_at(11, 2);
     search = search_line();
     users_held = !lockable("usamab");
     gate_free = lockable("usucfg");
   }).key(kb::kEsc);
  EXPECT_EQ(registry(s), -1);
  EXPECT_EQ(heading, "           Nome do Funcionário               Usuário  Nível Mun    CPF     ");
  std::string rule;
  for (int i = 0; i < 75; ++i) rule += "─";
  EXPECT_EQ(line, rule);
  EXPECT_EQ(legend, "(ESC) Volta tela anterior   (INS) Inclui Usuário   (DEL) Deleta Usuário");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], browse_row(user("REGIONAL")));    // JOÄO ...
  EXPECT_EQ(rows[1], browse_row(user("MUNICIPIO")));   // LUCIA ...
  EXPECT_EQ(rows[2], browse_row(user("SECRETARIA")));  // MARINA ...
  EXPECT_EQ(lit, rows[0]);
  EXPECT_EQ(row_attr, kBoxNormal) << "rows in the colour the box leaves set";
  EXPECT_EQ(search, search_line_for(""));
  EXPECT_TRUE(users_held) << "an open registry holds the users table";
  EXPECT_TRUE(gate_free) << "usucfg is taken only at the first Enter or Ins";
  // Esc: the screen as it was, every table closed, every lock let go.
  EXPECT_TRUE(con::save(0, 0, 41, 79) == before) << scn::screen();
  EXPECT_EQ(scn::text_at(42, 0, 10), "..........");
  EXPECT_EQ(con::colors().standard, con::parse_pair("w/bg+", 0));
  EXPECT_EQ(con::colors().unselected, con::parse_pair("n/gr", 0));
  EXPECT_TRUE(lockable("usamab"));
  EXPECT_TRUE(lockable("usucfg"));
  db::select(1);
  EXPECT_FALSE(db::used());
}

TEST_F(Registry, TypedLettersSearchByFullName) {
  scn::Scenario s;
  std::vector<std::pair<std::string, std::string>> seen;  // highlighted row, search line
  auto look = [&] { seen.emplace_back(highlighted(), search_line()); };
  s.type("l")
      .check(look)  // LUCIA
      .type("u")
      .check(look)  // still LUCIA
      .type("x")
      .check(look)  // nothing begins with LUX: the bar stays
      .key(kb::kBackspace)
      .check(look)  // LU
      .key(kb::kBackspace)
      .check(look)  // L
      .key(kb::kBackspace)
      .check(look)  // empty: the first user
      .type("m")
      .check(look)  // MARINA
      .key(kb::kAltB)
      .check(look)  // Alt+B is the digit 0: "M0" finds nothing
      .key(kb::kF3)
      .check(look)  // a function key is no character
      .key(kb::kEsc);
  registry(s);
  const std::string joao = browse_row(user("REGIONAL")), lucia = browse_row(user("MUNICIPIO")),
                    marina = browse_row(user("SECRETARIA"));
  const std::vector<std::pair<std::string, std::string>> expected = {
      {lucia, search_line_for("L")},  {lucia, search_line_for("LU")},  {lucia, search_line_for("LUX")},
      {lucia, search_line_for("LU")}, {lucia, search_line_for("L")},   {joao, search_line_for("")},
      {marina, search_line_for("M")}, {marina, search_line_for("M0")}, {marina, search_line_for("M0")},
  };
  ASSERT_EQ(seen.size(), expected.size());
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].first, expected[i].first) << "step " << i;
    EXPECT_EQ(seen[i].second, expected[i].second) << "step " << i;
  }
}

TEST_F(Registry, The63rdCharacterReplacesThe62nd) {
  scn::Scenario s;
  std::string full, after;
  s.type(std::string(62, 'a'))
      .check([&] { full = search_line(); })
      .type("b")
      .check([&] { after = search_line(); })
      .key(kb::kEsc);
  registry(s);
  EXPECT_EQ(full, search_line_for(std::string(62, 'A')));
  EXPECT_EQ(after, search_line_for(std::string(61, 'A') + "B"));
}

TEST_F(Registry, OpenedWithEnterFromTheMenuTheSearchBeginsWithTheHintsBlank) {
  scn::Scenario s;
  std::vector<std::pair<std::string, std::string>> seen;
  auto look = [&] { seen.emplace_back(highlighted(), search_line()); };
  s.key(kb::kEnd)
      .key(kb::kEnter)  // the utility menu
      .key(kb::kEnter)  // "Usuário/Senha": the menu's hint leaves a blank queued
      .check(look)      // the browse read it: the text is one blank
      .key(kb::kBackspace)
      .check(look)  // a lone blank stays
      .type("m")
      .check(look)  // " M" begins no name
      .key(kb::kBackspace)
      .check(look)  // a text beginning with a blank empties at once
      .type("m")
      .check(look)  // now the search works
      .key(kb::kEsc)
      .check([&] { seen.emplace_back(scn::text_at(5, 49, 13), scn::text_at(8, 2, 20)); })
      .key(kb::kEsc)
      .key(kb::kEsc)
      .type("s");
  s.run([] { zmab::menu_bar(); });
  const std::string joao = browse_row(user("REGIONAL")), marina = browse_row(user("SECRETARIA"));
  const std::vector<std::pair<std::string, std::string>> expected = {
      {joao, search_line_for(" ")},
      {joao, search_line_for(" ")},
      {joao, search_line_for(" M")},
      {joao, search_line_for("")},
      {marina, search_line_for("M")},
      {"Usuário/Senha", rt::utf8(std::string(20, ' '))},  // back on the utility menu, the browse gone
  };
  ASSERT_EQ(seen.size(), expected.size());
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].first, expected[i].first) << "step " << i;
    EXPECT_EQ(seen[i].second, expected[i].second) << "step " << i;
  }
}

// ---- Access levels ----

TEST_F(Registry, Level3MayNotAddOrChangeAndTheRegistryCloses) {
  for (int key : {int{kb::kEnter}, int{kb::kIns}}) {
    fresh_run(3);
    scn::Scenario s;
    std::string message, menu, browse, reopened, cleared;
    bool users_free = false, gate_free = false;
    s.key(kb::kEnd)
        .key(kb::kEnter)
        .key(kb::kEnter)  // the registry, with the hint's blank
        .type("m")
        .key(key)
        .check([&] { message = scn::row(42); })
        .key(kb::kEnter)
        .check([&] {
          menu = scn::text_at(5, 49, 13);
          browse = scn::text_at(8, 2, 20);
          users_free = lockable("usamab");
          gate_free = lockable("usucfg");
        })
        .type("u")  // opened again, by its letter: no blank queued this time
        .check([&] { reopened = search_line(); })
        .key(kb::kEsc)
        .type("u")
        .check([&] { cleared = search_line(); })
        .key(kb::kEsc)
        .key(kb::kEsc)
        .key(kb::kEsc)
        .type("s");
    s.run([] { zmab::menu_bar(); });
    EXPECT_NE(message.find("Módulo Näo Permitido Para Seu Nível de Acesso."), std::string::npos) << message;
    EXPECT_EQ(menu, "Usuário/Senha");
    EXPECT_EQ(browse, std::string(20, ' ')) << "the registry closed";
    EXPECT_TRUE(users_free);
    EXPECT_TRUE(gate_free);
    EXPECT_EQ(reopened, search_line_for(" M")) << "the refusal keeps the search text";
    EXPECT_EQ(cleared, search_line_for("")) << "Esc in the browse empties it";
    EXPECT_EQ(read_users().size(), 3u);
  }
}

TEST_F(Registry, DelAsksAndDeletesAtEveryLevel) {
  struct Case {
    int level;
    int answer;
    bool deleted;
  } cases[] = {
      {1, 's', true}, {2, 'S', true}, {3, 's', true}, {1, 'n', false}, {3, kb::kEsc, false},
  };
  for (const auto& c : cases) {
    fresh_run(c.level);
    scn::Scenario s;
    std::string question, lit;
    std::vector<std::string> rows;
    s.key(kb::kDown)  // LUCIA
        .key(kb::kDel)
        .check([&] { question = scn::text_at(42, 10, 70); })
        .key(c.answer)
        .check([&] {
          rows = browse_rows();
          lit = highlighted();
        })
        .key(kb::kEsc);
    registry(s);
    SCOPED_TRACE("level " + std::to_string(c.level) + " answer " + std::to_string(c.answer));
    EXPECT_EQ(question, rt::utf8(rt::pad_right(rt::cp("Deleta Usuário: LUCIA HELENA DUARTE. <S/N>?"), 70)));
    const auto users = read_users();
    ASSERT_EQ(users.size(), 3u);
    EXPECT_EQ(users[2].login, "MUNICIPIO");
    EXPECT_EQ(users[2].deleted, c.deleted);
    // No audit field is written by a deletion.
    EXPECT_EQ(users[2].changed, "");
    EXPECT_EQ(users[2].by, "ZMAB");
    if (c.deleted) {
      EXPECT_EQ(rows.size(), 2u);
      EXPECT_EQ(lit, browse_row(user("REGIONAL"))) << "the browse shows the first user";
    } else {
      EXPECT_EQ(rows.size(), 3u);
      EXPECT_EQ(lit, browse_row(user("MUNICIPIO")));
    }
  }
}

TEST_F(Registry, DeletingYourOwnRecordLeavesTheRunAsItWas) {
  zmab::run().WNMEUSU = rt::pad_right("SECRETARIA", 15);
  scn::Scenario s;
  std::string form;
  s.key(kb::kCtrlPgDn)  // MARINA, the logged-in user
      .key(kb::kDel)
      .type("s")
      .key(kb::kIns)  // the level of the run still allows it
      .check([&] { form = scn::text_at(22, 9, 14); })
      .key(kb::kEsc)
      .key(kb::kEsc);
  registry(s);
  EXPECT_EQ(form, "Nome Completo:");
  EXPECT_EQ(zmab::run().WMNIVACE, 1);
  EXPECT_EQ(zmab::run().WNMEUSU, "SECRETARIA     ");
  const auto users = read_users();
  ASSERT_FALSE(users.empty());
  EXPECT_TRUE(users[0].deleted);
}

TEST_F(Registry, DelOnAnEmptyBrowseAsksNothing) {
  scn::Scenario s;
  std::string question;
  s.key(kb::kDel)
      .type("s")
      .key(kb::kDel)
      .type("s")
      .key(kb::kDel)
      .type("s")
      .key(kb::kDel)
      .check([&] { question = search_line(); })
      .key(kb::kEsc);
  registry(s);
  EXPECT_EQ(question, search_line_for("")) << "no question about nobody";
  for (const auto& u : read_users()) EXPECT_TRUE(u.deleted) << u.login;
}

// ---- The form ----

TEST_F(Registry, EnterShowsTheUserWithHintsAndPictures) {
  for (int level : {1, 2}) {
    fresh_run(level);
    scn::Scenario s;
    std::vector<std::string> texts, hints, vars;
    bool gate_held = false;
    auto hint = [&] {
      hints.push_back(search_line());
      vars.push_back(forms::readvar());
    };
    s.key(kb::kDown)
        .key(kb::kEnter)
        .check([&] {
          for (auto [r, c, n] : std::vector<std::tuple<int, int, int>>{{22, 9, 14},
                                                                       {22, 24, 30},
                                                                       {24, 9, 8},
                                                                       {24, 18, 15},
                                                                       {26, 9, 9},
                                                                       {26, 19, 30},
                                                                       {28, 9, 16},
                                                                       {28, 26, 1},
                                                                       {28, 28, 32},
                                                                       {32, 9, 4},
                                                                       {32, 14, 14},
                                                                       {20, 7, 1},
                                                                       {39, 72, 1}})
            texts.push_back(scn::text_at(r, c, n));
          gate_held = !lockable("usucfg");
          hint();
        })
        .key(kb::kEnter)
        .check(hint)
        .key(kb::kEnter)
        .check(hint)
        .key(kb::kEnter)
        .check(hint)
        .key(kb::kEnter)
        .check(hint)
        .key(kb::kEsc)
        .key(kb::kEsc);
    registry(s);
    SCOPED_TRACE("level " + std::to_string(level));
    const std::vector<std::string> expected = {"Nome Completo:",
                                               "LUCIA HELENA DUARTE           ",
                                               "Usuário:",
                                               "MUNICIPIO      ",
                                               "Telefone:",
                                               "(57) 3412-0090                ",
                                               "Nível de Acesso:",
                                               "3",
                                               "1-Secretaria 2-MIDAR 3-Municipio",
                                               "CPF:",
                                               "141.421.356-51",
                                               "┌",
                                               "┘"};
    EXPECT_EQ(texts, expected);
    EXPECT_TRUE(gate_held) << "Enter takes usucfg";
    auto hint_line = [](const std::string& t) { return rt::utf8(rt::pad_right(rt::cp(t) + ".", 70)); };
    EXPECT_EQ(hints, (std::vector<std::string>{hint_line("Nome Completo do Funcionário"), hint_line("Nome de Usuário"),
                                               hint_line("Telefones para Contato"),
                                               hint_line("Nível de Acesso ao Z-MAB"), hint_line("Número do CPF")}));
    EXPECT_EQ(vars, (std::vector<std::string>{"WNMEFNC", "WNMEUSO", "WNMRTLF", "WNIVACE", "WNMRCPF"}));
  }
}

TEST_F(Registry, InsOpensAnEmptyForm) {
  for (int level_of_run : {1, 2}) {
    fresh_run(level_of_run);
    scn::Scenario s;
    std::string full, login, level, cpf;
    bool gate_held = false;
    s.key(kb::kIns)
        .check([&] {
          full = scn::text_at(22, 24, 30);
          login = scn::text_at(24, 18, 15);
          level = scn::text_at(28, 26, 1);
          cpf = scn::text_at(32, 14, 14);
          gate_held = !lockable("usucfg");
        })
        .key(kb::kEsc)
        .key(kb::kEsc);
    registry(s);
    SCOPED_TRACE("level " + std::to_string(level_of_run));
    EXPECT_EQ(full, std::string(30, ' '));
    EXPECT_EQ(login, std::string(15, ' '));
    EXPECT_EQ(level, "0");
    EXPECT_EQ(cpf, "   .   .   -  ");
    EXPECT_TRUE(gate_held) << "Ins takes usucfg";
  }
}

TEST_F(Registry, F2InTheFormFindsNothingToLookUp) {
  scn::Scenario s;
  std::string field, var, routine_in_browse, routine_in_form, bound;
  bool released = false;
  s.check([&] { routine_in_browse = rt::current_routine(); })
      .key(kb::kIns)
      .type("ana")
      .key(kb::kF2)
      .check([&] {
        field = scn::text_at(22, 24, 30);
        var = forms::readvar();
        routine_in_form = rt::current_routine();
        bound = kb::get_key(kb::kF2).name;
      })
      .key(kb::kEsc)
      .check([&] { released = !kb::get_key(kb::kF2); })
      .key(kb::kEsc);
  registry(s);
  EXPECT_EQ(field, rt::utf8(rt::pad_right("ANA", 30)));
  EXPECT_EQ(var, "WNMEFNC");
  EXPECT_EQ(bound, "FVERTAB");
  EXPECT_TRUE(released) << "F2 is let go when the form ends";
  EXPECT_EQ(routine_in_browse, "CADUSU");
  EXPECT_EQ(routine_in_form, "DBTABUSU");
}

TEST_F(Registry, EscInTheFormKeepsTheBrowseWhereItWas) {
  scn::Scenario s;
  std::string after_ins, after_enter, next, screen_before, screen_after;
  uint8_t attr = 0;
  bool queued = true, gate_held = false, users_held = false;
  s.type("m")  // MARINA
      .check([&] { screen_before = con::save(0, 0, 41, 79); })
      .key(kb::kIns)
      .type("zz")
      .key(kb::kEsc)
      .check([&] {
        after_ins = highlighted();
        queued = !kb::typeahead_empty();
        screen_after = con::save(0, 0, 41, 79);
        attr = scn::attr_at(10, 2);
        gate_held = !lockable("usucfg");
        users_held = !lockable("usamab");
      })
      .key(kb::kUp)  // LUCIA
      .key(kb::kEnter)
      .key(kb::kEnter, 4)  // to the CPF: the checks moved the table to other orders
      .key(kb::kEsc)
      .check([&] { after_enter = highlighted(); })
      .key(kb::kDown)
      .check([&] { next = highlighted(); })
      .key(kb::kEsc);
  registry(s);
  EXPECT_EQ(after_ins, browse_row(user("SECRETARIA")));
  EXPECT_FALSE(queued) << "no keys queued after Esc in the form";
  EXPECT_TRUE(screen_before == screen_after) << scn::screen();
  EXPECT_EQ(attr, kBoxNormal) << "the rows keep the box's colour";
  EXPECT_TRUE(gate_held) << "usucfg stays held until the registry closes";
  EXPECT_TRUE(users_held);
  EXPECT_EQ(after_enter, browse_row(user("MUNICIPIO")));
  EXPECT_EQ(next, browse_row(user("SECRETARIA"))) << "name order again";
  EXPECT_EQ(read_users().size(), 3u);
}

// Each case types into the form and is refused on one field, with or
// without a message. A read ended early (PgDn, PgUp, Ctrl+W, or an empty CPF
// left with Up) skips the later fields' checks; they run before the
// passwords, and the read comes back on the first field refused.
TEST_F(Registry, FormChecks) {
  add_template_user(legacy_user());
  const std::string marina_cpf = user("SECRETARIA").cpf;
  struct Case {
    const char* name;
    std::function<void(scn::Scenario&)> keys;
    const char* message;  // "" when refused silently
    const char* field;    // the field offered again
  } cases[] = {
      {"user name taken",
       [](scn::Scenario& s) { s.key(kb::kIns).type("ana").key(kb::kEnter).type("secretaria").key(kb::kEnter); },
       "Escolha outro nome de Usuário.", "WNMEUSO"},
      {"blank inside the user name",
       [](scn::Scenario& s) { s.key(kb::kIns).type("ana").key(kb::kEnter).type("ana paula").key(kb::kEnter); },
       "Nome do Usuário sem espaço.", "WNMEUSO"},
      {"wrong check digits",
       [](scn::Scenario& s) { fill_form(s.key(kb::kIns), "ana", "ana", "1", "2", "52998224724"); }, "CPF Inválido",
       "WNMRCPF"},
      {"check digits of blanks",
       [](scn::Scenario& s) {
         fill_form(s.key(kb::kIns), "ana", "ana", "1", "2", "000000000");
         s.key(kb::kEnter);
       },
       "CPF Inválido", "WNMRCPF"},
      {"CPF of another user", [&](scn::Scenario& s) { fill_form(s.key(kb::kIns), "ana", "ana", "1", "2", marina_cpf); },
       "CPF já Cadastrado em outro Usuário/Senha.", "WNMRCPF"},
      {"CPF of another user, in a change",
       [&](scn::Scenario& s) { s.key(kb::kEnter).key(kb::kEnter, 4).type(marina_cpf); },
       "CPF já Cadastrado em outro Usuário/Senha.", "WNMRCPF"},
      {"user name of another user, in a change",
       [](scn::Scenario& s) { s.key(kb::kEnter).key(kb::kEnter).type("secretaria").key(kb::kDel, 15).key(kb::kEnter); },
       "Escolha outro nome de Usuário.", "WNMEUSO"},
      {"empty full name", [](scn::Scenario& s) { s.key(kb::kIns).key(kb::kEnter); }, "", "WNMEFNC"},
      {"empty user name", [](scn::Scenario& s) { s.key(kb::kIns).type("ana").key(kb::kEnter).key(kb::kEnter); }, "",
       "WNMEUSO"},
      {"level outside 1 to 3",
       [](scn::Scenario& s) {
         s.key(kb::kIns).type("ana").key(kb::kEnter).type("ana").key(kb::kEnter).key(kb::kEnter).type("5");
       },
       "", "WNIVACE"},
      {"empty CPF left with Enter",
       [](scn::Scenario& s) {
         s.key(kb::kIns).type("ana").key(kb::kEnter).type("ana").key(kb::kEnter).key(kb::kEnter).type("1");
         s.key(kb::kEnter);
       },
       "", "WNMRCPF"},
      {"a wrong CPF is refused even when left with Up",
       [](scn::Scenario& s) {
         s.key(kb::kIns).type("ana").key(kb::kEnter).type("ana").key(kb::kEnter).key(kb::kEnter).type("1");
         s.type("5299822472").key(kb::kUp);
       },
       "CPF Inválido", "WNMRCPF"},
      {"empty CPF left with Up passes",
       [](scn::Scenario& s) {
         s.key(kb::kIns).type("ana").key(kb::kEnter).type("ana").key(kb::kEnter).key(kb::kEnter).type("1");
         s.key(kb::kUp);
       },
       "", "WNIVACE"},
      {"user name skipped by PgDn", [](scn::Scenario& s) { s.key(kb::kIns).type("ana").key(kb::kPgDn); }, "",
       "WNMEUSO"},
      {"level skipped by Ctrl+W",
       [](scn::Scenario& s) { s.key(kb::kIns).type("ana").key(kb::kEnter).type("ana").key(kb::kCtrlW); }, "",
       "WNIVACE"},
      {"CPF left empty with Up, then PgDn",
       [](scn::Scenario& s) {
         s.key(kb::kIns).type("ana").key(kb::kEnter).type("ana").key(kb::kEnter).key(kb::kEnter).type("1");
         s.key(kb::kUp).key(kb::kPgDn);
       },
       "", "WNMRCPF"},
      {"a stored CPF that fails, skipped by PgUp",
       [](scn::Scenario& s) { s.key(kb::kCtrlPgDn).key(kb::kEnter).key(kb::kPgUp); }, "CPF Inválido", "WNMRCPF"},
  };
  for (const auto& c : cases) {
    fresh_run(1);
    SCOPED_TRACE(c.name);
    scn::Scenario s;
    std::string message, field;
    c.keys(s);
    if (*c.message) {
      s.check([&] { message = scn::row(42); }).key(kb::kEnter);
    }
    s.check([&] {
       field = forms::readvar();
       if (!*c.message) message = scn::row(42);
     })
        .key(kb::kEsc)
        .key(kb::kEsc);
    registry(s);
    if (*c.message) {
      EXPECT_NE(message.find(std::string(c.message) + "  <ENTER>."), std::string::npos) << message;
    } else {
      EXPECT_EQ(message.find("<ENTER>"), std::string::npos) << message;
    }
    EXPECT_EQ(field, c.field);
    EXPECT_EQ(read_users().size(), 4u);
  }
}

TEST_F(Registry, ElevenZerosPassTheCpfCheck) {
  scn::Scenario s;
  std::string prompt;
  fill_form(s.key(kb::kIns), "ana", "ana", "1", "2", "00000000000");
  s.check([&] { prompt = scn::text_at(34, 9, 6) + scn::text_at(35, 16, 7); }).key(kb::kEsc);
  registry(s);
  EXPECT_EQ(prompt, "Senha:-------");
}

// A stored CPF that fails the check digits is refused before the save
// (FormChecks); corrected, the user is saved.
TEST_F(Registry, AStoredCpfThatFailsIsSavedOnceCorrected) {
  add_template_user(legacy_user());
  scn::Scenario s;
  s.key(kb::kCtrlPgDn).key(kb::kEnter).key(kb::kPgUp).key(kb::kEnter).type(cpf_with("123456789"));
  passwords(s, "zu2024", "zu2024");
  s.type("s");
  registry(s);
  const auto users = read_users();
  ASSERT_EQ(users.size(), 4u);
  EXPECT_EQ(users[3].cpf, cpf_with("123456789"));
  EXPECT_EQ(users[3].changed, "20230505");
  EXPECT_EQ(login_level("zuleide", "zu2024"), 2);
}

// ---- The passwords ----

TEST_F(Registry, FirstPasswordHoldsEightAndOnlyBackspaceFreesIt) {
  scn::Scenario s;
  std::vector<std::string> masks;
  std::string repeat_prompt, repeat_guide;
  auto mask = [&] { masks.push_back(scn::text_at(34, 16, 10)); };
  fill_form(s.key(kb::kIns), "ana", "ana", "1", "2", cpf_with("529982247"));
  s.type("abcdefgh")
      .check(mask)
      .keys({kb::kEnter, kb::kEsc, kb::kLeft, kb::kUp, 'i'})
      .check(mask)  // all ignored at 8
      .key(kb::kCtrlBackspace)
      .check(mask)
      .key(kb::kBackspace)
      .check(mask)
      .key(kb::kLeft)
      .check(mask)
      .key(kb::kF2)
      .key(kb::kDown)
      .check(mask)  // no character
      .type("x")
      .key(kb::kUp)  // ends the first entry as Enter does
      .check([&] {
        repeat_prompt = scn::text_at(36, 9, 15);
        repeat_guide = scn::text_at(37, 25, 7);
      })
      .type("abcdex")
      .key(kb::kEnter)
      .type("s");
  registry(s);
  EXPECT_EQ(masks, (std::vector<std::string>{"********  ", "********  ", "*******   ", "******    ", "*****     ",
                                             "*****     "}));
  EXPECT_EQ(repeat_prompt, "Repita a Senha:");
  EXPECT_EQ(repeat_guide, "-------");
  const auto users = read_users();
  const UserRecord* ana = find_user(users, "ANA");
  ASSERT_NE(ana, nullptr);
  EXPECT_EQ(ana->scrambled_hex, hex(zmab::CODIGO("ABCDEX", "C")));
}

TEST_F(Registry, PasswordsThatDifferAreTypedAgain) {
  struct Case {
    const char* name;
    std::string first, again;  // the repeat as typed (a 23rd character ends it)
    bool enter_after_repeat;
  } cases[] = {
      {"fewer than 4", "abc", "abc", true},
      {"repeat holds the first four only", "abcde", "abcd", true},
      {"repeat of 23 ends by itself", "abcd", std::string(23, 'a'), false},
      {"different", "abcd", "abce", true},
  };
  for (const auto& c : cases) {
    fresh_run(1);
    SCOPED_TRACE(c.name);
    scn::Scenario s;
    std::string message, mask, repeat_row, label, form;
    fill_form(s.key(kb::kIns), "ana", "ana", "1", "2", cpf_with("529982247"));
    s.type(c.first).key(kb::kEnter).type(c.again);
    if (c.enter_after_repeat) s.key(kb::kEnter);
    s.check([&] { message = scn::row(42); })
        .key(kb::kEnter)
        .check([&] {
          mask = scn::text_at(34, 16, 9);
          label = scn::text_at(34, 9, 6);
          repeat_row = scn::text_at(36, 9, 40);
          form = scn::text_at(24, 18, 15);
        })
        .type("abcd")
        .key(kb::kEnter)
        .type("abcd")
        .key(kb::kEnter)
        .type("s");
    registry(s);
    EXPECT_NE(message.find("Senha difere da anterior, redigitar SENHA."), std::string::npos) << message;
    EXPECT_EQ(mask, std::string(9, ' '));
    EXPECT_EQ(label, "Senha:");
    EXPECT_EQ(repeat_row, std::string(40, ' '));
    EXPECT_EQ(form, "ANA            ") << "the form's values stay";
    const auto users = read_users();
    const UserRecord* ana = find_user(users, "ANA");
    ASSERT_NE(ana, nullptr);
    EXPECT_EQ(ana->scrambled_hex, hex(zmab::CODIGO("ABCD", "C")));
  }
}

TEST_F(Registry, NothingIsSavedWithoutConfirmationAndTheRegistryClosesAnyway) {
  struct Case {
    const char* name;
    std::function<void(scn::Scenario&)> keys;
  } cases[] = {
      {"Esc in the first entry", [](scn::Scenario& s) { s.type("ab").key(kb::kEsc); }},
      {"Esc in the repeat", [](scn::Scenario& s) { s.type("abcd").key(kb::kEnter).type("ab").key(kb::kEsc); }},
      {"N at the question",
       [](scn::Scenario& s) {
         passwords(s, "abcd", "abcd");
         s.type("n");
       }},
      {"Esc at the question",
       [](scn::Scenario& s) {
         passwords(s, "abcd", "abcd");
         s.key(kb::kEsc);
       }},
  };
  for (const auto& c : cases) {
    fresh_run(1);
    SCOPED_TRACE(c.name);
    scn::Scenario s;
    fill_form(s.key(kb::kIns), "ana", "ana", "1", "2", cpf_with("529982247"));
    c.keys(s);
    EXPECT_EQ(registry(s), -1);
    // The queued Esc closed the registry; the queued Enter waits for the
    // utility menu.
    EXPECT_EQ(kb::inkey(0), kb::kEnter);
    EXPECT_TRUE(kb::typeahead_empty());
    EXPECT_EQ(read_users().size(), 3u);
    EXPECT_TRUE(lockable("usamab"));
    EXPECT_TRUE(lockable("usucfg"));
  }
}

// ---- The save ----

// Ins, or Enter on a browse left empty, adds a user.
TEST_F(Registry, ANewUserIsSavedUnderItsCpf) {
  struct Case {
    const char* name;
    std::function<void(scn::Scenario&)> open_form;
  } cases[] = {
      {"Ins", [](scn::Scenario& s) { s.key(kb::kIns); }},
      {"Enter on an empty browse",
       [](scn::Scenario& s) {
         s.key(kb::kDel).type("s").key(kb::kDel).type("s").key(kb::kDel).type("s").key(kb::kEnter);
       }},
  };
  for (const auto& c : cases) {
    fresh_run(1);
    SCOPED_TRACE(c.name);
    scn::Scenario s;
    std::string question;
    c.open_form(s);
    fill_form(s, "ana paula", "ana", "5555-1234", "2", cpf_with("529982247"));
    s.type("ab").key(kb::kAltB).type("c").key(kb::kEnter);  // Alt+B is the digit 0
    s.type("AB0C").key(kb::kEnter);
    s.check([&] { question = scn::row(42); }).type("s");
    registry(s);
    EXPECT_NE(question.find("Confirma Senha. <S/N>?"), std::string::npos) << question;
    const auto users = read_users();
    ASSERT_EQ(users.size(), 4u);
    const UserRecord& ana = users[3];
    EXPECT_FALSE(ana.deleted);
    EXPECT_EQ(ana.full, "ANA PAULA");
    EXPECT_EQ(ana.login, "ANA");
    EXPECT_EQ(ana.scrambled_hex, hex(zmab::CODIGO("AB0C", "C")));
    EXPECT_EQ(ana.level, "2");
    EXPECT_EQ(ana.mun, "0");
    EXPECT_EQ(ana.cpf, cpf_with("529982247"));
    EXPECT_EQ(ana.phone, "5555-1234");
    EXPECT_EQ(ana.added, "20230505");
    EXPECT_EQ(ana.changed, "");
    EXPECT_EQ(ana.by, "TESTE");
    EXPECT_EQ(ana.version, "ZMAB043A");
    // The three index files carry the new record.
    EXPECT_TRUE(index_holds("inusu01", "ANA PAULA"));
    EXPECT_TRUE(index_holds("inusu02", cpf_with("529982247")));
    EXPECT_TRUE(index_holds("inusu03", "ANA"));
    // And the new user can log in.
    EXPECT_EQ(login_level("ana", "ab0c"), 2);
    EXPECT_EQ(zmab::run().WNMEUSU, "ANA            ");
  }
}

TEST_F(Registry, EnterSavesTheChangeAndTheMenuOpensTheRegistryAgain) {
  scn::Scenario s;
  std::vector<std::string> rows;
  std::string lit, search;
  bool users_held = false, gate_free = false;
  s.key(kb::kEnd)
      .key(kb::kEnter)
      .key(kb::kEnter)     // the registry
      .key(kb::kEnter)     // JOÄO, the first user
      .key(kb::kEnter, 4)  // every field kept, to the CPF
      .key(kb::kEnter);
  passwords(s, "novo1", "novo1");
  s.type("s")
      // The queued Esc closed the registry and the queued Enter opened it
      // again, with the hint's blank: name order, first user, locks anew.
      .check([&] {
        rows = browse_rows();
        lit = highlighted();
        search = search_line();
        users_held = !lockable("usamab");
        gate_free = lockable("usucfg");
      })
      .key(kb::kEsc)
      .key(kb::kEsc)
      .key(kb::kEsc)
      .type("s");
  s.run([] { zmab::menu_bar(); });
  EXPECT_EQ(rows.size(), 3u);
  EXPECT_EQ(lit, browse_row(user("REGIONAL")));
  EXPECT_EQ(search, search_line_for(" "));
  EXPECT_TRUE(users_held);
  EXPECT_TRUE(gate_free);
  const auto users = read_users();
  ASSERT_EQ(users.size(), 3u) << "a change adds no record";
  const UserRecord& joao = users[1];
  EXPECT_EQ(joao.login, "REGIONAL");
  EXPECT_EQ(joao.scrambled_hex, hex(zmab::CODIGO("NOVO1", "C")));
  EXPECT_EQ(joao.added, "20230428");
  EXPECT_EQ(joao.changed, "20230505");
  EXPECT_EQ(joao.by, "TESTE");
  EXPECT_EQ(joao.version, "ZMAB043A");
  EXPECT_EQ(joao.cpf, user("REGIONAL").cpf);
  EXPECT_EQ(joao.phone, "(57) 3321-4410");
  EXPECT_EQ(joao.mun, "0");
  EXPECT_EQ(login_level("regional", "novo1"), 2);
}

// A change is made on the record the form was opened on: a new CPF or a new
// user name replaces the old one instead of leaving the user twice in the
// table, where the login would go on finding the older record and its old
// password.
TEST_F(Registry, AChangeRewritesItsOwnRecord) {
  struct Case {
    const char* name;
    std::function<void(scn::Scenario&)> keys;
    const char* login;
    std::string cpf;
  } cases[] = {
      {"new CPF", [](scn::Scenario& s) { s.key(kb::kEnter).key(kb::kEnter, 4).type(cpf_with("111444777")); },
       "REGIONAL", cpf_with("111444777")},
      {"new user name, CPF kept",
       [](scn::Scenario& s) { s.key(kb::kEnter).key(kb::kEnter).type("regiao").key(kb::kDel, 15).key(kb::kEnter, 4); },
       "REGIAO", ""},
      {"both",
       [](scn::Scenario& s) {
         s.key(kb::kEnter).key(kb::kEnter).type("regiao").key(kb::kDel, 15).key(kb::kEnter, 3);
         s.type(cpf_with("111444777"));
       },
       "REGIAO", cpf_with("111444777")},
  };
  for (const auto& c : cases) {
    fresh_run(1);
    SCOPED_TRACE(c.name);
    const std::string cpf = c.cpf.empty() ? user("REGIONAL").cpf : c.cpf;
    scn::Scenario s;
    c.keys(s);
    passwords(s, "novo1", "novo1");
    s.type("s");
    registry(s);
    const auto users = read_users();
    ASSERT_EQ(users.size(), 3u);
    EXPECT_EQ(users[1].login, c.login);
    EXPECT_EQ(users[1].cpf, cpf);
    EXPECT_EQ(users[1].changed, "20230505");
    EXPECT_EQ(users[1].added, "20230428");
    EXPECT_EQ(login_level(c.login, "novo1"), 2);
  }
}

// ---- Locks and other stations ----

// Another station holds a table the registry needs: the registry says so and
// waits, leaving free what the other station may need next, and goes on
// once the table is let go.
TEST_F(Registry, WaitsForATableHeldElsewhere) {
  struct Case {
    const char* name;
    const char* held;   // by the other station
    bool at_enter;      // taken once the browse is open, and met by Enter
    const char* other;  // the registry's other table while it waits
    bool other_held;    // ... held by the registry, else left free
    const char* form;   // row 22 from column 9 once the registry goes on
  } cases[] = {
      {"opening, usucfg held by a registry in use or a login at its gate", "usucfg", false, "usamab", false,
       "              "},
      {"opening, the users table held by a registry open elsewhere (whose Enter needs usucfg)", "usamab", false,
       "usucfg", false, "              "},
      {"Enter, usucfg held by a login passing its gate", "usucfg", true, "usamab", true, "Nome Completo:"},
  };
  for (const auto& c : cases) {
    fresh_run(1);
    SCOPED_TRACE(c.name);
    scn::OtherStation other;
    const std::string held = fs::resolve(c.held, ".dbf");
    bool locked = false;
    if (!c.at_enter) {
      locked = other.lock_table(held);
      ASSERT_TRUE(locked) << held;
    }
    scn::Scenario s;
    std::string message, form;
    std::vector<std::string> rows;
    bool other_free = false;
    if (c.at_enter) s.check([&] { locked = other.lock_table(held); }).key(kb::kEnter);
    s.idle()
        .check([&] {
          message = scn::row(42);
          other_free = lockable(c.other);
          other.release();
        })
        .idle()
        .check([&] {
          rows = browse_rows();
          form = scn::text_at(22, 9, 14);
        });
    if (c.at_enter) s.key(kb::kEsc);
    s.key(kb::kEsc);
    registry(s);
    ASSERT_TRUE(locked) << held;
    EXPECT_NE(message.find("Arquivo em uso. Aguarde."), std::string::npos) << message;
    EXPECT_EQ(other_free, !c.other_held) << c.other;
    EXPECT_EQ(rows.size(), 3u);
    EXPECT_EQ(form, c.form);
  }
}

namespace {

// Keys of a station in a child process: they go to the routine's waits for
// a key; a wait with a time-out (a lock awaited) sees no key, lets a little
// real time pass, and the first one is told to the parent.
class StationKeys : public kb::KeySource {
 public:
  StationKeys(std::vector<int> keys, int tell_fd, std::function<void()> before_key)
      : keys_(keys.begin(), keys.end()), tell_fd_(tell_fd), before_key_(std::move(before_key)) {}
  struct OutOfKeys {};
  int read_key(double seconds) override {
    if (seconds >= 0) {
      if (!told_) {
        told_ = true;
        (void)!write(tell_fd_, "w", 1);
      }
      usleep(20000);
      return 0;
    }
    if (keys_.empty()) throw OutOfKeys{};
    if (before_key_) before_key_();
    int k = keys_.front();
    keys_.pop_front();
    return k;
  }
  bool told() const { return told_; }

 private:
  std::deque<int> keys_;
  int tell_fd_;
  bool told_ = false;
  std::function<void()> before_key_;
};

// Another station running the program's own routines in a child process on
// the same installation folder. It is made before this station opens any
// table and starts when told to; its result is its exit status.
class StationRun {
 public:
  using Body = std::function<int(StationKeys&)>;
  StationRun(std::vector<int> keys, Body body, std::function<void()> before_key = {}) {
    int go[2], up[2];
    if (pipe(go) != 0 || pipe(up) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(go[1]);
      close(up[0]);
      char c;
      if (read(go[0], &c, 1) != 1) _exit(91);
      int code = 92;
      try {
        scn::Scenario s;
        StationKeys source(std::move(keys), up[1], std::move(before_key));
        kb::set_source(&source);
        code = body(source);
      } catch (const StationKeys::OutOfKeys&) {
        code = 93;
      } catch (...) {
        code = 94;
      }
      _exit(code);
    }
    close(go[0]);
    close(up[1]);
    go_ = go[1];
    up_ = up[0];
  }
  ~StationRun() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (go_ >= 0) close(go_);
    if (up_ >= 0) close(up_);
  }
  StationRun(const StationRun&) = delete;
  StationRun& operator=(const StationRun&) = delete;

  void go() { (void)!write(go_, "g", 1); }
  // True once the other station waits for a lock; a limit keeps a fault
  // from hanging the test.
  bool waiting() {
    pollfd p{up_, POLLIN, 0};
    char c = 0;
    return poll(&p, 1, 30000) == 1 && read(up_, &c, 1) == 1 && c == 'w';
  }
  // The child's exit status; -1 when it had to be stopped.
  int status() {
    for (int i = 0; i < 3000; ++i) {
      int st = 0;
      if (waitpid(pid_, &st, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
      }
      usleep(10000);
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
  int go_ = -1, up_ = -1;
};

std::vector<int> typed(const std::string& text) {
  std::vector<int> out;
  for (char c : text) out.push_back(static_cast<unsigned char>(c));
  return out;
}

}  // namespace

// Two registries: the one opening elsewhere waits for the users table
// without holding usucfg, so the open one can still take usucfg at Enter.
TEST_F(Registry, TwoStationsRegistryAgainstRegistry) {
  std::string seen_there;
  StationRun there(
      {kb::kEsc},
      [&](StationKeys& keys) {
        zmab::CADUSU();
        if (!keys.told()) return 10;  // it never waited
        return seen_there == browse_row(user("REGIONAL")) ? 0 : 11;
      },
      [&] { seen_there = highlighted(); });
  scn::Scenario s;
  bool there_waits = false, gate_held = false;
  std::string form;
  s.check([&] {
     there.go();
     there_waits = there.waiting();
   })
      .key(kb::kEnter)
      .check([&] {
        form = scn::text_at(22, 9, 14);
        gate_held = !lockable("usucfg");
      })
      .key(kb::kEsc)
      .key(kb::kEsc);
  registry(s);
  EXPECT_TRUE(there_waits);
  EXPECT_EQ(form, "Nome Completo:") << "Enter got usucfg while the other registry waited";
  EXPECT_TRUE(gate_held);
  EXPECT_EQ(there.status(), 0) << "the other registry opened once this one closed";
}

// A login elsewhere waits after its password while the registry is open, and
// logs in once it closes.
TEST_F(Registry, TwoStationsRegistryAgainstLogin) {
  std::vector<int> keys = typed("regional");
  keys.push_back(kb::kEnter);
  for (int k : typed("MIDAR23")) keys.push_back(k);
  keys.push_back(kb::kEnter);
  StationRun there(keys, [](StationKeys& k) {
    zmab::run().WNMEUSU = std::string(15, ' ');
    zmab::run().WMNIVACE = 0;
    if (!zmab::ACESSO()) return 20;
    if (!k.told()) return 21;
    return zmab::run().WMNIVACE;
  });
  scn::Scenario s;
  bool there_waits = false;
  std::string form;
  s.key(kb::kEnter)  // the form: the users table and usucfg held
      .check([&] {
        form = scn::text_at(22, 9, 14);
        there.go();
        there_waits = there.waiting();
      })
      .key(kb::kEsc)
      .key(kb::kEsc);
  registry(s);
  EXPECT_EQ(form, "Nome Completo:");
  EXPECT_TRUE(there_waits);
  EXPECT_EQ(there.status(), 2) << "the login went through once the registry closed";
}

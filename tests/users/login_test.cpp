#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "base/run_state.h"
#include "runtime/console/console.h"
#include "runtime/keyboard/keyboard.h"
#include "runtime/system/fs.h"
#include "runtime/table/db.h"
#include "support/installation.h"
#include "support/scenario.h"
#include "support/station.h"
#include "users/login.h"
#include "users/password_scrambler.h"

using namespace rt;
namespace kb = rt::kb;

namespace {

// Try the whole-table lock of a table from a fresh open, as another program
// would; true when it could be had (it is let go at once).
bool lockable(const std::string& path) {
  int fd = open(path.c_str(), O_RDWR);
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

}  // namespace

TEST(Login, WaitsAtTheGateWithoutHoldingTheUsersTable) {
  scn::TestInstallation inst;
  inst.start_run(0);
  zmab::run().WNMEUSU = std::string(15, ' ');
  const std::string gate = fs::resolve("usucfg", ".dbf");
  const std::string users = fs::resolve("usamab", ".dbf");
  scn::OtherStation registry;  // a user registry open elsewhere holds the gate
  ASSERT_TRUE(registry.lock_table(gate));
  scn::Scenario s;
  bool users_free = false;
  std::string message;
  s.type("regional")
      .key(kb::kEnter)
      .type("MIDAR23")
      .key(kb::kEnter)
      .idle()
      .check([&] {
        message = scn::row(42);
        users_free = lockable(users);
        registry.release();
      })
      .idle();
  bool ok = false;
  s.run([&] { ok = zmab::ACESSO(); });
  EXPECT_TRUE(ok);
  EXPECT_TRUE(users_free) << "a registry waiting for the users table would wait for ever";
  EXPECT_NE(message.find("Arquivo em uso. Aguarde."), std::string::npos) << message;
  EXPECT_EQ(zmab::run().WMNIVACE, 2);
  EXPECT_EQ(zmab::run().WNMEUSU, "REGIONAL       ");
}

TEST(Login, ScramblerOfPasswords) {
  // Equal passwords give equal texts; blanks up to seven characters change
  // nothing; the codes stay printable.
  EXPECT_EQ(zmab::CODIGO("ABC", "C"), zmab::CODIGO("ABC    ", "C"));
  EXPECT_EQ(zmab::CODIGO("SES2023", "C"), zmab::CODIGO("SES2023XYZ", "C"));
  EXPECT_NE(zmab::CODIGO("SES2023", "C"), zmab::CODIGO("SES2024", "C"));
  EXPECT_EQ(zmab::CODIGO("SES2023", "C").size(), 7u);
}

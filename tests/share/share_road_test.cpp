// The program with its installation folder on a real SMB share: a Samba
// server of the test's own, the share mounted through smbnetfs, the
// installation written into it by mkinstall, the built program run in tmux
// at 80 x 43 with its folder on the mount; the same roads on a local disk.
// A machine that cannot serve a share skips the share's tests and says why.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/program_run.h"
#include "install/fixtures.h"
#include "share/smb_share.h"
#include "support/command.h"
#include "support/damage.h"
#include "support/readers.h"
#include "support/station.h"
#include "support/tempdir.h"

namespace sfs = std::filesystem;
namespace fx = install::fixtures;
using zmab_test::ProgramRun;

namespace {

const std::string kMkinstall = std::string(ZMAB_BINARY_DIR) + "/mkinstall";

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

std::set<std::string> names_in(const sfs::path& folder) {
  std::set<std::string> names;
  for (const auto& e : sfs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

// What the folder holds besides the installation and the program's own
// tables and indexes: files a replacement or a rewrite left behind.
std::vector<std::string> stray(const sfs::path& folder, const std::set<std::string>& installed) {
  static const std::set<std::string> kOwn = {"mab0423.dbf", "fec0423.dbf", "tot0423.dbf",
                                             "keltipu.dbf", "munipu.dbf",  "usamab.dbf"};
  std::vector<std::string> left;
  for (const std::string& name : names_in(folder)) {
    const std::string l = lower(name);
    if (!installed.contains(name) && !kOwn.contains(l) && !l.ends_with(".ntx")) left.push_back(name);
  }
  for (const std::string& name : names_in(folder / "arquivos")) left.push_back("arquivos/" + name);
  return left;
}

std::string joined(const std::vector<std::string>& names) {
  std::string s;
  for (const auto& n : names) s += (s.empty() ? "" : " ") + n;
  return s;
}

// The path of a table in the folder, whatever the letter case of its name.
std::string table(const sfs::path& folder, const std::string& name) {
  for (const auto& e : sfs::directory_iterator(folder))
    if (lower(e.path().filename().string()) == lower(name) + ".dbf") return e.path().string();
  return (folder / (name + ".dbf")).string();
}

// The month table's rows as "unit procedure quantity", deleted ones marked.
std::vector<std::string> month_rows(const sfs::path& folder) {
  std::vector<std::string> rows;
  for (const auto& row : scn::read_dbf(table(folder, "MAB0423"), scn::DbfReader::python_dbf).records)
    rows.push_back(row["IPU_UID"] + " " + row["IPU_PA"] + " " + row["IPU_QT_O"] + (row.deleted ? " deleted" : ""));
  return rows;
}

// The month index walks as its table says.
void expect_month_index_agrees(const sfs::path& folder) {
  const scn::DbfTable month = scn::read_dbf(table(folder, "MAB0423"), scn::DbfReader::python_dbf);
  EXPECT_EQ(scn::index_walk((folder / "inmab01.ntx").string()),
            scn::index_entries(month, {"IPU_UID", "IPU_PA", "IPU_CMP", "IPU_TPFIN"}));
}

// A test installation written into <root>/VUR by mkinstall, as a user
// installs one.
testing::AssertionResult mkinstall(const sfs::path& root) {
  int status = 0;
  const std::string said = scn::run_command(
      scn::shell_quote(kMkinstall) + " --scale test " + scn::shell_quote(root.string()) + " 2>&1", &status);
  if (status == 0) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "mkinstall failed: " << said;
}

// A share with a test installation written into it through the mount.
class Share : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(share.start());
    if (!share.serving()) GTEST_SKIP() << "no SMB share on this machine: " << share.why_not();
    ASSERT_TRUE(mkinstall(root())) << share.logs();
    installed = names_in(vur());
  }

  sfs::path root() const { return share.folder(); }         // the stations' drive root
  sfs::path vur() const { return share.served() / "VUR"; }  // the folder, on the server

  scn::SmbShare share;
  std::set<std::string> installed;
};

// The server refuses what a Windows or Samba server refuses, the stations
// on one mount see each other's locks, and the program starts there.
TEST_F(Share, ServesTheInstallationAsAFileServerDoes) {
  const std::string mounted = (root() / "VUR" / "S_IPU.DBF").string();
  EXPECT_TRUE(scn::file_bytes(mounted) == scn::file_bytes((vur() / "S_IPU.DBF").string()))
      << "the server's file differs from the mount's";

  // A file held open is neither replaced nor removed, and stays whole.
  const std::string before = scn::file_bytes(mounted);
  const std::string other = (root() / "VUR" / "S_IPU.NEW").string();
  scn::write_bytes(other, "another table");
  const int held = ::open(mounted.c_str(), O_RDWR);
  ASSERT_GE(held, 0) << std::strerror(errno);
  errno = 0;
  EXPECT_NE(::rename(other.c_str(), mounted.c_str()), 0);
  EXPECT_EQ(errno, EBUSY) << std::strerror(errno);
  errno = 0;
  EXPECT_NE(::unlink(mounted.c_str()), 0);
  EXPECT_EQ(errno, EBUSY) << std::strerror(errno);
  ::close(held);
  EXPECT_TRUE(scn::file_bytes(mounted) == before) << "the held file changed";
  EXPECT_EQ(::unlink(other.c_str()), 0) << std::strerror(errno);

  // Two processes on the mount: the open byte of one is seen by the other.
  {
    scn::OtherStation station;
    ASSERT_TRUE(station.hold_open(mounted, true));
    const int fd = ::open(mounted.c_str(), O_RDWR);
    struct flock shared {};
    shared.l_type = F_RDLCK;
    shared.l_whence = SEEK_SET;
    shared.l_start = 3000000000LL;
    shared.l_len = 1;
    errno = 0;
    EXPECT_NE(::fcntl(fd, F_OFD_SETLK, &shared), 0) << "a shared open went through an exclusive one";
    EXPECT_EQ(errno, EAGAIN) << std::strerror(errno);
    ::close(fd);
  }

  // The program starts in the folder on the share up to its login, where Esc
  // ends the run; it leaves nothing of its own work behind.
  ProgramRun r(root());
  ASSERT_TRUE(r.to_login()) << share.logs();
  r.keys({"Escape"});
  EXPECT_TRUE(r.shows("ZMAB-EXIT=0"));
  r.tmux.reset();
  EXPECT_EQ(joined(stray(vur(), installed)), "");
}

// Where the installation folder lives for a road.
enum class Where { kLocalDisk, kSmbShare };

std::ostream& operator<<(std::ostream& os, Where where) {
  return os << (where == Where::kLocalDisk ? "LocalDisk" : "SmbShare");
}

std::string where_name(const ::testing::TestParamInfo<Where>& info) {
  std::ostringstream name;
  name << info.param;
  return name.str();
}

// The same roads on a local disk and on a share, each on a test installation
// written by mkinstall.
class InstallationFolder : public ::testing::TestWithParam<Where> {
 protected:
  void SetUp() override {
    if (GetParam() == Where::kSmbShare) {
      ASSERT_NO_FATAL_FAILURE(share.start());
      if (!share.serving()) GTEST_SKIP() << "no SMB share on this machine: " << share.why_not();
      root_ = share.folder();
      vur_ = share.served() / "VUR";
    } else {
      root_ = local.root();
      vur_ = root_ / "VUR";
    }
    ASSERT_TRUE(mkinstall(root_)) << share.logs();
    installed = names_in(vur_);
  }

  sfs::path root() const { return root_; }  // the stations' drive root
  sfs::path vur() const { return vur_; }    // the folder, as the server sees it
  // What is left in the folder besides the installation and the program's
  // own files, and the server's and client's last words: for a failure.
  std::string state() const { return "left in the folder: " + joined(stray(vur_, installed)) + "\n" + share.logs(); }

  scn::TempDir local;
  scn::SmbShare share;
  std::set<std::string> installed;

 private:
  sfs::path root_, vur_;
};

// Keys on the menu bar: the prompt with this number chosen (1 to 5).
void choose(ProgramRun& r, int prompt) {
  r.keys({"Home"});
  for (int i = 1; i < prompt; ++i) r.keys({"Right"});
  r.keys({"Enter"});
}

// From the entry's grid back to the menu bar.
testing::AssertionResult back_to_menu_bar(ProgramRun& r) {
  r.keys({"Escape"});
  if (auto shown = r.shows("(F2) Pesquisa Unidade"); !shown) return shown;
  r.keys({"Escape"});
  return r.shows("Digitar Procedimentos nas Unidades");
}

// One station: the start with its reorganisation, the login, items saved in
// the programme entry; a restart that finds them; the export; nothing stray.
TEST_P(InstallationFolder, OneStationSavesItemsRestartsAndExports) {
  {
    SCOPED_TRACE("first run: start, login, entry");
    ProgramRun r(root());
    ASSERT_TRUE(r.start()) << state();
    EXPECT_EQ(joined(stray(vur(), installed)), "") << "after the login's reorganisation";
    ASSERT_TRUE(r.open_unit(fx::kPoliclinic));
    r.type("0301010072");
    r.type("5");
    r.keys({"Enter"});
    r.type("0205020046");
    r.type("3");
    r.keys({"Enter"});
    ASSERT_TRUE(r.shows("  2 020502004-6       3"));
    ASSERT_TRUE(back_to_menu_bar(r));
    ASSERT_TRUE(r.leave());
  }
  EXPECT_EQ(joined(stray(vur(), installed)), "") << "after the first run";
  EXPECT_EQ(joined(month_rows(vur())), "2000032 030101007 5 2000032 020502004 3");

  SCOPED_TRACE("second run: restart, the items, the export");
  ProgramRun r(root());
  ASSERT_TRUE(r.start()) << state();
  choose(r, 1);
  ASSERT_TRUE(r.shows("CNES:"));
  r.type(fx::kPoliclinic);
  ASSERT_TRUE(r.shows("  1 020502004-6       3"));
  ASSERT_TRUE(r.shows("  2 030101007-2       5"));
  ASSERT_TRUE(back_to_menu_bar(r));
  choose(r, 4);  // (Atualizaçäo)
  ASSERT_TRUE(r.shows("Confirma a Execuçäo da Atualizaçäo"));
  r.type("s");
  ASSERT_TRUE(r.see("A MAB do VUR esta atualizada.", 120000)) << r.tmux->screen() << state();
  r.keys({"Enter"});
  ASSERT_TRUE(r.leave());
  r.tmux.reset();

  EXPECT_EQ(joined(stray(vur(), installed)), "") << "after the export";
  EXPECT_EQ(joined(month_rows(vur())), "2000032 030101007 5 2000032 020502004 3") << "the export changed MAB0423";
  // The host programme holds the unit's items as the export rebuilt them.
  std::vector<std::string> exported;
  for (const auto& row : scn::read_dbf(table(vur(), "S_IPU"), scn::DbfReader::dbfread).records)
    if (row["IPU_CMP"] == "202304" && row["IPU_UID"] == fx::kPoliclinic && row["IPU_MABMAG"] == "S" &&
        (row["IPU_PA"] == fx::kSpecialConsultation || row["IPU_PA"] == fx::kUltrasound))
      exported.push_back(row["IPU_PA"] + " " + row["IPU_QT_O"]);
  std::sort(exported.begin(), exported.end());
  EXPECT_EQ(joined(exported), "020502004 3 030101007 5");
  expect_month_index_agrees(vur());
}

// Two stations on one folder (on the share, two program processes on one
// mount, as one client serves them): a start while the other station is in
// the entry is refused with the start's message; a login waits with
// "Arquivo em uso. Aguarde." while the other station has the user registry
// open, and goes on when it closes; both stations' items are saved; nothing
// stray.
TEST_P(InstallationFolder, TwoStationsAtWork) {
  ProgramRun a(root());
  ASSERT_TRUE(a.start()) << state();
  ASSERT_TRUE(a.open_unit(fx::kPoliclinic));
  a.type("0301010072");
  a.type("5");
  a.keys({"Enter"});
  ASSERT_TRUE(a.shows("  1 030101007-2       5"));
  {
    SCOPED_TRACE("a start while the other station is in the entry");
    ProgramRun b(root());
    for (int i = 1; i <= 3; ++i) {
      ASSERT_TRUE(b.shows("Atencao No. " + std::to_string(i) + "/3."));
      b.keys({"Enter"});
    }
    for (const char* text : {"Alerta!.", "Novidades Nesta Versäo"}) {
      ASSERT_TRUE(b.shows(text));
      b.keys({"Enter"});
    }
    ASSERT_TRUE(b.shows("Arquivo S_IPU ausente ou em uso por outro programa."));
    b.keys({"Enter"});
    ASSERT_TRUE(b.shows("ZMAB-EXIT=0"));
  }
  a.type("0205020046");
  a.type("3");
  a.keys({"Enter"});
  ASSERT_TRUE(a.shows("  2 020502004-6       3"));
  ASSERT_TRUE(back_to_menu_bar(a));
  EXPECT_EQ(joined(stray(vur(), installed)), "") << "after the refused start";

  SCOPED_TRACE("a login while the other station has the user registry open");
  choose(a, 5);  // (Utilitário), then Usuário/Senha once its hint is in (keys typed before are dropped)
  ASSERT_TRUE(a.shows("Cadastra Usuário e Senha"));
  a.keys({"Enter"});
  ASSERT_TRUE(a.shows("Nome do Funcionário"));
  ProgramRun b(root());
  ASSERT_TRUE(b.to_login());
  b.type("secretaria");
  b.keys({"Enter"});
  b.type("SES2023");
  b.keys({"Enter"});
  ASSERT_TRUE(b.shows("Arquivo em uso. Aguarde."));
  EXPECT_FALSE(b.see("Instrumento de Atualizaçäo da Mabrotalia", 2000)) << "the login did not wait";
  a.keys({"Escape"});
  ASSERT_TRUE(b.shows("Instrumento de Atualizaçäo da Mabrotalia"));
  a.keys({"Escape"});
  ASSERT_TRUE(a.shows("Cadastra Usuário/Senha, BACKUP"));  // the menu bar, on (Utilitário)

  SCOPED_TRACE("the second station's item");
  choose(b, 1);
  ASSERT_TRUE(b.shows("CNES:"));
  b.type(fx::kHospital);
  ASSERT_TRUE(b.shows("Paginas Digitadas: 00/30"));
  b.type("0301010021");  // nursing, which needs nobody
  b.type("2");
  b.keys({"Enter"});
  ASSERT_TRUE(b.shows("  1 030101002-1       2"));
  ASSERT_TRUE(back_to_menu_bar(b));
  ASSERT_TRUE(b.leave());
  ASSERT_TRUE(a.leave());
  a.tmux.reset();
  b.tmux.reset();

  EXPECT_EQ(joined(stray(vur(), installed)), "");
  EXPECT_EQ(joined(month_rows(vur())), "2000032 030101007 5 2000032 020502004 3 2000040 030101002 2");
  expect_month_index_agrees(vur());
}

INSTANTIATE_TEST_SUITE_P(On, InstallationFolder, ::testing::Values(Where::kLocalDisk, Where::kSmbShare), where_name);

}  // namespace

// tablecheck as support staff run it in the folder VUR: one line for sound
// files, one line per fault, and its exit status; names in any case and
// without extensions; the files left as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/command.h"
#include "support/damage.h"
#include "support/tempdir.h"

namespace {

// The tool runs as a separate process from the build folder; its fixtures are host-written tables
// with their index files.
const std::string kTool = std::string(ZMAB_BINARY_DIR) + "/tablecheck";
const std::string kTies = std::string(ZMAB_SOURCE_DIR) + "/tests/fixtures/host-written/ties/";

TEST(Tablecheck, PrintsTheFaultsOrSoundAndSaysWhichByItsExitStatus) {
  scn::TempDir dir;
  // Each case below rewrites only the table, so the index files stay as the host wrote them.
  for (const char* f : {"S_IPU.DBF", "iniaux01.ntx", "iniaux02.ntx"}) scn::write_bytes(f, scn::file_bytes(kTies + f));
  // Damaged copies are made from these bytes: a field altered in record 3, or records 5 and 6
  // swapped so the index entries no longer match.
  const std::string table = scn::file_bytes("S_IPU.DBF");
  struct Case {
    const char* args;
    std::string dbf;  // the table's bytes
    int status;
    std::string out;
  } cases[] = {
      {"S_IPU.DBF iniaux01.ntx iniaux02.ntx", table, 0, "S_IPU.DBF, iniaux01.ntx, iniaux02.ntx: sound\n"},
      {"s_ipu INIAUX02", table, 0, "s_ipu, INIAUX02: sound\n"},
      {"S_IPU.DBF iniaux01.ntx", scn::with_field_bytes(table, 3, "IPU_QT_A", "1O"), 1,
       "S_IPU.DBF: record 3, field IPU_QT_A: not a number: \"      1O\"\n"},
      {"S_IPU.DBF iniaux01.ntx", scn::with_records_swapped(table, 5, 6), 1,
       "iniaux01.ntx: page 1024: entry for record 6 holds the key \"20230420000280201010143\", its record's key is "
       "\"20230420000280301010071\"\n"
       "iniaux01.ntx: page 1024: entry for record 5 holds the key \"20230420000280301010071\", its record's key is "
       "\"20230420000280201010143\"\n"},
      {"S_IPU.DBF iniaux01.ntx iniaux03.ntx", table, 2, "iniaux03.ntx: cannot be opened: No such file or directory\n"},
      {"", table, 2, ""},
  };
  for (const Case& c : cases) {
    scn::write_bytes("S_IPU.DBF", c.dbf);
    // The write time is taken after the case's bytes are written, so any write by the tool changes
    // it even when the bytes are restored.
    const auto before = std::filesystem::last_write_time("S_IPU.DBF");
    int status = -1;
    // Standard error is discarded, so out holds standard output only; the empty-arguments case
    // therefore expects "" with status 2.
    const std::string out = scn::run_command(scn::shell_quote(kTool) + " " + c.args + " 2>/dev/null", &status);
    EXPECT_EQ(status, c.status) << c.args;
    EXPECT_EQ(out, c.out) << c.args;
    EXPECT_EQ(scn::file_bytes("S_IPU.DBF"), c.dbf) << c.args;
    EXPECT_EQ(std::filesystem::last_write_time("S_IPU.DBF"), before) << c.args;
  }
  // With 2>&1 the usage message reaches out, which shows it goes to standard error.
  int status = -1;
  EXPECT_EQ(scn::run_command(scn::shell_quote(kTool) + " 2>&1", &status),
            "usage: tablecheck TABLE.dbf [INDEX.ntx ...]\n");
  EXPECT_EQ(status, 2);
}

}  // namespace

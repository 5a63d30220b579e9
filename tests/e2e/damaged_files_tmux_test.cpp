// Damaged tables and indexes met by the built program in a real terminal:
// one case a table or index the program opens and a kind of damage, or an
// index that reads as sound but lies. The program names the file and what is
// wrong, "Quit" ends the run with the error page, arquivos\erro.doc naming
// the file and exit code 1, the files are left as they were, and nothing
// hangs (every wait has its time-out).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "data/table_layouts.h"
#include "install/builder.h"
#include "install/fixtures.h"
#include "runtime/table/db.h"
#include "runtime/terminal/tmux_session.h"
#include "support/damage.h"
#include "support/station.h"
#include "support/tempdir.h"

namespace db = rt::db;
namespace fx = install::fixtures;
using scn::Damage;
using zmab_test::TmuxSession;

namespace {

const std::string kZmab = std::string(ZMAB_BINARY_DIR) + "/zmab";

// Where the user is when the program meets the file.
enum class Meet {
  kStart,      // the start of the run, before the menu bar
  kEntryUnit,  // "(Digitaçäo)", a unit with three stored items chosen
};

struct DamageCase {
  const char* name;
  const char* file;  // on disk, in the VUR folder
  Damage damage;
  Meet meet;
  const char* named;  // how the program names the file (lower case)
  scn::Page page = scn::Page::kRoot;
  bool held = false;  // not damaged: held exclusively by another station
  // Instead of the damage: the file's bytes made to lie.
  std::string (*lie)(const std::string& good) = nullptr;
  // Rows of other units around the unit's items in MAB0423, so that its
  // index has pages above the leaves; the unit chosen is then the
  // polyclinic.
  bool crowded = false;
  const char* kept = nullptr;  // another file that must stay as it was
};

std::ostream& operator<<(std::ostream& os, const DamageCase& c) { return os << c.name; }

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

bool has(const std::string& screen, const std::string& text) { return screen.find(text) != std::string::npos; }

// The record of the polyclinic's first item in a crowded MAB0423, and one of
// the hospital's.
constexpr uint32_t kPoliclinicRecord = 34, kHospitalRecord = 40;

// A test installation with what the cases need besides: three items of a
// unit in MAB0423 (with rows of other units when crowded), the users table
// and its indexes as a first run leaves them.
struct Installed {
  scn::TempDir dir{"VUR"};
  explicit Installed(bool crowded) {
    install::build_installation(install::Scale::kTest, 1, dir.root());
    db::create("MAB0423", zmab::month_table_fields());
    db::use("MAB0423", "", false);
    auto row = [](const char* unit, const char* code, const char* tpfin) {
      db::append_blank();
      db::put_str("IPU_UID", unit);
      db::put_str("IPU_PA", code);
      db::put_str("IPU_CMP", "202304");
      db::put_str("IPU_TPFIN", tpfin);
      db::put_num("IPU_QT_O", 4);
    };
    for (const char* code : {fx::kBasicConsultation, fx::kNursing, fx::kUltrasound}) row(fx::kUbsServed, code, "1");
    const char* codes[] = {fx::kBasicConsultation, fx::kSpecialConsultation, fx::kNursing};
    auto others = [&](const char* unit) {
      for (int i = 0; i < 30; ++i) row(unit, codes[i % 3], i % 2 ? "1" : "2");
    };
    if (crowded) {
      others(fx::kUbsBare);  // records 4 to 33
      for (const char* code : {fx::kSpecialConsultation, fx::kNursing, fx::kUltrasound})
        row(fx::kPoliclinic, code, "1");  // 34 to 36
      others(fx::kHospital);
      others(fx::kLaboratory);
    }
    db::use("xusamab", "", false);
    db::copy_to("usamab");
    db::use("usamab", "", false);
    db::index_on("nmefnc", "inusu01");
    db::index_on("nmrcpf", "inusu02");
    db::index_on("nmeuso", "inusu03");
    db::close_all();
  }
  std::string path(const std::string& file) const { return (dir.here() / file).string(); }
};

class DamagedFile : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedFile, IsNamedAndEndsTheRunWithTheErrorPage) {
  const DamageCase& c = GetParam();
  Installed inst(c.crowded);
  scn::OtherStation other;
  std::string bytes, kept;
  // Damaged or held before the start, or once the run is at the menu bar
  // (the start has rebuilt every index by then).
  auto spoil = [&] {
    if (c.held) {
      ASSERT_TRUE(other.hold_open(inst.path(c.file), true));
      bytes = scn::file_bytes(inst.path(c.file));
    } else if (c.lie) {
      bytes = c.lie(scn::file_bytes(inst.path(c.file)));
      scn::write_bytes(inst.path(c.file), bytes);
    } else {
      bytes = scn::damage_file(inst.path(c.file), c.damage, c.page);
    }
    if (c.kept) kept = scn::file_bytes(inst.path(c.kept));
  };
  if (c.meet == Meet::kStart) {
    ASSERT_NO_FATAL_FAILURE(spoil());
  }
  TmuxSession tmux(80, 43,
                   "cd " + zmab_test::shell_quote(inst.dir.here().string()) + " && ZMAB_DRIVE_ROOT=" +
                       zmab_test::shell_quote(inst.dir.root().string()) + " ZMAB_FREE_SPACE=20000000000 " +
                       zmab_test::shell_quote(kZmab) + "; echo ZMAB-EXIT=$?; sleep 60");
  std::string screen;
  auto error_shown = [](const std::string& s) { return has(s, "Error TABLE/") || has(s, "ZMAB-EXIT="); };
  // Waits for the next screen of the road, or for the error: true on the
  // road's screen.
  auto next = [&](const std::string& text) {
    bool seen = tmux.wait_until([&](const std::string& s) { return has(s, text) || error_shown(s); }, 8000, &screen);
    EXPECT_TRUE(seen) << "waited for \"" << text << "\" in vain:\n" << screen;
    return seen && !error_shown(screen);
  };
  bool on_road = true;
  for (int i = 1; on_road && i <= 3; ++i) {
    on_road = next("Atencao No. " + std::to_string(i) + "/3.");
    if (on_road) tmux.keys({"Enter"});
  }
  for (const char* text : {"Alerta!.", "Novidades Nesta Versäo", "Eletiva Federal"}) {
    on_road = on_road && next(text);
    if (on_road) tmux.keys({"Enter"});
  }
  if (on_road && next("Usuário:")) {
    tmux.type("secretaria");
    tmux.keys({"Enter"});
    tmux.type("SES2023");
    tmux.keys({"Enter"});
    on_road = next("(Utilitário)");
  }
  if (on_road && c.meet != Meet::kStart) {
    ASSERT_NO_FATAL_FAILURE(spoil());
    // "(" chooses "(Digitaçäo)" and, unlike Enter, leaves no blank in the
    // type-ahead that would answer the alert before it is read.
    tmux.type("(");
    on_road = next("CNES:");
    if (on_road) tmux.type(c.crowded ? fx::kPoliclinic : fx::kUbsServed);
    if (on_road) next("Error TABLE/");
  }
  ASSERT_TRUE(has(screen, "Error TABLE/")) << screen;
  // The alert, drawn whole.
  EXPECT_TRUE(
      tmux.wait_until([&](const std::string& s) { return has(lower(s), c.named) && has(s, " Quit "); }, 8000, &screen))
      << screen;
  // A table of another family's format is not called damaged.
  const bool other_format = !c.held && !c.lie && c.damage == Damage::kVersion;
  EXPECT_TRUE(has(screen, c.held         ? "in use by"
                          : other_format ? "table format not supported (version byte 0x30)"
                                         : "damaged "))
      << screen;
  EXPECT_FALSE(has(screen, "Default")) << screen;
  tmux.keys({"Enter"});  // Quit, the only button
  ASSERT_TRUE(tmux.wait_until([](const std::string& s) { return has(s, "REVEJA AGORA"); }, 8000, &screen)) << screen;
  EXPECT_TRUE(has(lower(screen), c.named)) << screen;
  tmux.keys({"Enter"});
  EXPECT_TRUE(tmux.wait_until([](const std::string& s) { return has(s, "ZMAB-EXIT="); }, 8000, &screen)) << screen;
  EXPECT_TRUE(has(screen, "ZMAB-EXIT=1")) << screen;
  EXPECT_TRUE(has(lower(inst.dir.read("arquivos/erro.doc")), c.named));
  EXPECT_TRUE(scn::file_bytes(inst.path(c.file)) == bytes) << "the damaged file was written";
  if (c.kept) {
    EXPECT_TRUE(scn::file_bytes(inst.path(c.kept)) == kept) << c.kept << " was written";
  }
}

// A procedure index that lies about one of the served unit's procedures
// (s_pa is only sought), and a month index that lies about the polyclinic's
// items.
std::string procedure_lie(const std::string& good, scn::Lie lie) { return scn::lying(good, lie, fx::kUltrasound); }
std::string procedure_page_twice(const std::string& good) { return procedure_lie(good, scn::Lie::kPageTwice); }
std::string procedure_sibling_child(const std::string& good) { return procedure_lie(good, scn::Lie::kSiblingChild); }
std::string procedure_raised_separator(const std::string& good) {
  return procedure_lie(good, scn::Lie::kRaisedSeparator);
}
std::string month_strange_entry(const std::string& good) {
  return scn::lying(good, scn::Lie::kStrangeEntry, fx::kPoliclinic);
}
std::string month_records_swapped(const std::string& good) {
  return scn::with_records_swapped(good, kPoliclinicRecord, kHospitalRecord);
}
// Another key of the same 23 bytes.
std::string month_other_expression(const std::string& good) {
  return scn::with_expression(good, "ipu_pa + ipu_uid + ipu_cmp + ipu_tpfin");
}

// Each kind of table and index the program opens, and each kind of damage.
const DamageCase kCases[] = {
    // The reported faults: the entry screen froze, gave wrong answers, or
    // named neither the table nor what is wrong.
    {"MonthIndexKeyCount", "inmab01.ntx", Damage::kKeyCount, Meet::kEntryUnit, "inmab01.ntx"},
    {"MonthIndexChildOutside", "inmab01.ntx", Damage::kChildOutside, Meet::kEntryUnit, "inmab01.ntx"},
    {"MonthIndexRootOutside", "inmab01.ntx", Damage::kRootOutside, Meet::kEntryUnit, "inmab01.ntx"},
    // (The unit's items are looked up in it as the grid is filled.)
    {"ProcedureIndexChildOutside", "intpa01.ntx", Damage::kChildOutside, Meet::kEntryUnit, "intpa01.ntx"},
    {"HostProgrammeHeaderCut", "S_IPU.DBF", Damage::kHeaderCut, Meet::kStart, "s_ipu.dbf"},
    {"UsersCountPastEnd", "usamab.dbf", Damage::kCountPastEnd, Meet::kStart, "usamab.dbf"},
    // Tables of the start, of the login and of the reorganisation after it.
    {"ControlTableHeaderCut", "S_CTR.DBF", Damage::kHeaderCut, Meet::kStart, "s_ctr.dbf"},
    {"InstallationRecordLength", "S_SS.DBF", Damage::kRecordLength, Meet::kStart, "s_ss.dbf"},
    {"ElectiveListHeaderLength", "prcfec.dbf", Damage::kHeaderLength, Meet::kStart, "prcfec.dbf"},
    {"MonthTableVersion", "MAB0423.dbf", Damage::kVersion, Meet::kStart, "mab0423.dbf"},
    {"ProceduresCountPastEnd", "S_PA.DBF", Damage::kCountPastEnd, Meet::kStart, "s_pa.dbf"},
    {"UsersIndexKeyCount", "inusu01.ntx", Damage::kKeyCount, Meet::kStart, "inusu01.ntx"},
    // Indexes met by the entry screen.
    {"MonthIndexRootOffPage", "inmab01.ntx", Damage::kRootOffPage, Meet::kEntryUnit, "inmab01.ntx"},
    {"MonthIndexChildOffPage", "inmab01.ntx", Damage::kChildOffPage, Meet::kEntryUnit, "inmab01.ntx"},
    {"MonthIndexRecordPastCount", "inmab01.ntx", Damage::kRecordPastCount, Meet::kEntryUnit, "inmab01.ntx"},
    {"HostIndexRecordPastCount", "iniaux01.ntx", Damage::kRecordPastCount, Meet::kEntryUnit, "iniaux01.ntx",
     scn::Page::kFirstLeaf},
    // Not damaged: the group-name table that the first station's entry
    // screen holds.
    {"GroupNamesHeldElsewhere", "ipr23.dbf", Damage::kVersion, Meet::kEntryUnit, "ipr23.dbf", scn::Page::kRoot, true},
    // Indexes whose pages are sound and that lie: a seek in s_pa missed
    // ("Problema no tipo de Financiamento em s_pa", blaming a sound s_pa);
    // the grid showed none or some of the unit's items, or another's (and
    // typing one again appended a duplicate).
    {"ProcedureIndexPageTwice", "intpa01.ntx", Damage::kKeyCount, Meet::kEntryUnit, "intpa01.ntx", scn::Page::kRoot,
     false, procedure_page_twice, false, "S_PA.DBF"},
    {"ProcedureIndexSiblingChild", "intpa01.ntx", Damage::kKeyCount, Meet::kEntryUnit, "intpa01.ntx", scn::Page::kRoot,
     false, procedure_sibling_child, false, "S_PA.DBF"},
    {"ProcedureIndexRaisedSeparator", "intpa01.ntx", Damage::kKeyCount, Meet::kEntryUnit, "intpa01.ntx",
     scn::Page::kRoot, false, procedure_raised_separator, false, "S_PA.DBF"},
    {"MonthIndexStrangeEntry", "inmab01.ntx", Damage::kKeyCount, Meet::kEntryUnit, "inmab01.ntx", scn::Page::kRoot,
     false, month_strange_entry, true, "MAB0423.dbf"},
    {"MonthRecordsSwapped", "MAB0423.dbf", Damage::kKeyCount, Meet::kEntryUnit, "inmab01.ntx", scn::Page::kRoot, false,
     month_records_swapped, true, "inmab01.ntx"},
    {"MonthIndexOtherExpression", "inmab01.ntx", Damage::kKeyCount, Meet::kEntryUnit, "inmab01.ntx", scn::Page::kRoot,
     false, month_other_expression, false, "MAB0423.dbf"},
};

std::string case_name(const ::testing::TestParamInfo<DamageCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Cases, DamagedFile, ::testing::ValuesIn(kCases), case_name);

}  // namespace

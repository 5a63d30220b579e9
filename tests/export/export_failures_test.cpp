// The export's cancels, fatal stops and failures: each leaves the host
// programme table s_ipu as it was, byte for byte, and says what happened.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "app/menu_bar.h"
#include "base/error_handler.h"
#include "base/run_state.h"
#include "data/catalog.h"
#include "data/table_layouts.h"
#include "export/export.h"
#include "export/export_fixture.h"
#include "install/fixtures.h"
#include "install/schema.h"
#include "runtime/console/console.h"
#include "runtime/keyboard/keyboard.h"
#include "runtime/system/busy.h"
#include "runtime/system/fs.h"
#include "runtime/table/db.h"
#include "runtime/table/file_io.h"
#include "runtime/table/locks.h"
#include "runtime/text/cp437.h"
#include "runtime/text/strings.h"
#include "support/child.h"
#include "support/faults.h"
#include "support/grid_fixture.h"
#include "support/station.h"

using namespace exptest;
namespace db = rt::db;
namespace kb = rt::kb;
namespace fx = install::fixtures;

namespace {

// Row 42 from the message column, as UTF-8.
std::string message_line() { return scn::row(42).size() > 10 ? scn::row(42).substr(10) : ""; }

// A message as the message line shows it with its prompt: the 70 columns
// from column 10 to the screen's edge, where a longer text is cut.
std::string as_shown(const std::string& message) {
  const std::string text = message + "  <ENTER>.";
  std::string out;
  for (size_t i = 0, columns = 0; i < text.size() && columns < 70; ++columns) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const size_t bytes = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    out.append(text, i, bytes);
    i += bytes;
  }
  return rt::rtrim(out);
}

// The first screen row that holds a text, -1 when none does.
int row_with(const std::string& text) {
  for (int r = 0; r < 43; ++r)
    if (scn::row(r).find(text) != std::string::npos) return r;
  return -1;
}

struct ExportFailure : ExportTest {
  // The host table before the export, compared byte for byte afterwards.
  void remember_host() { host_before = file_bytes(host_path()); }
  void expect_host_unchanged() {
    EXPECT_EQ(file_bytes(host_path()), host_before) << "s_ipu was changed";
    EXPECT_FALSE(rt::fs::exists("s_ipu.new")) << "the new table was left behind";
  }
  // The export up to a cancel: its message (UTF-8), shown with every table
  // closed and acknowledged with Enter, the export returned, nothing left of
  // the script, s_ipu as it was.
  void expect_cancel(const std::string& message, const std::string& name) {
    scn::Scenario s;
    std::string shown;
    bool closed_at_message = false;
    s.check([&] {
       shown = message_line();
       closed_at_message = all_closed();
     }).key(kb::kEnter);
    EXPECT_EQ(run_export(s), -1) << name;
    EXPECT_EQ(shown, as_shown(message)) << name;
    EXPECT_TRUE(closed_at_message) << name << ": the message holds tables";
    EXPECT_EQ(s.keys_left(), 0u) << name;
    expect_host_unchanged();
    EXPECT_TRUE(all_closed()) << name;
  }
  std::string host_before;
};

// Another station's shared open of a table: the read lock on the open byte
// that every shared open holds (and an exclusive open is refused by).
class SharedOpen {
 public:
  explicit SharedOpen(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_CLOEXEC)) {
    struct flock fl {};
    fl.l_type = F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(rt::db::locks::kOpenByte);
    fl.l_len = 1;
    held_ = fd_ >= 0 && ::fcntl(fd_, F_OFD_SETLK, &fl) == 0;
  }
  ~SharedOpen() { release(); }
  void release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  bool held() const { return held_; }

 private:
  int fd_;
  bool held_ = false;
};

}  // namespace

// ---- Cancels: two changes with one merge key --------------------------------

TEST_F(ExportFailure, ChangesWithOneKeyCancelTheExport) {
  struct Case {
    const char* name;
    std::vector<Change> mab, fec;
    std::string message;  // UTF-8; the unit's code is appended where "%"
  };
  const std::string p = "090101001", q = "090101002";
  const std::vector<Case> cases = {
      {"two programme changes", {{"%", p, 2}, {"%", p, 3}}, {}, "Problema MAB no IPU. CANCELADO.202304 % 090101001 1"},
      // The elective clash names its key as the programme's does; the type
      // falls on column 80, past the edge of the message line.
      {"an elective change with a programme change's key",
       {{"%", q, 2}},
       {{"%", q, 1}},
       "Problema na Exportaçäo FEC no IPU. CANCELADO.202304 % 090101002 1"},
      {"two elective changes",
       {},
       {{"%", p, 1, "3"}, {"%", p, 5, "3"}},
       "Problema na Exportaçäo FEC no IPU. CANCELADO.202304 % 090101001 3"},
  };
  for (const Case& k : cases) {
    SetUp();
    const MainCase c = main_case();
    auto unit = [&](std::vector<Change> rows) {
      for (auto& r : rows) r.unit = c.u;
      return rows;
    };
    start(unit(k.mab), unit(k.fec));
    remember_host();
    fail_on_errors();
    std::string message = k.message;
    if (auto at = message.find('%'); at != std::string::npos) message.replace(at, 1, c.u);

    expect_cancel(message, k.name);
    EXPECT_EQ(visible_rows("MAB" + zmab::run().WMESANO), static_cast<long>(k.mab.size())) << k.name;
    EXPECT_EQ(visible_rows("FEC" + zmab::run().WMESANO), static_cast<long>(k.fec.size())) << k.name;
  }
}

// ---- Cancels: a figure that a field on the way to s_ipu cannot hold -----------

TEST_F(ExportFailure, FiguresThatDoNotFitCancelTheExport) {
  using install::Field;
  using install::TableId;
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, long>> host_rows;  // of the unit, type 1
    std::vector<Change> changes;                          // of the unit
    double unit_value = 1.00;                             // of the procedures below
    std::vector<std::pair<TableId, Field>> layouts;       // host fields another installation has
    std::string message;                                  // UTF-8; the unit's code is put where "%"
  };
  const std::string p = "090103001", q = "090103002";
  const std::vector<Case> cases = {
      {"host rows summed past the quantity's width",
       {{p, 99999999}, {p, 20}},
       {},
       1.00,
       {},
       "Quantidade näo cabe no IPU. CANCELADO. % 090103001"},
      {"a change's value", {}, {{"%", p, 999999}}, 1234.56, {}, "Valor näo cabe no IPU. CANCELADO. % 090103001"},
      {"the host table's narrower quantity",
       {},
       {{"%", p, 123456}},
       1.00,
       {{TableId::kIpu, Field{"IPU_QT_O", 'N', 5, 0}}},
       "Quantidade näo cabe no IPU. CANCELADO. % 090103001"},
      {"a unit value wider than the host programme's",
       {},
       {{"%", p, 0}},
       12345678901.5,
       {{TableId::kVpa, Field{"VPA_TOTAL", 'N', 16, 2}}},
       "Valor Unitário näo cabe no IPU. CANCELADO. % 090103001"},
      {"a group's quantity",
       {},
       {{"%", p, 60000000}, {"%", q, 60000000}},
       1.00,
       {},
       "Quantidade näo cabe no IPU. CANCELADO. % 090100000"},
  };
  for (const Case& k : cases) {
    SetUp();
    const MainCase c = main_case();
    for (const auto& [table, field] : k.layouts) {
      install::Variant v;
      v.resize = {field};
      inst->model.set_layout(install::variant(install::layout(table), v));
    }
    procedure(p, "01", k.unit_value);
    procedure(q, "01", k.unit_value);
    for (const auto& [code, quantity] : k.host_rows) host(c.u, code, quantity);
    std::vector<Change> mab = c.mab;
    for (Change change : k.changes) {
      change.unit = c.u;
      mab.push_back(change);
    }
    start(mab, c.fec);
    remember_host();
    fail_on_errors();
    std::string message = k.message;
    message.replace(message.find('%'), 1, c.u);

    expect_cancel(message, k.name);
  }
}

// ---- Fatal stops: a unit or procedure the host tables do not know -------------

TEST_F(ExportFailure, UnknownUnitsAndProceduresEndTheRun) {
  struct Case {
    const char* name;
    bool host_row;  // the unknown unit/procedure is in a host row (else in a change)
    bool elective;  // the change is an elective one
    bool unknown_procedure;
    std::string message;
  };
  const std::string nowhere = "1111111";
  const std::vector<Case> cases = {
      {"host row of an unknown unit", true, false, false, "Financiamento Sem Cadastro no CNES: 1111111"},
      {"programme change of an unknown unit", false, false, false, "Financiamento Sem Cadastro no CNES: 1111111"},
      {"host row of a procedure of another competence", true, false, true, "Financiamento sem TPA: 090109001-"},
      {"programme change of an unknown procedure", false, false, true, "Financiamento sem TPA: 090109001-"},
      {"elective change of an unknown unit", false, true, false, "MAB Sem Cadastro no CNES: 1111111"},
  };
  for (const Case& k : cases) {
    SetUp();
    const MainCase c = main_case();
    procedure("090109001", "01", 1.00, "202303");  // not in the competence
    const std::string unit = k.unknown_procedure ? c.u : nowhere;
    const std::string code = k.unknown_procedure ? "090109001" : "090101004";
    std::vector<Change> mab = c.mab, fec = c.fec;
    if (k.host_row) {
      host(unit, code, 3);
    } else if (k.elective) {
      fec.push_back({unit, code, 1, "3"});
    } else {
      mab.push_back({unit, code, 1});
    }
    start(mab, fec);
    remember_host();
    fail_on_errors();

    scn::Scenario s;
    int shown_at = -1;
    std::string shown;
    bool closed_at_message = false;
    s.check([&] {
       shown_at = row_with(k.message);
       if (shown_at >= 0) shown = scn::row(shown_at);
       closed_at_message = all_closed();
     }).key('x');
    EXPECT_EQ(run_export(s), 0) << k.name;
    EXPECT_TRUE(closed_at_message) << k.name << ": the message holds tables";
    ASSERT_GE(shown_at, 0) << k.name << "\n" << scn::screen();
    // From column 0 of its row, over the progress box.
    std::string whole = k.message;
    if (k.unknown_procedure) whole += std::to_string(install::procedure_check_digit("090109001")) + " 202304";
    EXPECT_EQ(shown.substr(0, whole.size()), whole) << k.name;
    EXPECT_EQ(rt::con::rows(), 43) << k.name << ": the screen stays as it is";
    expect_host_unchanged();
    db::close_all();
  }
}

// ---- The replacement's failures -------------------------------------------------

TEST_F(ExportFailure, HostTableOpenElsewhereChangesNothing) {
  const MainCase c = main_case();
  start(c.mab, c.fec);
  remember_host();
  zmab::ERRORSYS();
  {
    SharedOpen vur(host_path());
    ASSERT_TRUE(vur.held());
    expect_cancel("S_IPU em uso no VUR ou em outra estaçäo. CANCELADO.", "held by the host, no error alert");
  }
  // Once the host system lets go, the export goes through.
  scn::Scenario s;
  s.key(kb::kEnter);
  EXPECT_EQ(run_export(s), -1);
  EXPECT_EQ(host_table().of("202304").size(), 14u);
}

// The host's own stations mark their opens with flock(): one that has s_ipu
// open cancels the export as another station of this program does.
TEST_F(ExportFailure, HostTableOpenOnAHostStationChangesNothing) {
  const MainCase c = main_case();
  start(c.mab, c.fec);
  remember_host();
  zmab::ERRORSYS();
  {
    scn::HostStation vur;
    ASSERT_TRUE(vur.open({host_path()}, false));
    expect_cancel("S_IPU em uso no VUR ou em outra estaçäo. CANCELADO.", "held by a host station");
  }
  scn::Scenario s;
  s.key(kb::kEnter);
  EXPECT_EQ(run_export(s), -1);
  EXPECT_EQ(host_table().of("202304").size(), 14u);
}

namespace {

// Something to do while the export works, between two of its steps.
std::function<void()> g_during_work;
rt::BusyListener g_screen_listener = nullptr;
void listen_to_work(bool waiting) {
  if (g_screen_listener) g_screen_listener(waiting);
  if (g_during_work) g_during_work();
}

}  // namespace

// From the reading of s_ipu to the end of its replacement, a host station
// may open the table but change nothing in it: its record lock and its
// append are refused (the runtime waits and tries again). What it writes
// after the export is in the new table.
TEST_F(ExportFailure, AHostStationCannotChangeTheHostTableWhileTheExportHoldsIt) {
  const MainCase c = main_case();
  start(c.mab, c.fec);
  fail_on_errors();
  scn::HostStation vur;
  bool tried = false;
  bool opened = false, record = true, appended = true, table = true;
  g_during_work = [&] {
    // The rebuild: s_ipu was read (and locked) two steps before.
    if (tried || row_with("Montando Nova MAB") < 0) return;
    tried = true;
    opened = vur.open({host_path()}, false);
    record = vur.lock_record(1);
    appended = vur.lock_append();
    table = vur.lock_table();
    vur.close();
  };
  scn::Scenario s;
  s.key(kb::kEnter);
  const int code = s.run([] {
    g_screen_listener = rt::detail::g_busy_listener;
    rt::set_busy_listener(listen_to_work);
    zmab::EXPVUR();
  });
  g_during_work = nullptr;
  EXPECT_EQ(code, -1);
  ASSERT_TRUE(tried);
  EXPECT_TRUE(opened) << "a shared open is let in";
  EXPECT_FALSE(record);
  EXPECT_FALSE(appended);
  EXPECT_FALSE(table);
  EXPECT_EQ(host_table().of("202304").size(), 14u);
  // Afterwards the host station writes as usual, into the new table.
  ASSERT_TRUE(vur.open({host_path()}, false));
  EXPECT_TRUE(vur.write_record(1, 0, "*"));
  vur.close();
  EXPECT_TRUE(host_table().records[0].deleted);
}

// On a folder that behaves as a network share's (no exchange of names, no
// rename or removal of a file held open) the export writes what it writes
// on a local disk, and leaves nothing beside s_ipu.
TEST_F(ExportFailure, OnAShareTheExportWritesWhatItWritesOnADisk) {
  namespace sfs = std::filesystem;
  const MainCase c = main_case();
  start(c.mab, c.fec);
  fail_on_errors();
  const sfs::path folder = inst->dir.here(), kept = folder.parent_path() / "before";
  sfs::copy(folder, kept);
  std::vector<std::vector<Record>> rows;
  std::vector<std::vector<std::string>> files;
  for (bool share : {false, true}) {
    // The folder as it was, in place: it is the current folder.
    for (const auto& e : sfs::directory_iterator(folder)) sfs::remove_all(e.path());
    sfs::copy(kept, folder, sfs::copy_options::recursive);
    rt::db::io::FaultPlan plan;
    plan.like_a_share = share;
    rt::db::io::set_fault_plan(plan);
    scn::Scenario s;
    s.key(kb::kEnter);
    EXPECT_EQ(run_export(s), -1) << share;
    rt::db::io::clear_fault_plan();
    rows.push_back(host_table().records);
    files.emplace_back();
    for (const auto& e : sfs::directory_iterator(folder)) files.back().push_back(e.path().filename());
    std::sort(files.back().begin(), files.back().end());
  }
  sfs::remove_all(kept);
  EXPECT_EQ(files[1], files[0]) << "the files of the folder";
  ASSERT_EQ(rows[1].size(), rows[0].size());
  for (size_t i = 0; i < rows[0].size(); ++i) {
    EXPECT_EQ(rows[1][i].values, rows[0][i].values) << i;
    EXPECT_EQ(rows[1][i].deleted, rows[0][i].deleted) << i;
  }
  EXPECT_EQ(host_table().of("202304").size(), 14u);
}

// A share's server refuses to replace s_ipu while a station it sees (and
// this one does not) has it open: the export's usual "in use" cancel, s_ipu
// as it was.
TEST_F(ExportFailure, AServerThatRefusesTheReplacementChangesNothing) {
  const MainCase c = main_case();
  start(c.mab, c.fec);
  remember_host();
  zmab::ERRORSYS();
  rt::db::io::FaultPlan plan;
  plan.like_a_share = true;
  plan.fail_rename = true;
  plan.rename_errno = EBUSY;
  rt::db::io::set_fault_plan(plan);
  expect_cancel("S_IPU em uso no VUR ou em outra estaçäo. CANCELADO.", "refused by the server");
  rt::db::io::clear_fault_plan();
}

TEST_F(ExportFailure, AReadOnlyHostTableIsNotReplaced) {
  const MainCase c = main_case();
  start(c.mab, c.fec);
  remember_host();
  zmab::ERRORSYS();
  for (int refusal : {EACCES, EPERM, EROFS}) {
    SCOPED_TRACE(refusal);
    rt::db::io::FaultPlan plan;
    plan.read_only_names = {"s_ipu.dbf"};
    plan.read_only_errno = refusal;
    rt::db::io::set_fault_plan(plan);
    expect_cancel("S_IPU somente leitura. S_IPU näo alterado. CANCELADO.", "read-only");
    rt::db::io::clear_fault_plan();
    EXPECT_FALSE(rt::fs::exists("s_ipu.new"));
  }
}

// From the moment the new s_ipu stands at its name, its index files are its
// own: a station that opens it before the export's reorganisation reaches
// them (here the reorganisation stops on an index it cannot write) finds no
// index of the table that was.
TEST_F(ExportFailure, TheHostIndexesAreTheNewTablesFromTheReplacementOn) {
  const MainCase c = main_case();
  start(c.mab, c.fec);
  {
    scn::Scenario s;
    zmab::ABREARQ(" ", 1);  // every index file there, as after the start of a run
    db::close_all();
  }
  zmab::ERRORSYS();
  rt::db::io::FaultPlan plan;
  plan.read_only_names = {"inuni01.ntx"};  // rebuilt before s_ipu's by the reorganisation
  rt::db::io::set_fault_plan(plan);
  struct Index {
    const char* file;
    std::vector<std::string> fields;
  };
  const Index indexes[] = {{"iniaux01", {"IPU_CMP", "IPU_UID", "IPU_PA", "IPU_TPFIN"}},
                           {"iniaux02", {"IPU_CMP", "IPU_PA", "IPU_TPFIN"}}};
  std::string alert;
  std::vector<std::string> disagree;
  scn::Scenario s;
  s.check([&] {
     alert = scn::screen();
     const HostTable now = host_table();
     for (const Index& ix : indexes)
       if (scn::index_walk(path(ix.file, ".ntx")) != scn::index_entries(now, ix.fields)) disagree.push_back(ix.file);
   })
      .key('Q')
      .key(kb::kEnter);
  EXPECT_EQ(run_export(s), 1);
  rt::db::io::clear_fault_plan();
  EXPECT_NE(alert.find("inuni01"), std::string::npos) << alert;
  EXPECT_EQ(host_table().of("202304").size(), 14u) << "replaced";
  EXPECT_TRUE(disagree.empty()) << disagree.front();
}

TEST_F(ExportFailure, AWriteThatFailsChangesNothing) {
  // Rows of another competence make the new s_ipu larger than the files the
  // export writes before it; a limit between the two fails the new table's
  // writes as a full disk would.
  const MainCase c = main_case();
  for (int i = 0; i < 3000; ++i) host(c.u, "0901" + rt::zero_pad(i, 5), 1, "1", "202302");
  start(c.mab, c.fec);
  struct Case {
    const char* name;
    int answer;  // at the error alert
    int exit_code;
    bool replaced;
    std::string message;  // the message that follows
  };
  const Case cases[] = {
      {"Default", 'D', -1, false, "Erro na gravaçäo do S_IPU. S_IPU näo alterado. CANCELADO.  <ENTER>."},
      {"Quit", 'Q', 1, false, "REVEJA AGORA !!!!!!!!!!!.  <ENTER>."},  // the error page
      {"Retry", 'R', -1, true, "A MAB do VUR esta atualizada.  <ENTER>."},
  };
  for (const Case& k : cases) {
    {
      scn::Scenario s;
      zmab::ABREARQ(" ", 1);  // every index file there, as after the start of a run
      db::close_all();
    }
    remember_host();
    ASSERT_GT(host_before.size(), 200000u);
    zmab::ERRORSYS();
    scn::FileSizeLimit limit(128 * 1024);
    ASSERT_TRUE(limit.active());
    scn::Scenario s;
    std::string alert, shown;
    bool left_at_message = true;
    s.check([&] {
      alert = scn::screen();
      if (k.answer == 'R') limit.lift();  // space was freed
    });
    s.key(k.answer);
    s.check([&] {
       shown = message_line();
       left_at_message = !all_closed() || rt::fs::exists("s_ipu.new");
     }).key(kb::kEnter);
    EXPECT_EQ(run_export(s), k.exit_code) << k.name;
    limit.lift();
    if (k.exit_code != 1) {
      EXPECT_FALSE(left_at_message) << k.name << ": the message holds tables or the new table";
    }
    EXPECT_NE(alert.find("s_ipu.new"), std::string::npos) << k.name << ": the alert names the file\n" << alert;
    EXPECT_EQ(shown, k.message) << k.name;
    if (k.replaced) {
      EXPECT_EQ(host_table().of("202304").size(), 14u) << k.name;
      EXPECT_FALSE(rt::fs::exists("s_ipu.new"));
    } else {
      expect_host_unchanged();
    }
    db::close_all();
  }
}

// The new s_ipu is read again before it replaces anything. A file layer
// that drops a row marked deleted from it, or adds one, leaves the rows one
// sees as they were and the number of rows not: the export's cancel.
TEST_F(ExportFailure, ANewHostProgrammeThatDoesNotReadBackWholeChangesNothing) {
  MainCase c = main_case();
  // The elective change to 0: the new file's last row is marked deleted.
  c.fec = {{c.u, "090201001", 0, "3", 99.0}};
  start(c.mab, c.fec);
  remember_host();
  const size_t record_len = static_cast<uint8_t>(host_before[10]) | static_cast<uint8_t>(host_before[11]) << 8;
  zmab::ERRORSYS();
  struct ClearFaults {
    ~ClearFaults() { rt::db::io::clear_fault_plan(); }
  } clear_faults;
  struct Case {
    const char* name;
    int rows;  // added to the count the file is given
  } cases[] = {{"a deleted row dropped", -1}, {"a deleted row added", 1}};
  for (const Case& k : cases) {
    int counts = 0;
    rt::db::io::FaultPlan plan;
    plan.alter_write = [&](const std::string& file, uint64_t offset, std::string& bytes) {
      std::string name = file.substr(file.rfind('/') + 1);
      for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      if (name != "s_ipu.new") return;
      if (offset == 1 && bytes.size() == 7) {
        // The date and the record count: the copy of the other rows sets
        // the first, the rebuilt rows appended after it the others.
        if (++counts == 1) return;
        uint32_t n = 0;
        for (int i = 0; i < 4; ++i) n |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[3 + i])) << (8 * i);
        n += k.rows;
        for (int i = 0; i < 4; ++i) bytes[3 + i] = static_cast<char>(n >> (8 * i));
      } else if (k.rows > 0 && bytes == "\x1a") {
        // The end byte after the appended rows: a deleted row before it.
        bytes = "*" + std::string(record_len - 1, ' ') + "\x1a";
      }
    };
    rt::db::io::set_fault_plan(plan);
    expect_cancel("Erro na gravaçäo do S_IPU. S_IPU näo alterado. CANCELADO.", k.name);
    rt::db::io::clear_fault_plan();
    EXPECT_GE(counts, 2) << k.name << ": the rebuilt rows' count was never written";
  }
  // Without the fault the same export goes through, its last row the one
  // marked deleted.
  fail_on_errors();
  scn::Scenario s;
  s.key(kb::kEnter);
  EXPECT_EQ(run_export(s), -1);
  const HostTable after = host_table();
  ASSERT_EQ(after.of("202304").size(), 14u);
  EXPECT_TRUE(after.records.back().deleted);
  EXPECT_EQ(after.records.back()["IPU_PA"], "090201001");
}

TEST_F(ExportFailure, ANewHostProgrammeLeftByAKilledExportGoesWhenTheNextStarts) {
  const MainCase c = main_case();
  for (int i = 0; i < 3000; ++i) host(c.u, "0901" + rt::zero_pad(i, 5), 1, "1", "202302");
  start(c.mab, c.fec);
  {
    scn::Scenario s;
    zmab::ABREARQ(" ", 1);
    db::close_all();
  }
  remember_host();
  // Killed while it writes the new table: past the size limit the signal
  // ends the process at once, as a kill or a power cut would.
  const scn::ChildEnd killed = scn::run_in_child(60, [&] {
    struct rlimit r {};
    r.rlim_cur = r.rlim_max = 128 * 1024;
    ::setrlimit(RLIMIT_FSIZE, &r);
    ::signal(SIGXFSZ, SIG_DFL);
    zmab::ERRORSYS();
    scn::Scenario s;
    run_export(s);
  });
  ASSERT_TRUE(killed.in_time);
  ASSERT_EQ(killed.signal, SIGXFSZ);
  ASSERT_TRUE(rt::fs::exists("s_ipu.new")) << "the kill left the new table behind";
  EXPECT_TRUE(file_bytes(host_path()) == host_before) << "s_ipu was changed";
  // The next export goes before it writes anything: cancelled here by two
  // changes with one key, it leaves no new table behind either.
  scn::add_month_rows("MAB" + zmab::run().WMESANO, {{c.u, "090101001", 2}, {c.u, "090101001", 3}});
  {
    scn::Scenario s;
    zmab::ABREARQ(" ", 1);  // the next start of a run
    db::close_all();
  }
  fail_on_errors();
  scn::Scenario s;
  bool left = true;
  s.check([&] { left = rt::fs::exists("s_ipu.new"); }).key(kb::kEnter);
  EXPECT_EQ(run_export(s), -1);
  EXPECT_FALSE(left);
  expect_host_unchanged();
}

TEST_F(ExportFailure, RebuiltRowsThatCannotBeReadChangeNothing) {
  // While the export waits for the row-kind table (another station holds
  // it), KELTIPU goes missing, or another file is put in its place: the
  // rebuilt rows are written into neither, and the export ends on the
  // error that names the table.
  for (const bool emptied : {false, true}) {
    SetUp();
    const MainCase c = main_case();
    start(c.mab, c.fec);
    remember_host();
    zmab::ERRORSYS();
    scn::OtherStation station;
    ASSERT_TRUE(station.lock_table(path("napuprc")));
    scn::Scenario s;
    std::string alert;
    s.check([&] {
       ::unlink(path("keltipu").c_str());
       if (emptied) {
         db::create("\\vur\\keltipu", zmab::programme_row_fields());
       }
       station.release();
     })
        .idle(1)
        .check([&] { alert = scn::screen(); })
        .key('Q')
        .key(kb::kEnter);
    EXPECT_EQ(run_export(s), 1) << emptied;
    EXPECT_NE(alert.find(emptied ? "Error TABLE/1012  table file was replaced while open: \\vur\\keltipu.dbf"
                                 : "Error TABLE/1012  table file was removed while open: \\vur\\keltipu.dbf"),
              std::string::npos)
        << alert;
    EXPECT_EQ(alert.find("Retry"), std::string::npos) << alert;
    EXPECT_EQ(alert.find("Default"), std::string::npos) << alert;
    expect_host_unchanged();
    if (emptied) {
      EXPECT_EQ(db::use("\\vur\\keltipu", "", true), true);
      EXPECT_EQ(db::reccount(), 0) << "the file put in its place got no row";
      db::close_all();
    }
  }
}

TEST_F(ExportFailure, RebuiltRowsThatDoNotReachTheDiskChangeNothing) {
  // The rebuilt rows are flushed to disk before they are read into the new
  // s_ipu; a flush that fails, even when the user lets it pass, stops the
  // replacement.
  const MainCase c = main_case();
  start(c.mab, c.fec);
  remember_host();
  zmab::ERRORSYS();
  struct ClearFaults {
    ~ClearFaults() { rt::db::io::clear_fault_plan(); }
  } clear_faults;
  scn::OtherStation station;
  ASSERT_TRUE(station.lock_table(path("napuprc")));
  scn::Scenario s;
  std::string alert, shown;
  s.check([&] {
     rt::db::io::FaultPlan plan;
     plan.fail_sync = true;
     rt::db::io::set_fault_plan(plan);
     station.release();
   })
      .idle(1)
      .check([&] { alert = scn::screen(); })
      .key('D')
      .check([&] { shown = message_line(); })
      .key(kb::kEnter);
  EXPECT_EQ(run_export(s), -1);
  EXPECT_NE(alert.find("keltipu"), std::string::npos) << alert;
  EXPECT_EQ(shown, "Erro na gravaçäo do KELTIPU. S_IPU näo alterado. CANCELADO.  <ENTER>.");
  expect_host_unchanged();
}

// ---- From the menu bar --------------------------------------------------------------

TEST_F(ExportFailure, FromTheMenuBarAfterTheWarning) {
  const MainCase c = main_case();
  start(c.mab, c.fec);
  fail_on_errors();
  scn::Scenario s;
  std::string warning, question, done;
  bool closed_at_message = false;
  s.key(kb::kRight, 3)
      .key(kb::kEnter)
      .check([&] {
        warning = scn::row(12);
        question = message_line();
      })
      .type("S")
      .check([&] {
        done = scn::row(22) + "|" + message_line();
        closed_at_message = all_closed();
      })
      .key(kb::kEnter)
      .key(kb::kEsc)
      .type("s");
  EXPECT_EQ(s.run([] { zmab::menu_bar(); }), -1);
  EXPECT_EQ(s.keys_left(), 0u);
  EXPECT_NE(warning.find("* * * * * * *       A t e n ç ä o       * * * * * * *"), std::string::npos) << warning;
  EXPECT_EQ(question.find("Confirma a Execuçäo da Atualizaçäo. <S/N>?"), 0u) << question;
  EXPECT_NE(done.find("Carga no VUR Realizada, Verificar no VUR as Alteracoes.|A MAB do VUR esta atualizada."),
            std::string::npos)
      << done;
  EXPECT_EQ(host_table().of("202304").size(), 14u);
  EXPECT_TRUE(closed_at_message) << "the closing message holds tables";
}

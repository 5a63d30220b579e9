// The export into the host programme table: the merge, the rebuild, the
// replacement of the competence's rows and the reorganisation, read back
// with the independent readers.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <tuple>

#include "app/menu_bar.h"
#include "base/run_state.h"
#include "data/catalog.h"
#include "export/export.h"
#include "export/export_fixture.h"
#include "install/fixtures.h"
#include "install/schema.h"
#include "runtime/console/console.h"
#include "runtime/keyboard/keyboard.h"
#include "runtime/system/fs.h"
#include "runtime/table/db.h"
#include "runtime/text/strings.h"

using namespace exptest;
namespace db = rt::db;
namespace kb = rt::kb;
namespace fx = install::fixtures;

namespace {

// A rebuilt row as the readers show it.
struct Row {
  std::string unit, nh, napu, code, type, vu, qt, vl;
  bool deleted = false;
  bool operator==(const Row&) const = default;
};

std::ostream& operator<<(std::ostream& o, const Row& r) {
  return o << "{" << r.unit << " " << r.nh << " " << r.napu << " " << r.code << " " << r.type << " " << r.vu << " "
           << r.qt << " " << r.vl << (r.deleted ? " deleted" : "") << "}";
}

Row row_of(const Record& r) {
  return {r["IPU_UID"],  r["IPU_NH"],   r["IPU_NAPU"], r["IPU_PA"], r["IPU_TPFIN"],
          r["IPU_VU_O"], r["IPU_QT_O"], r["IPU_VL_O"], r.deleted};
}

std::vector<Row> rows_of(const std::vector<Record>& records) {
  std::vector<Row> out;
  for (const auto& r : records) out.push_back(row_of(r));
  return out;
}

// What the export must make of the main case, in KELTIPU's order.
std::vector<Row> main_case_result(const MainCase& c) {
  const std::string& u = c.u;
  const std::string& v = c.v;
  return {
      // kUbsServed first (its code is lower): one procedure and its group.
      {v, "01", "2", "090101001", "1", "2.50", "1", "2.50"},
      {v, "01", "2", "090100000", "1", "2.50", "1", "2.50"},
      // The unit of the case, NH from s_ups (its stale "99" row is summed in).
      // Type 1, subgroup 0901: 4 + 6 summed and revalued; the changes replace
      // the host's 5 and 7; 3 - 3 is gone; the host's group row is recomputed.
      {u, "07", "2", "090101001", "1", "2.50", "10", "25.00"},
      {u, "07", "2", "090101002", "1", "4.00", "2", "8.00"},
      {u, "07", "2", "090101003", "1", "1.10", "0", "0.00", true},
      {u, "07", "2", "090100000", "1", "2.75", "12", "33.00"},
      // Type 1, subgroup 0902: the napuprc procedure is kind 4 and outside the
      // group; the one without a unit value counts with value 0.
      {u, "07", "4", "090201002", "1", "5.00", "2", "10.00"},
      {u, "07", "2", "090201003", "1", "0.00", "3", "0.00"},
      {u, "07", "2", "090200000", "1", "0.00", "3", "0.00"},
      // Type 2: 090101001 in a second type, with its own group row (14.50 / 3).
      {u, "07", "2", "090101001", "2", "2.50", "1", "2.50"},
      {u, "07", "2", "090101005", "2", "6.00", "2", "12.00"},
      {u, "07", "2", "090100000", "2", "4.83", "3", "14.50"},
      // Type 3: kind 4, no group rows; the elective change replaces the host's 11.
      {u, "07", "4", "090101001", "3", "2.50", "2", "5.00"},
      {u, "07", "4", "090201001", "3", "7.00", "4", "28.00"},
  };
}

struct Export : ExportTest {};

}  // namespace

TEST_F(Export, MergesRebuildsAndReplacesTheCompetencesRows) {
  const MainCase c = main_case();
  start(c.mab, c.fec);
  delete_host_rows("202303", c.v, "090101001");
  const HostTable before = host_table();
  namespace sfs = std::filesystem;
  const auto perms =
      sfs::perms::owner_read | sfs::perms::owner_write | sfs::perms::group_read | sfs::perms::group_write;
  sfs::permissions(host_path(), perms);
  fail_on_errors();

  scn::Scenario s;
  s.key(kb::kEnter);
  EXPECT_EQ(run_export(s), -1);
  EXPECT_EQ(s.keys_left(), 0u);

  const HostTable after = host_table();
  EXPECT_EQ(after.fields, before.fields);
  // The other competences' rows first, as they were and in their order; the
  // row marked deleted before is gone.
  std::vector<Record> others;
  for (const auto& r : before.records)
    if (r["IPU_CMP"] != "202304" && !r.deleted) others.push_back(r);
  ASSERT_EQ(others.size(), 2u);
  const std::vector<Row> expected = main_case_result(c);
  ASSERT_EQ(after.records.size(), others.size() + expected.size());
  for (size_t i = 0; i < others.size(); ++i) {
    EXPECT_EQ(after.records[i].values, others[i].values) << i;
    EXPECT_FALSE(after.records[i].deleted) << i;
  }
  EXPECT_EQ(after.records[0]["IPU_QT_P"], "5");
  // Then the rebuilt rows, in their order, the zero row marked deleted.
  const std::vector<Record> rebuilt(after.records.begin() + 2, after.records.end());
  EXPECT_EQ(rows_of(rebuilt), expected);
  for (const auto& r : rebuilt) {
    EXPECT_EQ(r["IPU_CMP"], "202304");
    EXPECT_EQ(r["IPU_MVM"], "202303");
    EXPECT_EQ(r["IPU_MABMAG"], "S");
    EXPECT_EQ(r["IPU_QT_P"], "") << "the host's further fields stay empty";
    EXPECT_EQ(r["IPU_QT_A"], "");
  }
  // dbfread sees what python3-dbf sees, less the deleted row.
  EXPECT_EQ(rows_of(after.visible), rows_of(after.live()));
  EXPECT_EQ(after.visible.size(), after.records.size() - 1);

  // The changes stay for the next export; the scratch tables are empty.
  EXPECT_EQ(visible_rows("MAB" + zmab::run().WMESANO), 2);
  EXPECT_EQ(visible_rows("FEC" + zmab::run().WMESANO), 1);
  EXPECT_EQ(visible_rows("keltipu"), 0);
  EXPECT_EQ(visible_rows("munipu"), 0);
  EXPECT_FALSE(rt::fs::exists("s_ipu.new"));
  EXPECT_EQ(sfs::status(host_path()).permissions(), perms) << "the host's access to its table is kept";
  std::vector<std::string> host_files;
  for (const auto& e : sfs::directory_iterator(sfs::path(host_path()).parent_path()))
    if (rt::upper(e.path().filename().string()).rfind("S_IPU.", 0) == 0) host_files.push_back(e.path().filename());
  EXPECT_EQ(host_files, std::vector<std::string>{"S_IPU.DBF"}) << "one host table, under the host's own name";
}

TEST_F(Export, ASecondExportWithNothingChangedWritesTheSameRows) {
  const MainCase c = main_case();
  start(c.mab, c.fec);
  fail_on_errors();
  std::vector<HostTable> runs;
  for (int i = 0; i < 2; ++i) {
    scn::Scenario s;
    s.key(kb::kEnter);
    EXPECT_EQ(run_export(s), -1);
    runs.push_back(host_table());
  }
  EXPECT_EQ(rows_of(runs[1].live()), rows_of(runs[0].live()));
  EXPECT_EQ(rows_of(runs[1].records), rows_of(runs[0].records)) << "the zero row is written (and deleted) again";
  EXPECT_EQ(rows_of(runs[1].of("202304")), main_case_result(c));
}

TEST_F(Export, WithoutChangesTheHostProgrammeIsRecomputed) {
  // The generated installation's own programme, against what the model
  // computes the way the export does: host group rows and keys summing to 0
  // or less dropped, values from the competence's unit values, group rows
  // rebuilt.
  inst.reset();
  inst = std::make_unique<scn::TestInstallation>();
  install::Installation& m = inst->model;
  // A few host rows out of date, to be recomputed.
  for (size_t i = 0; i < m.programme.size(); i += 7)
    if (m.programme[i].cmp == "202304") m.programme[i].vl += 1.0;
  start();
  fail_on_errors();

  install::Installation want = m;
  std::map<std::tuple<std::string, std::string, std::string>, long> sums;
  for (const auto& r : m.programme)
    if (r.cmp == "202304" && !install::is_group_code(r.pa)) sums[{r.uid, r.pa, r.tpfin}] += r.qt;
  want.clear_programme("202304");
  for (const auto& [key, qt] : sums) {
    if (qt <= 0) continue;
    install::ProgrammeRow& r =
        want.add_programme_row(std::get<0>(key), std::get<1>(key), qt, "202304", std::get<2>(key));
    r.mabmag = "S";
  }
  want.rebuild_group_rows("202304");
  std::vector<Row> expected;
  for (const auto& r : want.programme) {
    if (r.cmp != "202304") continue;
    char vu[32], vl[32];
    std::snprintf(vu, sizeof vu, "%.2f", r.vu);
    std::snprintf(vl, sizeof vl, "%.2f", r.vl);
    expected.push_back({r.uid, r.nh, r.napu, r.pa, r.tpfin, vu, std::to_string(r.qt), vl, r.qt == 0});
  }
  ASSERT_GT(expected.size(), 20u);

  scn::Scenario s;
  s.key(kb::kEnter);
  EXPECT_EQ(run_export(s), -1);
  const HostTable after = host_table();
  EXPECT_EQ(rows_of(after.of("202304")), expected);
  size_t others = 0;
  for (const auto& r : m.programme) others += r.cmp != "202304";
  EXPECT_EQ(after.records.size() - after.of("202304").size(), others);
}

// Which host rows a change replaces: a programme change is its unit's
// programme of the procedure under types 1 and 2, whatever its own type, as
// the entry screen shows it; an elective change replaces type 3; either
// replaces the host row of its own key. Another unit's rows stay.
TEST_F(Export, TheHostRowsAChangeReplaces) {
  const std::string v = fx::kUbsServed;
  using Rows = std::map<std::tuple<std::string, std::string, std::string>, std::string>;  // unit, code, type: qt
  struct Case {
    const char* what;
    std::vector<std::tuple<std::string, long, std::string>> host;  // the unit's rows: code, quantity, type
    std::vector<Change> mab, fec;                                  // "%": the unit
    Rows rows;                                                     // the procedure rows written
  };
  const std::string x = "090101001", f = "090201001";
  const std::vector<Case> cases = {
      {"a programme change of another type", {{x, 49, "1"}}, {{"%", x, 10, "2"}}, {}, {{{"%", x, "2"}, "10"}}},
      {"a programme change over types 1 and 2",
       {{x, 5, "1"}, {x, 3, "2"}},
       {{"%", x, 9, "1"}},
       {},
       {{{"%", x, "1"}, "9"}}},
      {"a programme change leaves type 3",
       {{x, 4, "3"}},
       {{"%", x, 9, "1"}},
       {},
       {{{"%", x, "1"}, "9"}, {{"%", x, "3"}, "4"}}},
      {"a programme change of type 3 replaces its own key",
       {{f, 4, "3"}},
       {{"%", f, 9, "3"}},
       {},
       {{{"%", f, "3"}, "9"}}},
      {"an elective change replaces type 3 only",
       {{x, 5, "1"}, {x, 4, "3"}},
       {},
       {{"%", x, 2, "3"}},
       {{{"%", x, "1"}, "5"}, {{"%", x, "3"}, "2"}}},
      {"another unit's change leaves this unit's rows",
       {{x, 7, "1"}},
       {{v, x, 10, "2"}},
       {},
       {{{"%", x, "1"}, "7"}, {{v, x, "2"}, "10"}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    const std::string u = inst->model.add_unit("300001", "UNIDADE DE EXPORTACAO", "07").id;
    procedure(x, "01", 2.50);
    procedure(f, "04", 7.00);
    for (const auto& [code, quantity, type] : k.host) host(u, code, quantity, type);
    auto unit = [&](std::vector<Change> rows) {
      for (auto& r : rows)
        if (r.unit == "%") r.unit = u;
      return rows;
    };
    start(unit(k.mab), unit(k.fec));
    fail_on_errors();
    scn::Scenario s;
    s.key(kb::kEnter);
    EXPECT_EQ(run_export(s), -1);
    Rows written;
    for (const auto& r : host_table().of("202304")) {
      if (install::is_group_code(r["IPU_PA"]) || (r["IPU_PA"] != x && r["IPU_PA"] != f)) continue;
      written[{r["IPU_UID"] == u ? "%" : r["IPU_UID"], r["IPU_PA"], r["IPU_TPFIN"]}] = r["IPU_QT_O"];
    }
    EXPECT_EQ(written, k.rows);
  }
}

TEST_F(Export, GroupRowsAndTheirUnitValues) {
  const std::string v = fx::kUbsServed;
  struct Case {
    const char* subgroup;
    double value_a;  // unit value of the subgroup's first procedure (quantity qa)
    long qa;
    double value_b;  // of its second one (quantity qb); < 0: none in s_vpa
    long qb;
    const char* group_vu;  // "" when no group row
    const char* group_vl;
  };
  const Case cases[] = {
      {"0903", 10.00, 1, 0.00, 2, "3.33", "10.00"},  // 10.00 over 3
      {"0904", 1.00, 1, -1, 7, "0.13", "1.00"},      // 1.00 over 8: 0.125 away from zero
      {"0905", 2.00, 1, 0.00, 2, "0.67", "2.00"},
      {"0906", 3.00, 2, 4.00, 1, "3.33", "10.00"},
  };
  for (const Case& k : cases) {
    procedure(std::string(k.subgroup) + "01001", "01", k.value_a);
    procedure(std::string(k.subgroup) + "01002", "01", k.value_b);
    host(v, std::string(k.subgroup) + "01001", k.qa);
    host(v, std::string(k.subgroup) + "01002", k.qb);
  }
  // A subgroup of napuprc procedures only, and one of type 3 only: no group row.
  procedure("090701001", "01", 1.00);
  procedure("090801001", "04", 1.00);
  inst->model.napu.push_back("090701001");
  host(v, "090701001", 5);
  host(v, "090801001", 5, "3");
  start();
  fail_on_errors();
  scn::Scenario s;
  s.key(kb::kEnter);
  EXPECT_EQ(run_export(s), -1);

  std::map<std::string, Row> groups;
  for (const auto& r : host_table().of("202304"))
    if (install::is_group_code(r["IPU_PA"])) groups[r["IPU_PA"].substr(0, 4)] = row_of(r);
  for (const Case& k : cases) {
    ASSERT_TRUE(groups.count(k.subgroup)) << k.subgroup;
    const Row& g = groups[k.subgroup];
    EXPECT_EQ(g.vu, k.group_vu) << k.subgroup;
    EXPECT_EQ(g.vl, k.group_vl) << k.subgroup;
    EXPECT_EQ(g.qt, std::to_string(k.qa + k.qb)) << k.subgroup;
    EXPECT_EQ(g.napu, "2");
  }
  EXPECT_EQ(groups.count("0907"), 0u) << "napuprc procedures only";
  EXPECT_EQ(groups.count("0908"), 0u) << "type 3 only";
  for (const auto& r : host_table().of("202304")) {
    if (r["IPU_PA"] == "090701001" || r["IPU_PA"] == "090801001") {
      EXPECT_EQ(r["IPU_NAPU"], "4") << r["IPU_PA"];
    }
  }
}

TEST_F(Export, ThePreviousCompetenceOfJanuaryIsDecember) {
  const std::pair<const char*, const char*> cases[] = {{"202301", "202212"}, {"202310", "202309"}};
  for (const auto& [cmp, previous] : cases) {
    SetUp();
    inst->model.control.mvm = cmp;
    procedure("090101001", "01", 2.00, cmp);
    procedure("090101002", "01", 1.00, cmp);
    host(fx::kUbsServed, "090101001", 3, "1", cmp);
    start({{fx::kUbsServed, "090101002", 1}});
    fail_on_errors();
    scn::Scenario s;
    s.key(kb::kEnter);
    EXPECT_EQ(run_export(s), -1) << cmp;
    const auto rows = host_table().of(cmp);
    ASSERT_EQ(rows.size(), 3u) << cmp;
    for (const auto& r : rows) EXPECT_EQ(r["IPU_MVM"], previous) << cmp;
    EXPECT_EQ(rows[2]["IPU_QT_O"], "4") << cmp;
    db::close_all();
  }
}

TEST_F(Export, ScreenMessagesAndBeeps) {
  const MainCase c = main_case();
  start(c.mab, c.fec);
  fail_on_errors();
  zmab::run().WMOSTRA = 5;  // set to 0 at the start: the progress box is drawn
  scn::Scenario s;
  std::map<int, std::string> rows;
  uint8_t banner_attr = 0, end_attr = 0;
  size_t beeps_before_enter = 0;
  s.check([&] {
     for (int r = 0; r <= 42; ++r) rows[r] = scn::row(r);
     banner_attr = scn::attr_at(5, 40);
     end_attr = scn::attr_at(22, 40);
     beeps_before_enter = s.display.beeps.size();
   }).key(kb::kEnter);
  rt::con::set_color("w/b,gr+/n");
  const std::string color = rt::con::color();
  EXPECT_EQ(run_export(s), -1);

  EXPECT_EQ(rows[5], rt::rtrim(rt::center("Gerando MAB. Aguarde....", 80)));
  EXPECT_EQ(rows[8], "          Verificando Programaçäo no IPU");
  EXPECT_EQ(rows[10], "          Verificando Alteraçöes MAB no IPU");
  EXPECT_EQ(rows[12], "          Verificando Alteraçöes FEC no IPU");
  EXPECT_EQ(rows[14], "          Montando Nova MAB");
  // The last row rebuilt: the case's unit, type 3, procedure 090201001.
  EXPECT_EQ(rows[16].substr(0, 40), "          " + c.u + " UNIDADE DE EXPORTACAO");
  EXPECT_EQ(rows[18], "          090200000");
  EXPECT_EQ(rows[20], "          090201001");
  EXPECT_EQ(rows[22], rt::rtrim(rt::center("Carga no VUR Realizada, Verificar no VUR as Alteracoes.", 80)));
  EXPECT_NE(rows[35].find("Aguarde"), std::string::npos) << rows[35];
  EXPECT_EQ(rows[42].substr(10), "A MAB do VUR esta atualizada.  <ENTER>.");
  EXPECT_EQ(banner_attr, 0xF4) << "red on bright white";
  EXPECT_EQ(end_attr, 0xF4);
  for (int r : {3, 4, 6, 7, 9, 11, 13, 15, 17, 19, 21, 23, 30, 40}) EXPECT_EQ(rows[r], "") << r;
  // After Enter: four beeps of 450 Hz for 10 ticks, the colour given back.
  ASSERT_EQ(s.display.beeps.size(), beeps_before_enter + 4);
  for (size_t i = beeps_before_enter; i < s.display.beeps.size(); ++i) {
    EXPECT_EQ(s.display.beeps[i].hertz, 450);
    EXPECT_EQ(s.display.beeps[i].milliseconds, 549);
  }
  EXPECT_EQ(rt::con::color(), color);
  EXPECT_TRUE(all_closed());
}

TEST_F(Export, TheProgressBoxMovesOnTheTerminalWhileTheExportWorks) {
  inst.reset();
  inst = std::make_unique<scn::TestInstallation>();
  start();
  fail_on_errors();
  scn::Scenario s;
  s.time_work(0.001, 37);
  s.key(kb::kEnter);
  EXPECT_EQ(run_export(s), -1);
  // Shown as the work went on, before the message that ends it waited.
  ASSERT_GE(s.busy_shown.size(), 3u);
  std::set<std::string> bars;
  for (const auto& p : s.busy_shown) bars.insert(p.row);
  EXPECT_GE(bars.size(), 3u) << "the star bar grew from one present to the next";
  scn::expect_kept_up(s, 0.0025);
}

TEST_F(Export, TheReorganisationRebuildsTheIndexesOfTheHostTable) {
  const MainCase c = main_case();
  start(c.mab, c.fec);
  fail_on_errors();
  {
    // The start of a run builds every index file: the export must not leave
    // those of s_ipu describing the table it replaced.
    scn::Scenario s;
    zmab::ABREARQ(" ", 1);
    db::close_all();
  }
  scn::Scenario s;
  s.key(kb::kEnter);
  EXPECT_EQ(run_export(s), -1);

  const HostTable after = host_table();
  struct Index {
    const char* file;
    std::vector<std::string> fields;
  };
  for (const Index& ix : {Index{"iniaux01", {"IPU_CMP", "IPU_UID", "IPU_PA", "IPU_TPFIN"}},
                          Index{"iniaux02", {"IPU_CMP", "IPU_PA", "IPU_TPFIN"}}}) {
    EXPECT_EQ(scn::index_walk(path(ix.file, ".ntx")), scn::index_entries(after, ix.fields)) << ix.file;
  }
  for (const char* f : {"inipu01", "inipu02", "inipu03"}) EXPECT_TRUE(scn::index_walk(path(f, ".ntx")).empty()) << f;
}

TEST_F(Export, HostLayoutsOfOtherInstallations) {
  using install::Field;
  using install::TableId;
  struct Case {
    const char* name;
    bool all_tables;  // every table of the installation in another layout
    install::Variant ipu;
  };
  install::Variant own;
  own.extra = {Field{"IPU_OBS", 'C', 12, 0}, Field{"IPU_QT_X", 'N', 6, 0}};
  own.spread_extra = true;
  own.shuffle_seed = 5;
  own.resize = {Field{"IPU_NH", 'C', 3, 0}, Field{"IPU_VL_O", 'N', 14, 2}};
  install::Variant wider;
  wider.reverse = true;
  wider.resize = {Field{"IPU_UID", 'C', 9, 0}, Field{"IPU_CMP", 'C', 8, 0}};
  const Case cases[] = {
      {"fields of its own, another order and widths", false, own},
      {"wider key fields", false, wider},
      {"every table", true, {}},
  };
  for (const Case& k : cases) {
    SetUp();
    const MainCase c = main_case();
    if (k.all_tables) {
      inst->model.vary_all_layouts(7);
    } else {
      inst->model.set_layout(install::variant(install::layout(TableId::kIpu), k.ipu));
    }
    start(c.mab, c.fec);
    delete_host_rows("202303", c.v, "090101001");
    const HostTable before = host_table();
    fail_on_errors();
    scn::Scenario s;
    s.key(kb::kEnter);
    EXPECT_EQ(run_export(s), -1) << k.name;

    const HostTable after = host_table();
    EXPECT_EQ(after.fields, before.fields) << k.name;
    std::vector<Record> others;
    for (const auto& r : before.records)
      if (r["IPU_CMP"] != "202304" && !r.deleted) others.push_back(r);
    const std::vector<Row> expected = main_case_result(c);
    ASSERT_EQ(after.records.size(), others.size() + expected.size()) << k.name;
    for (size_t i = 0; i < others.size(); ++i)
      EXPECT_EQ(after.records[i].values, others[i].values) << k.name << " " << i;
    const std::vector<Record> rebuilt(after.records.begin() + static_cast<long>(others.size()), after.records.end());
    EXPECT_EQ(rows_of(rebuilt), expected) << k.name;
    for (const auto& r : rebuilt) {
      for (const auto& [field, value] : r.values) {
        // The host's further fields, and those of its own another installation adds.
        if (field == "IPU_QT_P" || field == "IPU_QT_A" || field == "IPU_OBS" || field == "IPU_QT_X" ||
            field.find("XTR") != std::string::npos) {
          EXPECT_EQ(value, "") << k.name << ": " << field << " of a new row";
        }
      }
      EXPECT_EQ(r["IPU_MVM"], "202303") << k.name;
      EXPECT_EQ(r["IPU_MABMAG"], "S") << k.name;
    }
    db::close_all();
  }
}

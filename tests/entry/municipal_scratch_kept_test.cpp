// The municipal scratch programme from the host rows kept for the run,
// against an oracle that walks every host row of the competence in s_ipu
// and asks the month tables by seeks row after row: the same MUNIPU, byte
// for byte (its table and its three index files, but for the index
// headers' version counters, which count the writes on the way), for many
// units and month tables, in the layouts other installations have, whether
// the program adds its sums up key by key or run by run.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <thread>
#include <tuple>

#include "base/grid.h"
#include "base/run_state.h"
#include "data/catalog.h"
#include "data/locks.h"
#include "data/programme_merge.h"
#include "data/programme_row.h"
#include "data/table_layouts.h"
#include "entry/entry.h"
#include "install/fixtures.h"
#include "runtime/system/errors.h"
#include "runtime/system/fs.h"
#include "runtime/table/db.h"
#include "runtime/text/strings.h"
#include "support/damage.h"
#include "support/installation.h"

using namespace rt;
namespace sfs = std::filesystem;
using install::Field;
using install::TableId;

namespace {

const char* const kCompetence = "202304";
const char* const kOtherUnits = "9999999";

// The oracle: MUNIPU for the unit in the grid, built by walking the host
// programme of the competence in the order of iniaux01 under the lock of
// s_ipu. Consecutive rows of one procedure and type and one class of unit
// (the chosen unit, or any other) are summed over the rows that the month
// tables' changes do not replace (the own table sparing the chosen unit's
// rows, but asked about them all the same), and each sum whose quantity is
// above 0 is added to the MUNIPU row of its whole key; then the own table's
// rows of the other units and all of the other table's rows.
void rebuild_scratch_by_walk(const std::string& own, const std::string& other, const std::string& own_types) {
  const std::string unit = zmab::grid().WCODUNI, competence = zmab::run().WDATREF;
  auto add = [&](const std::string& cmp, const std::string& uid, const std::string& pa, const std::string& tpfin,
                 double quantity, double value, bool whole) {
    db::select("IPU");
    zmab::add_to_merged(
        zmab::programme::key(
            {{zmab::Ipu::kCmp, cmp}, {zmab::Ipu::kUid, uid}, {zmab::Ipu::kPa, pa}, {zmab::Ipu::kTpfin, tpfin}}, whole),
        zmab::ProgrammeRow::sums(uid, pa, tpfin, cmp, quantity, value));
  };
  db::select("IPU");
  zmab::FLOCK_REDE();
  db::set_order(1);
  db::select("IAUX");
  zmab::FLOCK_REDE();
  db::set_order(1);

  zmab::ReplaceRule rule = zmab::changes_replace(own.c_str(), other.c_str());
  rule.first.types = own_types;
  zmab::MonthChanges first(rule.first.table), second(rule.second.table);
  zmab::WorkTable host("IAUX");
  host.lock();
  db::seek(competence);
  const zmab::programme::Handles h = zmab::programme::handles();
  auto holds_value = [](std::string_view stored, std::string_view value) {
    return stored.starts_with(value) && rt::is_blank(stored.substr(value.size()));
  };
  const std::string cmp = rt::rtrim(competence), chosen_unit = rt::rtrim(unit);
  auto in_competence = [&] { return !db::eof() && holds_value(db::text(h.cmp), cmp); };
  auto chosen = [&](std::string_view uid) { return holds_value(uid, chosen_unit); };
  while (in_competence()) {
    const std::string procedure(db::text(h.pa)), type(db::text(h.tpfin));
    if (zmab::is_group_code(procedure)) {
      db::skip(1);
      continue;
    }
    const bool chosen_class = chosen(db::text(h.uid));
    const std::string pa = rt::rtrim(procedure), tpfin = rt::rtrim(type);
    double quantity = 0, value = 0;
    while (in_competence() && db::text(h.pa) == procedure && db::text(h.tpfin) == type &&
           chosen(db::text(h.uid)) == chosen_class) {
      const std::string uid = rt::rtrim(db::text(h.uid));
      const double q = db::num(h.qt), v = db::num(h.vl);
      const zmab::Held by_own = first.holds(uid, pa, cmp, tpfin);
      if (!(!chosen_class && zmab::replaces(rule.first, by_own, tpfin)) &&
          !zmab::replaces(rule.second, second.holds(uid, pa, cmp, tpfin), tpfin)) {
        quantity += q;
        value += v;
      }
      host.select();
      db::skip(1);
    }
    if (quantity > 0) {
      add(competence, chosen_class ? unit : kOtherUnits, pa, tpfin, quantity, value, true);
      host.select();
    }
  }
  db::select("IPU");
  zmab::rebuild_indexes("IPU");

  auto add_month_rows = [&](const std::string& table, bool keep_unit) {
    db::select(table);
    db::set_order(1);
    for (db::go_top(); !db::eof(); db::skip(1)) {
      const std::string uid = zmab::programme::uid();
      if (uid == unit && !keep_unit) continue;
      add(zmab::programme::cmp(), uid == unit ? unit : kOtherUnits, zmab::programme::pa(), zmab::programme::tpfin(),
          zmab::programme::qt(), zmab::programme::vl(), false);
      db::select(table);
    }
  };
  db::select(own);
  zmab::FLOCK_REDE();
  add_month_rows(own, false);
  add_month_rows(other, true);
}

struct MonthRow {
  std::string unit, code, type, competence;
  long quantity;
  double value;
  bool deleted;
};

// What else drawn host rows may hold: blank financing types, quantities
// with a fraction (in a field with decimals), rows of a unit with the
// pseudo-unit's code.
struct Draw {
  bool blank_types = false;
  bool fractions = false;
  bool pseudo_unit = false;
};

// What a rebuild leaves: MUNIPU and its index files as bytes, and its rows
// as text for the failure message.
struct Scratch {
  std::vector<std::string> files;
  std::string rows;
};

class KeptScratch : public ::testing::Test {
 protected:
  void TearDown() override {
    set_error_handler(nullptr);
    EXPECT_TRUE(errors.empty()) << errors.front();
    inst.reset();
  }
  void fail_on_errors() {
    set_error_handler([this](const ErrorRecord& e) -> ErrorAnswer {
      errors.push_back(std::to_string(e.gen_code) + " " + e.filename + " " + e.operation);
      return {ErrorAction::Fail, 0};
    });
  }

  // An installation whose host programme is drawn at random over the test
  // scale's units and procedures: duplicate rows, quantities of 0 and below,
  // negative values, group rows, runs of one procedure across units, rows
  // of another competence, deleted rows.
  void make_installation(unsigned seed, const std::optional<install::Variant>& ipu_layout, bool all_layouts,
                         Draw draw = {}) {
    inst.reset();
    install::Installation model = install::generate(install::Scale::kTest);
    if (all_layouts) model.vary_all_layouts(seed);
    if (ipu_layout) model.set_layout(install::variant(install::layout(TableId::kIpu), *ipu_layout));
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    units.clear();
    for (const auto& u : model.units) units.push_back(u.id);
    std::sort(units.begin(), units.end());
    codes.clear();
    std::string group;
    for (const auto& p : model.procedures) {
      if (p.cmp != kCompetence) continue;
      if (p.id.substr(6, 3) == "000") {
        if (group.empty()) group = p.id;
      } else if (codes.size() < 14) {
        codes.push_back(p.id);
      }
    }
    std::sort(codes.begin(), codes.end());
    model.programme.clear();
    auto row = [&](const std::string& unit, const std::string& code, const std::string& type, long quantity,
                   const std::string& competence = kCompetence) {
      install::ProgrammeRow r;
      r.uid = unit;
      r.pa = code;
      r.tpfin = type;
      r.cmp = competence;
      r.napu = "2";
      r.qt = quantity;
      r.vu = 1.5 + pick(400) / 100.0;
      r.vl = pick(7) == 0 ? -(pick(9000) / 100.0) : pick(900000) / 100.0;
      model.programme.push_back(r);
    };
    const char* types[] = {"1", "2", "3", " "};
    const int kinds = draw.blank_types ? 4 : 3;
    for (size_t u = 0; u < units.size(); ++u) {
      if (u % 5 == 4) continue;  // a unit without host rows
      if (u % 5 == 2 || u % 5 == 3) {
        // Only the last procedure: runs of it go on from unit to unit, but
        // not over a group row.
        if (u % 5 == 3 && pick(2) == 0) row(units[u], group, "1", 50);
        row(units[u], codes.back(), "1", 1 + pick(6));
        continue;
      }
      if (pick(3) == 0) row(units[u], group, "1", 50);
      for (const auto& code : codes) {
        if (pick(3) == 0) continue;
        const int copies = pick(6) == 0 ? 2 + pick(2) : 1;
        for (int k = 0; k < copies; ++k) {
          const long q = pick(5) == 0 ? -pick(4) : pick(6) == 0 ? 0 : 1 + pick(30);
          row(units[u], code, types[pick(kinds)], q);
        }
      }
      row(units[u], codes.front(), "1", 3, "202303");
    }
    if (draw.pseudo_unit)
      for (size_t c = 0; c < codes.size(); c += 2) row(kOtherUnits, codes[c], types[pick(kinds)], 1 + pick(9));
    std::shuffle(model.programme.begin(), model.programme.end(), rng);
    inst = std::make_unique<scn::TestInstallation>(model);
    inst->start_run();
    // Some host rows deleted: the walk passes over them.
    db::use("\\vur\\s_ipu", "", false);
    for (long r = 3; r <= db::reccount(); r += 11) {
      db::go_to(r);
      db::delete_record();
    }
    if (draw.fractions) {
      for (long r = 2; r <= db::reccount(); r += 7) {
        db::go_to(r);
        db::put_num("IPU_QT_O", db::num("IPU_QT_O") + 0.25);
      }
    }
    db::close_all();
  }

  // Month tables drawn at random: the chosen unit, units with and without
  // host rows, procedures with and without them, every type, quantities of
  // 0 and below, the same key twice, another competence, deleted rows.
  void fill_month_tables(unsigned seed) {
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const std::string suffix = zmab::run().WMESANO;
    for (const char* t : {"MAB", "FEC"}) {
      db::close_all();
      db::create(t + suffix, zmab::month_table_fields());
      // Their indexes are built again by the next open.
      for (const char* ix : {"01", "02"}) sfs::remove(fs::resolve(std::string("in") + t + ix, ".ntx"));
      db::use(t + suffix, "", false);
      const int n = pick(4) == 0 ? 0 : 1 + pick(25);
      for (int i = 0; i < n; ++i) {
        MonthRow m{units[pick(static_cast<int>(units.size()))],
                   pick(8) == 0 ? std::string("030101999") : codes[pick(static_cast<int>(codes.size()))],
                   std::string(1, static_cast<char>('1' + pick(3))),
                   pick(10) == 0 ? "202303" : kCompetence,
                   pick(5) == 0   ? -pick(3)
                   : pick(4) == 0 ? 0
                                  : 1 + pick(20),
                   pick(100000) / 100.0,
                   pick(9) == 0};
        for (int copy = pick(6) == 0 ? 2 : 1; copy > 0; --copy) {
          db::append_blank();
          db::put_str("IPU_UID", m.unit);
          db::put_str("IPU_PA", m.code);
          db::put_str("IPU_TPFIN", m.type);
          db::put_str("IPU_CMP", m.competence);
          db::put_num("IPU_QT_O", static_cast<double>(m.quantity));
          db::put_num("IPU_VL_O", m.value);
          if (m.deleted) db::delete_record();
        }
      }
    }
    db::close_all();
  }

  // One load's rebuild, the tables opened as the entry screen opens them.
  Scratch rebuild(const std::string& unit, bool elective, bool walking, bool* by_key = nullptr) {
    // MUNIPU's indexes written anew, not over those of the load before:
    // their version counters then count this load's writes only.
    for (const char* f : {"inipu01", "inipu02", "inipu03"}) sfs::remove(fs::resolve(f, ".ntx"));
    for (const char* t : {"FEC", "MAB", "IAUX", "IPU"}) zmab::ABREARQ(t);
    zmab::grid().WCODUNI = unit;
    const std::string own = elective ? "FEC" : "MAB", other = elective ? "MAB" : "FEC";
    const std::string types = elective ? "3" : "12";
    if (walking)
      rebuild_scratch_by_walk(own, other, types);
    else if (bool k = zmab::rebuild_scratch(own, other, types); by_key)
      *by_key = k;
    Scratch s;
    db::select("IPU");
    db::set_order(0);
    for (db::go_top(); !db::eof(); db::skip())
      s.rows += db::str("IPU_UID") + " " + db::str("IPU_PA") + " " + db::str("IPU_TPFIN") + " " + db::str("IPU_CMP") +
                " " + db::str("IPU_QT_O") + " " + db::str("IPU_VL_O") + "\n";
    db::close_all();
    for (const char* f : {"munipu.dbf", "inipu01.ntx", "inipu02.ntx", "inipu03.ntx"}) {
      s.files.push_back(scn::file_bytes(fs::resolve(std::string("\\vur\\") + f)));
      // An index's version counter (bytes 2 and 3) tells other stations
      // that it changed; how often it did on the way is no part of it.
      if (s.files.size() > 1 && s.files.back().size() >= 4) s.files.back().replace(2, 2, 2, '\0');
    }
    return s;
  }

  // The program's rebuild and the oracle's agree for these units in both
  // screens; the program adds its sums up key by key when by_key (and for
  // no unit of the pseudo-unit's code), run by run otherwise.
  void expect_same(const std::vector<std::string>& chosen, bool by_key, const std::string& trace) {
    for (const auto& unit : chosen) {
      for (bool elective : {false, true}) {
        SCOPED_TRACE(trace + " unit " + unit + (elective ? " elective" : " programme"));
        const Scratch walked = rebuild(unit, elective, true);
        bool kept = false;
        const Scratch from_kept = rebuild(unit, elective, false, &kept);
        EXPECT_EQ(kept, by_key && unit != kOtherUnits);
        ASSERT_EQ(from_kept.rows, walked.rows);
        for (size_t i = 0; i < walked.files.size(); ++i) EXPECT_TRUE(from_kept.files[i] == walked.files[i]) << i;
        ++loads;
      }
    }
  }

  std::unique_ptr<scn::TestInstallation> inst;
  std::vector<std::string> units, codes;
  int loads = 0;
  std::vector<std::string> errors;
};

TEST_F(KeptScratch, SameScratchAsTheWalkForEveryUnitAndMonth) {
  install::Variant wider;  // key fields wider than MUNIPU's, their values not
  wider.resize = {Field{"IPU_PA", 'C', 10, 0}, Field{"IPU_TPFIN", 'C', 2, 0}};
  install::Variant decimals;  // quantities with decimals
  decimals.resize = {Field{"IPU_QT_O", 'N', 10, 2}};
  struct Installation {
    const char* name;
    std::optional<install::Variant> ipu;
    bool all_layouts;
    Draw draw;
    bool by_key;
  };
  const Installation installations[] = {
      {"standard layouts", std::nullopt, false, {}, true},
      {"other orders and extra fields, seed 1", std::nullopt, true, {}, true},
      {"other orders and extra fields, seed 2", std::nullopt, true, {}, true},
      {"wider key fields", wider, false, {}, true},
      {"quantities with decimals", decimals, false, {}, true},
      {"blank financing types, the pseudo-unit's code",
       std::nullopt,
       false,
       {.blank_types = true, .pseudo_unit = true},
       true},
      // Sums of such quantities keep a rounding of their own: run by run.
      {"fractions of a quantity",
       decimals,
       false,
       {.blank_types = true, .fractions = true, .pseudo_unit = true},
       false},
  };
  unsigned seed = 1;
  for (const auto& in : installations) {
    make_installation(seed++, in.ipu, in.all_layouts, in.draw);
    fail_on_errors();
    for (int month = 0; month < 4; ++month) {
      fill_month_tables(seed * 100 + static_cast<unsigned>(month));
      // The first and last units, one in a run across units, one without
      // host rows, one of no table at all, the pseudo-unit's code.
      ASSERT_NO_FATAL_FAILURE(
          expect_same({units.front(), units[2], units[3], units[4], units.back(), "1234567", kOtherUnits}, in.by_key,
                      std::string(in.name) + " month " + std::to_string(month)));
    }
  }
  EXPECT_EQ(loads, 7 * 4 * 7 * 2);
}

TEST_F(KeptScratch, ReadAgainWhenTheHostProgrammeChanges) {
  struct Change {
    const char* what;
    std::function<void()> change;
  };
  auto on_row = [](long recno, std::function<void()> change) {
    return [recno, change] {
      db::go_to(recno);
      change();
    };
  };
  const std::vector<Change> changes{
      {"a quantity changed in place", on_row(5, [] { db::put_num("IPU_QT_O", db::num("IPU_QT_O") + 7); })},
      {"a value changed in place", on_row(6, [] { db::put_num("IPU_VL_O", db::num("IPU_VL_O") + 0.01); })},
      {"a unit changed", on_row(7, [] { db::put_str("IPU_UID", "2000016"); })},
      {"a row deleted", on_row(8, [] { db::delete_record(); })},
      {"a row appended",
       [this] {
         db::append_blank();
         db::put_str("IPU_UID", units[1]);
         db::put_str("IPU_PA", codes[3]);
         db::put_str("IPU_TPFIN", "2");
         db::put_str("IPU_CMP", kCompetence);
         db::put_num("IPU_QT_O", 9);
         db::put_num("IPU_VL_O", 12.5);
       }},
  };
  make_installation(11, std::nullopt, false);
  fail_on_errors();
  fill_month_tables(12);
  zmab::ABREARQ("IAUX");  // its indexes built
  db::close_all();
  for (const auto& c : changes) {
    // The files' times set well back: the change shows whatever the
    // resolution of the file system's clock.
    for (const char* f : {"s_ipu.dbf", "iniaux01.ntx", "iniaux02.ntx"}) {
      const std::string path = fs::resolve(std::string("\\vur\\") + f);
      sfs::last_write_time(path, sfs::last_write_time(path) - std::chrono::hours(48));
    }
    ASSERT_NO_FATAL_FAILURE(expect_same({units[1], units[5]}, true, std::string("before ") + c.what));
    // Another station changes the host programme, its indexes kept.
    zmab::ABREARQ("IAUX");
    db::select("IAUX");
    ASSERT_TRUE(db::flock());
    c.change();
    db::close_all();
    ASSERT_NO_FATAL_FAILURE(expect_same({units[1], units[5]}, true, std::string("after ") + c.what));
  }
}

// On a file system that keeps times in steps of 1 or 2 s, another station
// changes a quantity of s_ipu in place (the same size, the same rows, its
// indexes untouched) within the step of the last load: the table's time
// stays as the load saw it, and the next load must show the change all
// the same.
TEST_F(KeptScratch, ReadAgainWhenTheHostProgrammeChangesWithinTheTimeStep) {
  make_installation(21, std::nullopt, false);
  fail_on_errors();
  fill_month_tables(22);
  zmab::ABREARQ("IAUX");
  db::close_all();
  const std::string host = fs::resolve("\\vur\\s_ipu.dbf");
  using Clock = std::chrono::system_clock;
  for (const int step : {1, 2}) {
    SCOPED_TRACE(std::to_string(step) + " s steps");
    // The time such a file system gives a write made now.
    auto stepped = [step](Clock::time_point t) {
      const auto s = std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
      return s - s % step;
    };
    auto set_time = [&](long long seconds) {
      const timespec times[2] = {{seconds, 0}, {seconds, 0}};
      ASSERT_EQ(::utimensat(AT_FDCWD, host.c_str(), times, 0), 0);
    };
    // The whole case within one step, so that both writes get its time: it
    // starts as a step begins (and runs again should the machine be so slow
    // that the step ends first).
    bool within_one_step = false;
    for (int attempt = 0; attempt < 3 && !within_one_step; ++attempt) {
      const long long start = stepped(Clock::now());
      while (stepped(Clock::now()) == start) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      const long long t = stepped(Clock::now());
      ASSERT_NO_FATAL_FAILURE(set_time(t));  // the host programme written at the start of the step
      ASSERT_NO_FATAL_FAILURE(expect_same({units[1]}, true, "before the change"));
      zmab::ABREARQ("IAUX");
      db::select("IAUX");
      ASSERT_TRUE(db::flock());
      db::go_to(5);
      db::put_num("IPU_QT_O", db::num("IPU_QT_O") + 7);
      db::close_all();
      within_one_step = stepped(Clock::now()) == t;
      ASSERT_NO_FATAL_FAILURE(set_time(stepped(Clock::now())));  // the change's time, as the file system keeps it
      ASSERT_NO_FATAL_FAILURE(expect_same({units[1]}, true, "after the change"));
    }
    EXPECT_TRUE(within_one_step) << "no run of the case fitted in one step";
  }
}

TEST_F(KeptScratch, LocksTheMonthTablesAsTheWalkDoes) {
  // The walk locks the other month table at the first host row that the
  // own one does not replace; a load without such a row leaves it to
  // others. The own table is locked in any case.
  using Rows = std::vector<std::tuple<const char*, const char*, const char*>>;  // unit, procedure, type
  struct Case {
    const char* what;
    Rows host;
    bool other_locked;
  };
  namespace fx = install::fixtures;
  const char* p = fx::kBasicConsultation;
  const char* q = fx::kSpecialConsultation;
  const std::vector<Case> cases{
      {"no host row of the competence", {}, false},
      {"every host row replaced by the own table", {{fx::kUbsBare, p, "1"}, {fx::kUbsBare, q, "2"}}, false},
      {"a host row of another type", {{fx::kUbsBare, p, "1"}, {fx::kUbsBare, q, "3"}}, true},
      {"a host row of another unit", {{fx::kUbsBare, p, "1"}, {fx::kPoliclinic, p, "1"}}, true},
  };
  for (const auto& c : cases) {
    install::Installation model = install::generate(install::Scale::kTest);
    model.programme.clear();
    model.add_programme_row(fx::kUbsBare, p, 4, "202303");
    for (const auto& [unit, code, type] : c.host) model.add_programme_row(unit, code, 4, {}, type);
    inst.reset();  // the old folder goes before the new one becomes current
    inst = std::make_unique<scn::TestInstallation>(model);
    inst->start_run();
    fail_on_errors();
    db::use("MAB" + zmab::run().WMESANO, "", false);
    for (const char* code : {p, q}) {
      db::append_blank();
      db::put_str("IPU_UID", fx::kUbsBare);
      db::put_str("IPU_PA", code);
      db::put_str("IPU_TPFIN", "1");
      db::put_str("IPU_CMP", kCompetence);
    }
    db::close_all();
    for (bool walking : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (walking ? ", walking" : ", kept"));
      for (const char* t : {"FEC", "MAB", "IAUX", "IPU"}) zmab::ABREARQ(t);
      zmab::grid().WCODUNI = fx::kUbsServed;
      if (walking)
        rebuild_scratch_by_walk("MAB", "FEC", "12");
      else
        EXPECT_TRUE(zmab::rebuild_scratch("MAB", "FEC", "12"));
      // Another station tries the month tables.
      for (const char* t : {"MAB", "FEC"}) {
        db::select(0);
        ASSERT_TRUE(db::use(std::string("\\vur\\") + t + zmab::run().WMESANO, std::string(t) + "2"));
        EXPECT_EQ(!db::flock(), std::string(t) == "MAB" || c.other_locked) << t;
        db::close();
      }
      db::close_all();
    }
  }
}

}  // namespace

// The sums belong to the run: a new run starts without them, and its first
// load reads the host programme of its own installation.
TEST_F(KeptScratch, TheSumsGoWithTheRun) {
  make_installation(31, std::nullopt, false);
  fail_on_errors();
  fill_month_tables(32);
  EXPECT_TRUE(zmab::the_run().kept.host_programme.empty());
  bool kept = false;
  rebuild(units[1], false, false, &kept);
  EXPECT_TRUE(kept);
  EXPECT_FALSE(zmab::the_run().kept.host_programme.empty());
  zmab::reset_run();
  EXPECT_TRUE(zmab::the_run().kept.host_programme.empty());
}

// The rule by which a month change replaces host rows, and the month
// tables asked about it key after key: a question answered from the last
// seek must give what a seek would, in key order and out of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/run_state.h"
#include "data/catalog.h"
#include "data/programme_merge.h"
#include "data/table_layouts.h"
#include "runtime/system/errors.h"
#include "runtime/system/fs.h"
#include "runtime/table/db.h"
#include "support/installation.h"

namespace db = rt::db;
using zmab::ReplacedBy;

namespace {

// One row of the rule table: the table's rule, what the month changes hold for a host key, the
// host row's type, and whether that row is replaced.
struct RuleCase {
  const char* what;
  ReplacedBy by;
  zmab::Held held;
  const char* type;
  bool replaces;
};

// A held whole key replaces the host row whatever its type, even a blank one. A key held under
// another type replaces the row only when the host's type is among the rule's types: "12" for MAB,
// "3" for FEC. Holding nothing replaces nothing.
TEST(ReplaceRule, ATableReplacesTheHostRowsItsRuleNames) {
  const ReplacedBy programme = zmab::replaced_by("MAB"), elective = zmab::replaced_by("FEC");
  // whole_key sets both flags, unit_and_procedure only the first, and the empty Held neither.
  const zmab::Held none{}, unit_and_procedure{true, false}, whole_key{true, true};
  const RuleCase cases[] = {
      {"nothing held", programme, none, "1", false},
      {"the whole key held, a type of its own", programme, whole_key, "3", true},
      {"the whole key held, blank type", programme, whole_key, "", true},
      {"another type held: the host's type 1", programme, unit_and_procedure, "1", true},
      {"another type held: the host's type 2", programme, unit_and_procedure, "2", true},
      {"another type held: the host's type 3 stays", programme, unit_and_procedure, "3", false},
      {"another type held: a blank host type stays", programme, unit_and_procedure, "", false},
      {"elective table, another type held: the host's type 3", elective, unit_and_procedure, "3", true},
      {"elective table, another type held: the host's type 1 stays", elective, unit_and_procedure, "1", false},
      {"elective table, the whole key held", elective, whole_key, "1", true},
  };
  // The case's text is streamed with the failure, so a failing row names itself.
  for (const auto& c : cases) EXPECT_EQ(zmab::replaces(c.by, c.held, c.type), c.replaces) << c.what;

  EXPECT_EQ(programme.types, "12");
  EXPECT_EQ(elective.types, "3");
  // With no arguments the pair is MAB then FEC. With arguments, first and second follow the
  // argument order and each carries its own table's types.
  const zmab::ReplaceRule merge = zmab::changes_replace();
  EXPECT_STREQ(merge.first.table, "MAB");
  EXPECT_STREQ(merge.second.table, "FEC");
  const zmab::ReplaceRule screen = zmab::changes_replace("FEC", "MAB");
  EXPECT_STREQ(screen.first.table, "FEC");
  EXPECT_EQ(screen.first.types, "3");
  EXPECT_STREQ(screen.second.table, "MAB");
  EXPECT_EQ(screen.second.types, "12");
}

struct Change {
  std::string unit, procedure, competence, type;
};

// Every run-time error raised during a test is turned into a test failure and answered with Fail.
class MonthChangesAsked : public ::testing::Test {
 protected:
  void SetUp() override {
    inst = std::make_unique<scn::TestInstallation>();
    inst->start_run();
    rt::set_error_handler([](const rt::ErrorRecord& e) -> rt::ErrorAnswer {
      ADD_FAILURE() << "run-time error " << e.gen_code << " " << e.filename << " " << e.operation;
      return {rt::ErrorAction::Fail, 0};
    });
  }
  void TearDown() override {
    // Tables are closed while the handler is still set, so an error raised on closing also fails
    // the test.
    db::close_all();
    rt::set_error_handler(nullptr);
  }
  std::unique_ptr<scn::TestInstallation> inst;
};

TEST_F(MonthChangesAsked, EveryAnswerIsTheOneASeekGives) {
  // Keys close together (neighbours of a change differ from it in one
  // field, often the last, where a question answered from the last seek
  // could go wrong), and values shorter than their fields.
  const std::vector<std::string> units = {"1000001", "1000002", "100001", "2000010"};
  // Unit lengths 7, 7, 6, 7 and procedure lengths 9, 9, 9, 7 give 4 x 4 x 2 x 3 = 96 keys.
  const std::vector<std::string> procedures = {"030101006", "030101007", "030101010", "0301010"};
  const std::vector<std::string> competences = {"202303", "202304"};
  const std::vector<std::string> types = {"1", "2", "3"};
  std::vector<Change> all;
  for (const auto& u : units)
    for (const auto& p : procedures)
      for (const auto& c : competences)
        for (const auto& t : types) all.push_back({u, p, c, t});

  // A fixed seed keeps the held sets and the shuffles the same on every run.
  std::mt19937 rng(7);
  for (int round = 0; round < 12; ++round) {
    // Month changes: a random third of the keys, some none, some all.
    std::vector<Change> held;
    for (const auto& k : all)
      if (round == 0 ? false : round == 1 ? true : rng() % 3 == 0) held.push_back(k);
    db::close_all();
    db::create("MAB" + zmab::run().WMESANO, zmab::month_table_fields());
    // The index files are removed, so no index built over the previous round's rows is left when
    // ABREARQ opens the new table.
    for (const char* ix : {"inmab01", "inmab02"}) std::filesystem::remove(rt::fs::resolve(ix, ".ntx"));
    zmab::ABREARQ("MAB");
    for (const auto& k : held) {
      db::append_blank();
      db::put_str("IPU_UID", k.unit);
      db::put_str("IPU_PA", k.procedure);
      db::put_str("IPU_CMP", k.competence);
      db::put_str("IPU_TPFIN", k.type);
    }
    db::commit();
    // This is the reference answer, a linear scan. Without whole_key it compares unit, procedure
    // and competence only.
    auto holds = [&](const Change& q, bool whole_key) {
      return std::any_of(held.begin(), held.end(), [&](const Change& k) {
        return k.unit == q.unit && k.procedure == q.procedure && k.competence == q.competence &&
               (!whole_key || k.type == q.type);
      });
    };
    // Asked in key order, as the walk asks, then in an order of its own.
    std::vector<Change> questions = all;
    auto stored = [](const Change& k) {
      // This is the key as stored: unit blank-padded to 7, procedure to 9. "100001 " sorts after
      // "1000002" because '1' > '0' at the sixth character, and "0301010  " sorts before
      // "030101006" because a blank sorts before '0'.
      auto pad = [](std::string v, size_t width) { return v.append(width - v.size(), ' '); };
      return pad(k.unit, 7) + pad(k.procedure, 9) + k.competence + k.type;
    };
    std::sort(questions.begin(), questions.end(),
              [&](const Change& x, const Change& y) { return stored(x) < stored(y); });
    for (bool shuffled : {false, true}) {
      if (shuffled) std::shuffle(questions.begin(), questions.end(), rng);
      // A new MonthChanges for each pass, so the shuffled pass does not start from the last seek
      // of the sorted pass.
      zmab::MonthChanges changes("MAB");
      for (const auto& q : questions) {
        const zmab::Held h = changes.holds(q.unit, q.procedure, q.competence, q.type);
        EXPECT_EQ(h.any, holds(q, false)) << "round " << round << (shuffled ? ", shuffled: " : ": ") << q.unit << " "
                                          << q.procedure << " " << q.competence << " " << q.type;
        EXPECT_EQ(h.key, holds(q, true)) << "round " << round << (shuffled ? ", shuffled: " : ": ") << q.unit << " "
                                         << q.procedure << " " << q.competence << " " << q.type;
      }
      // The first failing pass ends the test rather than repeating its failures for every later
      // round.
      if (HasFailure()) return;
    }
  }
}

}  // namespace

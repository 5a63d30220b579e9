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

struct RuleCase {
  const char* what;
  ReplacedBy by;
  bool holds;
  const char* type;
  bool replaces;
};

TEST(ReplaceRule, ATableReplacesTheHostRowsItsRuleNames) {
  const ReplacedBy whole{"MAB", true, {}}, own_basic{"MAB", false, "12"}, own_elective{"FEC", false, "3"};
  const RuleCase cases[] = {
      {"whole key held", whole, true, "3", true},
      {"whole key held, blank type", whole, true, "", true},
      {"whole key not held", whole, false, "1", false},
      {"own table, a type it replaces", own_basic, true, "2", true},
      {"own table, a type it leaves", own_basic, true, "3", false},
      {"own table, blank host type", own_basic, true, "", false},
      {"own table not holding the key", own_basic, false, "1", false},
      {"elective table, its type", own_elective, true, "3", true},
      {"elective table, a basic type", own_elective, true, "1", false},
  };
  for (const auto& c : cases) EXPECT_EQ(zmab::replaces(c.by, c.holds, c.type), c.replaces) << c.what;

  const zmab::ReplaceRule export_rule = zmab::changes_replace_their_keys();
  EXPECT_TRUE(export_rule.first.whole_key && export_rule.second.whole_key);
  const zmab::ReplaceRule screen = zmab::screen_replaces("FEC", "MAB", "3");
  EXPECT_STREQ(screen.first.table, "FEC");
  EXPECT_FALSE(screen.first.whole_key);
  EXPECT_STREQ(screen.second.table, "MAB");
  EXPECT_TRUE(screen.second.whole_key);
}

struct Change {
  std::string unit, procedure, competence, type;
};

class MonthChangesAsked : public ::testing::TestWithParam<bool> {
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
    db::close_all();
    rt::set_error_handler(nullptr);
  }
  std::unique_ptr<scn::TestInstallation> inst;
};

TEST_P(MonthChangesAsked, EveryAnswerIsTheOneASeekGives) {
  const bool whole_key = GetParam();
  // Keys close together (neighbours of a change differ from it in one
  // field, often the last, where a question answered from the last seek
  // could go wrong), and values shorter than their fields.
  const std::vector<std::string> units = {"1000001", "1000002", "100001", "2000010"};
  const std::vector<std::string> procedures = {"030101006", "030101007", "030101010", "0301010"};
  const std::vector<std::string> competences = {"202303", "202304"};
  const std::vector<std::string> types = {"1", "2", "3"};
  std::vector<Change> all;
  for (const auto& u : units)
    for (const auto& p : procedures)
      for (const auto& c : competences)
        for (const auto& t : types) all.push_back({u, p, c, t});

  std::mt19937 rng(7);
  for (int round = 0; round < 12; ++round) {
    // Month changes: a random third of the keys, some none, some all.
    std::vector<Change> held;
    for (const auto& k : all)
      if (round == 0 ? false : round == 1 ? true : rng() % 3 == 0) held.push_back(k);
    db::close_all();
    db::create("MAB" + zmab::run().WMESANO, zmab::month_table_fields());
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
    auto holds = [&](const Change& q) {
      return std::any_of(held.begin(), held.end(), [&](const Change& k) {
        return k.unit == q.unit && k.procedure == q.procedure && k.competence == q.competence &&
               (!whole_key || k.type == q.type);
      });
    };
    // Asked in key order, as the walk asks, then in an order of its own.
    std::vector<Change> questions = all;
    auto stored = [](const Change& k) {
      auto pad = [](std::string v, size_t width) { return v.append(width - v.size(), ' '); };
      return pad(k.unit, 7) + pad(k.procedure, 9) + k.competence + k.type;
    };
    std::sort(questions.begin(), questions.end(),
              [&](const Change& x, const Change& y) { return stored(x) < stored(y); });
    for (bool shuffled : {false, true}) {
      if (shuffled) std::shuffle(questions.begin(), questions.end(), rng);
      zmab::MonthChanges changes("MAB", whole_key);
      for (const auto& q : questions)
        EXPECT_EQ(changes.holds(q.unit, q.procedure, q.competence, q.type), holds(q))
            << "round " << round << (shuffled ? ", shuffled: " : ": ") << q.unit << " " << q.procedure << " "
            << q.competence << " " << q.type;
      if (HasFailure()) return;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Keys, MonthChangesAsked, ::testing::Bool(),
                         [](const auto& param_info) { return param_info.param ? "WholeKey" : "WithoutTheType"; });

}  // namespace

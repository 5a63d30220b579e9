// The planning tables of an installation (s_prc, s_sbg, s_tbp, s_sbh, s_mtm,
// s_pmd) and the group rows of ipr23: made from the procedures, values and
// programme the builder already has, the same for the same seed, written as
// the model holds them, and found by the keys the procedure enquiry seeks.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>

#include "install/builder.h"
#include "install/fixtures.h"
#include "runtime/system/errors.h"
#include "runtime/system/fs.h"
#include "runtime/table/db.h"
#include "runtime/text/strings.h"
#include "support/readers.h"
#include "tools/install/temp_folder.h"

namespace {

namespace db = rt::db;
namespace fx = install::fixtures;
using install::Installation;
using install::TableId;

// Rounds to the nearest whole cent, with halves away from zero, so money is compared as integers
// without floating error; 6.01 gives 601.
long long cents(double v) { return std::llround(v * 100.0); }

// What every scale's planning tables must be, checked against the rest of
// the model.
void expect_planning_consistent(const Installation& in) {
  // The procedure count in the trace tells the scales apart when a check fails.
  SCOPED_TRACE(std::to_string(in.procedures.size()) + " procedures");
  // s_prc: every procedure of the competence but the group rows, in code order.
  std::vector<const install::Procedure*> expected;
  for (const auto& p : in.procedures)
    if (p.cmp == in.competence && !install::is_group_code(p.id)) expected.push_back(&p);
  ASSERT_EQ(in.plan_procedures.size(), expected.size());
  std::set<std::string> codes, marked;
  std::string last;
  for (size_t i = 0; i < expected.size(); ++i) {
    const auto& x = in.plan_procedures[i];
    const install::Procedure* p = in.procedure(x.code);
    ASSERT_NE(p, nullptr) << x.code;
    // The last code starts empty, which sorts before any code; after that each code must be
    // strictly greater than the one before, so the order is sorted and has no duplicates.
    EXPECT_LT(last, x.code);
    last = x.code;
    codes.insert(x.code);
    EXPECT_EQ(x.dv, install::procedure_check_digit(x.code)) << x.code;
    EXPECT_EQ(x.name, p->dc);
    // The group is the first two digits as a number: "030101006" gives 3.
    EXPECT_EQ(x.group, std::stoi(x.code.substr(0, 2))) << x.code;
    EXPECT_EQ(x.cpx, p->cpx);
    // The financing code is the first two characters of ctf, or all of ctf when it is shorter; an
    // empty ctf gives an empty code.
    EXPECT_EQ(x.fnc, p->ctf.substr(0, std::min<size_t>(2, p->ctf.size())));
    EXPECT_EQ(x.rub, p->rub);
    // A procedure is marked as a consultation exactly when its name begins "CONSULTA MEDICA"; the
    // marked codes are kept for the s_mtm checks below.
    const bool consultation = rt::begins_with(x.name, "CONSULTA MEDICA");
    EXPECT_EQ(!x.consultation.empty(), consultation) << x.code << " " << x.name;
    if (consultation) marked.insert(x.code);
  }
  // Group and subgroup names for every procedure.
  std::set<int> groups, subgroups;
  for (const auto& g : in.groups) groups.insert(g.code);
  for (const auto& s : in.plan_subgroups) subgroups.insert(s.code);
  // ipr23 holds group and subgroup rows side by side, so no subgroup number may equal a group
  // number.
  for (const auto& s : in.subgroups) EXPECT_EQ(groups.count(s.code), 0u) << "group number " << s.code << " taken";
  for (const auto& x : in.plan_procedures) {
    EXPECT_TRUE(groups.count(x.group)) << x.code;
    EXPECT_TRUE(subgroups.count(install::subgroup_number(x.code))) << x.code;
  }
  // s_tbp: the unit values of the competence.
  std::map<std::string, double> value_of;
  // Every s_tbp value must belong to a procedure in s_prc and match the model's unit value to the
  // cent.
  for (const auto& v : in.plan_values) {
    EXPECT_TRUE(codes.count(v.code)) << v.code;
    const install::UnitValue* u = in.value(v.code);
    ASSERT_NE(u, nullptr) << v.code;
    EXPECT_EQ(cents(v.total), cents(u->total)) << v.code;
    value_of[v.code] = v.total;
  }
  // s_pmd: the mean value, in cents rounded halves up, of every subgroup
  // and complexity that has a value.
  std::map<std::pair<int, std::string>, std::pair<long long, long>> sums;
  for (const auto& x : in.plan_procedures) {
    auto v = value_of.find(x.code);
    if (v == value_of.end()) continue;
    auto& s = sums[{install::subgroup_number(x.code), x.cpx}];
    s.first += cents(v->second);
    ++s.second;
  }
  ASSERT_EQ(in.averages.size(), sums.size());
  for (const auto& [key, s] : sums) {
    const install::SubgroupAverage* a = in.average(key.first, key.second);
    ASSERT_NE(a, nullptr) << key.first << "/" << key.second;
    EXPECT_EQ(a->procedures, s.second);
    // (2 * sum + n) / (2 * n) in integers is sum / n rounded with halves up; a sum of 1601 cents
    // over 2 procedures gives 3204 / 4 = 801.
    EXPECT_EQ(cents(a->value), (2 * s.first + s.second) / (2 * s.second)) << key.first << "/" << key.second;
  }
  // s_mtm: production of marked consultations only, by units that exist;
  // the two named consultation cases hold at every scale.
  for (const auto& m : in.consultations) {
    EXPECT_TRUE(marked.count(m.pa)) << m.pa;
    EXPECT_NE(in.unit(m.unit), nullptr) << m.unit;
    EXPECT_EQ(m.cbo.size(), 6u);
    // A consultation row must record production in at least one of the three months.
    EXPECT_GT(m.april + m.may + m.june, 0);
  }
  // Both named consultations are marked, but only the basic one has production in s_mtm.
  EXPECT_NE(in.consultation(fx::kBasicConsultation), nullptr);
  EXPECT_EQ(in.consultation(fx::kSpecialConsultation), nullptr);
  EXPECT_TRUE(marked.count(fx::kBasicConsultation));
  EXPECT_TRUE(marked.count(fx::kSpecialConsultation));
  // s_sbh holds the habilitation procedure's subgroup and complexity, not
  // the ultrasound's, whose mean value is in s_pmd.
  auto in_sbh = [&](const char* code) {
    const install::PlanProcedure* x = nullptr;
    for (const auto& p : in.plan_procedures)
      if (p.code == code) x = &p;
    if (!x) return false;
    for (const auto& e : in.equivalences)
      if (e.subgroup == install::subgroup_number(code) && e.cpx == x->cpx) return true;
    return false;
  };
  EXPECT_TRUE(in_sbh(fx::kHabilitationProcedure));
  EXPECT_FALSE(in_sbh(fx::kUltrasound));
  EXPECT_FALSE(in_sbh(fx::kBasicConsultation));
  EXPECT_NE(in.average(205, "2"), nullptr);
  EXPECT_TRUE(value_of.count(fx::kHabilitationProcedure));
}

TEST(InstallPlanning, EveryScaleIsConsistent) {
  // Seeds 1 and 5 at test scale and seed 1 at demo scale; ASSERT_NO_FATAL_FAILURE ends the test at
  // the first fatal failure inside the helper.
  for (uint64_t seed : {1u, 5u})
    ASSERT_NO_FATAL_FAILURE(expect_planning_consistent(install::generate(install::Scale::kTest, seed)));
  ASSERT_NO_FATAL_FAILURE(expect_planning_consistent(install::generate(install::Scale::kDemo, 1)));
}

TEST(InstallPlanning, TestScaleNamedCases) {
  Installation in = install::generate(install::Scale::kTest, 1);
  // Generating the same seed twice must give tables of the same sizes.
  Installation again = install::generate(install::Scale::kTest, 1);
  EXPECT_EQ(in.consultations.size(), again.consultations.size());
  EXPECT_EQ(in.averages.size(), again.averages.size());
  auto* basic = in.plan_procedure(fx::kBasicConsultation);
  auto* special = in.plan_procedure(fx::kSpecialConsultation);
  auto* none = in.plan_procedure(fx::kNoFinancing);
  ASSERT_TRUE(basic && special && none);
  EXPECT_EQ(basic->consultation, "01");
  EXPECT_EQ(special->consultation, "02");
  // An empty financing code and an empty rubric are kept as empty text, not left out.
  EXPECT_EQ(none->fnc, "");
  EXPECT_EQ(none->rub, "");
  EXPECT_EQ(in.plan_procedure("030100000"), nullptr) << "group rows are not procedures";
  // The group rows of ipr23 beside the subgroup rows.
  bool clinical = false;
  for (const auto& g : in.groups) clinical |= g.code == 3 && g.name.starts_with("Procedimentos cl");
  EXPECT_TRUE(clinical);
}

// A hand-made installation with one unit, three procedures of subgroup 301 and three programme
// rows, from which derive_planning builds every planning table.
TEST(InstallPlanning, AHandMadeInstallationDerivesItsPlanning) {
  Installation in = install::base_installation();
  auto& u = in.add_unit("300001", "UNIDADE BASICA DE SAUDE PEDRA BRANCA");
  const std::string unit = u.id;
  in.add_procedure("030101006", "CONSULTA MEDICA EM ATENCAO BASICA", "01", "1", 10.0);
  in.add_procedure("030101002", "CONSULTA DE ENFERMAGEM", "01", "1", 6.0);
  // The -1 value leaves this procedure out of s_tbp, which is why only two values are expected.
  in.add_procedure("030101003", "ATENDIMENTO DE URGENCIA", "01", "1", -1);
  in.subgroups.push_back({301, "Consultas"});
  // Two rows of the same procedure and unit combine into one s_mtm record, with 40 + 10 = 50 in
  // May.
  in.add_programme_row(unit, "030101006", 40);
  in.add_programme_row(unit, "030101006", 10);
  in.add_programme_row(unit, "030101002", 12);
  in.derive_planning();
  ASSERT_EQ(in.plan_procedures.size(), 3u);
  EXPECT_EQ(in.plan_values.size(), 2u);
  ASSERT_EQ(in.consultations.size(), 1u);
  const auto& m = in.consultations[0];
  EXPECT_EQ(m.unit, unit);
  EXPECT_EQ(m.pa, "030101006");
  EXPECT_EQ(m.cbo, "225125");
  EXPECT_EQ(m.may, 50);
  const auto* a = in.average(301, "1");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->procedures, 2);
  // The average over the two valued procedures is (1000 + 600) / 2 = 800 cents.
  EXPECT_EQ(cents(a->value), 800);
  // A value changed by hand, and the average made again.
  ASSERT_EQ(in.plan_values[0].code, "030101002");
  in.plan_values[0].total = 6.01;
  in.recompute_average(301, "1");
  EXPECT_EQ(cents(in.average(301, "1")->value), 801);  // 16.01 / 2: the half cent rounds up
  // With no values left, recompute_average removes the subgroup's average instead of keeping a
  // zero.
  in.plan_values.clear();
  in.recompute_average(301, "1");
  EXPECT_EQ(in.average(301, "1"), nullptr);
}

// Written and read back by the independent reader.
TEST(InstallPlanning, TablesReadBackAsTheModelHoldsThem) {
  Installation in = install::generate(install::Scale::kTest, 1);
  install_test::TempDir dir;
  auto rep = install::write_installation(in, dir.path());
  // Table files are named by the layout and found in the folder the writer reports.
  auto file = [&](TableId id) { return rep.folder / install::layout(id).file; };
  // stol drops leading zeros, as the numeric code fields hold them: "030101006" becomes
  // "30101006".
  auto number = [](const std::string& code) { return std::to_string(std::stol(code)); };

  scn::DbfTable prc = scn::read_dbf(file(TableId::kPrc), scn::DbfReader::dbfread);
  ASSERT_EQ(prc.records.size(), in.plan_procedures.size());
  for (size_t i = 0; i < prc.records.size(); ++i) {
    const auto& x = in.plan_procedures[i];
    EXPECT_EQ(prc.at(i, "CODPRC"), number(x.code));
    EXPECT_EQ(prc.at(i, "DIGPRC"), std::to_string(x.dv));
    EXPECT_EQ(prc.at(i, "CODIPR"), std::to_string(x.group));
    EXPECT_EQ(prc.at(i, "CODFNC"), x.fnc);
    EXPECT_EQ(prc.at(i, "CODCMD"), x.consultation);
  }
  scn::DbfTable sbg = scn::read_dbf(file(TableId::kSbg), scn::DbfReader::dbfread);
  ASSERT_EQ(sbg.records.size(), in.plan_subgroups.size());
  EXPECT_EQ(sbg.at(0, "CODSBG"), std::to_string(in.plan_subgroups[0].code));
  scn::DbfTable tbp = scn::read_dbf(file(TableId::kTbp), scn::DbfReader::dbfread);
  ASSERT_EQ(tbp.records.size(), in.plan_values.size());
  for (size_t i = 0; i < tbp.records.size(); ++i) {
    EXPECT_EQ(tbp.at(i, "CODPRC"), number(in.plan_values[i].code));
    // Values are compared in whole cents, so the reader's decimal text and the model's double need
    // not match exactly.
    EXPECT_EQ(std::llround(std::stod(tbp.at(i, "VALTOT")) * 100), cents(in.plan_values[i].total));
  }
  // The keys' texts: the subgroup as four characters right-aligned, the
  // procedure as nine digits.
  scn::DbfTable sbh = scn::read_dbf(file(TableId::kSbh), scn::DbfReader::dbfread);
  ASSERT_EQ(sbh.records.size(), in.equivalences.size());
  std::set<std::string> sbh_keys;
  for (size_t i = 0; i < sbh.records.size(); ++i) sbh_keys.insert(sbh.at(i, "NUMSBG") + sbh.at(i, "CODCPX"));
  EXPECT_TRUE(sbh_keys.count(" 3043")) << "0304, complexity 3";
  scn::DbfTable mtm = scn::read_dbf(file(TableId::kMtm), scn::DbfReader::dbfread);
  ASSERT_EQ(mtm.records.size(), in.consultations.size());
  bool basic = false;
  // NUMPRC holds the procedure code as nine-digit text, so it compares directly with the fixture.
  for (size_t i = 0; i < mtm.records.size(); ++i) basic |= mtm.at(i, "NUMPRC") == fx::kBasicConsultation;
  EXPECT_TRUE(basic);
  scn::DbfTable pmd = scn::read_dbf(file(TableId::kPmd), scn::DbfReader::dbfread);
  ASSERT_EQ(pmd.records.size(), in.averages.size());
  for (size_t i = 0; i < pmd.records.size(); ++i) {
    // The subgroup number in s_pmd is written as four characters, padded on the left.
    EXPECT_EQ(pmd.at(i, "NUMSBG"), rt::pad_left(std::to_string(in.averages[i].subgroup), 4));
    EXPECT_EQ(std::llround(std::stod(pmd.at(i, "VALMED")) * 100), cents(in.averages[i].value));
  }
  // ipr23: the subgroups first, then the groups.
  scn::DbfTable ipr = scn::read_dbf(file(TableId::kIpr), scn::DbfReader::dbfread);
  ASSERT_EQ(ipr.records.size(), in.subgroups.size() + in.groups.size());
  // The first group row comes right after the last subgroup row.
  EXPECT_EQ(ipr.at(in.subgroups.size(), "CODIPR"), std::to_string(in.groups[0].code));
}

// The program's engine over the written tables, with the indexes the
// catalogue builds, finds what the enquiry seeks.
TEST(InstallPlanning, TheEnquirysSeeksFindTheirRows) {
  // This test has no fixture, so it sets the drive root and error handler itself and restores them
  // at the end.
  Installation in = install::generate(install::Scale::kTest, 2);
  install_test::TempDir dir;
  install::write_installation(in, dir.path());
  rt::fs::set_drive_root(dir.path().string());
  std::vector<std::string> errors;
  rt::set_error_handler([&](const rt::ErrorRecord& e) {
    errors.push_back(std::to_string(e.gen_code) + " " + e.filename + " " + e.operation);
    return rt::ErrorAnswer{rt::ErrorAction::Fail, 0};
  });
  db::close_all();
  std::map<TableId, std::vector<std::string>> ntx_of;
  for (const auto& k : install::index_keys()) {
    // Only keys from kPrc onward in TableId order are built, which limits the indexes to the
    // planning tables.
    if (k.table < TableId::kPrc) continue;
    const auto& l = install::layout(k.table);
    if (!db::area_of(l.name)) {
      db::select(0);
      ASSERT_TRUE(db::use("\\vur\\" + l.name, l.name, false)) << l.file;
    }
    db::select(l.name);
    db::index_on(k.expression, "\\vur\\" + k.ntx);
    ntx_of[k.table].push_back("\\vur\\" + k.ntx);
  }
  for (const auto& [id, files] : ntx_of) {
    db::select(install::layout(id).name);
    db::set_index(files);
  }
  auto seek_text = [](const char* alias, int order, const std::string& key) {
    db::select(std::string_view(alias));
    db::set_order(order);
    return db::seek(key);
  };
  auto seek_number = [](const char* alias, int order, double key) {
    db::select(std::string_view(alias));
    db::set_order(order);
    return db::seek(key);
  };
  // The numeric key is the code without its leading zero.
  EXPECT_TRUE(seek_number("s_prc", 1, 30101006));
  EXPECT_EQ(db::num("DIGPRC"), install::procedure_check_digit(fx::kBasicConsultation));
  EXPECT_EQ(rt::rtrim(db::str("CODCMD")), "01");
  // A code not present must not be found.
  EXPECT_FALSE(seek_number("s_prc", 1, 30101009));
  // The second index is by name, so a prefix of the name finds the record.
  EXPECT_TRUE(seek_text("s_prc", 2, "CONSULTA MEDICA EM ATEN"));
  EXPECT_TRUE(seek_number("s_sbg", 1, 301));
  EXPECT_TRUE(seek_number("s_tbp", 1, 20502004));
  EXPECT_EQ(std::llround(db::num("VALTOT") * 100), 3795);
  // " 3043" is the subgroup padded to four characters followed by the complexity; " 2052" is
  // present in s_pmd but not in s_sbh.
  EXPECT_TRUE(seek_text("s_sbh", 3, " 3043"));
  EXPECT_FALSE(seek_text("s_sbh", 3, " 2052"));
  EXPECT_TRUE(seek_text("s_mtm", 3, fx::kBasicConsultation));
  EXPECT_FALSE(seek_text("s_mtm", 3, fx::kSpecialConsultation));
  EXPECT_TRUE(seek_text("s_pmd", 1, " 2052"));
  EXPECT_EQ(std::llround(db::num("VALMED") * 100), cents(in.average(205, "2")->value));
  // Closing every area before clearing the drive root and handler keeps the next test from
  // inheriting open tables.
  db::close_all();
  rt::set_error_handler(nullptr);
  rt::fs::set_drive_root(std::nullopt);
  // The message reads errors.front() only when the check fails, so the list is never empty when it
  // is read.
  EXPECT_TRUE(errors.empty()) << errors.front();
}

}  // namespace

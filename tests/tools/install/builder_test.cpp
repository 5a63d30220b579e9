/*
 * Tests that build installations, write them as dBASE files and read the files back. One
 * test-scale installation with seed 1 is generated and written once for the fixture's suite. Its
 * tables are then read through two independent readers, and the headers, fields and values are
 * compared with the in-memory model. Other tests generate models at each scale and run
 * expect_consistent, which checks references between tables, check digits and group-row sums.
 * Further tests cover matching bytes for matching seeds, variant layouts written by field name, a
 * case built by hand and rewritten one table at a time, and the mkinstall command's exit codes.
 */
#include "install/builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "base/competence.h"
#include "install/fixtures.h"
#include "runtime/forms/picture.h"
#include "runtime/text/cp437.h"
#include "runtime/text/strings.h"
#include "support/command.h"
#include "support/readers.h"
#include "tools/install/temp_folder.h"
#include "users/password_scrambler.h"

namespace {

namespace fs = std::filesystem;
using install::Installation;
using install::TableId;
using install_test::TempDir;

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty string, since the
// failed stream yields no characters.
std::string bytes_of(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// Code page 437 text as Python's codec decodes it (bytes below 0x80 are
// ASCII there, control codes included).
std::string py437(std::string_view cp437) {
  std::string out;
  for (char c : cp437) {
    // Code page 437 is single-byte, so each byte at 0x80 or above can go through rt::utf8 on its
    // own, while lower bytes, control codes included, are copied unchanged.
    if (static_cast<unsigned char>(c) < 0x80)
      out += c;
    else
      out += rt::utf8(std::string(1, c));
  }
  return out;
}

std::string money(double v) {
  // As the readers give a number of two decimals.
  char b[32];
  // %.2f gives the two-decimal text the readers return; for example 120 gives "120.00", as the
  // hand-built case reads back.
  std::snprintf(b, sizeof b, "%.2f", v);
  return b;
}

// The test installation, written once for the read-back tests.
class TestInstallation : public ::testing::Test {
 protected:
  // Runs once before the suite's tests. The three objects are held in statics so every TEST_F
  // shares one written installation instead of rewriting it per test.
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    model_ = new Installation(install::generate(install::Scale::kTest, 1));
    report_ = new install::WriteReport(install::write_installation(*model_, dir_->path()));
  }
  static void TearDownTestSuite() {
    // Deleted in the reverse order of their creation.
    delete report_;
    delete model_;
    delete dir_;
  }
  // Joins the written folder with the table's layout file name, so it only works after
  // SetUpTestSuite has set report_.
  static fs::path file(TableId id) { return report_->folder / install::layout(id).file; }

  static TempDir* dir_;
  static Installation* model_;
  static install::WriteReport* report_;
};
// The static pointers stay null until SetUpTestSuite runs.
TempDir* TestInstallation::dir_ = nullptr;
Installation* TestInstallation::model_ = nullptr;
install::WriteReport* TestInstallation::report_ = nullptr;

TEST_F(TestInstallation, FolderHoldsEveryTableAndArquivos) {
  EXPECT_EQ(report_->folder.filename(), "VUR");
  EXPECT_TRUE(fs::is_directory(report_->folder / "arquivos"));
  // Each table the builder knows must have its file in the folder.
  for (TableId id : install::all_tables()) EXPECT_TRUE(fs::exists(file(id))) << install::layout(id).file;
  // What the program makes itself is not there.
  for (const char* name : {"MAB0423.DBF", "FEC0423.DBF", "TOT0423.DBF", "MUNIPU.DBF", "KELTIPU.DBF", "usamab.dbf"})
    EXPECT_FALSE(fs::exists(report_->folder / name)) << name;
  // Index files are absent as well: no entry of the folder may have the .ntx extension.
  for (const auto& e : fs::directory_iterator(report_->folder)) EXPECT_NE(e.path().extension(), ".ntx") << e.path();
}

TEST_F(TestInstallation, HeadersAreDbaseIIIWithCodePage437) {
  for (TableId id : install::all_tables()) {
    std::string b = bytes_of(file(id));
    const auto& l = install::layout(id);
    ASSERT_GT(b.size(), 32u);
    // Byte 0 is the dBASE III version byte, and bytes 1 to 3 the last-update date, with the year
    // counted from 1900. Byte 29 is the language driver, where 0x01 marks code page 437.
    EXPECT_EQ(static_cast<unsigned char>(b[0]), 0x03) << l.name;
    EXPECT_EQ(static_cast<unsigned char>(b[1]), 123) << l.name;  // 2023
    EXPECT_EQ(b[2], 4);
    EXPECT_EQ(b[3], 28);
    EXPECT_EQ(static_cast<unsigned char>(b[29]), 0x01) << l.name;
    // Header length and record length are little-endian 16-bit values at bytes 8 and 10. The
    // record count at byte 4 is read from its low three bytes only.
    size_t header = static_cast<unsigned char>(b[8]) | static_cast<unsigned char>(b[9]) << 8;
    size_t reclen = static_cast<unsigned char>(b[10]) | static_cast<unsigned char>(b[11]) << 8;
    size_t count = static_cast<unsigned char>(b[4]) | static_cast<unsigned char>(b[5]) << 8 |
                   static_cast<size_t>(static_cast<unsigned char>(b[6])) << 16;
    // The header is 32 bytes, plus 32 for each field descriptor, plus the 0x0D terminator; five
    // fields give 32 + 160 + 1 = 193.
    EXPECT_EQ(header, 32 + 32 * l.fields.size() + 1) << l.name;
    EXPECT_EQ(b[header - 1], '\x0D') << l.name;
    EXPECT_EQ(reclen, static_cast<size_t>(l.record_length())) << l.name;
    // The file is the header, then count times record length, then one 0x1A end-of-file byte; a
    // 193-byte header and 10 records of 50 bytes give 694.
    EXPECT_EQ(b.size(), header + count * reclen + 1) << l.name;
    EXPECT_EQ(b.back(), '\x1A') << l.name;
  }
}

TEST_F(TestInstallation, BothReadersReadEveryTable) {
  for (const auto& t : report_->tables) {
    const auto& l = install::layout(t.name);
    // Each table is read with both readers. The header count, the records actually read and the
    // field names in order must all agree with the report and the layout.
    for (bool dbfread : {true, false}) {
      scn::DbfTable py = scn::read_dbf(t.file, dbfread ? scn::DbfReader::dbfread : scn::DbfReader::python_dbf);
      EXPECT_EQ(py.header_count, t.records) << t.name;
      EXPECT_EQ(static_cast<long>(py.records.size()), t.records) << t.name;
      ASSERT_EQ(py.fields.size(), l.fields.size()) << t.name;
      for (size_t i = 0; i < l.fields.size(); ++i) EXPECT_EQ(py.fields[i].name, l.fields[i].name) << t.name;
    }
  }
}

TEST_F(TestInstallation, ControlAndInstallation) {
  scn::DbfTable ctr = scn::read_dbf(file(TableId::kCtr), scn::DbfReader::dbfread);
  ASSERT_EQ(ctr.records.size(), 1u);
  EXPECT_EQ(ctr.at(0, "CTR_MVM"), "202304");
  // The five status fields are concatenated so that one comparison checks all of them in this
  // order.
  EXPECT_EQ(
      ctr.at(0, "CTR_CAD") + ctr.at(0, "CTR_MAB") + ctr.at(0, "CTR_BDP") + ctr.at(0, "CTR_PRD") + ctr.at(0, "CTR_CRD"),
      "1AAAA");
  scn::DbfTable ss = scn::read_dbf(file(TableId::kSs), scn::DbfReader::python_dbf);
  ASSERT_EQ(ss.records.size(), 1u);
  EXPECT_EQ(ss.at(0, "SS_NM"), "QUELVARIA");
  EXPECT_EQ(ss.at(0, "SS_GESTAO"), "570010");
  EXPECT_EQ(ss.at(0, "SS_CONDIC"), "");  // test scale: no complexity test
}

TEST_F(TestInstallation, UsersTemplate) {
  scn::DbfTable u = scn::read_dbf(file(TableId::kXusamab), scn::DbfReader::dbfread);
  ASSERT_EQ(u.records.size(), 3u);
  std::set<std::string> levels;
  std::map<std::string, std::string> passwords = {
      {"SECRETARIA", "SES2023"}, {"REGIONAL", "MIDAR23"}, {"MUNICIPIO", "MUN2023"}};
  for (size_t i = 0; i < u.records.size(); ++i) {
    std::string login = u.at(i, "NMEUSO");
    // Each login must be one of the three expected ones; the map also gives the plain password to
    // scramble for the comparison.
    ASSERT_TRUE(passwords.count(login)) << login;
    EXPECT_EQ(login.find(' '), std::string::npos);
    // The field holds CODIGO's scrambled bytes, which the reader returns decoded from code page
    // 437, so the expected bytes are decoded the same way with py437.
    std::string scrambled = py437(zmab::CODIGO(passwords[login], "C"));
    EXPECT_EQ(u.at(i, "SNHUSU"), scrambled) << login;
    std::string cpf = u.at(i, "NMRCPF");
    EXPECT_TRUE(install::cpf_valid(cpf)) << cpf;
    levels.insert(u.at(i, "NIVACE"));
    EXPECT_EQ(u.at(i, "DATINC"), "2023-04-28");
    EXPECT_EQ(u.at(i, "DATALT"), "");
    EXPECT_EQ(u.at(i, "VERSAO"), "ZMAB043A");
  }
  // Three records and three distinct levels mean that each of levels 1, 2 and 3 appears exactly
  // once.
  EXPECT_EQ(levels, (std::set<std::string>{"1", "2", "3"}));
  EXPECT_EQ(u.at(1, "NMEFNC"), "JOÄO CARLOS PEREIRA ALVES");
}

TEST_F(TestInstallation, ProceduresCarryTheirCheckDigit) {
  scn::DbfTable pa = scn::read_dbf(file(TableId::kPa), scn::DbfReader::dbfread);
  ASSERT_EQ(pa.records.size(), model_->procedures.size());
  for (size_t i = 0; i < pa.records.size(); ++i) {
    std::string id = pa.at(i, "PA_ID");
    ASSERT_EQ(id.size(), 9u);
    // PA_DV must be the check digit computed from the nine-digit PA_ID, compared as text because
    // the reader returns text.
    EXPECT_EQ(pa.at(i, "PA_DV"), std::to_string(install::procedure_check_digit(id))) << id;
    // The model keeps the description padded and in code page 437; trimming and converting to
    // UTF-8 gives what the reader returns.
    EXPECT_EQ(pa.at(i, "PA_DC"), rt::utf8(rt::rtrim(model_->procedures[i].dc))) << id;
  }
  // The example of the check digit, in the table.
  bool found = false;
  // found keeps the test from passing silently when the example procedure is absent.
  for (size_t i = 0; i < pa.records.size(); ++i)
    if (pa.at(i, "PA_ID") == "030101007") {
      found = true;
      EXPECT_EQ(pa.at(i, "PA_DV"), "2");
    }
  EXPECT_TRUE(found);
}

TEST_F(TestInstallation, NumbersAndTexts) {
  scn::DbfTable vpa = scn::read_dbf(file(TableId::kVpa), scn::DbfReader::python_dbf);
  ASSERT_EQ(vpa.records.size(), model_->values.size());
  for (size_t i = 0; i < vpa.records.size(); ++i) {
    EXPECT_EQ(vpa.at(i, "VPA_PA"), model_->values[i].pa);
    // Numeric fields come back as two-decimal text, so the model's double goes through money()
    // before the comparison.
    EXPECT_EQ(vpa.at(i, "VPA_TOTAL"), money(model_->values[i].total)) << model_->values[i].pa;
  }
  scn::DbfTable ipu = scn::read_dbf(file(TableId::kIpu), scn::DbfReader::dbfread);
  ASSERT_EQ(ipu.records.size(), model_->programme.size());
  for (size_t i = 0; i < ipu.records.size(); ++i) {
    const auto& r = model_->programme[i];
    EXPECT_EQ(ipu.at(i, "IPU_UID"), r.uid);
    EXPECT_EQ(ipu.at(i, "IPU_PA"), r.pa);
    EXPECT_EQ(ipu.at(i, "IPU_QT_O"), std::to_string(r.qt));
    EXPECT_EQ(ipu.at(i, "IPU_VL_O"), money(r.vl)) << r.pa;
    EXPECT_EQ(ipu.at(i, "IPU_VU_O"), money(r.vu)) << r.pa;
  }
  scn::DbfTable ipr = scn::read_dbf(file(TableId::kIpr), scn::DbfReader::dbfread);
  bool accented = false;
  for (size_t i = 0; i < ipr.records.size(); ++i) {
    if (ipr.at(i, "CODIPR") == "301") {
      EXPECT_EQ(ipr.at(i, "NMEIPR"), "Consultas / Atendimentos / Acompanhamentos");
    }
    // At least one name must hold the converted 'ä', which shows that accented code page 437 text
    // survives the round trip.
    accented |= ipr.at(i, "NMEIPR").find("ä") != std::string::npos;
  }
  EXPECT_TRUE(accented);
  scn::DbfTable fnc = scn::read_dbf(file(TableId::kFnc), scn::DbfReader::dbfread);
  ASSERT_EQ(fnc.records.size(), 7u);
  // The financing codes are zero-padded to two digits, running 01 through 07.
  for (size_t i = 0; i < 7; ++i) EXPECT_EQ(fnc.at(i, "CODFNC"), "0" + std::to_string(i + 1));
  EXPECT_EQ(fnc.at(0, "NMEFNC"), "Piso da Atençäo Básica");
  // For rubrics only a lower bound on the row count is checked.
  EXPECT_GE(scn::read_dbf(file(TableId::kRub), scn::DbfReader::dbfread).records.size(), 7u);
}

TEST_F(TestInstallation, ProgrammeIsConsistentWithTheHostTables) {
  // Read back from the files, not the model.
  scn::DbfTable ipu = scn::read_dbf(file(TableId::kIpu), scn::DbfReader::dbfread);
  scn::DbfTable pa = scn::read_dbf(file(TableId::kPa), scn::DbfReader::dbfread);
  scn::DbfTable ups = scn::read_dbf(file(TableId::kUps), scn::DbfReader::dbfread);
  std::set<std::string> units, procs;
  for (size_t i = 0; i < ups.records.size(); ++i) units.insert(ups.at(i, "UPS_ID"));
  // The same procedure id can occur under more than one competence, so the key joins the id and
  // the competence.
  for (size_t i = 0; i < pa.records.size(); ++i) procs.insert(pa.at(i, "PA_ID") + pa.at(i, "PA_CMP"));
  std::set<std::string> competences;
  for (size_t i = 0; i < ipu.records.size(); ++i) {
    EXPECT_TRUE(units.count(ipu.at(i, "IPU_UID"))) << ipu.at(i, "IPU_UID");
    EXPECT_TRUE(procs.count(ipu.at(i, "IPU_PA") + ipu.at(i, "IPU_CMP"))) << ipu.at(i, "IPU_PA");
    std::string tp = ipu.at(i, "IPU_TPFIN");
    EXPECT_TRUE(tp == "1" || tp == "2" || tp == "3") << tp;
    competences.insert(ipu.at(i, "IPU_CMP"));
  }
  // Exactly these two competences appear among the programme rows.
  EXPECT_EQ(competences, (std::set<std::string>{"202303", "202304"}));
}

// Checks of a model that every scale must pass.
void expect_consistent(const Installation& in, bool test_scale) {
  // Key sets are gathered first so that the later loops can check references. They hold units,
  // procedure id plus competence, financing codes, service-plus-class items of code table 06,
  // occupations and subgroup numbers.
  std::set<std::string> units, procs, fnc, cdn06, atp, sub;
  std::map<std::string, const install::Procedure*> proc_of;
  for (const auto& u : in.units) {
    units.insert(u.id);
    EXPECT_EQ(u.id.size(), 7u);
    // The seventh digit of a unit id must equal unit_check_digit of the id; subtracting '0' turns
    // the character into its value.
    EXPECT_EQ(u.id[6] - '0', install::unit_check_digit(u.id)) << u.id;
  }
  for (const auto& f : in.financings) fnc.insert(f.code);
  for (const auto& c : in.codes)
    if (c.table == "06") cdn06.insert(c.item);
  for (const auto& o : in.occupations) atp.insert(o.code);
  // Subgroup codes are numbers, so they are kept as to_string of the number. The procedure check
  // below applies stoi to the id's first four digits for the same reason, so "0301" becomes "301".
  for (const auto& s : in.subgroups) sub.insert(std::to_string(s.code));
  for (const auto& p : in.procedures) {
    procs.insert(p.id + p.cmp);
    proc_of[p.id + p.cmp] = &p;
    EXPECT_EQ(p.dv, std::to_string(install::procedure_check_digit(p.id)));
    // The financing code is the first two characters of ctf, or fewer when ctf is shorter; an
    // empty ctf gives an empty code.
    std::string f = p.ctf.substr(0, std::min<size_t>(2, p.ctf.size()));
    // At the test scale, the two fixture procedures with no financing or an unknown financing are
    // exempt from this check.
    if (!test_scale || (p.id != install::fixtures::kNoFinancing && p.id != install::fixtures::kUnknownFinancing)) {
      EXPECT_TRUE(fnc.count(f)) << p.id << " '" << p.ctf << "'";
    }
    EXPECT_TRUE(sub.count(std::to_string(std::stoi(p.id.substr(0, 4))))) << p.id;
    // Each procedure, group rows included, must find the row of its group_code under the same
    // competence.
    EXPECT_TRUE(procs.count(install::group_code(p.id) + p.cmp)) << p.id << " without its group row";
    EXPECT_LE(p.dc.size(), 60u);
    // A '?' would mark a character that cp() could not convert.
    EXPECT_EQ(p.dc.find('?'), std::string::npos) << p.dc;
  }
  // Every text made it into code page 437 (cp() writes "?" for a character
  // the code page lacks).
  for (const auto& u : in.units) EXPECT_EQ(u.name.find('?'), std::string::npos) << u.name;
  for (const auto& s : in.subgroups) EXPECT_EQ(s.name.find('?'), std::string::npos) << s.name;
  for (const auto& c : in.codes) EXPECT_EQ(c.description.find('?'), std::string::npos) << c.description;
  for (const auto& o : in.occupations) EXPECT_EQ(o.name.find('?'), std::string::npos) << o.name;
  for (const auto& m : in.municipalities) EXPECT_EQ(m.name.find('?'), std::string::npos) << m.name;
  for (const auto& f : in.financings) EXPECT_EQ(f.name.find('?'), std::string::npos) << f.name;
  for (const auto& r : in.rubrics) EXPECT_EQ(r.name.find('?'), std::string::npos) << r.name;
  for (const auto& u : in.users) EXPECT_EQ(u.full_name.find('?'), std::string::npos) << u.full_name;
  // Programme rows: units and procedures exist; group rows are the sums.
  std::map<std::string, std::pair<long, long long>> sums;
  for (const auto& r : in.programme) {
    ASSERT_TRUE(units.count(r.uid)) << r.uid;
    ASSERT_TRUE(procs.count(r.pa + r.cmp)) << r.pa << " " << r.cmp;
    EXPECT_EQ(r.mvm, zmab::previous_competence(r.cmp));
    // Group rows are skipped here and checked against the sums in the next loop.
    if (install::is_group_code(r.pa)) continue;
    const auto* p = proc_of[r.pa + r.cmp];
    EXPECT_EQ(r.tpfin, install::financing_type(p->ctf)) << r.pa;
    // A row is kept out of the group sums when its financing type is "3" or its procedure is in
    // napu. Such rows carry napu "4"; the others carry "2".
    bool kept_out = r.tpfin == "3" || std::find(in.napu.begin(), in.napu.end(), r.pa) != in.napu.end();
    EXPECT_EQ(r.napu, kept_out ? "4" : "2") << r.pa;
    if (!kept_out) {
      auto& s = sums[r.cmp + r.uid + r.tpfin + install::group_code(r.pa)];
      s.first += r.qt;
      s.second += std::llround(r.vl * 100);
    }
  }
  size_t groups = 0;
  for (const auto& r : in.programme) {
    if (!install::is_group_code(r.pa)) continue;
    ++groups;
    // Each group row must find its sums entry and then erases it, so a second group row for the
    // same key fails the ASSERT.
    auto it = sums.find(r.cmp + r.uid + r.tpfin + r.pa);
    ASSERT_NE(it, sums.end()) << r.uid << " " << r.pa;
    EXPECT_EQ(r.qt, it->second.first) << r.uid << " " << r.pa;
    EXPECT_EQ(std::llround(r.vl * 100), it->second.second) << r.uid << " " << r.pa;
    // The unit value is the total divided by the quantity, in cents, rounded half up as (2v + q) /
    // (2q); v = 1000 and q = 3 give 2003 / 6 = 333, that is 3.33.
    EXPECT_EQ(std::llround(r.vu * 100), (2 * it->second.second + r.qt) / (2 * r.qt)) << r.uid << " " << r.pa;
    sums.erase(it);
  }
  // Entries left over have no group row, which is allowed only when their summed quantity is zero
  // or less.
  for (const auto& [k, s] : sums) EXPECT_LE(s.first, 0) << "no group row for " << k;
  EXPECT_GT(groups, 0u);
  // What the procedures ask for exists.
  for (const auto& s : in.procedure_services) EXPECT_TRUE(cdn06.count(s.service + s.cls)) << s.pa;
  for (const auto& o : in.procedure_occupations)
    EXPECT_TRUE(o.cbo == "000000" || atp.count(o.cbo)) << o.pa << " " << o.cbo;
  for (const auto& s : in.services) EXPECT_TRUE(units.count(s.unit));
  for (const auto& a : in.activities) EXPECT_TRUE(atp.count(a.occupation)) << a.occupation;
  for (const auto& e : in.electives) EXPECT_TRUE(procs.count(e.pa + e.cmp)) << e.pa;
  // A napu procedure may exist in either the current or the previous competence.
  for (const auto& n : in.napu)
    EXPECT_TRUE(procs.count(n + in.competence) || procs.count(n + zmab::previous_competence(in.competence))) << n;
  // The programme's special cases are there.
  for (const char* prefix : {"526013", "518204", "533916", "547802"}) {
    bool has = false;
    for (const auto& u : in.units) has |= u.id.starts_with(prefix);
    EXPECT_TRUE(has) << prefix;
  }
  // Each code must exist in the current competence; those in groups 0201, 0203, 0204, 0211 and
  // 0304 must also be listed as electives of that competence.
  for (const char* code : {"020403018", "020301008", "021102001", "021102002", "020101014", "030401051", "080301007",
                           "080301008", "080301013", "080301014", "030101006", "030101007"}) {
    EXPECT_TRUE(procs.count(std::string(code) + in.competence)) << code;
    bool listed = false;
    for (const auto& e : in.electives) listed |= e.pa == code && e.cmp == in.competence;
    if (std::string(code).starts_with("0201") || std::string(code).starts_with("0203") ||
        std::string(code).starts_with("0204") || std::string(code).starts_with("0211") ||
        std::string(code).starts_with("0304")) {
      EXPECT_TRUE(listed) << code;
    }
  }
  std::set<std::string> forms, cpx, fins, eletiva;
  // Among the current competence's non-group procedures, every listed id prefix of 6, 4 or 2
  // digits must occur, and so must every complexity, financing code and eletiva value, the empty
  // one included.
  for (const auto& p : in.procedures) {
    if (p.cmp != in.competence || install::is_group_code(p.id)) continue;
    forms.insert(p.id.substr(0, 6)), forms.insert(p.id.substr(0, 4)), forms.insert(p.id.substr(0, 2));
    cpx.insert(p.cpx), fins.insert(p.ctf.substr(0, 2)), eletiva.insert(p.eletiva);
  }
  for (const char* f : {"021201", "021202", "030601", "030602", "050101", "0601", "0602", "0603", "0604", "40"})
    EXPECT_TRUE(forms.count(f)) << f;
  for (const char* c : {"0", "1", "2", "3"}) EXPECT_TRUE(cpx.count(c)) << c;
  for (const char* f : {"01", "02", "03", "04", "05", "06", "07"}) EXPECT_TRUE(fins.count(f)) << f;
  for (const char* e : {"S", "1", "2", "3", "N", ""}) EXPECT_TRUE(eletiva.count(e)) << "'" << e << "'";
  // The adhesion of the installation's manager to the elective programme
  // holds the competence.
  const install::Adhesion* first = nullptr;
  // Takes the first adhesion of the host's gestao to financing 0043. Competences are fixed-width
  // digit strings, so text comparison orders them as numbers.
  for (const auto& a : in.adhesions)
    if (!first && a.gestor == in.host.gestao && a.financ == "0043") first = &a;
  ASSERT_NE(first, nullptr);
  EXPECT_LE(first->from, in.competence);
  EXPECT_GE(first->to, in.competence);
  EXPECT_EQ(in.control.mvm, "202304");
}

TEST(InstallScales, TestScaleIsConsistent) {
  Installation in = install::generate(install::Scale::kTest, 1);
  // ASSERT_NO_FATAL_FAILURE ends the test when an ASSERT inside expect_consistent failed, instead
  // of going on with a broken model.
  ASSERT_NO_FATAL_FAILURE(expect_consistent(in, true));
  EXPECT_EQ(in.units.size(), 9u);
  // The no-financing fixture has an empty ctf, and the unknown one starts with 09.
  // kListedNotMarked is marked eletiva "N" yet is listed as an elective.
  const auto* p = in.procedure(install::fixtures::kNoFinancing);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->ctf, "");
  EXPECT_EQ(in.procedure(install::fixtures::kUnknownFinancing)->ctf.substr(0, 2), "09");
  EXPECT_EQ(in.procedure(install::fixtures::kListedNotMarked)->eletiva, "N");
  bool listed = false;
  for (const auto& e : in.electives) listed |= e.pa == install::fixtures::kListedNotMarked && e.cmp == "202304";
  EXPECT_TRUE(listed);
  // Neither financing fixture may appear in any programme row.
  for (const auto& r : in.programme) {
    EXPECT_NE(r.pa, install::fixtures::kNoFinancing);
    EXPECT_NE(r.pa, install::fixtures::kUnknownFinancing);
  }
  // The fixtures' services and activities as fixtures.h tells them.
  auto has_service = [&](const char* unit, const char* srv, const char* cls) {
    for (const auto& s : in.services)
      if (s.unit == unit && s.service == srv && s.cls == cls && s.cmp == "202304") return true;
    return false;
  };
  auto has_activity = [&](const char* unit, const char* cbo) {
    for (const auto& a : in.activities)
      if (a.unit == unit && a.occupation == cbo && a.cmp == "202304") return true;
    return false;
  };
  using namespace install::fixtures;
  EXPECT_TRUE(has_service(kPoliclinic, "121", "002"));
  EXPECT_FALSE(has_service(kUbsBare, "121", "002"));
  EXPECT_TRUE(has_activity(kUbsServed, "225125"));
  EXPECT_FALSE(has_activity(kUbsBare, "225125"));
  EXPECT_FALSE(has_activity(kPoliclinic, "225125"));
  EXPECT_TRUE(has_activity(kPoliclinic, "225120"));
  EXPECT_TRUE(in.unit(kUbsServed)->name.starts_with("UNIDADE BASICA DE SAUDE VILA SERENA"));
  // kNursing must require the 000000 occupation exactly once.
  int zero = 0;
  for (const auto& o : in.procedure_occupations)
    if (o.pa == kNursing && o.cbo == "000000") ++zero;
  EXPECT_EQ(zero, 1);
}

TEST(InstallScales, DemoScaleIsConsistentAndOfItsSize) {
  Installation in = install::generate(install::Scale::kDemo, 1);
  ASSERT_NO_FATAL_FAILURE(expect_consistent(in, false));
  EXPECT_EQ(in.units.size(), 40u);
  long procs = 0;
  // The bool adds as 0 or 1, so procs counts the non-group procedures of that competence.
  for (const auto& p : in.procedures) procs += p.cmp == "202304" && !install::is_group_code(p.id);
  EXPECT_NEAR(procs, 1500, 30);
  // The programme size may lie within 2000 of 20000.
  EXPECT_NEAR(static_cast<double>(in.programme.size()), 20000, 2000);
  EXPECT_EQ(in.host.condic, "EP");
  // Programme rows of several financing types, group rows, rows of nothing.
  std::set<std::string> types;
  long zero_keys = 0;
  std::map<std::string, long> by_key;
  for (const auto& r : in.programme) {
    types.insert(r.tpfin);
    // Quantities are summed for each competence, unit, procedure and type, and zero_keys counts
    // the keys whose sum is zero, the rows of nothing.
    by_key[r.cmp + r.uid + r.pa + r.tpfin] += r.qt;
  }
  for (const auto& [k, q] : by_key) zero_keys += q == 0;
  EXPECT_EQ(types, (std::set<std::string>{"1", "2", "3"}));
  EXPECT_GT(zero_keys, 10);
  // No procedure of the demo lacks a financing code the program knows.
  for (const auto& p : in.procedures)
    EXPECT_FALSE(install::financing_type(p.ctf).empty() && p.ctf.substr(0, 2) != "03") << p.id;
}

// A newcomer sees numbers: the municipality's values of the demo's
// competence fit the pictures of the screens that total them, by financing
// code and in all (the financing panel), by subgroup and by procedure (the
// municipal lists).
TEST(InstallScales, DemoMunicipalValuesFitTheTotalsPictures) {
  const Installation in = install::generate(install::Scale::kDemo, 1);
  std::map<std::string, std::string> financing;
  for (const auto& p : in.procedures)
    if (p.cmp == in.competence) financing[p.id] = p.ctf.substr(0, 2);
  std::map<std::string, double> by_code, by_subgroup, by_procedure;
  std::map<std::string, long> quantity_by_subgroup, quantity_by_procedure;
  double total = 0;
  for (const auto& r : in.programme) {
    // Group rows and other competences are left out, so each value is counted once.
    if (r.cmp != in.competence || install::is_group_code(r.pa)) continue;
    total += r.vl;
    by_code[financing[r.pa]] += r.vl;
    by_subgroup[r.pa.substr(0, 4)] += r.vl;
    by_procedure[r.pa] += r.vl;
    quantity_by_subgroup[r.pa.substr(0, 4)] += r.qt;
    quantity_by_procedure[r.pa] += r.qt;
  }
  // largest serves both the double and the long maps; starting from 0, an empty map gives 0.
  auto largest = [](const auto& sums) {
    double most = 0;
    for (const auto& [key, v] : sums) most = std::max(most, static_cast<double>(v));
    return most;
  };
  const struct {
    const char* what;
    double value;
    const char* picture;
  } cases[] = {
      {"the panel's total", total, "@E 99,999,999.99"},
      {"the panel's largest line", largest(by_code), "@E 99,999,999.99"},
      {"the largest subgroup", largest(by_subgroup), "@E 9,999,999.99"},
      {"the largest procedure", largest(by_procedure), "@E 9,999,999.99"},
      {"the largest subgroup quantity", largest(quantity_by_subgroup), "@E 999,999"},
      {"the largest procedure quantity", largest(quantity_by_procedure), "@E 999,999"},
  };
  for (const auto& c : cases) {
    // A '*' in the formatted text is taken as the value being too wide for its picture.
    const std::string shown = rt::pic::format(c.value, c.picture);
    EXPECT_EQ(shown.find('*'), std::string::npos) << c.what << ": " << shown;
  }
  // Still a capital's programme, every financing line of the panel filled.
  EXPECT_GT(total, 10'000'000.0);
  for (const char* code : {"01", "02", "04", "05", "06", "07"}) EXPECT_GT(by_code[code], 0.0) << code;
}

TEST(InstallScales, SameSeedSameBytes) {
  TempDir a, b, c;
  // Two runs with seed 7 must give identical files, while seed 8 must change at least the
  // programme file.
  install::write_installation(install::generate(install::Scale::kDemo, 7), a.path());
  install::write_installation(install::generate(install::Scale::kDemo, 7), b.path());
  install::write_installation(install::generate(install::Scale::kDemo, 8), c.path());
  size_t files = 0;
  // Only regular files are compared, and their count must equal the number of tables so that none
  // is missing.
  for (const auto& e : fs::directory_iterator(a.path() / "VUR")) {
    if (!e.is_regular_file()) continue;
    ++files;
    auto name = e.path().filename();
    EXPECT_EQ(bytes_of(e.path()), bytes_of(b.path() / "VUR" / name)) << name;
  }
  EXPECT_EQ(files, install::all_tables().size());
  EXPECT_NE(bytes_of(a.path() / "VUR" / "S_IPU.DBF"), bytes_of(c.path() / "VUR" / "S_IPU.DBF"));
}

TEST(InstallScales, VariantLayoutsAreWrittenByFieldName) {
  Installation in = install::generate(install::Scale::kTest, 3);
  install::Variant v;
  // PA gets two extra fields spread among the others, widened text fields and a shuffled order;
  // IPU is reversed and gets one extra field at its end.
  v.extra = {{"PA_NOVO", 'C', 4, 0}, {"PA_VALOR", 'N', 10, 2}};
  v.spread_extra = true;
  v.widen_text = 15;
  v.shuffle_seed = 11;
  in.set_layout(install::variant(install::layout(TableId::kPa), v));
  install::Variant r;
  r.reverse = true;
  r.extra = {{"IPU_OBS", 'C', 30, 0}};
  in.set_layout(install::variant(install::layout(TableId::kIpu), r));
  TempDir d;
  auto rep = install::write_installation(in, d.path());
  scn::DbfTable pa = scn::read_dbf(rep.folder / "S_PA.DBF", scn::DbfReader::dbfread);
  const auto& l = in.layout_of(TableId::kPa);
  ASSERT_EQ(pa.fields.size(), l.fields.size());
  // Fields come back in the variant's order, which shows that values are written by field name
  // rather than by position.
  for (size_t i = 0; i < l.fields.size(); ++i) EXPECT_EQ(pa.fields[i].name, l.fields[i].name);
  ASSERT_EQ(pa.records.size(), in.procedures.size());
  for (size_t i = 0; i < pa.records.size(); ++i) {
    EXPECT_EQ(pa.at(i, "PA_ID"), in.procedures[i].id);
    EXPECT_EQ(pa.at(i, "PA_DC"), rt::utf8(rt::rtrim(in.procedures[i].dc)));
    // The extra field has no model data, so it reads back empty.
    EXPECT_EQ(pa.at(i, "PA_NOVO"), "");
  }
  scn::DbfTable ipu = scn::read_dbf(rep.folder / "S_IPU.DBF", scn::DbfReader::python_dbf);
  EXPECT_EQ(ipu.fields.front().name, "IPU_QT_A");
  EXPECT_EQ(ipu.fields.back().name, "IPU_OBS");
  ASSERT_EQ(ipu.records.size(), in.programme.size());
  EXPECT_EQ(ipu.at(0, "IPU_UID"), in.programme[0].uid);
}

TEST(InstallScales, ATestBuildsTheCaseItNeeds) {
  // From nothing: one unit, two procedures, a programme row, a requirement.
  Installation in = install::base_installation();
  in.host.condic = "PA";
  auto& u = in.add_unit("300001", "UNIDADE BASICA DE SAUDE PEDRA BRANCA");
  std::string unit = u.id;
  in.add_procedure("030101006", "CONSULTA MEDICA EM ATENÇÄO BASICA", "01", "1", 10.0);
  in.add_procedure("030101007", "CONSULTA MEDICA EM ATENÇÄO ESPECIALIZADA", "06", "2", 10.0);
  in.subgroups.push_back({301, "Consultas"});
  in.add_programme_row(unit, "030101006", 12);
  in.require_occupation("030101007", "225120");
  in.add_unit_activity(unit, "225125", 1, 40);
  in.add_user("TESTE", "1234", 1);
  // Rebuilding the group rows adds the row of the programme row's group, which is why two rows
  // come back.
  in.rebuild_group_rows();
  TempDir d;
  auto rep = install::write_installation(in, d.path());
  scn::DbfTable ipu = scn::read_dbf(rep.folder / "S_IPU.DBF", scn::DbfReader::dbfread);
  ASSERT_EQ(ipu.records.size(), 2u);
  EXPECT_EQ(ipu.at(0, "IPU_PA"), "030101006");
  EXPECT_EQ(ipu.at(0, "IPU_TPFIN"), "1");
  // Twelve units at 10.0 give 120.00.
  EXPECT_EQ(ipu.at(0, "IPU_VL_O"), "120.00");
  // The second row is the group row of 030101006.
  EXPECT_EQ(ipu.at(1, "IPU_PA"), "030100000");
  scn::DbfTable users = scn::read_dbf(rep.folder / "xusamab.dbf", scn::DbfReader::dbfread);
  // The base installation's users plus the one added here make four, with the added user last.
  ASSERT_EQ(users.records.size(), 4u);
  EXPECT_EQ(users.at(3, "SNHUSU"), py437(zmab::CODIGO("1234", "C")));
  EXPECT_TRUE(install::cpf_valid(users.at(3, "NMRCPF")));

  // Then one table changed and written again over the installation.
  in.add_programme_row(unit, "030101007", 3);
  // Only S_IPU is rewritten over the existing folder. The group rows are not rebuilt, so 2 + 1 = 3
  // rows.
  auto t = install::write_table(in, TableId::kIpu, rep.folder);
  EXPECT_EQ(t.records, 3);
  EXPECT_EQ(scn::read_dbf(rep.folder / "S_IPU.DBF", scn::DbfReader::python_dbf).records.size(), 3u);
}

TEST(InstallCommand, WritesRefusesAndReplaces) {
  std::string tool = std::string(ZMAB_BINARY_DIR) + "/mkinstall";
  if (!fs::exists(tool)) GTEST_SKIP() << "mkinstall not built";
  TempDir d;
  // The folder last, and what the command says on its errors with the rest.
  const std::string folder = " " + scn::shell_quote(d.path().string()) + " 2>&1";
  int status = 0;
  std::string out = scn::run_command(tool + " --scale test --seed 5" + folder, &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("s_ipu"), std::string::npos) << out;
  EXPECT_NE(out.find("in all"), std::string::npos) << out;
  EXPECT_TRUE(fs::exists(d.path() / "VUR" / "S_CTR.DBF"));
  // Writing again without --force is refused with status 1 and a message naming --force.
  out = scn::run_command(tool + " --scale test" + folder, &status);
  EXPECT_EQ(status, 1) << out;
  EXPECT_NE(out.find("--force"), std::string::npos) << out;
  fs::path marker = d.path() / "VUR" / "leftover.txt";
  std::ofstream(marker) << "x";
  // --force replaces the folder, so a stray file left in VUR is gone afterwards.
  out = scn::run_command(tool + " --scale test --force" + folder, &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_FALSE(fs::exists(marker));
  // An unknown scale gives status 2.
  out = scn::run_command(tool + " --scale huge" + folder, &status);
  EXPECT_EQ(status, 2) << out;
}

// The benchmark scale: run by hand with
//   zmab_tests --gtest_also_run_disabled_tests --gtest_filter='*StateScale*'
TEST(InstallScales, DISABLED_StateScaleBuildsInSeconds) {
  TempDir d;
  auto rep = install::build_installation(install::Scale::kState, 1, d.path());
  long ipu = 0;
  for (const auto& t : rep.written.tables)
    if (t.name == "s_ipu") ipu = t.records;
  // About a million programme rows, within ten percent, built in under twenty seconds of
  // generation and writing together.
  EXPECT_NEAR(static_cast<double>(ipu), 1e6, 1e5);
  EXPECT_LT(rep.generate_seconds + rep.written.seconds, 20.0);
  std::printf("state scale: %ld programme rows, generated in %.2f s, written in %.2f s\n", ipu, rep.generate_seconds,
              rep.written.seconds);
}

}  // namespace

namespace {

// The README's demo section names these: they must stay true of the demo.
TEST(InstallScales, ReadmeDemoExamplesHold) {
  Installation in = install::generate(install::Scale::kDemo, 1);
  const auto* u = in.unit("2624443");
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->name, "POLICLINICA CHACARA DAS PALMEIRAS");
  auto has_activity = [&](const char* cbo) {
    for (const auto& a : in.activities)
      if (a.unit == u->id && a.cmp == "202304" && a.occupation == cbo) return true;
    return false;
  };
  // Any one of these occupations at the unit satisfies the check.
  EXPECT_TRUE(has_activity("225250") || has_activity("225265") || has_activity("225120"));
  bool ultrasound = false;
  for (const auto& s : in.services)
    ultrasound |= s.unit == u->id && s.cmp == "202304" && s.service == "121" && s.cls == "002";
  EXPECT_TRUE(ultrasound);
  EXPECT_EQ(install::procedure_check_digit("030101007"), 2);
  EXPECT_EQ(install::procedure_check_digit("020502004"), 6);
  EXPECT_EQ(install::procedure_check_digit("030101006"), 4);
  EXPECT_EQ(in.procedure("030101006")->cpx, "1");
  EXPECT_EQ(in.host.condic, "EP");
  EXPECT_NE(in.unit("5182042"), nullptr);
  const install::User* users[] = {in.user("SECRETARIA"), in.user("REGIONAL"), in.user("MUNICIPIO")};
  ASSERT_TRUE(users[0] && users[1] && users[2]);
  EXPECT_EQ(users[0]->password, "SES2023");
  EXPECT_EQ(users[1]->password, "MIDAR23");
  EXPECT_EQ(users[2]->password, "MUN2023");
  // The three levels are packed as digits so one comparison checks 1, 2 and 3 in login order.
  EXPECT_EQ(users[0]->level * 100 + users[1]->level * 10 + users[2]->level, 123);
}

}  // namespace

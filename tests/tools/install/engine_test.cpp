// The program's own table engine over a built installation: every table
// opens, reads as the builder wrote it, and takes the indexes the program
// builds, with the seeks the program makes finding what they should.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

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
namespace fs = std::filesystem;
using install::TableId;

// Builds a test-scale installation with seed 2 into a temporary folder, points the engine's drive
// root at it, and turns every engine error into a recorded line with a Fail answer, so a test
// keeps running and TearDown reports the errors.
class EngineOverInstallation : public ::testing::Test {
 protected:
  void SetUp() override {
    model_ = install::generate(install::Scale::kTest, 2);
    folder_ = install::write_installation(model_, dir_.path()).folder;
    rt::fs::set_drive_root(dir_.path().string());
    rt::set_error_handler([this](const rt::ErrorRecord& e) {
      errors_.push_back(std::to_string(e.gen_code) + " " + e.filename + " " + e.operation);
      return rt::ErrorAnswer{rt::ErrorAction::Fail, 0};
    });
    // Closing every area first makes sure no table from an earlier test is still open when this
    // one selects areas.
    db::close_all();
  }
  void TearDown() override {
    rt::set_error_handler(nullptr);
    rt::fs::set_drive_root(std::nullopt);
    // gtest streams the message only when the check fails, so errors_.front() is read only when
    // there is an error to show.
    EXPECT_TRUE(errors_.empty()) << errors_.front();
  }
  // Opens a table of the installation in a new work area, exclusive, by
  // the name the program gives it ("\vur\s_pa": the files are upper case).
  [[nodiscard]] testing::AssertionResult open(TableId id) {
    db::select(0);
    if (!db::use("\\vur\\" + install::layout(id).name, install::layout(id).name, false))
      return testing::AssertionFailure() << install::layout(id).file << " not opened";
    return testing::AssertionSuccess();
  }
  // The index file goes in the same \vur folder as the tables, under the name the catalogue gives
  // it.
  void index(const std::string& expression, const std::string& ntx) { db::index_on(expression, "\\vur\\" + ntx); }

  install_test::TempDir dir_;
  install::Installation model_;
  fs::path folder_;
  std::vector<std::string> errors_;
};

// Checks every table's header against its layout, field by field; field_info numbers fields from
// 1.
TEST_F(EngineOverInstallation, EveryTableOpensWithItsFieldsAndRecords) {
  for (TableId id : install::all_tables()) {
    const auto& l = install::layout(id);
    ASSERT_TRUE(open(id));
    ASSERT_EQ(db::fcount(), static_cast<int>(l.fields.size())) << l.name;
    for (size_t i = 0; i < l.fields.size(); ++i) {
      auto f = db::field_info(static_cast<int>(i) + 1);
      EXPECT_EQ(f.name, l.fields[i].name) << l.name;
      EXPECT_EQ(f.type, l.fields[i].type) << l.name;
      EXPECT_EQ(f.len, l.fields[i].len) << l.name;
      EXPECT_EQ(f.dec, l.fields[i].dec) << l.name;
    }
    db::close();
  }
  // s_ipu must hold the programme rows in the model's order, one record per row.
  ASSERT_TRUE(open(TableId::kIpu));
  EXPECT_EQ(db::reccount(), static_cast<long>(model_.programme.size()));
  db::go_top();
  for (const auto& r : model_.programme) {
    ASSERT_FALSE(db::eof());
    EXPECT_EQ(db::str("IPU_UID"), r.uid);
    EXPECT_EQ(db::str("IPU_PA"), r.pa);
    EXPECT_EQ(db::num("IPU_QT_O"), static_cast<double>(r.qt));
    // Values read back from the stored text are compared within a tolerance rather than exactly.
    EXPECT_NEAR(db::num("IPU_VL_O"), r.vl, 0.001);
    db::skip();
  }
  EXPECT_TRUE(db::eof());
  db::close();
  ASSERT_TRUE(open(TableId::kXusamab));
  // count_visible counts only the records the engine shows, which must come to 3 here.
  EXPECT_EQ(db::count_visible(), 3);
  EXPECT_EQ(db::date("DATINC").year(), 2023);
}

TEST_F(EngineOverInstallation, CatalogueIndexesBuildAndFind) {
  // Every index the program builds over these tables, in one work area per
  // table as the catalogue does.
  std::map<TableId, std::vector<std::string>> ntx_of;
  for (const auto& k : install::index_keys()) {
    // A table that appears in several index keys is opened once; later keys reuse its work area.
    if (!db::area_of(install::layout(k.table).name)) {
      ASSERT_TRUE(open(k.table));
    }
    db::select(install::layout(k.table).name);
    index(k.expression, k.ntx);
    ntx_of[k.table].push_back("\\vur\\" + k.ntx);
  }
  // Attaching each table's index files in the order they were built makes order 1 the first key
  // built for that table, order 2 the second, and so on.
  for (const auto& [id, files] : ntx_of) {
    db::select(install::layout(id).name);
    db::set_index(files);
  }
  using namespace install::fixtures;
  // Each seek selects the table by alias and sets the order before seeking, so an order left by an
  // earlier seek has no effect.
  auto seek = [](const char* alias, const std::string& key, int order = 1) {
    db::select(std::string_view(alias));
    db::set_order(order);
    return db::seek(key);
  };
  // The s_pa key is the procedure code, then its check digit, then the competence 202304.
  std::string basic =
      std::string(kBasicConsultation) + std::to_string(install::procedure_check_digit(kBasicConsultation));
  EXPECT_TRUE(seek("s_pa", basic + "202304"));
  EXPECT_EQ(db::str("PA_CTF").substr(0, 2), "01");
  EXPECT_EQ(rt::rtrim(db::str("PA_DC")), rt::rtrim(model_.procedure(kBasicConsultation)->dc));
  EXPECT_FALSE(seek("s_pa", std::string(kBasicConsultation) + "9202304"));  // another check digit
  EXPECT_TRUE(seek("s_vpa", std::string(kUltrasound) + "202304"));
  EXPECT_NEAR(db::num("VPA_TOTAL"), 37.95, 0.001);
  EXPECT_TRUE(seek("s_ups", kPoliclinic));
  EXPECT_TRUE(seek("s_srv", std::string(kPoliclinic) + "202304" + "121" + "002"));
  // The bare unit must have no service row, so the same key built from it must miss.
  EXPECT_FALSE(seek("s_srv", std::string(kUbsBare) + "202304" + "121" + "002"));
  EXPECT_TRUE(seek("s_emu", std::string(kUbsServed) + "202304" + "225125"));
  EXPECT_FALSE(seek("s_emu", std::string(kUbsBare) + "202304" + "225125"));
  EXPECT_TRUE(seek("s_pasrv", kUltrasound));
  EXPECT_EQ(db::str("PASRV_SRV") + db::str("PASRV_CSF"), "121002");
  EXPECT_TRUE(seek("s_pacbo", kNursing));
  EXPECT_EQ(db::str("PACBO_CBO"), "000000");  // first in key order: nobody needed
  EXPECT_TRUE(seek("s_cdn", "05121"));
  EXPECT_TRUE(seek("s_cdn", "06121002"));
  EXPECT_TRUE(seek("fnc", "04"));
  EXPECT_EQ(rt::rtrim(db::str("SGLFNC")), "FAEC");
  EXPECT_TRUE(seek("rub", "07"));
  EXPECT_TRUE(seek("prcfec", kElective6));
  EXPECT_TRUE(seek("atp", "225120"));
  EXPECT_TRUE(seek("cadmun", "570010"));
  EXPECT_TRUE(seek("s_ipu", std::string("202304") + kUbsServed));
  EXPECT_EQ(db::str("IPU_CMP"), "202304");
  // xusamab is sought by its third index, on a text key.
  EXPECT_TRUE(seek("xusamab", "MUNICIPIO", 3));
  EXPECT_EQ(db::num("NIVACE"), 3);
  db::select("ipr23");
  db::set_order(1);
  // ipr23's first index is numeric, so the key is a double rather than text.
  EXPECT_TRUE(db::seek(301.0));
  EXPECT_EQ(rt::rtrim(db::str("NMEIPR")).substr(0, 9), "Consultas");
}

// A second installation with seed 4 and varied layouts goes into its own folder; TearDown still
// clears the drive root afterwards.
TEST_F(EngineOverInstallation, VariedLayoutsOpenAndIndexByFieldName) {
  // Another installation's layouts: other order, extra fields, wider texts.
  install::Installation in = install::generate(install::Scale::kTest, 4);
  in.vary_all_layouts(9);
  install_test::TempDir other;
  rt::fs::set_drive_root(other.path().string());
  install::write_installation(in, other.path());
  for (const auto& k : install::index_keys()) {
    const auto& l = in.layout_of(k.table);
    db::select(0);
    // An empty alias lets the engine choose one, since the aliases from the fixed layouts are not
    // used here.
    ASSERT_TRUE(db::use("\\vur\\" + l.name, {}, false)) << l.name;
    EXPECT_EQ(db::fcount(), static_cast<int>(l.fields.size()));
    // Index expressions name fields rather than positions, so they must still build when fields
    // are reordered or added.
    index(k.expression, k.ntx);
    db::go_top();
    EXPECT_FALSE(db::eof()) << l.name;
    db::close();
  }
  db::select(0);
  ASSERT_TRUE(db::use("\\vur\\s_pa", {}, false));
  // The lower-case field names must match the upper-case field names in the file.
  index("pa_id + pa_dv + pa_cmp", "intpa01");
  std::string code = install::fixtures::kSpecialConsultation;
  EXPECT_TRUE(db::seek(code + "2" + "202304"));
  // PA_DC is widened to 70 in the varied layout, and the text must still read back whole.
  EXPECT_EQ(db::field_info(db::field_pos("PA_DC")).len, 70);
  EXPECT_EQ(rt::rtrim(db::str("PA_DC")), rt::rtrim(in.procedure(code)->dc));
  EXPECT_EQ(rt::rtrim(db::str("PA_XTR1")), "");
  db::close();
  // The python dbf reader checks independently that the extra field written into S_IPU is in the
  // header.
  auto py = scn::read_dbf(other.path() / "VUR" / "S_IPU.DBF", scn::DbfReader::python_dbf);
  EXPECT_EQ(py.records.size(), in.programme.size());
  EXPECT_NE(py.col("IPU_XTR2"), -1);
}

TEST_F(EngineOverInstallation, TheEngineAppendsToABuiltTable) {
  // What the export does to s_ipu, in small: the engine appends to a file
  // the builder wrote, and the independent reader sees both.
  ASSERT_TRUE(open(TableId::kIpu));
  // The count before the append lets the reader's count confirm exactly one new record.
  long before = db::reccount();
  db::append_blank();
  db::put_str("IPU_UID", install::fixtures::kHospital);
  db::put_str("IPU_PA", install::fixtures::kBasicConsultation);
  db::put_num("IPU_QT_O", 5);
  // The table is closed before the independent reader opens the file.
  db::close();
  auto py = scn::read_dbf(folder_ / "S_IPU.DBF", scn::DbfReader::dbfread);
  ASSERT_EQ(static_cast<long>(py.records.size()), before + 1);
  EXPECT_EQ(py.records.back()["IPU_UID"], install::fixtures::kHospital);
  // The independent reader returns numbers as text, so the quantity 5 reads back as "5".
  EXPECT_EQ(py.records.back()["IPU_QT_O"], "5");
}

}  // namespace

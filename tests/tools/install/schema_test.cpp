/*
 * Checks the installation schema that the builder writes tables from. Each table's name and file
 * are unique, and its field names fit the dBase limit of ten characters. Fields use only the
 * character, numeric, date and logical types, and every index key names fields the table has. It
 * also pins widths the program depends on, and checks that variant() reorders, widens, adds, drops
 * and resizes fields the same way for the same settings.
 */
#include "install/schema.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using install::Layout;
using install::TableId;

// The sets catch duplicates: insert().second is false when a name or file was already seen.
TEST(InstallSchema, EveryTableHasAFileAndSoundFields) {
  std::set<std::string> names, files;
  for (TableId id : install::all_tables()) {
    const Layout& l = install::layout(id);
    EXPECT_TRUE(names.insert(l.name).second) << l.name;
    EXPECT_TRUE(files.insert(l.file).second) << l.file;
    EXPECT_FALSE(l.fields.empty()) << l.name;
    std::set<std::string> fields;
    for (const auto& f : l.fields) {
      EXPECT_LE(f.name.size(), 10u) << l.name << " " << f.name;
      EXPECT_TRUE(fields.insert(f.name).second) << l.name << " repeats " << f.name;
      // C, N, D and L are the dBase character, numeric, date and logical types; nothing else is
      // accepted.
      EXPECT_TRUE(f.type == 'C' || f.type == 'N' || f.type == 'D' || f.type == 'L') << f.name;
      EXPECT_GT(f.len, 0) << f.name;
      // A dBase date is stored as YYYYMMDD text, so its width must be exactly 8.
      if (f.type == 'D') {
        EXPECT_EQ(f.len, 8) << f.name;
      }
    }
    // Comparing addresses proves that lookup by name returns the very Layout the id gives, not a
    // copy.
    EXPECT_EQ(&install::layout(l.name), &l);
  }
  // 25 tables the program has always read, and the six planning tables of
  // the procedure enquiry.
  EXPECT_EQ(install::all_tables().size(), 31u);
}

TEST(InstallSchema, KeyFieldsExistUnderTheCatalogueNames) {
  // The program builds these indexes over the installation's tables: every
  // field a key names must be there, character fields but the one numeric key.
  for (const auto& k : install::index_keys()) {
    const Layout& l = install::layout(k.table);
    auto fields = install::key_fields(k.expression);
    ASSERT_FALSE(fields.empty()) << k.ntx;
    for (const auto& f : fields) {
      int i = l.find(f);
      ASSERT_GE(i, 0) << k.ntx << ": " << l.name << " lacks " << f;
      char type = l.fields[static_cast<size_t>(i)].type;
      // A key of several fields joins them as text, so each must be a character field; a
      // single-field key may be numeric.
      if (fields.size() > 1) {
        EXPECT_EQ(type, 'C') << k.ntx << " " << f;
      }
    }
  }
  // CODIPR is the one single-field numeric key, checked by name so that a change of type is
  // noticed.
  EXPECT_EQ(install::layout("ipr23").field("CODIPR").type, 'N');
}

TEST(InstallSchema, WidthsTheProgramRelies) {
  // Each case pins type, length and decimals; a numeric field with dec 2, such as 12,2, keeps two
  // of its twelve places after the point.
  struct Case {
    const char* table;
    const char* field;
    char type;
    int len;
    int dec;
  } cases[] = {
      {"s_ipu", "IPU_UID", 'C', 7, 0},   {"s_ipu", "IPU_NH", 'C', 2, 0},     {"s_ipu", "IPU_NAPU", 'C', 1, 0},
      {"s_ipu", "IPU_PA", 'C', 9, 0},    {"s_ipu", "IPU_TPFIN", 'C', 1, 0},  {"s_ipu", "IPU_CMP", 'C', 6, 0},
      {"s_ipu", "IPU_VU_O", 'N', 12, 2}, {"s_ipu", "IPU_QT_O", 'N', 8, 0},   {"s_ipu", "IPU_VL_O", 'N', 12, 2},
      {"s_ipu", "IPU_MVM", 'C', 6, 0},   {"s_ipu", "IPU_MABMAG", 'C', 1, 0}, {"s_ipu", "IPU_QT_P", 'N', 8, 0},
      {"s_ipu", "IPU_QT_A", 'N', 8, 0},  {"s_pa", "PA_ID", 'C', 9, 0},       {"s_pa", "PA_DV", 'C', 1, 0},
      {"s_pa", "PA_CMP", 'C', 6, 0},     {"s_pa", "PA_DC", 'C', 60, 0},      {"s_ups", "UPS_ID", 'C', 7, 0},
      {"s_ups", "UPS_NMFN", 'C', 60, 0}, {"s_ctr", "CTR_MVM", 'C', 6, 0},    {"xusamab", "NMEFNC", 'C', 30, 0},
      {"xusamab", "NMEUSO", 'C', 15, 0}, {"xusamab", "NIVACE", 'N', 1, 0},   {"xusamab", "CODMNC", 'N', 4, 0},
      {"xusamab", "NMRCPF", 'C', 11, 0}, {"s_vpa", "VPA_TOTAL", 'N', 12, 2}, {"cadimp", "CODIMP", 'N', 1, 0},
  };
  for (const auto& c : cases) {
    const auto& f = install::layout(c.table).field(c.field);
    EXPECT_EQ(f.type, c.type) << c.table << "." << c.field;
    EXPECT_EQ(f.len, c.len) << c.table << "." << c.field;
    EXPECT_EQ(f.dec, c.dec) << c.table << "." << c.field;
  }
  // SNHUSU must hold at least the seven bytes that CODIGO produces for a password.
  EXPECT_GE(install::layout("xusamab").field("SNHUSU").len, 7);
  // The first eleven fields of s_ipu are the programme row, in its order.
  auto row = install::programme_row_fields();
  const auto& ipu = install::layout(TableId::kIpu).fields;
  ASSERT_EQ(row.size(), 11u);
  // Compared position by position, so a reordered s_ipu fails even when it has the same names.
  for (size_t i = 0; i < row.size(); ++i) EXPECT_EQ(ipu[i].name, row[i].name);
}

TEST(InstallSchema, VariantsChangeOrderWidthAndFields) {
  const Layout& base = install::layout(TableId::kPa);
  install::Variant v;
  v.extra = {{"pa_extra1", 'C', 5, 0}, {"PA_EXTRA2", 'N', 6, 1}};
  v.spread_extra = true;
  v.widen_text = 20;
  v.shuffle_seed = 7;
  Layout x = install::variant(base, v);
  EXPECT_EQ(x.fields.size(), base.fields.size() + 2);
  // PA_DC is 60 wide in the base layout, and widen_text adds 20 to make 80.
  EXPECT_EQ(x.field("PA_DC").len, 80);
  EXPECT_EQ(x.field("PA_ID").len, 9);  // narrow fields keep their width
  // The extra added as "pa_extra1" is found under its upper-case name.
  EXPECT_EQ(x.field("PA_EXTRA1").len, 5);
  EXPECT_NE(x.fields.back().name, "PA_EXTRA2");  // spread, not appended
  bool reordered = false;
  // With shuffle_seed 7, at least one of the base positions must now hold a different field.
  for (size_t i = 0; i < base.fields.size(); ++i) reordered |= x.fields[i].name != base.fields[i].name;
  EXPECT_TRUE(reordered);
  // The same variant twice gives the same layout.
  Layout y = install::variant(base, v);
  // The shuffle depends only on the seed, so two calls give the same order.
  for (size_t i = 0; i < x.fields.size(); ++i) EXPECT_EQ(x.fields[i].name, y.fields[i].name);

  install::Variant r;
  r.reverse = true;
  r.drop = {"IPU_MABMAG"};
  r.resize = {{"IPU_UID", 'C', 10, 0}};
  Layout z = install::variant(install::layout(TableId::kIpu), r);
  EXPECT_EQ(z.find("IPU_MABMAG"), -1);
  // Reversed, s_ipu begins with its last field IPU_QT_A, which shows that the drop took out only
  // IPU_MABMAG.
  EXPECT_EQ(z.fields.front().name, "IPU_QT_A");
  EXPECT_EQ(z.field("IPU_UID").len, 10);
}

// key_fields splits on '+', drops the blanks around each part and upper-cases every name.
TEST(InstallSchema, KeyFieldsOfAnExpression) {
  EXPECT_EQ(install::key_fields("pa_id + pa_dv + pa_cmp"), (std::vector<std::string>{"PA_ID", "PA_DV", "PA_CMP"}));
  EXPECT_EQ(install::key_fields("ipu_cmp+ipu_uid"), (std::vector<std::string>{"IPU_CMP", "IPU_UID"}));
  EXPECT_EQ(install::key_fields("codipr"), (std::vector<std::string>{"CODIPR"}));
}

}  // namespace

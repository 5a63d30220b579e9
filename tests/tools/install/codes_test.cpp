/*
 * Unit tests for the code helpers the installation builder relies on: procedure, unit and CPF
 * check digits, financing types, group codes, fixed-width number text, and the group rows summed
 * from a programme. Each test checks fixed inputs against the outputs the written tables must
 * hold.
 */
#include <gtest/gtest.h>

#include "install/dbf_writer.h"
#include "install/fixtures.h"
#include "install/model.h"

namespace {

// Each case pairs a nine-digit procedure code with its expected check digit; the all-zero code and
// a code differing only in its last digit are covered.
TEST(InstallCodes, ProcedureCheckDigit) {
  struct Case {
    const char* code;
    int digit;
  } cases[] = {
      {"030101007", 2}, {"123456789", 0}, {"000000000", 0}, {"000000001", 9},
      {"030101006", 4}, {"020403018", 8}, {"030401051", 0},
  };
  // Streaming the code names the failing case in the test output.
  for (const auto& c : cases) EXPECT_EQ(install::procedure_check_digit(c.code), c.digit) << c.code;
}

// Every fixture unit id must be seven characters, the seventh being the check digit computed over
// the id.
TEST(InstallCodes, FixtureUnitsCarryTheirCheckDigit) {
  for (const char* id : {install::fixtures::kUbsServed, install::fixtures::kUbsBare, install::fixtures::kPoliclinic,
                         install::fixtures::kHospital, install::fixtures::kLaboratory, install::fixtures::kCapital,
                         install::fixtures::kState1, install::fixtures::kState2, install::fixtures::kState3}) {
    std::string s(id);
    ASSERT_EQ(s.size(), 7u);
    // Subtracting '0' turns the last character into its digit value so it compares with the int
    // the helper returns.
    EXPECT_EQ(s[6] - '0', install::unit_check_digit(s)) << s;
  }
  // The six-digit prefixes of the capital and the three state fixtures are pinned here, so
  // changing those fixtures breaks this test.
  EXPECT_EQ(std::string(install::fixtures::kCapital).substr(0, 6), "526013");
  EXPECT_EQ(std::string(install::fixtures::kState1).substr(0, 6), "518204");
  EXPECT_EQ(std::string(install::fixtures::kState2).substr(0, 6), "533916");
  EXPECT_EQ(std::string(install::fixtures::kState3).substr(0, 6), "547802");
}

// cpf_check_digits takes nine digits and returns the two check digits as text; cpf_valid needs
// eleven digits whose last two match, so a changed last digit and a ten-digit string both fail.
TEST(InstallCodes, CpfCheckDigits) {
  EXPECT_EQ(install::cpf_check_digits("111444777"), "35");
  EXPECT_EQ(install::cpf_check_digits("000000000"), "00");
  EXPECT_TRUE(install::cpf_valid("11144477735"));
  EXPECT_TRUE(install::cpf_valid("00000000000"));
  EXPECT_FALSE(install::cpf_valid("11144477736"));
  EXPECT_FALSE(install::cpf_valid("1114447773"));
}

// Codes starting 01 or 07 give type "1", 05 or 06 give "2", 02 or 04 give "3"; 03, 09, empty and
// blank text give no type.
TEST(InstallCodes, FinancingTypeAndGroupCodes) {
  struct Case {
    const char* ctf;
    const char* type;
  } cases[] = {{"010000", "1"}, {"070000", "1"}, {"050000", "2"}, {"060000", "2"}, {"020000", "3"},
               {"040043", "3"}, {"030000", ""},  {"", ""},        {"090000", ""},  {"  ", ""}};
  for (const auto& c : cases) EXPECT_EQ(install::financing_type(c.ctf), c.type) << "'" << c.ctf << "'";
  // group_code keeps the first four digits and zeroes the last five; both that form and a code
  // ending in three zeros count as group codes, and a full procedure code does not.
  EXPECT_EQ(install::group_code("030101007"), "030100000");
  EXPECT_TRUE(install::is_group_code("030100000"));
  EXPECT_TRUE(install::is_group_code("030101000"));
  EXPECT_FALSE(install::is_group_code("030101007"));
}

// Numbers right-aligned in the field width with fixed decimals: 0.125 and -0.125 round away from
// zero to 0.13 and -0.13, 3 * 10.35 must print 31.05 despite binary floating point, and 123456789
// in width 8 overflows to asterisks.
TEST(InstallCodes, NumbersAsTheTableHoldsThem) {
  struct Case {
    double value;
    int width, dec;
    const char* text;
  } cases[] = {
      {37.95, 12, 2, "       37.95"},  {0, 12, 2, "        0.00"},
      {-5, 8, 0, "      -5"},          {0.125, 12, 2, "        0.13"},
      {-0.125, 12, 2, "       -0.13"}, {3 * 10.35, 12, 2, "       31.05"},
      {123456789, 8, 0, "********"},   {7, 1, 0, "7"},
      {0.05, 6, 1, "   0.1"},
  };
  for (const auto& c : cases) EXPECT_EQ(install::format_number(c.value, c.width, c.dec), c.text) << c.value;
}

// Two type "2" rows of subgroup 0301 sum to one group row: quantity 2 + 1 = 3, value 2 * 3.50 + 1
// * 0.25 = 7.25.
TEST(InstallCodes, GroupRowsSumTheirSubgroup) {
  install::Installation in = install::base_installation();
  in.add_unit("200001", "UNIDADE BASICA DE SAUDE TESTE");
  in.add_procedure("030101007", "CONSULTA", "06", "2", 3.50);
  in.add_procedure("030101008", "OUTRA CONSULTA", "06", "2", 0.25);
  in.add_procedure("030401001", "QUIMIO", "04", "3", 100);
  in.add_programme_row("2000016", "030101007", 2);
  in.add_programme_row("2000016", "030101008", 1);
  in.add_programme_row("2000016", "030401001", 4);  // type "3": no group row
  in.rebuild_group_rows();
  ASSERT_EQ(in.programme.size(), 4u);
  // The group row is placed after the rows of its subgroup, at index 2, before the row of the next
  // subgroup.
  const auto& g = in.programme[2];
  EXPECT_EQ(g.pa, "030100000");
  EXPECT_EQ(g.tpfin, "2");
  EXPECT_EQ(g.qt, 3);
  EXPECT_DOUBLE_EQ(g.vl, 7.25);
  EXPECT_DOUBLE_EQ(g.vu, 2.42);  // 7.25 / 3 = 2.4166...
  EXPECT_EQ(in.programme[3].pa, "030401001");
  EXPECT_EQ(in.programme[3].napu, "4");
}

}  // namespace

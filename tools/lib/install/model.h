// An installation in memory: every row of every table, typed. The generator
// fills one at a scale; a test can start from an empty or a generated one,
// add or change rows, and write it (builder.h). Texts are code page 437 bytes
// (rt::cp() turns a UTF-8 literal into them).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/release.h"
#include "dbf_writer.h"
#include "schema.h"

namespace install {

// ---- Host tables ----

struct Control {  // s_ctr
  std::string mvm{zmab::kReleaseCompetence};
  std::string cad = "1", mab = "A", bdp = "A", prd = "A", crd = "A";  // joined: "1AAAA"
  Ymd updated{2023, 4, 28};
};

struct HostInstallation {  // s_ss
  std::string condic;      // "EP", "PA" or blank
  std::string name;        // SS_NM; the title shows its first 11 characters
  std::string gestao;      // SS_GESTAO: the manager code sought in adesao's GESTOR
  std::string uf, municipality;
};

struct Unit {        // s_ups
  std::string id;    // 7 digits: 6 and a check digit
  std::string name;  // UPS_NMFN
  std::string nh;    // UPS_NH, copied into the programme rows
  std::string type;  // UPS_TPUPS
  std::string municipality;
};

struct UnitHabilitation {  // s_upsha
  std::string unit, habilitation, from, to;
};

struct Procedure {      // s_pa
  std::string id;       // 9 digits
  std::string dv;       // check digit (check_digit(id))
  std::string cmp;      // competence
  std::string dc;       // description
  std::string ctf;      // financing code: its first two characters are the fnc code
  std::string cpx;      // complexity "0".."3"
  std::string rub;      // rubric (rub's RUB_ID)
  std::string eletiva;  // "S", "1", "2", "3", "N" or blank
  std::string sexo = "I";
};

struct UnitValue {  // s_vpa
  std::string pa, cmp;
  double sa = 0, sp = 0, total = 0;
};

struct ProgrammeRow {  // s_ipu
  std::string uid, nh, napu, pa, tpfin, cmp;
  double vu = 0;
  long qt = 0;
  double vl = 0;
  std::string mvm, mabmag;
  long qt_p = 0, qt_a = 0;
};

struct UnitService {  // s_srv
  std::string unit, cmp, service, cls;
};

struct UnitActivity {  // s_emu
  std::string unit, cmp, occupation;
  long professionals = 0, hours = 0;
};

struct CodeItem {  // s_cdn: table "05" services (item = service), "06" classes (item = service + class)
  std::string table, item, description;
};

struct CodeLink {  // s_cdx
  std::string tb1, tb2, it1, it2;
};

struct ProcedureHabilitation {  // s_paha
  std::string pa, cmp, habilitation;
};

struct ProcedureOccupation {  // s_pacbo ("000000": no occupation needed)
  std::string pa, cbo;
};

struct ProcedureService {  // s_pasrv
  std::string pa, service, cls;
};

struct Rubric {  // rub
  std::string id, name;
};

struct Financing {  // fnc
  std::string code, name, abbrev;
};

// ---- Shipped tables ----

struct User {             // xusamab
  std::string full_name;  // NMEFNC
  std::string login;      // NMEUSO
  std::string password;   // as typed; written scrambled by CODIGO unless `scrambled` is set
  std::optional<std::string> scrambled;
  int level = 3;                            // NIVACE
  int municipality = 0;                     // CODMNC
  std::string cpf;                          // NMRCPF, 11 digits with valid check digits
  std::string phone;                        // NMRTLF
  std::string added = "20230428", changed;  // DATINC, DATALT ("YYYYMMDD" or "")
  std::string by, version;                  // NMEUSU, VERSAO
};

struct Printer {     // cadimp
  std::string name;  // ECLIMP; "*" first marks the printer in use
  int type = 1;      // CODIMP
};

struct ElectiveProcedure {  // prcfec
  std::string cmp, pa, tpfin = "3", from, to;
};

struct Adhesion {  // adesao
  std::string gestor, financ, from, to;
};

struct Occupation {  // atp
  std::string code, name;
  int cls = 2;  // CODCLE: 1 doctors of basic care, 3 specialists, 2 the others
};

struct Municipality {  // cadmun
  std::string uf, code, name;
};

struct SubgroupName {  // ipr23
  int code = 0;        // the subgroup's four digits read as a number (0301 -> 301)
  std::string name;
};

struct GroupName {  // ipr23 too: the groups' rows, numbers below every subgroup's
  int code = 0;     // the group's two digits read as a number (03 -> 3)
  std::string name;
};

// ---- Planning tables (host): what the procedure enquiry reads ----

struct PlanProcedure {       // s_prc
  std::string code;          // CODPRC: nine digits (written as a number)
  int dv = 0;                // DIGPRC
  std::string name;          // NMEPRC
  int group = 0;             // CODIPR: the first two digits as a number
  std::string cpx;           // CODCPX
  std::string fnc;           // CODFNC: fnc's code ("06"), blank when the procedure has none
  std::string rub;           // CODRUB: rub's RUB_ID
  std::string consultation;  // CODCMD: not blank for a medical consultation
};

struct PlanSubgroup {  // s_sbg
  int code = 0;        // the subgroup's four digits read as a number
  std::string name;
};

struct PlanValue {   // s_tbp
  std::string code;  // nine digits (written as a number)
  double sa = 0, sp = 0, total = 0;
};

// A subgroup and complexity whose procedures are programmed by equivalence
// ("E") or by the units' habilitation ("H").
struct EquivalenceEntry {  // s_sbh
  int subgroup = 0;        // written as four characters, right-aligned
  std::string cpx, habilitation, kind;
};

struct ConsultationProduction {  // s_mtm: consultations a unit produced in April, May and June
  std::string unit, cbo, pa;     // pa: nine digits
  long april = 0, may = 0, june = 0;
};

struct SubgroupAverage {  // s_pmd
  int subgroup = 0;       // written as four characters, right-aligned
  std::string cpx;
  double value = 0;     // mean of the subgroup and complexity's procedure values
  long procedures = 0;  // how many values the mean is of
};

struct Installation {
  std::string competence{zmab::kReleaseCompetence};

  Control control;
  HostInstallation host;
  std::vector<ProgrammeRow> programme;
  std::vector<Procedure> procedures;
  std::vector<UnitValue> values;
  std::vector<Unit> units;
  std::vector<UnitHabilitation> unit_habilitations;
  std::vector<UnitService> services;
  std::vector<UnitActivity> activities;
  std::vector<CodeItem> codes;
  std::vector<CodeLink> code_links;
  std::vector<ProcedureHabilitation> procedure_habilitations;
  std::vector<ProcedureOccupation> procedure_occupations;
  std::vector<ProcedureService> procedure_services;
  std::vector<Rubric> rubrics;
  std::vector<Financing> financings;

  std::vector<User> users;
  std::vector<Printer> printers;
  std::vector<ElectiveProcedure> electives;
  std::vector<Adhesion> adhesions;
  std::vector<Occupation> occupations;
  std::vector<Municipality> municipalities;
  std::vector<SubgroupName> subgroups;
  std::vector<GroupName> groups;  // written into ipr23 after the subgroups
  std::vector<std::string> napu;  // napuprc: procedures kept out of the group sums
  std::string lock_token = "ZMAB";

  std::vector<PlanProcedure> plan_procedures;
  std::vector<PlanSubgroup> plan_subgroups;
  std::vector<PlanValue> plan_values;
  std::vector<EquivalenceEntry> equivalences;
  std::vector<ConsultationProduction> consultations;
  std::vector<SubgroupAverage> averages;

  // Layouts that differ from the standard ones (schema.h variant()).
  std::map<TableId, Layout> layouts;
  const Layout& layout_of(TableId id) const;
  void set_layout(const Layout& l) { layouts[l.id] = l; }
  // Every table in a layout of another installation: fields in another
  // order, two fields of its own spread among them, texts of 30 characters
  // or more wider by `widen` (one seed, one set of layouts).
  void vary_all_layouts(unsigned seed, int widen = 10);

  // ---- Helpers for tests that build the case they need, row by row ----
  // Each returns the row it added (a reference valid until the next add).

  // A unit; a 6-digit code gets its check digit.
  Unit& add_unit(std::string_view code, std::string_view name, std::string_view nh = "01");
  // A procedure of a competence (the installation's by default) with its
  // unit value in s_vpa (none when value < 0). financing: the two-digit fnc
  // code ("06"); the full PA_CTF is that code followed by "0000".
  Procedure& add_procedure(std::string_view code, std::string_view description, std::string_view financing,
                           std::string_view complexity = "2", double value = 10.0, std::string_view cmp = {});
  // A host programme row of the unit and procedure: unit value from s_vpa,
  // financing type from the procedure's code, NH from the unit.
  ProgrammeRow& add_programme_row(std::string_view unit, std::string_view procedure, long quantity,
                                  std::string_view cmp = {}, std::string_view tpfin = {});
  // What a unit has and what a procedure asks for.
  UnitService& add_unit_service(std::string_view unit, std::string_view service, std::string_view cls,
                                std::string_view cmp = {});
  UnitActivity& add_unit_activity(std::string_view unit, std::string_view occupation, long professionals = 1,
                                  long hours = 40, std::string_view cmp = {});
  ProcedureService& require_service(std::string_view procedure, std::string_view service, std::string_view cls);
  ProcedureOccupation& require_occupation(std::string_view procedure, std::string_view cbo);
  ElectiveProcedure& add_elective(std::string_view procedure, std::string_view from = "202301",
                                  std::string_view to = "202312", std::string_view cmp = {});
  User& add_user(std::string_view login, std::string_view password, int level, std::string_view full_name = {});

  // Recompute the group rows of s_ipu (code = subgroup + "00000") of a
  // competence from its procedure rows, the way the export builds them.
  void rebuild_group_rows(std::string_view cmp = {});
  // Order the programme rows as the export writes them (competence, unit,
  // type, subgroup; each subgroup's procedure rows, then its group row).
  void sort_programme();
  // Drop every programme row (all competences, or one).
  void clear_programme(std::string_view cmp = {});

  // The planning tables made again from the procedures, unit values and
  // programme of a competence: s_prc (every procedure but the group rows;
  // a description beginning "CONSULTA MEDICA" marks a medical
  // consultation), s_sbg (the subgroups), s_tbp (the unit values), s_sbh
  // (the catalogue's equivalence and habilitation subgroups), s_mtm (the
  // units' programmed consultations, with the occupation each asks for
  // first) and s_pmd (the mean value of each subgroup and complexity).
  void derive_planning(std::string_view cmp = {});
  // The average row of a subgroup and complexity, recomputed from the
  // planning procedures and values (after a test changed them); none is
  // kept when no procedure of the pair has a value.
  void recompute_average(int subgroup, std::string_view cpx);

  // Look-ups (nullptr when absent).
  const Unit* unit(std::string_view id) const;
  const Procedure* procedure(std::string_view id, std::string_view cmp = {}) const;
  const UnitValue* value(std::string_view pa, std::string_view cmp = {}) const;
  const User* user(std::string_view login) const;
  PlanProcedure* plan_procedure(std::string_view code);
  const ConsultationProduction* consultation(std::string_view pa) const;
  const SubgroupAverage* average(int subgroup, std::string_view cpx) const;
};

// ---- Codes ----

// Check digit of a 9-digit procedure code: weights 2 (rightmost) to 10, digit
// 11 - (sum mod 11), 0 when that is 10 or 11.
int procedure_check_digit(std::string_view code9);
// Check digit of a 6-digit unit code (the same rule over six digits).
int unit_check_digit(std::string_view code6);
// The two check digits of the first nine digits of a CPF.
std::string cpf_check_digits(std::string_view first9);
bool cpf_valid(std::string_view cpf11);
// Financing type of a programme row from a financing code: 01, 07 -> "1";
// 05, 06 -> "2"; 02, 04 -> "3"; anything else -> "".
std::string financing_type(std::string_view ctf);
// The subgroup number of a procedure code: its first four digits as a
// number (030101006 -> 301).
int subgroup_number(std::string_view pa);
// The group code of a procedure: its first four digits and "00000".
std::string group_code(std::string_view pa);
inline bool is_group_code(std::string_view pa) { return pa.size() >= 9 && pa.substr(6, 3) == "000"; }

// The installation every generated one starts from: control record, fnc,
// rub, the three demo users, printers, lock token; no units, procedures or
// programme.
Installation base_installation();

}  // namespace install

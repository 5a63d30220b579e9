/*
 * Builds a whole synthetic installation from scale parameters and a seed. It starts from fixed
 * reference rows (financings, users, occupations, services, municipalities), then adds procedures
 * with their names, values and requirements, units with their services and staff, each unit's
 * programme rows per competence, the elective list, the adhesions and the planning tables.
 * generate() runs the parts of Generation in a fixed order, and each part draws from streams
 * forked from the seed by kind of data, so a part on one stream does not shift another stream's
 * draws. Procedures are kept in procs, sorted by code, and units refer to them by index. present()
 * and cents_in() decide, for each competence, whether a procedure exists and what it costs. The
 * test scale adds the fixed units and procedures named in fixtures.h.
 */
#include "generate.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <stdexcept>

#include "base/competence.h"
#include "catalogue.h"
#include "fixtures.h"
#include "rng.h"
#include "runtime/text/cp437.h"
#include "runtime/text/strings.h"

namespace install {
namespace {

namespace cat = catalogue;

std::string two(int n) { return rt::zero_pad(n, 2); }
std::string three(int n) { return rt::zero_pad(n, 3); }

// Capitals in code page 437: the accented capitals it has, and plain letters
// for the accented ones it lacks (the host writes "SAUDE", "CIRURGICO").
std::string upper437(std::string_view s) {
  std::string out;
  for (char ch : s) {
    unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case 0xA0:
      case 0x85:
      case 0x83:
      case 0xA6: out += 'A'; break;  // á à â ª
      case 0x88:
      case 0x8A:
      case 0x89: out += 'E'; break;  // ê è ë
      case 0xA1:
      case 0x8D:
      case 0x8C: out += 'I'; break;  // í ì î
      case 0xA2:
      case 0x95:
      case 0x93: out += 'O'; break;  // ó ò ô
      case 0xA3:
      case 0x97:
      case 0x96: out += 'U'; break;  // ú ù û
      // Every other byte, including accented letters whose capitals the code page has, goes
      // through rt::upper_char.
      default: out += rt::upper_char(ch);
    }
  }
  return out;
}

std::string roman(int n) {
  // The first bearer of a name gets no numeral and the second gets " II"; from 11 on plain digits
  // are used, so 12 gives " 12".
  static const char* r[] = {"", "", " II", " III", " IV", " V", " VI", " VII", " VIII", " IX", " X"};
  return n < 11 ? r[n] : " " + std::to_string(n);
}

// The head must be longer than the linking word, so a head that is only "DE" does not count; a
// true result means an object word has to follow.
bool ends_with_link(std::string_view head) {
  for (std::string_view w : {" DE", " EM", " A", " PARA", " POR", " COM", " DA", " DO"})
    if (head.size() > w.size() && head.substr(head.size() - w.size()) == w) return true;
  return false;
}

// Cents of a unit value, by group: consultations cost little, transplants much.
long long draw_cents(std::string_view code, Rng& r) {
  // The first two digits choose the range; for example a code starting "0304" draws from 20000 to
  // 300000 cents, and other "03" codes draw from 630 to 5000.
  std::string g(code.substr(0, 2));
  if (g == "01") return r.chance(500) ? 0 : r.range(100, 1500);
  if (g == "02") return r.range(185, 8000) * (r.chance(100) ? 10 : 1);
  if (g == "03")
    return (code.substr(0, 4) == "0304" || code.substr(0, 4) == "0305") ? r.range(20000, 300000) : r.range(630, 5000);
  if (g == "04") return r.range(5000, 150000);
  if (g == "05") return r.range(1500, 30000);
  if (g == "06") return r.range(5, 300000);
  if (g == "07") return r.range(2000, 500000);
  if (g == "08") return r.chance(500) ? 0 : r.range(100, 10000);
  return r.range(300, 20000);
}

// Codes in any group past "08" fall through to the default range.
long draw_quantity(std::string_view code, Rng& r) {
  std::string g(code.substr(0, 2));
  if (g == "01") return r.range(10, 400);
  if (g == "02") return r.range(10, 800);
  if (g == "03") return r.range(20, 1200);
  if (g == "04") return r.range(1, 40);
  if (g == "05") return r.range(1, 20);
  if (g == "06") return r.range(5, 120);
  if (g == "07") return r.range(1, 30);
  if (g == "08") return r.range(1, 50);
  return r.range(10, 300);
}

struct Proc {
  std::string code;
  // Stays -1 when the first four digits match no catalogue subgroup; such a procedure gets no
  // group row in s_pa and is never programmed.
  int sg = -1;  // index in catalogue subgroups
  std::string dc, ctf, cpx, eletiva, sexo = "I";
  long long cents = 0;
  bool has_value = true;
  bool is_new = false;    // only in the latest competence
  bool retired = false;   // only before the latest competence
  bool changed = false;   // cheaper before the latest competence
  bool elective = false;  // in prcfec
  const cat::Special* special = nullptr;
  std::string tpfin;  // financing type of its programme rows ("" none)
};

int subgroup_index(std::string_view code) {
  const auto& sgs = cat::subgroups();
  for (size_t i = 0; i < sgs.size(); ++i)
    if (code.substr(0, 4) == sgs[i].code) return static_cast<int>(i);
  return -1;
}

// Male words are checked first, so a description holding words of both lists gets "M".
std::string sexo_of(std::string_view dc) {
  for (std::string_view w : {"PROSTATA", "TESTICULO", "VASECTOMIA", "POSTECTOMIA", "HOMEM"})
    if (dc.find(w) != std::string_view::npos) return "M";
  for (std::string_view w :
       {"MAMA", "MAMOGRAFIA", "UTER", "OVARIO", "GINECO", "OBSTETR", "PARTO", "GESTANTE", "MULHER"})
    if (dc.find(w) != std::string_view::npos) return "F";
  return "I";
}

// Up to 40 tries: the first 8 use a head with one object or qualifier, and later tries add a word
// to widen the choice. Each name is converted to code page 437, cut to 60 bytes and right-trimmed
// before the uniqueness check, so the set compares the names as they are stored.
std::string make_name(const cat::Subgroup& sg, Rng& r, std::set<std::string>& taken) {
  const auto& objects = cat::pool(sg.pool);
  const auto& quals = cat::qualifiers();
  for (int attempt = 0; attempt < 40; ++attempt) {
    std::string head = sg.heads[r.below(sg.heads.size())];
    std::string name;
    if (ends_with_link(head)) {
      name = head + " " + objects[r.below(objects.size())];
      if (attempt >= 8) name += std::string(" ") + quals[r.below(quals.size())];
    } else {
      name = head + " " + quals[r.below(quals.size())];
      if (attempt >= 8) name = head + " - " + objects[r.below(objects.size())] + " " + quals[r.below(quals.size())];
    }
    name = rt::cp(name);
    if (name.size() > 60) name.resize(60);
    name = rt::rtrim(name);
    if (taken.insert(name).second) return name;
  }
  // The fallback appends " TIPO n" after cutting to 52 bytes, which keeps small n within 60 bytes;
  // n rises until a name is free.
  for (int n = 2;; ++n) {
    std::string name = rt::cp(std::string(sg.heads[0]) + " " + objects[r.below(objects.size())]);
    if (name.size() > 52) name.resize(52);
    name += " TIPO " + std::to_string(n);
    if (taken.insert(name).second) return name;
  }
}

struct UnitPlan {
  Unit unit;
  std::vector<std::string> subgroups;
  std::vector<std::string> services;                      // service + class
  std::vector<std::pair<std::string, long>> occupations;  // code, professionals
  int size = 1;
  // Indexes into procs after procs has been sorted; base_qty runs parallel to it, one quantity per
  // chosen procedure.
  std::vector<int> chosen;  // procedures of its programme
  std::vector<long> base_qty;
};

// Throws std::out_of_range when no unit kind has this prefix.
const cat::UnitKind& kind(std::string_view prefix) {
  for (const auto& k : cat::unit_kinds())
    if (std::string_view(k.prefix) == prefix) return k;
  throw std::out_of_range("unit kind");
}

// Copies only the kind's subgroups and size; callers fill in services and occupations.
UnitPlan plan_of_kind(const cat::UnitKind& k, std::string id, std::string name, std::string mun) {
  UnitPlan p;
  p.unit = Unit{std::move(id), std::move(name), k.nh, k.type, std::move(mun)};
  for (auto s : k.subgroups) p.subgroups.push_back(s);
  p.size = k.size;
  return p;
}

// The units every installation has, whatever its scale.
std::vector<UnitPlan> special_units(const std::string& capital_mun) {
  std::vector<UnitPlan> v;
  auto add = [&](const char* id6, const char* name, const char* type, std::vector<std::string> sgs,
                 std::vector<std::string> srv, std::vector<std::pair<std::string, long>> occ, int size) {
    UnitPlan p;
    // The seventh character is the check digit of the six-digit id.
    std::string id = std::string(id6) + static_cast<char>('0' + unit_check_digit(id6));
    // The capital's unit "526013" gets nh "01" and every other unit here gets "02".
    p.unit = Unit{id, rt::cp(name), std::string_view(id6).substr(0, 6) == "526013" ? "01" : "02", type, capital_mun};
    p.subgroups = std::move(sgs);
    p.services = std::move(srv);
    p.occupations = std::move(occ);
    p.size = size;
    v.push_back(std::move(p));
  };
  add("526013", "CENTRAL MUNICIPAL DE PROGRAMAS DE SAUDE DE QUELVARIA", "68", {"4001", "4002", "0101", "0301"}, {},
      {{"225125", 4}, {"223505", 6}, {"515105", 30}}, 3);
  add("518204", "HOSPITAL ESTADUAL GERAL DE QUELVARIA", "05",
      {"0202", "0204", "0205", "0206", "0207", "0211", "0212", "0301", "0303", "0306", "0401", "0407", "0409", "0601",
       "0603", "0803"},
      {"121001", "121002", "121003", "121004", "128001", "140002", "145001", "150001", "150002"},
      {{"225125", 12}, {"225225", 8}, {"225151", 5}, {"225320", 4}, {"223505", 30}, {"322205", 60}}, 9);
  add("533916", "HEMOCENTRO ESTADUAL DO TARVO", "69", {"0202", "0212", "0306", "0501"},
      {"128001", "128002", "145001", "145002"}, {{"221205", 6}, {"223505", 10}, {"225125", 3}}, 4);
  add("547802", "CENTRO ESTADUAL DE DISPENSAÇÄO DE MEDICAMENTOS ESPECIAIS", "43", {"0601", "0602", "0604", "0803"}, {},
      {{"223405", 8}}, 4);
  return v;
}

// The fixed units of the test scale (fixtures.h).
std::vector<UnitPlan> test_units(const std::string& mun) {
  std::vector<UnitPlan> v;
  auto add = [&](const char* id, const char* prefix, const char* place, std::vector<std::string> srv,
                 std::vector<std::pair<std::string, long>> occ) {
    UnitPlan p = plan_of_kind(kind(prefix), id, rt::cp(std::string(prefix) + " " + place), mun);
    p.services = std::move(srv);
    p.occupations = std::move(occ);
    v.push_back(std::move(p));
  };
  add(fixtures::kUbsServed, "UNIDADE BASICA DE SAUDE", "VILA SERENA", {"114001", "116001"},
      {{"225125", 2}, {"223505", 3}, {"223208", 1}});
  add(fixtures::kUbsBare, "UNIDADE BASICA DE SAUDE", "JARDIM DAS ACACIAS", {}, {{"223505", 2}});
  add(fixtures::kPoliclinic, "POLICLINICA", "CENTRO", {"121001", "121002", "122001"},
      {{"225120", 2}, {"225320", 1}, {"223505", 2}});
  add(fixtures::kHospital, "HOSPITAL MUNICIPAL", "BAIRRO ALTO", {"121001", "140001", "145001", "150001"},
      {{"225125", 6}, {"225225", 4}, {"225151", 2}, {"223505", 12}});
  add(fixtures::kLaboratory, "LABORATORIO MUNICIPAL DE ANALISES CLINICAS", "", {"145001", "145002", "145003"},
      {{"221205", 3}});
  v.back().unit.name = rt::cp("LABORATORIO MUNICIPAL DE ANALISES CLINICAS");
  return v;
}

}  // namespace

std::optional<Scale> parse_scale(std::string_view name) {
  if (name == "test") return Scale::kTest;
  if (name == "demo") return Scale::kDemo;
  if (name == "state") return Scale::kState;
  // Any other name gives no scale.
  return std::nullopt;
}

const char* scale_name(Scale s) {
  switch (s) {
    case Scale::kTest: return "test";
    case Scale::kDemo: return "demo";
    case Scale::kState: return "state";
  }
  return "?";
}

ScaleParams params(Scale s) {
  ScaleParams p;
  switch (s) {
    case Scale::kTest:
      p.units = 9;
      // With test fixtures, procedures_per_subgroup skips the share-out, so each subgroup gets
      // exactly one generated procedure on top of the specials.
      p.procedures = 0;  // the specials and one per subgroup
      p.competences = {"202303", "202304"};
      p.programme_rows = 150;
      p.condic = "  ";
      break;
    case Scale::kDemo:
      p.units = 40;
      p.procedures = 1500;
      p.competences = {"202303", "202304"};
      p.programme_rows = 20000;
      p.condic = "EP";
      // Half of "@E 99,999,999.99" and of "@E 9,999,999.99": room for what
      // the user types and for the months' ups and downs.
      p.programme_value_cap = 50'000'000;
      p.subgroup_value_cap = 5'000'000;
      break;
    case Scale::kState:
      p.units = 2000;
      p.procedures = 5000;
      // Twelve competences from 202205 to 202304: at i = 7 the month is 12, giving 202212, and at
      // i = 8 it is 13, which becomes 202301.
      for (int i = 0; i < 12; ++i) {
        int y = 2022, m = 5 + i;
        if (m > 12) m -= 12, ++y;
        p.competences.push_back(std::to_string(y) + two(m));
      }
      p.programme_rows = 1000000;
      p.condic = "EP";
      break;
  }
  return p;
}

Installation base_installation() {
  Installation in;
  in.host = HostInstallation{"  ", "QUELVARIA", "570010", "57", "0010"};

  in.financings = {
      {"01", rt::cp("Piso da Atençäo Básica"), "PAB"},
      {"02", rt::cp("Assistência Farmacêutica"), "AF"},
      {"03", rt::cp("Gestäo e Investimentos"), "GEST"},
      {"04", rt::cp("Fundo de Açöes Estratégicas e Compensaçäo"), "FAEC"},
      {"05", rt::cp("Incentivo de Média e Alta Complexidade"), "INC MAC"},
      {"06", rt::cp("Média e Alta Complexidade"), "MAC"},
      {"07", rt::cp("Vigiläncia em Saúde"), "VS"},
  };
  in.rubrics = {
      {"01", rt::cp("Atençäo Básica")},
      {"02", rt::cp("Assistência Farmacêutica")},
      {"03", rt::cp("Gestäo do Sistema")},
      {"04", rt::cp("Açöes Estratégicas")},
      {"05", rt::cp("Incentivos de Média e Alta Complexidade")},
      {"06", rt::cp("Média e Alta Complexidade Ambulatorial")},
      {"07", rt::cp("Vigiläncia em Saúde")},
  };

  // One user of each access level; their logins are the README's.
  auto user = [&](const char* full, const char* login, const char* pw, int level, int mun, const char* cpf9,
                  const char* phone) {
    User u;
    u.full_name = rt::cp(full);
    u.login = login;
    u.password = pw;
    u.level = level;
    u.municipality = mun;
    // The nine given digits are followed by the check digits computed from them.
    u.cpf = std::string(cpf9) + cpf_check_digits(cpf9);
    u.phone = phone;
    u.by = "ZMAB";
    u.version = "ZMAB043A";
    in.users.push_back(u);
  };
  user("MARINA DOS SANTOS TELES", "SECRETARIA", "SES2023", 1, 0, "314159265", "(57) 3321-4400");
  user("JOÄO CARLOS PEREIRA ALVES", "REGIONAL", "MIDAR23", 2, 0, "271828182", "(57) 3321-4410");
  user("LUCIA HELENA DUARTE", "MUNICIPIO", "MUN2023", 3, 10, "141421356", "(57) 3412-0090");

  in.printers = {{"*IMPRESSORA MATRICIAL 80 COLUNAS", 1}, {"IMPRESSORA JATO DE TINTA", 2}, {"IMPRESSORA LASER", 3}};

  for (const auto& o : cat::occupations()) in.occupations.push_back(Occupation{o.code, rt::cp(o.name), o.cls});
  for (const auto& s : cat::services()) {
    // Each service gives a "05" code, and each of its classes gives a "06" code keyed by service
    // plus class, such as "121" and "001" giving "121001", linked back to the service.
    in.codes.push_back(CodeItem{"05", s.code, rt::cp(s.name)});
    for (const auto& [cls, name] : s.classes) {
      in.codes.push_back(CodeItem{"06", std::string(s.code) + cls, rt::cp(name)});
      in.code_links.push_back(CodeLink{"05", "06", s.code, std::string(s.code) + cls});
    }
  }
  for (const auto& m : cat::municipalities()) in.municipalities.push_back(Municipality{"57", m.code, rt::cp(m.name)});
  // std::stoi drops leading zeros, so subgroup "0301" is stored as 301.
  for (const auto& sg : cat::subgroups()) in.subgroups.push_back(SubgroupName{std::stoi(sg.code), rt::cp(sg.name)});
  for (const auto& g : cat::groups()) in.groups.push_back(GroupName{std::stoi(g.code), rt::cp(g.name)});
  // generate() replaces these two rows in Generation::adhesions().
  in.adhesions = {{"570010", "0043", "202301", "202312"}, {"570010", "0035", "202201", "202212"}};
  return in;
}

// Only the test scale gets the fixture units and procedures.
Installation generate(Scale scale, uint64_t seed) { return generate(params(scale), seed, scale == Scale::kTest); }

namespace {

// An installation in the making: the scale asked for, the random streams,
// and what the parts made so far. The parts run in the order generate()
// calls them, each drawing only from its own streams.
struct Generation {
  Generation(const ScaleParams& scale, uint64_t seed, bool test_fixtures);

  void fixed_procedures();
  std::vector<int> procedures_per_subgroup() const;
  void generated_procedures(const std::vector<int>& per_sg);
  void procedures();
  void kept_out_of_group_sums();
  void procedure_tables();
  void requirements();
  void place_units();
  void unit_services();
  void choose_programmes();
  void programme_rows();
  void elective_list();
  void adhesions();
  void planning_tables();

  // A new procedure exists only in the latest competence, a retired one in
  // every competence but the latest; a changed one was cheaper before it.
  bool present(const Proc& x, size_t ci) const {
    // With two competences, ci = 0 is the older one, where new procedures are absent, and ci = 1
    // is the latest, where retired ones are absent.
    return !(x.is_new && ci + 1 < ncmp) && !(x.retired && ci + 1 == ncmp);
  }
  long long cents_in(const Proc& x, size_t ci) const {
    // Integer arithmetic: 1999 cents changed gives 1999 * 95 / 100 = 1899 before the latest
    // competence.
    return (x.changed && ci + 1 < ncmp) ? x.cents * 95 / 100 : x.cents;
  }

  // Members are initialised in declaration order: ncmp, latest and state read p, and the forks
  // read root, so they must stay declared below them.
  const ScaleParams& p;
  const bool test;
  const std::vector<cat::Subgroup>& sgs = cat::subgroups();
  const size_t ncmp = p.competences.size();
  const std::string latest = p.competences.back();
  // params() gives 1000 or more units only to the state scale.
  const bool state = p.units >= 1000;
  Installation in = base_installation();
  // One stream per part of the data, forked from the seed in this order.
  Rng root;
  // Each stream's fork number fixes its sequence; changing a number or the order would change
  // every installation built from a seed.
  Rng r_proc = root.fork(1), r_req = root.fork(2), r_unit = root.fork(3), r_prog = root.fork(4), r_misc = root.fork(5);

  std::vector<Proc> procs;
  std::set<std::string> codes, names;  // taken: no two procedures share one
  std::set<std::string> napu_set;
  std::vector<UnitPlan> units;
};

Generation::Generation(const ScaleParams& scale, uint64_t seed, bool test_fixtures)
    : p(scale), test(test_fixtures), root(seed) {
  in.competence = latest;
  in.control.mvm = latest;
  in.host.condic = p.condic;
  // The state scale replaces the host with the state manager, whose municipality "0000" later
  // sends the special units to "0010".
  if (state) in.host = HostInstallation{p.condic, "SES TARVO", "570000", "57", "0000"};
}

// ---- Procedures ----

// The procedures every installation has (and the test scale's own).
void Generation::fixed_procedures() {
  for (const auto& s : cat::specials()) {
    Proc x;
    x.code = s.code;
    x.sg = subgroup_index(s.code);
    x.dc = rt::cp(s.description);
    x.ctf = s.financing;
    x.cpx = s.complexity;
    x.eletiva = s.eletiva;
    // Values become whole cents here, so 10.05 becomes 1005.
    x.cents = std::llround(s.value * 100);
    x.elective = s.elective_list;
    x.special = &s;
    // On the elective list but marked neither elective nor among the six
    // codes: the entry cannot type it; only tests meet that case.
    if (!test && x.elective && x.eletiva == "N" && x.code == "040702011") x.eletiva = "S";
    codes.insert(x.code);
    // Specials' names are reserved so make_name never gives a generated procedure the same name;
    // the two test procedures below reserve only their codes.
    names.insert(x.dc);
    procs.push_back(std::move(x));
  }
  if (test) {
    // Test scale only: one procedure with a blank PA_CTF and one whose PA_CTF starts with "09".
    for (auto [code, ctf] : {std::pair{fixtures::kNoFinancing, ""}, std::pair{fixtures::kUnknownFinancing, "090000"}}) {
      Proc x;
      x.code = code;
      x.sg = subgroup_index(code);
      x.dc = code == std::string(fixtures::kNoFinancing) ? "ATENDIMENTO SEM FINANCIAMENTO DEFINIDO"
                                                         : "ATENDIMENTO COM FINANCIAMENTO DESCONHECIDO";
      x.ctf = ctf;
      x.cpx = "2";
      x.eletiva = "N";
      x.cents = 1000;
      codes.insert(x.code);
      procs.push_back(std::move(x));
    }
  }
}

// Generated procedures, shared out over the subgroups by weight.
std::vector<int> Generation::procedures_per_subgroup() const {
  std::vector<int> per_sg(sgs.size(), 1);
  if (!test) {
    long total_w = 0;
    for (const auto& s : sgs) total_w += s.weight;
    long n_gen = std::max<long>(0, p.procedures - static_cast<long>(procs.size()));
    // One extra in fifty covers the retired procedures: 1470 left to make gives 1470 + 29 = 1499.
    n_gen += n_gen / 50;  // the retired ones, gone from the latest competence
    // Largest remainders, so that the table has the count asked for.
    std::vector<std::pair<long, size_t>> rest;
    long given = 0;
    for (size_t i = 0; i < sgs.size(); ++i) {
      // Floor shares first, then one more procedure for each of the largest remainders, ties going
      // to the lower index. For n_gen 10 and three weights of 1, shares are 3 each with remainder
      // 1, so the first subgroup gets 4.
      per_sg[i] = static_cast<int>(n_gen * sgs[i].weight / total_w);
      rest.push_back({n_gen * sgs[i].weight % total_w, i});
      given += per_sg[i];
    }
    std::sort(rest.begin(), rest.end(),
              [](auto& a, auto& b) { return a.first != b.first ? a.first > b.first : a.second < b.second; });
    for (size_t j = 0; given < n_gen && j < rest.size(); ++j, ++given) ++per_sg[rest[j].second];
    // Every subgroup gets at least one procedure, so the total can pass n_gen when a weight's
    // share rounds to zero.
    for (auto& n : per_sg) n = std::max(n, 1);
  }
  return per_sg;
}

void Generation::generated_procedures(const std::vector<int>& per_sg) {
  for (size_t i = 0; i < sgs.size(); ++i) {
    const auto& sg = sgs[i];
    // Codes are the subgroup's four digits, a two-digit form and a three-digit number; a new form
    // starts after form_size codes or once the number passes 999, and numbers sometimes skip one.
    int form = 1, num = static_cast<int>(r_proc.range(1, 4)), in_form = 0;
    int form_size = static_cast<int>(r_proc.range(12, 40));
    for (int k = 0; k < per_sg[i]; ++k) {
      std::string code;
      do {
        if (in_form >= form_size || num > 999) {
          ++form, num = static_cast<int>(r_proc.range(1, 4)), in_form = 0;
          form_size = static_cast<int>(r_proc.range(12, 40));
        }
        code = std::string(sg.code) + two(form) + three(num);
        num += r_proc.chance(100) ? 2 : 1;
      } while (!codes.insert(code).second);
      ++in_form;
      Proc x;
      x.code = code;
      x.sg = static_cast<int>(i);
      x.dc = make_name(sg, r_proc, names);
      std::string fin = sg.financing;
      std::string cpx = sg.complexity;
      std::string sgc = sg.code;
      // At most one override applies: 0301 may switch to financing 01 with complexity 1, other
      // financing 06 may become 05, and 0101 may become 07.
      if (sgc == "0301") {
        if (r_proc.chance(400)) fin = "01", cpx = "1";
      } else if (fin == "06" && r_proc.chance(80)) {
        fin = "05";
      } else if (sgc == "0101" && r_proc.chance(200)) {
        fin = "07";
      }
      // Complexity "0" is never redrawn.
      if (cpx != "0" && r_proc.chance(150)) cpx = std::to_string(r_proc.range(1, 3));
      // The two-digit financing is followed by four zeros, so "06" gives "060000".
      x.ctf = fin + "0000";
      x.cpx = cpx;
      x.eletiva = r_proc.chance(300) ? "" : "N";
      // Some procedures of these subgroups join the elective list with PA_CTF "040043" and a mark
      // in which "S" has three of the six places.
      if ((sgc == "0401" || sgc == "0404" || sgc == "0405" || sgc == "0407" || sgc == "0409") &&
          r_proc.chance(test ? 1000 : 150)) {
        static const std::vector<std::string> marks = {"S", "S", "S", "1", "2", "3"};
        x.elective = true;
        x.eletiva = r_proc.pick(marks);
        x.ctf = "040043";
      }
      x.sexo = sexo_of(x.dc);
      x.cents = draw_cents(code, r_proc);
      x.has_value = test || !r_proc.chance(30);
      x.changed = r_proc.chance(100);
      // Retired is drawn first, so no procedure is both retired and new; the test scale has
      // neither.
      if (!test) {
        if (r_proc.chance(20))
          x.retired = true;
        else if (r_proc.chance(30))
          x.is_new = true;
      }
      procs.push_back(std::move(x));
    }
  }
}

void Generation::procedures() {
  fixed_procedures();
  generated_procedures(procedures_per_subgroup());
  // Sorting by code groups each subgroup's procedures together, which procedure_tables relies on
  // to write one group row before each run.
  std::sort(procs.begin(), procs.end(), [](const Proc& a, const Proc& b) { return a.code < b.code; });
  // The financing type is taken after every override of ctf is done.
  for (auto& x : procs) x.tpfin = financing_type(x.ctf);
}

// Procedures kept out of the group sums: some materials and hospital drugs.
void Generation::kept_out_of_group_sums() {
  for (const auto& x : procs) {
    std::string sg = x.code.substr(0, 4);
    // 070101001 is always kept out; other 0701, 0702 and 0603 procedures are kept out on some
    // draws.
    if (x.code == "070101001" || ((sg == "0701" || sg == "0702" || sg == "0603") && r_misc.chance(200)))
      in.napu.push_back(x.code);
  }
  napu_set.insert(in.napu.begin(), in.napu.end());
}

// s_pa and s_vpa, competence by competence, each subgroup with its group row.
void Generation::procedure_tables() {
  for (size_t ci = 0; ci < ncmp; ++ci) {
    const std::string& c = p.competences[ci];
    // -2 matches no index, so the first procedure with a subgroup always opens a group row.
    int last_sg = -2;
    for (const auto& x : procs) {
      if (!present(x, ci)) continue;
      if (x.sg != last_sg && x.sg >= 0) {
        const auto& sg = sgs[static_cast<size_t>(x.sg)];
        Procedure g;
        // The group row's id is the subgroup followed by "00000", so "0301" gives "030100000",
        // with its own check digit.
        g.id = std::string(sg.code) + "00000";
        g.dv = std::string(1, static_cast<char>('0' + procedure_check_digit(g.id)));
        g.cmp = c;
        g.dc = upper437(rt::cp(sg.name));
        if (g.dc.size() > 60) g.dc.resize(60);
        g.ctf = std::string(sg.financing) + "0000";
        g.cpx = sg.complexity;
        g.rub = sg.financing;
        g.eletiva = "N";
        in.procedures.push_back(std::move(g));
      }
      last_sg = x.sg;
      Procedure pr;
      pr.id = x.code;
      pr.dv = std::string(1, static_cast<char>('0' + procedure_check_digit(x.code)));
      pr.cmp = c;
      pr.dc = x.dc;
      pr.ctf = x.ctf;
      pr.cpx = x.cpx;
      // The rubric is the first two characters of ctf, or an empty string when ctf is blank.
      pr.rub = x.ctf.substr(0, std::min<size_t>(2, x.ctf.size()));
      pr.eletiva = x.eletiva;
      pr.sexo = x.sexo;
      in.procedures.push_back(std::move(pr));
      if (x.has_value) {
        long long cents = cents_in(x, ci);
        // A fifth of the value, in whole cents, goes to the second part: 1003 cents splits into
        // 803 and 200 with a total of 10.03.
        long long sp = cents / 5;
        in.values.push_back(UnitValue{x.code, c, static_cast<double>(cents - sp) / 100.0,
                                      static_cast<double>(sp) / 100.0, static_cast<double>(cents) / 100.0});
      }
    }
  }
}

// ---- What procedures ask for ----
void Generation::requirements() {
  auto split_srv = [](std::string_view s) {
    return std::pair{std::string(s.substr(0, 3)), std::string(s.substr(3, 3))};
  };
  // Returns the first class of the service that differs from cls, or "" when the service is
  // unknown or has no other class.
  auto other_class = [&](const std::string& srv, const std::string& cls) -> std::string {
    for (const auto& s : cat::services())
      if (srv == s.code)
        for (const auto& [c, n] : s.classes)
          if (cls != c) return c;
    return "";
  };
  for (const auto& x : procs) {
    if (x.special) {
      // An empty service string means none; testing the first character checks for that.
      if (*x.special->service) {
        auto [srv, cls] = split_srv(x.special->service);
        in.require_service(x.code, srv, cls);
      }
      for (auto o : x.special->occupations) in.require_occupation(x.code, o);
      continue;
    }
    if (x.sg < 0) continue;
    const auto& sg = sgs[static_cast<size_t>(x.sg)];
    // The subgroup's usual service is required on some draws, and occasionally a second class of
    // the same service too.
    if (*sg.service && r_req.chance(800)) {
      auto [srv, cls] = split_srv(sg.service);
      in.require_service(x.code, srv, cls);
      if (r_req.chance(100)) {
        std::string alt = other_class(srv, cls);
        if (!alt.empty()) in.require_service(x.code, srv, alt);
      }
    }
    if (!sg.occupations.empty() && r_req.chance(600)) {
      // A leading "000000" row means nobody is needed; one other occupation is then drawn from the
      // rest of the list.
      if (std::string_view(sg.occupations[0]) == "000000") {
        in.require_occupation(x.code, "000000");
        if (sg.occupations.size() > 1)
          in.require_occupation(x.code, sg.occupations[1 + r_req.below(sg.occupations.size() - 1)]);
      } else {
        std::vector<std::string> occ(sg.occupations.begin(), sg.occupations.end());
        // Otherwise one or two different occupations are picked by a partial Fisher–Yates shuffle
        // and then sorted, so the rows come out in code order.
        size_t n = 1 + r_req.below(std::min<size_t>(2, occ.size()));
        for (size_t k = 0; k < n; ++k) {
          std::swap(occ[k], occ[k + r_req.below(occ.size() - k)]);
        }
        std::sort(occ.begin(), occ.begin() + static_cast<long>(n));
        for (size_t k = 0; k < n; ++k) in.require_occupation(x.code, occ[k]);
      }
    }
    static const std::map<std::string, std::string> habilitation = {
        {"0304", "1706"}, {"0305", "1501"}, {"0418", "1501"}, {"0405", "1304"}, {"0212", "0901"}, {"0306", "0901"}};
    auto h = habilitation.find(x.code.substr(0, 4));
    // Habilitations cover the last two competences (only one when there is a single competence),
    // skipping those where the procedure is absent.
    if (h != habilitation.end())
      for (size_t ci = ncmp >= 2 ? ncmp - 2 : 0; ci < ncmp; ++ci)
        if (present(x, ci)) in.procedure_habilitations.push_back({x.code, p.competences[ci], h->second});
  }
  // Sorted by procedure, service and class, whatever order the requirements were added in.
  std::sort(in.procedure_services.begin(), in.procedure_services.end(), [](const auto& a, const auto& b) {
    return std::tie(a.pa, a.service, a.cls) < std::tie(b.pa, b.service, b.cls);
  });
}

// ---- Units ----
void Generation::place_units() {
  // In the state scale the host municipality is "0000", so the special units are placed in the
  // capital "0010" instead.
  units = special_units(in.host.municipality == "0000" ? "0010" : in.host.municipality);
  if (test) {
    auto t = test_units(in.host.municipality);
    units.insert(units.end(), t.begin(), t.end());
  } else {
    std::set<std::string> ids;
    // The special units' ids are reserved, so random ids never collide with them.
    for (const auto& u : units) ids.insert(u.unit.id.substr(0, 6));
    std::map<std::string, int> name_count;
    long total_w = 0;
    for (const auto& k : cat::unit_kinds()) total_w += k.weight;
    const auto& muns = cat::municipalities();
    while (static_cast<int>(units.size()) < p.units) {
      // Weighted draw: weights are subtracted until w falls below one. With weights 5, 3, 2 and w
      // = 6, the first check fails, w becomes 1, and the second kind is chosen.
      long w = static_cast<long>(r_unit.below(static_cast<uint64_t>(total_w)));
      const cat::UnitKind* k = nullptr;
      for (const auto& kk : cat::unit_kinds()) {
        if (w < kk.weight) {
          k = &kk;
          break;
        }
        w -= kk.weight;
      }
      std::string id6;
      do id6 = std::to_string(r_unit.range(200100, 799999));
      while (!ids.insert(id6).second);
      std::string mun = state ? muns[r_unit.below(muns.size())].code : in.host.municipality;
      std::string place = cat::places()[r_unit.below(cat::places().size())];
      std::string name = std::string(k->prefix) + " " + place;
      // In the state scale, units outside the capital get " - " and their municipality's name
      // appended.
      if (state && mun != "0010") {
        for (const auto& m : muns)
          if (mun == m.code) name = std::string(k->prefix) + " " + place + " - " + upper437(rt::cp(m.name));
      }
      name = rt::cp(name);
      // A repeated name is numbered: the second "UNIDADE X" becomes "UNIDADE X II".
      int n = ++name_count[name];
      name += roman(n);
      if (name.size() > 60) name.resize(60);
      UnitPlan plan = plan_of_kind(*k, id6 + static_cast<char>('0' + unit_check_digit(id6)), name, mun);
      for (auto s : k->services)
        if (r_unit.chance(750)) plan.services.push_back(s);
      for (auto o : k->occupations)
        if (r_unit.chance(800)) plan.occupations.push_back({o, r_unit.range(1, 8)});
      units.push_back(std::move(plan));
    }
  }
  // Units are sorted by id; in.units and the programme rows both follow this order.
  std::sort(units.begin(), units.end(), [](const UnitPlan& a, const UnitPlan& b) { return a.unit.id < b.unit.id; });
  for (const auto& u : units) in.units.push_back(u.unit);
}

// Services and activities, competence by competence; now and then a unit
// misses one for a month.
void Generation::unit_services() {
  for (const auto& u : units) {
    for (size_t ci = 0; ci < ncmp; ++ci) {
      const std::string& c = p.competences[ci];
      for (const auto& s : u.services)
        if (test || ci + 1 == ncmp || !r_unit.chance(50))
          in.add_unit_service(u.unit.id, s.substr(0, 3), s.substr(3, 3), c);
      for (const auto& [o, prof] : u.occupations) {
        // The test scale gives 40 hours per professional; otherwise it is 10 times a draw d per
        // professional, so 3 professionals with d = 3 work 90 hours.
        long hours = prof * (test ? 40 : 10 * r_unit.range(2, 4));
        if (test || ci + 1 == ncmp || !r_unit.chance(50)) in.add_unit_activity(u.unit.id, o, prof, hours, c);
      }
    }
    // Units of type "05" or "69" may get each of these habilitations on some draws.
    if (u.unit.type == "05" || u.unit.type == "69")
      for (const char* h : {"1706", "1501", "1304", "0901"})
        if (r_unit.chance(400)) in.unit_habilitations.push_back({u.unit.id, h, "202101", "999912"});
  }
}

// ---- Programme ----

// Each unit's programme: which procedures, and the quantity each starts from.
void Generation::choose_programmes() {
  std::vector<std::vector<int>> by_sg(sgs.size());
  for (size_t i = 0; i < procs.size(); ++i) {
    const Proc& x = procs[i];
    // Candidates exclude retired procedures, procedures with no subgroup and procedures with no
    // financing type.
    if (x.sg >= 0 && !x.tpfin.empty() && !x.retired) by_sg[static_cast<size_t>(x.sg)].push_back(static_cast<int>(i));
  }
  long size_sum = 0;
  for (const auto& u : units) size_sum += u.size;
  // Older competences lack the newest procedures: aim a little higher.
  const double rows_per_comp =
      static_cast<double>(p.programme_rows) / static_cast<double>(ncmp) * (ncmp > 1 ? 1.03 : 1.0);
  std::vector<std::vector<int>> cands(units.size());
  for (size_t ui = 0; ui < units.size(); ++ui) {
    auto& cand = cands[ui];
    for (const auto& s : units[ui].subgroups) {
      int si = subgroup_index(s);
      if (si >= 0)
        cand.insert(cand.end(), by_sg[static_cast<size_t>(si)].begin(), by_sg[static_cast<size_t>(si)].end());
    }
    // The unit's programme is the first k of its candidates in a random
    // order, whatever k turns out to be.
    for (size_t j = cand.size(); j > 1; --j) std::swap(cand[j - 1], cand[r_prog.below(j)]);
  }
  auto want = [&](size_t ui, double scale) {
    // The unit's share of rows by size, scaled: 10300 rows, a size of 3 and a size sum of 100 give
    // 309 before scale, clamped between 1 and the number of candidates.
    long k = std::lround(rows_per_comp * scale * units[ui].size / static_cast<double>(size_sum));
    return std::clamp<long>(k, 1, std::max<long>(1, static_cast<long>(cands[ui].size())));
  };
  // Rows a programme of k procedures writes: the procedure rows, a few split
  // in two, and a group row per type and subgroup.
  auto rows_of = [&](size_t ui, long k) {
    std::set<std::pair<std::string_view, std::string_view>> groups;
    for (long j = 0; j < k && j < static_cast<long>(cands[ui].size()); ++j) {
      const Proc& x = procs[static_cast<size_t>(cands[ui][static_cast<size_t>(j)])];
      groups.insert({x.tpfin, std::string_view(x.code).substr(0, 4)});
    }
    // The 1.022 allows for the rows split in two; one group row is added for each pair of type and
    // subgroup.
    return static_cast<double>(k) * 1.022 + static_cast<double>(groups.size());
  };
  // A unit cannot programme more procedures than its subgroups hold: the
  // others take up what the small ones cannot.
  double scale = 1.0;
  for (int it = 0; it < 12; ++it) {
    double sum = 0;
    for (size_t ui = 0; ui < units.size(); ++ui)
      if (!cands[ui].empty()) sum += rows_of(ui, want(ui, scale));
    if (sum <= 0) break;
    // Twelve rounds nudge scale toward the target, at most fourfold per round; units capped at
    // their candidate count leave the growth to the others.
    scale = std::min(scale * rows_per_comp / sum, scale * 4);
  }
  for (size_t ui = 0; ui < units.size(); ++ui) {
    auto& u = units[ui];
    auto& cand = cands[ui];
    if (cand.empty()) continue;
    long k = std::min<long>(want(ui, scale), static_cast<long>(cand.size()));
    u.chosen.assign(cand.begin(), cand.begin() + k);
    // Sorting by type and then code lets programme_rows close a group each time the type or the
    // subgroup changes.
    std::sort(u.chosen.begin(), u.chosen.end(), [&](int a, int b) {
      return std::tie(procs[static_cast<size_t>(a)].tpfin, procs[static_cast<size_t>(a)].code) <
             std::tie(procs[static_cast<size_t>(b)].tpfin, procs[static_cast<size_t>(b)].code);
    });
    for (int pi : u.chosen) u.base_qty.push_back(draw_quantity(procs[static_cast<size_t>(pi)].code, r_prog));
  }
  // Caps apply only when both are set; params() sets them only for the demo scale.
  if (p.programme_value_cap > 0 && p.subgroup_value_cap > 0) {
    // What the latest competence would sum to, subgroup by subgroup; each
    // subgroup over its cap scaled down to it, then everything together
    // when the whole is still over its own.
    std::map<std::string, double> planned;
    for (const auto& u : units)
      for (size_t j = 0; j < u.chosen.size(); ++j) {
        const Proc& x = procs[static_cast<size_t>(u.chosen[j])];
        if (present(x, ncmp - 1) && x.has_value)
          planned[x.code.substr(0, 4)] += static_cast<double>(u.base_qty[j]) * static_cast<double>(x.cents) / 100.0;
      }
    std::map<std::string, double> factor;
    double whole = 0;
    for (const auto& [sg, value] : planned) {
      // A subgroup planned at 10,000,000 with a cap of 5,000,000 gets a factor of 0.5; one under
      // its cap keeps 1.
      factor[sg] = std::min(1.0, p.subgroup_value_cap / value);
      whole += value * factor[sg];
    }
    const double all = whole > 0 ? std::min(1.0, p.programme_value_cap / whole) : 1.0;
    for (auto& u : units)
      for (size_t j = 0; j < u.chosen.size(); ++j) {
        auto f = factor.find(procs[static_cast<size_t>(u.chosen[j])].code.substr(0, 4));
        const double cut = (f == factor.end() ? 1.0 : f->second) * all;
        // A scaled quantity never drops below 1.
        if (cut < 1.0) u.base_qty[j] = std::max<long>(1, std::lround(static_cast<double>(u.base_qty[j]) * cut));
      }
  }
}

// The programme rows, competence by competence and unit by unit, each
// subgroup's procedure rows followed by its group row.
void Generation::programme_rows() {
  in.programme.reserve(static_cast<size_t>(p.programme_rows + p.programme_rows / 8 + 64));
  for (size_t ci = 0; ci < ncmp; ++ci) {
    const std::string& c = p.competences[ci];
    // Each row's mvm is the competence before its own.
    const std::string mvm = zmab::previous_competence(c);
    for (const auto& u : units) {
      const std::string mabmag = r_prog.chance(350) ? "S" : " ";
      std::string g_tp, g_sg;
      long g_qt = 0;
      long long g_cents = 0;
      auto close_group = [&] {
        // A group whose rows sum to zero (pairs that cancel, zero rows, or only kept-out rows)
        // writes no group row.
        if (g_qt > 0) {
          ProgrammeRow g;
          g.uid = u.unit.id, g.nh = u.unit.nh, g.napu = "2", g.pa = g_sg + "00000", g.tpfin = g_tp, g.cmp = c;
          // The whole-cent average rounded half up: 1000 cents over 3 gives (2000 + 3) / 6 = 333,
          // which is 3.33.
          g.vu = static_cast<double>((2 * g_cents + g_qt) / (2 * g_qt)) / 100.0;
          g.qt = g_qt;
          g.vl = static_cast<double>(g_cents) / 100.0;
          g.mvm = mvm, g.mabmag = mabmag;
          in.programme.push_back(std::move(g));
        }
        g_qt = 0, g_cents = 0;
      };
      for (size_t j = 0; j < u.chosen.size(); ++j) {
        const Proc& x = procs[static_cast<size_t>(u.chosen[j])];
        if (!present(x, ci)) continue;
        std::string sg = x.code.substr(0, 4);
        if (x.tpfin != g_tp || sg != g_sg) {
          close_group();
          g_tp = x.tpfin, g_sg = sg;
        }
        long long vu = x.has_value ? cents_in(x, ci) : 0;
        // The quantity varies from 90% to 110% of the base each competence: base 100 with a draw
        // of 105 gives 105.
        long qty = std::max<long>(0, u.base_qty[j] * r_prog.range(90, 110) / 100);
        // Quantities as the host keeps them: now and then one key in two
        // rows, a pair that cancels out, or a row of nothing.
        std::vector<long> parts{qty};
        uint64_t shape = r_prog.below(1000);
        // Most keys give one row. A few are split into a third and the rest (10 becomes 3 and 7),
        // some into a pair that cancels, and some into a single zero row.
        if (shape < 15 && qty > 1)
          parts = {qty / 3, qty - qty / 3};
        else if (shape < 22)
          parts = {qty, -qty};
        else if (shape < 29)
          parts = {0};
        // Rows of type "3" or of kept-out procedures get napu "4" and stay out of the group sums.
        const bool napu4 = x.tpfin == "3" || napu_set.count(x.code) > 0;
        for (long q : parts) {
          ProgrammeRow r;
          r.uid = u.unit.id, r.nh = u.unit.nh, r.napu = napu4 ? "4" : "2", r.pa = x.code, r.tpfin = x.tpfin, r.cmp = c;
          r.vu = static_cast<double>(vu) / 100.0;
          r.qt = q;
          r.vl = static_cast<double>(vu * q) / 100.0;
          r.mvm = mvm, r.mabmag = mabmag;
          if (r_prog.chance(600)) r.qt_p = std::max<long>(1, u.base_qty[j] * r_prog.range(80, 120) / 100);
          if (q > 0 && r_prog.chance(300)) r.qt_a = q * r_prog.range(0, 100) / 100;
          if (!napu4) g_qt += q, g_cents += vu * q;
          in.programme.push_back(std::move(r));
        }
      }
      close_group();
    }
  }
}

// ---- Elective list ----
void Generation::elective_list() {
  // Only the last two competences, or the single one when there is only one.
  for (size_t ci = (ncmp >= 2 ? ncmp - 2 : 0); ci < ncmp; ++ci) {
    for (const auto& x : procs) {
      if (!x.elective || !present(x, ci)) continue;
      ElectiveProcedure e{p.competences[ci], x.code, "3", "202301", "202312"};
      uint64_t w = r_misc.below(100);
      // Generated procedures sometimes get other periods: a draw under 10 gives the year 2022, and
      // 10 to 14 starts the period at 202305.
      if (!x.special && w < 10)
        e.from = "202201", e.to = "202212";
      else if (!x.special && w < 15)
        e.from = "202305";
      in.electives.push_back(e);
    }
  }
}

// ---- Adhesions: every manager of Tarvo, the elective programme (0043) first ----
void Generation::adhesions() {
  // Drops the two rows base_installation() put in.
  in.adhesions.clear();
  in.adhesions.push_back({"570000", "0043", "202210", "202309"});
  for (const auto& m : cat::municipalities()) {
    std::string g = std::string("57") + m.code;
    if (std::string_view(m.code) == "0010") {
      in.adhesions.push_back({g, "0043", "202301", "202312"});
    } else {
      // Draws under 70 give the full year 2023, draws from 70 to 84 give 202207 to 202303, and the
      // rest give no elective adhesion.
      uint64_t w = r_misc.below(100);
      if (w < 70)
        in.adhesions.push_back({g, "0043", "202301", "202312"});
      else if (w < 85)
        in.adhesions.push_back({g, "0043", "202207", "202303"});
    }
    if (r_misc.chance(400)) in.adhesions.push_back({g, "0035", "202201", "202212"});
  }
  in.adhesions.push_back({"570010", "0043", "202001", "202012"});
}

// ---- Planning tables of the latest competence ----
// Made from what is above, without drawing: the other tables stay as they
// were. Every installation keeps the enquiry's two consultation cases: the
// basic consultation produced at the capital's unit, the specialised one
// produced nowhere.
void Generation::planning_tables() {
  in.derive_planning(latest);
  // The specialised consultation is left produced nowhere, whatever derive_planning made.
  std::erase_if(in.consultations,
                [](const ConsultationProduction& m) { return m.pa == fixtures::kSpecialConsultation; });
  // The basic consultation gets production at the capital's unit if derive_planning gave it none.
  if (!in.consultation(fixtures::kBasicConsultation)) {
    const std::string capital = std::string("526013") + static_cast<char>('0' + unit_check_digit("526013"));
    in.consultations.push_back(ConsultationProduction{capital, "225125", fixtures::kBasicConsultation, 118, 131, 126});
  }
}

}  // namespace

Installation generate(const ScaleParams& p, uint64_t seed, bool test) {
  // Checked before Generation is built, because its members read competences.back().
  if (p.competences.empty()) throw std::invalid_argument("no competence");
  Generation g(p, seed, test);
  g.procedures();
  g.kept_out_of_group_sums();
  g.procedure_tables();
  g.requirements();
  g.place_units();
  g.unit_services();
  g.choose_programmes();
  g.programme_rows();
  g.elective_list();
  g.adhesions();
  g.planning_tables();
  return std::move(g.in);
}

}  // namespace install

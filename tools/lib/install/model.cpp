/*
 * Builds and queries an installation in memory: code check digits, the row-adding helpers, the
 * programme's group rows, the planning tables and linear look-ups. add_programme_row reads the
 * unit, procedure and unit value as they stand at the call, so those must be added first or the
 * row keeps a blank NH, type or value. rebuild_group_rows turns procedure rows into group rows and
 * sorts. derive_planning rebuilds every planning table from procedures, values, programme and
 * occupations, and recompute_average then patches one mean. Every returned reference or pointer
 * points into a vector and is invalidated by the next add to it.
 */
#include "model.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>
#include <tuple>

#include "base/competence.h"
#include "catalogue.h"
#include "runtime/text/strings.h"

namespace install {
namespace {

// An empty competence means the installation's own; each helper taking cmp goes through this.
std::string cmp_or(const Installation& in, std::string_view cmp) {
  return cmp.empty() ? in.competence : std::string(cmp);
}

// A non-digit counts as zero, so a letter or blank adds nothing to a sum.
int digit(char c) { return (c >= '0' && c <= '9') ? c - '0' : 0; }

// Weights run from 2 at the rightmost digit upward: "000001" sums 1*2 = 2, giving 11 - 2 = 9;
// "123456" sums 77, 11 - 0 = 11, giving 0.
int mod11_digit(std::string_view digits) {
  int sum = 0, weight = 2;
  for (size_t i = digits.size(); i-- > 0;) sum += digit(digits[i]) * weight++;
  int d = 11 - sum % 11;
  return d >= 10 ? 0 : d;
}

}  // namespace

// A code shorter than nine characters is weighed as it is, its rightmost character still taking
// weight 2.
int procedure_check_digit(std::string_view code9) { return mod11_digit(code9.substr(0, 9)); }
int unit_check_digit(std::string_view code6) { return mod11_digit(code6.substr(0, 6)); }

// Needs at least nine characters. The first digit weighs the nine by 10 down to 2, the second by
// 11 down to 3 plus the first digit times 2. "123410000" sums 86, 86 mod 11 = 9, first digit 2;
// then 97 + 4 = 101, mod 11 = 2, second digit 9.
std::string cpf_check_digits(std::string_view first9) {
  int sum = 0;
  for (int i = 0; i < 9; ++i) sum += digit(first9[static_cast<size_t>(i)]) * (10 - i);
  int d1 = 11 - sum % 11;
  if (d1 >= 10) d1 = 0;
  sum = 0;
  for (int i = 0; i < 9; ++i) sum += digit(first9[static_cast<size_t>(i)]) * (11 - i);
  sum += d1 * 2;
  int d2 = 11 - sum % 11;
  if (d2 >= 10) d2 = 0;
  return {static_cast<char>('0' + d1), static_cast<char>('0' + d2)};
}

bool cpf_valid(std::string_view cpf) {
  return cpf.size() == 11 && cpf.substr(9, 2) == cpf_check_digits(cpf.substr(0, 9));
}

// An empty or one-character code, or any code outside the six listed, yields "", which
// add_programme_row keeps as the row's type.
std::string financing_type(std::string_view ctf) {
  std::string_view two = ctf.substr(0, std::min<size_t>(2, ctf.size()));
  if (two == "01" || two == "07") return "1";
  if (two == "05" || two == "06") return "2";
  if (two == "02" || two == "04") return "3";
  return "";
}

std::string group_code(std::string_view pa) { return std::string(pa.substr(0, 4)) + "00000"; }

// "030101006" reads 0, 3, 0, 1 and gives 301.
int subgroup_number(std::string_view pa) {
  int n = 0;
  for (char c : pa.substr(0, 4)) n = n * 10 + digit(c);
  return n;
}

// A variant set by set_layout wins; otherwise the standard layout of the table.
const Layout& Installation::layout_of(TableId id) const {
  auto it = layouts.find(id);
  return it != layouts.end() ? it->second : layout(id);
}

void Installation::vary_all_layouts(unsigned seed, int widen) {
  for (TableId id : all_tables()) {
    const Layout& base = layout(id);
    Variant v;
    // Each table gets its own shuffle, yet the same seed gives the same layouts again.
    v.shuffle_seed = seed * 31 + static_cast<unsigned>(id) + 1;
    v.widen_text = widen;
    v.spread_extra = true;
    // Extra fields named after the table's own prefix, as a host adds them.
    std::string prefix = base.fields.front().name.substr(0, base.fields.front().name.find('_') + 1);
    if (prefix.size() > 5) prefix.resize(5);
    v.extra = {{prefix + "XTR1", 'C', 12, 0}, {prefix + "XTR2", 'N', 9, 2}};
    set_layout(variant(base, v));
  }
}

Unit& Installation::add_unit(std::string_view code, std::string_view name, std::string_view nh) {
  std::string id(code);
  // Only a 6-character code gets a check digit; any other length is kept as given. The
  // municipality is copied from host at this call.
  if (id.size() == 6) id += static_cast<char>('0' + unit_check_digit(id));
  units.push_back(Unit{id, std::string(name), std::string(nh), "02", host.municipality});
  return units.back();
}

Procedure& Installation::add_procedure(std::string_view code, std::string_view description, std::string_view financing,
                                       std::string_view complexity, double value, std::string_view cmp) {
  std::string c = cmp_or(*this, cmp);
  Procedure p;
  p.id = std::string(code);
  // The check digit is taken from the first nine characters of the code.
  p.dv = std::string(1, static_cast<char>('0' + procedure_check_digit(p.id)));
  p.cmp = c;
  p.dc = std::string(description);
  // "06" becomes "060000"; rub keeps the bare two-digit code.
  p.ctf = financing.empty() ? std::string() : std::string(financing) + "0000";
  p.cpx = std::string(complexity);
  p.rub = std::string(financing);
  p.eletiva = "N";
  // The s_vpa row has sa 0 and sp and total both equal to value; a negative value adds none.
  if (value >= 0) values.push_back(UnitValue{p.id, c, 0, value, value});
  procedures.push_back(std::move(p));
  return procedures.back();
}

ProgrammeRow& Installation::add_programme_row(std::string_view unit_id, std::string_view pa, long quantity,
                                              std::string_view cmp, std::string_view tpfin) {
  std::string c = cmp_or(*this, cmp);
  ProgrammeRow r;
  r.uid = std::string(unit_id);
  if (const Unit* u = unit(unit_id)) r.nh = u->nh;
  r.pa = std::string(pa);
  r.cmp = c;
  const Procedure* p = procedure(pa, c);
  // A given type wins; else it follows the procedure's code, and "" when the procedure is absent.
  r.tpfin = !tpfin.empty() ? std::string(tpfin) : (p ? financing_type(p->ctf) : std::string());
  // The napu list is read now, so a procedure listed later leaves this row at "2";
  // rebuild_group_rows checks the list again for that reason.
  r.napu = (r.tpfin == "3" || std::find(napu.begin(), napu.end(), r.pa) != napu.end()) ? "4" : "2";
  const UnitValue* v = value(pa, c);
  r.vu = v ? v->total : 0.0;
  r.qt = quantity;
  // Rounded to cents: vu 10.0 and quantity 7 give 70.00.
  r.vl = std::round(r.vu * 100.0 * static_cast<double>(quantity)) / 100.0;
  r.mvm = zmab::previous_competence(c);
  programme.push_back(std::move(r));
  return programme.back();
}

UnitService& Installation::add_unit_service(std::string_view unit_id, std::string_view service, std::string_view cls,
                                            std::string_view cmp) {
  services.push_back(UnitService{std::string(unit_id), cmp_or(*this, cmp), std::string(service), std::string(cls)});
  return services.back();
}

UnitActivity& Installation::add_unit_activity(std::string_view unit_id, std::string_view occupation, long professionals,
                                              long hours, std::string_view cmp) {
  activities.push_back(
      UnitActivity{std::string(unit_id), cmp_or(*this, cmp), std::string(occupation), professionals, hours});
  return activities.back();
}

ProcedureService& Installation::require_service(std::string_view pa, std::string_view service, std::string_view cls) {
  procedure_services.push_back(ProcedureService{std::string(pa), std::string(service), std::string(cls)});
  return procedure_services.back();
}

ProcedureOccupation& Installation::require_occupation(std::string_view pa, std::string_view cbo) {
  procedure_occupations.push_back(ProcedureOccupation{std::string(pa), std::string(cbo)});
  return procedure_occupations.back();
}

ElectiveProcedure& Installation::add_elective(std::string_view pa, std::string_view from, std::string_view to,
                                              std::string_view cmp) {
  // The financing type is always "3".
  electives.push_back(ElectiveProcedure{cmp_or(*this, cmp), std::string(pa), "3", std::string(from), std::string(to)});
  return electives.back();
}

User& Installation::add_user(std::string_view login, std::string_view password, int level, std::string_view full_name) {
  User u;
  u.login = std::string(login);
  u.password = std::string(password);
  u.level = level;
  u.full_name = full_name.empty() ? std::string(login) : std::string(full_name);
  // A CPF of its own for every user: the registry identifies records by it.
  std::string nine = "1234" + std::to_string(10000 + users.size() * 7919 % 90000);
  nine.resize(9, '0');
  u.cpf = nine + cpf_check_digits(nine);
  users.push_back(std::move(u));
  return users.back();
}

// Unlike the other helpers, an empty competence drops every competence's rows.
void Installation::clear_programme(std::string_view cmp) {
  if (cmp.empty()) {
    programme.clear();
    return;
  }
  std::erase_if(programme, [&](const ProgrammeRow& r) { return r.cmp == cmp; });
}

void Installation::rebuild_group_rows(std::string_view cmp_in) {
  std::string c = cmp_or(*this, cmp_in);
  // The old group rows go first so they are neither summed into the new ones nor kept as
  // duplicates.
  std::erase_if(programme, [&](const ProgrammeRow& r) { return r.cmp == c && is_group_code(r.pa); });
  // Sums per unit, type and subgroup over the rows the export counts in a
  // group: not of type "3", not listed in napuprc.
  struct Sum {
    long qt = 0;
    long long cents = 0;
    std::string nh, mvm, mabmag;
  };
  // Keyed by unit, financing type and the code's first four characters; sums stay in integer cents
  // to avoid drift.
  std::map<std::tuple<std::string, std::string, std::string>, Sum> sums;
  for (const auto& r : programme) {
    if (r.cmp != c || r.tpfin == "3" || r.napu == "4") continue;
    if (std::find(napu.begin(), napu.end(), r.pa) != napu.end()) continue;
    Sum& s = sums[{r.uid, r.tpfin, r.pa.substr(0, 4)}];
    s.qt += r.qt;
    s.cents += std::llround(r.vl * 100.0);
    // NH, mvm and mabmag come from the last row summed for the key.
    s.nh = r.nh, s.mvm = r.mvm, s.mabmag = r.mabmag;
  }
  for (const auto& [key, s] : sums) {
    // Also keeps the division below from dividing by zero.
    if (s.qt <= 0) continue;
    ProgrammeRow g;
    g.uid = std::get<0>(key);
    g.nh = s.nh;
    g.napu = "2";
    g.pa = std::get<2>(key) + "00000";
    g.tpfin = std::get<1>(key);
    g.cmp = c;
    // 1000 cents over 3 gives 2003 / 6 = 333, so 3.33; 5 cents over 2 gives 12 / 4 = 3, so 0.03.
    long long num = s.cents * 2 + s.qt;  // cents / qt rounded halves away from zero (both positive)
    g.vu = static_cast<double>(num / (2LL * s.qt)) / 100.0;
    g.qt = s.qt;
    g.vl = static_cast<double>(s.cents) / 100.0;
    g.mvm = s.mvm.empty() ? zmab::previous_competence(c) : s.mvm;
    g.mabmag = s.mabmag;
    programme.push_back(std::move(g));
  }
  sort_programme();
}

void Installation::derive_planning(std::string_view cmp_in) {
  const std::string c = cmp_or(*this, cmp_in);
  // Every planning table is cleared, so edits a test made to them are lost.
  plan_procedures.clear();
  plan_subgroups.clear();
  plan_values.clear();
  equivalences.clear();
  consultations.clear();
  averages.clear();

  std::map<std::string, const PlanProcedure*> consultation_of;
  for (const auto& p : procedures) {
    if (p.cmp != c || is_group_code(p.id)) continue;
    PlanProcedure x;
    x.code = p.id;
    // An empty or non-digit check digit becomes 0.
    x.dv = digit(p.dv.empty() ? '0' : p.dv[0]);
    x.name = p.dc;
    x.group = subgroup_number(p.id) / 100;
    x.cpx = p.cpx;
    x.fnc = p.ctf.substr(0, std::min<size_t>(2, p.ctf.size()));
    x.rub = p.rub;
    // "01" when the financing code is "01", "02" for any other, a blank one included.
    if (rt::begins_with(p.dc, "CONSULTA MEDICA")) x.consultation = x.fnc == "01" ? "01" : "02";
    plan_procedures.push_back(std::move(x));
  }
  std::sort(plan_procedures.begin(), plan_procedures.end(),
            [](const PlanProcedure& a, const PlanProcedure& b) { return a.code < b.code; });
  // Pointers are taken only after the sort, and plan_procedures is not changed again in this call.
  for (const auto& x : plan_procedures)
    if (!x.consultation.empty()) consultation_of[x.code] = &x;

  for (const auto& s : subgroups) plan_subgroups.push_back(PlanSubgroup{s.code, s.name});
  // The first value of each procedure in the competence, as value() finds it.
  std::map<std::string, const UnitValue*> value_of;
  for (const auto& v : values)
    if (v.cmp == c) value_of.emplace(v.pa, &v);
  // plan_values comes out in code order and only for procedures with a value, which the loop at
  // 341 relies on.
  for (const auto& x : plan_procedures) {
    auto v = value_of.find(x.code);
    if (v != value_of.end()) plan_values.push_back(PlanValue{x.code, v->second->sa, v->second->sp, v->second->total});
  }
  // Every catalogue entry is copied, whatever the competence.
  for (const auto& e : catalogue::equivalences())
    equivalences.push_back(EquivalenceEntry{subgroup_number(e.subgroup), e.complexity, e.habilitation, e.kind});

  // The consultations each unit has in its programme, as the production of
  // the base months; the occupation is the first the procedure asks for.
  std::map<std::pair<std::string, std::string>, long> programmed;
  for (const auto& r : programme)
    if (r.cmp == c && consultation_of.count(r.pa)) programmed[{r.uid, r.pa}] += r.qt;
  std::map<std::string, std::string> cbo_of;
  for (const auto& o : procedure_occupations)
    if (o.cbo != "000000" && consultation_of.count(o.pa)) cbo_of.emplace(o.pa, o.cbo);
  for (const auto& [key, qt] : programmed) {
    if (qt <= 0) continue;
    auto cbo = cbo_of.find(key.second);
    // The three months are 90%, 100% and 110% of the programmed quantity, truncated: 25 gives 22,
    // 25 and 27; with no occupation listed a fixed code is used.
    consultations.push_back(ConsultationProduction{key.first, cbo != cbo_of.end() ? cbo->second : "225125", key.second,
                                                   qt * 9 / 10, qt, qt * 11 / 10});
  }

  // The mean of each subgroup and complexity, in cents rounded halves up.
  std::map<std::pair<int, std::string>, std::pair<long long, long>> sums;
  size_t next = 0;
  for (const auto& x : plan_procedures) {
    // plan_values follows plan_procedures in the same order, so a single index pairs them.
    if (next >= plan_values.size() || plan_values[next].code != x.code) continue;
    auto& sum = sums[{subgroup_number(x.code), x.cpx}];
    sum.first += std::llround(plan_values[next++].total * 100.0);
    ++sum.second;
  }
  // (2 * sum + n) / (2 * n) rounds halves up: 1000 and 1001 cents give 4004 / 4 = 1001, so 10.01.
  // Map order leaves averages sorted by subgroup, then complexity, which recompute_average's
  // lower_bound needs.
  for (const auto& [key, sum] : sums)
    averages.push_back(SubgroupAverage{key.first, key.second,
                                       static_cast<double>((2 * sum.first + sum.second) / (2 * sum.second)) / 100.0,
                                       sum.second});
}

void Installation::recompute_average(int subgroup, std::string_view cpx) {
  std::erase_if(averages, [&](const SubgroupAverage& a) { return a.subgroup == subgroup && a.cpx == cpx; });
  long long cents = 0;
  long n = 0;
  for (const auto& x : plan_procedures) {
    if (subgroup_number(x.code) != subgroup || x.cpx != cpx) continue;
    // Only the first value of each procedure counts, as in derive_planning.
    for (const auto& v : plan_values)
      if (v.code == x.code) {
        cents += std::llround(v.total * 100.0);
        ++n;
        break;
      }
  }
  // The old row is already gone, so a pair with no values ends with no average.
  if (n == 0) return;
  SubgroupAverage a{subgroup, std::string(cpx), static_cast<double>((2 * cents + n) / (2 * n)) / 100.0, n};
  auto at =
      std::lower_bound(averages.begin(), averages.end(), a, [](const SubgroupAverage& x, const SubgroupAverage& y) {
        return std::tie(x.subgroup, x.cpx) < std::tie(y.subgroup, y.cpx);
      });
  // Inserted where it keeps averages sorted by subgroup and complexity.
  averages.insert(at, std::move(a));
}

void Installation::sort_programme() {
  // The order the export writes: competence, unit, type, subgroup, then the
  // subgroup's procedure rows by code followed by its group row.
  std::stable_sort(programme.begin(), programme.end(), [](const ProgrammeRow& a, const ProgrammeRow& b) {
    auto key = [](const ProgrammeRow& r) {
      return std::tuple(std::string_view(r.cmp), std::string_view(r.uid), std::string_view(r.tpfin),
                        std::string_view(r.pa).substr(0, 4), is_group_code(r.pa), std::string_view(r.pa));
    };
    return key(a) < key(b);
  });
}

// Each look-up scans from the start and returns the first match.
const Unit* Installation::unit(std::string_view id) const {
  for (const auto& u : units)
    if (u.id == id) return &u;
  return nullptr;
}

const Procedure* Installation::procedure(std::string_view id, std::string_view cmp) const {
  std::string c = cmp_or(*this, cmp);
  for (const auto& p : procedures)
    if (p.id == id && p.cmp == c) return &p;
  return nullptr;
}

const UnitValue* Installation::value(std::string_view pa, std::string_view cmp) const {
  std::string c = cmp_or(*this, cmp);
  for (const auto& v : values)
    if (v.pa == pa && v.cmp == c) return &v;
  return nullptr;
}

const User* Installation::user(std::string_view login) const {
  for (const auto& u : users)
    if (u.login == login) return &u;
  return nullptr;
}

PlanProcedure* Installation::plan_procedure(std::string_view code) {
  for (auto& x : plan_procedures)
    if (x.code == code) return &x;
  return nullptr;
}

// Matches only the procedure, so it returns the first unit's row for it.
const ConsultationProduction* Installation::consultation(std::string_view pa) const {
  for (const auto& m : consultations)
    if (m.pa == pa) return &m;
  return nullptr;
}

const SubgroupAverage* Installation::average(int subgroup, std::string_view cpx) const {
  for (const auto& a : averages)
    if (a.subgroup == subgroup && a.cpx == cpx) return &a;
  return nullptr;
}

}  // namespace install

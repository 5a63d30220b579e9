// The words and codes the generator builds installations from: subgroups of
// the procedure table with their financing, complexity and requirements,
// services and their classes, occupations, municipalities of Tarvo and the
// parts of unit names. Texts are UTF-8 here and become code page 437 when an
// installation is made; upper-case texts use only the capitals the code page
// has (Ç, É, Ä for "Ã", Ö for "Õ").
#pragma once

#include <string>
#include <vector>

namespace install::catalogue {

struct Subgroup {
  const char* code;                      // four digits
  const char* name;                      // ipr23's NMEIPR
  const char* financing;                 // the usual fnc code of its procedures
  const char* complexity;                // the usual complexity
  std::vector<const char*> heads;        // first words of its procedures' names
  const char* pool;                      // which object words follow them
  int weight;                            // share of the procedure table
  const char* service;                   // service + class most of its procedures ask for ("" none)
  std::vector<const char*> occupations;  // occupations its procedures ask for (none: empty)
};

const std::vector<Subgroup>& subgroups();

// The groups of the procedure table (ipr23 names them too).
struct Group {
  const char* code;  // two digits
  const char* name;
};
const std::vector<Group>& groups();

// Subgroups and complexities that the planning programmes by equivalence
// ("E") or by the units' habilitation ("H") rather than by average value
// (the host's s_sbh).
struct Equivalence {
  const char* subgroup;  // four digits
  const char* complexity;
  const char* habilitation;  // "" for an equivalence
  const char* kind;          // "E" or "H"
};
const std::vector<Equivalence>& equivalences();
// Object words of a pool ("body", "lab", "clinic", "drug", "opm", "action", "dental", "program").
const std::vector<const char*>& pool(const std::string& name);
// Words that make a name unique when head and object repeat.
const std::vector<const char*>& qualifiers();

// Procedures every installation has, for the rules they exercise.
struct Special {
  const char* code;
  const char* description;
  const char* financing;  // full PA_CTF
  const char* complexity;
  const char* eletiva;
  double value;
  const char* service;                   // required service + class, "" none
  std::vector<const char*> occupations;  // "000000" first: none needed
  bool elective_list;                    // in prcfec
};
const std::vector<Special>& specials();

struct Service {
  const char* code;  // 3 digits
  const char* name;
  std::vector<std::pair<const char*, const char*>> classes;  // class code, name
};
const std::vector<Service>& services();

struct Occupation {
  const char* code;
  const char* name;
  int cls;
};
const std::vector<Occupation>& occupations();

struct Municipality {
  const char* code;  // 4 digits
  const char* name;
};
const std::vector<Municipality>& municipalities();  // the first is the capital, Quelvaria

// Parts of unit names: kinds of unit and places.
struct UnitKind {
  const char* prefix;                    // "UNIDADE BASICA DE SAUDE"
  const char* type;                      // UPS_TPUPS
  const char* nh;                        // UPS_NH
  int weight;                            // how common
  int size;                              // relative size of its programme
  std::vector<const char*> subgroups;    // what it programmes
  std::vector<const char*> services;     // service + class it may have
  std::vector<const char*> occupations;  // occupations it may have
};
const std::vector<UnitKind>& unit_kinds();
const std::vector<const char*>& places();

}  // namespace install::catalogue

// The layouts of every table an installation holds: the host system's tables
// (which the program reads, and s_ipu, which its export rewrites) and the
// tables shipped with the program. One place for the builder and for every
// test: a test that needs a table reads its layout here.
//
// The program reads fields by name and must cope with whatever an
// installation has (other widths, another field order, fields of its own),
// so a layout can be varied (variant()) to build installations that check it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "runtime/table/db.h"

namespace install {

using Field = rt::db::FieldLayout;

enum class TableId {
  // Host tables (the VUR system's).
  kCtr,    // s_ctr: control record
  kSs,     // s_ss: the installation
  kIpu,    // s_ipu: programme rows
  kPa,     // s_pa: procedures per competence
  kVpa,    // s_vpa: unit values per competence
  kUps,    // s_ups: health units
  kUpsha,  // s_upsha: unit habilitations
  kSrv,    // s_srv: services of a unit per competence
  kEmu,    // s_emu: professional activities of a unit per competence
  kCdn,    // s_cdn: code tables ("05" services, "06" classifications)
  kCdx,    // s_cdx: links between code tables
  kPaha,   // s_paha: habilitations a procedure asks for
  kPacbo,  // s_pacbo: occupations a procedure asks for
  kPasrv,  // s_pasrv: services a procedure asks for
  kRub,    // rub: rubrics (one per financing code)
  kFnc,    // fnc: financing codes
  // Shipped with the program.
  kXusamab,  // xusamab: users template
  kCadimp,   // cadimp: printers
  kPrcfec,   // prcfec: elective-surgery procedures
  kAdesao,   // adesao: adhesions of managers to programmes
  kAtp,      // atp: professional activities (occupations)
  kCadmun,   // cadmun: municipalities
  kIpr,      // ipr23: subgroup names of the year
  kNapuprc,  // napuprc: procedures kept out of the group sums
  kUsucfg,   // usucfg: lock token of the users table
  // The host's planning tables, which only the procedure enquiry reads
  // (last, so that the tables above keep their numbers).
  kPrc,  // s_prc: procedures of the planning instruments
  kSbg,  // s_sbg: subgroup names
  kTbp,  // s_tbp: procedure values
  kSbh,  // s_sbh: subgroups programmed by equivalence or habilitation
  kMtm,  // s_mtm: consultation production of the base months
  kPmd,  // s_pmd: average values by subgroup and complexity
};

struct Layout {
  TableId id;
  std::string name;   // the name the program uses ("s_pa", "ipr23")
  std::string file;   // file name written into the folder ("S_PA.DBF")
  bool host = false;  // the host system's table (else shipped with the program)
  std::vector<Field> fields;

  // Index of a field by name (any case), -1 when the layout lacks it.
  int find(std::string_view field) const;
  const Field& field(std::string_view name) const;  // throws when absent
  int record_length() const;                        // deletion flag included
};

// Every table of an installation, in a fixed order (host tables first).
const std::vector<TableId>& all_tables();
// The standard layout of a table.
const Layout& layout(TableId id);
// By the program's name ("s_pa", "S_PA", "ipr23"); throws when unknown.
const Layout& layout(std::string_view name);

// The fields of the programme row (s_ipu's first eleven), as the program's
// own month tables repeat them.
std::vector<Field> programme_row_fields();

// Index keys the program builds over the host and shipped tables: a table's
// key fields must exist under these names.
struct IndexKey {
  TableId table;
  std::string ntx;         // "intpa01"
  std::string expression;  // "pa_id + pa_dv + pa_cmp"
};
const std::vector<IndexKey>& index_keys();
// The field names of a key expression ("pa_id + pa_dv" -> PA_ID, PA_DV).
std::vector<std::string> key_fields(std::string_view expression);

// A layout changed the way other installations differ from ours.
struct Variant {
  std::vector<Field> extra;       // fields added (appended, or spread: see spread_extra)
  bool spread_extra = false;      // put each extra field before a different existing field
  bool reverse = false;           // fields in reverse order
  unsigned shuffle_seed = 0;      // non-zero: fields in an order drawn from this seed
  int widen_text = 0;             // add this many bytes to every C field of 30 or more
  std::vector<std::string> drop;  // fields left out (tests of the program's structure checks)
  std::vector<Field> resize;      // fields given another width/decimals (by name)
};
Layout variant(const Layout& base, const Variant& v);

}  // namespace install

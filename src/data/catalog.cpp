/*
 * Keeps the catalogue of tables as two static lists of sections and opens them on request. ABREARQ
 * matches the request against each section's alias. open_section then expands the file name, opens
 * the table as its mode says, builds or reopens its index files and releases the run's locks. The
 * main list answers to a substring test, so one request can open several sections; the planning
 * list answers only to its exact alias. rebuild_indexes and catalogue_tables read the same lists,
 * so an entry added there is opened, rebuilt and listed alike.
 */
#include "data/catalog.h"

#include <string>
#include <vector>

#include "base/run_text.h"
#include "data/locks.h"
#include "data/table_layouts.h"
#include "runtime/console/console.h"
#include "runtime/system/frames.h"
#include "runtime/system/fs.h"
#include "runtime/table/db.h"
#include "runtime/text/strings.h"

namespace zmab {
namespace db = rt::db;
namespace con = rt::con;

namespace {

// How open_section opens a section's table: only Shared and Emptied end with a shared open, and
// only PrinterTable skips the lock and the indexes.
enum class Mode {
  Shared,
  Exclusive,
  PrinterTable,  // exclusive, no lock, no index
  Emptied,       // emptied in an exclusive open, then opened shared
};

// When must_build remakes a section's index files; a section with no indexes builds none whatever
// its rule.
enum class Build {
  None,
  Missing,      // all of the section's files when any of them is missing
  EveryOpen,    // after the emptying, at every open
  FirstMissing  // only the first file is tested
};

// One index file of a section: its base name, tested with the .ntx extension, and its key
// expression.
struct Index {
  const char* file;
  const char* key;
};

// A catalogue entry; its file may hold &name parts that expand() replaces at every open, so one
// entry serves the table of each month or year.
struct Section {
  const char* alias;
  const char* file;
  Mode mode;
  std::vector<Index> indexes;
  Build build;
};

// Built once on first use; its order is the order in which ABREARQ opens the sections and
// catalogue_tables lists them.
const std::vector<Section>& sections() {
  static const std::vector<Section> s = {
      {"UFG", "usucfg", Mode::Shared, {}, Build::None},
      {"USU",
       "usamab",
       Mode::Shared,
       {{"inusu01", "nmefnc"}, {"inusu02", "nmrcpf"}, {"inusu03", "nmeuso"}},
       Build::Missing},
      {"IMP", "cadimp", Mode::PrinterTable, {}, Build::None},
      {"UNI", "\\vur\\s_ups", Mode::Shared, {{"inuni01", "ups_id"}, {"inuni02", "ups_nmfn"}}, Build::Missing},
      {"VPA", "\\vur\\s_vpa", Mode::Shared, {{"invpa01", "vpa_pa + vpa_cmp"}, {"invpa02", "vpa_pa"}}, Build::Missing},
      {"TPA",
       "\\vur\\s_pa",
       Mode::Shared,
       {{"intpa01", "pa_id + pa_dv + pa_cmp"}, {"intpa02", "pa_dc"}},
       Build::Missing},
      {"CDX", "\\vur\\s_cdx", Mode::Shared, {{"incdx01", "cdx_tb1 + cdx_tb2 + cdx_it1 + cdx_it2"}}, Build::Missing},
      {"CDN", "\\vur\\s_cdn", Mode::Shared, {{"incdn01", "cdn_tb + cdn_it"}}, Build::Missing},
      {"UPSHA", "\\vur\\s_upsha", Mode::Shared, {{"inupsha01", "upsha_ups + upsha_ha"}}, Build::Missing},
      {"CSRV", "\\vur\\s_srv", Mode::Shared, {{"incsrv01", "srv_uid + srv_cmp + srv_sr + srv_csf"}}, Build::Missing},
      {"CEMU", "\\vur\\s_emu", Mode::Shared, {{"incemu01", "emu_uid + emu_cmp + emu_ema"}}, Build::Missing},
      {"PAHA", "\\vur\\s_paha", Mode::Shared, {{"inpaha01", "paha_pa + paha_cmp"}}, Build::Missing},
      {"PACBO", "\\vur\\s_pacbo", Mode::Shared, {{"inpacbo01", "pacbo_pa + pacbo_cbo"}}, Build::Missing},
      {"PASRV", "\\vur\\s_pasrv", Mode::Shared, {{"inpasrv01", "pasrv_pa + pasrv_srv + pasrv_csf"}}, Build::Missing},
      {"RUB", "\\vur\\rub", Mode::Shared, {{"inrub01", "rub_id"}}, Build::Missing},
      {"FNC", "\\vur\\fnc", Mode::Shared, {{"infnc01", "codfnc"}}, Build::Missing},
      {"MAB",
       "\\vur\\mab&wmesano",
       Mode::Shared,
       {{"inmab01", "ipu_uid + ipu_pa + ipu_cmp + ipu_tpfin"}, {"inmab02", "ipu_pa"}},
       Build::Missing},
      {"FEC",
       "\\vur\\fec&wmesano",
       Mode::Shared,
       {{"infec01", "ipu_uid + ipu_pa + ipu_cmp + ipu_tpfin"}, {"infec02", "ipu_pa"}},
       Build::Missing},
      {"TOT",
       "\\vur\\tot&wmesano",
       Mode::Emptied,
       {{"intot01", "ipu_uid + ipu_pa + ipu_cmp + ipu_tpfin"}},
       Build::EveryOpen},
      {"IAUX",
       "\\vur\\s_ipu",
       Mode::Shared,
       {{"iniaux01", "ipu_cmp + ipu_uid + ipu_pa + ipu_tpfin"}, {"iniaux02", "ipu_cmp + ipu_pa + ipu_tpfin"}},
       Build::Missing},
      {"IPU",
       "\\vur\\munipu",
       Mode::Emptied,
       {{"inipu01", "ipu_cmp + ipu_uid + ipu_pa + ipu_tpfin"},
        {"inipu02", "ipu_cmp + ipu_pa + ipu_uid + ipu_tpfin"},
        {"inipu03", "ipu_cmp + ipu_uid + ipu_tpfin + ipu_pa"}},
       Build::EveryOpen},
      {"KELT", "\\vur\\keltipu", Mode::Emptied, {}, Build::None},
      {"ATP", "atp", Mode::Shared, {{"inatp01", "codesp"}}, Build::Missing},
      {"MUN", "cadmun", Mode::Shared, {{"inmun01", "coduf + codmunic"}}, Build::Missing},
      {"IPR", "ipr&wano", Mode::Exclusive, {{"inipr01", "codipr"}, {"inipr02", "nmeipr"}}, Build::FirstMissing},
      {"PRF", "prcfec", Mode::Shared, {{"inprf01", "ipu_pa + ipu_tpfin"}}, Build::Missing},
  };
  return s;
}

// The host's planning tables that only the procedure enquiry reads. They
// open only when asked for by their own alias, so a blank request (the
// reorganisations) and every request the other screens make open what they
// always opened. s_sbh and s_pmd key the subgroup number as four
// right-aligned characters and the complexity; s_mtm the procedure code as
// nine digits: both are fields of those tables (NUMSBG, NUMPRC).
const std::vector<Section>& planning_sections() {
  static const std::vector<Section> s = {
      {"PRC", "\\vur\\s_prc", Mode::Shared, {{"inprc01", "codprc"}, {"inprc02", "nmeprc"}}, Build::Missing},
      {"SBG", "\\vur\\s_sbg", Mode::Shared, {{"insbg01", "codsbg"}}, Build::Missing},
      {"TBP", "\\vur\\s_tbp", Mode::Shared, {{"intbp01", "codprc"}}, Build::Missing},
      {"SBH",
       "\\vur\\s_sbh",
       Mode::Shared,
       {{"insbh01", "codhab + numsbg + codcpx"},
        {"insbh02", "tipsbh + numsbg + codcpx"},
        {"insbh03", "numsbg + codcpx"}},
       Build::Missing},
      {"MTM",
       "\\vur\\s_mtm",
       Mode::Shared,
       {{"inmtm01", "coduni + numprc"}, {"inmtm02", "codcbo + numprc"}, {"inmtm03", "numprc"}},
       Build::Missing},
      {"PMD", "\\vur\\s_pmd", Mode::Shared, {{"inpmd01", "numsbg + codcpx"}}, Build::Missing},
  };
  return s;
}

// A printer section answers only to a request starting with its alias, so a blank request leaves
// it closed. Any other section answers when the request is a piece of a blank followed by its
// alias: " " matches every one, and "PA" opens VPA, TPA, PAHA, PACBO and PASRV together.
bool requested(const Section& s, std::string_view request) {
  if (s.mode == Mode::PrinterTable) return rt::begins_with(request, s.alias);
  return (std::string(" ") + s.alias).find(request) != std::string::npos;
}

bool must_build(const Section& s, int rebuild) {
  if (rebuild == 1 || s.build == Build::EveryOpen) return true;
  if (s.build == Build::FirstMissing) return !rt::fs::exists(s.indexes.front().file, ".ntx");
  for (const auto& ix : s.indexes)
    if (!rt::fs::exists(ix.file, ".ntx")) return true;
  return false;
}

// The base name of a table file, the default alias of a direct open.
std::string default_alias(const std::string& file) {
  // Either separator counts, and a name without one is taken whole: "\vur\munipu" gives "MUNIPU".
  auto pos = file.find_last_of("\\/");
  return rt::upper(pos == std::string::npos ? file : file.substr(pos + 1));
}

// Pairs each key with its file in the section's order, so the first listed index comes first.
std::vector<db::IndexFile> index_files(const Section& s) {
  std::vector<db::IndexFile> files;
  files.reserve(s.indexes.size());
  for (const auto& ix : s.indexes) files.push_back({ix.key, ix.file});
  return files;
}

void open_section(const Section& s, int rebuild) {
  // Expanded at every open, so a month or year table follows the run-wide variable's value at that
  // moment.
  const std::string file = expand(s.file);
  // Work area 0 asks for an unused area, which gives each section an area of its own.
  db::select(0);
  switch (s.mode) {
    case Mode::Emptied:
      // A TOT<mmyy> removed by hand (it is made only together with a new
      // FEC<mmyy>) comes back empty instead of stopping the screen.
      if (std::string(s.alias) == "TOT" && !rt::fs::exists(file, ".dbf")) db::create(file, month_table_fields());
      // Emptying needs an exclusive open. The table is opened under its file's base name, emptied,
      // then reopened shared under the section's alias.
      db::use(file, default_alias(file), false);
      db::zap();
      db::use(file, s.alias, true);
      break;
    case Mode::Shared: db::use(file, s.alias, true); break;
    case Mode::Exclusive:
    case Mode::PrinterTable: db::use(file, s.alias, false); break;
  }
  // The printer table takes no lock and no index, so it never reaches the unlock below.
  if (s.mode == Mode::PrinterTable) return;
  // The whole-file lock covers the index work; unlock_all below releases it together with every
  // other lock of the run.
  FLOCK_REDE();
  if (!s.indexes.empty()) {
    if (must_build(s, rebuild)) db::index_on(index_files(s));
    // Built or not, the indexes are closed and opened again through set_index_checked, so both
    // paths end with the same files open.
    db::close_indexes();
    db::set_index_checked(index_files(s));
  }
  db::unlock_all();
}

}  // namespace

void ABREARQ(std::string_view request, int rebuild, std::source_location called_at) {
  rt::Frame frame("ABREARQ", rt::CalledAt{called_at});
  // The screen's colour is saved here and restored at the end; the notice on row 42 is blanked
  // before and after the work.
  const std::string color = con::color();
  con::say_in(42, 10, rt::blanks(70), "b/w,r/w,bg,,b/w");
  con::say_in(42, 10, "Reorganizando Arquivos do Sistema.", "b/w,r/w,bg,,b/w");
  con::say_in(42, 45, "Aguarde . . . .", "w/b*");
  con::set_color("w/bg+,,,,n/gr");
  for (const auto& s : sections()) {
    if (requested(s, request)) open_section(s, rebuild);
  }
  for (const auto& s : planning_sections()) {
    // Exact match only, unlike requested(), so these tables open only for their own alias.
    if (request == s.alias) open_section(s, rebuild);
  }
  con::say_in(42, 10, rt::blanks(70), "b/w,r/w,bg,,b/w");
  con::set_color(color);
}

void rebuild_indexes(std::string_view alias) {
  // Searches only the main list, by exact alias; planning tables are never rebuilt here.
  for (const auto& s : sections())
    if (alias == s.alias) db::index_on(index_files(s));
}

std::vector<CatalogueTable> catalogue_tables() {
  std::vector<CatalogueTable> out;
  for (const auto* list : {&sections(), &planning_sections()})
    for (const auto& s : *list) {
      // Names are expanded at call time, so month and year tables carry the run's current values;
      // the flag marks the sections rebuilt at every open.
      CatalogueTable t{expand(s.file), {}, s.build == Build::EveryOpen};
      for (const auto& ix : s.indexes) t.indexes.emplace_back(ix.file);
      out.push_back(std::move(t));
    }
  return out;
}

}  // namespace zmab

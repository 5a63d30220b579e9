/*
 * Builds, once and on first use, the fixed list of table layouts an installation holds, and
 * answers lookups over it by table id, table name or field name, all compared in upper case. The
 * list's order is the order in which make_layouts pushes layouts, and all_tables repeats that
 * order. Index key expressions are kept as text, and key_fields splits them into upper-case field
 * names so they can be checked against a layout's fields. variant copies a standard layout and
 * reshapes it in a fixed sequence of steps, using a seeded Rng so that one shuffle seed always
 * yields the same field order.
 */
#include "schema.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <stdexcept>

#include "rng.h"

namespace install {
namespace {

// A Field holds a name, a type letter, a width and a number of decimals. D fields are always 8
// wide, and C and D fields carry no decimals.
Field C(const char* name, int len) { return Field{name, 'C', len, 0}; }
Field N(const char* name, int len, int dec = 0) { return Field{name, 'N', len, dec}; }
Field D(const char* name) { return Field{name, 'D', 8, 0}; }

// Casting to unsigned char before std::toupper keeps bytes above 127 from being passed as negative
// values, which toupper does not accept.
std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Tables enter the list in the order of these calls, which fixes the order all_tables reports.
// host and ship differ only in the host flag they set.
std::vector<Layout> make_layouts() {
  std::vector<Layout> t;
  auto host = [&](TableId id, const char* name, const char* file, std::vector<Field> f) {
    t.push_back(Layout{id, name, file, true, std::move(f)});
  };
  auto ship = [&](TableId id, const char* name, const char* file, std::vector<Field> f) {
    t.push_back(Layout{id, name, file, false, std::move(f)});
  };

  // The host's files carry upper-case names, as its own system writes them;
  // the program finds them in any case.
  host(TableId::kCtr, "s_ctr", "S_CTR.DBF",
       {C("CTR_MVM", 6), C("CTR_CAD", 1), C("CTR_MAB", 1), C("CTR_BDP", 1), C("CTR_PRD", 1), C("CTR_CRD", 1),
        D("CTR_DTATU")});
  host(TableId::kSs, "s_ss", "S_SS.DBF",
       {C("SS_CONDIC", 2), C("SS_NM", 40), C("SS_GESTAO", 6), C("SS_UF", 2), C("SS_MUN", 6)});
  {
    // s_ipu starts with the shared programme row fields and adds two counts, thirteen fields in
    // all, so any change to programme_row_fields also changes s_ipu.
    std::vector<Field> f = programme_row_fields();
    f.push_back(N("IPU_QT_P", 8));
    f.push_back(N("IPU_QT_A", 8));
    host(TableId::kIpu, "s_ipu", "S_IPU.DBF", std::move(f));
  }
  host(TableId::kPa, "s_pa", "S_PA.DBF",
       {C("PA_ID", 9), C("PA_DV", 1), C("PA_CMP", 6), C("PA_DC", 60), C("PA_CTF", 6), C("PA_CPX", 1), C("PA_RUB", 2),
        C("PA_ELETIVA", 1), C("PA_SEXO", 1)});
  host(TableId::kVpa, "s_vpa", "S_VPA.DBF",
       {C("VPA_PA", 9), C("VPA_CMP", 6), N("VPA_SA", 12, 2), N("VPA_SP", 12, 2), N("VPA_TOTAL", 12, 2)});
  host(TableId::kUps, "s_ups", "S_UPS.DBF",
       {C("UPS_ID", 7), C("UPS_NMFN", 60), C("UPS_NH", 2), C("UPS_TPUPS", 2), C("UPS_MUN", 6)});
  host(TableId::kUpsha, "s_upsha", "S_UPSHA.DBF",
       {C("UPSHA_UPS", 7), C("UPSHA_HA", 4), C("UPSHA_CMPI", 6), C("UPSHA_CMPF", 6)});
  host(TableId::kSrv, "s_srv", "S_SRV.DBF", {C("SRV_UID", 7), C("SRV_CMP", 6), C("SRV_SR", 3), C("SRV_CSF", 3)});
  host(TableId::kEmu, "s_emu", "S_EMU.DBF",
       {C("EMU_UID", 7), C("EMU_CMP", 6), C("EMU_EMA", 6), N("EMU_QT_PR", 4), N("EMU_QT_HR", 5)});
  host(TableId::kCdn, "s_cdn", "S_CDN.DBF", {C("CDN_TB", 2), C("CDN_IT", 8), C("CDN_DSCR", 60)});
  host(TableId::kCdx, "s_cdx", "S_CDX.DBF", {C("CDX_TB1", 2), C("CDX_TB2", 2), C("CDX_IT1", 8), C("CDX_IT2", 8)});
  host(TableId::kPaha, "s_paha", "S_PAHA.DBF", {C("PAHA_PA", 9), C("PAHA_CMP", 6), C("PAHA_HA", 4)});
  host(TableId::kPacbo, "s_pacbo", "S_PACBO.DBF", {C("PACBO_PA", 9), C("PACBO_CBO", 6)});
  host(TableId::kPasrv, "s_pasrv", "S_PASRV.DBF", {C("PASRV_PA", 9), C("PASRV_SRV", 3), C("PASRV_CSF", 3)});
  host(TableId::kRub, "rub", "RUB.DBF", {C("RUB_ID", 2), C("NMERUB", 40)});
  host(TableId::kFnc, "fnc", "FNC.DBF", {C("CODFNC", 2), C("NMEFNC", 40), C("SGLFNC", 10)});

  ship(TableId::kXusamab, "xusamab", "xusamab.dbf",
       {C("NMEFNC", 30), C("NMEUSO", 15), C("SNHUSU", 10), N("NIVACE", 1), N("CODMNC", 4), C("NMRCPF", 11),
        C("NMRTLF", 30), D("DATINC"), D("DATALT"), C("NMEUSU", 15), C("VERSAO", 8)});
  ship(TableId::kCadimp, "cadimp", "cadimp.dbf", {C("ECLIMP", 30), N("CODIMP", 1)});
  ship(TableId::kPrcfec, "prcfec", "prcfec.dbf",
       {C("PA_CMP", 6), C("IPU_PA", 9), C("IPU_TPFIN", 1), C("IPU_INI", 6), C("IPU_FIN", 6)});
  ship(TableId::kAdesao, "adesao", "adesao.dbf", {C("GESTOR", 6), C("FINANC", 4), C("CMP_INI", 6), C("CMP_FIM", 6)});
  ship(TableId::kAtp, "atp", "atp.dbf", {C("CODESP", 6), C("NMEESP", 40), N("CODCLE", 1)});
  ship(TableId::kCadmun, "cadmun", "cadmun.dbf", {C("CODUF", 2), C("CODMUNIC", 6), C("NMEMUN", 40)});
  ship(TableId::kIpr, "ipr23", "ipr23.dbf", {N("CODIPR", 4), C("NMEIPR", 60)});
  ship(TableId::kNapuprc, "napuprc", "napuprc.dbf", {C("NAPU_PA", 9)});
  ship(TableId::kUsucfg, "usucfg", "usucfg.dbf", {C("CFG_TOKEN", 8)});

  // The planning tables. The enquiry seeks s_sbh and s_pmd by the subgroup
  // number as four characters, right-aligned, followed by the complexity,
  // and s_mtm by the procedure code as nine digits: the engine's keys are
  // fields joined by "+", so those texts are fields of their own
  // (NUMSBG, NUMPRC) rather than expressions over numbers.
  host(TableId::kPrc, "s_prc", "S_PRC.DBF",
       {N("CODPRC", 9), N("DIGPRC", 1), C("NMEPRC", 60), N("CODIPR", 2), C("CODCPX", 1), C("CODFNC", 2), C("CODRUB", 2),
        C("CODCMD", 2)});
  host(TableId::kSbg, "s_sbg", "S_SBG.DBF", {N("CODSBG", 4), C("NMESBG", 60)});
  host(TableId::kTbp, "s_tbp", "S_TBP.DBF", {N("CODPRC", 9), N("VALSA", 12, 2), N("VALSP", 12, 2), N("VALTOT", 12, 2)});
  host(TableId::kSbh, "s_sbh", "S_SBH.DBF", {C("NUMSBG", 4), C("CODCPX", 1), C("CODHAB", 4), C("TIPSBH", 1)});
  host(TableId::kMtm, "s_mtm", "S_MTM.DBF",
       {C("CODUNI", 7), C("CODCBO", 6), C("NUMPRC", 9), N("QTDABR", 8), N("QTDMAI", 8), N("QTDJUN", 8)});
  host(TableId::kPmd, "s_pmd", "S_PMD.DBF", {C("NUMSBG", 4), C("CODCPX", 1), N("VALMED", 12, 2), N("QTDPRC", 5)});
  return t;
}

// The static is built once, on the first call, by make_layouts, and every reference returned here
// stays valid for the rest of the run.
const std::vector<Layout>& layouts() {
  static const std::vector<Layout> all = make_layouts();
  return all;
}

}  // namespace

// Only the query is upper-cased. It matches because every stored name is written in upper case
// here or is upper-cased by variant. The first match wins.
int Layout::find(std::string_view field_name) const {
  std::string u = upper(field_name);
  for (size_t i = 0; i < fields.size(); ++i)
    if (fields[i].name == u) return static_cast<int>(i);
  return -1;
}

const Field& Layout::field(std::string_view field_name) const {
  int i = find(field_name);
  if (i < 0) throw std::out_of_range(name + " has no field " + std::string(field_name));
  return fields[static_cast<size_t>(i)];
}

// Starts at 1 for the deletion flag byte, so rub's RUB_ID (2) and NMERUB (40) give a record length
// of 43.
int Layout::record_length() const {
  int n = 1;
  for (const auto& f : fields) n += f.len;
  return n;
}

// Copies the ids once, in list order, so this vector matches layouts() position by position.
const std::vector<TableId>& all_tables() {
  static const std::vector<TableId> ids = [] {
    std::vector<TableId> v;
    for (const auto& l : layouts()) v.push_back(l.id);
    return v;
  }();
  return ids;
}

// A linear search over the list; an id with no pushed layout throws.
const Layout& layout(TableId id) {
  for (const auto& l : layouts())
    if (l.id == id) return l;
  throw std::out_of_range("unknown table");
}

// Both sides are upper-cased and compared against the program name, not the file name, so "s_pa"
// and "S_PA" find the same layout while "S_PA.DBF" finds none.
const Layout& layout(std::string_view name) {
  std::string u = upper(name);
  for (const auto& l : layouts())
    if (upper(l.name) == u) return l;
  throw std::out_of_range("unknown table " + std::string(name));
}

// Returns a fresh vector on each call, so a caller may append to it, as s_ipu's layout does.
std::vector<Field> programme_row_fields() {
  return {C("IPU_UID", 7),      C("IPU_NH", 2),  C("IPU_NAPU", 1),     C("IPU_PA", 9),
          C("IPU_TPFIN", 1),    C("IPU_CMP", 6), N("IPU_VU_O", 12, 2), N("IPU_QT_O", 8),
          N("IPU_VL_O", 12, 2), C("IPU_MVM", 6), C("IPU_MABMAG", 1)};
}

// Expressions are written in lower case; key_fields upper-cases their parts so they can be
// compared with the layouts' field names.
const std::vector<IndexKey>& index_keys() {
  static const std::vector<IndexKey> keys = {
      {TableId::kXusamab, "inusu01", "nmefnc"},
      {TableId::kXusamab, "inusu02", "nmrcpf"},
      {TableId::kXusamab, "inusu03", "nmeuso"},
      {TableId::kUps, "inuni01", "ups_id"},
      {TableId::kUps, "inuni02", "ups_nmfn"},
      {TableId::kVpa, "invpa01", "vpa_pa + vpa_cmp"},
      {TableId::kVpa, "invpa02", "vpa_pa"},
      {TableId::kPa, "intpa01", "pa_id + pa_dv + pa_cmp"},
      {TableId::kPa, "intpa02", "pa_dc"},
      {TableId::kCdx, "incdx01", "cdx_tb1 + cdx_tb2 + cdx_it1 + cdx_it2"},
      {TableId::kCdn, "incdn01", "cdn_tb + cdn_it"},
      {TableId::kUpsha, "inupsha01", "upsha_ups + upsha_ha"},
      {TableId::kSrv, "incsrv01", "srv_uid + srv_cmp + srv_sr + srv_csf"},
      {TableId::kEmu, "incemu01", "emu_uid + emu_cmp + emu_ema"},
      {TableId::kPaha, "inpaha01", "paha_pa + paha_cmp"},
      {TableId::kPacbo, "inpacbo01", "pacbo_pa + pacbo_cbo"},
      {TableId::kPasrv, "inpasrv01", "pasrv_pa + pasrv_srv + pasrv_csf"},
      {TableId::kRub, "inrub01", "rub_id"},
      {TableId::kFnc, "infnc01", "codfnc"},
      {TableId::kIpu, "iniaux01", "ipu_cmp + ipu_uid + ipu_pa + ipu_tpfin"},
      {TableId::kIpu, "iniaux02", "ipu_cmp + ipu_pa + ipu_tpfin"},
      {TableId::kAtp, "inatp01", "codesp"},
      {TableId::kCadmun, "inmun01", "coduf + codmunic"},
      {TableId::kIpr, "inipr01", "codipr"},
      {TableId::kIpr, "inipr02", "nmeipr"},
      {TableId::kPrcfec, "inprf01", "ipu_pa + ipu_tpfin"},
      {TableId::kNapuprc, "innapu01", "napu_pa"},
      {TableId::kPrc, "inprc01", "codprc"},
      {TableId::kPrc, "inprc02", "nmeprc"},
      {TableId::kSbg, "insbg01", "codsbg"},
      {TableId::kTbp, "intbp01", "codprc"},
      {TableId::kSbh, "insbh01", "codhab + numsbg + codcpx"},
      {TableId::kSbh, "insbh02", "tipsbh + numsbg + codcpx"},
      {TableId::kSbh, "insbh03", "numsbg + codcpx"},
      {TableId::kMtm, "inmtm01", "coduni + numprc"},
      {TableId::kMtm, "inmtm02", "codcbo + numprc"},
      {TableId::kMtm, "inmtm03", "numprc"},
      {TableId::kPmd, "inpmd01", "numsbg + codcpx"},
  };
  return keys;
}

// Splits on '+', drops every space and upper-cases each part. Empty parts are skipped, so "vpa_pa
// + vpa_cmp" gives VPA_PA and VPA_CMP, and an empty expression gives an empty vector.
std::vector<std::string> key_fields(std::string_view expression) {
  std::vector<std::string> out;
  std::string cur;
  auto flush = [&] {
    if (!cur.empty()) out.push_back(upper(cur));
    cur.clear();
  };
  for (char c : expression) {
    if (c == '+')
      flush();
    else if (c != ' ')
      cur += c;
  }
  // Flushes the last part, which has no '+' after it.
  flush();
  return out;
}

// The steps run in a fixed order: drop, resize, widen, reverse, shuffle, then extras. Because
// extras come last, neither reversing nor shuffling moves them.
Layout variant(const Layout& base, const Variant& v) {
  Layout out = base;
  std::vector<Field>& f = out.fields;
  // A drop name the layout lacks is ignored, and only the first field matching the name is
  // removed.
  for (const auto& name : v.drop) {
    int i = out.find(name);
    if (i >= 0) f.erase(f.begin() + i);
  }
  // Unlike drop, resizing an absent field throws. Resizing runs before widening, so a C field
  // resized to 30 or more is widened as well.
  for (const auto& r : v.resize) {
    int i = out.find(r.name);
    if (i < 0) throw std::out_of_range(base.name + " has no field " + r.name);
    f[static_cast<size_t>(i)].len = r.len;
    f[static_cast<size_t>(i)].dec = r.dec;
  }
  // Only C fields of width 30 or more grow: with widen_text 5, a 30-wide NMEFNC becomes 35, while
  // a 6-wide field stays 6.
  if (v.widen_text != 0)
    for (auto& x : f)
      if (x.type == 'C' && x.len >= 30) x.len += v.widen_text;
  if (v.reverse) std::reverse(f.begin(), f.end());
  // A Fisher-Yates shuffle driven by Rng rather than std::shuffle, whose draws each library may
  // choose, so one seed gives one field order with every compiler.
  if (v.shuffle_seed != 0) {
    Rng rng(v.shuffle_seed);
    for (size_t i = f.size(); i > 1; --i) std::swap(f[i - 1], f[rng.below(i)]);
  }
  for (size_t k = 0; k < v.extra.size(); ++k) {
    Field e = v.extra[k];
    // Extra names are upper-cased so that find() sees them just like the standard fields.
    for (char& c : e.name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (v.spread_extra && !f.empty()) {
      // Each position is computed against the list as it grows. With 5 fields, the first extra
      // goes to (0*2+1)%6 = 1, before the second field; the list then has 6 fields, and the second
      // extra goes to 3%7 = 3.
      size_t at = (k * 2 + 1) % (f.size() + 1);
      f.insert(f.begin() + static_cast<long>(at), e);
    } else {
      f.push_back(e);
    }
  }
  return out;
}

}  // namespace install

/*
 * Turns a generated Installation into DBF table files. write_rows picks one writer per TableId,
 * and each writer maps the model's rows onto fields, by name or by slot index, between begin() and
 * end(). write_table opens a DbfWriter over the table's layout, fills it, finishes it and reports
 * the record count and the file size. write_installation makes the VUR folder and its arquivos
 * sub-folder, then writes every table from all_tables() in turn and times the whole.
 * build_installation first generates the model from a scale and a seed, and times that step
 * separately.
 */
#include "builder.h"

#include <chrono>
#include <stdexcept>

#include "dbf_writer.h"
#include "users/password_scrambler.h"

namespace install {
namespace {

namespace fs = std::filesystem;

// Returns the elapsed time in seconds, as a fraction, on the steady clock since t0; the generate
// and write timings both use it.
double since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// A nine-digit code as the number the planning tables keep.
double code_number(std::string_view code) {
  // Folds the digits from left to right, so "030101006" gives 30101006 and the leading zero
  // vanishes. A non-digit still shifts the number and adds zero, so "12a" gives 120. An empty code
  // gives 0. Nine digits sit well inside the range a double holds exactly, so no code is rounded.
  double n = 0;
  for (char c : code) n = n * 10 + ((c >= '0' && c <= '9') ? c - '0' : 0);
  return n;
}

// A subgroup number as the planning tables' key holds it: four characters,
// right-aligned (301 -> " 301").
std::string subgroup_text(int number) {
  // Numbers with four or more digits come back unchanged, so 12345 gives "12345" and nothing is
  // cut; 7 gives "   7".
  std::string s = std::to_string(number);
  return s.size() >= 4 ? s : std::string(4 - s.size(), ' ') + s;
}

// One function per table: rows to fields by name, so a variant layout
// (other order, widths, extra or missing fields) needs nothing here.
void write_ctr(DbfWriter& w, const Installation& in) {
  // The control table holds exactly one record, built from the installation's control block.
  const auto& c = in.control;
  w.begin();
  w.text("CTR_MVM", c.mvm);
  w.text("CTR_CAD", c.cad);
  w.text("CTR_MAB", c.mab);
  w.text("CTR_BDP", c.bdp);
  w.text("CTR_PRD", c.prd);
  w.text("CTR_CRD", c.crd);
  // Unlike the text fields, the date goes through date() with a slot index, so the field is looked
  // up first.
  w.date(w.slot("CTR_DTATU"), c.updated);
  w.end();
}

void write_ss(DbfWriter& w, const Installation& in) {
  const auto& h = in.host;
  w.begin();
  w.text("SS_CONDIC", h.condic);
  w.text("SS_NM", h.name);
  w.text("SS_GESTAO", h.gestao);
  w.text("SS_UF", h.uf);
  w.text("SS_MUN", h.municipality);
  w.end();
}

void write_ipu(DbfWriter& w, const Installation& in) {
  // Slots are looked up once before the loop. Each programme row then writes by index instead of
  // searching field names again for every record.
  const int uid = w.slot("IPU_UID"), nh = w.slot("IPU_NH"), napu = w.slot("IPU_NAPU"), pa = w.slot("IPU_PA"),
            tp = w.slot("IPU_TPFIN"), cmp = w.slot("IPU_CMP"), vu = w.slot("IPU_VU_O"), qt = w.slot("IPU_QT_O"),
            vl = w.slot("IPU_VL_O"), mvm = w.slot("IPU_MVM"), mag = w.slot("IPU_MABMAG"), qtp = w.slot("IPU_QT_P"),
            qta = w.slot("IPU_QT_A");
  for (const auto& r : in.programme) {
    w.begin();
    w.text(uid, r.uid);
    w.text(nh, r.nh);
    w.text(napu, r.napu);
    w.text(pa, r.pa);
    w.text(tp, r.tpfin);
    w.text(cmp, r.cmp);
    w.number(vu, r.vu);
    // The counts are integers in the model and number() is given doubles, so each count is cast.
    w.number(qt, static_cast<double>(r.qt));
    w.number(vl, r.vl);
    w.text(mvm, r.mvm);
    w.text(mag, r.mabmag);
    w.number(qtp, static_cast<double>(r.qt_p));
    w.number(qta, static_cast<double>(r.qt_a));
    w.end();
  }
}

void write_pa(DbfWriter& w, const Installation& in) {
  const int id = w.slot("PA_ID"), dv = w.slot("PA_DV"), cmp = w.slot("PA_CMP"), dc = w.slot("PA_DC"),
            ctf = w.slot("PA_CTF"), cpx = w.slot("PA_CPX"), rub = w.slot("PA_RUB"), el = w.slot("PA_ELETIVA"),
            sx = w.slot("PA_SEXO");
  for (const auto& p : in.procedures) {
    w.begin();
    w.text(id, p.id);
    w.text(dv, p.dv);
    w.text(cmp, p.cmp);
    w.text(dc, p.dc);
    w.text(ctf, p.ctf);
    w.text(cpx, p.cpx);
    w.text(rub, p.rub);
    w.text(el, p.eletiva);
    w.text(sx, p.sexo);
    w.end();
  }
}

void write_vpa(DbfWriter& w, const Installation& in) {
  const int pa = w.slot("VPA_PA"), cmp = w.slot("VPA_CMP"), sa = w.slot("VPA_SA"), sp = w.slot("VPA_SP"),
            tot = w.slot("VPA_TOTAL");
  for (const auto& v : in.values) {
    w.begin();
    w.text(pa, v.pa);
    w.text(cmp, v.cmp);
    w.number(sa, v.sa);
    w.number(sp, v.sp);
    w.number(tot, v.total);
    w.end();
  }
}

void write_ups(DbfWriter& w, const Installation& in) {
  for (const auto& u : in.units) {
    w.begin();
    w.text("UPS_ID", u.id);
    w.text("UPS_NMFN", u.name);
    w.text("UPS_NH", u.nh);
    w.text("UPS_TPUPS", u.type);
    w.text("UPS_MUN", u.municipality);
    w.end();
  }
}

void write_upsha(DbfWriter& w, const Installation& in) {
  for (const auto& h : in.unit_habilitations) {
    w.begin();
    w.text("UPSHA_UPS", h.unit);
    w.text("UPSHA_HA", h.habilitation);
    w.text("UPSHA_CMPI", h.from);
    w.text("UPSHA_CMPF", h.to);
    w.end();
  }
}

void write_srv(DbfWriter& w, const Installation& in) {
  const int u = w.slot("SRV_UID"), c = w.slot("SRV_CMP"), s = w.slot("SRV_SR"), k = w.slot("SRV_CSF");
  for (const auto& r : in.services) {
    w.begin();
    w.text(u, r.unit);
    w.text(c, r.cmp);
    w.text(s, r.service);
    w.text(k, r.cls);
    w.end();
  }
}

void write_emu(DbfWriter& w, const Installation& in) {
  const int u = w.slot("EMU_UID"), c = w.slot("EMU_CMP"), e = w.slot("EMU_EMA"), pr = w.slot("EMU_QT_PR"),
            hr = w.slot("EMU_QT_HR");
  for (const auto& r : in.activities) {
    w.begin();
    w.text(u, r.unit);
    w.text(c, r.cmp);
    w.text(e, r.occupation);
    w.number(pr, static_cast<double>(r.professionals));
    w.number(hr, static_cast<double>(r.hours));
    w.end();
  }
}

void write_cdn(DbfWriter& w, const Installation& in) {
  for (const auto& r : in.codes) {
    w.begin();
    w.text("CDN_TB", r.table);
    w.text("CDN_IT", r.item);
    w.text("CDN_DSCR", r.description);
    w.end();
  }
}

void write_cdx(DbfWriter& w, const Installation& in) {
  for (const auto& r : in.code_links) {
    w.begin();
    w.text("CDX_TB1", r.tb1);
    w.text("CDX_TB2", r.tb2);
    w.text("CDX_IT1", r.it1);
    w.text("CDX_IT2", r.it2);
    w.end();
  }
}

void write_paha(DbfWriter& w, const Installation& in) {
  for (const auto& r : in.procedure_habilitations) {
    w.begin();
    w.text("PAHA_PA", r.pa);
    w.text("PAHA_CMP", r.cmp);
    w.text("PAHA_HA", r.habilitation);
    w.end();
  }
}

void write_pacbo(DbfWriter& w, const Installation& in) {
  for (const auto& r : in.procedure_occupations) {
    w.begin();
    w.text("PACBO_PA", r.pa);
    w.text("PACBO_CBO", r.cbo);
    w.end();
  }
}

void write_pasrv(DbfWriter& w, const Installation& in) {
  for (const auto& r : in.procedure_services) {
    w.begin();
    w.text("PASRV_PA", r.pa);
    w.text("PASRV_SRV", r.service);
    w.text("PASRV_CSF", r.cls);
    w.end();
  }
}

void write_rub(DbfWriter& w, const Installation& in) {
  for (const auto& r : in.rubrics) {
    w.begin();
    w.text("RUB_ID", r.id);
    w.text("NMERUB", r.name);
    w.end();
  }
}

void write_fnc(DbfWriter& w, const Installation& in) {
  for (const auto& r : in.financings) {
    w.begin();
    w.text("CODFNC", r.code);
    w.text("NMEFNC", r.name);
    w.text("SGLFNC", r.abbrev);
    w.end();
  }
}

void write_xusamab(DbfWriter& w, const Installation& in) {
  for (const auto& u : in.users) {
    w.begin();
    w.text("NMEFNC", u.full_name);
    w.text("NMEUSO", u.login);
    // A user that already carries a scrambled password keeps it as it is. Otherwise the plain
    // password goes through zmab::CODIGO with the "C" argument, and the field is filled from that
    // output.
    w.text("SNHUSU", u.scrambled ? *u.scrambled : zmab::CODIGO(u.password, "C"));
    w.number("NIVACE", u.level);
    w.number("CODMNC", u.municipality);
    w.text("NMRCPF", u.cpf);
    w.text("NMRTLF", u.phone);
    w.date_text(w.slot("DATINC"), u.added);
    w.date_text(w.slot("DATALT"), u.changed);
    w.text("NMEUSU", u.by);
    w.text("VERSAO", u.version);
    w.end();
  }
}

void write_cadimp(DbfWriter& w, const Installation& in) {
  for (const auto& p : in.printers) {
    w.begin();
    w.text("ECLIMP", p.name);
    w.number("CODIMP", p.type);
    w.end();
  }
}

void write_prcfec(DbfWriter& w, const Installation& in) {
  for (const auto& e : in.electives) {
    w.begin();
    w.text("PA_CMP", e.cmp);
    w.text("IPU_PA", e.pa);
    w.text("IPU_TPFIN", e.tpfin);
    w.text("IPU_INI", e.from);
    w.text("IPU_FIN", e.to);
    w.end();
  }
}

void write_adesao(DbfWriter& w, const Installation& in) {
  for (const auto& a : in.adhesions) {
    w.begin();
    w.text("GESTOR", a.gestor);
    w.text("FINANC", a.financ);
    w.text("CMP_INI", a.from);
    w.text("CMP_FIM", a.to);
    w.end();
  }
}

void write_atp(DbfWriter& w, const Installation& in) {
  for (const auto& o : in.occupations) {
    w.begin();
    w.text("CODESP", o.code);
    w.text("NMEESP", o.name);
    w.number("CODCLE", o.cls);
    w.end();
  }
}

void write_cadmun(DbfWriter& w, const Installation& in) {
  for (const auto& m : in.municipalities) {
    w.begin();
    w.text("CODUF", m.uf);
    w.text("CODMUNIC", m.code);
    w.text("NMEMUN", m.name);
    w.end();
  }
}

void write_ipr(DbfWriter& w, const Installation& in) {
  for (const auto& s : in.subgroups) {
    w.begin();
    // Subgroups are written first and groups after them, into the same two fields. The table's
    // records therefore run through all subgroups, then all groups, and both kinds share the
    // CODIPR column.
    w.number("CODIPR", s.code);
    w.text("NMEIPR", s.name);
    w.end();
  }
  for (const auto& g : in.groups) {
    w.begin();
    w.number("CODIPR", g.code);
    w.text("NMEIPR", g.name);
    w.end();
  }
}

void write_napuprc(DbfWriter& w, const Installation& in) {
  for (const auto& pa : in.napu) {
    w.begin();
    w.text("NAPU_PA", pa);
    w.end();
  }
}

void write_usucfg(DbfWriter& w, const Installation& in) {
  w.begin();
  // The table holds a single record, carrying the installation's lock token.
  w.text("CFG_TOKEN", in.lock_token);
  w.end();
}

void write_prc(DbfWriter& w, const Installation& in) {
  for (const auto& x : in.plan_procedures) {
    w.begin();
    // Only the procedure code is turned into a number; its other code fields stay text.
    w.number("CODPRC", code_number(x.code));
    w.number("DIGPRC", x.dv);
    w.text("NMEPRC", x.name);
    w.number("CODIPR", x.group);
    w.text("CODCPX", x.cpx);
    w.text("CODFNC", x.fnc);
    w.text("CODRUB", x.rub);
    w.text("CODCMD", x.consultation);
    w.end();
  }
}

void write_sbg(DbfWriter& w, const Installation& in) {
  for (const auto& s : in.plan_subgroups) {
    w.begin();
    w.number("CODSBG", s.code);
    w.text("NMESBG", s.name);
    w.end();
  }
}

void write_tbp(DbfWriter& w, const Installation& in) {
  for (const auto& v : in.plan_values) {
    w.begin();
    // The code is turned into a number with the same code_number as in write_prc, so the same code
    // text gives the same CODPRC in both tables.
    w.number("CODPRC", code_number(v.code));
    w.number("VALSA", v.sa);
    w.number("VALSP", v.sp);
    w.number("VALTOT", v.total);
    w.end();
  }
}

void write_sbh(DbfWriter& w, const Installation& in) {
  for (const auto& e : in.equivalences) {
    w.begin();
    // The subgroup is padded to four characters, so 301 becomes " 301"; write_pmd keys its rows
    // the same way.
    w.text("NUMSBG", subgroup_text(e.subgroup));
    w.text("CODCPX", e.cpx);
    w.text("CODHAB", e.habilitation);
    w.text("TIPSBH", e.kind);
    w.end();
  }
}

void write_mtm(DbfWriter& w, const Installation& in) {
  for (const auto& m : in.consultations) {
    w.begin();
    w.text("CODUNI", m.unit);
    w.text("CODCBO", m.cbo);
    w.text("NUMPRC", m.pa);
    w.number("QTDABR", static_cast<double>(m.april));
    w.number("QTDMAI", static_cast<double>(m.may));
    w.number("QTDJUN", static_cast<double>(m.june));
    w.end();
  }
}

void write_pmd(DbfWriter& w, const Installation& in) {
  for (const auto& a : in.averages) {
    w.begin();
    w.text("NUMSBG", subgroup_text(a.subgroup));
    w.text("CODCPX", a.cpx);
    w.number("VALMED", a.value);
    w.number("QTDPRC", static_cast<double>(a.procedures));
    w.end();
  }
}

// No default, so that the compiler names a table added to TableId without a
// writer.
void write_rows(DbfWriter& w, const Installation& in, TableId id) {
  // Each case returns the writer's void call and so ends the function; an id outside the
  // enumerators matches no case and writes no rows.
  switch (id) {
    case TableId::kCtr: return write_ctr(w, in);
    case TableId::kSs: return write_ss(w, in);
    case TableId::kIpu: return write_ipu(w, in);
    case TableId::kPa: return write_pa(w, in);
    case TableId::kVpa: return write_vpa(w, in);
    case TableId::kUps: return write_ups(w, in);
    case TableId::kUpsha: return write_upsha(w, in);
    case TableId::kSrv: return write_srv(w, in);
    case TableId::kEmu: return write_emu(w, in);
    case TableId::kCdn: return write_cdn(w, in);
    case TableId::kCdx: return write_cdx(w, in);
    case TableId::kPaha: return write_paha(w, in);
    case TableId::kPacbo: return write_pacbo(w, in);
    case TableId::kPasrv: return write_pasrv(w, in);
    case TableId::kRub: return write_rub(w, in);
    case TableId::kFnc: return write_fnc(w, in);
    case TableId::kXusamab: return write_xusamab(w, in);
    case TableId::kCadimp: return write_cadimp(w, in);
    case TableId::kPrcfec: return write_prcfec(w, in);
    case TableId::kAdesao: return write_adesao(w, in);
    case TableId::kAtp: return write_atp(w, in);
    case TableId::kCadmun: return write_cadmun(w, in);
    case TableId::kIpr: return write_ipr(w, in);
    case TableId::kNapuprc: return write_napuprc(w, in);
    case TableId::kUsucfg: return write_usucfg(w, in);
    case TableId::kPrc: return write_prc(w, in);
    case TableId::kSbg: return write_sbg(w, in);
    case TableId::kTbp: return write_tbp(w, in);
    case TableId::kSbh: return write_sbh(w, in);
    case TableId::kMtm: return write_mtm(w, in);
    case TableId::kPmd: return write_pmd(w, in);
  }
}

}  // namespace

TableReport write_table(const Installation& in, TableId id, const fs::path& folder, const WriteOptions& opt) {
  // The layout comes from the installation, so the file name, field order and widths follow
  // whatever layout it carries for this table.
  const Layout& l = in.layout_of(id);
  fs::path path = folder / l.file;
  DbfWriter w(path.string(), l, opt.header_date);
  write_rows(w, in, id);
  // finish() must run before the size is read, because fs::file_size reads the file on disk;
  // reading it earlier could leave out what finish() still writes. fs::file_size throws
  // std::filesystem::filesystem_error if the file is absent.
  w.finish();
  return TableReport{l.name, path.string(), w.count(), fs::file_size(path)};
}

WriteReport write_installation(const Installation& in, const fs::path& root, const WriteOptions& opt) {
  auto t0 = std::chrono::steady_clock::now();
  WriteReport rep;
  rep.folder = root / opt.folder;
  std::error_code ec;
  // Creating arquivos also creates the VUR folder above it, and a folder that already exists is
  // not an error. The error_code form turns a failure into a runtime_error that names the path and
  // carries the system's message.
  fs::create_directories(rep.folder / "arquivos", ec);
  if (ec) throw std::runtime_error("cannot create " + (rep.folder / "arquivos").string() + ": " + ec.message());
  // Tables are written one by one, in the order all_tables() gives. If one throws, the tables
  // already written stay on disk and the report is lost with the exception.
  for (TableId id : all_tables()) rep.tables.push_back(write_table(in, id, rep.folder, opt));
  // The time covers folder creation and writing only; build_installation measures generation
  // separately.
  rep.seconds = since(t0);
  return rep;
}

BuildReport build_installation(Scale scale, uint64_t seed, const fs::path& root, const WriteOptions& opt) {
  auto t0 = std::chrono::steady_clock::now();
  // Generation is timed on its own, and the write time ends up in written.seconds, so the two
  // figures can be printed separately.
  Installation in = generate(scale, seed);
  BuildReport rep;
  rep.generate_seconds = since(t0);
  rep.written = write_installation(in, root, opt);
  return rep;
}

}  // namespace install

// bench_table: how fast the table engine is on a programme table of a
// million records (the sixteen fields of the month work tables).
//
//   bench_table [--records N] [--shuffled] [--no-sqlite] [--no-state] [--keep DIR] [--cache-mb MB]
//
// Prints, for one index on "ipu_cmp + ipu_uid + ipu_pa + ipu_tpfin": the
// index build (median of five) beside its floor (reading the table,
// taking the keys out, sorting references, writing the pages: each timed
// alone), seeks by full key, a full scan in index order, 100,000 appends
// with two indexes open, and the peak resident memory of each step.
// Then, on the state installation's s_ipu (every field, the rows in the
// host's order): both of its indexes built one by one and in one pass,
// and sqlite3's CREATE INDEX over the same rows, medians of five and their
// ratio. Figures only: nothing here passes or fails on time.
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "bench/memory.h"
#include "install/builder.h"
#include "install/generate.h"
#include "install/schema.h"
#include "runtime/system/errors.h"
#include "runtime/system/fs.h"
#include "runtime/table/db.h"
#include "runtime/table/dbf_file.h"
#include "runtime/table/key_compare.h"
#include "runtime/table/key_expr.h"
#include "runtime/table/key_sort.h"
#include "runtime/table/ntx_file.h"
#include "runtime/table/page_cache.h"

namespace db = rt::db;
namespace fsys = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

using bench::peak_mb;
using bench::reset_peak;
using bench::rss_mb;

// The rows are a function of their place in key order, so that any key can
// be made again for a seek without keeping a million of them in memory.
struct Rows {
  long count;
  static constexpr int kPerUnit = 3300;
  std::string uid(long i) const { return std::to_string(2000000 + i / kPerUnit); }
  std::string pa(long i) const {
    long j = i % kPerUnit;
    return std::to_string(101010000 + j * 2971 + (j * 7) % 13);
  }
  char tpfin(long i) const { return static_cast<char>('1' + (i % 3)); }
  std::string key(long i) const { return "202304" + uid(i) + pa(i) + tpfin(i); }

  // The record bytes of row i (fields as stored, flag byte left out).
  std::string row(long i) const {
    char qt[9], vu[13], vl[13];
    std::snprintf(vu, sizeof vu, "%12.2f", 1.5 + (i % 1000) / 4.0);
    std::snprintf(qt, sizeof qt, "%8ld", 1 + i % 500);
    std::snprintf(vl, sizeof vl, "%12.2f", (1.5 + (i % 1000) / 4.0) * (1 + i % 500));
    std::string r;
    r += uid(i);                  // IPU_UID C7
    r += "01";                    // IPU_NH C2
    r += "A";                     // IPU_NAPU C1
    r += pa(i);                   // IPU_PA C9
    r += tpfin(i);                // IPU_TPFIN C1
    r += "202304";                // IPU_CMP C6
    r += vu;                      // IPU_VU_O N12.2
    r += qt;                      // IPU_QT_O N8
    r += vl;                      // IPU_VL_O N12.2
    r += "000000";                // IPU_MVM C6
    r += "N";                     // IPU_MABMAG C1
    r += "20230401";              // DATINC D8
    r += "        ";              // DATALT D8
    r += "        ";              // DATEXC D8
    r += "BENCHMARK           ";  // NMEUSU C20
    r += "1.0.0   ";              // VERSAO C8
    return r;
  }
};

// The place in the file of the row that is i-th in key order: the identity,
// or a fixed scattering (a multiplier prime to the count).
struct Placement {
  long count;
  bool shuffled;
  long step() const {
    long s = 7919;
    while (std::gcd(s, count) != 1) ++s;
    return s;
  }
  long row_at(long place) const { return shuffled ? (place * step()) % count : place; }
};

std::vector<db::FieldLayout> fields() {
  return {{"IPU_UID", 'C', 7, 0},   {"IPU_NH", 'C', 2, 0},  {"IPU_NAPU", 'C', 1, 0},   {"IPU_PA", 'C', 9, 0},
          {"IPU_TPFIN", 'C', 1, 0}, {"IPU_CMP", 'C', 6, 0}, {"IPU_VU_O", 'N', 12, 2},  {"IPU_QT_O", 'N', 8, 0},
          {"IPU_VL_O", 'N', 12, 2}, {"IPU_MVM", 'C', 6, 0}, {"IPU_MABMAG", 'C', 1, 0}, {"DATINC", 'D', 8, 0},
          {"DATALT", 'D', 8, 0},    {"DATEXC", 'D', 8, 0},  {"NMEUSU", 'C', 20, 0},    {"VERSAO", 'C', 8, 0}};
}

void print(const char* what, double value, const char* unit, const char* note = "") {
  std::printf("  %-46s %10.3f %-4s %s\n", what, value, unit, note);
  std::fflush(stdout);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

constexpr int kRuns = 5;

template <class F>
double median_of_runs(F&& f) {
  std::vector<double> t;
  for (int r = 0; r < kRuns; ++r) {
    auto s = Clock::now();
    f();
    t.push_back(seconds_since(s));
  }
  return median(t);
}

// The parts an index build cannot go below, each timed alone as the build
// does it: the table read in large runs, the keys taken out of the
// records, the references sorted, the pages written.
struct Floor {
  double read = 0, extract = 0, sort = 0, write = 0;
  double sum() const { return read + extract + sort + write; }
};

Floor index_floor(const std::string& table, const std::string& expression) {
  auto dbf = db::DbfFile::open(table, rt::fs::resolve(table, ".dbf"), false);
  db::KeyExpr key;
  db::KeyExpr::compile(expression, dbf->fields(), &key);
  const uint32_t n = dbf->count();
  const size_t ks = key.size();
  // The bytes the first and last keys share, as the build takes them.
  std::vector<uint8_t> first(ks), last(ks);
  dbf->scan(1, 1, [&](uint32_t, const uint8_t* rec) { key.eval(rec, first.data()); });
  dbf->scan(n, n, [&](uint32_t, const uint8_t* rec) { key.eval(rec, last.data()); });
  db::SplitKeys keys;
  keys.key_size = ks;
  keys.prefix = first.data();
  while (ks > 8 && keys.prefix_size < ks - 8 && first[keys.prefix_size] == last[keys.prefix_size]) ++keys.prefix_size;
  std::vector<db::KeyRef> items(n);
  std::vector<uint8_t> tails(static_cast<size_t>(n) * keys.tail_width() + 1);
  keys.tails = tails.data();
  Floor f;
  uint64_t sink = 0;
  f.read = median_of_runs([&] { dbf->scan(1, n, [&](uint32_t, const uint8_t* rec) { sink += rec[1]; }); });
  const size_t tw = keys.tail_width();
  f.extract = median_of_runs([&] {
                uint8_t k[256];
                dbf->scan(1, n, [&](uint32_t r, const uint8_t* rec) {
                  key.eval(rec, k);
                  sink += db::compare_keys(k, keys.prefix, keys.prefix_size);
                  items[r - 1] = {db::key_head(k + keys.prefix_size, ks - keys.prefix_size), r - 1};
                  if (tw) std::memcpy(tails.data() + static_cast<size_t>(r - 1) * tw, k + keys.prefix_size + 8, tw);
                });
              }) -
              f.read;
  std::vector<db::KeyRef> keep = items;
  std::vector<double> sorts;
  for (int r = 0; r < kRuns; ++r) {
    items = keep;
    auto s = Clock::now();
    db::sort_key_refs(items.data(), n, keys);
    sorts.push_back(seconds_since(s));
  }
  f.sort = median(sorts);
  int err = 0;
  auto out = db::io::open_file("floor.ntx", true, true, &err);
  db::NtxHeader h;
  h.key_size = static_cast<uint16_t>(ks);
  h.expression = key.text();
  f.write = median_of_runs([&] { db::NtxFile::write_new(*out, "floor.ntx", h, items.data(), keys, n); });
  out.reset();
  fsys::remove("floor.ntx");
  if (sink == 42) std::printf(" ");
  return f;
}

// sqlite3's CREATE INDEX, timed by sqlite3 itself, over a table of these
// columns (every field) holding the rows of the CSV file in its order.
double sqlite_create_index(const fsys::path& dir, const std::vector<db::FieldLayout>& fields, const fsys::path& csv,
                           const std::string& columns) {
  fsys::path dbfile = dir / "rows.sqlite";
  fsys::remove(dbfile);
  std::string script = (dir / "rows.sql").string();
  {
    std::ofstream sql(script);
    sql << "PRAGMA journal_mode=OFF;\nPRAGMA synchronous=OFF;\nCREATE TABLE t(";
    for (size_t i = 0; i < fields.size(); ++i)
      sql << (i ? ", " : "") << fields[i].name << (fields[i].type == 'N' ? " REAL" : " TEXT");
    sql << ");\n.mode csv\n.import " << csv.string() << " t\n.timer on\n";
    for (int r = 0; r < kRuns; ++r) sql << "CREATE INDEX i ON t(" << columns << ");\nDROP INDEX i;\n";
  }
  std::string cmd = "sqlite3 " + dbfile.string() + " < " + script + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  char line[512];
  std::vector<double> real;
  bool create = true;  // the timer lines alternate: CREATE, then DROP
  while (std::fgets(line, sizeof line, p)) {
    if (std::strncmp(line, "Run Time: real ", 15) != 0) continue;
    if (create) real.push_back(std::atof(line + 15));
    create = !create;
  }
  pclose(p);
  fsys::remove(dbfile);
  fsys::remove(script);
  return real.empty() ? -1 : median(real);
}

// The state installation's programme table: both of its indexes one by
// one and in one pass (the reorganisation at login does the latter), and
// sqlite3 over the same rows.
void state_comparison(const fsys::path& dir, bool sqlite) {
  const fsys::path folder = dir / "state";
  fsys::create_directories(folder);
  const install::Layout& layout = install::layout(install::TableId::kIpu);
  const std::string table = (folder / layout.file).string();
  {
    install::Installation model = install::generate(install::Scale::kState, 1);
    install::write_table(model, install::TableId::kIpu, folder);
  }
  malloc_trim(0);  // the model's memory, so that the peaks below are the engine's
  std::printf("state programme table (s_ipu): %u rows in the host's order, %zu fields; resident %.1f MB\n",
              db::DbfFile::open("s_ipu", table, false)->count(), layout.fields.size(), rss_mb());
  const char* key1 = "ipu_cmp + ipu_uid + ipu_pa + ipu_tpfin";
  const char* key2 = "ipu_cmp + ipu_pa + ipu_tpfin";
  const std::string ntx1 = (folder / "iniaux01").string(), ntx2 = (folder / "iniaux02").string();
  db::use(table, "IAUX", false);
  double one = median_of_runs([&] { db::index_on(key1, ntx1); });
  double two = median_of_runs([&] { db::index_on(key2, ntx2); });
  reset_peak();
  double both = median_of_runs([&] { db::index_on({{key1, ntx1}, {key2, ntx2}}); });
  const double peak = peak_mb();
  db::close();
  print("index build, iniaux01 (median of 5)", one, "s");
  print("index build, iniaux02 (median of 5)", two, "s");
  print("both indexes in one pass (median of 5)", both, "s", "(the reorganisation's s_ipu part)");
  print("  one pass against one by one", both / (one + two), "x");
  print("  peak resident memory (one pass)", peak, "MB");
  fsys::current_path(folder);
  Floor f = index_floor(layout.file, key1);
  fsys::current_path(dir);
  print("floor of iniaux01: read the table", f.read, "s");
  print("  take the keys out", f.extract, "s");
  print("  sort the references", f.sort, "s");
  print("  write the pages", f.write, "s");
  print("  floor", f.sum(), "s");
  print("  build against floor", one / f.sum(), "x", "(target <= 1.2)");
  if (sqlite) {
    // The same rows, every field, in the file's order.
    fsys::path csv = dir / "rows.csv";
    {
      auto dbf = db::DbfFile::open("s_ipu", table, false);
      std::ofstream out(csv);
      std::string line;
      dbf->scan(1, dbf->count(), [&](uint32_t, const uint8_t* rec) {
        line.clear();
        for (size_t i = 0; i < dbf->fields().size(); ++i) {
          const auto& fd = dbf->fields()[i];
          std::string v(reinterpret_cast<const char*>(rec + fd.offset), fd.len);
          v.erase(v.find_last_not_of(' ') + 1);
          if (fd.type == 'N') v.erase(0, v.find_first_not_of(' '));
          if (i) line += ',';
          line += v;
        }
        line += '\n';
        out << line;
      });
    }
    std::vector<db::FieldLayout> fields(layout.fields.begin(), layout.fields.end());
    double lite = sqlite_create_index(dir, fields, csv, "ipu_cmp, ipu_uid, ipu_pa, ipu_tpfin");
    fsys::remove(csv);
    if (lite >= 0) {
      print("sqlite3 CREATE INDEX, same rows (median of 5)", lite, "s", "(for comparison)");
      print("  sqlite3 against the engine", lite / one, "x");
    } else {
      std::printf("  sqlite3 not available: no comparison\n");
    }
  }
  fsys::remove_all(folder);
}

}  // namespace

int main(int argc, char** argv) {
  long records = 1000000;
  bool shuffled = false, sqlite = true, state = true;
  std::string keep;
  for (int a = 1; a < argc; ++a) {
    std::string arg = argv[a];
    if (arg == "--records" && a + 1 < argc)
      records = std::atol(argv[++a]);
    else if (arg == "--shuffled")
      shuffled = true;
    else if (arg == "--no-sqlite")
      sqlite = false;
    else if (arg == "--no-state")
      state = false;
    else if (arg == "--keep" && a + 1 < argc)
      keep = argv[++a];
    else if (arg == "--cache-mb" && a + 1 < argc)
      rt::db::set_cache_budget(std::atol(argv[++a]) << 20);
    else {
      std::fprintf(
          stderr,
          "usage: bench_table [--records N] [--shuffled] [--no-sqlite] [--no-state] [--keep DIR] [--cache-mb MB]\n");
      return 2;
    }
  }
  rt::set_error_handler([](const rt::ErrorRecord& e) -> rt::ErrorAnswer {
    std::fprintf(stderr, "bench_table: error %d %s %s\n", e.gen_code, e.description.value_or("").c_str(),
                 e.filename.c_str());
    std::exit(1);
  });
  fsys::path dir =
      keep.empty() ? fsys::temp_directory_path() / ("zmab-bench-" + std::to_string(getpid())) : fsys::path(keep);
  fsys::create_directories(dir);
  fsys::current_path(dir);
  Rows rows{records};
  Placement place{records, shuffled};
  std::printf("bench_table: %ld records, %s, in %s; page caches %.0f MB; resident at start %.1f MB\n", records,
              shuffled ? "scattered over the file" : "in key order", dir.c_str(), rt::db::cache_budget() / 1048576.0,
              rss_mb());

  // The table, through the fast append path.
  reset_peak();
  auto t = Clock::now();
  db::create("s_ipu", fields());
  db::use("s_ipu", "IAUX", false);
  for (long p = 0; p < records; ++p) db::append_row(rows.row(place.row_at(p)));
  db::close();
  print("write the table (append_row)", seconds_since(t), "s");
  print("  peak resident memory", peak_mb(), "MB");

  // Index build.
  db::use("s_ipu", "IAUX", false);
  reset_peak();
  double build = median_of_runs([] { db::index_on("ipu_cmp + ipu_uid + ipu_pa + ipu_tpfin", "iniaux01"); });
  print("index build, 23-byte key (median of 5)", build, "s", "(target <= ~0.5 s)");
  print("  peak resident memory (the sort's array)", peak_mb(), "MB");
  db::close();

  // Seeks by full key, shared and locked whole as the system does.
  db::use("s_ipu", "IAUX");
  db::set_index({"iniaux01"});
  db::flock();
  reset_peak();
  std::printf("  (resident before the seeks: %.1f MB)\n", rss_mb());
  const long seeks = std::min<long>(records, 1000000);
  std::vector<std::string> keys;
  keys.reserve(10000);
  for (int pass = 0; pass < 2; ++pass) {
    std::mt19937 pick(1);  // the same keys in both passes
    long found = 0;
    double spent = 0;
    // Keys are made in batches outside the timing.
    for (long b = 0; b < seeks; b += 10000) {
      keys.clear();
      for (long k = b; k < std::min(seeks, b + 10000); ++k)
        keys.push_back(rows.key(static_cast<long>(pick() % records)));
      auto s = Clock::now();
      for (const auto& k : keys) found += db::seek(k);
      spent += seconds_since(s);
    }
    if (found != seeks) std::printf("  (only %ld of %ld keys found!)\n", found, seeks);
    print(pass == 0 ? "seek by full key, first pass" : "seek by full key, cached", spent / seeks * 1e6, "us",
          pass == 0 ? "" : "(target < 1.5 us)");
  }
  std::vector<std::string>().swap(keys);

  // Full scan in index order.
  for (int pass = 0; pass < 2; ++pass) {
    t = Clock::now();
    long n = 0;
    double qt = 0;
    for (db::go_top(); !db::eof(); db::skip()) {
      qt += db::num("IPU_QT_O");
      ++n;
    }
    print(pass == 0 ? "full scan in index order, first pass" : "full scan in index order", seconds_since(t), "s",
          pass == 0 ? "" : "(target < 0.3 s)");
    if (n != records) std::printf("  (scan saw %ld records!)\n", n);
    (void)qt;
  }
  print("  peak resident memory (seeks and scans)", peak_mb(), "MB");
  print("  page caches in use", rt::db::cache_bytes_in_use() / 1048576.0, "MB");
  db::unlock();
  db::close();

  // A second index, then 100,000 appends with both open.
  db::use("s_ipu", "IAUX", false);
  t = Clock::now();
  db::index_on("ipu_pa", "iniaux02");
  print("index build, 9-byte key (second index)", seconds_since(t), "s");
  db::close();
  db::use("s_ipu", "IAUX");
  db::set_index({"iniaux01", "iniaux02"});
  db::flock();
  reset_peak();
  std::mt19937 rng(2);
  const long appends = 100000;
  t = Clock::now();
  for (long a = 0; a < appends; ++a) {
    long i = static_cast<long>(rng() % records);
    db::append_blank();
    db::put_str("IPU_UID", rows.uid(i));
    db::put_str("IPU_NH", "02");
    db::put_str("IPU_PA", std::to_string(101010000 + rng() % 9000000));
    db::put_str("IPU_TPFIN", "4");
    db::put_str("IPU_CMP", "202304");
    db::put_num("IPU_VU_O", 12.5);
    db::put_num("IPU_QT_O", 3);
    db::put_num("IPU_VL_O", 37.5);
    db::put_str("IPU_MVM", "000000");
    db::put_str("IPU_MABMAG", "N");
    db::put_date("DATINC", rt::Date::from_ymd(2023, 4, 20));
    db::put_str("NMEUSU", "BENCHMARK");
    db::put_str("VERSAO", "1.0.0");
  }
  db::unlock();  // writes everything held back
  print("append 100,000 records, two indexes open", seconds_since(t), "s", "(target < 1 s)");
  print("  peak resident memory (appends)", peak_mb(), "MB");
  db::close();

  // The indexes after the appends: every order walks every record in order.
  db::use("s_ipu", "IAUX", false);
  db::set_index({"iniaux01", "iniaux02"});
  bool valid = true;
  for (int order = 1; order <= 2; ++order) {
    db::set_order(order);
    long n = 0;
    std::string prev;
    for (db::go_top(); !db::eof(); db::skip()) {
      std::string k = order == 1 ? db::str("IPU_CMP") + db::str("IPU_UID") + db::str("IPU_PA") + db::str("IPU_TPFIN")
                                 : db::str("IPU_PA");
      if (k < prev) valid = false;
      prev = std::move(k);
      ++n;
    }
    if (n != records + appends) valid = false;
  }
  std::printf("  indexes after the appends: %s\n", valid ? "valid (every record once, in key order)" : "NOT VALID");
  db::close();
  if (state) state_comparison(dir, sqlite);
  if (keep.empty()) {
    fsys::current_path(fsys::temp_directory_path());
    fsys::remove_all(dir);
  }
  return valid ? 0 : 1;
}

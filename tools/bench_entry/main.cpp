// bench_entry: what a user waits for on the demo and the state
// installations: the reorganisation at login (every index built), loading
// the busiest unit (scratch programme, grid, silent panel), saving one
// item, the F5 to F8 lists and the export, each with the peak resident
// memory of the process while it ran, as one table per installation.
//
//   bench_entry [demo|state ...]      (default: both)
//
// Figures only; nothing is asserted.
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/memory.h"
#include "data/catalog.h"
#include "data/table_layouts.h"
#include "entry/entry.h"
#include "base/grid.h"
#include "export/export.h"
#include "install/builder.h"
#include "install/generate.h"
#include "runtime/console/console.h"
#include "runtime/forms/form.h"
#include "runtime/keyboard/keyboard.h"
#include "runtime/system/errors.h"
#include "runtime/system/fs.h"
#include "runtime/table/db.h"
#include "runtime/terminal/memory_display.h"
#include "runtime/text/strings.h"
#include "base/run_state.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

using bench::peak_mb;
using bench::reset_peak;

// The figures of one installation, printed together at the end.
struct Figures {
  struct Row {
    std::string what;
    double ms, peak_mb;
  };
  std::vector<Row> rows;
  Clock::time_point t0;
  void start() {
    reset_peak();
    t0 = Clock::now();
  }
  void stop(std::string what) { rows.push_back({std::move(what), ms_since(t0), peak_mb()}); }
  void print(const char* title) const {
    std::printf("  %-58s %10s %10s\n", title, "ms", "peak MB");
    for (const auto& r : rows) std::printf("  %-58s %10.1f %10.1f\n", r.what.c_str(), r.ms, r.peak_mb);
  }
};

// Keys never come: every wait the benchmark causes is answered from the
// type-ahead buffer, or with this key (Esc; Enter for the export's closing
// message).
class NoKeys : public rt::kb::KeySource {
 public:
  int read_key(double) override { return key; }
  int key = rt::kb::kEsc;
};
NoKeys g_keys;

void bench_installation(install::Scale scale) {
  namespace sfs = std::filesystem;
  const sfs::path root = sfs::temp_directory_path() / ("zmab-bench-" + std::string(install::scale_name(scale)));
  sfs::remove_all(root);
  // The installation, and what the steps need of it; the model's memory
  // then goes back, so that the peaks below are the program's.
  std::string busiest, competence, condic, code;
  int busiest_rows = 0;
  {
    auto t0 = Clock::now();
    install::Installation model = install::generate(scale, 1);
    install::write_installation(model, root);
    std::printf("%s installation: %zu units, %zu procedures, %zu programme rows, written in %.0f ms\n",
                install::scale_name(scale), model.units.size(), model.procedures.size(), model.programme.size(),
                ms_since(t0));
    // The unit with the most host rows of the competence.
    std::map<std::string, int> rows;
    for (const auto& r : model.programme)
      if (r.cmp == model.competence) ++rows[r.uid];
    for (const auto& [u, n] : rows)
      if (busiest.empty() || n > rows[busiest]) busiest = u;
    busiest_rows = rows[busiest];
    competence = model.competence;
    condic = model.host.condic;
    for (const auto& p : model.procedures)
      if (p.cmp == model.competence && p.id.substr(6, 3) != "000") {
        code = p.id + p.dv;
        break;
      }
  }
  malloc_trim(0);

  sfs::current_path(root / "VUR");
  rt::fs::set_drive_root(root.string());
  zmab::reset_run();
  zmab::RunState& w = zmab::run();
  w.WDATREF = competence;
  w.WMESANO = w.WDATREF.substr(4, 2) + w.WDATREF.substr(2, 2);
  w.WANO = w.WDATREF.substr(2, 2);
  w.WCODGST = condic;
  w.WNMEUSU = rt::pad_right("BENCH", 15);
  for (const char* t : {"MAB", "FEC", "TOT"}) rt::db::create(t + w.WMESANO, zmab::month_table_fields());
  rt::db::create("KELTIPU", zmab::programme_row_fields());
  rt::db::create("MUNIPU", zmab::programme_row_fields());
  rt::db::select(1);
  rt::db::use("xusamab", "", false);
  rt::db::copy_to("usamab");
  rt::db::close_all();

  Figures fig;
  // The reorganisation at login, five times: the median, and the largest
  // peak of memory.
  {
    std::vector<double> times;
    double peak = 0;
    for (int run = 0; run < 5; ++run) {
      fig.start();
      zmab::ABREARQ(" ", 1);
      rt::db::close_all();
      fig.stop("");
      times.push_back(fig.rows.back().ms);
      peak = std::max(peak, fig.rows.back().peak_mb);
      fig.rows.pop_back();
    }
    std::sort(times.begin(), times.end());
    fig.rows.push_back({"login reorganisation, every index built (median of 5)", times[2], peak});
  }

  zmab::open_entry_tables(false);
  zmab::run().WTIPDIG = "MAB";
  zmab::grid().WCODUNI = busiest;
  fig.start();
  int loaded = zmab::load_unit(false);
  fig.stop("load of unit " + busiest + " (" + std::to_string(busiest_rows) + " host rows, " + std::to_string(loaded) +
           " grid rows)");

  // One item saved (with the silent panel refresh) through the quantity
  // cell's valid-condition, as the grid does it.
  zmab::Grid& g = zmab::grid();
  g.VCODPA[1] = code;
  g.VQTDPRG[1] = 12;
  rt::forms::get(8, 17, "VQTDPRG[1]", &g.VQTDPRG[1], "@EK 999,999", [] { return zmab::HFGETZER(); });
  rt::kb::keyboard("\r");
  fig.start();
  rt::forms::read();
  fig.stop("one item saved with the panel refresh");

  for (auto [name, fn] : {std::pair{"F5 (unit's rows)", &zmab::FTOTPRC}, std::pair{"F6 (unit by subgroup)", &zmab::FTOTGRP},
                          std::pair{"F7 (municipality by procedure)", &zmab::FMUNPRC},
                          std::pair{"F8 (municipality by subgroup)", &zmab::FMUNGRP}}) {
    rt::kb::keyboard(std::string(1, static_cast<char>(rt::kb::kEsc)));
    fig.start();
    fn();
    fig.stop(std::string(name) + " list");
  }
  rt::db::close_all();

  // Last: the export replaces the host's programme table.
  g_keys.key = rt::kb::kEnter;
  fig.start();
  zmab::EXPVUR();
  fig.stop("export of the competence to the host");
  g_keys.key = rt::kb::kEsc;
  fig.print((std::string(install::scale_name(scale)) + " installation").c_str());
  rt::db::close_all();
  sfs::current_path(sfs::temp_directory_path());
  sfs::remove_all(root);
}

}  // namespace

int main(int argc, char** argv) {
  rt::term::MemoryDisplay display;
  rt::con::set_display(&display);
  rt::kb::set_source(&g_keys);
  rt::set_error_handler([](const rt::ErrorRecord& e) -> rt::ErrorAnswer {
    std::fprintf(stderr, "run-time error %d %s %s\n", e.gen_code, e.filename.c_str(), e.operation.c_str());
    return {rt::ErrorAction::Fail, 0};
  });
  std::vector<install::Scale> scales;
  for (int i = 1; i < argc; ++i)
    if (auto s = install::parse_scale(argv[i])) scales.push_back(*s);
  if (scales.empty()) scales = {install::Scale::kDemo, install::Scale::kState};
  for (auto s : scales) bench_installation(s);
  return 0;
}

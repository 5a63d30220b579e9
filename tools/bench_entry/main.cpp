// bench_entry: what a user waits for on the demo and the state
// installations: the reorganisation at login (every index built), loading
// the busiest unit, another busy one and the busiest again (scratch
// programme, grid, silent panel: the run's first load reads the host
// programme of the competence, a later one what its unit touches), saving
// one item, the F5 to F8 lists and the export, each with the peak resident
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

#include "base/grid.h"
#include "base/run_state.h"
#include "bench/bench_run.h"
#include "bench/memory.h"
#include "data/catalog.h"
#include "entry/entry.h"
#include "export/export.h"
#include "install/generate.h"
#include "runtime/console/console.h"
#include "runtime/forms/form.h"
#include "runtime/keyboard/keyboard.h"
#include "runtime/system/errors.h"
#include "runtime/table/db.h"
#include "runtime/terminal/memory_display.h"
#include "runtime/text/strings.h"

namespace {

using Clock = std::chrono::steady_clock;
using bench::ms_since;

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
    int width = 58;
    for (const auto& r : rows) width = std::max(width, static_cast<int>(r.what.size()));
    std::printf("  %-*s %10s %10s\n", width, title, "ms", "peak MB");
    for (const auto& r : rows) std::printf("  %-*s %10.1f %10.1f\n", width, r.what.c_str(), r.ms, r.peak_mb);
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
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("zmab-bench-" + std::string(install::scale_name(scale)));
  // The installation, and what the steps need of it; the model's memory
  // then goes back, so that the peaks below are the program's.
  std::string busiest, next, code;
  std::map<std::string, int> rows;
  {
    const install::Installation model = bench::start_run(scale, root);
    // The two units with the most host rows of the competence.
    for (const auto& r : model.programme)
      if (r.cmp == model.competence) ++rows[r.uid];
    for (const auto& [u, n] : rows) {
      if (busiest.empty() || n > rows[busiest]) {
        next = busiest;
        busiest = u;
      } else if (next.empty() || n > rows[next]) {
        next = u;
      }
    }
    for (const auto& p : model.procedures)
      if (p.cmp == model.competence && p.id.substr(6, 3) != "000") {
        code = p.id + p.dv;
        break;
      }
  }
  malloc_trim(0);
  // The host programme as a user finds it: written well before the run.
  // (Written just now, the loads would read it again while its time is
  // within the file system's step.)
  {
    const std::filesystem::path host = root / "VUR" / "S_IPU.DBF";
    std::error_code ec;
    std::filesystem::last_write_time(host, std::filesystem::last_write_time(host, ec) - std::chrono::hours(24), ec);
    if (ec) std::printf("  (the host programme's time could not be set back: %s)\n", ec.message().c_str());
  }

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
  // The first load of the run reads the host programme of the competence;
  // the loads after it sum again only what their unit touches.
  for (const auto& [unit, when] : {std::pair{busiest, "first of the run"}, std::pair{next, "host sums kept"},
                                   std::pair{busiest, "host sums kept"}}) {
    if (unit.empty()) continue;
    // The grid left: the scratch programme closes, as the screen does it.
    if (rt::db::area_of("IPU") != 0) {
      rt::db::select("IPU");
      rt::db::close();
    }
    zmab::grid().WCODUNI = unit;
    fig.start();
    const int loaded = zmab::load_unit(false);
    fig.stop("load of unit " + unit + " (" + std::to_string(rows[unit]) + " host rows, " + std::to_string(loaded) +
             " grid rows), " + when);
  }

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

  for (auto [name, fn] :
       {std::pair{"F5 (unit's rows)", &zmab::FTOTPRC}, std::pair{"F6 (unit by subgroup)", &zmab::FTOTGRP},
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
  bench::end_run(root);
}

}  // namespace

int main(int argc, char** argv) {
  rt::term::MemoryDisplay display;
  rt::con::set_display(&display);
  rt::kb::set_source(&g_keys);
  bench::print_errors();
  for (auto s : bench::scales(argc, argv, {install::Scale::kDemo, install::Scale::kState})) bench_installation(s);
  return 0;
}

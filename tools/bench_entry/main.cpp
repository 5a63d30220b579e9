// bench_entry: how long the programme entry takes on the demo and the state
// installations: loading the busiest unit (scratch programme, grid, silent
// panel), saving one item, and the F5 and F7 lists.
//
//   bench_entry [demo|state ...]      (default: both)
//
// Figures only; nothing is asserted.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "bench/bench_run.h"
#include "data/catalog.h"
#include "entry/entry.h"
#include "entry/grid.h"
#include "install/generate.h"
#include "runtime/console/console.h"
#include "runtime/forms/form.h"
#include "runtime/keyboard/keyboard.h"
#include "runtime/table/db.h"
#include "runtime/terminal/memory_display.h"
#include "shell/state.h"

namespace {

using Clock = std::chrono::steady_clock;
using bench::ms_since;

// Keys never come: every wait the benchmark causes is answered from the
// type-ahead buffer.
class NoKeys : public rt::kb::KeySource {
 public:
  int read_key(double) override { return rt::kb::kEsc; }
};

void measure(install::Scale scale) {
  namespace sfs = std::filesystem;
  const sfs::path root = sfs::temp_directory_path() / ("zmab-bench-" + std::string(install::scale_name(scale)));
  const install::Installation model = bench::start_run(scale, root);

  // The unit with the most host rows of the competence.
  std::map<std::string, int> rows;
  for (const auto& r : model.programme)
    if (r.cmp == model.competence) ++rows[r.uid];
  std::string busiest;
  for (const auto& [u, n] : rows)
    if (busiest.empty() || n > rows[busiest]) busiest = u;

  auto t0 = Clock::now();
  zmab::ABREARQ(" ", 1);
  std::printf("  reorganisation of every table (all indexes built): %.0f ms\n", ms_since(t0));
  rt::db::close_all();

  zmab::open_entry_tables(false);
  zmab::run().WTIPDIG = "MAB";
  zmab::grid().WCODUNI = busiest;
  t0 = Clock::now();
  int loaded = zmab::load_unit(false);
  std::printf("  load of unit %s (%d host rows of the competence, %d grid rows): %.1f ms\n", busiest.c_str(),
              rows[busiest], loaded, ms_since(t0));

  // One item saved (with the silent panel refresh) through the quantity
  // cell's valid-condition, as the grid does it.
  zmab::Grid& g = zmab::grid();
  std::string code;
  for (const auto& p : model.procedures)
    if (p.cmp == model.competence && p.id.substr(6, 3) != "000") {
      code = p.id + p.dv;
      break;
    }
  g.VCODPA[1] = code;
  g.VQTDPRG[1] = 12;
  rt::forms::get(8, 17, "VQTDPRG[1]", &g.VQTDPRG[1], "@EK 999,999", [] { return zmab::HFGETZER(); });
  rt::kb::keyboard("\r");
  t0 = Clock::now();
  rt::forms::read();
  std::printf("  one item saved with the panel refresh: %.1f ms\n", ms_since(t0));

  for (auto [name, fn] : {std::pair{"F5 (unit's rows)", &zmab::FTOTPRC}, std::pair{"F6 (unit by subgroup)", &zmab::FTOTGRP},
                          std::pair{"F7 (municipality by procedure)", &zmab::FMUNPRC},
                          std::pair{"F8 (municipality by subgroup)", &zmab::FMUNGRP}}) {
    rt::kb::keyboard(std::string(1, static_cast<char>(rt::kb::kEsc)));
    t0 = Clock::now();
    fn();
    std::printf("  %s list: %.1f ms\n", name, ms_since(t0));
  }
  bench::end_run(root);
}

}  // namespace

int main(int argc, char** argv) {
  rt::term::MemoryDisplay display;
  NoKeys keys;
  rt::con::set_display(&display);
  rt::kb::set_source(&keys);
  bench::print_errors();
  for (auto s : bench::scales(argc, argv, {install::Scale::kDemo, install::Scale::kState})) measure(s);
  return 0;
}

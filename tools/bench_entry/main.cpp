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

#include "data/catalog.h"
#include "data/table_layouts.h"
#include "entry/entry.h"
#include "base/grid.h"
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

// Keys never come: every wait the benchmark causes is answered from the
// type-ahead buffer.
class NoKeys : public rt::kb::KeySource {
 public:
  int read_key(double) override { return rt::kb::kEsc; }
};

void bench(install::Scale scale) {
  namespace sfs = std::filesystem;
  const sfs::path root = sfs::temp_directory_path() / ("zmab-bench-" + std::string(install::scale_name(scale)));
  sfs::remove_all(root);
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
  std::string busiest;
  for (const auto& [u, n] : rows)
    if (busiest.empty() || n > rows[busiest]) busiest = u;

  sfs::current_path(root / "VUR");
  rt::fs::set_drive_root(root.string());
  zmab::reset_run();
  zmab::RunState& w = zmab::run();
  w.WDATREF = model.competence;
  w.WMESANO = w.WDATREF.substr(4, 2) + w.WDATREF.substr(2, 2);
  w.WANO = w.WDATREF.substr(2, 2);
  w.WCODGST = model.host.condic;
  w.WNMEUSU = rt::pad_right("BENCH", 15);
  for (const char* t : {"MAB", "FEC", "TOT"}) rt::db::create(t + w.WMESANO, zmab::month_table_fields());
  rt::db::create("KELTIPU", zmab::programme_row_fields());
  rt::db::create("MUNIPU", zmab::programme_row_fields());
  rt::db::select(1);
  rt::db::use("xusamab", "", false);
  rt::db::copy_to("usamab");
  rt::db::close_all();

  t0 = Clock::now();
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
  rt::db::close_all();
  sfs::current_path(sfs::temp_directory_path());
  sfs::remove_all(root);
}

}  // namespace

int main(int argc, char** argv) {
  rt::term::MemoryDisplay display;
  NoKeys keys;
  rt::con::set_display(&display);
  rt::kb::set_source(&keys);
  rt::set_error_handler([](const rt::ErrorRecord& e) -> rt::ErrorAnswer {
    std::fprintf(stderr, "run-time error %d %s %s\n", e.gen_code, e.filename.c_str(), e.operation.c_str());
    return {rt::ErrorAction::Fail, 0};
  });
  std::vector<install::Scale> scales;
  for (int i = 1; i < argc; ++i)
    if (auto s = install::parse_scale(argv[i])) scales.push_back(*s);
  if (scales.empty()) scales = {install::Scale::kDemo, install::Scale::kState};
  for (auto s : scales) bench(s);
  return 0;
}

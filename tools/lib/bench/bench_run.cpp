/*
 * Prepares and clears the benchmark runs. start_run generates an installation, writes it under
 * root, makes root/VUR the working directory and sets the run state from the model before the work
 * starts; end_run closes every table and deletes root afterwards. scales picks the installation
 * sizes from the arguments, and print_errors reports run-time errors without ending the process.
 */
#include "bench/bench_run.h"

#include <chrono>
#include <cstdio>
#include <string>

#include "base/run_state.h"
#include "data/table_layouts.h"
#include "install/builder.h"
#include "runtime/system/errors.h"
#include "runtime/system/fs.h"
#include "runtime/table/db.h"
#include "runtime/text/strings.h"

namespace bench {

namespace sfs = std::filesystem;

double ms_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Whatever an earlier run left in root is removed first.
install::Installation start_run(install::Scale scale, const sfs::path& root) {
  sfs::remove_all(root);
  auto t0 = std::chrono::steady_clock::now();
  install::Installation model = install::generate(scale, 1);
  install::write_installation(model, root);
  std::printf("%s installation: %zu units, %zu procedures, %zu programme rows, written in %.0f ms\n",
              install::scale_name(scale), model.units.size(), model.procedures.size(), model.programme.size(),
              ms_since(t0));

  sfs::current_path(root / "VUR");
  rt::fs::set_drive_root(root.string());
  zmab::reset_run();
  zmab::RunState& w = zmab::run();
  w.WDATREF = model.competence;
  // With a competence of "202304", WMESANO is "04" + "23" = "0423" and WANO is "23", so the month
  // tables become MAB0423, FEC0423 and TOT0423.
  w.WMESANO = w.WDATREF.substr(4, 2) + w.WDATREF.substr(2, 2);
  w.WANO = w.WDATREF.substr(2, 2);
  w.WCODGST = model.host.condic;
  w.WMNIVACE = 1;
  w.WNMEUSU = rt::pad_right("BENCH", 15);
  for (const char* t : {"MAB", "FEC", "TOT"}) rt::db::create(t + w.WMESANO, zmab::month_table_fields());
  rt::db::create("KELTIPU", zmab::programme_row_fields());
  rt::db::create("MUNIPU", zmab::programme_row_fields());
  rt::db::select(1);
  rt::db::use("xusamab", "", false);
  rt::db::copy_to("usamab");
  rt::db::close_all();
  return model;
}

std::vector<install::Scale> scales(int argc, char** argv, std::vector<install::Scale> otherwise) {
  std::vector<install::Scale> named;
  for (int i = 1; i < argc; ++i)
    if (auto s = install::parse_scale(argv[i])) named.push_back(*s);
  return named.empty() ? otherwise : named;
}

void print_errors() {
  rt::set_error_handler([](const rt::ErrorRecord& e) -> rt::ErrorAnswer {
    std::fprintf(stderr, "run-time error %d %s %s\n", e.gen_code, e.filename.c_str(), e.operation.c_str());
    return {rt::ErrorAction::Fail, 0};
  });
}

void end_run(const sfs::path& root) {
  rt::db::close_all();
  // start_run left root/VUR as the working directory, so it is changed before root is removed.
  sfs::current_path(sfs::temp_directory_path());
  sfs::remove_all(root);
}

}  // namespace bench

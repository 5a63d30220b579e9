// bench_work: the long work of the program, what the screen shows while it
// runs, and what keeping the screen shown costs.
//
//   bench_work [demo|state ...]      (default: state)
//
// For the reorganisation of every table, report 200 of every unit (to the
// printer port) and the export: how long each takes, its peak resident
// memory, how many times the screen reached the terminal while the program
// worked, and the longest stretch without. Then the price of the checks that
// keep the screen shown, with nothing new to show: a table operation, a
// console write that changes nothing, a call of the progress box. Figures
// only; nothing is asserted.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "base/dialogs.h"
#include "base/run_state.h"
#include "bench/bench_run.h"
#include "bench/memory.h"
#include "data/catalog.h"
#include "export/export.h"
#include "install/generate.h"
#include "reports/reports.h"
#include "runtime/console/console.h"
#include "runtime/keyboard/keyboard.h"
#include "runtime/printer/printer.h"
#include "runtime/system/busy.h"
#include "runtime/table/db.h"
#include "runtime/terminal/memory_display.h"

namespace {

namespace sfs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Every wait the work leaves to the user gets Enter (the export's
// messages); a wait that Enter does not end stops the benchmark.
class EnterKeys : public rt::kb::KeySource {
 public:
  int read_key(double) override {
    if (++waits_ > 100) {
      std::fprintf(stderr, "the work waits for a key Enter does not give:\n%s", rt::con::dump().c_str());
      std::exit(1);
    }
    return rt::kb::kEnter;
  }

 private:
  int waits_ = 0;
};

rt::term::MemoryDisplay g_display;

// Runs one piece of work and tells how the screen kept up with it.
template <class F>
void timed(const char* what, F&& work) {
  int busy = 0;
  double longest = 0;
  g_display.on_present = [&] {
    longest = std::max(longest, rt::con::unshown_age());
    busy += g_display.shown.back().busy ? 1 : 0;
  };
  bench::reset_peak();
  auto t0 = Clock::now();
  const std::clock_t c0 = std::clock();
  work();
  const double ms = bench::ms_since(t0);
  const double peak = bench::peak_mb();
  const double cpu = 1000.0 * static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC;
  // What is still waiting when the work is done counts too.
  longest = std::max(longest, rt::con::unshown_age());
  g_display.on_present = nullptr;
  std::printf(
      "  %s: %.0f ms (%.0f ms of processor), peak %.1f MB resident; the screen shown %d times while it worked, a "
      "change waited at most %.0f ms\n",
      what, ms, cpu, peak, busy, longest * 1000.0);
}

// Nanoseconds a call of `fn`, over n calls.
template <class F>
double ns_per_call(long n, F&& fn) {
  auto t0 = Clock::now();
  for (long i = 0; i < n; ++i) fn();
  return bench::ms_since(t0) * 1e6 / static_cast<double>(n);
}

void measure(install::Scale scale) {
  const sfs::path root = sfs::temp_directory_path() / ("zmab-bench-work-" + std::string(install::scale_name(scale)));
  bench::start_run(scale, root);
  rt::prn::set_lpt1((root / "lpt1.prn").string());

  timed("reorganisation of every table (all indexes built)", [] {
    zmab::ABREARQ(" ", 1);
    rt::db::close_all();
  });
  timed("report 200 of every unit, to the printer", [] {
    zmab::run().WMOSTRA = 0;
    rt::kb::keyboard("999999I");
    zmab::REL200("200");
  });
  std::printf("    (%.1f MB printed)\n", static_cast<double>(sfs::file_size(root / "lpt1.prn")) / 1e6);
  timed("export (merge, rebuild, replacement, reorganisation)", [] { zmab::EXPVUR(); });

  // With nothing new to show: the listener's check as the table engine
  // makes it, and the console writes of the progress box.
  rt::con::flush();
  zmab::ABREARQ("IAUX", 0);
  const long rows = rt::db::reccount();
  double skip[2] = {1e9, 1e9};
  for (int round = 0; round < 6; ++round) {
    const bool alone = round % 2;
    rt::con::set_display(alone ? nullptr : &g_display);
    rt::db::go_top();
    skip[alone] = std::min(skip[alone], ns_per_call(rows - 1, [] { rt::db::skip(1); }));
  }
  rt::con::set_display(&g_display);
  rt::db::close_all();
  std::printf("  a skip over s_ipu (%ld rows), best of three: %.1f ns, %.1f ns with nobody keeping the screen\n", rows,
              skip[0], skip[1]);
  rt::con::flush();
  std::printf("  the check alone, nothing to show: %.2f ns a call\n", ns_per_call(100'000'000, [] { rt::busy(); }));
  zmab::run().WMOSTRA = 1;
  std::printf("  the progress box, 290 calls a cycle: %.1f ns a call\n",
              ns_per_call(29'000'000, [] { zmab::PROCESSA(); }));
  const std::string box = rt::con::row_text(35).substr(36, 7);
  std::printf("  a console write that changes nothing: %.1f ns\n",
              ns_per_call(10'000'000, [&] { rt::con::say(35, 36, box); }));
  bench::end_run(root);
}

}  // namespace

int main(int argc, char** argv) {
  EnterKeys keys;
  rt::con::set_display(&g_display);
  rt::kb::set_source(&keys);
  bench::print_errors();
  for (auto s : bench::scales(argc, argv, {install::Scale::kState})) measure(s);
  return 0;
}

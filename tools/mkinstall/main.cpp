// mkinstall: write an installation folder VUR at a scale.
//
//   mkinstall --scale demo|test|state [--seed N] [--force] DIR
//
// Writes DIR/VUR (and DIR/VUR/arquivos); refuses to touch an existing
// DIR/VUR unless --force is given, which removes it first.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "install/builder.h"

namespace {

// Prints the reason when one is given, then the usage line. It returns 2, the status for a bad
// command line, and the --help branch turns that into 0.
int usage(const char* why) {
  if (why) std::fprintf(stderr, "mkinstall: %s\n", why);
  std::fprintf(stderr, "usage: mkinstall --scale demo|test|state [--seed N] [--force] DIR\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  std::optional<install::Scale> scale;
  uint64_t seed = 1;
  bool force = false;
  std::string dir;
  // Both "--scale X" and "--scale=X" are accepted. A --scale or --seed given last, with no value
  // after it, falls through to the unknown-option branch.
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--scale" && i + 1 < argc) {
      scale = install::parse_scale(argv[++i]);
      if (!scale) return usage("unknown scale");
    } else if (a.starts_with("--scale=")) {
      scale = install::parse_scale(a.substr(8));
      if (!scale) return usage("unknown scale");
    } else if (a == "--seed" && i + 1 < argc) {
      char* end = nullptr;
      // Parses in base 10. Any character left after the digits, as in 12x, makes the seed invalid.
      seed = std::strtoull(argv[++i], &end, 10);
      if (!end || *end) return usage("the seed is a whole number");
    } else if (a == "--force") {
      force = true;
    } else if (a == "-h" || a == "--help") {
      return usage(nullptr), 0;
    } else if (!a.empty() && a[0] == '-') {
      // Any other argument starting with '-' is refused, so the folder name cannot begin with a
      // dash.
      return usage("unknown option");
    } else if (dir.empty()) {
      dir = a;
    } else {
      return usage("one folder only");
    }
  }
  if (!scale) return usage("--scale is required");
  if (dir.empty()) return usage("the folder is required");

  // Only DIR/VUR is checked and removed, while build_installation is given DIR itself.
  fs::path target = fs::path(dir) / "VUR";
  std::error_code ec;
  // The error_code overload returns false when the check itself fails, so an unreadable path is
  // treated as absent.
  if (fs::exists(target, ec)) {
    if (!force) {
      std::fprintf(stderr, "mkinstall: %s exists (use --force to replace it)\n", target.c_str());
      return 1;
    }
    fs::remove_all(target, ec);
    if (ec) {
      std::fprintf(stderr, "mkinstall: cannot remove %s: %s\n", target.c_str(), ec.message().c_str());
      return 1;
    }
  }

  // Any exception thrown while building ends the run with status 1 and prints its message.
  try {
    auto t0 = std::chrono::steady_clock::now();
    install::BuildReport rep = install::build_installation(*scale, seed, dir);
    // This total is measured here around the whole build call, apart from the generate and write
    // times the report carries.
    double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    uint64_t bytes = 0;
    std::printf("%s installation (seed %llu) in %s\n", install::scale_name(*scale),
                static_cast<unsigned long long>(seed), rep.written.folder.c_str());
    for (const auto& t : rep.written.tables) {
      std::printf("  %-10s %9ld records %12llu bytes\n", t.name.c_str(), t.records,
                  static_cast<unsigned long long>(t.bytes));
      // Bytes are summed over the listed tables only and printed in MB of 1e6 bytes.
      bytes += t.bytes;
    }
    std::printf("  arquivos/\n");
    std::printf("%zu tables, %.1f MB; generated in %.2f s, written in %.2f s, %.2f s in all\n",
                rep.written.tables.size(), static_cast<double>(bytes) / 1e6, rep.generate_seconds, rep.written.seconds,
                total);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mkinstall: %s\n", e.what());
    return 1;
  }
  return 0;
}

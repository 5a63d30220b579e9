/*
 * Reads resident-memory lines of /proc/self/status and turns their kB figures into MB; an absent
 * line or an unreadable file yields 0.
 */
#include "bench/memory.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace bench {
namespace {

double status_mb(const char* field) {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind(field, 0) == 0) return std::atof(line.c_str() + std::string(field).size()) / 1024.0;
  return 0;
}

}  // namespace

double rss_mb() { return status_mb("VmRSS:"); }
double peak_mb() { return status_mb("VmHWM:"); }

void reset_peak() {
  std::ofstream f("/proc/self/clear_refs");
  f << "5";
}

}  // namespace bench

// The process's resident memory, for the benchmarks' figures (Linux).
#pragma once

namespace bench {

// Resident memory now, in MB (VmRSS).
double rss_mb();
// Peak resident memory since the last reset_peak(), in MB (VmHWM, which
// clear_refs resets to what is resident now).
double peak_mb();
void reset_peak();

}  // namespace bench

// What the benchmarks of the system share: an installation of a scale
// written into a temporary folder, and a run started in it as the start-up
// leaves it (the competence of the run, the users table, the month work
// tables and scratch tables empty). Figures only; nothing is asserted.
#pragma once

#include <chrono>
#include <filesystem>
#include <vector>

#include "install/generate.h"
#include "install/model.h"

namespace bench {

// Writes the installation of `scale` (seed 1), prints what it holds and how
// long it took, makes its VUR folder the current folder and starts the run
// there.
install::Installation start_run(install::Scale scale, const std::filesystem::path& root);

// Closes every table, leaves the folder and removes it.
void end_run(const std::filesystem::path& root);

// Milliseconds on the steady clock since `t0`.
double ms_since(std::chrono::steady_clock::time_point t0);

// The scales named on the command line, or `otherwise` when none is.
std::vector<install::Scale> scales(int argc, char** argv, std::vector<install::Scale> otherwise);

// Run-time errors are printed and let go: the benchmark goes on.
void print_errors();

}  // namespace bench

#include "runtime/table/parallel.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

namespace rt::db {

unsigned build_threads() {
  // Beyond four the memory, not the processor, sets the pace.
  return std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
}

void run_parallel(unsigned workers, const std::function<void(unsigned)>& work) {
  std::vector<std::thread> threads;
  std::vector<unsigned> here{0};
  for (unsigned i = 1; i < workers; ++i) {
    try {
      threads.emplace_back(work, i);
    } catch (const std::system_error&) {
      here.push_back(i);
    }
  }
  for (unsigned i : here) work(i);
  for (auto& t : threads) t.join();
}

}  // namespace rt::db

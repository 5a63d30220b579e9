#include "runtime/table/parallel.h"

#include <malloc.h>
#include <pthread.h>
#include <sys/mman.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace rt::db {

unsigned build_threads() {
  // Beyond four the memory, not the processor, sets the pace.
  return std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
}

namespace {

// Each thread runs on a stack of ours, given back when it ends: the
// system's library keeps the stacks of ended threads for later ones, and
// their pages would count in the program's resident memory for good.
constexpr size_t kStack = 2u << 20;
constexpr size_t kGuard = 1u << 12;  // below the stack, never mapped

struct Worker {
  const std::function<void(unsigned)>* work;
  unsigned index;
  void* mem = nullptr;
  pthread_t id{};
};

void* start(void* arg) {
  auto* w = static_cast<Worker*>(arg);
  (*w->work)(w->index);
  return nullptr;
}

bool launch(Worker& w) {
  void* mem = ::mmap(nullptr, kStack + kGuard, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (mem == MAP_FAILED) return false;
  ::mprotect(mem, kGuard, PROT_NONE);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstack(&attr, static_cast<char*>(mem) + kGuard, kStack);
  int rc = pthread_create(&w.id, &attr, start, &w);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    ::munmap(mem, kStack + kGuard);
    return false;
  }
  w.mem = mem;
  return true;
}

}  // namespace

void run_parallel(unsigned workers, const std::function<void(unsigned)>& work) {
  // The threads take what little they allocate from the one heap the
  // program has: an arena of their own each would keep a megabyte or so
  // resident after they end.
  static const bool one_arena = [] { return mallopt(M_ARENA_MAX, 1) == 1; }();
  (void)one_arena;
  std::vector<Worker> threads(workers > 1 ? workers - 1 : 0);
  std::vector<unsigned> here{0};
  for (unsigned i = 1; i < workers; ++i) {
    Worker& w = threads[i - 1];
    w.work = &work;
    w.index = i;
    if (!launch(w)) here.push_back(i);
  }
  for (unsigned i : here) work(i);
  for (auto& w : threads) {
    if (!w.mem) continue;
    pthread_join(w.id, nullptr);
    ::munmap(w.mem, kStack + kGuard);
  }
}

}  // namespace rt::db

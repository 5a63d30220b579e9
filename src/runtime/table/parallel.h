// Work spread over a few threads: the large index builds (several indexes
// of one table, the buckets of one sort, the two halves of a table read)
// use the processor's other cores.
#pragma once

#include <functional>

namespace rt::db {

// The threads a build may use at most, this one included.
unsigned build_threads();

// Runs work(i) for i in [0, workers) at the same time, work(0) on this
// thread; a thread the system refuses leaves its part to this one. work
// must not throw.
void run_parallel(unsigned workers, const std::function<void(unsigned)>& work);

}  // namespace rt::db

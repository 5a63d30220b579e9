// A small random generator with its own arithmetic, so that one seed gives
// the same installation with every compiler and standard library
// (the standard distributions are free to differ between them).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace install {

class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed ^ 0x9E3779B97F4A7C15ull) {}

  // SplitMix64: tiny, fast, and good enough for test data.
  uint64_t next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // 0 .. n-1 (n > 0).
  uint64_t below(uint64_t n) { return n == 0 ? 0 : next() % n; }
  // lo .. hi, both included.
  long range(long lo, long hi) { return lo + static_cast<long>(below(static_cast<uint64_t>(hi - lo + 1))); }
  // True with probability per_mille / 1000.
  bool chance(int per_mille) { return below(1000) < static_cast<uint64_t>(per_mille); }
  template <class T>
  const T& pick(const std::vector<T>& v) {
    return v[below(v.size())];
  }
  // A generator of its own for one part of the data, so that adding rows to
  // one table does not shift what the others get.
  Rng fork(uint64_t salt) { return Rng(next() ^ (salt * 0xD1B54A32D192ED03ull)); }

 private:
  uint64_t state_;
};

}  // namespace install

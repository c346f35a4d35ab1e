// What the bootstrap and the permutation test share: the random streams
// (splitmix64 in integer arithmetic, so that every machine draws the same),
// their percentiles, and the running of many independent analyses on every
// core with the progress of a long run on standard error.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace analysis::replicates {

// splitmix64: a 64-bit state advanced by a fixed odd constant and mixed.
struct SplitMix {
  uint64_t state;
  uint64_t next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
};

// The p-point of sorted values (at least one) by linear interpolation at
// p (m - 1).
double quantile(const std::vector<double>& sorted, double p);

// The threads that run `total` jobs: `asked`, or one per core for 0, and
// never more than the jobs.
int32_t thread_count(int32_t asked, int64_t total);

// Runs job(k, thread) once for each k from 0 to total - 1 on `threads`
// threads (thread: 0 to threads - 1, the caller's own thread being 0); a
// job's result depends on k alone, so the outcome is the same for any
// number of threads. A run that lasts reports on standard error each tenth
// of the jobs once two seconds have passed:
// " <what> k OF total, ELAPSED s S, EXPECTED END IN s S".
void run_jobs(int64_t total, int32_t threads, const char* what, const std::function<void(int64_t, int32_t)>& job);

}  // namespace analysis::replicates

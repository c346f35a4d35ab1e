// The shared part of the bootstrap and the permutation test (replicates.h).
#include "analysis/options/replicates.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <thread>

namespace analysis::replicates {

// With 20 values and p = 0.95, pos is 18.05, so the result lies 0.05 of the way from sorted[18] to
// sorted[19].
double quantile(const std::vector<double>& sorted, double p) {
  const double pos = p * static_cast<double>(sorted.size() - 1);
  const auto lo = static_cast<size_t>(std::floor(pos));
  // At p = 1 lo is already the last index, so hi must stay there too.
  const size_t hi = std::min(lo + 1, sorted.size() - 1);
  return sorted[lo] + (pos - static_cast<double>(lo)) * (sorted[hi] - sorted[lo]);
}

int32_t thread_count(int32_t asked, int64_t total) {
  // hardware_concurrency() may give 0 when the count is unknown; the clamp below lifts that to 1.
  const int64_t threads = asked > 0 ? asked : static_cast<int64_t>(std::thread::hardware_concurrency());
  return static_cast<int32_t>(std::clamp<int64_t>(threads, 1, std::max<int64_t>(total, 1)));
}

void run_jobs(int64_t total, int32_t threads, const char* what, const std::function<void(int64_t, int32_t)>& job) {
  std::atomic<int64_t> next{0}, done{0};
  std::mutex out;
  const auto begin = std::chrono::steady_clock::now();
  const int64_t every = std::max<int64_t>(1, total / 10);
  const auto work = [&](int32_t thread) {
    // The atomic counter hands each k to one thread, so a slow job does not hold up the others.
    for (int64_t k = next++; k < total; k = next++) {
      job(k, thread);
      const int64_t finished = ++done;
      const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
      // 25 jobs give every = 2: reports fall at 2, 4, up to 24, and at 25.
      if ((finished % every == 0 || finished == total) && elapsed >= 2.0) {
        const double left = elapsed / static_cast<double>(finished) * static_cast<double>(total - finished);
        const std::lock_guard<std::mutex> lock(out);
        std::fprintf(stderr, " %s %lld OF %lld, ELAPSED %.1f S, EXPECTED END IN %.1f S\n", what,
                     static_cast<long long>(finished), static_cast<long long>(total), elapsed, left);
      }
    }
  };
  std::vector<std::thread> pool;
  for (int32_t i = 1; i < threads; ++i) pool.emplace_back(work, i);
  work(0);
  // work refers to this function's locals, so every thread must end before it returns.
  for (std::thread& t : pool) t.join();
}

}  // namespace analysis::replicates

// Speed of the eigen solver on random correlation matrices of order 100, 300,
// 500 and 700: the 10 largest eigenpairs, and all of them ("pairs:0"). Prints
// the time per call; the copy of the input matrix, which the solver
// destroys, is not timed.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "numeric/numeric.h"
#include "store/view.h"

namespace {

// Correlations of 2n + 5 observations of n variables with a common factor,
// made with the suite's own generator so every run sees the same matrix.
std::vector<float> correlation_matrix(int32_t n) {
  const int32_t obs = 2 * n + 5;
  int32_t seed = 98765;
  std::vector<double> x(static_cast<size_t>(obs) * n);
  for (int32_t o = 0; o < obs; ++o) {
    const double common = numeric::urand(seed);
    for (int32_t j = 0; j < n; ++j) x[static_cast<size_t>(o) * n + j] = common + numeric::urand(seed);
  }
  std::vector<double> mean(n, 0.0), sd(n, 0.0);
  for (int32_t j = 0; j < n; ++j) {
    for (int32_t o = 0; o < obs; ++o) mean[j] += x[static_cast<size_t>(o) * n + j] / obs;
    for (int32_t o = 0; o < obs; ++o) {
      const double d = x[static_cast<size_t>(o) * n + j] - mean[j];
      sd[j] += d * d;
    }
    sd[j] = std::sqrt(sd[j]);
  }
  std::vector<float> a(static_cast<size_t>(n) * n);
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = 0; j <= i; ++j) {
      double s = 0.0;
      for (int32_t o = 0; o < obs; ++o)
        s += (x[static_cast<size_t>(o) * n + i] - mean[i]) * (x[static_cast<size_t>(o) * n + j] - mean[j]);
      const float r = i == j ? 1.0f : static_cast<float>(s / (sd[i] * sd[j]));
      a[static_cast<size_t>(j) * n + i] = r;
      a[static_cast<size_t>(i) * n + j] = r;
    }
  return a;
}

void BM_givho1(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  const int32_t pairs = state.range(1) == 0 ? n : static_cast<int32_t>(state.range(1));
  const std::vector<float> input = correlation_matrix(n);
  store::RealBuffer a(n * n), ev(pairs), vec(n * pairs), w1(n), w2(n), w3(n), w4(n), w5(n), w6(n), w7(n + 2);
  store::IntBuffer iw8(n);
  int32_t seed = 98765;
  for (auto _ : state) {
    state.PauseTiming();
    for (int32_t i = 1; i <= n * n; ++i) a.set(i, input[static_cast<size_t>(i - 1)]);
    state.ResumeTiming();
    numeric::givho1(n, n, a.view(), pairs, ev.view(), pairs, vec.view(), seed, w1.view(), w2.view(), w3.view(),
                    w4.view(), w5.view(), w6.view(), w7.view(), iw8.view());
    benchmark::DoNotOptimize(ev.get(1));
  }
  state.counters["eigenpairs"] = pairs;
  state.counters["pairs/s"] = benchmark::Counter(static_cast<double>(pairs), benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_givho1)
    ->ArgNames({"n", "pairs"})
    ->Args({100, 10})
    ->Args({100, 0})
    ->Args({300, 10})
    ->Args({300, 0})
    ->Args({500, 10})
    ->Args({700, 10})
    ->Args({700, 0})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

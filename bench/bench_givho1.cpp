// Speed of the eigen solver on random correlation matrices of order 100, 300,
// 500 and 700: the 10 largest eigenpairs, and all of them ("pairs:0"). Prints
// the time per call; the copy of the input matrix, which the solver
// destroys, is not timed.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "bench/correlation_matrix.h"
#include "numeric/numeric.h"
#include "store/view.h"

namespace {

void BM_givho1(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  const int32_t pairs = state.range(1) == 0 ? n : static_cast<int32_t>(state.range(1));
  const std::vector<float> input = bench::correlation_matrix(n);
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

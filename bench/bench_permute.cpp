// Speed of the permutation test on the ANES example (944 samples x 10
// items): b data sets a test, so (1 + NVAR) x b = 11 b analyses, run on one
// thread (one analysis after the other) and on every core. On a 2-core
// machine the parallel run should take at most 0.6 times the sequential
// one; compare the two lines' times for the same b. Each permuted analysis
// costs about what the analysis of the data costs (the iteration, above
// all the eigenpairs of its block steps, takes four fifths of it), so the
// parallel run is what brings the time down.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "analysis/analysis.h"

namespace {

using analysis::Level;

analysis::RawData anes() {
  const auto path = std::filesystem::path(__FILE__).parent_path().parent_path() / "examples/anes96/anes96.txt";
  std::ifstream in(path);
  analysis::RawData d;
  d.nitem = 10;
  for (float v; in >> v;) d.values.push_back(v);
  d.n = static_cast<int32_t>(d.values.size() / 10);
  return d;
}

analysis::Settings anes_settings(int32_t b, int32_t threads) {
  analysis::Settings s;
  s.nitem = 10;
  s.level = {Level::Numeric, Level::Ordinal, Level::Ordinal, Level::Ordinal, Level::Ordinal,
             Level::Ordinal, Level::Numeric, Level::Ordinal, Level::Ordinal, Level::Nominal};
  for (int32_t j = 1; j <= 10; ++j) s.variable.push_back(j);
  s.perm_b = b;
  s.perm_seed = 19;
  s.perm_threads = threads;
  return s;
}

void run(benchmark::State& state, int32_t threads) {
  const analysis::RawData d = anes();
  const auto b = static_cast<int32_t>(state.range(0));
  const analysis::Settings s = anes_settings(b, threads);
  for (auto _ : state) {
    const analysis::Result r = analysis::analyse(s, d);
    benchmark::DoNotOptimize(r.perm.e_p.data());
  }
  state.counters["analyses"] = 11.0 * b;
  state.counters["threads"] = threads;
}

// One analysis of the data: a permuted data set costs about the same.
void BM_PermuteOneAnalysis(benchmark::State& state) {
  const analysis::RawData d = anes();
  const analysis::Settings s = anes_settings(0, 1);
  for (auto _ : state) {
    const analysis::Result r = analysis::analyse_permuted(s, d, {});
    benchmark::DoNotOptimize(r.e.data());
  }
}

void BM_PermuteSequential(benchmark::State& state) { run(state, 1); }
void BM_PermuteParallel(benchmark::State& state) {
  run(state, static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency())));
}

BENCHMARK(BM_PermuteOneAnalysis)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PermuteSequential)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_PermuteParallel)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();

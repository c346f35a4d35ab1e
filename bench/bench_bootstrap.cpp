// Speed of the bootstrap on the ANES example (944 samples x 10 items): b
// resamples run on one thread (one analysis after the other) and on every
// core. On a 2-core machine the parallel run should take at most 0.6 times
// the sequential one; compare the two lines' times for the same b.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>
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
  s.boot_b = b;
  s.boot_seed = 19;
  s.boot_threads = threads;
  return s;
}

void run(benchmark::State& state, int32_t threads) {
  const analysis::RawData d = anes();
  const auto b = static_cast<int32_t>(state.range(0));
  const analysis::Settings s = anes_settings(b, threads);
  for (auto _ : state) {
    const analysis::Result r = analysis::analyse(s, d);
    benchmark::DoNotOptimize(r.boot.e_se.data());
  }
  state.counters["resamples"] = b;
  state.counters["threads"] = threads;
}

void BM_BootstrapSequential(benchmark::State& state) { run(state, 1); }
void BM_BootstrapParallel(benchmark::State& state) {
  run(state, static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency())));
}

BENCHMARK(BM_BootstrapSequential)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BootstrapParallel)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

// Speed of the optimal-scaling analysis: the ANES example (944 samples x 10
// items), a synthetic 100000 x 20 data set and the first pass over 1000000
// samples x 9 items. Each analysis reports its iterations;
// "per_iteration" is the time of one sweep over the variables,
// from the full analysis less the preparation alone (MAXITER 0). The raw
// data reader is measured against a plain strtod loop over the same text.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "analysis/model/tables.h"
#include "store/store.h"

namespace {

using analysis::Criterion;
using analysis::Level;

std::string anes_path() {
  return (std::filesystem::path(__FILE__).parent_path().parent_path() / "examples/anes96/anes96.txt").string();
}

analysis::RawData parse(const std::string& text, int32_t nitem) {
  analysis::RawData d;
  d.nitem = nitem;
  const char* p = text.c_str();
  char* end = nullptr;
  for (double v = std::strtod(p, &end); end != p; v = std::strtod(p, &end)) {
    d.values.push_back(static_cast<float>(v));
    p = end;
  }
  d.n = static_cast<int32_t>(d.values.size() / static_cast<size_t>(nitem));
  return d;
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

analysis::Settings anes_settings(Criterion c) {
  analysis::Settings s;
  s.nitem = 10;
  s.level = {Level::Numeric, Level::Ordinal, Level::Ordinal, Level::Ordinal, Level::Ordinal,
             Level::Ordinal, Level::Numeric, Level::Ordinal, Level::Ordinal, Level::Nominal};
  for (int32_t j = 1; j <= 10; ++j) s.variable.push_back(j);
  s.criterion = c;
  return s;
}

// 100000 samples: 16 ordinal items of 6 categories, 2 nominal items of 4,
// 2 numerical items, all driven by one latent value.
const std::string& synthetic_text() {
  static const std::string text = [] {
    std::string t;
    uint64_t state = 12345;
    const auto next = [&](uint32_t k) {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      return static_cast<int32_t>((state >> 33) % k);
    };
    char buf[32];
    for (int32_t n = 0; n < 100000; ++n) {
      const int32_t latent = next(6);
      for (int32_t j = 0; j < 20; ++j) {
        int32_t v;
        if (j < 16) v = std::min(5, std::max(0, latent + next(3) - 1)) + 1;
        else if (j < 18) v = next(4) == 0 ? next(4) : latent % 4;
        else v = latent * 10 + next(25);
        std::snprintf(buf, sizeof buf, j == 0 ? "%d" : " %d", v);
        t += buf;
      }
      t += '\n';
    }
    return t;
  }();
  return text;
}

analysis::Settings synthetic_settings(Criterion c) {
  analysis::Settings s;
  s.nitem = 20;
  s.level.assign(20, Level::Ordinal);
  s.level[16] = s.level[17] = Level::Nominal;
  s.level[18] = s.level[19] = Level::Numeric;
  for (int32_t j = 1; j <= 20; ++j) s.variable.push_back(j);
  s.criterion = c;
  return s;
}

void run_analysis(benchmark::State& state, const analysis::Settings& s, const analysis::RawData& d) {
  analysis::Settings prep = s;
  prep.maxiter = 0;
  int32_t iterations = 0;
  double prep_seconds = 0;
  {
    const auto t0 = std::chrono::steady_clock::now();
    for (int k = 0; k < 3; ++k) benchmark::DoNotOptimize(analysis::analyse(prep, d));
    prep_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / 3;
  }
  double total = 0;
  int64_t runs = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const analysis::Result r = analysis::analyse(s, d);
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ++runs;
    iterations = r.iterations;
    benchmark::DoNotOptimize(r.value);
  }
  state.counters["iterations"] = iterations;
  state.counters["prepare_ms"] = prep_seconds * 1e3;
  state.counters["per_iteration_ms"] =
      iterations > 0 ? (total / static_cast<double>(runs) - prep_seconds) / iterations * 1e3 : 0.0;
}

void BM_AnesMtv(benchmark::State& state) {
  static const analysis::RawData d = parse(slurp(anes_path()), 10);
  run_analysis(state, anes_settings(Criterion::Mtv), d);
}
BENCHMARK(BM_AnesMtv)->Unit(benchmark::kMillisecond);

void BM_AnesMgv(benchmark::State& state) {
  static const analysis::RawData d = parse(slurp(anes_path()), 10);
  run_analysis(state, anes_settings(Criterion::Mgv), d);
}
BENCHMARK(BM_AnesMgv)->Unit(benchmark::kMillisecond);

void BM_Synthetic100kx20Mtv(benchmark::State& state) {
  static const analysis::RawData d = parse(synthetic_text(), 20);
  run_analysis(state, synthetic_settings(Criterion::Mtv), d);
}
BENCHMARK(BM_Synthetic100kx20Mtv)->Unit(benchmark::kMillisecond);

void BM_Synthetic100kx20Mgv(benchmark::State& state) {
  static const analysis::RawData d = parse(synthetic_text(), 20);
  run_analysis(state, synthetic_settings(Criterion::Mgv), d);
}
BENCHMARK(BM_Synthetic100kx20Mgv)->Unit(benchmark::kMillisecond);

// One sweep as the number of variables grows: 512 samples of ITEMS codes
// 1..7 pulled towards a common factor (the generator of the comparison
// script), twenty sweeps with EPS 0; per_iteration_ms as above. MGV keeps
// V^-1 through the sweep, so its sweep grows with the cube of the
// variables; MTV's takes a few steps of the square of the variables per
// candidate, more the closer the eigenvalues after the NR-th lie to it.
analysis::RawData wide_codes(int32_t items) {
  analysis::RawData d;
  d.nitem = items;
  d.n = 512;
  uint32_t s = 12345;
  const auto next = [&s] {
    s = s * 1664525u + 1013904223u;
    return s >> 8;
  };
  for (int32_t i = 0; i < d.n; ++i) {
    const uint32_t common = next() % 7;
    for (int32_t j = 0; j < items; ++j) {
      const uint32_t own = next() % 7;
      d.values.push_back(static_cast<float>((next() % 3 == 0 ? own : common) + 1));
    }
  }
  return d;
}

constexpr int32_t kWideWork = 2000000;

void BM_WideSweep(benchmark::State& state) {
  const auto items = static_cast<int32_t>(state.range(0));
  const analysis::RawData d = wide_codes(items);
  // The category table of 120 items needs more than the default work area.
  if (store::mxcwrk.capacity < kWideWork && store::set_work_room(kWideWork)) store::mxcwrk.capacity = kWideWork;
  analysis::Settings s;
  s.nitem = items;
  s.level.assign(static_cast<size_t>(items), Level::Ordinal);
  for (int32_t j = 1; j <= items; ++j) s.variable.push_back(j);
  s.criterion = state.range(1) == 0 ? Criterion::Mgv : Criterion::Mtv;
  s.maxiter = 20;
  s.eps = 0;
  run_analysis(state, s, d);
}
BENCHMARK(BM_WideSweep)
    ->ArgNames({"items", "mtv"})
    ->ArgsProduct({{30, 60, 90, 120}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// The first pass alone (MAXITER 0: categories, frequencies, cross
// frequencies, the start) over 1000000 samples x 9 items of codes 1..7, as
// in the comparison script's tavex3 row: unweighted (no weight per sample)
// and with weights of 1 given one by one.
const analysis::RawData& million_codes() {
  static const analysis::RawData d = [] {
    analysis::RawData r;
    r.n = 1000000;
    r.nitem = 9;
    r.values.reserve(9000000);
    uint64_t state = 777;
    for (int32_t k = 0; k < 9000000; ++k) {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      r.values.push_back(static_cast<float>(1 + (state >> 33) % 7));
    }
    return r;
  }();
  return d;
}

// The settings of the million row; the work area gets the room the report
// of such a result needs (as tavex3 --work 2100000).
analysis::Settings million_settings() {
  if (store::work_room() < 2100000) store::set_work_room(2100000);
  store::mxtclr(2100000);
  analysis::Settings s;
  s.nitem = 9;
  s.level.assign(9, Level::Ordinal);
  for (int32_t j = 1; j <= 9; ++j) s.variable.push_back(j);
  s.maxiter = 0;
  return s;
}

void BM_FirstPassMillionx9(benchmark::State& state) {
  const analysis::RawData& d = million_codes();
  const analysis::Settings s = million_settings();
  for (auto _ : state) benchmark::DoNotOptimize(analysis::analyse_weighted(s, d, {}, {}).value);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * d.n);
}
BENCHMARK(BM_FirstPassMillionx9)->Unit(benchmark::kMillisecond);

void BM_FirstPassMillionx9WeightsOfOne(benchmark::State& state) {
  const analysis::RawData& d = million_codes();
  const analysis::Settings s = million_settings();
  const std::vector<float> ones(static_cast<size_t>(d.n), 1.0f);
  for (auto _ : state) benchmark::DoNotOptimize(analysis::analyse_weighted(s, d, ones, {}).value);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * d.n);
}
BENCHMARK(BM_FirstPassMillionx9WeightsOfOne)->Unit(benchmark::kMillisecond);

// The tables of 200,000 records of 37 items of codes 1 to 7, found as the
// records come (the one pass of a run that keeps no record): the crosses
// of 666 pairs of items a record dominate.
void BM_TablesOf200kx37(benchmark::State& state) {
  constexpr int32_t n = 200000, ni = 37;
  static const std::vector<float> values = [] {
    std::vector<float> v;
    v.reserve(static_cast<size_t>(n) * ni);
    uint64_t st = 4242;
    for (int64_t k = 0; k < int64_t{n} * ni; ++k) {
      st = st * 6364136223846793005ull + 1442695040888963407ull;
      v.push_back(static_cast<float>(1 + (st >> 33) % 7));
    }
    return v;
  }();
  analysis::Settings s;
  s.nitem = ni;
  s.level.assign(ni, Level::Ordinal);
  for (int32_t j = 1; j <= ni; ++j) s.variable.push_back(j);
  std::vector<int32_t> columns;
  for (int32_t j = 0; j < ni; ++j) columns.push_back(j);
  for (auto _ : state) {
    analysis::TableStream stream(analysis::table_items(s, {}), columns, ni, false, {}, {});
    for (int32_t t0 = 0; t0 < n; t0 += analysis::kSinkRecords)
      stream.add(values.data() + static_cast<size_t>(t0) * ni, std::min(analysis::kSinkRecords, n - t0), nullptr);
    benchmark::DoNotOptimize(stream.finish().n);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * n);
}
BENCHMARK(BM_TablesOf200kx37)->Unit(benchmark::kMillisecond);

// Reading the 100000 x 20 file list-directed through the layout engine,
// and the same text with strtod as the baseline.
void BM_ReadSynthetic(benchmark::State& state) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("bench_analysis_" + std::to_string(::getpid()) + ".txt")).string();
  {
    std::ofstream out(path, std::ios::binary);
    out << synthetic_text();
  }
  for (auto _ : state) benchmark::DoNotOptimize(analysis::read_data(path, "*", 20).n);
  std::filesystem::remove(path);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(synthetic_text().size()));
}
BENCHMARK(BM_ReadSynthetic)->Unit(benchmark::kMillisecond);

void BM_ReadSyntheticStrtodBaseline(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(parse(synthetic_text(), 20).n);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(synthetic_text().size()));
}
BENCHMARK(BM_ReadSyntheticStrtodBaseline)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

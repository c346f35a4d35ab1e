// Reading a CSV file of 1,000,000 rows by 10 numeric columns with the CSV
// reader (dialect, scan and values passes from the file), against a plain C
// loop that splits the same file at its commas and converts every field with
// strtof. BM_CsvRatio prints the ratio of the two, measured alternately.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/csv_data.h"
#include "readers/csv.h"

namespace {

constexpr int64_t kRows = 1000000;

const std::string& csv_path() {
  static const std::string path = [] {
    const std::string p =
        (std::filesystem::temp_directory_path() / ("bench_csv_" + std::to_string(::getpid()) + ".csv")).string();
    std::ofstream(p, std::ios::binary) << bench_csv::make_csv(kRows);
    std::atexit([] { std::filesystem::remove(csv_path()); });
    return p;
  }();
  return path;
}

// The reader as a program uses it: the values of every record into one
// array, room set aside for them up front.
int64_t read_with_reader(const std::string& path, std::vector<float>& values) {
  readers::FileSource src(path);
  readers::CsvReader r(src, path, {});
  const readers::CsvTable& t = r.scan({});
  const size_t ni = t.columns.size();
  values.resize(static_cast<size_t>(t.records) * ni);
  auto rows = r.rows(0.0f);
  float* out = values.data();
  while (rows.next(std::span<float>(out, ni), {}, nullptr)) out += ni;
  return static_cast<int64_t>(values.size());
}

void BM_CsvReaderMillionx10(benchmark::State& state) {
  const std::string& path = csv_path();
  for (auto _ : state) {
    std::vector<float> values;
    benchmark::DoNotOptimize(read_with_reader(path, values));
  }
  state.SetItemsProcessed(state.iterations() * kRows * 10);
}
BENCHMARK(BM_CsvReaderMillionx10)->Unit(benchmark::kMillisecond);

void BM_StrtofSplitMillionx10(benchmark::State& state) {
  const std::string& path = csv_path();
  for (auto _ : state) {
    std::vector<float> values;
    benchmark::DoNotOptimize(bench_csv::strtof_loop(path.c_str(), values));
  }
  state.SetItemsProcessed(state.iterations() * kRows * 10);
}
BENCHMARK(BM_StrtofSplitMillionx10)->Unit(benchmark::kMillisecond);

// Both, one after the other in each iteration; the counter `ratio` is the
// reader's time over the loop's (the target: at most 1.2).
void BM_CsvRatio(benchmark::State& state) {
  const std::string& path = csv_path();
  double reader = 0, loop = 0;
  for (auto _ : state) {
    std::vector<float> a, b;
    auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(read_with_reader(path, a));
    auto t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(bench_csv::strtof_loop(path.c_str(), b));
    auto t2 = std::chrono::steady_clock::now();
    reader += std::chrono::duration<double>(t1 - t0).count();
    loop += std::chrono::duration<double>(t2 - t1).count();
    if (a != b) state.SkipWithError("the reader and the strtof loop read different values");
  }
  state.counters["ratio"] = loop > 0 ? reader / loop : 0;
}
BENCHMARK(BM_CsvRatio)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();

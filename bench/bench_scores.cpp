// Sample scores: dssscr on 100000 samples of 10 items, from list-directed
// records and from laid-out records, against a plain baseline that reads the
// same records with fgets and strtod and sums the same terms. Each dssscr
// benchmark reports samples per CPU second and its CPU time relative to the
// baseline measured in the same run (x_baseline). The category codes are
// 1..7 (the category table) or 1000..7000 (the binary search over sorted
// values); the category search alone is measured against the plain search,
// and the output file's rows written as runs against single values.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "store/view.h"
#include "layout/layout.h"
#include "writers/category_lookup.h"
#include "writers/writers.h"

namespace {

constexpr int32_t kSamples = 100000;
constexpr int32_t kItems = 10;
constexpr int32_t kCategorical = 8;  // items 1..8, 7 categories each (values 1..7)
constexpr int32_t kCategories = 7;
constexpr int32_t kNumerical = kItems - kCategorical;
constexpr int32_t kDims = 3;
constexpr int kRaw = 8;
constexpr int kLog = 7;

// The analysis results the scores use, and the generated raw data files.
struct Data {
  // Sized buffers (parentheses: braces would make one-element buffers).
  store::IntBuffer lev = store::IntBuffer(kItems), last = store::IntBuffer(kItems),
                   numx = store::IntBuffer(kItems), cat = store::IntBuffer(kItems);
  store::RealBuffer val = store::RealBuffer(kCategorical * kCategories),
                    s = store::RealBuffer(kCategorical * kCategories), w = store::RealBuffer(kItems * kDims);
  store::RealBuffer x = store::RealBuffer(kItems), mean = store::RealBuffer(kNumerical),
                    vr = store::RealBuffer(kNumerical), sd = store::RealBuffer(kNumerical),
                    sc = store::RealBuffer(kSamples * kDims);
  std::string list_path, layout_path;
  std::string log;

  // spread: the category values are spread x 1..7 (1: the codes 1..7).
  explicit Data(uint32_t spread) {
    for (int32_t j = 1; j <= kItems; ++j) {
      const bool categorical = j <= kCategorical;
      lev.set(j, categorical ? 1 : 2);
      last.set(j, (categorical ? j : kCategorical) * kCategories);
      numx.set(j, categorical ? 0 : j - kCategorical);
      for (int32_t d = 1; d <= kDims; ++d) {
        w.view().put(j, d, kItems, 0.1f * static_cast<float>(j) - 0.2f * static_cast<float>(d));
      }
    }
    for (int32_t c = 1; c <= kCategorical * kCategories; ++c) {
      val.set(c, static_cast<float>(spread * static_cast<uint32_t>((c - 1) % kCategories + 1)));
      s.set(c, 0.25f * static_cast<float>(c % 9) - 1.0f);
    }
    for (int32_t m = 1; m <= kNumerical; ++m) {
      mean.set(m, 40.0f + 5.0f * static_cast<float>(m));
      vr.set(m, 150.0f);
    }

    const auto dir = std::filesystem::temp_directory_path();
    const std::string tag = std::to_string(spread);
    list_path = (dir / ("bench_scores_list" + tag + ".txt")).string();
    layout_path = (dir / ("bench_scores_layout" + tag + ".txt")).string();
    std::ofstream list(list_path, std::ios::trunc), laid(layout_path, std::ios::trunc);
    uint32_t seed = 12345;
    const auto next = [&seed](uint32_t range) {
      seed = seed * 1103515245u + 12345u;
      return (seed >> 16) % range;
    };
    char field[16];
    for (int32_t t = 0; t < kSamples; ++t) {
      for (int32_t j = 1; j <= kItems; ++j) {
        const uint32_t v = j <= kCategorical ? spread * (1 + next(kCategories)) : 18 + next(70);
        list << (j > 1 ? " " : "") << v;
        std::snprintf(field, sizeof field, "%5u", v);
        laid << field;
      }
      list << '\n';
      laid << '\n';
    }
  }

  void run(const layout::UserFormat& f) {
    writers::dssscr(kRaw, kLog, f, kSamples, kItems, kCategorical * kCategories, kNumerical, kDims, lev.view(),
                    last.view(), numx.view(), val.view(), s.view(), w.view(), x.view(), cat.view(), mean.view(),
                    vr.view(), sd.view(), sc.view());
  }
};

Data& data(uint32_t spread = 1) {
  if (spread == 1) {
    static Data codes(1);
    return codes;
  }
  static Data spread_codes(1000);
  return spread_codes;
}

// The plain baseline: the same records and the same sums, with fgets and
// strtod and no layout engine. Returns a checksum of the scores.
double baseline(Data& d, const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (f == nullptr) return 0.0;
  char line[256];
  float xv[kItems];
  float sdv[kNumerical];
  for (int32_t m = 0; m < kNumerical; ++m) sdv[m] = std::sqrt(d.vr.get(m + 1));
  double check = 0.0;
  for (int32_t t = 1; t <= kSamples && std::fgets(line, sizeof line, f) != nullptr; ++t) {
    char* p = line;
    for (int32_t j = 0; j < kItems; ++j) xv[j] = static_cast<float>(std::strtod(p, &p));
    int32_t catv[kItems] = {};
    for (int32_t j = 1; j <= kCategorical; ++j) {
      for (int32_t c = (j - 1) * kCategories + 1; c <= j * kCategories; ++c) {
        if (d.val.get(c) == xv[j - 1]) catv[j - 1] = c;
      }
    }
    for (int32_t dim = 1; dim <= kDims; ++dim) {
      double sum = 0.0;
      for (int32_t j = 1; j <= kItems; ++j) {
        const double weight = d.w.view().at(j, dim, kItems);
        if (j <= kCategorical) {
          sum += weight * d.s.get(catv[j - 1]);
        } else {
          const int32_t k = j - kCategorical;
          sum += (static_cast<double>(xv[j - 1]) - d.mean.get(k)) * weight / sdv[k - 1];
        }
      }
      check += static_cast<float>(sum);
    }
  }
  std::fclose(f);
  return check;
}

// Process CPU seconds: the machine is shared, so wall time says little.
double cpu_seconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// The best of three baseline runs, in CPU seconds.
double seconds_of_baseline(Data& d, const std::string& path) {
  double best = 0.0;
  for (int k = 0; k < 3; ++k) {
    const double start = cpu_seconds();
    benchmark::DoNotOptimize(baseline(d, path));
    const double took = cpu_seconds() - start;
    if (k == 0 || took < best) best = took;
  }
  return best;
}

void run_dssscr(benchmark::State& state, Data& d, const std::string& path, const std::string& layout_text) {
  layout::set_fatal_mode(layout::FatalMode::Throw);
  layout::capture(kLog, &d.log);
  std::string why;
  if (!layout::open(kRaw, path, layout::Access::Text, &why)) {
    state.SkipWithError(why.c_str());
    return;
  }
  const layout::UserFormat f(layout_text);
  double seconds = 0.0;
  for (auto _ : state) {
    const double start = cpu_seconds();
    d.run(f);
    seconds += cpu_seconds() - start;
    benchmark::DoNotOptimize(d.sc.get(kSamples * kDims));
  }
  layout::close(kRaw);
  if (!d.log.empty()) state.SkipWithError(d.log.c_str());
  const double per_run = seconds / static_cast<double>(state.iterations());
  state.counters["samples_per_s"] =
      benchmark::Counter(static_cast<double>(kSamples), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["x_baseline"] = per_run / seconds_of_baseline(d, path);
}

void BM_ScoresListDirected(benchmark::State& state) { run_dssscr(state, data(), data().list_path, "*"); }
void BM_ScoresWithLayout(benchmark::State& state) { run_dssscr(state, data(), data().layout_path, "(10F5.0)"); }
void BM_ScoresListDirectedSortedCategories(benchmark::State& state) {
  run_dssscr(state, data(1000), data(1000).list_path, "*");
}

// The category search alone: the values of 100000 samples of one item of
// 7 categories (the codes 1..7 or 1000..7000) through CategoryLookup, and
// through the plain search (x_plain: CPU time relative to the plain search).
void lookup_bench(benchmark::State& state, float spread) {
  std::vector<float> categories, values;
  for (int c = 1; c <= kCategories; ++c) categories.push_back(spread * static_cast<float>(c));
  uint32_t seed = 99;
  for (int32_t t = 0; t < kSamples; ++t) {
    seed = seed * 1103515245u + 12345u;
    values.push_back(spread * static_cast<float>(1 + (seed >> 16) % kCategories));
  }
  writers::CategoryLookup lookup;
  lookup.build(categories, 1);
  const auto plain = [&] {
    int64_t sum = 0;
    for (const float v : values) sum += writers::last_equal_category(categories, 1, v);
    return sum;
  };
  double plain_best = 0.0;
  for (int k = 0; k < 3; ++k) {
    const double start = cpu_seconds();
    benchmark::DoNotOptimize(plain());
    const double took = cpu_seconds() - start;
    if (k == 0 || took < plain_best) plain_best = took;
  }
  double seconds = 0.0;
  for (auto _ : state) {
    const double start = cpu_seconds();
    int64_t sum = 0;
    for (const float v : values) sum += lookup.find(v);
    benchmark::DoNotOptimize(sum);
    seconds += cpu_seconds() - start;
  }
  state.counters["x_plain"] = seconds / static_cast<double>(state.iterations()) / plain_best;
}
void BM_CategoryTable(benchmark::State& state) { lookup_bench(state, 1.0f); }
void BM_CategorySorted(benchmark::State& state) { lookup_bench(state, 1000.0f); }

// The output file of DSCR: dsdout writing 40000 rows of 10 scores in
// (10F12.5), each row handed to the layout as one run, against the same
// rows handed over as ten single values (x_single: CPU time relative to
// the single values).
void BM_OutputRows(benchmark::State& state) {
  constexpr int32_t kRows = 40000, kCols = 10;
  constexpr int kOut = 12;
  store::RealBuffer a(kRows * kCols);
  for (int32_t k = 1; k <= kRows * kCols; ++k) a.set(k, 0.001f * static_cast<float>((static_cast<int64_t>(k) * 7919) % 20001) - 10.0f);
  layout::set_fatal_mode(layout::FatalMode::Throw);
  std::string out;
  layout::capture(kOut, &out);
  const layout::UserFormat f("(10F12.5)");
  const auto single = [&] {
    std::vector<layout::Arg> args;
    const store::RealView v = a.view();
    for (int32_t i = 1; i <= kRows; ++i) {
      args.clear();
      for (int32_t j = 1; j <= kCols; ++j) args.push_back(writers::cells::real_cell(v, v.index(i, j, kRows)));
      layout::write(kOut, f, std::span<const layout::Arg>(args));
    }
  };
  double single_best = 0.0;
  for (int k = 0; k < 3; ++k) {
    out.clear();
    const double start = cpu_seconds();
    single();
    const double took = cpu_seconds() - start;
    if (k == 0 || took < single_best) single_best = took;
  }
  const std::string expected = out;
  double seconds = 0.0;
  for (auto _ : state) {
    out.clear();
    const double start = cpu_seconds();
    writers::dsdout(kLog, kOut, f, kRows, kRows, kCols, a.view(), 1);
    seconds += cpu_seconds() - start;
  }
  if (out != expected) state.SkipWithError("rows as runs differ from single values");
  layout::close(kOut);
  state.counters["rows_per_s"] =
      benchmark::Counter(static_cast<double>(kRows), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["x_single"] = seconds / static_cast<double>(state.iterations()) / single_best;
}

void BM_BaselineStrtod(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(baseline(data(), data().list_path));
  state.counters["samples_per_s"] =
      benchmark::Counter(static_cast<double>(kSamples), benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_ScoresListDirected)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScoresWithLayout)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScoresListDirectedSortedCategories)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CategoryTable)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CategorySorted)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OutputRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BaselineStrtod)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// Speed of the vector plots: a sample-score picture of 10000 points drawn
// into SVG, PNG and PDF, the label placement of 300 labels, and a plain
// baseline that only prints one SVG circle element per point with snprintf.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "graphics/figure.h"
#include "graphics/plots.h"

namespace {

constexpr int kPoints = 10000;

// Points spread over a few units around the origin, from a small linear
// congruential sequence (the same points every run).
graphics::SampleScores make_scores(int n) {
  graphics::SampleScores s;
  uint32_t seed = 12345u;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<double>(seed >> 8) / 16777216.0;
  };
  for (int i = 0; i < n; ++i) {
    s.x.push_back((next() + next() + next() - 1.5) * 2.0);
    s.y.push_back((next() + next() - 1.0) * 3.0);
  }
  return s;
}

void run_render(benchmark::State& state, graphics::Format format) {
  const graphics::Figure f = graphics::sample_figure({1, 2, 2.0, 1.0}, make_scores(kPoints));
  std::string out, reason;
  for (auto _ : state) {
    if (!graphics::render(f, format, out, reason)) state.SkipWithError(reason.c_str());
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["points/s"] = benchmark::Counter(kPoints, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_RenderSvg10000(benchmark::State& state) { run_render(state, graphics::Format::Svg); }
void BM_RenderPng10000(benchmark::State& state) { run_render(state, graphics::Format::Png); }
void BM_RenderPdf10000(benchmark::State& state) { run_render(state, graphics::Format::Pdf); }
BENCHMARK(BM_RenderSvg10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderPng10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderPdf10000)->Unit(benchmark::kMillisecond);

// Baseline: one circle element per point, nothing else.
void BM_BaselineSnprintfCircles10000(benchmark::State& state) {
  const graphics::SampleScores s = make_scores(kPoints);
  std::string out;
  char buf[96];
  for (auto _ : state) {
    out.clear();
    for (int i = 0; i < kPoints; ++i) {
      const int n = std::snprintf(buf, sizeof buf, "<circle cx=\"%.3f\" cy=\"%.3f\" r=\"3.5\"/>\n",
                                  400.0 + s.x[static_cast<size_t>(i)] * 50.0, 320.0 - s.y[static_cast<size_t>(i)] * 50.0);
      out.append(buf, static_cast<size_t>(n));
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["points/s"] = benchmark::Counter(kPoints, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_BaselineSnprintfCircles10000)->Unit(benchmark::kMillisecond);

// Label placement of a crowded category plot: 300 labels of 60 by 12 in a
// 700 by 520 area.
void BM_PlaceLabels300(benchmark::State& state) {
  const graphics::SampleScores s = make_scores(300);
  std::vector<graphics::LabelRequest> req;
  std::vector<graphics::Box> marks;
  for (size_t i = 0; i < s.x.size(); ++i) {
    const double x = 430.0 + s.x[i] * 60.0, y = 320.0 - s.y[i] * 50.0;
    req.push_back({x, y, 60.0, 12.0});
    marks.push_back({x - 4.5, y - 4.5, 9.0, 9.0});
  }
  for (auto _ : state) {
    auto placed = graphics::place_labels(req, graphics::Box{78, 56, 698, 522}, marks);
    benchmark::DoNotOptimize(placed.data());
  }
  state.counters["labels/s"] = benchmark::Counter(300, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PlaceLabels300)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// Speed of the character scatter plot: plotx on 100000 points (mark mode 4,
// switched to density marks), its fixed cost (frame and lines with no
// points), and a plain baseline pass that only places the points in cells.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>

#include "plot/plot.h"
#include "store/view.h"
#include "layout/layout.h"

namespace {

constexpr int32_t kUnit = 31;  // captured into a string
constexpr int32_t kPoints = 100000;

// Two columns of points spread over a few units around the origin, from a
// small linear congruential sequence (the same points every run).
store::RealBuffer make_points(int32_t n) {
  store::RealBuffer x(2 * n);
  uint32_t s = 12345u;
  auto next = [&s] {
    s = s * 1664525u + 1013904223u;
    return static_cast<float>(s >> 8) / 16777216.0f;  // 0..1
  };
  for (int32_t i = 1; i <= n; ++i) {
    x.set(i, (next() + next() + next() - 1.5f) * 2.0f);
    x.set(n + i, (next() + next() - 1.0f) * 3.0f);
  }
  return x;
}

void run_plot(benchmark::State& state, int32_t n) {
  store::RealBuffer x = make_points(n > 0 ? n : 1);
  std::string sink;
  layout::capture(kUnit, &sink);
  const std::string title(72, ' ');
  store::IntBuffer irng{0, 0, 0, 0};
  for (auto _ : state) {
    sink.clear();
    int32_t ltr = 4;
    float xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    plot::plotx(kUnit, n > 0 ? n : 1, n, 2, x.view(), "", 1, 2, 1, ltr, 2, irng.view(), xmin, xmax, ymin,
                ymax, title, 18);
    benchmark::DoNotOptimize(sink.data());
  }
  if (n > 0) {
    state.SetItemsProcessed(state.iterations() * n);
    state.counters["points/s"] =
        benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate);
  }
  layout::reset_units();
}

void BM_Plotx100000(benchmark::State& state) { run_plot(state, kPoints); }
BENCHMARK(BM_Plotx100000)->Unit(benchmark::kMillisecond);

// The output of one plot (62 lines of layout writes) without points.
void BM_PlotxNoPoints(benchmark::State& state) { run_plot(state, 0); }
BENCHMARK(BM_PlotxNoPoints)->Unit(benchmark::kMicrosecond);

// Baseline: one plain pass over the same points that finds the ranges and
// counts each point in its cell, with no view checks and no output.
void BM_PlacementBaseline(benchmark::State& state) {
  store::RealBuffer buf = make_points(kPoints);
  std::array<float, 2 * kPoints> xs{};
  for (int32_t i = 1; i <= 2 * kPoints; ++i) xs[static_cast<size_t>(i - 1)] = buf.get(i);
  static std::array<std::array<int32_t, 111>, 56> count;
  for (auto _ : state) {
    float xlo = xs[0], xhi = xs[0], ylo = xs[kPoints], yhi = xs[kPoints];
    for (int32_t i = 0; i < kPoints; ++i) {
      const float a = xs[static_cast<size_t>(i)], b = xs[static_cast<size_t>(kPoints + i)];
      xlo = a < xlo ? a : xlo;
      xhi = a > xhi ? a : xhi;
      ylo = b < ylo ? b : ylo;
      yhi = b > yhi ? b : yhi;
    }
    const float dx = (xhi - xlo) / 110.0f, dy = (yhi - ylo) / 55.0f;
    const float right = xhi + dx / 2.0f, top = yhi + dy / 2.0f;
    for (auto& row : count) row.fill(0);
    for (int32_t i = 0; i < kPoints; ++i) {
      const float qy = (top - xs[static_cast<size_t>(kPoints + i)]) / dy;
      const float qx = (right - xs[static_cast<size_t>(i)]) / dx;
      const int r = static_cast<int>(qy), c = 110 - static_cast<int>(qx);
      if (r >= 0 && r < 56 && c >= 0 && c < 111) ++count[static_cast<size_t>(r)][static_cast<size_t>(c)];
    }
    benchmark::DoNotOptimize(count.data());
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
  state.counters["points/s"] =
      benchmark::Counter(static_cast<double>(kPoints), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PlacementBaseline)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

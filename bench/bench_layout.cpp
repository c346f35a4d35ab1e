// Speed of the layout engine against plain C baselines measured in the same
// run: snprintf producing the same bytes for the writes, strtod reading the
// same text for the reads. Each benchmark reports fields per second and
// "ratio" = engine time / baseline time (below 1 is faster than the baseline).
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "layout/layout.h"

namespace {

// Times formatted writes and reads of 1000 records at a time through the layout engine, each
// beside a C loop doing the same work. A benchmark builds its data from a fixed seed and wraps
// both sides as lambdas. It runs each once to obtain their results and hands everything to
// compare, which goes on to timing only if the bytes match. The baseline is then measured first
// and the engine after it, both on the CPU clock of the running thread. All benchmarks share one
// unit number, so each resets the units before attaching its text and again at the end.
constexpr int kRows = 1000;
constexpr int kUnit = 30;

// CPU time of this thread: the machine is shared, wall time is noisy.
struct Clock {
  using duration = std::chrono::nanoseconds;
  using time_point = std::chrono::time_point<Clock, duration>;
  // Two readings can be subtracted only if both come from the same thread. The seconds are widened
  // to 64 bits before the multiplication so that the nanosecond count does not overflow where the
  // system type is narrower.
  static time_point now() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return time_point(duration(static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec));
  }
};

// Nanoseconds per call of f, over at least 0.2 seconds.
template <class F>
double ns_per_call(F&& f) {
  // Calls go in batches of eight so that the cost of reading the clock is spread over them. The
  // loop tests at its end, so at least eight calls are made and the final division never meets
  // zero.
  int64_t calls = 0;
  const auto start = Clock::now();
  double elapsed = 0;
  do {
    for (int k = 0; k < 8; ++k) f();
    calls += 8;
    elapsed = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
  } while (elapsed < 2e8);
  return elapsed / static_cast<double>(calls);
}

// Whether the exact decimal expansion of v ends in a 5 within 9 decimals:
// such a value is a halfway case, which the engine rounds away from zero and
// printf to even, so the baselines could not produce the same bytes.
bool halfway_somewhere(float v) {
  // Sixty decimals hold the exact expansion of the values drawn here: a float near 10^-6 has its
  // lowest bit at 2^-43, which takes 43 decimals.
  char buf[128];
  std::snprintf(buf, sizeof buf, "%.60f", static_cast<double>(v));
  const char* point = std::strchr(buf, '.');
  const char* last = buf + std::strlen(buf) - 1;
  while (last > point && *last == '0') --last;
  // A binary fraction that ends at 2^-k has exactly k decimals and a final 5. So 12.375 gives a
  // distance of 3 from the point and is refused, while a whole number is stripped back to the
  // point itself and passes.
  return last > point && *last == '5' && last - point <= 9;
}

// The same seed gives the same values each time the framework calls the benchmark again.
// Unsuitable draws are replaced, not dropped, so the result has exactly n values.
std::vector<float> random_reals(size_t n, float lo, float hi, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> dist(lo, hi);
  std::vector<float> v(n);
  for (auto& x : v) {
    do {
      x = dist(gen);
    } while (halfway_somewhere(x));
  }
  return v;
}

// Runs the engine body under the benchmark loop, then reports rates and the
// ratio to the baseline measured before.
template <class Engine, class Baseline>
void compare(benchmark::State& state, int64_t fields_per_call, Engine&& engine, Baseline&& baseline,
             const std::string& check_engine, const std::string& check_baseline) {
  // The write benchmarks pass their live output buffers here by reference, so this test has to
  // come before the timed runs, which rewrite those buffers.
  if (check_engine != check_baseline) {
    size_t i = 0;
    while (i < check_engine.size() && i < check_baseline.size() && check_engine[i] == check_baseline[i]) ++i;
    // The excerpt starts up to 40 bytes before the first difference. If one text is a prefix of
    // the other, i stops at the shorter length, so the start stays within both strings and substr
    // does not throw.
    const size_t from = i > 40 ? i - 40 : 0;
    std::fprintf(stderr, "engine:   [%s]\nbaseline: [%s]\n", check_engine.substr(from, 80).c_str(),
                 check_baseline.substr(from, 80).c_str());
    state.SkipWithError("engine and baseline bytes differ");
    return;
  }
  // Measured outside the benchmark loop, so the baseline's time stays out of the time the
  // framework reports for the engine.
  const double base_ns = ns_per_call(baseline);
  int64_t calls = 0;
  const auto start = Clock::now();
  for (auto _ : state) {
    engine();
    ++calls;
  }
  const double eng_ns =
      std::chrono::duration<double, std::nano>(Clock::now() - start).count() / static_cast<double>(calls);
  state.counters["fields/s"] =
      benchmark::Counter(static_cast<double>(calls * fields_per_call), benchmark::Counter::kIsRate);
  // Fields per nanosecond scaled to seconds: 10000 fields in 500000 ns give 2e7 fields per second.
  state.counters["baseline_fields/s"] = static_cast<double>(fields_per_call) / base_ns * 1e9;
  state.counters["ratio"] = eng_ns / base_ns;
}

// ------------------------------------------------------------ writes

// G12.4 / G12.3 of a magnitude in [0.1, 10^d) through snprintf.
void g_fixed(std::string& out, double v, int w, int d) {
  // The number of integer digits i is taken from the decimals: 123.4 with w = 12 and d = 4 gives i
  // = 3, so it prints with one decimal in 8 columns, then the four blanks that G editing leaves in
  // place of an exponent. The # flag keeps the point when no decimals remain, as in "1234.".
  const double a = std::fabs(v);
  int i = 0;
  while (i < d && !(a < std::pow(10.0, i))) ++i;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%#*.*f    ", w - 4, d - i, v);
  out += buf;
}

// Rows of `per_row` reals under one F layout through the engine, against
// snprintf with the matching "%w.df" conversion.
void write_f_rows(benchmark::State& state, const std::vector<float>& vals, int per_row, const char* fmt,
                  const char* conversion) {
  // The layout is parsed once here, so the timing covers only its use.
  const layout::Format f(fmt);
  std::string sink;
  // One call writes far less than this megabyte, 121000 bytes for ten F12.5 fields a row. As clear
  // keeps the capacity in practice, the timed runs do not pay for growing the string.
  sink.reserve(1 << 20);
  layout::reset_units();
  layout::capture(kUnit, &sink);
  const auto row = static_cast<size_t>(per_row);
  auto engine = [&] {
    sink.clear();
    for (size_t r = 0; r < kRows; ++r)
      layout::write(kUnit, f, {layout::Reals(reinterpret_cast<const unsigned char*>(&vals[row * r]), per_row)});
  };
  std::string base;
  base.reserve(1 << 20);
  auto baseline = [&] {
    base.clear();
    char buf[256];
    for (size_t r = 0; r < kRows; ++r) {
      int n = 0;
      for (size_t k = 0; k < row; ++k)
        n += std::snprintf(buf + n, sizeof buf - static_cast<size_t>(n), conversion,
                           static_cast<double>(vals[row * r + k]));
      // The line feed replaces the terminating zero left by snprintf, which is why the append
      // gives an explicit length.
      buf[n++] = '\n';
      base.append(buf, static_cast<size_t>(n));
    }
  };
  // One run of each side fills sink and base with the bytes to be compared.
  engine();
  baseline();
  compare(state, per_row * kRows, engine, baseline, sink, base);
  // The unit was given the address of the local sink, so the reset comes before that string goes
  // out of scope.
  layout::reset_units();
}

void BM_Write_10F12_5(benchmark::State& state) {
  write_f_rows(state, random_reals(10 * kRows, -1000.0f, 1000.0f, 1), 10, "(10F12.5)", "%12.5f");
}
BENCHMARK(BM_Write_10F12_5)->Unit(benchmark::kMicrosecond);

// F17.7 of values spread over fourteen decades (10^-6 to 10^8) with both
// signs: every number of integer digits, leading "0." and sign column.
void BM_Write_5F17_7_Spread(benchmark::State& state) {
  std::mt19937 gen(3);
  std::uniform_real_distribution<float> decade(-6.0f, 8.0f);
  std::vector<float> vals(5 * kRows);
  // From 16384 upwards a float has at most nine binary places, so each fraction there counts as a
  // halfway case and only whole numbers survive the redraw. Every third value is negative. A
  // negative number with eight integer digits fills the 17 columns exactly: sign, eight digits,
  // point and seven decimals.
  for (size_t i = 0; i < vals.size(); ++i) {
    do {
      vals[i] = std::pow(10.0f, decade(gen)) * (i % 3 == 0 ? -1.0f : 1.0f);
    } while (halfway_somewhere(vals[i]));
  }
  write_f_rows(state, vals, 5, "(5F17.7)", "%17.7f");
}
BENCHMARK(BM_Write_5F17_7_Spread)->Unit(benchmark::kMicrosecond);

void BM_Write_10I10(benchmark::State& state) {
  std::mt19937 gen(7);
  // Nine digits and a sign just fill the ten columns. printf would widen the field for a longer
  // number and shift the rest of the row.
  std::uniform_int_distribution<int32_t> dist(-999999999, 999999999);
  std::vector<int32_t> vals(10 * kRows);
  for (auto& v : vals) v = dist(gen);
  static const layout::Format f("(10I10)");
  std::string sink;
  sink.reserve(1 << 20);
  layout::reset_units();
  layout::capture(kUnit, &sink);
  auto engine = [&] {
    sink.clear();
    for (int r = 0; r < kRows; ++r)
      layout::write(kUnit, f, {layout::Ints(reinterpret_cast<const unsigned char*>(&vals[10 * r]), 10)});
  };
  std::string base;
  base.reserve(1 << 20);
  auto baseline = [&] {
    base.clear();
    char buf[128];
    for (int r = 0; r < kRows; ++r) {
      int n = 0;
      for (int k = 0; k < 10; ++k)
        n += std::snprintf(buf + n, sizeof buf - static_cast<size_t>(n), "%10d", vals[static_cast<size_t>(10 * r + k)]);
      buf[n++] = '\n';
      base.append(buf, static_cast<size_t>(n));
    }
  };
  engine();
  baseline();
  compare(state, 10 * kRows, engine, baseline, sink, base);
  layout::reset_units();
}
BENCHMARK(BM_Write_10I10)->Unit(benchmark::kMicrosecond);

void BM_Write_ItemRow_G12_4(benchmark::State& state) {
  // The range stays within what g_fixed covers for d = 4: at least 0.1 and below 10^4.
  const auto vals = random_reals(10 * kRows, 0.1f, 9999.0f, 2);
  std::vector<int32_t> ids(kRows);
  for (int r = 0; r < kRows; ++r) ids[static_cast<size_t>(r)] = r + 1;
  static const layout::Format f("(1H ,'( ',I5,'  )',10G12.4)");
  std::string sink;
  sink.reserve(1 << 20);
  layout::reset_units();
  layout::capture(kUnit, &sink);
  auto engine = [&] {
    sink.clear();
    for (int r = 0; r < kRows; ++r)
      layout::write(kUnit, f,
                    {layout::I(ids[static_cast<size_t>(r)]),
                     layout::Reals(reinterpret_cast<const unsigned char*>(&vals[10 * r]), 10)});
  };
  std::string base;
  base.reserve(1 << 20);
  auto baseline = [&] {
    base.clear();
    char buf[32];
    for (int r = 0; r < kRows; ++r) {
      // Spells out the literals of the layout: the blank from 1H, then "( ", the number in five
      // columns and "  )", 11 characters in all.
      std::snprintf(buf, sizeof buf, " ( %5d  )", ids[static_cast<size_t>(r)]);
      base += buf;
      for (int k = 0; k < 10; ++k) g_fixed(base, vals[static_cast<size_t>(10 * r + k)], 12, 4);
      base += '\n';
    }
  };
  engine();
  baseline();
  // Eleven fields a row: the row number and ten reals.
  compare(state, 11 * kRows, engine, baseline, sink, base);
  layout::reset_units();
}
BENCHMARK(BM_Write_ItemRow_G12_4)->Unit(benchmark::kMicrosecond);

void BM_Write_I12_G12_3_F12_5(benchmark::State& state) {
  const auto g = random_reals(kRows, 0.1f, 999.0f, 3);
  const auto x = random_reals(kRows, -100.0f, 100.0f, 4);
  static const layout::Format f("(I12,G12.3,F12.5)");
  std::string sink;
  sink.reserve(1 << 20);
  layout::reset_units();
  layout::capture(kUnit, &sink);
  auto engine = [&] {
    sink.clear();
    for (int r = 0; r < kRows; ++r) {
      // Runs from 0 to 36963, so the integer field sees numbers of one to five digits.
      const int32_t n = r * 37;
      layout::write(kUnit, f, {layout::I(n), layout::R(g[static_cast<size_t>(r)]), layout::R(x[static_cast<size_t>(r)])});
    }
  };
  std::string base;
  base.reserve(1 << 20);
  auto baseline = [&] {
    base.clear();
    char buf[32];
    for (int r = 0; r < kRows; ++r) {
      std::snprintf(buf, sizeof buf, "%12d", r * 37);
      base += buf;
      g_fixed(base, g[static_cast<size_t>(r)], 12, 3);
      std::snprintf(buf, sizeof buf, "%12.5f\n", static_cast<double>(x[static_cast<size_t>(r)]));
      base += buf;
    }
  };
  engine();
  baseline();
  compare(state, 3 * kRows, engine, baseline, sink, base);
  layout::reset_units();
}
BENCHMARK(BM_Write_I12_G12_3_F12_5)->Unit(benchmark::kMicrosecond);

// ------------------------------------------------------------ reads

std::string fixed_records(const std::vector<float>& v) {
  // Values must fit eight columns, as -999.000 just does, because the baseline reader steps by
  // eight bytes. Their count must be a multiple of ten for the last record to get its line feed.
  std::string text;
  char buf[16];
  for (size_t i = 0; i < v.size(); ++i) {
    std::snprintf(buf, sizeof buf, "%8.3f", static_cast<double>(v[i]));
    text += buf;
    if (i % 10 == 9) text += '\n';
  }
  return text;
}

void BM_Read_10F8_3(benchmark::State& state) {
  const auto vals = random_reals(10 * kRows, -999.0f, 999.0f, 5);
  const std::string text = fixed_records(vals);
  static const layout::Format f("(10F8.3)");
  std::vector<float> got(10 * kRows), want(10 * kRows);
  layout::reset_units();
  layout::feed(kUnit, text);
  auto engine = [&] {
    // Each call reads the same 1000 records, so the unit has to return to the first one.
    layout::rewind(kUnit);
    for (int r = 0; r < kRows; ++r)
      layout::read(kUnit, f, {layout::RealsOut(reinterpret_cast<unsigned char*>(&got[10 * static_cast<size_t>(r)]), 10)},
                   layout::Want{});
  };
  auto baseline = [&] {
    const char* p = text.data();
    char field[9];
    field[8] = '\0';
    size_t k = 0;
    for (int r = 0; r < kRows; ++r) {
      for (int j = 0; j < 10; ++j) {
        // strtof takes no length, so the field is copied in front of a fixed zero byte, which
        // keeps the conversion from running into the next column.
        std::memcpy(field, p, 8);
        p += 8;
        want[k++] = std::strtof(field, nullptr);
      }
      ++p;  // line feed
    }
  };
  engine();
  baseline();
  // The floats are compared as raw bytes, so even 0 and -0 count as different. These strings are
  // copies, which later runs do not touch.
  const std::string ge(reinterpret_cast<const char*>(got.data()), got.size() * 4);
  const std::string gb(reinterpret_cast<const char*>(want.data()), want.size() * 4);
  compare(state, 10 * kRows, engine, baseline, ge, gb);
  layout::reset_units();
}
BENCHMARK(BM_Read_10F8_3)->Unit(benchmark::kMicrosecond);

// Records of ten values in `text` read list-directed into reals through the
// engine, against a strtof loop over the same text.
void read_list_rows(benchmark::State& state, const std::string& text) {
  // The text must hold at least 10000 numbers: past its end strtof would yield zeros without
  // moving on.
  std::vector<float> got(10 * kRows), want(10 * kRows);
  layout::reset_units();
  layout::feed(kUnit, text);
  auto engine = [&] {
    layout::rewind(kUnit);
    for (int r = 0; r < kRows; ++r)
      layout::read_list(kUnit,
                        {layout::RealsOut(reinterpret_cast<unsigned char*>(&got[10 * static_cast<size_t>(r)]), 10)},
                        layout::Want{});
  };
  auto baseline = [&] {
    const char* p = text.c_str();
    char* end = nullptr;
    for (size_t k = 0; k < want.size(); ++k) {
      // strtof skips leading white space, line feeds included, so the baseline needs no handling
      // of record ends.
      want[k] = std::strtof(p, &end);
      p = end;
    }
  };
  engine();
  baseline();
  const std::string ge(reinterpret_cast<const char*>(got.data()), got.size() * 4);
  const std::string gb(reinterpret_cast<const char*>(want.data()), want.size() * 4);
  compare(state, 10 * kRows, engine, baseline, ge, gb);
  layout::reset_units();
}

void BM_ReadList_10Reals(benchmark::State& state) {
  const auto vals = random_reals(10 * kRows, -999.0f, 999.0f, 6);
  std::string text;
  char buf[32];
  for (size_t i = 0; i < vals.size(); ++i) {
    // %.6g drops trailing zeros, so the numbers differ in length and the reader has to find where
    // each one ends.
    std::snprintf(buf, sizeof buf, "%.6g", static_cast<double>(vals[i]));
    text += buf;
    text += (i % 10 == 9) ? '\n' : ' ';
  }
  read_list_rows(state, text);
}
BENCHMARK(BM_ReadList_10Reals)->Unit(benchmark::kMicrosecond);

// The raw data of a survey: records of ten one-digit answer codes, read
// list-directed into reals as the sample scores read them.
void BM_ReadList_10Codes(benchmark::State& state) {
  std::mt19937 gen(8);
  std::uniform_int_distribution<int> code(1, 7);
  std::string text;
  for (int i = 0; i < 10 * kRows; ++i) {
    text += static_cast<char>('0' + code(gen));
    text += (i % 10 == 9) ? '\n' : ' ';
  }
  read_list_rows(state, text);
}
BENCHMARK(BM_ReadList_10Codes)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

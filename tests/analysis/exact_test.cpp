// Exact sums and the tables: sums that do not depend on the order of their
// terms, one rounding to a double, and an analysis that is the same bit for
// bit whatever the order of the records.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

#include "analysis/model/exact.h"
#include "analysis/model/tables.h"
#include "tests/analysis/analysis_fixture.h"

namespace {

using analysis::exact::Exact;
using analysis::exact::ValueSum;
using analysis::exact::WeightSum;

uint64_t bits(double x) { return std::bit_cast<uint64_t>(x); }

// Sums of 32-bit reals: the exact value rounded once, against a value known
// by hand.
TEST(ExactSums, RoundOnceToTheNearestDouble) {
  struct Case {
    const char* what;
    std::vector<float> terms;
    double want;
  };
  const float big = std::ldexp(1.0f, 100), tiny = std::ldexp(1.0f, -100);
  const std::vector<Case> cases = {
      {"nothing", {}, 0.0},
      {"cancelling to 0", {3.5f, -1.25f, -2.25f}, 0.0},
      {"a tiny term under a huge one survives its cancellation", {big, tiny, -big}, std::ldexp(1.0, -100)},
      // 2^53 + 1 lies half way between two doubles: the even one wins.
      {"tie to even, down", {std::ldexp(1.0f, 53), 1.0f}, std::ldexp(1.0, 53)},
      {"tie to even, up", {std::ldexp(1.0f, 53), 3.0f}, std::ldexp(1.0, 53) + 4},
      // Just above the half: rounds up although the kept bits are even.
      {"above the tie", {std::ldexp(1.0f, 53), 1.0f, std::ldexp(1.0f, -60)}, std::ldexp(1.0, 53) + 2},
      {"negative", {-0.1f, -0.2f}, -(static_cast<double>(0.1f) + static_cast<double>(0.2f))},
      {"the smallest subnormal", {std::numeric_limits<float>::denorm_min()},
       static_cast<double>(std::numeric_limits<float>::denorm_min())},
      {"the largest real twice", {std::numeric_limits<float>::max(), std::numeric_limits<float>::max()},
       2.0 * static_cast<double>(std::numeric_limits<float>::max())},
  };
  for (const Case& c : cases) {
    WeightSum w;
    ValueSum v;
    for (float x : c.terms) {
      w.add(x);
      v.add(x);
    }
    EXPECT_EQ(bits(analysis::exact::value(w)), bits(c.want)) << c.what;
    EXPECT_EQ(bits(analysis::exact::value(v)), bits(c.want)) << c.what;
  }
}

// Products of two and three reals are added exactly: (1 + 2^-23)^2 and
// (1 + 2^-23)^3 need 47 and 70 bits.
TEST(ExactSums, ProductsAreExact) {
  const float a = 1.0f + std::ldexp(1.0f, -23);
  ValueSum two, three;
  two.add(a, a);
  two.add(-1.0f, 1.0f);
  three.add(a, a, a);
  three.add(-1.0f, 1.0f, 1.0f);
  // 2 2^-23 + 2^-46, and 3 2^-23 + 3 2^-46 + 2^-69: all held, then rounded.
  EXPECT_EQ(analysis::exact::value(two), std::ldexp(1.0, -22) + std::ldexp(1.0, -46));
  EXPECT_EQ(analysis::exact::value(three), 3 * std::ldexp(1.0, -23) + 3 * std::ldexp(1.0, -46) + std::ldexp(1.0, -69));
  // Exact arithmetic of sums: W S2 - S1^2 of the values 1e6 + 1, 1e6 + 2,
  // 1e6 + 3 (weights 1) is 3 (3e12 + 12e6 + 14) - (3e6 + 6)^2 = 6.
  ValueSum s1, s2;
  for (float x : {1e6f + 1, 1e6f + 2, 1e6f + 3}) {
    s1.add(x);
    s2.add(x, x);
  }
  EXPECT_EQ((Exact(int64_t{3}) * Exact(s2) - Exact(s1) * Exact(s1)).value(), 6.0);
}

// The order of the terms and the split into parts change nothing.
TEST(ExactSums, OrderAndSplitChangeNothing) {
  analysis_test::Lcg g(11);
  std::vector<float> xs;
  for (int i = 0; i < 3000; ++i)
    xs.push_back(std::ldexp(static_cast<float>(g.below(1 << 24)) - (1 << 23), static_cast<int>(g.below(120)) - 60));
  WeightSum whole;
  for (float x : xs) whole.add(x);
  std::vector<float> back(xs.rbegin(), xs.rend());
  WeightSum a, b;
  for (size_t i = 0; i < back.size(); ++i) (i % 3 == 0 ? a : b).add(back[i]);
  b += a;
  EXPECT_TRUE(b == whole);
  // A sum in doubles of the same terms depends on their order here.
  double f = 0, r = 0;
  for (float x : xs) f += x;
  for (float x : back) r += x;
  EXPECT_NE(bits(f), bits(r)) << "the terms should need more than 53 bits";
}

// The analysis reads only exact tables: records in another order give the
// same result bit for bit, with numerical items, PASSIVE codes and weights
// that are no whole numbers (sums in record order in doubles would differ).
TEST(TablesAnalysis, RecordOrderChangesNoBit) {
  using analysis::Level;
  const analysis::RawData d = analysis_test::synthetic(7, 3000, 4, 5, 2);
  analysis::Settings s = analysis_test::make_settings(
      {Level::Ordinal, Level::Nominal, Level::Ordinal, Level::Nominal, Level::Numeric, Level::Numeric});
  s.missing.assign(6, {});
  s.treatment.assign(6, analysis::Treatment::Passive);
  s.missing[1] = {2};
  s.used_missing = true;
  analysis_test::Lcg g(3);
  std::vector<float> wt;
  for (int32_t t = 0; t < d.n; ++t) wt.push_back(std::ldexp(static_cast<float>(1 + g.below(1 << 20)), -static_cast<int>(g.below(30))));
  // The records reversed, with their weights.
  analysis::RawData rev = d;
  std::vector<float> rwt(wt.rbegin(), wt.rend());
  for (int32_t t = 0; t < d.n; ++t)
    for (int32_t j = 0; j < d.nitem; ++j)
      rev.values[static_cast<size_t>(t) * d.nitem + j] = d.values[static_cast<size_t>(d.n - 1 - t) * d.nitem + j];
  for (const bool weighted : {false, true}) {
    const analysis::Result a = analysis::analyse_weighted(s, d, weighted ? wt : std::vector<float>{}, {});
    const analysis::Result b = analysis::analyse_weighted(s, rev, weighted ? rwt : std::vector<float>{}, {});
    ASSERT_EQ(a.s.size(), b.s.size());
    for (size_t k = 0; k < a.s.size(); ++k) EXPECT_EQ(bits(a.s[k]), bits(b.s[k])) << k;
    for (size_t k = 0; k < a.v.size(); ++k) EXPECT_EQ(bits(a.v[k]), bits(b.v[k])) << k;
    for (size_t k = 0; k < a.rmx.size(); ++k) {
      EXPECT_EQ(std::bit_cast<uint32_t>(a.rmx[k]), std::bit_cast<uint32_t>(b.rmx[k]));
      EXPECT_EQ(std::bit_cast<uint32_t>(a.rsx[k]), std::bit_cast<uint32_t>(b.rsx[k]));
    }
    EXPECT_EQ(a.iterations, b.iterations);
  }
}

// A numerical item far from zero: its variance from the exact sums is the
// variance of the values to the last bit (values 1e6 + 1, 2, 3, 4 repeated:
// mean 1e6 + 2.5, variance 1.25).
TEST(TablesAnalysis, VarianceOfValuesFarFromZero) {
  using analysis::Level;
  std::vector<std::vector<float>> rows;
  for (int i = 0; i < 400; ++i) rows.push_back({1e6f + static_cast<float>(i % 4 + 1), static_cast<float>(i % 3 + 1), static_cast<float>((i / 3) % 2 + 1)});
  const analysis::RawData d = analysis_test::make_data(rows);
  const analysis::Result r =
      analysis::analyse(analysis_test::make_settings({Level::Numeric, Level::Ordinal, Level::Nominal}), d);
  ASSERT_EQ(r.rsx.size(), 1u);
  EXPECT_EQ(r.rsx[0], 1.25f);
  EXPECT_EQ(r.rmx[0], 1e6f + 2.5f);
}

}  // namespace

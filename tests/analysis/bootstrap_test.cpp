// The bootstrap: reproducible with a seed whatever the number of threads,
// and its standard errors close to the spread of the estimates over many
// samples drawn from a known population.
#include <gtest/gtest.h>

#include <cmath>

#include "analysis/analysis.h"
#include "tests/analysis/analysis_fixture.h"

namespace {

using namespace analysis_test;
using analysis::Result;

// n samples of a one-factor population: x_j = 0.7 z + 0.714 e_j with z and
// e_j standard normal; item 1 numeric, items 2 and 3 cut into 5 ordered
// categories at -1.2, -0.4, 0.4 and 1.2.
RawData population_sample(uint64_t seed, int32_t n) {
  Lcg g(seed);
  const auto normal = [&g]() {
    const double u1 = (g.next() + 1.0) / 4294967297.0, u2 = (g.next() + 1.0) / 4294967297.0;
    return std::sqrt(-2 * std::log(u1)) * std::cos(6.283185307179586 * u2);
  };
  std::vector<std::vector<float>> rows;
  for (int32_t t = 0; t < n; ++t) {
    const double z = normal();
    std::vector<float> row;
    for (int32_t j = 0; j < 3; ++j) {
      const double x = 0.7 * z + std::sqrt(1 - 0.49) * normal();
      if (j == 0) {
        row.push_back(static_cast<float>(x));
      } else {
        int32_t c = 1;
        for (double cut : {-1.2, -0.4, 0.4, 1.2}) c += x > cut ? 1 : 0;
        row.push_back(static_cast<float>(c));
      }
    }
    rows.push_back(row);
  }
  return make_data(rows);
}

Settings population_settings() {
  Settings s = make_settings({Level::Numeric, Level::Ordinal, Level::Ordinal}, Criterion::Mtv, 1);
  s.eps = 1e-9;
  return s;
}

void expect_same_boot(const analysis::Bootstrap& a, const analysis::Bootstrap& b) {
  EXPECT_EQ(a.failed, b.failed);
  EXPECT_EQ(a.s_se, b.s_se);
  EXPECT_EQ(a.s_lo, b.s_lo);
  EXPECT_EQ(a.s_hi, b.s_hi);
  EXPECT_EQ(a.x_se, b.x_se);
  EXPECT_EQ(a.x_lo, b.x_lo);
  EXPECT_EQ(a.e_se, b.e_se);
  EXPECT_EQ(a.e_hi, b.e_hi);
}

TEST(Bootstrap, ReproducibleWithASeedWhateverTheThreads) {
  const RawData anes_data = anes();
  // Weighted too: a weight column appended to the ANES items.
  std::vector<std::vector<float>> rows;
  for (int32_t t = 1; t <= anes_data.n; ++t) {
    std::vector<float> row;
    for (int32_t j = 1; j <= 10; ++j) row.push_back(anes_data.at(t, j));
    row.push_back(static_cast<float>(1 + t % 3));
    rows.push_back(row);
  }
  const RawData weighted = make_data(rows);
  for (bool use_weight : {false, true}) {
    SCOPED_TRACE(use_weight);
    Settings s = anes_settings();
    const RawData& d = use_weight ? weighted : anes_data;
    if (use_weight) {
      s.nitem = 11;
      s.level.push_back(Level::Numeric);
      s.variable.push_back(11);
      s.weight = 11;
    }
    s.boot_b = 24;
    s.boot_seed = 5;
    s.boot_threads = 1;
    const Result one = analysis::analyse(s, d);
    s.boot_threads = 2;
    const Result two = analysis::analyse(s, d);
    s.boot_threads = 3;
    const Result three = analysis::analyse(s, d);
    expect_same_boot(one.boot, two.boot);
    expect_same_boot(one.boot, three.boot);
    EXPECT_EQ(one.boot.b, 24);
    EXPECT_EQ(one.boot.failed, 0);
    // The analysis itself is that of the run without the bootstrap.
    s.boot_b = 0;
    const Result none = analysis::analyse(s, d);
    EXPECT_EQ(none.s, one.s);
    EXPECT_EQ(none.v, one.v);
    EXPECT_EQ(none.boot.b, 0);
    // Another seed, other resamples.
    s.boot_b = 24;
    s.boot_seed = 6;
    const Result other = analysis::analyse(s, d);
    EXPECT_NE(other.boot.e_se, one.boot.e_se);
    // Every interval holds its estimate's neighbourhood: lo <= hi, se > 0.
    for (size_t k = 0; k < one.boot.e_se.size(); ++k) {
      EXPECT_GT(one.boot.e_se[k], 0) << k;
      EXPECT_LE(one.boot.e_lo[k], one.boot.e_hi[k]) << k;
    }
  }
}

double sd(const std::vector<double>& v) {
  double m = 0, ss = 0;
  for (double x : v) m += x;
  m /= static_cast<double>(v.size());
  for (double x : v) ss += (x - m) * (x - m);
  return std::sqrt(ss / static_cast<double>(v.size() - 1));
}

TEST(Bootstrap, StandardErrorsMatchTheMonteCarloTruth) {
  // The truth: the spread of the estimates over 200 samples of 300 from the
  // population. The bootstrap: 200 resamples of one more sample.
  const Settings s = population_settings();
  const int32_t n = 300, m = 200;
  std::vector<double> e1, x1, x2;
  for (int32_t k = 0; k < m; ++k) {
    const Result r = analysis::analyse(s, population_sample(1000 + static_cast<uint64_t>(k), n));
    e1.push_back(r.e[0]);
    x1.push_back(r.x[0]);
    x2.push_back(r.x[1]);
  }
  Settings sb = s;
  sb.boot_b = 200;
  sb.boot_seed = 11;
  const Result r = analysis::analyse(sb, population_sample(7, n));
  ASSERT_EQ(r.boot.failed, 0);
  const struct {
    const char* what;
    double boot, truth;
  } cases[] = {
      {"eigenvalue 1", r.boot.e_se[0], sd(e1)},
      {"loading of variable 1", r.boot.x_se[0], sd(x1)},
      {"loading of variable 2", r.boot.x_se[1], sd(x2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_GT(c.truth, 0);
    EXPECT_LT(std::abs(c.boot - c.truth), 0.2 * c.truth) << c.boot << " vs " << c.truth;
  }
}

TEST(Bootstrap, CommandWords) {
  struct Case {
    std::vector<std::string> words;
    std::string message;  // "" when accepted
    int32_t b, seed;
  };
  const Case cases[] = {
      {{"BOOTSTRAP", "200"}, "", 200, 19},
      {{"BOOTSTRAP", "50", "7"}, "", 50, 7},
      {{"BOOTSTRAP", "0"}, "", 0, 19},
      {{"BOOTSTRAP"}, "BOOTSTRAP NEEDS 1 VALUE", 0, 0},
      {{"BOOTSTRAP", "-1"}, "BAD VALUE FOR BOOTSTRAP: -1 IS NEGATIVE: GIVE 2 OR MORE RESAMPLES, OR BOOTSTRAP 0 TO SWITCH IT OFF", 0, 0},
      {{"BOOTSTRAP", "1e3"}, "BAD VALUE FOR BOOTSTRAP: 1e3 IS NOT AN INTEGER", 0, 0},
      {{"BOOTSTRAP", "10", "x"}, "BAD VALUE FOR BOOTSTRAP: x IS NOT AN INTEGER", 0, 0},
      {{"BOOTSTRAP", "10", "1", "2"}, "TOO MANY WORDS FOR BOOTSTRAP: 2", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Settings s;
    try {
      EXPECT_TRUE(analysis::bootstrap_command(s, "BOOTSTRAP", c.words));
      EXPECT_EQ(c.message, "");
      EXPECT_EQ(s.boot_b, c.b);
      EXPECT_EQ(s.boot_seed, c.seed);
    } catch (const analysis::Error& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

}  // namespace

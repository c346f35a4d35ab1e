// The permutation test: its false positive rate on noise, its power on a
// strong one-factor population, reproducibility whatever the threads, the
// permuted analysis as the analysis of the same data, and the command.
#include <gtest/gtest.h>

#include <cmath>

#include "analysis/analysis.h"
#include "tests/analysis/analysis_fixture.h"

namespace {

using namespace analysis_test;
using analysis::Result;

// n samples of k independent ordinal items, each uniform on the codes 1..4.
RawData noise(uint64_t seed, int32_t n, int32_t k) {
  Lcg g(seed);
  std::vector<std::vector<float>> rows;
  for (int32_t t = 0; t < n; ++t) {
    std::vector<float> row;
    for (int32_t j = 0; j < k; ++j) row.push_back(static_cast<float>(1 + g.below(4)));
    rows.push_back(row);
  }
  return make_data(rows);
}

// n samples of a strong one-factor population: x_j = 0.8 z + 0.6 e_j with z
// and e_j standard normal, k items cut into 5 ordered categories.
RawData one_factor(uint64_t seed, int32_t n, int32_t k) {
  Lcg g(seed);
  const auto normal = [&g]() {
    const double u1 = (g.next() + 1.0) / 4294967297.0, u2 = (g.next() + 1.0) / 4294967297.0;
    return std::sqrt(-2 * std::log(u1)) * std::cos(6.283185307179586 * u2);
  };
  std::vector<std::vector<float>> rows;
  for (int32_t t = 0; t < n; ++t) {
    const double z = normal();
    std::vector<float> row;
    for (int32_t j = 0; j < k; ++j) {
      const double x = 0.8 * z + 0.6 * normal();
      int32_t c = 1;
      for (double cut : {-1.2, -0.4, 0.4, 1.2}) c += x > cut ? 1 : 0;
      row.push_back(static_cast<float>(c));
    }
    rows.push_back(row);
  }
  return make_data(rows);
}

TEST(Permute, NoiseGivesFewFalsePositives) {
  // Under independence the observed first eigenvalue is one draw among the
  // permuted ones: with b = 19, p <= 0.05 has probability 1/20 exactly, so
  // about 10 of 200 data sets; 18 or fewer holds for all but 0.7% of seed
  // sets.
  Settings s = make_settings({Level::Ordinal, Level::Ordinal, Level::Ordinal}, Criterion::Mtv, 1);
  s.perm_b = 19;
  int32_t positives = 0;
  for (uint64_t seed = 1; seed <= 200; ++seed) {
    s.perm_seed = static_cast<int32_t>(seed);
    const Result r = analysis::analyse(s, noise(seed, 40, 3));
    ASSERT_EQ(r.perm.failed[0], 0);
    positives += r.perm.e_p[0] <= 0.05 ? 1 : 0;
  }
  EXPECT_LE(positives, 18);
  // A test that never rejects would pass the bound too.
  EXPECT_GE(positives, 2);
}

TEST(Permute, StrongFactorStandsOut) {
  Settings s = make_settings({Level::Ordinal, Level::Ordinal, Level::Ordinal, Level::Ordinal}, Criterion::Mtv, 1);
  s.perm_b = 39;
  const Result r = analysis::analyse(s, one_factor(3, 300, 4));
  const double smallest = 1.0 / 40;
  ASSERT_EQ(r.perm.e_p.size(), 4u);
  EXPECT_EQ(r.perm.e_p[0], smallest);
  EXPECT_GT(r.perm.e_p[1], 0.5);
  // The first eigenvalue lies far above the level noise reaches.
  EXPECT_GT(r.perm.e_obs[0], r.perm.e_q95[0] + 1.0);
  EXPECT_EQ(r.perm.e_obs, r.e);
  // Every item belongs to the factor.
  for (size_t v = 0; v < 4; ++v) {
    EXPECT_EQ(r.perm.v_p[v], smallest) << v;
    EXPECT_NEAR(r.perm.v_obs[v], r.x[v] * r.x[v], 1e-12) << v;
  }
  for (int32_t f : r.perm.failed) EXPECT_EQ(f, 0);
}

void expect_same_perm(const analysis::Permutation& a, const analysis::Permutation& b) {
  EXPECT_EQ(a.failed, b.failed);
  EXPECT_EQ(a.e_p, b.e_p);
  EXPECT_EQ(a.e_q95, b.e_q95);
  EXPECT_EQ(a.v_obs, b.v_obs);
  EXPECT_EQ(a.v_p, b.v_p);
}

TEST(Permute, ReproducibleWithASeedWhateverTheThreads) {
  const RawData base = synthetic(17, 120, 4, 4, 1);
  // Weighted, with a supplementary item too: a weight column and a copy of
  // item 1 appended.
  std::vector<std::vector<float>> rows;
  for (int32_t t = 1; t <= base.n; ++t) {
    std::vector<float> row;
    for (int32_t j = 1; j <= 5; ++j) row.push_back(base.at(t, j));
    row.push_back(static_cast<float>(1 + t % 3));
    row.push_back(base.at(t, 1));
    rows.push_back(row);
  }
  const RawData weighted = make_data(rows);
  for (bool extra : {false, true}) {
    SCOPED_TRACE(extra);
    Settings s = make_settings({Level::Ordinal, Level::Ordinal, Level::Nominal, Level::Ordinal, Level::Numeric});
    const RawData& d = extra ? weighted : base;
    if (extra) {
      s = make_settings({Level::Ordinal, Level::Ordinal, Level::Nominal, Level::Ordinal, Level::Numeric,
                         Level::Numeric, Level::Ordinal});
      s.weight = 6;
      s.supplementary = {0, 0, 0, 0, 0, 0, 1};
      s.variable = {1, 2, 3, 4, 5, 6, 6};  // the excluded items' variable closes up
    }
    s.perm_b = 19;
    s.perm_seed = 5;
    s.perm_threads = 1;
    const Result one = analysis::analyse(s, d);
    s.perm_threads = 2;
    const Result two = analysis::analyse(s, d);
    s.perm_threads = 3;
    const Result three = analysis::analyse(s, d);
    expect_same_perm(one.perm, two.perm);
    expect_same_perm(one.perm, three.perm);
    ASSERT_EQ(one.perm.b, 19);
    ASSERT_EQ(one.perm.failed.size(), 6u);  // the eigenvalue test and 5 variables
    // Every p-value is one of 1/20, 2/20, ..., 1.
    for (const auto* ps : {&one.perm.e_p, &one.perm.v_p})
      for (double p : *ps) {
        EXPECT_GE(p, 1.0 / 20);
        EXPECT_LE(p, 1.0);
        EXPECT_NEAR(p * 20, std::round(p * 20), 1e-9);
      }
    // The analysis itself is that of the run without the test.
    s.perm_b = 0;
    const Result none = analysis::analyse(s, d);
    EXPECT_EQ(none.s, one.s);
    EXPECT_EQ(none.v, one.v);
    EXPECT_EQ(none.perm.b, 0);
    // Another seed, other data sets.
    s.perm_b = 19;
    s.perm_seed = 6;
    const Result other = analysis::analyse(s, d);
    EXPECT_NE(other.perm.e_q95, one.perm.e_q95);
  }
}

TEST(Permute, PermutedDataAreAnalysedAsTheData) {
  // Same settings, same start: on data the analysis takes, the permuted
  // analysis is the analysis, to the last bit.
  for (const Criterion c : {Criterion::Mtv, Criterion::Mgv}) {
    const Settings s = anes_settings(c);
    const RawData d = anes();
    const Result a = analysis::analyse(s, d);
    const Result p = analysis::analyse_permuted(s, d, {});
    EXPECT_EQ(a.e, p.e);
    EXPECT_EQ(a.x, p.x);
    EXPECT_EQ(a.iterations, p.iterations);
  }
  // Permuting can join the missing entries of several records in one: such
  // a record is analysed (it scores 0 everywhere), where the data refuse it.
  Settings s = make_settings({Level::Ordinal, Level::Ordinal, Level::Ordinal});
  s.missing = {{9.0f}, {9.0f}, {9.0f}};
  s.treatment.assign(3, analysis::Treatment::Passive);
  RawData d = synthetic(4, 60, 3, 4);
  for (int32_t j = 0; j < 3; ++j) d.values[static_cast<size_t>(j)] = 9.0f;
  EXPECT_THROW(analysis::analyse(s, d), analysis::Error);
  const Result p = analysis::analyse_permuted(s, d, {});
  EXPECT_EQ(p.e.size(), 3u);
  // A category that only samples of weight 0 hold stays free.
  RawData w = synthetic(5, 60, 3, 4);
  std::vector<float> wt(60, 1.0f);
  for (int32_t t = 0; t < 60; ++t)
    if (w.values[static_cast<size_t>(t) * 3] == 1.0f) wt[static_cast<size_t>(t)] = 0.0f;
  const Settings s3 = make_settings({Level::Ordinal, Level::Ordinal, Level::Ordinal});
  EXPECT_THROW(analysis::analyse_weighted(s3, w, wt, {}), analysis::Error);
  EXPECT_EQ(analysis::analyse_permuted(s3, w, wt).e.size(), 3u);
}

TEST(Permute, DataSetsThatCannotBeAnalysedAreLeftOut) {
  // Only records 1 and 2 weigh; they hold both categories of each item. A
  // permuted item whose two values land in the same category there has no
  // variance: that data set is left out and counted, and the p-values
  // rest on the others.
  std::vector<std::vector<float>> rows;
  for (int32_t t = 0; t < 30; ++t) {
    const float c = t % 2 == 0 ? 1.0f : 2.0f;
    rows.push_back({c, t < 15 ? 1.0f : 2.0f, c, t < 2 ? 1.0f : 0.0f});
  }
  rows[1][1] = 2.0f;  // record 2 differs from record 1 in every item
  rows[15][1] = 1.0f;
  Settings s = make_settings({Level::Ordinal, Level::Ordinal, Level::Ordinal, Level::Numeric}, Criterion::Mtv, 1);
  s.weight = 4;
  s.variable = {1, 2, 3, 4};
  s.perm_b = 19;
  const Result r = analysis::analyse(s, make_data(rows));
  ASSERT_EQ(r.perm.failed.size(), 4u);
  for (size_t t = 0; t < r.perm.failed.size(); ++t) {
    SCOPED_TRACE(t);
    const int32_t analysed = 19 - r.perm.failed[t];
    EXPECT_GT(r.perm.failed[t], 0);
    EXPECT_GT(analysed, 0);
    const double p = t == 0 ? r.perm.e_p[0] : r.perm.v_p[t - 1];
    EXPECT_GE(p, 1.0 / (1 + analysed));
    EXPECT_NEAR(p * (1 + analysed), std::round(p * (1 + analysed)), 1e-9);
  }
}

TEST(Permute, CommandWords) {
  struct Case {
    std::vector<std::string> words;
    std::string message;  // "" when accepted
    int32_t b, seed;
  };
  const Case cases[] = {
      {{"PERMUTE", "999"}, "", 999, 19},
      {{"PERMUTE", "19", "7"}, "", 19, 7},
      {{"PERMUTE", "0"}, "", 0, 19},
      {{"PERMUTE"}, "PERMUTE NEEDS 1 VALUE", 0, 0},
      {{"PERMUTE", "1"},
       "BAD VALUE FOR PERMUTE: 1 PERMUTED DATA SETS CANNOT GIVE A P-VALUE OF 0.05 OR LESS (THE SMALLEST IS 1/2): "
       "GIVE 19 OR MORE (999 IS USUAL), OR PERMUTE 0 TO SWITCH IT OFF",
       0, 0},
      {{"PERMUTE", "18"},
       "BAD VALUE FOR PERMUTE: 18 PERMUTED DATA SETS CANNOT GIVE A P-VALUE OF 0.05 OR LESS (THE SMALLEST IS 1/19): "
       "GIVE 19 OR MORE (999 IS USUAL), OR PERMUTE 0 TO SWITCH IT OFF",
       0, 0},
      {{"PERMUTE", "-5"},
       "BAD VALUE FOR PERMUTE: -5 IS NEGATIVE: GIVE 19 OR MORE PERMUTED DATA SETS (999 IS USUAL), OR PERMUTE 0 TO "
       "SWITCH IT OFF",
       0, 0},
      {{"PERMUTE", "1e3"}, "BAD VALUE FOR PERMUTE: 1e3 IS NOT AN INTEGER", 0, 0},
      {{"PERMUTE", "99", "x"}, "BAD VALUE FOR PERMUTE: x IS NOT AN INTEGER", 0, 0},
      {{"PERMUTE", "99", "1", "2"}, "TOO MANY WORDS FOR PERMUTE: 2", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Settings s;
    try {
      EXPECT_TRUE(analysis::permute_command(s, "PERMUTE", c.words));
      EXPECT_EQ(c.message, "");
      EXPECT_EQ(s.perm_b, c.b);
      EXPECT_EQ(s.perm_seed, c.seed);
    } catch (const analysis::Error& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

}  // namespace

// The optimisation and the tables of its result, on data whose answers are
// known by hand or computed here independently of the analysis.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>

#include "analysis/analysis.h"
#include "analysis/model/linalg.h"
#include "tests/analysis/analysis_fixture.h"

namespace {

using namespace analysis_test;
using analysis::Error;
using analysis::Result;

TEST(AllNumeric, CorrelationsArePearsonAndEigenvaluesTheirs) {
  // x = 1 2 3 4, y = 1 3 2 4: deviations -1.5 -.5 .5 1.5 and -1.5 .5 -.5 1.5,
  // cross products 4, sums of squares 5: r = 0.8, eigenvalues 1.8 and 0.2.
  const RawData d = make_data({{1, 1}, {2, 3}, {3, 2}, {4, 4}});
  const Result r = analysis::analyse(make_settings({Level::Numeric, Level::Numeric}, Criterion::Mtv, 1), d);
  EXPECT_NEAR(el(r.v, 2, 1, 0), 0.8, 1e-12);
  EXPECT_NEAR(el(r.v, 2, 0, 1), 0.8, 1e-12);
  EXPECT_NEAR(r.e[0], 1.8, 1e-12);
  EXPECT_NEAR(r.e[1], 0.2, 1e-12);
  EXPECT_NEAR(r.value, 1.8, 1e-12);
  EXPECT_NEAR(r.vdet, -std::log(0.36), 1e-12);
  EXPECT_EQ(r.iterations, 0);
  EXPECT_EQ(r.rdv, r.v);  // nothing to transform
  // Loadings: the eigenvector (1, 1)/sqrt 2 times sqrt 1.8.
  EXPECT_NEAR(r.x[0], std::sqrt(0.9), 1e-12);
  EXPECT_NEAR(r.x[1], std::sqrt(0.9), 1e-12);
  EXPECT_FLOAT_EQ(r.rmx[0], 2.5f);
  EXPECT_FLOAT_EQ(r.rsx[0], 1.25f);  // variance with divisor N
}

TEST(AllNumeric, RandomColumns) {
  const RawData d = synthetic(3, 60, 0, 4, 5);
  const Result r = analysis::analyse(make_settings(std::vector<Level>(5, Level::Numeric)), d);
  double trace = 0, frob = 0, sum_e = 0, sum_e2 = 0, log_prod = 0;
  for (int i = 0; i < 5; ++i) {
    for (int j = 0; j < 5; ++j) {
      const double p = i == j ? 1.0 : pearson(d, i + 1, j + 1);
      EXPECT_NEAR(el(r.v, 5, i, j), p, 1e-9) << i << "," << j;
      frob += p * p;
    }
    trace += 1;
    sum_e += r.e[static_cast<size_t>(i)];
    sum_e2 += r.e[static_cast<size_t>(i)] * r.e[static_cast<size_t>(i)];
    log_prod += std::log(r.e[static_cast<size_t>(i)]);
    if (i > 0) {
      EXPECT_GE(r.e[static_cast<size_t>(i - 1)], r.e[static_cast<size_t>(i)]);
    }
  }
  // The eigenvalues of the Pearson matrix: their sum is its trace, the sum
  // of their squares its squared Frobenius norm, their product its determinant.
  EXPECT_NEAR(sum_e, trace, 1e-9);
  EXPECT_NEAR(sum_e2, frob, 1e-9);
  EXPECT_NEAR(-log_prod, r.vdet, 1e-9);
}

TEST(VariableScores, ItemsOfOneVariableAreSummed) {
  // Items 1 and 2 form variable 1: h1 = (z1 + z2) / sqrt 2, so
  // corr(h1, z3) = (r13 + r23) / sqrt(2 + 2 r12).
  const RawData d = synthetic(5, 80, 0, 4, 3);
  auto s = make_settings(std::vector<Level>(3, Level::Numeric), Criterion::Mtv, 1);
  s.variable = {1, 1, 2};
  const Result r = analysis::analyse(s, d);
  ASSERT_EQ(r.nvar, 2);
  const double r12 = pearson(d, 1, 2), r13 = pearson(d, 1, 3), r23 = pearson(d, 2, 3);
  EXPECT_NEAR(el(r.v, 2, 1, 0), (r13 + r23) / std::sqrt(2 + 2 * r12), 1e-9);
  EXPECT_EQ(r.idva, (std::vector<int32_t>{1, 1, 2}));
}

TEST(TwoCategoryNominal, QuantificationsFixedUpToSign) {
  // Frequencies 3 and 1 of N = 4: mean 0 and variance 1 leave
  // +-(sqrt(1/3), -sqrt 3) as the only quantifications.
  const RawData d = make_data({{0, 1}, {0, 2}, {0, 3}, {1, 5}});
  for (Criterion c : {Criterion::Mtv, Criterion::Mgv}) {
    SCOPED_TRACE(static_cast<int>(c));
    const Result r = analysis::analyse(make_settings({Level::Nominal, Level::Numeric}, c, 1), d);
    ASSERT_EQ(r.ncat, 2);
    EXPECT_NEAR(std::fabs(r.s[0]), std::sqrt(1.0 / 3), 1e-12);
    EXPECT_NEAR(std::fabs(r.s[1]), std::sqrt(3.0), 1e-12);
    EXPECT_LT(r.s[0] * r.s[1], 0);
    // The start: the values 0 and 1 standardised (mean 0.25, sd sqrt .1875).
    EXPECT_NEAR(r.t[0], -std::sqrt(1.0 / 3), 1e-12);
    EXPECT_NEAR(r.t[1], std::sqrt(3.0), 1e-12);
  }
}

struct Run {
  const char* name;
  bool anes_data;
  Criterion criterion;
  int32_t nr;
  int32_t nvec;
  bool grouped = false;  // items 1-2 and 3-5 form one variable each
};

Result run(const Run& c) {
  if (c.anes_data) {
    auto s = anes_settings(c.criterion, c.nr);
    s.nvec = c.nvec;
    s.eps = 1e-10;
    return analysis::analyse(s, anes());
  }
  auto s = make_settings({Level::Nominal, Level::Nominal, Level::Ordinal, Level::Ordinal, Level::Ordinal,
                          Level::Ordinal, Level::Numeric, Level::Numeric},
                         c.criterion, c.nr);
  s.nvec = c.nvec;
  s.eps = 1e-10;
  if (c.grouped) s.variable = {1, 1, 2, 2, 2, 3, 4, 5};
  return analysis::analyse(s, synthetic(7, 300, 6, 5, 2));
}

const Run kRuns[] = {
    {"ANES MTV 2", true, Criterion::Mtv, 2, 0},
    {"ANES MGV", true, Criterion::Mgv, 2, 0},
    {"ANES MTV 1 with 3 vectors", true, Criterion::Mtv, 1, 3},
    {"random MTV 2", false, Criterion::Mtv, 2, 0},
    {"random MGV", false, Criterion::Mgv, 2, 0},
    {"random MTV 3", false, Criterion::Mtv, 3, 4},
    {"random MTV 2, items grouped into variables", false, Criterion::Mtv, 2, 0, true},
    {"random MGV, items grouped into variables", false, Criterion::Mgv, 2, 0, true},
};

TEST(CriterionHistory, NeverDecreases) {
  for (const auto& c : kRuns) {
    SCOPED_TRACE(c.name);
    const Result r = run(c);
    ASSERT_GE(r.history.size(), 2u);
    EXPECT_EQ(r.history[0].iteration, 0);
    for (size_t i = 1; i < r.history.size(); ++i) {
      EXPECT_EQ(r.history[i].iteration, static_cast<int32_t>(i));
      EXPECT_GE(r.history[i].criterion, r.history[i - 1].criterion) << "iteration " << i;
      EXPECT_GE(r.history[i].change, 0.0);
      EXPECT_DOUBLE_EQ(r.history[i].change, r.history[i].criterion - r.history[i - 1].criterion);
    }
    // The optimisation moves: the categorical items gain over their codes.
    EXPECT_GT(r.value, r.history[0].criterion + 1e-3);
    EXPECT_TRUE(r.converged);
    EXPECT_DOUBLE_EQ(r.value, r.history.back().criterion);
  }
}

TEST(CriterionHistory, FinalValueMatchesTheCorrelations) {
  for (const auto& c : kRuns) {
    SCOPED_TRACE(c.name);
    const Result r = run(c);
    const int32_t nv = r.nvar;
    if (c.criterion == Criterion::Mtv) {
      double sum = 0;
      for (int32_t k = 0; k < c.nr; ++k) sum += r.e[static_cast<size_t>(k)];
      EXPECT_NEAR(r.value, sum, 1e-9);
    } else {
      EXPECT_NEAR(r.value, r.vdet, 1e-9);
    }
    // The loadings: V x_k = e_k x_k and |x_k|^2 = e_k.
    for (int32_t k = 0; k < c.nr; ++k) {
      double norm = 0;
      for (int32_t i = 0; i < nv; ++i) {
        double vx = 0;
        for (int32_t j = 0; j < nv; ++j) vx += el(r.v, nv, i, j) * r.x[static_cast<size_t>(k * nv + j)];
        EXPECT_NEAR(vx, r.e[static_cast<size_t>(k)] * r.x[static_cast<size_t>(k * nv + i)], 1e-8);
        norm += r.x[static_cast<size_t>(k * nv + i)] * r.x[static_cast<size_t>(k * nv + i)];
      }
      EXPECT_NEAR(norm, r.e[static_cast<size_t>(k)], 1e-8);
    }
  }
}

TEST(Quantifications, OrdinalNonDecreasingAndAllStandardised) {
  for (const auto& c : kRuns) {
    SCOPED_TRACE(c.name);
    const Result r = run(c);
    int32_t active = 0;
    for (int32_t j = 1; j <= r.nitem; ++j) {
      const int32_t first = j == 1 ? 0 : r.idi[static_cast<size_t>(j - 2)];
      const int32_t last = r.idi[static_cast<size_t>(j - 1)];
      if (r.idvb[static_cast<size_t>(j - 1)] == 2) {
        EXPECT_EQ(first, last);
        continue;
      }
      double mean = 0, var = 0;
      for (int32_t k = first; k < last; ++k) {
        mean += r.freq[static_cast<size_t>(k)] * r.s[static_cast<size_t>(k)];
        var += r.freq[static_cast<size_t>(k)] * r.s[static_cast<size_t>(k)] * r.s[static_cast<size_t>(k)];
        if (k > first) {
          EXPECT_LT(r.val[static_cast<size_t>(k - 1)], r.val[static_cast<size_t>(k)]);
        }
        if (k > first && r.idvb[static_cast<size_t>(j - 1)] == 1) {
          EXPECT_LE(r.s[static_cast<size_t>(k - 1)], r.s[static_cast<size_t>(k)]) << "item " << j;
          if (static_cast<float>(r.s[static_cast<size_t>(k - 1)]) == static_cast<float>(r.s[static_cast<size_t>(k)]))
            ++active;
        }
      }
      EXPECT_NEAR(mean / r.n, 0.0, 1e-9) << "item " << j;
      EXPECT_NEAR(var / r.n, 1.0, 1e-9) << "item " << j;
    }
    EXPECT_EQ(r.nn - r.ndh, active);
  }
}

TEST(Quantifications, PooledOrdinalCategoriesCountAsActiveConstraints) {
  // A (ordinal) 1 1 2 2 3 3 against B (numerical) 2 2 0 0 5 5: the means of
  // B by category of A are 2, 0, 5, so the best monotone quantification
  // pools categories 1 and 2: values 1 1 5 standardised over weights 2 2 2
  // (mean 7/3, sd sqrt(32/9)) give -1/sqrt 2, -1/sqrt 2, sqrt 2.
  const RawData d = make_data({{1, 2}, {1, 2}, {2, 0}, {2, 0}, {3, 5}, {3, 5}});
  for (Criterion c : {Criterion::Mtv, Criterion::Mgv}) {
    SCOPED_TRACE(static_cast<int>(c));
    const Result r = analysis::analyse(make_settings({Level::Ordinal, Level::Numeric}, c, 1), d);
    EXPECT_NEAR(r.s[0], -1 / std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(r.s[1], -1 / std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(r.s[2], std::sqrt(2.0), 1e-9);
    EXPECT_EQ(r.nn, 2);
    EXPECT_EQ(r.nn - r.ndh, 1);
  }
}

TEST(Mca, NominalDimensionOneIsTheFirstCorrespondenceEigenvalue) {
  const int32_t m = 4, k = 4;
  const RawData d = synthetic(11, 400, m, k);
  auto s = make_settings(std::vector<Level>(m, Level::Nominal), Criterion::Mtv, 1);
  s.eps = 1e-13;
  s.maxiter = 20000;
  const Result r = analysis::analyse(s, d);
  // The Burt matrix of the indicator codes, counted here from the data.
  const int32_t nc = m * k;
  std::vector<double> burt(static_cast<size_t>(nc * nc), 0.0), diag(static_cast<size_t>(nc), 0.0);
  for (int32_t t = 1; t <= d.n; ++t)
    for (int32_t a = 0; a < m; ++a)
      for (int32_t b = 0; b < m; ++b) {
        const int32_t ca = a * k + static_cast<int32_t>(d.at(t, a + 1)) - 1;
        const int32_t cb = b * k + static_cast<int32_t>(d.at(t, b + 1)) - 1;
        burt[static_cast<size_t>(cb * nc + ca)] += 1;
      }
  for (int32_t c = 0; c < nc; ++c) diag[static_cast<size_t>(c)] = burt[static_cast<size_t>(c * nc + c)];
  // D^-1/2 B D^-1/2 / m: its eigenvalues are those of the correspondence
  // analysis of the indicator matrix; the largest (1) is the trivial one.
  std::vector<double> a(burt.size());
  for (int32_t i = 0; i < nc; ++i)
    for (int32_t j = 0; j < nc; ++j)
      a[static_cast<size_t>(j * nc + i)] = burt[static_cast<size_t>(j * nc + i)] /
                                            std::sqrt(diag[static_cast<size_t>(i)] * diag[static_cast<size_t>(j)]) / m;
  std::vector<double> val, vec;
  analysis::linalg::eigen(nc, a, val, vec);
  ASSERT_NEAR(val[0], 1.0, 1e-12);
  ASSERT_LT(val[1], 1.0 - 1e-3);
  EXPECT_NEAR(r.e[0], m * val[1], 1e-4);
  EXPECT_NEAR(r.value, m * val[1], 1e-4);
}

TEST(ResultTables, CategoriesFrequenciesAndStartValues) {
  // Item 1 ordinal (1 1 2 3), item 2 numerical (10 20 30 40), item 3
  // nominal (5 7 5 7).
  const RawData d = make_data({{1, 10, 5}, {1, 20, 7}, {2, 30, 5}, {3, 40, 7}});
  const Result r = analysis::analyse(make_settings({Level::Ordinal, Level::Numeric, Level::Nominal}), d);
  EXPECT_EQ(r.n, 4);
  EXPECT_EQ(r.ncat, 5);
  EXPECT_EQ(r.nitmc, 2);
  EXPECT_EQ(r.nitmp, 1);
  EXPECT_EQ(r.idi, (std::vector<int32_t>{3, 3, 5}));
  EXPECT_EQ(r.idj, (std::vector<int32_t>{0, 1, 0}));
  EXPECT_EQ(r.idvb, (std::vector<int32_t>{1, 2, 0}));
  EXPECT_EQ(r.cat_item, (std::vector<int32_t>{1, 1, 1, 3, 3}));
  EXPECT_EQ(r.idxvl, (std::vector<int32_t>{2}));
  EXPECT_EQ(r.val, (std::vector<float>{1, 2, 3, 5, 7}));
  EXPECT_EQ(r.freq, (std::vector<float>{2, 1, 1, 2, 2}));
  EXPECT_EQ(r.ti, (std::vector<float>{0.5f, 0.75f, 1.0f, 0.5f, 1.0f}));
  EXPECT_FLOAT_EQ(r.rmx[0], 25.0f);
  EXPECT_FLOAT_EQ(r.rsx[0], 125.0f);
  EXPECT_EQ(r.nn, 3);
  // Item 1: mean 1.75, variance 0.6875; item 3: mean 6, sd 1.
  const double sd1 = std::sqrt(0.6875);
  const double t[] = {-0.75 / sd1, 0.25 / sd1, 1.25 / sd1, -1, 1};
  for (int k = 0; k < 5; ++k) EXPECT_NEAR(r.t[static_cast<size_t>(k)], t[k], 1e-12) << k;
  // Cross frequencies: (1,5) (1,7) (2,5) (3,7) once each, frequencies on the
  // diagonal, nothing between categories of one item.
  const double b[5][5] = {{2, 0, 0, 1, 1}, {0, 1, 0, 1, 0}, {0, 0, 1, 0, 1}, {1, 1, 0, 2, 0}, {1, 0, 1, 0, 2}};
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 5; ++j) EXPECT_EQ(el(r.burt, 5, i, j), b[i][j]) << i << "," << j;
}

TEST(Analyse, RefusesDataItCannotAnalyse) {
  struct Case {
    const char* name;
    RawData data;
    Settings settings;
    const char* message;
  };
  const auto two = make_settings({Level::Ordinal, Level::Numeric}, Criterion::Mtv, 1);
  auto gap = make_settings({Level::Numeric, Level::Numeric});
  gap.variable = {1, 3};
  auto one_var = make_settings({Level::Numeric, Level::Numeric}, Criterion::Mtv, 1);
  one_var.variable = {1, 1};
  auto high_nr = make_settings({Level::Numeric, Level::Numeric}, Criterion::Mtv, 3);
  auto low_nvec = make_settings({Level::Numeric, Level::Numeric, Level::Numeric}, Criterion::Mtv, 2);
  low_nvec.nvec = 1;
  auto high_nvec = make_settings({Level::Numeric, Level::Numeric}, Criterion::Mtv, 1);
  high_nvec.nvec = 5;
  std::vector<std::vector<float>> wide;
  for (int t = 0; t < 800; ++t) wide.push_back({static_cast<float>(t), static_cast<float>(t % 7)});
  const RawData good = make_data({{1, 1}, {2, 3}, {3, 2}, {4, 4}});
  const RawData three = make_data({{1, 1, 1}, {2, 3, 2}, {3, 2, 2}, {4, 4, 5}});
  const Case cases[] = {
      {"one category", make_data({{3, 1}, {3, 2}, {3, 4}}), two, "ITEM 1 HAS ONE CATEGORY ONLY"},
      {"constant number", make_data({{1, 2}, {2, 2}, {3, 2}}), two, "NUMERICAL ITEM 2 HAS NO VARIANCE"},
      {"gap in variables", good, gap, "VARIABLE 2 HAS NO ITEMS"},
      {"one variable", good, one_var, "AT LEAST 2 VARIABLES"},
      {"dimension above NVAR", good, high_nr, "DIMENSION 3 IS OUTSIDE"},
      {"NVEC below dimension", three, low_nvec, "NVEC 1 IS BELOW DIMENSION 2"},
      {"NVEC above NVAR", good, high_nvec, "NVEC 5 IS ABOVE"},
      {"one record", make_data({{1, 2}}), two, "AT LEAST 2 ARE NEEDED"},
      {"items differ", three, two, "THE DATA HOLD 3 ITEMS"},
      {"too many categories", make_data(wide), make_settings({Level::Nominal, Level::Nominal}, Criterion::Mtv, 1),
       "TOO MANY CATEGORIES FOR THE WORK AREA: 807 CATEGORIES"},
      {"MGV of a singular start", make_data({{1, 1}, {2, 2}, {4, 4}}),
       make_settings({Level::Numeric, Level::Numeric}, Criterion::Mgv, 1), "SINGULAR"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      analysis::analyse(c.settings, c.data);
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

TEST(Analyse, RoomCheckMatchesTheObjectsStored) {
  // 3 items, 2 variables... every object of the result counted once:
  // texts 7+7+23+37+23, 11 integers and VDET at 5 words, the arrays with
  // their 5 header words.
  const int64_t ni = 3, nv = 2, nc = 5, np = 1, nr = 2;
  const int64_t want = (7 + 7 + 23 + 37 + 23) + 12 * 5 +
                       4 * (5 + ni) + 2 * (5 + nc) + (5 + np) +               // IDVA IDVB IDI IDJ ITEM IDX2 IDXVL
                       (5 + ni * nv) + 2 * (5 + ni) + 5 * (5 + nc) +          // V RVFL PRD VAL C S TI T
                       (5 + nc * nc) + 2 * (5 + np) + (5 + nv) + (5 + nv * nr) + (5 + nv * nv);
  EXPECT_EQ(analysis::words_needed(3, 2, 5, 1, 2), want);
}

}  // namespace

// Neither criterion is computed afresh for each candidate: MGV carries V^-1
// through rank-two changes, MTV carries the leading eigenvectors into a
// block iteration per candidate. After many sweeps the value each reports
// must still be that of the final V computed afresh (-log det V, the sum of
// the NR largest eigenvalues) to 1e-9 relative; and the sweeps must have
// moved it (or the comparison would prove nothing). Enough variables that
// the block iteration does not simply span the whole space.
TEST(CriterionHistory, KeptUpToDateMatchesAFreshComputation) {
  struct Case {
    const char* name;
    Criterion criterion;
    int32_t items, samples, categories;
    bool grouped;  // pairs of items form one variable
    int32_t nvec;
  };
  const Case cases[] = {
      {"MGV, 24 nominal items", Criterion::Mgv, 24, 400, 5, false, 0},
      {"MGV, 40 nominal items, nearly collinear", Criterion::Mgv, 40, 120, 4, false, 0},
      {"MGV, 24 items in pairs", Criterion::Mgv, 24, 400, 5, true, 0},
      {"MTV, 24 nominal items", Criterion::Mtv, 24, 400, 5, false, 0},
      {"MTV, 40 nominal items, nearly collinear", Criterion::Mtv, 40, 120, 4, false, 0},
      {"MTV, 24 items in pairs, 4 vectors", Criterion::Mtv, 24, 400, 5, true, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RawData d = synthetic(11, c.samples, c.items, c.categories);
    auto s = make_settings(std::vector<Level>(static_cast<size_t>(c.items), Level::Nominal), c.criterion, 2);
    if (c.grouped)
      for (int32_t j = 0; j < c.items; ++j) s.variable[static_cast<size_t>(j)] = j / 2 + 1;
    s.nvec = c.nvec;
    s.maxiter = 30;
    s.eps = 0;
    const Result r = analysis::analyse(s, d);
    ASSERT_EQ(r.iterations, 30);
    EXPECT_GT(r.history.back().criterion, r.history[0].criterion + 1e-3);
    double fresh = 0;
    if (c.criterion == Criterion::Mgv)
      ASSERT_TRUE(analysis::linalg::neg_log_det(r.nvar, r.v, fresh));
    else
      fresh = analysis::linalg::leading_sum(r.nvar, r.v, 2);
    EXPECT_NEAR(r.value, fresh, 1e-9 * std::fabs(fresh));
    for (size_t i = 1; i < r.history.size(); ++i) EXPECT_GE(r.history[i].change, 0.0) << "iteration " << i;
  }
}

namespace {

// The cross frequencies B of a result summed here exactly: each weight of
// the test below is a whole multiple of 2^-63 below 2^21, so their sums are
// held exactly as whole numbers of 2^-63 in 128 bits; each cell is then
// rounded once to a double. For each pair of categorical items the weights
// of the samples in both categories; the diagonal the frequencies; a
// PASSIVE code in no category.
std::vector<double> burt_exact(const RawData& d, const Settings& s, const Result& r, const std::vector<float>& wt) {
  const auto nc = static_cast<size_t>(r.ncat);
  std::vector<unsigned __int128> b(nc * nc, 0);
  const auto code = [&](int32_t t, int32_t j) -> int64_t {  // 0-based category of item j (1-based), -1 for none
    const float v = d.at(t, j);
    const auto& m = s.missing.size() >= static_cast<size_t>(j) ? s.missing[static_cast<size_t>(j - 1)] : std::vector<float>{};
    if (std::find(m.begin(), m.end(), v) != m.end() &&
        (s.treatment.empty() || s.treatment[static_cast<size_t>(j - 1)] == analysis::Treatment::Passive))
      return -1;
    for (size_t c = 0; c < nc; ++c)
      if (r.cat_item[c] == j && r.val[c] == v) return static_cast<int64_t>(c);
    return -2;
  };
  for (int32_t t = 1; t <= d.n; ++t) {
    const double w63 = std::ldexp(static_cast<double>(wt[static_cast<size_t>(t - 1)]), 63);
    const auto w = static_cast<unsigned __int128>(w63);
    EXPECT_EQ(static_cast<double>(w), w63);  // a whole number of 2^-63
    for (int32_t a = 1; a <= d.nitem; ++a) {
      if (s.level[static_cast<size_t>(a - 1)] == Level::Numeric) continue;
      const int64_t ca = code(t, a);
      if (ca < 0) continue;
      b[static_cast<size_t>(ca) * nc + static_cast<size_t>(ca)] += w;
      for (int32_t c = a + 1; c <= d.nitem; ++c) {
        if (s.level[static_cast<size_t>(c - 1)] == Level::Numeric) continue;
        const int64_t cc = code(t, c);
        if (cc >= 0) b[static_cast<size_t>(cc) * nc + static_cast<size_t>(ca)] += w;
      }
    }
  }
  std::vector<double> out(nc * nc);
  for (size_t i = 0; i < nc; ++i)
    for (size_t j = i; j < nc; ++j) {
      // The conversion from 128 bits rounds to the nearest double.
      const double x = std::ldexp(static_cast<double>(b[j * nc + i] + b[i * nc + j] - (i == j ? b[i * nc + i] : 0)), -63);
      out[i * nc + j] = out[j * nc + i] = x;
    }
  return out;
}

}  // namespace

// Every cell of B is the exact sum of its weights rounded once to a double,
// whatever the order of the records: over several blocks of records, with
// weights whose sums taken one after another in doubles would depend on
// their order, with PASSIVE codes and numerical items among the items.
TEST(ResultTables, CrossFrequenciesAreExactSumsRoundedOnce) {
  const RawData d = synthetic(99, 5000, 5, 6, 2);
  Settings s = make_settings({Level::Ordinal, Level::Nominal, Level::Ordinal, Level::Ordinal, Level::Nominal,
                              Level::Numeric, Level::Numeric});
  s.maxiter = 0;
  s.missing.assign(7, {});
  s.treatment.assign(7, analysis::Treatment::Passive);
  s.missing[2] = {3};
  s.used_missing = true;
  std::vector<float> wt;
  Lcg g(5);
  // Weights from 2^-63 to 2^20: their sums need far more than 53 bits, so a
  // sum taken in another order rounds differently.
  for (int32_t t = 0; t < d.n; ++t)
    wt.push_back(std::ldexp(static_cast<float>(1 + g.below(1 << 20)), -g.below(64)));
  for (const std::vector<float>& w : {wt, std::vector<float>(static_cast<size_t>(d.n), 1.0f)}) {
    const Result r = analysis::analyse_weighted(s, d, w, {});
    EXPECT_GT(r.nmiss[2], 0);
    const std::vector<double> want = burt_exact(d, s, r, w);
    ASSERT_EQ(r.burt.size(), want.size());
    for (size_t k = 0; k < want.size(); ++k)
      EXPECT_EQ(std::bit_cast<uint64_t>(r.burt[k]), std::bit_cast<uint64_t>(want[k])) << k;
  }
}

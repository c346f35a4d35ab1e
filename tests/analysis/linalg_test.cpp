// The dense linear algebra under the optimisation, on matrices whose
// answers are known by hand.
#include "analysis/model/linalg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using analysis::linalg::eigen;

double at(const std::vector<double>& m, int n, int i, int j) { return m[static_cast<size_t>(j * n + i)]; }

TEST(DenseEigen, KnownMatrices) {
  struct Case {
    const char* name;
    int n;
    std::vector<double> a;  // column-major
    std::vector<double> values;
  };
  const double r2 = std::sqrt(2.0);
  const Case cases[] = {
      {"2x2 with off-diagonal 1", 2, {2, 1, 1, 2}, {3, 1}},
      {"diagonal out of order", 3, {1, 0, 0, 0, 3, 0, 0, 0, 2}, {3, 2, 1}},
      {"tridiagonal 2,-1", 3, {2, -1, 0, -1, 2, -1, 0, -1, 2}, {2 + r2, 2, 2 - r2}},
      {"correlation 0.8", 2, {1, 0.8, 0.8, 1}, {1.8, 0.2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> val, vec;
    eigen(c.n, c.a, val, vec);
    ASSERT_EQ(val.size(), c.values.size());
    for (int k = 0; k < c.n; ++k) {
      EXPECT_NEAR(val[static_cast<size_t>(k)], c.values[static_cast<size_t>(k)], 1e-12);
      // A v = lambda v, |v| = 1.
      double norm = 0;
      for (int i = 0; i < c.n; ++i) {
        double av = 0;
        for (int j = 0; j < c.n; ++j) av += at(c.a, c.n, i, j) * at(vec, c.n, j, k);
        EXPECT_NEAR(av, c.values[static_cast<size_t>(k)] * at(vec, c.n, i, k), 1e-12);
        norm += at(vec, c.n, i, k) * at(vec, c.n, i, k);
      }
      EXPECT_NEAR(norm, 1.0, 1e-12);
    }
  }
}

namespace {

struct SymmetricCase {
  const char* name;
  int n;
  std::vector<double> a;
};

// Symmetric matrices for the ways of finding eigenvalues: the special
// shapes the reductions treat apart (rows of zeros, a diagonal matrix,
// repeated values, a zero below the diagonal mid-way), random matrices, and
// correlation matrices of observations sharing a factor of some strength
// (none: a flat spectrum of close values; more variables than observations:
// singular).
std::vector<SymmetricCase> symmetric_cases() {
  uint64_t state = 99;
  const auto next = [&state] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(state >> 11) / 9007199254740992.0 - 0.5;
  };
  const auto random = [&next](int n) {
    std::vector<double> a(static_cast<size_t>(n * n));
    for (int j = 0; j < n; ++j)
      for (int i = 0; i <= j; ++i) a[static_cast<size_t>(j * n + i)] = a[static_cast<size_t>(i * n + j)] = next();
    return a;
  };
  const auto correlations = [&next](int n, int m, double factor) {
    std::vector<double> x(static_cast<size_t>(n * m));
    for (int o = 0; o < m; ++o) {
      const double common = next();
      for (int j = 0; j < n; ++j) x[static_cast<size_t>(o * n + j)] = factor * common + next();
    }
    std::vector<double> a(static_cast<size_t>(n * n));
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        double sij = 0, sii = 0, sjj = 0, mi = 0, mj = 0;
        for (int o = 0; o < m; ++o) {
          mi += x[static_cast<size_t>(o * n + i)] / m;
          mj += x[static_cast<size_t>(o * n + j)] / m;
        }
        for (int o = 0; o < m; ++o) {
          const double u = x[static_cast<size_t>(o * n + i)] - mi, w = x[static_cast<size_t>(o * n + j)] - mj;
          sij += u * w;
          sii += u * u;
          sjj += w * w;
        }
        a[static_cast<size_t>(j * n + i)] = i == j ? 1.0 : sij / std::sqrt(sii * sjj);
      }
    return a;
  };
  std::vector<SymmetricCase> cases = {
      {"1x1", 1, {2.5}},
      {"2x2", 2, {1, 0.8, 0.8, 1}},
      {"2x2 uncorrelated", 2, {1, 0, 0, 1}},
      {"zero rows", 3, {0, 0, 0, 0, 0, 0, 0, 0, 1}},
      {"diagonal", 3, {1, 0, 0, 0, 3, 0, 0, 0, 2}},
      {"all ones (values 3, 0, 0)", 3, {1, 1, 1, 1, 1, 1, 1, 1, 1}},
      {"identity 4", 4, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
      {"a zero below the diagonal mid-way", 4, {1, 0.5, 0, 0, 0.5, 1, 0, 0, 0, 0, 1, 0.3, 0, 0, 0.3, 1}},
      {"flat 40", 40, correlations(40, 4000, 0)},
      {"one factor 90", 90, correlations(90, 300, 1.5)},
      {"singular: fewer observations than variables", 30, correlations(30, 12, 0.5)},
  };
  for (int n : {5, 17, 40}) cases.push_back({"random", n, random(n)});
  return cases;
}

}  // namespace

// The criterion takes the values alone, found another way: they must agree
// with the full decomposition's to rounding; a non-finite element ends in
// non-finite values, not in a loop.
TEST(DenseEigen, ValuesAloneAgreeWithTheDecomposition) {
  for (const SymmetricCase& c : symmetric_cases()) {
    SCOPED_TRACE(c.name);
    std::vector<double> val, vec, alone;
    eigen(c.n, c.a, val, vec);
    analysis::linalg::eigenvalues(c.n, c.a, alone);
    ASSERT_EQ(alone.size(), val.size());
    double big = 1;
    for (double v : val) big = std::max(big, std::fabs(v));
    for (size_t k = 0; k < val.size(); ++k) EXPECT_NEAR(alone[k], val[k], 1e-12 * big) << "value " << k;
  }
  std::vector<double> bad = {1, NAN, NAN, 1}, alone;
  analysis::linalg::eigenvalues(2, bad, alone);
  ASSERT_EQ(alone.size(), 2u);
  EXPECT_FALSE(std::isfinite(alone[0] + alone[1]));
}

// The MTV criterion's sum of the k largest eigenvalues (tridiagonal form
// and bisection) against the rotations' values, for every k.
TEST(DenseEigen, LeadingSumAgreesWithAllValues) {
  for (const SymmetricCase& c : symmetric_cases()) {
    SCOPED_TRACE(c.name);
    std::vector<double> val, vec;
    eigen(c.n, c.a, val, vec);
    double sum = 0, big = 1;
    for (double v : val) big = std::max(big, std::fabs(v));
    for (int k = 1; k <= c.n; ++k) {
      sum += val[static_cast<size_t>(k - 1)];
      EXPECT_NEAR(analysis::linalg::leading_sum(c.n, c.a, k), sum, 1e-12 * big * k) << "k " << k;
    }
  }
  EXPECT_FALSE(std::isfinite(analysis::linalg::leading_sum(2, {1, NAN, NAN, 1}, 1)));
  EXPECT_FALSE(std::isfinite(analysis::linalg::leading_sum(3, {1, 0, INFINITY, 0, 1, 0, INFINITY, 0, 1}, 2)));
}

TEST(DenseEigen, SignMakesLargestComponentPositive) {
  std::vector<double> val, vec;
  eigen(2, {2, 1, 1, 2}, val, vec);
  const double h = 1 / std::sqrt(2.0);
  // (1, 1)/sqrt 2 for 3; (1, -1)/sqrt 2 for 1: on a tie the first is positive.
  EXPECT_NEAR(at(vec, 2, 0, 0), h, 1e-12);
  EXPECT_NEAR(at(vec, 2, 1, 0), h, 1e-12);
  EXPECT_NEAR(at(vec, 2, 0, 1), h, 1e-12);
  EXPECT_NEAR(at(vec, 2, 1, 1), -h, 1e-12);
}

TEST(DenseDeterminant, NegLogDetInverseAndSingular) {
  double v = 0;
  ASSERT_TRUE(analysis::linalg::neg_log_det(2, {1, 0.6, 0.6, 1}, v));
  EXPECT_NEAR(v, -std::log(0.64), 1e-14);
  ASSERT_TRUE(analysis::linalg::neg_log_det(3, {2, 0, 0, 0, 1, 0, 0, 0, 0.5}, v));
  EXPECT_NEAR(v, 0.0, 1e-14);  // det = 1
  EXPECT_FALSE(analysis::linalg::neg_log_det(2, {1, 1, 1, 1}, v));
  EXPECT_FALSE(analysis::linalg::neg_log_det(2, {1, 2, 2, 1}, v));

  std::vector<double> inv;
  ASSERT_TRUE(analysis::linalg::inverse_pd(2, {2, 1, 1, 2}, inv));
  const double want[] = {2.0 / 3, -1.0 / 3, -1.0 / 3, 2.0 / 3};
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(inv[static_cast<size_t>(k)], want[k], 1e-14);
  EXPECT_FALSE(analysis::linalg::inverse_pd(2, {1, 1, 1, 1}, inv));
}

TEST(DenseMonotone, PoolsAdjacentViolators) {
  struct Case {
    std::vector<double> y, w, want;
  };
  const Case cases[] = {
      {{1, 2, 3}, {1, 1, 1}, {1, 2, 3}},                    // already in order
      {{3, 1}, {1, 1}, {2, 2}},                             // one pool
      {{3, 1}, {1, 3}, {1.5, 1.5}},                         // weighted mean (3 + 3) / 4
      {{1, 3, 2, 4}, {1, 1, 1, 1}, {1, 2.5, 2.5, 4}},       // pool in the middle
      {{4, 3, 2, 1}, {1, 1, 1, 1}, {2.5, 2.5, 2.5, 2.5}},   // everything pooled
      {{1, 5, 2, 2}, {1, 1, 1, 1}, {1, 3, 3, 3}},           // a pool that grows backwards
      {{2, 0, 5}, {2, 2, 2}, {1, 1, 5}},
      {{}, {}, {}},
  };
  for (const auto& c : cases) {
    std::vector<double> y = c.y;
    analysis::linalg::monotone(y, c.w);
    ASSERT_EQ(y.size(), c.want.size());
    for (size_t i = 0; i < y.size(); ++i) EXPECT_DOUBLE_EQ(y[i], c.want[i]) << "element " << i;
  }
}

// The MTV candidates' leading pairs by the block iteration, against the
// rotations, from starts of every kind: none (the pseudo-random column
// alone), unit vectors, and the answer itself. The values are those of the
// rotations to the residual bound asked for; the vectors are orthonormal
// and leave residuals within it.
TEST(DenseLeadingPairs, AgreeWithTheRotations) {
  constexpr double kTol = 1e-10;
  for (const SymmetricCase& c : symmetric_cases()) {
    std::vector<double> val, vec;
    eigen(c.n, c.a, val, vec);
    double big = 1;
    for (double v : val) big = std::max(big, std::fabs(v));
    const auto un = static_cast<size_t>(c.n);
    for (const auto& [nvec, want] : {std::pair{1, 1}, {2, 2}, {3, 2}}) {
      if (nvec > c.n) continue;
      std::vector<double> units(un * 2, 0.0);
      units[0] = 1;
      units[un + (un > 1 ? 1 : 0)] = 1;
      const std::vector<double> exact(vec.begin(), vec.begin() + static_cast<std::ptrdiff_t>(un) * nvec);
      const std::vector<std::pair<const char*, std::pair<std::vector<double>, int>>> starts = {
          {"none", {{}, 0}}, {"units", {units, 2}}, {"exact", {exact, nvec}}};
      for (const auto& [start_name, start] : starts) {
        SCOPED_TRACE(std::string(c.name) + ", nvec " + std::to_string(nvec) + ", want " + std::to_string(want) +
                     ", start " + start_name);
        std::vector<double> values, vectors;
        ASSERT_TRUE(analysis::linalg::leading_pairs(c.n, c.a, nvec, want, start.first, start.second, kTol, 200,
                                                    values, vectors));
        ASSERT_EQ(values.size(), static_cast<size_t>(nvec));
        ASSERT_EQ(vectors.size(), un * static_cast<size_t>(nvec));
        for (int q = 0; q < want; ++q) {
          EXPECT_NEAR(values[static_cast<size_t>(q)], val[static_cast<size_t>(q)], 2 * kTol * big) << "value " << q;
          double res = 0;
          for (int i = 0; i < c.n; ++i) {
            double ax = 0;
            for (int j = 0; j < c.n; ++j) ax += at(c.a, c.n, i, j) * at(vectors, c.n, j, q);
            const double r = ax - values[static_cast<size_t>(q)] * at(vectors, c.n, i, q);
            res += r * r;
          }
          EXPECT_LE(std::sqrt(res), 2 * kTol * big) << "residual " << q;
        }
        for (int p = 0; p < nvec; ++p)
          for (int q = 0; q <= p; ++q) {
            double x = 0;
            for (int i = 0; i < c.n; ++i) x += at(vectors, c.n, i, p) * at(vectors, c.n, i, q);
            EXPECT_NEAR(x, p == q ? 1.0 : 0.0, 1e-12) << p << "," << q;
          }
      }
    }
  }
}

// A start that misses the leading eigenvector exactly (e_1 of a diagonal
// matrix, whose images stay on e_1) still finds it; a matrix that is not
// finite is handed back to the caller.
TEST(DenseLeadingPairs, MissedDirectionsAndNonFiniteMatrices) {
  const std::vector<double> diag = {1, 0, 0, 0, 0, 3, 0, 0, 0, 0, 2, 0, 0, 0, 0, 5};
  const std::vector<double> e1 = {1, 0, 0, 0};
  std::vector<double> values, vectors;
  ASSERT_TRUE(analysis::linalg::leading_pairs(4, diag, 2, 2, e1, 1, 1e-10, 200, values, vectors));
  EXPECT_NEAR(values[0], 5, 1e-9);
  EXPECT_NEAR(values[1], 3, 1e-9);
  EXPECT_NEAR(std::fabs(at(vectors, 4, 3, 0)), 1, 1e-9);
  EXPECT_NEAR(std::fabs(at(vectors, 4, 1, 1)), 1, 1e-9);
  EXPECT_FALSE(analysis::linalg::leading_pairs(2, {1, NAN, NAN, 1}, 1, 1, {}, 0, 1e-10, 200, values, vectors));
  EXPECT_FALSE(analysis::linalg::leading_pairs(3, {1, 0, INFINITY, 0, 1, 0, INFINITY, 0, 1}, 2, 2, {}, 0, 1e-10, 200,
                                               values, vectors));
}

}  // namespace

// Tests of the orthomax and promax rotations: a simple structure turned by
// a known angle comes back, varimax agrees with Kaiser's pairwise method in
// numpy (check_rotation.py), every orthogonal rotation keeps the
// communalities and is a local maximum of its criterion, and promax's
// pattern, structure and correlations fit together, down to the
// correlations of the rotated sample scores.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "numeric/rotation.h"
#include "tests/shell_fixture.h"

namespace {

using numeric::matmul;
using numeric::Rotation;
using numeric::RotationStatus;

struct Loadings {
  const char* name;
  int32_t p, m;
  std::vector<double> rows;  // p rows of m values
  // Column by column, as the rotations take it.
  std::vector<double> columns() const {
    std::vector<double> a(rows.size());
    for (int32_t i = 0; i < p; ++i)
      for (int32_t d = 0; d < m; ++d) a[static_cast<size_t>(d * p + i)] = rows[static_cast<size_t>(i * m + d)];
    return a;
  }
};

// Three unrotated loading matrices: two components of eight body
// measurements, three of six variables with mixed signs, four of seven.
const std::vector<Loadings>& matrices() {
  static const std::vector<Loadings> m = {
      {"body", 8, 2, {0.856, -0.324, 0.848, -0.412, 0.808, -0.409, 0.831, -0.342,
                      0.750, 0.571,  0.631, 0.492,  0.569, 0.510,  0.607, 0.351}},
      {"six", 6, 3, {0.70, 0.40, -0.20, 0.65, 0.45, 0.10, 0.60, -0.50, 0.30,
                     0.55, -0.45, -0.25, 0.50, 0.10, 0.60, -0.40, 0.20, 0.55}},
      {"seven", 7, 4, {0.61, 0.32, -0.28, 0.11, 0.72, -0.15, 0.09, 0.30, 0.44, 0.51, 0.33, -0.12,
                       -0.38, 0.47, 0.21, 0.25, 0.55, -0.41, 0.36, -0.05, 0.49, 0.08, -0.52, 0.31,
                       0.67, 0.26, 0.14, -0.33}},
  };
  return m;
}

double element(const std::vector<double>& x, int32_t i, int32_t j, int32_t ld) {
  return x[static_cast<size_t>(j * ld + i)];
}

std::vector<double> transpose(int32_t r, int32_t c, const std::vector<double>& x) {
  std::vector<double> t(x.size());
  for (int32_t j = 0; j < c; ++j)
    for (int32_t i = 0; i < r; ++i) t[static_cast<size_t>(i * c + j)] = x[static_cast<size_t>(j * r + i)];
  return t;
}

std::vector<double> communalities(int32_t p, int32_t m, const std::vector<double>& x) {
  std::vector<double> h(static_cast<size_t>(p), 0.0);
  for (int32_t i = 0; i < p; ++i)
    for (int32_t d = 0; d < m; ++d) h[static_cast<size_t>(i)] += element(x, i, d, p) * element(x, i, d, p);
  return h;
}

void expect_identity(int32_t m, const std::vector<double>& x, double tol) {
  for (int32_t i = 0; i < m; ++i)
    for (int32_t j = 0; j < m; ++j) EXPECT_NEAR(element(x, i, j, m), i == j ? 1.0 : 0.0, tol) << i << "," << j;
}

// The reflection and order every rotation ends with: pattern column sums
// not negative, the variance of the structure columns not increasing.
void expect_reflected_and_ordered(int32_t p, int32_t m, const std::vector<double>& pattern,
                                  const std::vector<double>& structure) {
  double last = INFINITY;
  for (int32_t d = 0; d < m; ++d) {
    double sum = 0.0, var = 0.0;
    for (int32_t i = 0; i < p; ++i) {
      sum += element(pattern, i, d, p);
      var += element(structure, i, d, p) * element(structure, i, d, p);
    }
    EXPECT_GE(sum, 0.0) << d;
    EXPECT_LE(var, last + 1e-12) << d;
    last = var;
  }
}

TEST(Rotation, VarimaxFindsASimpleStructureTurnedBy30Degrees) {
  // Two clusters, loadings 0.8 0.7 on one and 0.6 0.5 on the other, turned
  // by 30 degrees: every normalised row is a unit vector, and the varimax
  // criterion is largest (each column's squares are 0 or 1) exactly at the
  // simple structure. Order by variance: 0.64 + 0.49 before 0.36 + 0.25.
  const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
  const double simple[4][2] = {{0.8, 0.0}, {0.7, 0.0}, {0.0, 0.6}, {0.0, 0.5}};
  // Columns 2 and 1 exchanged and column 1 reflected before turning, so that
  // order and sign are found too.
  std::vector<double> a(8);
  for (int i = 0; i < 4; ++i) {
    const double x = simple[i][1], y = -simple[i][0];
    a[static_cast<size_t>(i)] = c * x - s * y;
    a[static_cast<size_t>(4 + i)] = s * x + c * y;
  }
  const Rotation r = numeric::orthomax(4, 2, a, 1.0);
  ASSERT_EQ(r.status, RotationStatus::Done);
  const std::vector<double> b = matmul(4, 2, 2, a, r.l);
  for (int i = 0; i < 4; ++i)
    for (int d = 0; d < 2; ++d) EXPECT_NEAR(element(b, i, d, 4), simple[i][d], 1e-9) << i << "," << d;
}

TEST(Rotation, OrthogonalRotationsKeepCommunalitiesAndMaximiseTheirCriterion) {
  struct Criterion {
    const char* name;
    double gamma;  // a negative value: m / 2 (equamax)
  };
  const Criterion criteria[] = {{"quartimax", 0.0}, {"varimax", 1.0}, {"equamax", -1.0}};
  for (const Loadings& l : matrices()) {
    for (const Criterion& c : criteria) {
      SCOPED_TRACE(std::string(l.name) + " " + c.name);
      const double gamma = c.gamma < 0 ? l.m / 2.0 : c.gamma;
      const std::vector<double> a = l.columns();
      const Rotation r = numeric::orthomax(l.p, l.m, a, gamma);
      ASSERT_EQ(r.status, RotationStatus::Done);
      EXPECT_LT(r.sweeps, numeric::kMaxSweeps);
      // T'T = I and Phi = I: an orthogonal transform.
      expect_identity(l.m, matmul(l.m, l.m, l.m, transpose(l.m, l.m, r.l), r.l), 1e-12);
      expect_identity(l.m, r.phi, 0.0);
      const std::vector<double> b = matmul(l.p, l.m, l.m, a, r.l);
      const auto h0 = communalities(l.p, l.m, a), h1 = communalities(l.p, l.m, b);
      for (int32_t i = 0; i < l.p; ++i) EXPECT_NEAR(h1[static_cast<size_t>(i)], h0[static_cast<size_t>(i)], 1e-12);
      expect_reflected_and_ordered(l.p, l.m, b, b);
      // No small turn in any plane raises the criterion, and the rotation
      // did not lower it.
      const double f = numeric::orthomax_criterion(l.p, l.m, b, gamma);
      EXPECT_GE(f, numeric::orthomax_criterion(l.p, l.m, a, gamma) - 1e-12);
      for (int32_t j = 0; j < l.m; ++j)
        for (int32_t k = j + 1; k < l.m; ++k)
          for (double t : {-1e-3, 1e-3}) {
            std::vector<double> turned = b;
            for (int32_t i = 0; i < l.p; ++i) {
              const double x = element(b, i, j, l.p), y = element(b, i, k, l.p);
              turned[static_cast<size_t>(j * l.p + i)] = std::cos(t) * x - std::sin(t) * y;
              turned[static_cast<size_t>(k * l.p + i)] = std::sin(t) * x + std::cos(t) * y;
            }
            EXPECT_LE(numeric::orthomax_criterion(l.p, l.m, turned, gamma), f + 1e-12) << j << k << t;
          }
    }
  }
}

TEST(Rotation, VarimaxAgreesWithKaisersMethodInNumpy) {
  if (shell_test::shell("/usr/bin/python3 -c 'import numpy'").status != 0) {
    const char* v = std::getenv("TAVEX_REQUIRE_TOOLS");
    if (v != nullptr && std::string(v) == "1") FAIL() << "no python3 with numpy (python3-numpy)";
    GTEST_SKIP() << "NOTE: no python3 with numpy (python3-numpy): varimax is not checked against it";
  }
  char tmpl[] = "/tmp/rotation-XXXXXX";
  const int fd = mkstemp(tmpl);
  ASSERT_GE(fd, 0);
  close(fd);
  {
    std::ofstream out(tmpl);
    out.precision(17);
    for (const Loadings& l : matrices()) {
      const std::vector<double> a = l.columns();
      const Rotation r = numeric::orthomax(l.p, l.m, a, 1.0);
      ASSERT_EQ(r.status, RotationStatus::Done) << l.name;
      const std::vector<double> b = matmul(l.p, l.m, l.m, a, r.l);
      out << l.p << ' ' << l.m << '\n';
      for (const std::vector<double>* x : {&a, &b})
        for (int32_t i = 0; i < l.p; ++i) {
          for (int32_t d = 0; d < l.m; ++d) out << element(*x, i, d, l.p) << ' ';
          out << '\n';
        }
    }
  }
  const shell_test::Shell s =
      shell_test::shell("/usr/bin/python3 " + std::string(TEST_SOURCE_DIR) + "/numeric/check_rotation.py " + tmpl);
  std::filesystem::remove(tmpl);
  EXPECT_EQ(s.status, 0) << s.out;
  EXPECT_EQ(s.out, "ok\n");
}

TEST(Rotation, PromaxPatternStructureAndCorrelationsFitTogether) {
  for (const Loadings& l : matrices()) {
    for (int32_t power : {2, 4}) {
      SCOPED_TRACE(std::string(l.name) + " power " + std::to_string(power));
      const int32_t p = l.p, m = l.m;
      const std::vector<double> a = l.columns();
      const Rotation r = numeric::promax(p, m, a, power);
      ASSERT_EQ(r.status, RotationStatus::Done);
      // Phi is a correlation matrix, and it is (L'L)^-1.
      for (int32_t i = 0; i < m; ++i) {
        EXPECT_EQ(element(r.phi, i, i, m), 1.0);
        for (int32_t j = 0; j < m; ++j) {
          EXPECT_NEAR(element(r.phi, i, j, m), element(r.phi, j, i, m), 1e-12);
          if (i != j) {
            EXPECT_LT(std::fabs(element(r.phi, i, j, m)), 1.0);
          }
        }
      }
      expect_identity(m, matmul(m, m, m, matmul(m, m, m, transpose(m, m, r.l), r.l), r.phi), 1e-9);
      // The communalities: diag(P Phi P') = diag(A A').
      const std::vector<double> pattern = matmul(p, m, m, a, r.l);
      const std::vector<double> structure = matmul(p, m, m, pattern, r.phi);
      const auto h0 = communalities(p, m, a);
      for (int32_t i = 0; i < p; ++i) {
        double h = 0.0;
        for (int32_t d = 0; d < m; ++d) h += element(pattern, i, d, p) * element(structure, i, d, p);
        EXPECT_NEAR(h, h0[static_cast<size_t>(i)], 1e-9) << i;
      }
      expect_reflected_and_ordered(p, m, pattern, structure);
    }
  }
}

TEST(Rotation, RotatedScoresCorrelateAsTheRotatedDimensions) {
  // Standardised sample scores Z with Z'Z / n = I (the columns of a
  // Hadamard matrix of order 8 without its constant column). The rotated
  // scores Z L Phi have the correlation matrix Phi: I for an orthogonal
  // rotation.
  const int n = 8;
  const int h[8][8] = {{1, 1, 1, 1, 1, 1, 1, 1},     {1, -1, 1, -1, 1, -1, 1, -1}, {1, 1, -1, -1, 1, 1, -1, -1},
                       {1, -1, -1, 1, 1, -1, -1, 1}, {1, 1, 1, 1, -1, -1, -1, -1}, {1, -1, 1, -1, -1, 1, -1, 1},
                       {1, 1, -1, -1, -1, -1, 1, 1}, {1, -1, -1, 1, -1, 1, 1, -1}};
  for (const Loadings& l : matrices()) {
    const int32_t m = l.m;
    std::vector<double> z(static_cast<size_t>(n * m));
    for (int t = 0; t < n; ++t)
      for (int d = 0; d < m; ++d) z[static_cast<size_t>(d * n + t)] = h[t][d + 1];
    const std::vector<double> a = l.columns();
    for (int32_t power : {0, 4}) {
      SCOPED_TRACE(std::string(l.name) + (power ? " promax" : " varimax"));
      const Rotation r = power ? numeric::promax(l.p, m, a, power) : numeric::orthomax(l.p, m, a, 1.0);
      ASSERT_EQ(r.status, RotationStatus::Done);
      const std::vector<double> f = matmul(n, m, m, z, matmul(m, m, m, r.l, r.phi));
      std::vector<double> corr(static_cast<size_t>(m * m));
      for (int32_t i = 0; i < m; ++i)
        for (int32_t j = 0; j < m; ++j) {
          double sij = 0.0, sii = 0.0, sjj = 0.0;  // the scores have mean 0
          for (int t = 0; t < n; ++t) {
            sij += element(f, t, i, n) * element(f, t, j, n);
            sii += element(f, t, i, n) * element(f, t, i, n);
            sjj += element(f, t, j, n) * element(f, t, j, n);
          }
          corr[static_cast<size_t>(j * m + i)] = sij / std::sqrt(sii * sjj);
          EXPECT_NEAR(sii / n, 1.0, 1e-9);  // unit variance
        }
      for (size_t k = 0; k < corr.size(); ++k) EXPECT_NEAR(corr[k], r.phi[k], 1e-9) << k;
    }
  }
}

TEST(Rotation, AllZeroLoadingsAreLeftAsTheyAre) {
  const std::vector<double> a(6, 0.0);
  const Rotation r = numeric::orthomax(3, 2, a, 1.0);
  EXPECT_EQ(r.status, RotationStatus::Done);
  expect_identity(2, r.l, 0.0);
}

}  // namespace

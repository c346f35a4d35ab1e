// Tests of the eigen solver and its quotient guard: quoted examples, the
// exactly singular shifted matrices, close eigenvalues with random start
// vectors, and random symmetric matrices against a Jacobi reference.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "numeric/numeric.h"
#include "store/view.h"

namespace {

using Matrix = std::vector<std::vector<double>>;  // rows

// ---------------------------------------------------------------- odvchk

// The guard's definition, formed in full every time.
int32_t odvchk_definition(float x, float y) {
  if (y == 0.0f) return 1;
  if (x == 0.0f) return 2;
  const float lx = static_cast<float>(std::log10(std::fabs(static_cast<double>(x))));
  const float ly = static_cast<float>(std::log10(std::fabs(static_cast<double>(y))));
  const float c = lx - ly;
  return c >= 75.0f ? 1 : c <= -78.0f ? 3 : 2;
}

TEST(Odvchk, Table) {
  struct Case {
    float x, y;
    int32_t iflag;
  };
  const Case cases[] = {
      {1.0f, 0.0f, 1},       // division by zero
      {0.0f, 0.0f, 1},       // y = 0 is tested first
      {0.0f, 1e-40f, 2},     // x = 0
      {1.0f, 1e-30f, 2},     // log ratio 30
      {1e38f, 1e-38f, 1},    // 76
      {-1e38f, 1e-38f, 1},   // magnitudes only
      {1e38f, -1e-37f, 1},   // logs 38 and -37 in single precision: exactly 75
      {1e37f, 1e-37f, 2},    // 74
      {1e-38f, 1e38f, 2},    // -76: above the underflow limit
      {1e-42f, 1e38f, 3},    // about -80 (subnormal x)
      {1e-40f, 1e38f, 3},    // about -78.0000022
      {3.0f, 7.0f, 2},
  };
  for (const Case& c : cases) {
    int32_t iflag = 0;
    numeric::odvchk(c.x, c.y, iflag);
    EXPECT_EQ(iflag, c.iflag) << c.x << " / " << c.y;
  }
}

TEST(Odvchk, AgreesWithTheLogarithmsOverTheWholeRange) {
  // Magnitudes from the smallest subnormal to the largest float, both signs.
  std::vector<float> values;
  for (float v = 0x1p-149f; v < FLT_MAX / 3.0f; v *= 2.7f) values.push_back(v);
  values.push_back(FLT_MAX);
  values.push_back(FLT_MIN);
  const size_t count = values.size();
  for (size_t i = 0; i < count; ++i) values.push_back(-values[i]);
  for (float x : values) {
    for (float y : values) {
      int32_t iflag = 0;
      numeric::odvchk(x, y, iflag);
      ASSERT_EQ(iflag, odvchk_definition(x, y)) << x << " / " << y;
    }
  }
}

// ---------------------------------------------------------------- givho1

// Everything one call of givho1 needs, sized as the caller must size it.
struct Solve {
  int32_t n, nm;
  store::RealBuffer a, ev, vec, w1, w2, w3, w4, w5, w6, w7;
  store::IntBuffer iw8;
  int32_t seed;

  Solve(const Matrix& m, int32_t nm_, int32_t nr, int32_t nv, int32_t seed_)
      : n(static_cast<int32_t>(m.size())), nm(nm_), a(nm_ * n), ev(nr), vec(nm_ * std::max(nv, 1)),
        w1(n), w2(n), w3(n), w4(n), w5(n), w6(n), w7(n + 2), iw8(n), seed(seed_) {
    for (int32_t j = 1; j <= n; ++j)
      for (int32_t i = 1; i <= n; ++i) a.view().put(i, j, nm, static_cast<float>(m[i - 1][j - 1]));
    numeric::givho1(nm, n, a.view(), nr, ev.view(), nv, vec.view(), seed, w1.view(), w2.view(), w3.view(),
                    w4.view(), w5.view(), w6.view(), w7.view(), iw8.view());
  }
  Solve(const Matrix& m, int32_t nr, int32_t nv, int32_t seed_ = 98765)
      : Solve(m, static_cast<int32_t>(m.size()), nr, nv, seed_) {}

  float value(int32_t k) { return ev.get(k); }
  std::vector<double> vector(int32_t k) {
    std::vector<double> v(static_cast<size_t>(n));
    for (int32_t i = 1; i <= n; ++i) v[i - 1] = vec.view().at(i, k, nm);
    return v;
  }
};

double norm(const std::vector<double>& v) {
  double s = 0.0;
  for (double x : v) s += x * x;
  return std::sqrt(s);
}

double dot(const std::vector<double>& u, const std::vector<double>& v) {
  double s = 0.0;
  for (size_t i = 0; i < u.size(); ++i) s += u[i] * v[i];
  return s;
}

// ||A v - lambda v|| in double precision.
double residual(const Matrix& A, const std::vector<double>& v, double lambda) {
  double s = 0.0;
  for (size_t i = 0; i < A.size(); ++i) {
    double r = -lambda * v[i];
    for (size_t j = 0; j < A.size(); ++j) r += A[i][j] * v[j];
    s += r * r;
  }
  return std::sqrt(s);
}

// Cyclic Jacobi rotations in double precision: the reference eigenvalues
// (descending) and eigenvectors (columns of V) of a symmetric matrix.
struct Reference {
  std::vector<double> values;
  Matrix vectors;  // vectors[k] is the k-th eigenvector
};

Reference jacobi(Matrix A) {
  const size_t n = A.size();
  Matrix V(n, std::vector<double>(n, 0.0));
  for (size_t i = 0; i < n; ++i) V[i][i] = 1.0;
  for (int sweep = 0; sweep < 100; ++sweep) {
    double off = 0.0;
    for (size_t p = 0; p < n; ++p)
      for (size_t q = p + 1; q < n; ++q) off += A[p][q] * A[p][q];
    if (off < 1e-30) break;
    for (size_t p = 0; p < n; ++p) {
      for (size_t q = p + 1; q < n; ++q) {
        if (A[p][q] == 0.0) continue;
        const double theta = (A[q][q] - A[p][p]) / (2.0 * A[p][q]);
        const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
        const double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
        for (size_t k = 0; k < n; ++k) {  // columns p, q
          const double akp = A[k][p], akq = A[k][q];
          A[k][p] = c * akp - s * akq;
          A[k][q] = s * akp + c * akq;
        }
        for (size_t k = 0; k < n; ++k) {  // rows p, q
          const double apk = A[p][k], aqk = A[q][k];
          A[p][k] = c * apk - s * aqk;
          A[q][k] = s * apk + c * aqk;
        }
        for (size_t k = 0; k < n; ++k) {
          const double vkp = V[k][p], vkq = V[k][q];
          V[k][p] = c * vkp - s * vkq;
          V[k][q] = s * vkp + c * vkq;
        }
      }
    }
  }
  std::vector<size_t> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t x, size_t y) { return A[x][x] > A[y][y]; });
  Reference r;
  for (size_t k : order) {
    r.values.push_back(A[k][k]);
    std::vector<double> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = V[i][k];
    r.vectors.push_back(v);
  }
  return r;
}

double spectral_norm(const Reference& r) {
  double m = 0.0;
  for (double v : r.values) m = std::max(m, std::fabs(v));
  return m;
}

// Every column finite, of unit length within 1e-6, with a residual within
// tol * ||A||.
void expect_eigenpairs(const Matrix& A, Solve& s, int32_t nv, double tol, const std::string& what) {
  const double anorm = spectral_norm(jacobi(A));
  for (int32_t k = 1; k <= nv; ++k) {
    const std::vector<double> v = s.vector(k);
    for (double x : v) ASSERT_TRUE(std::isfinite(x)) << what << ", vector " << k;
    EXPECT_NEAR(norm(v), 1.0, 1e-6) << what << ", vector " << k;
    EXPECT_LE(residual(A, v, s.value(k)), tol * anorm) << what << ", vector " << k;
  }
}

TEST(Givho1, QuotedThreeByThree) {
  const Matrix A = {{1, 0.6, 0.3}, {0.6, 1, 0.2}, {0.3, 0.2, 1}};
  Solve s(A, 3, 3);
  const double values[] = {1.76433, 0.84554, 0.39013};
  const double vectors[3][3] = {
      {-0.6565, -0.6256, -0.4214}, {-0.1964, -0.3976, 0.8963}, {0.7283, -0.6712, -0.1381}};
  for (int32_t k = 1; k <= 3; ++k) {
    EXPECT_NEAR(s.value(k), values[k - 1], 6e-6) << "value " << k;
    const std::vector<double> v = s.vector(k);
    for (int32_t i = 1; i <= 3; ++i) EXPECT_NEAR(v[i - 1], vectors[k - 1][i - 1], 6e-5) << "vector " << k << " row " << i;
  }
  expect_eigenpairs(A, s, 3, 1e-6, "3x3");
  EXPECT_EQ(s.seed, 98765);  // well separated: no random start vector
}

TEST(Givho1, ReductionRecord) {
  // One step on the column (1, 0) below the diagonal, by hand: S = 1, s = 1,
  // e(1) = -1, r = 1/(1*1 + 1) = 0.5, u = (2, 0); p = (3, 1), K = 1.5,
  // q = (0, 1); the trailing block becomes (3, -1; -1, 2).
  const Matrix A = {{4, 1, 0}, {1, 3, 1}, {0, 1, 2}};
  Solve s(A, 3, 0);
  store::RealView a = s.a.view();
  EXPECT_EQ(a.at(1, 1, 3), 0.5f);  // r
  EXPECT_EQ(a.at(2, 1, 3), 2.0f);  // u
  EXPECT_EQ(a.at(3, 1, 3), 0.0f);
  EXPECT_EQ(a.at(2, 2, 3), 3.0f);  // the unreduced trailing block
  EXPECT_EQ(a.at(2, 3, 3), -1.0f);
  EXPECT_EQ(a.at(3, 2, 3), -1.0f);
  EXPECT_EQ(a.at(3, 3, 3), 2.0f);
  EXPECT_EQ(s.w2.get(1), 4.0f);  // d
  EXPECT_EQ(s.w2.get(2), 3.0f);
  EXPECT_EQ(s.w2.get(3), 2.0f);
  EXPECT_EQ(s.w1.get(1), -1.0f);  // e
  EXPECT_EQ(s.w1.get(2), -1.0f);
}

TEST(Givho1, SkippedReductionStep) {
  // Column 1 is zero below the diagonal: s = 0, e(1) = 0, r = 0 and the
  // column stays as it was. Eigenvalues 5, 3, 1.
  const Matrix A = {{5, 0, 0}, {0, 2, 1}, {0, 1, 2}};
  Solve s(A, 3, 3);
  store::RealView a = s.a.view();
  EXPECT_EQ(a.at(1, 1, 3), 0.0f);
  EXPECT_EQ(a.at(2, 1, 3), 0.0f);
  EXPECT_EQ(a.at(3, 1, 3), 0.0f);
  EXPECT_EQ(s.w1.get(1), 0.0f);
  EXPECT_EQ(s.value(1), 5.0f);
  EXPECT_NEAR(s.value(2), 3.0f, 3e-7);
  EXPECT_NEAR(s.value(3), 1.0f, 3e-7);
  expect_eigenpairs(A, s, 3, 1e-5, "skipped step");
  EXPECT_NEAR(std::fabs(s.vector(1)[0]), 1.0, 1e-7);
}

// Matrices whose shifted matrices are exactly singular in single precision
// (and diagonal ones, where 0/0 multipliers arise): every vector must still
// be a finite unit eigenvector.
TEST(Givho1, ExactlySingularShifts) {
  struct Case {
    const char* what;
    Matrix A;
    std::vector<float> exact;  // expected eigenvalues, when exact
  };
  const Case cases[] = {
      {"unit diagonal, off-diagonal 0.5", {{1, 0.5}, {0.5, 1}}, {1.5f, 0.5f}},
      {"rows (2,1),(1,2)", {{2, 1}, {1, 2}}, {3.0f, 1.0f}},
      {"tridiagonal 4,3,2", {{4, 1, 0}, {1, 3, 1}, {0, 1, 2}}, {}},
      {"diag(3,2,1)", {{3, 0, 0}, {0, 2, 0}, {0, 0, 1}}, {3.0f, 2.0f, 1.0f}},
      {"diag(1,2,3)", {{1, 0, 0}, {0, 2, 0}, {0, 0, 3}}, {3.0f, 2.0f, 1.0f}},
      {"diag(2,-1,0,5)", {{2, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 5}}, {5.0f, 2.0f, 0.0f, -1.0f}},
      {"two blocks", {{2, 1, 0, 0}, {1, 2, 0, 0}, {0, 0, 2, 1}, {0, 0, 1, 2}}, {}},
      {"identity 5", {{1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, 0, 1, 0, 0}, {0, 0, 0, 1, 0}, {0, 0, 0, 0, 1}},
       {1, 1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    const int32_t n = static_cast<int32_t>(c.A.size());
    Solve s(c.A, n, n);
    for (size_t k = 0; k < c.exact.size(); ++k) EXPECT_EQ(s.value(static_cast<int32_t>(k) + 1), c.exact[k]) << c.what;
    for (int32_t k = 2; k <= n; ++k) {
      EXPECT_GE(s.value(k - 1), s.value(k)) << c.what;
    }
    expect_eigenpairs(c.A, s, n, 1e-5, c.what);
  }
}

TEST(Givho1, SingularShiftVectorsByHand) {
  // (2,1),(1,2): eigenvectors (1,1)/sqrt2 for 3 and (1,-1)/sqrt2 for 1.
  Solve s({{2, 1}, {1, 2}}, 2, 2);
  const double h = std::sqrt(0.5);
  EXPECT_NEAR(std::fabs(s.vector(1)[0]), h, 1e-7);
  EXPECT_NEAR(s.vector(1)[0] * s.vector(1)[1], 0.5, 1e-7);
  EXPECT_NEAR(s.vector(2)[0] * s.vector(2)[1], -0.5, 1e-7);
  // Tridiagonal (4,1,0),(1,3,1),(0,1,2): eigenvalue 3 has (1,-1,-1)/sqrt3.
  Solve t({{4, 1, 0}, {1, 3, 1}, {0, 1, 2}}, 3, 3);
  EXPECT_EQ(t.value(2), 3.0f);
  const std::vector<double> v = t.vector(2);
  const double r = 1.0 / std::sqrt(3.0);
  EXPECT_NEAR(std::fabs(v[0]), r, 1e-6);
  EXPECT_NEAR(v[0] * v[1], -r * r, 1e-6);
  EXPECT_NEAR(v[0] * v[2], -r * r, 1e-6);
}

TEST(Givho1, OneItem) {
  store::RealBuffer a{0.75f}, ev(1), vec(1), w(1), w7(3);
  store::IntBuffer iw8(1);
  int32_t seed = 5;
  numeric::givho1(1, 1, a.view(), 1, ev.view(), 1, vec.view(), seed, w.view(), w.view(), w.view(), w.view(),
                  w.view(), w.view(), w7.view(), iw8.view());
  EXPECT_EQ(ev.get(1), 0.75f);
  EXPECT_EQ(vec.get(1), 1.0f);
  EXPECT_EQ(seed, 5);
}

TEST(Givho1, ValuesOnlyLeaveVectorsAndSeedAlone) {
  const Matrix A = {{1, 0.5, 0.5}, {0.5, 1, 0.5}, {0.5, 0.5, 1}};  // repeated eigenvalue
  const int32_t n = 3;
  store::RealBuffer a(9), ev(3), vec(9), w1(3), w2(3), w3(3), w4(3), w5(3), w6(3), w7(5);
  store::IntBuffer iw8(3);
  for (int32_t j = 1; j <= n; ++j)
    for (int32_t i = 1; i <= n; ++i) a.view().put(i, j, n, static_cast<float>(A[i - 1][j - 1]));
  for (int32_t i = 1; i <= 9; ++i) vec.set(i, -42.0f);
  int32_t seed = 98765;
  numeric::givho1(n, n, a.view(), 3, ev.view(), 0, vec.view(), seed, w1.view(), w2.view(), w3.view(), w4.view(),
                  w5.view(), w6.view(), w7.view(), iw8.view());
  EXPECT_EQ(seed, 98765);
  for (int32_t i = 1; i <= 9; ++i) EXPECT_EQ(vec.get(i), -42.0f);
  EXPECT_NEAR(ev.get(1), 2.0f, 1e-6);
  EXPECT_NEAR(ev.get(2), 0.5f, 1e-6);
  EXPECT_NEAR(ev.get(3), 0.5f, 1e-6);
}

TEST(Givho1, FewerValuesAreTheLeadingOnes) {
  // The k-th eigenvalue does not depend on how many are asked for.
  const Matrix A = {{2, -1, 0.5, 0, 0.25}, {-1, 3, 0.1, 0.7, 0}, {0.5, 0.1, 1, -0.3, 0.2},
                    {0, 0.7, -0.3, 4, 1}, {0.25, 0, 0.2, 1, -1}};
  Solve all(A, 5, 5);
  for (int32_t nr : {1, 2, 4}) {
    Solve some(A, nr, 1);
    for (int32_t k = 1; k <= nr; ++k) EXPECT_EQ(some.value(k), all.value(k)) << "nr = " << nr << ", k = " << k;
    EXPECT_EQ(some.vector(1), all.vector(1)) << "nr = " << nr;
  }
}

TEST(Givho1, LeadingDimensionAboveTheOrder) {
  // nm > n: the rows beyond n are neither read nor written.
  const Matrix A = {{1, 0.6, 0.3}, {0.6, 1, 0.2}, {0.3, 0.2, 1}};
  Solve tight(A, 3, 3);
  const int32_t n = 3, nm = 5;
  store::RealBuffer a(nm * n), ev(3), vec(nm * 3), w1(3), w2(3), w3(3), w4(3), w5(3), w6(3), w7(5);
  store::IntBuffer iw8(3);
  for (int32_t i = 1; i <= nm * n; ++i) a.set(i, 99.0f);
  for (int32_t i = 1; i <= nm * 3; ++i) vec.set(i, 77.0f);
  for (int32_t j = 1; j <= n; ++j)
    for (int32_t i = 1; i <= n; ++i) a.view().put(i, j, nm, static_cast<float>(A[i - 1][j - 1]));
  int32_t seed = 98765;
  numeric::givho1(nm, n, a.view(), 3, ev.view(), 3, vec.view(), seed, w1.view(), w2.view(), w3.view(), w4.view(),
                  w5.view(), w6.view(), w7.view(), iw8.view());
  for (int32_t k = 1; k <= 3; ++k) {
    EXPECT_EQ(ev.get(k), tight.value(k));
    for (int32_t i = 1; i <= n; ++i) EXPECT_EQ(vec.view().at(i, k, nm), tight.vec.view().at(i, k, n));
    for (int32_t i = n + 1; i <= nm; ++i) {
      EXPECT_EQ(vec.view().at(i, k, nm), 77.0f);
      EXPECT_EQ(a.view().at(i, k, nm), 99.0f);
    }
  }
}

// Close eigenvalues: the later vectors start from urand values, n draws per
// vector, and the same seed gives the same vectors.
TEST(Givho1, RepeatedEigenvalueDrawsRandomStartVectors) {
  struct Case {
    const char* what;
    Matrix A;
    int32_t random_vectors;  // later vectors of the repeated eigenvalue
  };
  const Case cases[] = {
      {"3x3, off-diagonal 0.5 (2, 0.5, 0.5)", {{1, 0.5, 0.5}, {0.5, 1, 0.5}, {0.5, 0.5, 1}}, 1},
      {"4x4, off-diagonal 0.5 (2.5, 0.5 three times)",
       {{1, 0.5, 0.5, 0.5}, {0.5, 1, 0.5, 0.5}, {0.5, 0.5, 1, 0.5}, {0.5, 0.5, 0.5, 1}},
       2},
  };
  for (const Case& c : cases) {
    const int32_t n = static_cast<int32_t>(c.A.size());
    Solve first(c.A, n, n, 98765);
    Solve again(c.A, n, n, 98765);
    Solve other(c.A, n, n, 4711);
    int32_t expected = 98765;
    for (int32_t i = 0; i < n * c.random_vectors; ++i) numeric::urand(expected);
    EXPECT_EQ(first.seed, expected) << c.what;
    for (int32_t k = 1; k <= n; ++k) EXPECT_EQ(first.vector(k), again.vector(k)) << c.what << ", vector " << k;
    // The first two vectors start from ones: the seed does not reach them.
    EXPECT_EQ(first.vector(1), other.vector(1)) << c.what;
    EXPECT_EQ(first.vector(2), other.vector(2)) << c.what;
    EXPECT_NE(first.vector(3), other.vector(3)) << c.what;
    expect_eigenpairs(c.A, first, n, 1e-5, c.what);
    expect_eigenpairs(c.A, other, n, 1e-5, c.what);
  }
}

TEST(Givho1, NonFiniteInputEnds) {
  // A NaN element, or elements so large that the bound overflows, give NaN
  // eigenvalues; the bisection must still end.
  const float nan = std::nanf("");
  struct Case {
    const char* what;
    Matrix A;
  };
  const Case cases[] = {
      {"NaN on the diagonal", {{nan, 0.5, 0.1}, {0.5, 1, 0.2}, {0.1, 0.2, 1}}},
      {"NaN off the diagonal", {{1, nan, 0.1}, {nan, 1, 0.2}, {0.1, 0.2, 1}}},
      {"bound overflows", {{3e38, 3e38}, {3e38, 3e38}}},
  };
  for (const Case& c : cases) {
    const int32_t n = static_cast<int32_t>(c.A.size());
    Solve s(c.A, n, n);
    EXPECT_TRUE(std::isnan(s.value(1))) << c.what;
  }
}

// A small deterministic generator for test matrices.
struct SplitMix {
  uint64_t state;
  double uniform() {  // in [-1, 1)
    uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    z ^= z >> 31;
    return static_cast<double>(z >> 11) * 0x1p-52 - 1.0;
  }
};

// A symmetric matrix whose elements are floats, so the solver and the
// reference see the same matrix.
Matrix random_symmetric(int32_t n, SplitMix& g) {
  Matrix A(n, std::vector<double>(n));
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = 0; j <= i; ++j) A[i][j] = A[j][i] = static_cast<float>(g.uniform());
  return A;
}

// The correlations of 2n random observations of n variables with a common
// factor: positive definite, unit diagonal, one dominant eigenvalue.
Matrix random_correlation(int32_t n, SplitMix& g) {
  const int32_t obs = 2 * n + 5;
  std::vector<std::vector<double>> x(obs, std::vector<double>(n));
  for (auto& row : x) {
    const double common = g.uniform();
    for (double& v : row) v = common + g.uniform();
  }
  Matrix A(n, std::vector<double>(n));
  std::vector<double> mean(n, 0.0), sd(n, 0.0);
  for (int32_t j = 0; j < n; ++j) {
    for (auto& row : x) mean[j] += row[j] / obs;
    for (auto& row : x) sd[j] += (row[j] - mean[j]) * (row[j] - mean[j]);
    sd[j] = std::sqrt(sd[j]);
  }
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = 0; j <= i; ++j) {
      double s = 0.0;
      for (auto& row : x) s += (row[i] - mean[i]) * (row[j] - mean[j]);
      A[i][j] = A[j][i] = i == j ? 1.0 : static_cast<float>(s / (sd[i] * sd[j]));
    }
  return A;
}

TEST(Givho1, RandomMatricesAgainstJacobi) {
  SplitMix g{2024};
  for (int32_t n : {2, 3, 4, 7, 12, 25, 50}) {
    for (int kind = 0; kind < 2; ++kind) {
      const Matrix A = kind == 0 ? random_symmetric(n, g) : random_correlation(n, g);
      const std::string what = std::string(kind == 0 ? "symmetric" : "correlation") + " n=" + std::to_string(n);
      const Reference ref = jacobi(A);
      const double anorm = spectral_norm(ref);
      Solve s(A, n, n);
      // Values: descending, close to the reference within the rounding of
      // the single-precision reduction.
      for (int32_t k = 1; k <= n; ++k) {
        EXPECT_NEAR(s.value(k), ref.values[k - 1], 2e-6 * n * anorm) << what << ", value " << k;
        if (k > 1) {
          EXPECT_GE(s.value(k - 1), s.value(k)) << what;
        }
      }
      // Vectors: unit, small residual, and orthogonal to each other as far
      // as their eigenvalues are apart.
      std::vector<std::vector<double>> v;
      double worst = 0.0;
      for (int32_t k = 1; k <= n; ++k) {
        v.push_back(s.vector(k));
        ASSERT_NEAR(norm(v.back()), 1.0, 1e-6) << what << ", vector " << k;
        const double r = residual(A, v.back(), s.value(k));
        EXPECT_LE(r, 1e-6 * n * anorm) << what << ", vector " << k;
        worst = std::max(worst, r);
      }
      for (int32_t i = 0; i < n; ++i)
        for (int32_t j = i + 1; j < n; ++j) {
          const double gap = std::fabs(ref.values[i] - ref.values[j]);
          EXPECT_LE(std::fabs(dot(v[i], v[j])), 2.0 * worst / gap + 1e-6) << what << ", vectors " << i + 1 << ", " << j + 1;
        }
      // Against the reference vectors, up to sign.
      for (int32_t k = 0; k < n; ++k) {
        double gap = 1e300;
        for (int32_t j = 0; j < n; ++j)
          if (j != k) {
            gap = std::min(gap, std::fabs(ref.values[k] - ref.values[j]));
          }
        EXPECT_GE(std::fabs(dot(v[k], ref.vectors[k])), 1.0 - 2.0 * (worst / gap) * (worst / gap) - 1e-6)
            << what << ", vector " << k + 1;
      }
    }
  }
}

}  // namespace

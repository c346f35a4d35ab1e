// Dense symmetric linear algebra in double precision for the optimisation.
#include "analysis/model/linalg.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <functional>
#include <limits>
#include <numeric>

// The column loops below hold no sums of reals in a changed order and, with
// contraction off, no fused multiply-adds: a version for wider vector units,
// chosen when the program starts on a machine that has them, gives the same
// bits as the plain one.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__)
#define TAVEX_WIDE_LOOPS __attribute__((target_clones("avx2", "default")))
#else
#define TAVEX_WIDE_LOOPS
#endif

namespace analysis::linalg {

namespace {

size_t at(int32_t i, int32_t j, int32_t n) {  // 0-based, column-major
  return static_cast<size_t>(j) * static_cast<size_t>(n) + static_cast<size_t>(i);
}

// The sums of squares of the elements of the n x n m and of those off its
// diagonal.
void squares(size_t n, const double* m, double& off, double& total) {
  off = 0;
  total = 0;
  for (size_t j = 0; j < n; ++j)
    for (size_t i = 0; i < n; ++i) {
      const double x = m[j * n + i] * m[j * n + i];
      total += x;
      if (i != j) off += x;
    }
}

// One cyclic sweep of Jacobi rotations over the symmetric n x n m
// (column-major), each applied to the columns of vec as well when it is
// given.
void rotation_sweep(size_t n, double* m, double* vec) {
  for (size_t p = 0; p + 1 < n; ++p)
    for (size_t q = p + 1; q < n; ++q) {
      const double apq = m[q * n + p];
      if (apq == 0) continue;
      const double theta = (m[q * n + q] - m[p * n + p]) / (2 * apq);
      const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
      const double c = 1 / std::sqrt(t * t + 1), s = t * c;
      for (size_t k = 0; k < n; ++k) {  // columns p and q
        const double kp = m[p * n + k], kq = m[q * n + k];
        m[p * n + k] = c * kp - s * kq;
        m[q * n + k] = s * kp + c * kq;
      }
      for (size_t k = 0; k < n; ++k) {  // rows p and q
        const double pk = m[k * n + p], qk = m[k * n + q];
        m[k * n + p] = c * pk - s * qk;
        m[k * n + q] = s * pk + c * qk;
      }
      m[q * n + p] = m[p * n + q] = 0;
      if (!vec) continue;
      for (size_t k = 0; k < n; ++k) {
        const double kp = vec[p * n + k], kq = vec[q * n + k];
        vec[p * n + k] = c * kp - s * kq;
        vec[q * n + k] = s * kp + c * kq;
      }
    }
}

// Cyclic Jacobi rotations until the off-diagonal part is negligible; exact
// enough for correlation matrices of a few hundred variables at most.
// Without `vec` only the values are made.
void jacobi(int32_t n, const std::vector<double>& a, std::vector<double>& val, std::vector<double>* vecp) {
  assert(a.size() >= static_cast<size_t>(n) * n);
  std::vector<double> m(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(n) * n);
  std::vector<double> none;
  std::vector<double>& vec = vecp ? *vecp : none;
  if (vecp) {
    vec.assign(static_cast<size_t>(n) * n, 0.0);
    for (int32_t i = 0; i < n; ++i) vec[at(i, i, n)] = 1.0;
  }
  const auto un = static_cast<size_t>(n);
  for (int32_t sweep = 0; sweep < 100; ++sweep) {
    double off = 0, total = 0;
    squares(un, m.data(), off, total);
    if (off <= 1e-30 * total || off == 0) break;
    rotation_sweep(un, m.data(), vecp ? vec.data() : nullptr);
  }
  std::vector<int32_t> order(static_cast<size_t>(n));
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](int32_t x, int32_t y) { return m[at(x, x, n)] > m[at(y, y, n)]; });
  val.assign(static_cast<size_t>(n), 0.0);
  for (int32_t j = 0; j < n; ++j) val[static_cast<size_t>(j)] = m[at(order[static_cast<size_t>(j)], order[static_cast<size_t>(j)], n)];
  if (!vecp) return;
  std::vector<double> sorted(static_cast<size_t>(n) * n);
  for (int32_t j = 0; j < n; ++j) {
    const int32_t src = order[static_cast<size_t>(j)];
    int32_t big = 0;
    for (int32_t i = 0; i < n; ++i)
      if (std::fabs(vec[at(i, src, n)]) > std::fabs(vec[at(big, src, n)]) + 1e-12) big = i;
    const double sign = vec[at(big, src, n)] < 0 ? -1.0 : 1.0;
    for (int32_t i = 0; i < n; ++i) sorted[at(i, j, n)] = sign * vec[at(i, src, n)];
  }
  vec.swap(sorted);
}

}  // namespace

void eigen(int32_t n, const std::vector<double>& a, std::vector<double>& val, std::vector<double>& vec) {
  jacobi(n, a, val, &vec);
}

namespace {

// Householder reduction of the symmetric a to tridiagonal form (diagonal d,
// subdiagonal e[1..n-1]), then implicit QL steps with Wilkinson shifts.
// False when an eigenvalue takes more than 50 steps (non-finite elements).
bool tridiagonal_ql(int32_t n, const std::vector<double>& a, std::vector<double>& d) {
  std::vector<double> m(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(n) * n);
  std::vector<double> e(static_cast<size_t>(n), 0.0);
  d.assign(static_cast<size_t>(n), 0.0);
  const auto el = [&](int32_t i, int32_t j) -> double& { return m[at(i, j, n)]; };
  const auto ei = [&](int32_t i) -> double& { return e[static_cast<size_t>(i)]; };
  const auto di = [&](int32_t i) -> double& { return d[static_cast<size_t>(i)]; };
  for (int32_t i = n - 1; i > 0; --i) {
    const int32_t l = i - 1;
    double scale = 0;
    for (int32_t k = 0; k <= l; ++k) scale += std::fabs(el(i, k));
    if (l == 0 || scale == 0) {
      ei(i) = el(i, l);
      continue;
    }
    double h = 0;
    for (int32_t k = 0; k <= l; ++k) {
      el(i, k) /= scale;
      h += el(i, k) * el(i, k);
    }
    double f = el(i, l);
    double g = f >= 0 ? -std::sqrt(h) : std::sqrt(h);
    ei(i) = scale * g;
    h -= f * g;
    el(i, l) = f - g;
    f = 0;
    for (int32_t j = 0; j <= l; ++j) {
      g = 0;
      for (int32_t k = 0; k <= j; ++k) g += el(j, k) * el(i, k);
      for (int32_t k = j + 1; k <= l; ++k) g += el(k, j) * el(i, k);
      ei(j) = g / h;
      f += ei(j) * el(i, j);
    }
    const double hh = f / (h + h);
    for (int32_t j = 0; j <= l; ++j) {
      f = el(i, j);
      g = ei(j) - hh * f;
      ei(j) = g;
      for (int32_t k = 0; k <= j; ++k) el(j, k) -= f * ei(k) + g * el(i, k);
    }
  }
  for (int32_t i = 0; i < n; ++i) di(i) = el(i, i);
  for (int32_t i = 1; i < n; ++i) ei(i - 1) = ei(i);
  if (n > 0) ei(n - 1) = 0;
  for (int32_t l = 0; l < n; ++l) {
    for (int32_t iter = 0;; ++iter) {
      int32_t mm = l;
      for (; mm < n - 1; ++mm) {
        const double dd = std::fabs(di(mm)) + std::fabs(di(mm + 1));
        if (std::fabs(ei(mm)) <= std::numeric_limits<double>::epsilon() * dd) break;
      }
      if (mm == l) break;
      if (iter == 50) return false;
      double g = (di(l + 1) - di(l)) / (2 * ei(l));
      double r = std::hypot(g, 1.0);
      g = di(mm) - di(l) + ei(l) / (g + (g >= 0 ? r : -r));
      double s = 1, c = 1, p = 0;
      int32_t i = mm - 1;
      for (; i >= l; --i) {
        const double f = s * ei(i), b = c * ei(i);
        r = std::hypot(f, g);
        ei(i + 1) = r;
        if (r == 0) {
          di(i + 1) -= p;
          ei(mm) = 0;
          break;
        }
        s = f / r;
        c = g / r;
        g = di(i + 1) - p;
        r = (di(i) - g) * s + 2 * c * b;
        p = s * r;
        di(i + 1) = g + p;
        g = c * r - b;
      }
      if (r == 0 && i >= l) continue;
      di(l) -= p;
      ei(l) = g;
      ei(mm) = 0;
    }
  }
  for (double x : d)
    if (!std::isfinite(x)) return false;
  std::sort(d.begin(), d.end(), std::greater<double>());
  return true;
}

}  // namespace

// Values alone are found by the tridiagonal form, several times faster than
// the rotations for more than a few variables; where it fails the rotations
// decide.
void eigenvalues(int32_t n, const std::vector<double>& a, std::vector<double>& val) {
  assert(a.size() >= static_cast<size_t>(n) * n);
  if (!tridiagonal_ql(n, a, val)) jacobi(n, a, val, nullptr);
}

namespace {

// Householder reduction of the symmetric n x n m (column-major, both
// triangles) to the tridiagonal (d, e): d the diagonal, e[i] the element
// below d[i]. Works on the trailing block column by column, so every inner
// loop runs over contiguous words; m is overwritten.
TAVEX_WIDE_LOOPS void tridiagonalize(size_t n, std::vector<double>& m, std::vector<double>& d, std::vector<double>& e) {
  d.assign(n, 0.0);
  e.assign(n, 0.0);
  std::vector<double> v(n), p(n);
  for (size_t k = 0; k + 2 < n; ++k) {
    // x = m(k+1.., k); v = x + sign(x0) |x| e_1, H = I - beta v v'.
    const size_t r = n - k - 1;  // rows below the diagonal
    const double* x = m.data() + k * n + k + 1;
    double scale = 0;
    for (size_t i = 0; i < r; ++i) scale = std::max(scale, std::fabs(x[i]));
    d[k] = m[k * n + k];
    if (scale == 0 || !std::isfinite(scale)) {
      e[k] = x[0];
      if (!std::isfinite(scale)) {  // non-finite: hand the values on
        for (size_t i = k + 1; i < n; ++i) d[i] = m[i * n + i];
        e[k] = scale;
        return;
      }
      continue;
    }
    double norm2 = 0;
    for (size_t i = 0; i < r; ++i) {
      v[i] = x[i] / scale;
      norm2 += v[i] * v[i];
    }
    const double alpha = (v[0] >= 0 ? -1.0 : 1.0) * std::sqrt(norm2);
    e[k] = alpha * scale;
    v[0] -= alpha;
    const double vv = norm2 - 2 * alpha * (v[0] + alpha) + alpha * alpha;  // |v|^2
    if (!(vv > 0)) continue;
    const double beta = 2 / vv;
    // p = beta B v for the trailing block B = m(k+1.., k+1..).
    std::fill(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(r), 0.0);
    for (size_t c = 0; c < r; ++c) {
      const double* col = m.data() + (k + 1 + c) * n + k + 1;
      const double vc = beta * v[c];
      for (size_t i = 0; i < r; ++i) p[i] += col[i] * vc;
    }
    // w = p - (beta / 2) (p'v) v; B -= v w' + w v'.
    double pv = 0;
    for (size_t i = 0; i < r; ++i) pv += p[i] * v[i];
    const double half = 0.5 * beta * pv;
    for (size_t i = 0; i < r; ++i) p[i] -= half * v[i];
    for (size_t c = 0; c < r; ++c) {
      double* col = m.data() + (k + 1 + c) * n + k + 1;
      const double vc = v[c], wc = p[c];
      for (size_t i = 0; i < r; ++i) col[i] -= v[i] * wc + p[i] * vc;
    }
  }
  if (n >= 2) {
    d[n - 2] = m[(n - 2) * n + n - 2];
    e[n - 2] = m[(n - 2) * n + n - 1];
  }
  if (n >= 1) d[n - 1] = m[(n - 1) * n + n - 1];
}

// The number of eigenvalues of the tridiagonal (d, e) below x (Sturm count
// by the pivots of T - x I).
int32_t count_below(const std::vector<double>& d, const std::vector<double>& e, double x) {
  const size_t n = d.size();
  int32_t count = 0;
  double q = 1;
  for (size_t i = 0; i < n; ++i) {
    const double off = i > 0 ? e[i - 1] * e[i - 1] : 0.0;
    q = d[i] - x - (i > 0 ? off / q : 0.0);
    if (q == 0) q = -std::numeric_limits<double>::min();  // a zero pivot counts as below
    if (q < 0) ++count;
  }
  return count;
}

}  // namespace

double leading_sum(int32_t n, const std::vector<double>& a, int32_t k) {
  assert(n >= 1 && k >= 1 && k <= n && a.size() >= static_cast<size_t>(n) * n);
  const auto un = static_cast<size_t>(n);
  std::vector<double> m(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(un * un)), d, e;
  tridiagonalize(un, m, d, e);
  // Gershgorin bounds of T.
  double lo = 0, hi = 0;
  for (size_t i = 0; i < un; ++i) {
    const double r = (i > 0 ? std::fabs(e[i - 1]) : 0.0) + (i + 1 < un ? std::fabs(e[i]) : 0.0);
    if (!std::isfinite(d[i]) || !std::isfinite(r)) return std::numeric_limits<double>::quiet_NaN();
    lo = i == 0 ? d[i] - r : std::min(lo, d[i] - r);
    hi = i == 0 ? d[i] + r : std::max(hi, d[i] + r);
  }
  const double pad = std::numeric_limits<double>::epsilon() * std::max(std::fabs(lo), std::fabs(hi)) * 4;
  lo -= pad;
  hi += pad;
  double sum = 0;
  double top = hi;  // the j-th largest lies below the (j-1)-th
  for (int32_t j = 0; j < k; ++j) {
    // The (j+1)-th largest: the x where the count below passes n - j - 1.
    double a0 = lo, b0 = top;
    for (int32_t step = 0; step < 200; ++step) {
      const double mid = a0 + 0.5 * (b0 - a0);
      if (mid <= a0 || mid >= b0) break;
      if (count_below(d, e, mid) <= n - j - 1) a0 = mid;
      else b0 = mid;
    }
    const double value = a0 + 0.5 * (b0 - a0);
    sum += value;
    top = b0;
  }
  return sum;
}

bool cholesky(int32_t n, const std::vector<double>& a, std::vector<double>& l) {
  l.assign(static_cast<size_t>(n) * n, 0.0);
  for (int32_t j = 0; j < n; ++j) {
    double d = a[at(j, j, n)];
    for (int32_t k = 0; k < j; ++k) d -= l[at(j, k, n)] * l[at(j, k, n)];
    if (!(d > 0) || !std::isfinite(d)) return false;
    const double root = std::sqrt(d);
    l[at(j, j, n)] = root;
    for (int32_t i = j + 1; i < n; ++i) {
      double x = a[at(i, j, n)];
      for (int32_t k = 0; k < j; ++k) x -= l[at(i, k, n)] * l[at(j, k, n)];
      l[at(i, j, n)] = x / root;
    }
  }
  return true;
}

bool neg_log_det(int32_t n, const std::vector<double>& a, double& value) {
  std::vector<double> l;
  if (!cholesky(n, a, l)) return false;
  double sum = 0;
  for (int32_t j = 0; j < n; ++j) sum += std::log(l[at(j, j, n)]);
  value = -2 * sum;
  return true;
}

bool inverse_pd(int32_t n, const std::vector<double>& a, std::vector<double>& inv) {
  std::vector<double> l;
  if (!cholesky(n, a, l)) return false;
  inv.assign(static_cast<size_t>(n) * n, 0.0);
  std::vector<double> col(static_cast<size_t>(n));
  for (int32_t c = 0; c < n; ++c) {
    // Solve L y = e_c, then L' x = y.
    for (int32_t i = 0; i < n; ++i) {
      double x = i == c ? 1.0 : 0.0;
      for (int32_t k = 0; k < i; ++k) x -= l[at(i, k, n)] * col[static_cast<size_t>(k)];
      col[static_cast<size_t>(i)] = x / l[at(i, i, n)];
    }
    for (int32_t i = n - 1; i >= 0; --i) {
      double x = col[static_cast<size_t>(i)];
      for (int32_t k = i + 1; k < n; ++k) x -= l[at(k, i, n)] * inv[at(k, c, n)];
      inv[at(i, c, n)] = x / l[at(i, i, n)];
    }
  }
  return true;
}

namespace {

// x'y in four running sums (elements i, i+1, i+2, i+3 apart), which the
// vector units take at once; the order of the additions is fixed, so every
// machine gives the same bits.
TAVEX_WIDE_LOOPS double dot(size_t n, const double* x, const double* y) {
  double s[4] = {0, 0, 0, 0};
  size_t i = 0;
  for (; i + 4 <= n; i += 4)
    for (size_t l = 0; l < 4; ++l) s[l] += x[i + l] * y[i + l];
  for (size_t l = 0; i < n; ++i, ++l) s[l] += x[i] * y[i];
  return (s[0] + s[1]) + (s[2] + s[3]);
}

// y += c x.
TAVEX_WIDE_LOOPS void add_times(size_t n, double c, const double* x, double* y) {
  for (size_t i = 0; i < n; ++i) y[i] += c * x[i];
}

// y = a x for the n x n column-major a, four columns of a at a time (each
// y(i) gains the four products summed in pairs, in a fixed order).
TAVEX_WIDE_LOOPS void times(size_t n, const double* a, const double* x, double* y) {
  std::fill(y, y + n, 0.0);
  size_t c = 0;
  // Eight columns a pass, added as two groups of four one after the other:
  // the same sums as two passes of four, with y read and written once.
  for (; c + 8 <= n; c += 8) {
    const double* a0 = a + c * n;
    const double* a1 = a0 + n;
    const double* a2 = a1 + n;
    const double* a3 = a2 + n;
    const double* a4 = a3 + n;
    const double* a5 = a4 + n;
    const double* a6 = a5 + n;
    const double* a7 = a6 + n;
    const double x0 = x[c], x1 = x[c + 1], x2 = x[c + 2], x3 = x[c + 3];
    const double x4 = x[c + 4], x5 = x[c + 5], x6 = x[c + 6], x7 = x[c + 7];
    for (size_t i = 0; i < n; ++i) {
      const double first = y[i] + ((a0[i] * x0 + a1[i] * x1) + (a2[i] * x2 + a3[i] * x3));
      y[i] = first + ((a4[i] * x4 + a5[i] * x5) + (a6[i] * x6 + a7[i] * x7));
    }
  }
  for (; c + 4 <= n; c += 4) {
    const double* a0 = a + c * n;
    const double* a1 = a0 + n;
    const double* a2 = a1 + n;
    const double* a3 = a2 + n;
    const double x0 = x[c], x1 = x[c + 1], x2 = x[c + 2], x3 = x[c + 3];
    for (size_t i = 0; i < n; ++i) y[i] += (a0[i] * x0 + a1[i] * x1) + (a2[i] * x2 + a3[i] * x3);
  }
  for (; c < n; ++c)
    for (size_t i = 0; i < n; ++i) y[i] += a[c * n + i] * x[c];
}

// The eigenpairs of the small symmetric h (m x m, column-major; destroyed)
// by cyclic Jacobi rotations, with nothing allocated once the buffers have
// their size: values in descending order in theta, unit vectors in the
// columns of c. False when an element is not finite.
bool small_eigen(size_t m, std::vector<double>& h, std::vector<double>& theta, std::vector<double>& c) {
  c.assign(m * m, 0.0);
  for (size_t i = 0; i < m; ++i) c[i * m + i] = 1;
  for (int sweep = 0; sweep < 60; ++sweep) {
    double off = 0, total = 0;
    squares(m, h.data(), off, total);
    if (!std::isfinite(total)) return false;
    if (off <= 1e-30 * total || off == 0) break;
    rotation_sweep(m, h.data(), c.data());
  }
  theta.resize(m);
  for (size_t i = 0; i < m; ++i) theta[i] = h[i * m + i];
  // Descending order, by insertion (m is small), the vectors alongside.
  for (size_t i = 1; i < m; ++i)
    for (size_t j = i; j > 0 && theta[j] > theta[j - 1]; --j) {
      std::swap(theta[j], theta[j - 1]);
      double* cj = c.data() + j * m;
      std::swap_ranges(cj, cj + m, cj - m);
    }
  for (double x : theta)
    if (!std::isfinite(x)) return false;
  return true;
}

// Columns of n words, each with its image under a beside it.
struct Block {
  size_t n = 0, cols = 0;
  std::vector<double> x, ax;
  double* col(size_t j) { return x.data() + j * n; }
  double* acol(size_t j) { return ax.data() + j * n; }
  const double* col(size_t j) const { return x.data() + j * n; }
  const double* acol(size_t j) const { return ax.data() + j * n; }
};

// Appends column x (and its image ax, or a x computed here when ax is
// null) to the orthonormal basis b, made orthogonal to it (twice, so that
// it stays orthonormal to rounding) and of length 1, the image following
// every step. False when x adds nothing, or when it shrank so far that
// the image it carries would have lost its accuracy.
bool append(const std::vector<double>& a, Block& b, const double* x, const double* ax, double keep) {
  const size_t un = b.n, j = b.cols;
  if (b.x.size() < (j + 1) * un) {
    b.x.resize((j + 1) * un);
    b.ax.resize((j + 1) * un);
  }
  double* w = b.col(j);
  double* aw = b.acol(j);
  std::copy(x, x + un, w);
  if (ax) std::copy(ax, ax + un, aw);
  const double before = std::sqrt(dot(un, w, w));
  if (!(before > 0) || !std::isfinite(before)) return false;
  const auto pass = [&] {
    for (size_t i = 0; i < j; ++i) {
      const double c = dot(un, b.col(i), w);
      add_times(un, -c, b.col(i), w);
      if (ax) add_times(un, -c, b.acol(i), aw);
    }
    return std::sqrt(dot(un, w, w));
  };
  double after = pass();
  // A column that kept most of its length is orthogonal to the basis to
  // rounding after one pass; one that lost more takes a second, and two
  // are always enough.
  if (j > 0 && after < 0.7 * before) after = pass();
  if (!(after > keep * before)) return false;
  const double inverse = 1 / after;
  for (size_t i = 0; i < un; ++i) w[i] *= inverse;
  if (ax) {
    for (size_t i = 0; i < un; ++i) aw[i] *= inverse;
  } else {
    times(un, a.data(), w, aw);
  }
  b.cols = j + 1;
  return true;
}

}  // namespace

bool leading_pairs(int32_t n, const std::vector<double>& a, int32_t nvec, int32_t want,
                   const std::vector<double>& start, int32_t nstart, double tol, int32_t max_steps,
                   std::vector<double>& values, std::vector<double>& vectors) {
  assert(n >= 1 && nvec >= want && want >= 1 && nvec <= n);
  assert(start.size() >= static_cast<size_t>(n) * static_cast<size_t>(nstart));
  const auto un = static_cast<size_t>(n);
  const auto b = static_cast<size_t>(nvec);
  // A column that shrinks below this part of its length is left out: a
  // new direction that the basis already holds.
  constexpr double kNew = 1e-8;
  // A carried image (of the previous step's direction) is kept only while
  // its column keeps this part of its length, so that its rounding errors
  // are not blown up.
  constexpr double kCarried = 1e-3;
  // Room for the largest basis, x, the residuals and the directions, so
  // that the steps allocate nothing.
  const size_t room = std::max(static_cast<size_t>(std::max(nstart, 0)) + 1 + b, 3 * b) * un;
  Block s{un, 0, std::vector<double>(room), std::vector<double>(room)};
  for (int32_t j = 0; j < nstart; ++j) append(a, s, start.data() + static_cast<size_t>(j) * un, nullptr, kNew);
  {
    // One fixed pseudo-random column besides: an eigenvector that every
    // start column misses exactly is not left out.
    std::vector<double> g(un);
    uint64_t state = 0x2545f4914f6cdd1dull;
    for (double& x : g) {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      x = static_cast<double>(state >> 11) / 9007199254740992.0 - 0.5;
    }
    append(a, s, g.data(), nullptr, kNew);
  }
  // Unit vectors while the basis is still smaller than the block.
  std::vector<double> unit(un, 0.0);
  for (size_t i = 0; i < un && s.cols < b; ++i) {
    unit[i] = 1;
    append(a, s, unit.data(), nullptr, kNew);
    unit[i] = 0;
  }
  // x: the Ritz vectors, p: the step just made; nx and np the next ones.
  const auto block = [&] { return Block{un, 0, std::vector<double>(un * b), std::vector<double>(un * b)}; };
  Block x = block(), p = block(), nx = block(), np = block();
  std::vector<double> h, theta, c, r(un), res;
  for (int32_t step = 0;; ++step) {
    // Rayleigh-Ritz on the basis: the b leading pairs of s' a s.
    const size_t m = s.cols;
    if (m < b) return false;
    h.assign(m * m, 0.0);
    for (size_t j = 0; j < m; ++j)
      for (size_t i = 0; i <= j; ++i) h[j * m + i] = h[i * m + j] = dot(un, s.col(i), s.acol(j));
    if (!small_eigen(m, h, theta, c)) return false;
    // New x = s c, and the part of it outside the old x (the columns of s
    // after the first `held`) is the direction p of this step.
    const size_t held = x.cols;
    nx.cols = b;
    std::fill(nx.x.begin(), nx.x.end(), 0.0);
    std::fill(nx.ax.begin(), nx.ax.end(), 0.0);
    for (size_t q = 0; q < b; ++q)
      for (size_t j = 0; j < m; ++j) {
        add_times(un, c[q * m + j], s.col(j), nx.col(q));
        add_times(un, c[q * m + j], s.acol(j), nx.acol(q));
      }
    // Residuals of the wanted pairs; those not yet converged lead the
    // next step, each with the direction its vector has just moved in.
    const double limit = tol * std::max(std::fabs(theta[0]), std::numeric_limits<double>::min());
    res.clear();
    np.cols = 0;
    for (size_t q = 0; q < static_cast<size_t>(want); ++q) {
      for (size_t i = 0; i < un; ++i) r[i] = nx.acol(q)[i] - theta[q] * nx.col(q)[i];
      if (!(std::sqrt(dot(un, r.data(), r.data())) > limit)) continue;
      res.insert(res.end(), r.begin(), r.end());
      if (held == 0) continue;
      double* pq = np.col(np.cols);
      double* apq = np.acol(np.cols);
      std::fill(pq, pq + un, 0.0);
      std::fill(apq, apq + un, 0.0);
      for (size_t j = held; j < m; ++j) {
        add_times(un, c[q * m + j], s.col(j), pq);
        add_times(un, c[q * m + j], s.acol(j), apq);
      }
      ++np.cols;
    }
    std::swap(x, nx);
    std::swap(p, np);
    if (res.empty() || m == un) {  // converged, or the basis holds the whole space
      values.assign(theta.begin(), theta.begin() + nvec);
      vectors = x.x;
      return true;
    }
    if (step == max_steps) return false;
    // The next basis: x, the residuals, the directions.
    // x is orthonormal to rounding (s and the small eigenvectors are): it
    // goes in as it is.
    s.cols = b;
    std::copy(x.x.begin(), x.x.end(), s.x.begin());
    std::copy(x.ax.begin(), x.ax.end(), s.ax.begin());
    bool grown = false;
    for (size_t q = 0; q * un < res.size(); ++q) grown = append(a, s, res.data() + q * un, nullptr, kNew) || grown;
    if (!grown) return false;
    for (size_t q = 0; q < p.cols; ++q) append(a, s, p.col(q), p.acol(q), kCarried);
  }
}

void monotone(std::vector<double>& y, const std::vector<double>& w) {
  assert(y.size() == w.size());
  // Blocks of pooled values: mean, weight and length, kept on a stack.
  std::vector<double> mean, weight;
  std::vector<size_t> length;
  for (size_t i = 0; i < y.size(); ++i) {
    mean.push_back(y[i]);
    weight.push_back(w[i]);
    length.push_back(1);
    while (mean.size() > 1 && mean[mean.size() - 2] > mean.back()) {
      const size_t b = mean.size() - 1;
      const double wsum = weight[b - 1] + weight[b];
      mean[b - 1] = (weight[b - 1] * mean[b - 1] + weight[b] * mean[b]) / wsum;
      weight[b - 1] = wsum;
      length[b - 1] += length[b];
      mean.pop_back();
      weight.pop_back();
      length.pop_back();
    }
  }
  size_t i = 0;
  for (size_t b = 0; b < mean.size(); ++b)
    for (size_t k = 0; k < length[b]; ++k) y[i++] = mean[b];
}

void monotone_except(std::vector<double>& y, const std::vector<double>& w, const std::vector<char>& free) {
  assert(free.size() == y.size());
  std::vector<double> m2, w2;
  for (size_t c = 0; c < y.size(); ++c)
    if (!free[c]) {
      m2.push_back(y[c]);
      w2.push_back(w[c]);
    }
  monotone(m2, w2);
  for (size_t c = 0, i = 0; c < y.size(); ++c)
    if (!free[c]) y[c] = m2[i++];
}

bool standardise(std::vector<double>& y, const std::vector<double>& w, double total) {
  double mean = 0, ss = 0;
  for (size_t c = 0; c < y.size(); ++c) mean += w[c] * y[c];
  mean /= total;
  for (size_t c = 0; c < y.size(); ++c) {
    y[c] -= mean;
    ss += w[c] * y[c] * y[c];
  }
  ss /= total;
  if (!(ss > 1e-24) || !std::isfinite(ss)) return false;
  const double sd = std::sqrt(ss);
  for (double& x : y) x /= sd;
  return true;
}

}  // namespace analysis::linalg

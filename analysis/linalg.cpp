// Dense symmetric linear algebra in double precision for the optimisation.
#include "analysis/linalg.h"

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
  for (int32_t sweep = 0; sweep < 100; ++sweep) {
    double off = 0, total = 0;
    for (int32_t j = 0; j < n; ++j)
      for (int32_t i = 0; i < n; ++i) {
        const double x = m[at(i, j, n)] * m[at(i, j, n)];
        total += x;
        if (i != j) off += x;
      }
    if (off <= 1e-30 * total || off == 0) break;
    for (int32_t p = 0; p < n - 1; ++p) {
      for (int32_t q = p + 1; q < n; ++q) {
        const double apq = m[at(p, q, n)];
        if (apq == 0) continue;
        const double app = m[at(p, p, n)], aqq = m[at(q, q, n)];
        const double theta = (aqq - app) / (2 * apq);
        const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
        const double c = 1 / std::sqrt(t * t + 1), s = t * c;
        for (int32_t k = 0; k < n; ++k) {  // columns p and q
          const double mkp = m[at(k, p, n)], mkq = m[at(k, q, n)];
          m[at(k, p, n)] = c * mkp - s * mkq;
          m[at(k, q, n)] = s * mkp + c * mkq;
        }
        for (int32_t k = 0; k < n; ++k) {  // rows p and q
          const double mpk = m[at(p, k, n)], mqk = m[at(q, k, n)];
          m[at(p, k, n)] = c * mpk - s * mqk;
          m[at(q, k, n)] = s * mpk + c * mqk;
        }
        m[at(p, q, n)] = m[at(q, p, n)] = 0;
        if (!vecp) continue;
        for (int32_t k = 0; k < n; ++k) {
          const double vkp = vec[at(k, p, n)], vkq = vec[at(k, q, n)];
          vec[at(k, p, n)] = c * vkp - s * vkq;
          vec[at(k, q, n)] = s * vkp + c * vkq;
        }
      }
    }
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

// y = a x for the n x n column-major a: a column of a at a time, so every
// y(i) is still the sum of a(i, c) x(c) taken in the order c = 0, 1, ...
// (the same rounding as the row-by-row dot product) while the inner loop
// runs over contiguous words.
void times_column(int32_t n, const double* a, const double* x, double* y) {
  const auto un = static_cast<size_t>(n);
  std::fill(y, y + un, 0.0);
  for (size_t c = 0; c < un; ++c) {
    const double xc = x[c];
    const double* col = a + c * un;
    for (size_t i = 0; i < un; ++i) y[i] += col[i] * xc;
  }
}

// Y = A X for the nvec columns of X at once, each column summed as in
// times_column; a column of A is used for two columns of X while it is at
// hand.
TAVEX_WIDE_LOOPS void times_columns(int32_t n, const double* a, int32_t nvec, const double* x, double* y) {
  const auto un = static_cast<size_t>(n);
  int32_t j = 0;
  for (; j + 1 < nvec; j += 2) {
    const double* x0 = x + static_cast<size_t>(j) * un;
    const double* x1 = x0 + un;
    double* y0 = y + static_cast<size_t>(j) * un;
    double* y1 = y0 + un;
    std::fill(y0, y0 + 2 * un, 0.0);
    for (size_t c = 0; c < un; ++c) {
      const double xc0 = x0[c], xc1 = x1[c];
      const double* col = a + c * un;
      for (size_t i = 0; i < un; ++i) {
        y0[i] += col[i] * xc0;
        y1[i] += col[i] * xc1;
      }
    }
  }
  if (j < nvec) times_column(n, a, x + static_cast<size_t>(j) * un, y + static_cast<size_t>(j) * un);
}

// Modified Gram-Schmidt on the columns of k; a column that vanishes is
// replaced by the unit vector that stays furthest from the others.
void orthonormalize(int32_t n, int32_t nvec, std::vector<double>& k) {
  for (int32_t j = 0; j < nvec; ++j) {
    for (int32_t attempt = 0; attempt <= n; ++attempt) {
      for (int32_t p = 0; p < j; ++p) {
        double d = 0;
        for (int32_t i = 0; i < n; ++i) d += k[at(i, p, n)] * k[at(i, j, n)];
        for (int32_t i = 0; i < n; ++i) k[at(i, j, n)] -= d * k[at(i, p, n)];
      }
      double norm = 0;
      for (int32_t i = 0; i < n; ++i) norm += k[at(i, j, n)] * k[at(i, j, n)];
      norm = std::sqrt(norm);
      if (norm > 1e-150) {
        for (int32_t i = 0; i < n; ++i) k[at(i, j, n)] /= norm;
        break;
      }
      for (int32_t i = 0; i < n; ++i) k[at(i, j, n)] = i == (j + attempt) % n ? 1.0 : 0.0;
    }
  }
}

}  // namespace

int32_t power_vectors(int32_t n, const std::vector<double>& a, int32_t nvec, std::vector<double>& k,
                      int32_t max_steps, double tol) {
  k.resize(static_cast<size_t>(n) * nvec, 0.0);
  orthonormalize(n, nvec, k);
  std::vector<double> y(k.size());
  double previous = -1;
  int32_t steps = 0;
  while (steps < max_steps) {
    ++steps;
    double trace = 0;  // sum of the Rayleigh quotients of the current basis
    times_columns(n, a.data(), nvec, k.data(), y.data());
    for (int32_t j = 0; j < nvec; ++j)
      for (int32_t i = 0; i < n; ++i) trace += k[at(i, j, n)] * y[at(i, j, n)];
    k.swap(y);
    orthonormalize(n, nvec, k);
    if (std::fabs(trace - previous) <= tol * std::max(1.0, std::fabs(trace))) break;
    previous = trace;
  }
  // Rayleigh-Ritz on the subspace: h = k' a k, rotate k by its eigenvectors.
  std::vector<double> h(static_cast<size_t>(nvec) * nvec), hv, hw;
  std::vector<double> ak(k.size());
  times_columns(n, a.data(), nvec, k.data(), ak.data());
  for (int32_t p = 0; p < nvec; ++p)
    for (int32_t q = 0; q < nvec; ++q) {
      double x = 0;
      for (int32_t i = 0; i < n; ++i) x += k[at(i, p, n)] * ak[at(i, q, n)];
      h[at(p, q, nvec)] = x;
    }
  for (int32_t p = 0; p < nvec; ++p)
    for (int32_t q = p + 1; q < nvec; ++q)
      h[at(p, q, nvec)] = h[at(q, p, nvec)] = 0.5 * (h[at(p, q, nvec)] + h[at(q, p, nvec)]);
  eigen(nvec, h, hw, hv);
  std::vector<double> rotated(k.size(), 0.0);
  for (int32_t j = 0; j < nvec; ++j)
    for (int32_t p = 0; p < nvec; ++p)
      for (int32_t i = 0; i < n; ++i) rotated[at(i, j, n)] += k[at(i, p, n)] * hv[at(p, j, nvec)];
  k.swap(rotated);
  return steps;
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

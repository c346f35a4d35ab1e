// Orthomax and promax rotation of a loading matrix: see rotation.h.
#include "numeric/rotation.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace numeric {

namespace {

using Matrix = std::vector<double>;  // column by column

size_t at(int32_t i, int32_t j, int32_t ld) {
  return static_cast<size_t>(j) * static_cast<size_t>(ld) + static_cast<size_t>(i);
}

Matrix identity(int32_t m) {
  Matrix t(static_cast<size_t>(m) * static_cast<size_t>(m), 0.0);
  for (int32_t k = 0; k < m; ++k) t[at(k, k, m)] = 1.0;
  return t;
}

Matrix transpose(int32_t r, int32_t c, const Matrix& x) {
  Matrix t(x.size());
  for (int32_t j = 0; j < c; ++j)
    for (int32_t i = 0; i < r; ++i) t[at(j, i, c)] = x[at(i, j, r)];
  return t;
}

// The rows of A divided by the square roots of their communalities; a row
// of communality 0 stays as it is (all zero).
Matrix normalised(int32_t p, int32_t m, std::span<const double> a) {
  Matrix a0(a.begin(), a.begin() + static_cast<ptrdiff_t>(static_cast<size_t>(p) * static_cast<size_t>(m)));
  for (int32_t i = 0; i < p; ++i) {
    double h2 = 0.0;
    for (int32_t d = 0; d < m; ++d) h2 += a0[at(i, d, p)] * a0[at(i, d, p)];
    if (!(h2 > 0.0)) continue;
    const double h = std::sqrt(h2);
    for (int32_t d = 0; d < m; ++d) a0[at(i, d, p)] /= h;
  }
  return a0;
}

// The inverse of the m x m matrix x by Gauss-Jordan elimination with
// partial pivoting; false when a pivot vanishes against the matrix's
// largest element.
bool inverse(int32_t m, Matrix x, Matrix& out) {
  out = identity(m);
  double scale = 0.0;
  for (double y : x) scale = std::max(scale, std::fabs(y));
  if (!(scale > 0.0) || !std::isfinite(scale)) return false;
  for (int32_t c = 0; c < m; ++c) {
    int32_t piv = c;
    for (int32_t r = c + 1; r < m; ++r)
      if (std::fabs(x[at(r, c, m)]) > std::fabs(x[at(piv, c, m)])) piv = r;
    const double pv = x[at(piv, c, m)];
    if (!(std::fabs(pv) > 1e-13 * scale)) return false;
    if (piv != c) {
      for (int32_t k = 0; k < m; ++k) {
        std::swap(x[at(c, k, m)], x[at(piv, k, m)]);
        std::swap(out[at(c, k, m)], out[at(piv, k, m)]);
      }
    }
    for (int32_t k = 0; k < m; ++k) {
      x[at(c, k, m)] /= pv;
      out[at(c, k, m)] /= pv;
    }
    for (int32_t r = 0; r < m; ++r) {
      if (r == c) continue;
      const double f = x[at(r, c, m)];
      if (f == 0.0) continue;
      for (int32_t k = 0; k < m; ++k) {
        x[at(r, k, m)] -= f * x[at(c, k, m)];
        out[at(r, k, m)] -= f * out[at(c, k, m)];
      }
    }
  }
  for (double y : out)
    if (!std::isfinite(y)) return false;
  return true;
}

// Reflects the rotated columns to non-negative pattern column sums and
// orders them by the variance they account for, largest first.
void reflect_and_order(int32_t p, int32_t m, std::span<const double> a, Rotation& r) {
  const Matrix pattern = matmul(p, m, m, a, r.l);
  const Matrix structure = matmul(p, m, m, pattern, r.phi);
  std::vector<double> var(static_cast<size_t>(m), 0.0), sign(static_cast<size_t>(m), 1.0);
  for (int32_t d = 0; d < m; ++d) {
    double sum = 0.0;
    for (int32_t i = 0; i < p; ++i) {
      var[static_cast<size_t>(d)] += structure[at(i, d, p)] * structure[at(i, d, p)];
      sum += pattern[at(i, d, p)];
    }
    if (sum < 0.0) sign[static_cast<size_t>(d)] = -1.0;
  }
  std::vector<int32_t> order(static_cast<size_t>(m));
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](int32_t x, int32_t y) { return var[static_cast<size_t>(x)] > var[static_cast<size_t>(y)]; });
  Matrix l(r.l.size()), phi(r.phi.size());
  for (int32_t k = 0; k < m; ++k) {
    const int32_t from = order[static_cast<size_t>(k)];
    const double sk = sign[static_cast<size_t>(from)];
    for (int32_t i = 0; i < m; ++i) l[at(i, k, m)] = sk * r.l[at(i, from, m)];
    for (int32_t q = 0; q < m; ++q) {
      const int32_t fq = order[static_cast<size_t>(q)];
      phi[at(q, k, m)] = sk * sign[static_cast<size_t>(fq)] * r.phi[at(fq, from, m)];
    }
  }
  r.l = std::move(l);
  r.phi = std::move(phi);
}

// The orthomax criterion of loadings that are already normalised.
double criterion(int32_t p, int32_t m, const Matrix& b, double gamma) {
  double f = 0.0;
  for (int32_t d = 0; d < m; ++d) {
    double s4 = 0.0, s2 = 0.0;
    for (int32_t i = 0; i < p; ++i) {
      const double x2 = b[at(i, d, p)] * b[at(i, d, p)];
      s4 += x2 * x2;
      s2 += x2;
    }
    f += s4 - gamma / p * s2 * s2;
  }
  return f;
}

// The orthomax iteration on the normalised loadings a0: the rotation T. A
// sweep turns every pair of columns j < k, in order, by the angle phi that
// maximises the criterion of the pair:
//   tan 4 phi = (D - 2 gamma A B / p) / (C - gamma (A^2 - B^2) / p)
// with u = x^2 - y^2 and v = 2 x y over the rows of the two columns x and y,
// A = sum u, B = sum v, C = sum (u^2 - v^2), D = 2 sum u v; the columns
// become x cos phi + y sin phi and -x sin phi + y cos phi.
Rotation orthomax_rotation(int32_t p, int32_t m, const Matrix& a0, double gamma) {
  Rotation r;
  r.l = identity(m);
  r.phi = identity(m);
  Matrix b = a0;
  const auto turn = [](Matrix& x, int32_t rows, int32_t j, int32_t k, double c, double s) {
    for (int32_t i = 0; i < rows; ++i) {
      const double xj = x[at(i, j, rows)], xk = x[at(i, k, rows)];
      x[at(i, j, rows)] = xj * c + xk * s;
      x[at(i, k, rows)] = -xj * s + xk * c;
    }
  };
  double f = criterion(p, m, b, gamma);
  bool converged = false;
  for (int32_t sweep = 1; sweep <= kMaxSweeps; ++sweep) {
    double largest = 0.0;
    for (int32_t j = 0; j < m - 1; ++j) {
      for (int32_t k = j + 1; k < m; ++k) {
        double sa = 0.0, sb = 0.0, sc = 0.0, sd = 0.0;
        for (int32_t i = 0; i < p; ++i) {
          const double x = b[at(i, j, p)], y = b[at(i, k, p)];
          const double u = x * x - y * y, v = 2.0 * x * y;
          sa += u;
          sb += v;
          sc += u * u - v * v;
          sd += 2.0 * u * v;
        }
        const double phi = std::atan2(sd - 2.0 * gamma * sa * sb / p, sc - gamma * (sa * sa - sb * sb) / p) / 4.0;
        largest = std::max(largest, std::fabs(phi));
        if (phi == 0.0) continue;
        const double c = std::cos(phi), s = std::sin(phi);
        turn(b, p, j, k, c, s);
        turn(r.l, m, j, k, c, s);
      }
    }
    r.sweeps = sweep;
    const double next = criterion(p, m, b, gamma);
    const double gain = next - f;
    f = next;
    // Converged once a sweep gains less than 1e-10 of the criterion; the
    // loadings are then exact to about the root of that, so the sweeps go
    // on (within the same limit) until no pair turns by kSettledAngle.
    if (gain <= kRotationGain * std::fabs(f)) converged = true;
    if (converged && largest < kSettledAngle) return r;
  }
  if (!converged) r.status = RotationStatus::NoConvergence;
  return r;
}

}  // namespace

std::vector<double> matmul(int32_t r, int32_t k, int32_t c, std::span<const double> x, std::span<const double> y) {
  std::vector<double> out(static_cast<size_t>(r) * static_cast<size_t>(c), 0.0);
  for (int32_t j = 0; j < c; ++j)
    for (int32_t q = 0; q < k; ++q) {
      const double f = y[at(q, j, k)];
      if (f == 0.0) continue;
      for (int32_t i = 0; i < r; ++i) out[at(i, j, r)] += x[at(i, q, r)] * f;
    }
  return out;
}

double orthomax_criterion(int32_t p, int32_t m, std::span<const double> a, double gamma) {
  return criterion(p, m, normalised(p, m, a), gamma);
}

Rotation orthomax(int32_t p, int32_t m, std::span<const double> a, double gamma) {
  Rotation r = orthomax_rotation(p, m, normalised(p, m, a), gamma);
  if (r.status == RotationStatus::Done) reflect_and_order(p, m, a, r);
  return r;
}

Rotation promax(int32_t p, int32_t m, std::span<const double> a, int32_t power) {
  const Matrix a0 = normalised(p, m, a);
  Rotation r = orthomax_rotation(p, m, a0, 1.0);
  if (r.status != RotationStatus::Done) return r;
  // The target: the normalised varimax loadings to the power k, signs kept.
  const Matrix bn = matmul(p, m, m, a0, r.l);
  Matrix q(bn.size());
  for (size_t k = 0; k < bn.size(); ++k) q[k] = bn[k] * std::pow(std::fabs(bn[k]), power - 1);
  // U = (Bn'Bn)^-1 Bn'Q, then its columns scaled so that diag((U'U)^-1) = 1.
  const Matrix bt = transpose(p, m, bn);
  Matrix mi;
  if (!inverse(m, matmul(m, p, m, bt, bn), mi)) {
    r.status = RotationStatus::Singular;
    return r;
  }
  Matrix u = matmul(m, m, m, mi, matmul(m, p, m, bt, q));
  Matrix ci;
  if (!inverse(m, matmul(m, m, m, transpose(m, m, u), u), ci)) {
    r.status = RotationStatus::Singular;
    return r;
  }
  std::vector<double> d(static_cast<size_t>(m));
  for (int32_t k = 0; k < m; ++k) {
    d[static_cast<size_t>(k)] = ci[at(k, k, m)];
    if (!(d[static_cast<size_t>(k)] > 0.0)) {
      r.status = RotationStatus::Singular;
      return r;
    }
  }
  for (int32_t j = 0; j < m; ++j)
    for (int32_t i = 0; i < m; ++i) u[at(i, j, m)] *= std::sqrt(d[static_cast<size_t>(j)]);
  r.l = matmul(m, m, m, r.l, u);
  r.phi.assign(ci.size(), 0.0);
  for (int32_t j = 0; j < m; ++j)
    for (int32_t i = 0; i < m; ++i)
      r.phi[at(i, j, m)] = i == j ? 1.0
                                  : ci[at(i, j, m)] / std::sqrt(d[static_cast<size_t>(i)] * d[static_cast<size_t>(j)]);
  reflect_and_order(p, m, a, r);
  return r;
}

}  // namespace numeric

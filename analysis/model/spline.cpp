// Spline levels: the knots from the category frequencies, the B-spline and
// I-spline bases at the category values, and the least-squares and
// non-negative least-squares projections onto them (see spline.h).
//
// The I-splines here are the sums I_j = B_j + ... + B_nb of the B-splines of
// the same degree (j = 2..nb): each is non-decreasing, since the derivative
// of such a tail sum is a positive multiple of one B-spline of the degree
// below. A constant plus a non-negative combination of them is the spline
// whose B-spline coefficients are non-decreasing; up to degree 2 these are
// all the non-decreasing splines, at degree 3 a sufficient set of them.
#include "analysis/model/spline.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cmath>
#include <string>

#include "analysis/analysis.h"
#include "analysis/model/linalg.h"
#include "store/store.h"

namespace analysis::spline {

namespace {

size_t at(int32_t i, int32_t j, int32_t cols) {  // row after row
  return static_cast<size_t>(i) * static_cast<size_t>(cols) + static_cast<size_t>(j);
}

// The fitted values a c of the coefficients c.
std::vector<double> times(const std::vector<double>& a, int32_t rows, int32_t cols, const std::vector<double>& c) {
  std::vector<double> f(static_cast<size_t>(rows), 0.0);
  for (int32_t i = 0; i < rows; ++i)
    for (int32_t j = 0; j < cols; ++j) f[static_cast<size_t>(i)] += a[at(i, j, cols)] * c[static_cast<size_t>(j)];
  return f;
}

}  // namespace

std::vector<double> knots(const std::vector<double>& x, const std::vector<double>& w, int32_t k) {
  std::vector<double> out;
  if (x.empty() || k < 1) return out;
  double total = 0;
  for (double v : w) total += v;
  if (!(total > 0)) return out;
  size_t c = 0;
  double cum = w[0];
  for (int32_t j = 1; j <= k; ++j) {
    const double p = static_cast<double>(j) / static_cast<double>(k + 1);
    while (c + 1 < x.size() && cum / total < p) cum += w[++c];
    const double t = x[c];
    if (t <= x.front() || t >= x.back()) continue;  // a knot at an end value
    if (!out.empty() && out.back() == t) continue;  // a repeated knot
    out.push_back(t);
  }
  return out;
}

std::vector<double> bspline_basis(const std::vector<double>& x, int32_t degree, const std::vector<double>& knots) {
  assert(degree >= 1 && !x.empty() && x.front() < x.back());
  const int32_t p = degree;
  const int32_t nb = static_cast<int32_t>(knots.size()) + p + 1;
  // The clamped knot vector: each end value p + 1 times.
  std::vector<double> t(static_cast<size_t>(p + 1), x.front());
  t.insert(t.end(), knots.begin(), knots.end());
  t.insert(t.end(), static_cast<size_t>(p + 1), x.back());
  std::vector<double> out(x.size() * static_cast<size_t>(nb), 0.0);
  std::vector<double> n(static_cast<size_t>(p + 1)), left(static_cast<size_t>(p + 1)), right(static_cast<size_t>(p + 1));
  for (size_t r = 0; r < x.size(); ++r) {
    const double u = x[r];
    // The knot span [t_s, t_s+1) holding u; the last value closes the last span.
    int32_t s = nb - 1;
    if (u < x.back()) {
      s = p;
      while (s < nb - 1 && t[static_cast<size_t>(s + 1)] <= u) ++s;
    }
    // The p + 1 functions not zero on the span, by the triangle of
    // Cox and de Boor.
    n[0] = 1.0;
    for (int32_t j = 1; j <= p; ++j) {
      left[static_cast<size_t>(j)] = u - t[static_cast<size_t>(s + 1 - j)];
      right[static_cast<size_t>(j)] = t[static_cast<size_t>(s + j)] - u;
      double saved = 0.0;
      for (int32_t q = 0; q < j; ++q) {
        const double tmp = n[static_cast<size_t>(q)] / (right[static_cast<size_t>(q + 1)] + left[static_cast<size_t>(j - q)]);
        n[static_cast<size_t>(q)] = saved + right[static_cast<size_t>(q + 1)] * tmp;
        saved = left[static_cast<size_t>(j - q)] * tmp;
      }
      n[static_cast<size_t>(j)] = saved;
    }
    for (int32_t q = 0; q <= p; ++q) out[r * static_cast<size_t>(nb) + static_cast<size_t>(s - p + q)] = n[static_cast<size_t>(q)];
  }
  return out;
}

std::vector<double> least_squares(const std::vector<double>& a, int32_t rows, int32_t cols,
                                  const std::vector<double>& y, const std::vector<double>& w) {
  std::vector<double> g(static_cast<size_t>(cols) * cols, 0.0), rhs(static_cast<size_t>(cols), 0.0);
  for (int32_t i = 0; i < rows; ++i) {
    const double wi = w[static_cast<size_t>(i)];
    if (wi == 0) continue;
    for (int32_t j = 0; j < cols; ++j) {
      const double aij = a[at(i, j, cols)];
      if (aij == 0) continue;
      rhs[static_cast<size_t>(j)] += wi * aij * y[static_cast<size_t>(i)];
      for (int32_t l = 0; l < cols; ++l) g[static_cast<size_t>(l) * cols + static_cast<size_t>(j)] += wi * aij * a[at(i, l, cols)];
    }
  }
  std::vector<double> val, vec;
  linalg::eigen(cols, g, val, vec);
  std::vector<double> c(static_cast<size_t>(cols), 0.0);
  if (val.empty() || !(val[0] > 0)) return c;
  const double floor = 1e-12 * val[0];
  for (int32_t k = 0; k < cols; ++k) {
    const double lambda = val[static_cast<size_t>(k)];
    if (!(lambda > floor)) break;  // descending: the rest are below too
    double d = 0;
    for (int32_t j = 0; j < cols; ++j) d += vec[static_cast<size_t>(k) * cols + static_cast<size_t>(j)] * rhs[static_cast<size_t>(j)];
    d /= lambda;
    for (int32_t j = 0; j < cols; ++j) c[static_cast<size_t>(j)] += d * vec[static_cast<size_t>(k) * cols + static_cast<size_t>(j)];
  }
  return c;
}

Basis::Basis(const std::vector<double>& x, int32_t degree, const std::vector<double>& knots)
    : n_(static_cast<int32_t>(x.size())), nb_(static_cast<int32_t>(knots.size()) + degree + 1),
      b_(bspline_basis(x, degree, knots)) {
  const int32_t ni = nb_ - 1;
  i_.assign(static_cast<size_t>(n_) * static_cast<size_t>(ni), 0.0);
  for (int32_t r = 0; r < n_; ++r) {
    double tail = 0;
    for (int32_t j = nb_ - 1; j >= 1; --j) {
      tail += b_[at(r, j, nb_)];
      i_[at(r, j - 1, ni)] = tail;
    }
  }
}

void Basis::fit_space(std::vector<double>& m, const std::vector<double>& w) const {
  m = times(b_, n_, nb_, least_squares(b_, n_, nb_, m, w));
}

void Basis::fit_monotone(std::vector<double>& m, const std::vector<double>& w) const {
  const int32_t ni = nb_ - 1;
  double total = 0, mean = 0;
  for (int32_t r = 0; r < n_; ++r) {
    total += w[static_cast<size_t>(r)];
    mean += w[static_cast<size_t>(r)] * m[static_cast<size_t>(r)];
  }
  if (!(total > 0)) return;
  mean /= total;
  // The problem centred under the weights: the constant is then the mean.
  std::vector<double> a(i_.size()), y(static_cast<size_t>(n_)), colmean(static_cast<size_t>(ni), 0.0);
  for (int32_t j = 0; j < ni; ++j) {
    for (int32_t r = 0; r < n_; ++r) colmean[static_cast<size_t>(j)] += w[static_cast<size_t>(r)] * i_[at(r, j, ni)];
    colmean[static_cast<size_t>(j)] /= total;
  }
  for (int32_t r = 0; r < n_; ++r) {
    y[static_cast<size_t>(r)] = m[static_cast<size_t>(r)] - mean;
    for (int32_t j = 0; j < ni; ++j) a[at(r, j, ni)] = i_[at(r, j, ni)] - colmean[static_cast<size_t>(j)];
  }
  // Lawson and Hanson: coefficients enter the passive set one at a time by
  // the largest gradient; an unconstrained step that would make one
  // negative stops at the boundary and drops it.
  std::vector<double> coef(static_cast<size_t>(ni), 0.0);
  std::vector<char> passive(static_cast<size_t>(ni), 0);
  double scale = 0;
  for (int32_t r = 0; r < n_; ++r) scale += w[static_cast<size_t>(r)] * y[static_cast<size_t>(r)] * y[static_cast<size_t>(r)];
  const double tol = 1e-13 * std::max(1.0, std::sqrt(scale * total));
  const auto gradient = [&](std::vector<double>& g) {
    const std::vector<double> f = times(a, n_, ni, coef);
    g.assign(static_cast<size_t>(ni), 0.0);
    for (int32_t r = 0; r < n_; ++r) {
      const double res = w[static_cast<size_t>(r)] * (y[static_cast<size_t>(r)] - f[static_cast<size_t>(r)]);
      for (int32_t j = 0; j < ni; ++j) g[static_cast<size_t>(j)] += a[at(r, j, ni)] * res;
    }
  };
  // The unconstrained fit on the passive set (the others held at 0).
  const auto passive_fit = [&]() {
    std::vector<int32_t> cols;
    for (int32_t j = 0; j < ni; ++j)
      if (passive[static_cast<size_t>(j)]) cols.push_back(j);
    const auto nc = static_cast<int32_t>(cols.size());
    std::vector<double> sub(static_cast<size_t>(n_) * static_cast<size_t>(nc));
    for (int32_t r = 0; r < n_; ++r)
      for (int32_t q = 0; q < nc; ++q) sub[at(r, q, nc)] = a[at(r, cols[static_cast<size_t>(q)], ni)];
    const std::vector<double> c = least_squares(sub, n_, nc, y, w);
    std::vector<double> z(static_cast<size_t>(ni), 0.0);
    for (int32_t q = 0; q < nc; ++q) z[static_cast<size_t>(cols[static_cast<size_t>(q)])] = c[static_cast<size_t>(q)];
    return z;
  };
  std::vector<double> g;
  for (int32_t outer = 0; outer < 3 * ni + 3; ++outer) {
    gradient(g);
    int32_t t = -1;
    for (int32_t j = 0; j < ni; ++j)
      if (!passive[static_cast<size_t>(j)] && g[static_cast<size_t>(j)] > tol &&
          (t < 0 || g[static_cast<size_t>(j)] > g[static_cast<size_t>(t)]))
        t = j;
    if (t < 0) break;  // the conditions of the optimum hold
    passive[static_cast<size_t>(t)] = 1;
    for (int32_t inner = 0; inner <= ni; ++inner) {
      const std::vector<double> z = passive_fit();
      double alpha = 1.0;
      bool inside = true;
      for (int32_t j = 0; j < ni; ++j) {
        if (!passive[static_cast<size_t>(j)] || z[static_cast<size_t>(j)] > 0) continue;
        inside = false;
        const double d = coef[static_cast<size_t>(j)] - z[static_cast<size_t>(j)];
        if (d > 0) alpha = std::min(alpha, coef[static_cast<size_t>(j)] / d);
      }
      if (inside) {
        coef = z;
        break;
      }
      for (int32_t j = 0; j < ni; ++j) {
        if (!passive[static_cast<size_t>(j)]) continue;
        coef[static_cast<size_t>(j)] += alpha * (z[static_cast<size_t>(j)] - coef[static_cast<size_t>(j)]);
        if (coef[static_cast<size_t>(j)] <= 0) {
          coef[static_cast<size_t>(j)] = 0;
          passive[static_cast<size_t>(j)] = 0;
        }
      }
    }
  }
  const std::vector<double> f = times(a, n_, ni, coef);
  for (int32_t r = 0; r < n_; ++r) m[static_cast<size_t>(r)] = mean + f[static_cast<size_t>(r)];
}

}  // namespace analysis::spline

// ---- the script's spline levels and their result objects
//
//   SPLN  integer array of 3 x NITEM: per item its spline kind (0 none,
//         1 SPLINE NOMINAL, 2 SPLINE ORDINAL), its degree and the number of
//         interior knots used (0 0 0 for an item without a spline level)
//   SPLK  real array: the interior knots of the spline items, item after
//         item (only when there is one at least)
namespace analysis {

namespace {

std::string upper(std::string w) {
  for (char& c : w) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return w;
}

const SplineFit* fit_of(const Result& r, int32_t item) {
  for (const SplineFit& f : r.splines)
    if (f.item == item) return &f;
  return nullptr;
}

}  // namespace

bool spline_level_command(Settings& s, const std::vector<std::string>& w, int32_t first, int32_t last) {
  if (w.size() < 4 || upper(w[3]) != "SPLINE") return false;
  if (w.size() < 5) throw Error("LEVEL ... SPLINE NEEDS ORDINAL OR NOMINAL AFTER SPLINE");
  const std::string kind = upper(w[4]);
  Level level;
  if (kind == "ORDINAL") level = Level::Ordinal;
  else if (kind == "NOMINAL") level = Level::Nominal;
  else throw Error("BAD VALUE FOR LEVEL: SPLINE " + w[4] + " IS NOT SPLINE ORDINAL OR SPLINE NOMINAL");
  SplineLevel sp{2, 2};
  bool degree_seen = false, knots_seen = false;
  for (size_t k = 5; k < w.size(); k += 2) {
    const std::string key = upper(w[k]);
    if (key != "DEGREE" && key != "KNOTS")
      throw Error("BAD VALUE FOR LEVEL: " + w[k] + " IS NOT DEGREE OR KNOTS (LEVEL first last SPLINE " + kind +
                  " DEGREE d KNOTS k)");
    if (k + 1 >= w.size()) throw Error("LEVEL ... SPLINE: " + key + " NEEDS A VALUE");
    bool& seen = key == "DEGREE" ? degree_seen : knots_seen;
    if (seen) throw Error("LEVEL ... SPLINE: " + key + " IS GIVEN TWICE");
    seen = true;
    const int32_t v = integer_value("LEVEL", w[k + 1]);
    if (key == "DEGREE") {
      if (v < 1 || v > 3) throw Error("BAD VALUE FOR DEGREE: " + w[k + 1] + " IS OUTSIDE 1 TO 3");
      sp.degree = v;
    } else {
      if (v < 0 || v > 99) throw Error("BAD VALUE FOR KNOTS: " + w[k + 1] + " IS OUTSIDE 0 TO 99");
      sp.knots = v;
    }
  }
  s.level_given.resize(static_cast<size_t>(s.nitem), 0);
  s.spline.resize(static_cast<size_t>(s.nitem));
  for (int32_t j = first; j <= last; ++j) {
    s.level[static_cast<size_t>(j - 1)] = level;
    s.level_given[static_cast<size_t>(j - 1)] = 1;
    s.spline[static_cast<size_t>(j - 1)] = sp;
  }
  return true;
}

bool is_spline(const Settings& s, int32_t j) {
  return static_cast<size_t>(j - 1) < s.spline.size() && s.spline[static_cast<size_t>(j - 1)].degree > 0;
}

void check_splines(const Settings& s) {
  for (int32_t j = 1; j <= s.nitem; ++j) {
    if (!is_spline(s, j)) continue;
    const auto k = static_cast<size_t>(j - 1);
    if (k < s.level.size() && s.level[k] == Level::Numeric)
      throw Error("ITEM " + std::to_string(j) + " IS NUMERICAL AND CANNOT TAKE A SPLINE LEVEL");
    if (k < s.supplementary.size() && s.supplementary[k])
      throw Error("ITEM " + std::to_string(j) +
                  " IS SUPPLEMENTARY AND CANNOT TAKE A SPLINE LEVEL: GIVE IT LEVEL ORDINAL OR NOMINAL");
  }
}

int64_t spline_words(const Settings& s, const Result& r) {
  int64_t knots = 0;
  bool any = false;
  for (int32_t j = 1; j <= s.nitem; ++j) {
    if (!is_spline(s, j) || j == s.weight) continue;
    any = true;
    const SplineFit* f = fit_of(r, j);
    knots += f != nullptr ? static_cast<int64_t>(f->knots.size()) : s.spline[static_cast<size_t>(j - 1)].knots;
  }
  if (!any) return 0;
  return 5 + 3 * int64_t{s.nitem} + (knots > 0 ? 5 + knots : 0);
}

void store_splines(const Settings& s, const Result& r) {
  std::vector<int32_t> codes(static_cast<size_t>(3) * static_cast<size_t>(s.nitem), 0);
  std::vector<double> knots;
  bool any = false;
  for (int32_t j = 1; j <= s.nitem; ++j) {
    const SplineFit* f = fit_of(r, j);
    if (!is_spline(s, j) || f == nullptr) continue;
    any = true;
    const auto k = static_cast<size_t>(3 * (j - 1));
    codes[k] = s.level[static_cast<size_t>(j - 1)] == Level::Ordinal ? 2 : 1;
    codes[k + 1] = s.spline[static_cast<size_t>(j - 1)].degree;
    codes[k + 2] = static_cast<int32_t>(f->knots.size());
    knots.insert(knots.end(), f->knots.begin(), f->knots.end());
  }
  if (!any) return;
  store_ints("SPLN", codes);
  if (knots.empty()) return;
  int32_t adr = 0;
  const auto n = static_cast<int32_t>(knots.size());
  store::mxalsa("SPLK", n, adr);
  if (adr == 0) throw Error("CANNOT STORE OBJECT SPLK IN THE WORK AREA");
  const store::RealView view = store::real_view(adr, n);
  for (int32_t i = 1; i <= n; ++i) view.set(i, static_cast<float>(knots[static_cast<size_t>(i - 1)]));
}

}  // namespace analysis

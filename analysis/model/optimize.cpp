// The optimal-scaling analysis: categories and cross frequencies of the raw
// data, then the majorization of the MTV or MGV criterion over the
// admissible quantifications, one variable at a time.
//
// Everything after the first pass over the data works on sufficient
// statistics, so an iteration costs nothing per sample:
//   burt(c, c')   the number of samples in category c and in category c'
//   catnum(c, k)  the sum of the standardised numerical item k over the
//                 samples of category c
//   numnum(k, l)  the sum of products of standardised numerical items
// With q_j the transformed score of item j (category quantifications y, or
// the standardised values), item correlations are
//   C(a, b) = y_a' burt(a, b) y_b / N,  y_a' catnum(a, k) / N,  numnum / N,
// the variable score h_v = sum over its items of q_j / sqrt(m_v) has the
// cross products P(v, w) = sum C(a, b) / sqrt(m_v m_w), and V is P scaled
// to unit diagonal.
//
// analyse_weighted() runs the steps in this order, one function each: the
// variables, the weight totals, the categories, the standardised numerical
// items, the sufficient statistics (one pass over the records), the item
// tables with the start values T, the iteration (Optimizer::sweep() a time:
// the gradient of each variable, the majorization step of each categorical
// item) with its convergence test, the solution and the free parameters.
#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cmath>
#include <limits>

#include "analysis/analysis.h"
#include "analysis/input/categories.h"
#include "analysis/input/checks.h"
#include "analysis/model/linalg.h"
#include "analysis/model/spline.h"
#include "analysis/model/multiple.h"
#include "analysis/model/tables.h"
#include "store/store.h"

namespace analysis {

namespace {

size_t ix(int32_t i, int32_t j, int32_t ld) {  // 0-based, column-major
  return static_cast<size_t>(j) * static_cast<size_t>(ld) + static_cast<size_t>(i);
}

std::string str(int64_t v) { return std::to_string(v); }

// The data reduced to what the optimisation needs.
struct Prepared {
  double wn = 0;               // the samples' total weight (N without weights)
  int32_t n = 0, nitem = 0, nvar = 0, ncat = 0, nnum = 0;
  std::vector<int32_t> var;    // 0-based variable of each item
  std::vector<Level> level;
  std::vector<int32_t> first;  // first category (0-based) of a categorical item
  std::vector<int32_t> kcat;   // its number of categories (0 for numerical items)
  std::vector<int32_t> numpos; // position among the numerical items, or -1
  std::vector<std::vector<int32_t>> members;  // items of each variable
  std::vector<double> freq;    // per category
  std::vector<double> burt;    // ncat x ncat
  std::vector<double> catnum;  // ncat x nnum
  std::vector<double> numnum;  // nnum x nnum
  std::vector<double> nobs;    // per item: weight of the samples without a PASSIVE missing code
  std::vector<char> extra;     // per category: a missing code of its own (EXTRA); may be empty
  // A spline level: the basis at the values of the item's categories that
  // are no EXTRA code (their places among the item's categories in `cats`).
  struct Spline {
    spline::Basis basis;
    std::vector<int32_t> cats;
  };
  std::vector<Spline> spline;  // per item (empty: no spline level)
  // Per item: the other copies of its MULTIPLE item (empty for any other item).
  std::vector<std::vector<int32_t>> siblings;

  bool categorical(int32_t j) const { return level[static_cast<size_t>(j)] != Level::Numeric; }
};

// The state of the optimisation: quantifications and the matrices they give.
class Optimizer {
 public:
  Optimizer(const Prepared& p, Criterion crit, int32_t nr, int32_t nvec)
      : p_(p), crit_(crit), nr_(nr), nvec_(nvec) {}

  // Sets the quantifications and computes every matrix; false when a
  // variable has no variance.
  bool start(const std::vector<double>& y);

  // The criterion of the current correlations; false when it is not defined
  // (MGV of a singular matrix).
  bool evaluate(double& value) const { return criterion(r_, value); }

  // One sweep over the variables (one iteration of the alternating
  // steps); returns the criterion after it.
  double sweep(double value);

  const std::vector<double>& y() const { return y_; }
  const std::vector<double>& r() const { return r_; }

 private:
  // The work vectors of a sweep, kept from one update to the next.
  struct SweepWork {
    std::vector<double> g, u, mean, weight, cand, row, sums;
  };

  // Whether variable v has a categorical item: one with quantifications
  // to update.
  bool has_categorical(int32_t v) const;

  // The majorization step of the categorical item a of variable v, with
  // the gradient's row in work_.g: the target, its projection, and the
  // update kept only if the criterion does not fall. Gives the criterion
  // after it.
  double update_item(int32_t v, int32_t a, double value);

  // u(c) = the sum over a's category c of the target t = sum over l != v
  // of g(v, l) h_l / sd(h_l), from the category sums of every item.
  void target_sums(int32_t v, int32_t a, const std::vector<double>& g, const std::vector<double>& sums,
                   std::vector<double>& u) const;

  // The quantification per level: the target's category means (nominal),
  // their weighted monotone regression (ordinal), standardised over the
  // item's observed samples into mean; w gets the category frequencies.
  // False when no admissible direction is left.
  bool project(int32_t a, const std::vector<double>& u, std::vector<double>& mean, std::vector<double>& w) const;

  // The criterion of the candidate whose variable v changed (held in r_):
  // MGV by the rank-two determinant, MTV by the block iteration.
  bool candidate_criterion(int32_t v, double value, double& value2);

  // Takes the candidate of item a: its quantifications and correlations,
  // and V^-1 (MGV) or the leading vectors (MTV) that go with it.
  void accept(int32_t a);

  // row(b) = C(a, b) for every item b, with the quantifications y.
  void item_row(int32_t a, const std::vector<double>& y, std::vector<double>& row) const;

  // sums: for every item b other than the categorical a, the sums of q_b
  // over the samples of each of a's categories under the quantifications y
  // (kcat(a) words an item, item after item; a's own place left zero).
  void category_sums(int32_t a, const std::vector<double>& y, std::vector<double>& sums) const;

  // row(b) = C(a, b) for the categorical a with the quantifications cand,
  // from the category sums of the other items under quantifications that
  // differ from cand in a's categories alone (those of a are made here).
  void row_from_sums(int32_t a, const std::vector<double>& cand, const std::vector<double>& sums,
                     std::vector<double>& row) const;

  // u(c) = the sum of q_b over the samples of category c of item a, for
  // each of a's categories.
  void sums_over_categories(int32_t a, int32_t b, const std::vector<double>& y, double* u) const;

  // P and V from the item correlations; false when a variable has no variance.
  bool correlations(const std::vector<double>& c, std::vector<double>& pm, std::vector<double>& r) const;

  // P and V take the candidate in which item a's correlations become
  // `row` (C(a, b) = C(b, a) = row(b)): only the row and column of a's
  // variable change, and each of their elements is summed, scaled and
  // normalised exactly as correlations() does it, so the result is the same
  // to the last bit. The row and column they held are kept for
  // restore_variable(); false (nothing changed) when the variable would
  // have no variance.
  bool change_variable(int32_t a, const std::vector<double>& row);

  // P and V as they were before the last change_variable() of variable v.
  void restore_variable(int32_t v);

  // Column v of V before the candidate: V(w, v) for every w.
  double old_column(int32_t w) const { return old_r_[static_cast<size_t>(p_.nvar) + static_cast<size_t>(w)]; }

  bool criterion(const std::vector<double>& r, double& value) const;

  // The criterion -log det V2 of the candidate V2 (held in r_ by
  // change_variable) that differs from the current V only in row and
  // column v (the diagonal stays 1):
  // V2 = V + U S U' with U = [e_v, d], d = V2(:, v) - V(:, v) and S the
  // exchange matrix, so det V2 / det V = -det(S + U' V^-1 U) =
  // (1 + b)^2 - a c with a = V^-1(v, v), b = (V^-1 d)_v, c = d' V^-1 d.
  // False when V2 is not positive definite (a rank-two change of a positive
  // definite V leaves at most one eigenvalue at or below 0, so a positive
  // ratio means positive definite). Keeps what an accepted candidate needs.
  bool mgv_change(int32_t v, double value, double& value2);

  // V^-1 after the candidate of the last mgv_change is taken (Woodbury):
  // V2^-1 = V^-1 - Z M^-1 Z' with Z = [V^-1 e_v, t], M = [[a, 1+b], [1+b, c]].
  void mgv_accept();

  // The criterion of the candidate V2 (held in r_ by change_variable) under
  // MTV, the sum of its NR largest eigenvalues. V2 differs from V in row
  // and column v alone, so its leading eigenvectors lie close to the space
  // of V's (k_) and of the two directions of the change, e_v and
  // d = V2(:, v) - V(:, v): a block iteration begun from them converges in
  // a few steps of the square of the variables each, where the full
  // decomposition costs their cube. Its vectors become k_ if the candidate
  // is taken.
  bool mtv_change(int32_t v, double& value2);

  // Row v of the gradient of the criterion at the current V: of K K' with
  // K its NR leading eigenvectors (MTV: the vectors of the last candidate
  // taken, or of the full decomposition at the start), or of -V^-1 (MGV,
  // from the inverse the sweep keeps). The sweep uses no other row.
  bool gradient(int32_t v, std::vector<double>& g);

  // The order constraint of an ordinal item whose categories begin at f0:
  // the monotone regression over its ordered categories; a missing code
  // that is a category of its own (EXTRA), and a category no sample of a
  // resample holds, stay free, outside the order.
  void ordered(int32_t f0, std::vector<double>& mean, const std::vector<double>& w) const;

  // The spline level's projection of item a's category means (weights w):
  // onto the spline space (NOMINAL) or the cone of the monotone splines
  // (ORDINAL); an EXTRA category stays free, outside the spline.
  void spline_fit(int32_t a, std::vector<double>& mean, const std::vector<double>& w) const;

  const Prepared& p_;
  Criterion crit_;
  int32_t nr_, nvec_;
  // A Ritz pair counts as converged when its residual is below this part
  // of the largest eigenvalue: the Ritz values are then the eigenvalues to
  // far below the 1e-9 relative the criterion is held to.
  static constexpr double kRitzTolerance = 1e-10;
  static constexpr int32_t kRitzSteps = 200;
  std::vector<double> y_, c_, pm_, r_, k_, cand_k_;
  SweepWork work_;
  // Row and column of the changed variable in P and V before the candidate.
  std::vector<double> old_pm_, old_r_;
  // MGV: V^-1 of the current V, and the pieces of the last candidate.
  std::vector<double> inv_, upd_d_, upd_t_;
  int32_t upd_v_ = 0;
  double upd_a_ = 0, upd_b_ = 0, upd_c_ = 0;
};

inline bool Optimizer::start(const std::vector<double>& y) {
  y_ = y;
  c_.assign(static_cast<size_t>(p_.nitem) * p_.nitem, 0.0);
  for (int32_t a = 0; a < p_.nitem; ++a) {
    std::vector<double> row;
    item_row(a, y_, row);
    for (int32_t b = 0; b < p_.nitem; ++b) c_[ix(a, b, p_.nitem)] = row[static_cast<size_t>(b)];
  }
  return correlations(c_, pm_, r_);
}

// The alternating steps: each variable in turn gets the gradient of the
// criterion, then each of its categorical items the majorization step.
inline double Optimizer::sweep(double value) {
  const int32_t nv = p_.nvar;
  // MGV keeps V^-1 through the sweep: computed once here, then changed by
  // a rank-two update whenever a variable's row of V changes, so a
  // variable costs the square of the variables, not the cube.
  if (crit_ == Criterion::Mgv && !linalg::inverse_pd(nv, r_, inv_)) return value;
  for (int32_t v = 0; v < nv; ++v) {
    if (!has_categorical(v)) continue;
    if (!gradient(v, work_.g)) break;
    for (int32_t a : p_.members[static_cast<size_t>(v)])
      if (p_.categorical(a)) value = update_item(v, a, value);
  }
  return value;
}

inline bool Optimizer::has_categorical(int32_t v) const {
  bool any = false;
  for (int32_t a : p_.members[static_cast<size_t>(v)]) any = any || p_.categorical(a);
  return any;
}

inline double Optimizer::update_item(int32_t v, int32_t a, double value) {
  SweepWork& w = work_;
  // The category sums of every other item's score over a's categories,
  // once: the target and the candidate's correlations both take them.
  category_sums(a, y_, w.sums);
  target_sums(v, a, w.g, w.sums, w.u);
  if (!project(a, w.u, w.mean, w.weight)) return value;  // no admissible direction
  w.cand = y_;
  std::copy(w.mean.begin(), w.mean.end(), w.cand.begin() + p_.first[static_cast<size_t>(a)]);
  // The correlations and the criterion with the candidate.
  row_from_sums(a, w.cand, w.sums, w.row);
  double value2 = 0;
  if (!change_variable(a, w.row)) return value;
  // Keep the update only if it does not lower the criterion.
  if (!candidate_criterion(v, value, value2) || !(value2 >= value)) {
    restore_variable(v);
    return value;
  }
  accept(a);
  return value2;
}

inline void Optimizer::target_sums(int32_t v, int32_t a, const std::vector<double>& g,
                                   const std::vector<double>& sums, std::vector<double>& u) const {
  const int32_t nv = p_.nvar;
  const int32_t k = p_.kcat[static_cast<size_t>(a)];
  const auto sums_of = [&](int32_t b) { return sums.data() + static_cast<size_t>(b) * static_cast<size_t>(k); };
  u.assign(static_cast<size_t>(k), 0.0);
  for (int32_t l = 0; l < nv; ++l) {
    if (l == v) continue;
    const auto& ml = p_.members[static_cast<size_t>(l)];
    const double coef = g[static_cast<size_t>(l)] /
                        (std::sqrt(pm_[ix(l, l, nv)]) * std::sqrt(static_cast<double>(ml.size())));
    if (coef == 0) continue;
    for (int32_t b : ml) {
      const double* x = sums_of(b);
      for (int32_t c = 0; c < k; ++c) u[static_cast<size_t>(c)] += coef * x[c];
    }
  }
}

inline bool Optimizer::project(int32_t a, const std::vector<double>& u, std::vector<double>& mean,
                               std::vector<double>& w) const {
  const int32_t f0 = p_.first[static_cast<size_t>(a)], k = p_.kcat[static_cast<size_t>(a)];
  mean.resize(static_cast<size_t>(k));
  w.resize(static_cast<size_t>(k));
  for (int32_t c = 0; c < k; ++c) {
    w[static_cast<size_t>(c)] = p_.freq[static_cast<size_t>(f0 + c)];
    // A category no sample of a resample holds (weight 0) has no mean;
    // it stays free and scores nothing.
    mean[static_cast<size_t>(c)] =
        w[static_cast<size_t>(c)] > 0 ? u[static_cast<size_t>(c)] / w[static_cast<size_t>(c)] : 0.0;
  }
  if (static_cast<size_t>(a) < p_.spline.size() && !p_.spline[static_cast<size_t>(a)].basis.empty())
    spline_fit(a, mean, w);
  else if (p_.level[static_cast<size_t>(a)] == Level::Ordinal)
    ordered(f0, mean, w);
  // A copy of a MULTIPLE item stays orthogonal to the other copies.
  if (const auto& sib = p_.siblings[static_cast<size_t>(a)]; !sib.empty()) {
    std::vector<const double*> others;
    for (int32_t b : sib) others.push_back(y_.data() + p_.first[static_cast<size_t>(b)]);
    multiple::orthogonalise(mean, w, p_.nobs[static_cast<size_t>(a)], others);
  }
  return linalg::standardise(mean, w, p_.nobs[static_cast<size_t>(a)]);
}

inline void Optimizer::spline_fit(int32_t a, std::vector<double>& mean, const std::vector<double>& w) const {
  const Prepared::Spline& sp = p_.spline[static_cast<size_t>(a)];
  std::vector<double> m, wm;
  m.reserve(sp.cats.size());
  wm.reserve(sp.cats.size());
  for (int32_t c : sp.cats) {
    m.push_back(mean[static_cast<size_t>(c)]);
    wm.push_back(w[static_cast<size_t>(c)]);
  }
  if (p_.level[static_cast<size_t>(a)] == Level::Ordinal) sp.basis.fit_monotone(m, wm);
  else sp.basis.fit_space(m, wm);
  for (size_t q = 0; q < sp.cats.size(); ++q) mean[static_cast<size_t>(sp.cats[q])] = m[q];
}

inline bool Optimizer::candidate_criterion(int32_t v, double value, double& value2) {
  return crit_ == Criterion::Mgv ? mgv_change(v, value, value2) : mtv_change(v, value2);
}

inline void Optimizer::accept(int32_t a) {
  SweepWork& w = work_;
  if (crit_ == Criterion::Mgv) mgv_accept();
  else k_.swap(cand_k_);
  y_.swap(w.cand);
  for (int32_t b = 0; b < p_.nitem; ++b)
    c_[ix(a, b, p_.nitem)] = c_[ix(b, a, p_.nitem)] = w.row[static_cast<size_t>(b)];
}

inline void Optimizer::item_row(int32_t a, const std::vector<double>& y, std::vector<double>& row) const {
  const int32_t ni = p_.nitem, nc = p_.ncat, nn = p_.nnum;
  const double n = p_.wn;
  row.assign(static_cast<size_t>(ni), 0.0);
  if (!p_.categorical(a)) {
    const int32_t ka = p_.numpos[static_cast<size_t>(a)];
    for (int32_t b = 0; b < ni; ++b) {
      double x = 0;
      if (p_.categorical(b)) {
        const int32_t f = p_.first[static_cast<size_t>(b)];
        for (int32_t c = 0; c < p_.kcat[static_cast<size_t>(b)]; ++c)
          x += y[static_cast<size_t>(f + c)] * p_.catnum[ix(f + c, ka, nc)];
      } else {
        x = p_.numnum[ix(ka, p_.numpos[static_cast<size_t>(b)], nn)];
      }
      row[static_cast<size_t>(b)] = x / n;
    }
    return;
  }
  std::vector<double> sums;
  category_sums(a, y, sums);
  row_from_sums(a, y, sums, row);
}

inline void Optimizer::category_sums(int32_t a, const std::vector<double>& y, std::vector<double>& sums) const {
  const auto k = static_cast<size_t>(p_.kcat[static_cast<size_t>(a)]);
  sums.assign(k * static_cast<size_t>(p_.nitem), 0.0);
  for (int32_t b = 0; b < p_.nitem; ++b)
    if (b != a) sums_over_categories(a, b, y, sums.data() + static_cast<size_t>(b) * k);
}

inline void Optimizer::row_from_sums(int32_t a, const std::vector<double>& cand, const std::vector<double>& sums,
                                   std::vector<double>& row) const {
  const int32_t ni = p_.nitem;
  const int32_t k = p_.kcat[static_cast<size_t>(a)], f = p_.first[static_cast<size_t>(a)];
  const double n = p_.wn;
  row.assign(static_cast<size_t>(ni), 0.0);
  std::vector<double> own;
  for (int32_t b = 0; b < ni; ++b) {
    const double* x = sums.data() + static_cast<size_t>(b) * static_cast<size_t>(k);
    if (b == a) {
      own.resize(static_cast<size_t>(k));
      sums_over_categories(a, a, cand, own.data());
      x = own.data();
    }
    double r = 0;
    for (int32_t c = 0; c < k; ++c) r += cand[static_cast<size_t>(f + c)] * x[c];
    row[static_cast<size_t>(b)] = r / n;
  }
}

inline void Optimizer::sums_over_categories(int32_t a, int32_t b, const std::vector<double>& y, double* u) const {
  const int32_t nc = p_.ncat;
  const int32_t fa = p_.first[static_cast<size_t>(a)], ka = p_.kcat[static_cast<size_t>(a)];
  if (!p_.categorical(b)) {
    const int32_t kb = p_.numpos[static_cast<size_t>(b)];
    for (int32_t c = 0; c < ka; ++c) u[c] = p_.catnum[ix(fa + c, kb, nc)];
    return;
  }
  const int32_t fb = p_.first[static_cast<size_t>(b)], kb = p_.kcat[static_cast<size_t>(b)];
  for (int32_t c = 0; c < ka; ++c) {
    double x = 0;
    for (int32_t d = 0; d < kb; ++d)
      x += p_.burt[ix(fb + d, fa + c, nc)] * y[static_cast<size_t>(fb + d)];
    u[c] = x;
  }
}

inline bool Optimizer::correlations(const std::vector<double>& c, std::vector<double>& pm,
                                     std::vector<double>& r) const {
  const int32_t nv = p_.nvar, ni = p_.nitem;
  pm.assign(static_cast<size_t>(nv) * nv, 0.0);
  for (int32_t a = 0; a < ni; ++a)
    for (int32_t b = 0; b < ni; ++b)
      pm[ix(p_.var[static_cast<size_t>(a)], p_.var[static_cast<size_t>(b)], nv)] += c[ix(a, b, ni)];
  for (int32_t v = 0; v < nv; ++v)
    for (int32_t w = 0; w < nv; ++w)
      pm[ix(v, w, nv)] /= std::sqrt(static_cast<double>(p_.members[static_cast<size_t>(v)].size()) *
                                    static_cast<double>(p_.members[static_cast<size_t>(w)].size()));
  r.assign(static_cast<size_t>(nv) * nv, 0.0);
  for (int32_t v = 0; v < nv; ++v)
    if (!(pm[ix(v, v, nv)] > 1e-10)) return false;
  for (int32_t v = 0; v < nv; ++v)
    for (int32_t w = 0; w < nv; ++w)
      r[ix(v, w, nv)] = v == w ? 1.0 : pm[ix(v, w, nv)] / std::sqrt(pm[ix(v, v, nv)] * pm[ix(w, w, nv)]);
  return true;
}

inline bool Optimizer::change_variable(int32_t a, const std::vector<double>& row) {
  const int32_t nv = p_.nvar, ni = p_.nitem;
  const auto n = static_cast<size_t>(nv);
  const int32_t v = p_.var[static_cast<size_t>(a)];
  const auto cat = [&](int32_t x, int32_t y) {
    if (x == a) return row[static_cast<size_t>(y)];
    if (y == a) return row[static_cast<size_t>(x)];
    return c_[ix(x, y, ni)];
  };
  const auto& mv = p_.members[static_cast<size_t>(v)];
  const auto block = [&](const std::vector<int32_t>& mx, const std::vector<int32_t>& my) {
    double x = 0;
    for (int32_t i : mx)
      for (int32_t j : my) x += cat(i, j);
    return x / std::sqrt(static_cast<double>(mx.size()) * static_cast<double>(my.size()));
  };
  const double pvv = block(mv, mv);
  if (!(pvv > 1e-10)) return false;
  old_pm_.resize(2 * n);
  old_r_.resize(2 * n);
  for (int32_t w = 0; w < nv; ++w) {
    const auto uw = static_cast<size_t>(w);
    old_pm_[uw] = pm_[ix(v, w, nv)];
    old_pm_[n + uw] = pm_[ix(w, v, nv)];
    old_r_[uw] = r_[ix(v, w, nv)];
    old_r_[n + uw] = r_[ix(w, v, nv)];
  }
  for (int32_t w = 0; w < nv; ++w) {
    const auto& mw = p_.members[static_cast<size_t>(w)];
    pm_[ix(v, w, nv)] = block(mv, mw);
    pm_[ix(w, v, nv)] = block(mw, mv);
  }
  for (int32_t w = 0; w < nv; ++w) {
    if (w == v) continue;
    r_[ix(v, w, nv)] = pm_[ix(v, w, nv)] / std::sqrt(pm_[ix(v, v, nv)] * pm_[ix(w, w, nv)]);
    r_[ix(w, v, nv)] = pm_[ix(w, v, nv)] / std::sqrt(pm_[ix(w, w, nv)] * pm_[ix(v, v, nv)]);
  }
  return true;
}

inline void Optimizer::restore_variable(int32_t v) {
  const int32_t nv = p_.nvar;
  const auto n = static_cast<size_t>(nv);
  for (int32_t w = 0; w < nv; ++w) {
    const auto uw = static_cast<size_t>(w);
    pm_[ix(v, w, nv)] = old_pm_[uw];
    pm_[ix(w, v, nv)] = old_pm_[n + uw];
    r_[ix(v, w, nv)] = old_r_[uw];
    r_[ix(w, v, nv)] = old_r_[n + uw];
  }
}

inline bool Optimizer::criterion(const std::vector<double>& r, double& value) const {
  const int32_t nv = p_.nvar;
  if (crit_ == Criterion::Mgv) return linalg::neg_log_det(nv, r, value) && std::isfinite(value);
  value = linalg::leading_sum(nv, r, nr_);
  return std::isfinite(value);
}

inline bool Optimizer::mgv_change(int32_t v, double value, double& value2) {
  const int32_t nv = p_.nvar;
  const size_t n = static_cast<size_t>(nv);
  upd_v_ = v;
  upd_d_.assign(n, 0.0);
  for (int32_t l = 0; l < nv; ++l) upd_d_[static_cast<size_t>(l)] = r_[ix(l, v, nv)] - old_column(l);
  upd_d_[static_cast<size_t>(v)] = 0.0;
  // t = V^-1 d, a column at a time so the loops run over contiguous words.
  upd_t_.assign(n, 0.0);
  const double* inv = inv_.data();
  double* t = upd_t_.data();
  for (size_t l = 0; l < n; ++l) {
    const double dl = upd_d_[l];
    if (dl == 0) continue;
    const double* col = inv + l * n;
    for (size_t i = 0; i < n; ++i) t[i] += col[i] * dl;
  }
  const double a = inv_[ix(v, v, nv)], b = t[v];
  double c = 0;
  for (size_t i = 0; i < n; ++i) c += upd_d_[i] * t[i];
  upd_a_ = a;
  upd_b_ = b;
  upd_c_ = c;
  const double ratio = (1 + b) * (1 + b) - a * c;
  if (!(ratio > 0) || !std::isfinite(ratio)) return false;
  value2 = value - std::log(ratio);
  return std::isfinite(value2);
}

inline void Optimizer::mgv_accept() {
  const int32_t nv = p_.nvar;
  const size_t n = static_cast<size_t>(nv);
  const double a = upd_a_, b1 = 1 + upd_b_, c = upd_c_;
  const double det = a * c - b1 * b1;
  const double m11 = c / det, m12 = -b1 / det, m22 = a / det;
  std::vector<double> z(inv_.begin() + static_cast<std::ptrdiff_t>(upd_v_) * nv,
                        inv_.begin() + static_cast<std::ptrdiff_t>(upd_v_ + 1) * nv);
  const double* t = upd_t_.data();
  for (size_t j = 0; j < n; ++j) {
    const double p = m11 * z[j] + m12 * t[j], q = m12 * z[j] + m22 * t[j];
    double* col = inv_.data() + j * n;
    for (size_t i = 0; i < n; ++i) col[i] -= z[i] * p + t[i] * q;
  }
  for (size_t j = 0; j < n; ++j)  // exactly symmetric again
    for (size_t i = j + 1; i < n; ++i) {
      const double x = 0.5 * (inv_[j * n + i] + inv_[i * n + j]);
      inv_[j * n + i] = inv_[i * n + j] = x;
    }
}

inline bool Optimizer::mtv_change(int32_t v, double& value2) {
  const int32_t nv = p_.nvar;
  const auto n = static_cast<size_t>(nv);
  std::vector<double> start(k_);
  start.resize(n * static_cast<size_t>(nvec_ + 2), 0.0);
  double* ev = start.data() + n * static_cast<size_t>(nvec_);
  double* d = ev + n;
  ev[v] = 1.0;
  for (int32_t l = 0; l < nv; ++l) d[l] = l == v ? 0.0 : r_[ix(l, v, nv)] - old_column(l);
  std::vector<double> values;
  if (!linalg::leading_pairs(nv, r_, nvec_, nr_, start, nvec_ + 2, kRitzTolerance, kRitzSteps, values, cand_k_)) {
    std::vector<double> vec;
    linalg::eigen(nv, r_, values, vec);
    cand_k_.assign(vec.begin(), vec.begin() + static_cast<std::ptrdiff_t>(n) * nvec_);
  }
  value2 = 0;
  for (int32_t k = 0; k < nr_; ++k) value2 += values[static_cast<size_t>(k)];
  return std::isfinite(value2);
}

inline bool Optimizer::gradient(int32_t v, std::vector<double>& g) {
  const int32_t nv = p_.nvar;
  const auto n = static_cast<size_t>(nv);
  g.assign(n, 0.0);
  if (crit_ == Criterion::Mgv) {
    for (int32_t w = 0; w < nv; ++w) g[static_cast<size_t>(w)] = -inv_[ix(v, w, nv)];
    return true;
  }
  if (k_.empty()) {
    std::vector<double> ev, vec;
    linalg::eigen(nv, r_, ev, vec);
    k_.assign(vec.begin(), vec.begin() + static_cast<std::ptrdiff_t>(nv) * nvec_);
  }
  for (int32_t k = 0; k < nr_; ++k)
    for (int32_t w = 0; w < nv; ++w) g[static_cast<size_t>(w)] += k_[ix(v, k, nv)] * k_[ix(w, k, nv)];
  return true;
}

inline void Optimizer::ordered(int32_t f0, std::vector<double>& mean, const std::vector<double>& w) const {
  const size_t k = mean.size();
  std::vector<char> free(k, 0);
  bool any_free = false;
  for (size_t c = 0; c < k; ++c) {
    free[c] = (!p_.extra.empty() && p_.extra[static_cast<size_t>(f0) + c]) || !(w[c] > 0);
    any_free = any_free || free[c];
  }
  if (any_free)
    linalg::monotone_except(mean, w, free);
  else
    linalg::monotone(mean, w);
}

}  // namespace

int32_t work_capacity() { return store::mxcwrk.capacity > 0 ? store::mxcwrk.capacity : store::kWorkWords; }

int64_t words_needed(int32_t nitem, int32_t nvar, int32_t ncat, int32_t nitmp, int32_t nr) {
  const int64_t ni = nitem, nv = nvar, nc = ncat, np = nitmp;
  int64_t words = 0;
  for (int64_t nchar : {8, 8, 72, 128, 72}) words += 5 + (nchar - 1) / 4 + 1;  // the texts
  words += 11 * 5 + 5;  // integer scalars, VDET
  words += 4 * (5 + ni) + 2 * (5 + nc) + (5 + np);                     // integer arrays
  words += (5 + ni * nv) + 2 * (5 + ni) + 4 * (5 + nc) + (5 + nc * nc)  // V RVFL PRD VAL C S TI B
           + 2 * (5 + np) + (5 + nv) + (5 + nv * nr) + (5 + nv * nv)   // RMX RSX E X RDV
           + (5 + nc);                                                 // T
  return words;
}

void check_settings(const Settings& s) {
  if (s.nitem < 1) throw Error("ITEMS MUST BE GIVEN BEFORE SAVE");
  if (s.level.size() != static_cast<size_t>(s.nitem) || s.variable.size() != static_cast<size_t>(s.nitem))
    throw Error("LEVELS AND VARIABLES DO NOT MATCH ITEMS " + str(s.nitem));
  int32_t nvar = 0;
  for (int32_t v : s.variable) {
    if (v < 1) throw Error("VARIABLE NUMBER " + str(v) + " IS BELOW 1");
    nvar = std::max(nvar, v);
  }
  std::vector<int32_t> count(static_cast<size_t>(nvar) + 1, 0);
  for (int32_t v : s.variable) ++count[static_cast<size_t>(v)];
  for (int32_t v = 1; v <= nvar; ++v)
    if (count[static_cast<size_t>(v)] == 0)
      throw Error("VARIABLE " + str(v) + " HAS NO ITEMS: VARIABLES MUST BE NUMBERED 1 TO " + str(nvar) +
                  " WITHOUT GAPS");
  if (nvar < 2) throw Error("THE ANALYSIS NEEDS AT LEAST 2 VARIABLES, THE SCRIPT GIVES " + str(nvar));
  if (s.nr < 1 || s.nr > nvar)
    throw Error("DIMENSION " + str(s.nr) + " IS OUTSIDE 1 TO THE NUMBER OF VARIABLES " + str(nvar));
  const int32_t nvec = s.nvec == 0 ? s.nr : s.nvec;
  if (nvec < s.nr) throw Error("NVEC " + str(nvec) + " IS BELOW DIMENSION " + str(s.nr));
  if (nvec > nvar) throw Error("NVEC " + str(nvec) + " IS ABOVE THE NUMBER OF VARIABLES " + str(nvar));
  if (s.maxiter < 0) throw Error("MAXITER " + str(s.maxiter) + " IS NEGATIVE");
  if (!(s.eps >= 0)) throw Error("EPS MUST NOT BE NEGATIVE");
}

namespace {

// The case weights of the records: the given weights, or 1 for every record
// when none are given (an unweighted run keeps no weight per sample).
class CaseWeights {
 public:
  explicit CaseWeights(const std::vector<float>& wt) : w_(wt.empty() ? nullptr : wt.data()) {}
  bool all_one() const { return w_ == nullptr; }
  float operator()(int32_t t) const { return w_ == nullptr ? 1.0f : w_[static_cast<size_t>(t)]; }
  const float* data() const { return w_; }

 private:
  const float* w_;
};

}  // namespace

namespace {

// The item number that messages name for item j (0-based) of the data.
class ItemNumbers {
 public:
  explicit ItemNumbers(const std::vector<int32_t>& itemno) : itemno_(itemno) {}
  int32_t operator()(int32_t j) const { return itemno_.empty() ? j + 1 : itemno_[static_cast<size_t>(j)]; }

 private:
  const std::vector<int32_t>& itemno_;
};

// The variables: each item's variable (0-based) and the items of each
// variable; the sizes of the result.
void variables(const Settings& s, int32_t n, Prepared& p, Result& r) {
  const int32_t ni = s.nitem;
  p.n = r.n = n;
  p.nitem = r.nitem = ni;
  p.level = s.level;
  p.siblings = multiple::siblings(s);
  r.criterion = s.criterion;
  r.nr = s.nr;
  r.nvec = s.nvec == 0 ? s.nr : s.nvec;
  for (int32_t j = 0; j < ni; ++j) {
    p.var.push_back(s.variable[static_cast<size_t>(j)] - 1);
    p.nvar = std::max(p.nvar, s.variable[static_cast<size_t>(j)]);
  }
  r.nvar = p.nvar;
  p.members.resize(static_cast<size_t>(p.nvar));
  for (int32_t j = 0; j < ni; ++j) p.members[static_cast<size_t>(p.var[static_cast<size_t>(j)])].push_back(j);
}

// Whether value v is a missing code of item j (0-based) that its treatment
// makes a category of its own (EXTRA).
bool extra_code(const Settings& s, int32_t j, float v) {
  const auto ju = static_cast<size_t>(j);
  if (ju >= s.missing.size() || ju >= s.treatment.size() || s.treatment[ju] != Treatment::Extra) return false;
  return std::binary_search(s.missing[ju].begin(), s.missing[ju].end(), v);
}

// The categories numbered consecutively, item after item (first, kcat),
// the numerical items numbered among themselves (numpos). Refuses an item
// with fewer than two categories (nmiss: the samples holding one of its
// missing codes), and categories whose result objects do not fit into the
// work area. Marks the EXTRA categories.
void number_categories(const Settings& s, const std::vector<std::vector<float>>& cats,
                       const std::vector<int32_t>& nmiss, const ItemNumbers& item_no, Prepared& p, Result& r) {
  const int32_t ni = s.nitem;
  int64_t ncat = 0;
  for (int32_t j = 0; j < ni; ++j) {
    p.first.push_back(static_cast<int32_t>(std::min<int64_t>(ncat, INT32_MAX)));
    p.numpos.push_back(-1);
    p.kcat.push_back(0);
    if (!p.categorical(j)) {
      p.numpos.back() = p.nnum++;
      continue;
    }
    const auto& c = cats[static_cast<size_t>(j)];
    if (c.empty())
      throw Error("ITEM " + str(item_no(j)) + " HAS NO OBSERVED VALUE: EVERY VALUE IS A MISSING CODE");
    if (c.size() < 2) {
      const int32_t missing = nmiss.empty() ? 0 : nmiss[static_cast<size_t>(j)];
      if (missing == 0)
        throw Error("ITEM " + str(item_no(j)) + " HAS ONE CATEGORY ONLY (EVERY VALUE IS " +
                    std::to_string(c.front()) + ")");
      // The rest are PASSIVE missing codes, which are in no category.
      throw Error("ITEM " + str(item_no(j)) + " HAS ONE CATEGORY ONLY: EVERY VALUE IS " + std::to_string(c.front()) +
                  " EXCEPT IN " + str(missing) + (missing == 1 ? " SAMPLE" : " SAMPLES") +
                  " THAT HOLD A MISSING CODE; GIVE TREATMENT " + str(item_no(j)) + " " + str(item_no(j)) +
                  " EXTRA TO MAKE THE CODES A CATEGORY, OR REMOVE THE ITEM FROM THE DATA FILE");
    }
    p.kcat.back() = static_cast<int32_t>(c.size());
    ncat += static_cast<int64_t>(c.size());
  }
  r.nitmp = p.nnum;
  r.nitmc = ni - p.nnum;
  // Room in the work area for the result objects, B (NCAT x NCAT) above all.
  check_category_room(s, ncat);
  p.ncat = r.ncat = static_cast<int32_t>(ncat);
  bool any_extra = false;
  for (int32_t j = 0; j < ni; ++j)
    any_extra = any_extra || (static_cast<size_t>(j) < s.treatment.size() && s.treatment[static_cast<size_t>(j)] ==
                                                                                 Treatment::Extra &&
                              static_cast<size_t>(j) < s.missing.size() && !s.missing[static_cast<size_t>(j)].empty());
  if (any_extra) {
    p.extra.assign(static_cast<size_t>(p.ncat), 0);
    for (int32_t j = 0; j < ni; ++j) {
      if (!p.categorical(j)) continue;
      const auto& c = cats[static_cast<size_t>(j)];
      for (size_t k = 0; k < c.size(); ++k)
        p.extra[static_cast<size_t>(p.first[static_cast<size_t>(j)]) + k] = extra_code(s, j, c[k]) ? 1 : 0;
    }
  }
  r.extra_cat = p.extra;
}

// Whether v is a PASSIVE missing code of item j (0-based).
bool passive_code(const Settings& s, int32_t j, float v) {
  const auto ju = static_cast<size_t>(j);
  if (ju >= s.missing.size() || s.missing[ju].empty()) return false;
  if (ju < s.treatment.size() && s.treatment[ju] == Treatment::Extra) return false;
  return std::binary_search(s.missing[ju].begin(), s.missing[ju].end(), v);
}

// The weight totals of the tables: of all samples (N without weights), and
// of each item's observed samples, those without a PASSIVE missing code.
void weight_totals(const Tables& t, Prepared& p, Result& r) {
  p.wn = t.weighted ? exact::value(t.wn) : static_cast<double>(t.n);
  if (!(p.wn > 0)) throw Error("EVERY SAMPLE HAS WEIGHT 0: GIVE SOME SAMPLES A WEIGHT ABOVE 0");
  p.nobs.clear();
  for (const TableItem& it : t.items)
    p.nobs.push_back(t.weighted ? exact::value(it.wobs) : static_cast<double>(it.nobs));
  r.wn = p.wn;
}

// The weight of the observed samples of numerical item j, exactly.
exact::Exact observed_weight(const Tables& t, size_t j) {
  return t.weighted ? exact::Exact(t.items[j].wobs) : exact::Exact(t.items[j].nobs);
}

// The standardisation of the numerical items from their sums: mean RMX and
// variance RSX over the observed samples (divisor: their weight), each
// computed exactly from the exact sums and rounded once. far(j, mean)
// gives the far-value notes of item j (0-based) when records are at hand.
void standardise_numerical(const Tables& t, const ItemNumbers& item_no, const Prepared& p,
                           const std::function<void(int32_t)>& far, std::vector<double>& sd, Result& r) {
  sd.assign(static_cast<size_t>(p.nnum), 0.0);
  for (int32_t j = 0; j < p.nitem; ++j) {
    if (p.categorical(j)) continue;
    const auto ju = static_cast<size_t>(j);
    const TableItem& it = t.items[ju];
    const double nobs = p.nobs[ju];
    if (it.nobs == 0)
      throw Error("NUMERICAL ITEM " + str(item_no(j)) + " HAS NO OBSERVED VALUE: EVERY VALUE IS A MISSING CODE");
    if (!(nobs > 0))
      throw Error("NUMERICAL ITEM " + str(item_no(j)) + " HAS NO OBSERVED VALUE OF A WEIGHT ABOVE 0");
    const exact::Exact w = observed_weight(t, ju), s1(it.sum), s2(it.sum2);
    const double mean = s1.value() / nobs;
    // W var W = W S2 - S1^2, exactly.
    const double var = (w * s2 - s1 * s1).value() / nobs / nobs;
    if (!(var > 0)) throw Error("NUMERICAL ITEM " + str(item_no(j)) + " HAS NO VARIANCE");
    check_numeric_scale(item_no(j), mean, var);
    if (far) far(j);
    r.rmx.push_back(static_cast<float>(mean));
    r.rsx.push_back(static_cast<float>(var));
    r.idxvl.push_back(item_no(j));
    sd[static_cast<size_t>(p.numpos[ju])] = std::sqrt(var);
  }
}

// The sufficient statistics from the tables: frequencies, the cross
// frequencies B (full symmetric, the frequencies on its diagonal) and the
// sums of the standardised numerical items by category and among
// themselves (a PASSIVE missing entry standardised as 0), each from exact
// sums rounded once.
void sufficient_statistics(const Tables& t, const std::vector<double>& sd, Prepared& p) {
  const int32_t nc = p.ncat, nn = p.nnum;
  const auto ncu = static_cast<size_t>(nc);
  p.freq.assign(ncu, 0.0);
  p.burt.assign(ncu * ncu, 0.0);
  p.catnum.assign(ncu * static_cast<size_t>(nn), 0.0);
  p.numnum.assign(static_cast<size_t>(nn) * static_cast<size_t>(nn), 0.0);
  for (size_t c = 0; c < ncu; ++c)
    p.freq[c] = t.weighted ? exact::value(t.weight[c]) : static_cast<double>(t.count[c]);
  for (int32_t c = 0; c < nc; ++c) {
    p.burt[ix(c, c, nc)] = p.freq[static_cast<size_t>(c)];
    for (int32_t c2 = c + 1; c2 < nc; ++c2) {
      // The tables hold each pair once, (c, c2) with c of the earlier item.
      const size_t up = ix(c, c2, nc);
      const double x = t.weighted ? exact::value(t.wcross[up]) : static_cast<double>(t.cross[up]);
      p.burt[up] = p.burt[ix(c2, c, nc)] = x;
    }
  }
  if (nn == 0) return;
  // The numerical items: their observed weights, sums and places.
  std::vector<size_t> item(static_cast<size_t>(nn));
  for (int32_t j = 0; j < p.nitem; ++j)
    if (!p.categorical(j)) item[static_cast<size_t>(p.numpos[static_cast<size_t>(j)])] = static_cast<size_t>(j);
  std::vector<exact::Exact> w, s1;
  for (int32_t k = 0; k < nn; ++k) {
    w.push_back(observed_weight(t, item[static_cast<size_t>(k)]));
    s1.push_back(exact::Exact(t.items[item[static_cast<size_t>(k)]].sum));
  }
  // catnum(c, k) = sum over c's samples with k observed of w (x - m) / sd
  //             = (S_ck W_k - S_k W_ck) / (W_k sd).
  for (int32_t k = 0; k < nn; ++k) {
    const double wk = p.nobs[item[static_cast<size_t>(k)]];
    for (int32_t c = 0; c < nc; ++c) {
      const size_t cell = ix(c, k, nc);
      if (t.cn_count[cell] == 0) continue;
      const exact::Exact wc = t.weighted ? exact::Exact(t.cn_weight[cell]) : exact::Exact(t.cn_count[cell]);
      const double num = (exact::Exact(t.cn_sum[cell]) * w[static_cast<size_t>(k)] - s1[static_cast<size_t>(k)] * wc).value();
      p.catnum[cell] = num / wk / sd[static_cast<size_t>(k)];
    }
  }
  // numnum(k, l) = sum over the samples with both observed of
  // w (x_k - m_k)(x_l - m_l) / (sd_k sd_l), with m = S / W:
  //   (S_kl W_k W_l - S_k W_l S_k|l - S_l W_k S_l|k + S_k S_l W_kl) / (W_k W_l sd_k sd_l)
  // where S_k|l is the sum of w x_k over the samples with both observed.
  for (int32_t k = 0; k < nn; ++k)
    for (int32_t l = k; l < nn; ++l) {
      const TableItem& ik = t.items[item[static_cast<size_t>(k)]];
      exact::Exact wkl, skl, sk, sl;
      if (k == l) {
        wkl = w[static_cast<size_t>(k)];
        skl = exact::Exact(ik.sum2);
        sk = sl = s1[static_cast<size_t>(k)];
      } else {
        const size_t cell = ix(k, l, nn);
        if (t.nn_count[cell] == 0) continue;
        wkl = t.weighted ? exact::Exact(t.nn_weight[cell]) : exact::Exact(t.nn_count[cell]);
        skl = exact::Exact(t.nn_sum_kl[cell]);
        sk = exact::Exact(t.nn_sum_k[cell]);
        sl = exact::Exact(t.nn_sum_l[cell]);
      }
      const exact::Exact& wk = w[static_cast<size_t>(k)];
      const exact::Exact& wl = w[static_cast<size_t>(l)];
      const exact::Exact& mk = s1[static_cast<size_t>(k)];
      const exact::Exact& ml = s1[static_cast<size_t>(l)];
      const exact::Exact num = skl * wk * wl - mk * wl * sl - ml * wk * sk + mk * ml * wkl;
      const double x = num.value() / p.nobs[item[static_cast<size_t>(k)]] / p.nobs[item[static_cast<size_t>(l)]] /
                       (sd[static_cast<size_t>(k)] * sd[static_cast<size_t>(l)]);
      p.numnum[ix(k, l, nn)] = p.numnum[ix(l, k, nn)] = x;
    }
}

// The item and category tables of the result (IDVA, IDVB, IDJ, IDI; ITEM,
// VAL, C, TI) and the start values T: each item's category values
// standardised as numbers over its observed samples. A category that only
// samples of weight 0 hold is refused (not in a data set derived from the
// real one, where it stays free and scores nothing).
void item_tables(const Settings& s, const std::vector<std::vector<float>>& cats, const ItemNumbers& item_no,
                 bool derived, const Prepared& p, Result& r) {
  const int32_t ni = p.nitem;
  r.t.assign(static_cast<size_t>(p.ncat), 0.0);
  int32_t last = 0;
  for (int32_t j = 0; j < ni; ++j) {
    r.idva.push_back(s.variable[static_cast<size_t>(j)]);
    // A copy of a MULTIPLE item is a nominal item of the result file.
    const Level l = s.level[static_cast<size_t>(j)];
    r.idvb.push_back(static_cast<int32_t>(l == Level::Multiple ? Level::Nominal : l));
    r.idj.push_back(p.categorical(j) ? 0 : p.numpos[static_cast<size_t>(j)] + 1);
    if (p.categorical(j)) {
      const auto& c = cats[static_cast<size_t>(j)];
      const int32_t f = p.first[static_cast<size_t>(j)];
      const double nobs = p.nobs[static_cast<size_t>(j)];
      for (size_t k = 0; !derived && k < c.size(); ++k)
        if (!(p.freq[f + k] > 0))
          throw Error("ITEM " + str(item_no(j)) + " HAS CATEGORY " + std::to_string(c[k]) +
                      " ONLY IN SAMPLES OF WEIGHT 0: GIVE ONE OF THEM A WEIGHT ABOVE 0 OR RECODE THE VALUE");
      double mean = 0, ss = 0, cum = 0;
      for (size_t k = 0; k < c.size(); ++k) mean += p.freq[f + k] * static_cast<double>(c[k]);
      mean /= nobs;
      for (size_t k = 0; k < c.size(); ++k) {
        const double x = static_cast<double>(c[k]) - mean;
        ss += p.freq[f + k] * x * x;
      }
      const double sd = std::sqrt(ss / nobs);
      if (!(sd > 0)) throw Error("ITEM " + str(item_no(j)) + " HAS NO VARIANCE");
      for (size_t k = 0; k < c.size(); ++k) {
        cum += p.freq[f + k];
        r.cat_item.push_back(j + 1);
        r.val.push_back(c[k]);
        r.freq.push_back(static_cast<float>(p.freq[f + k]));
        r.ti.push_back(static_cast<float>(cum / nobs));
        r.t[f + k] = (static_cast<double>(c[k]) - mean) / sd;
      }
      last += static_cast<int32_t>(c.size());
    }
    r.idi.push_back(last);
  }
  r.burt = p.burt;
}

// The spline levels: per spline item the knots (from the weighted
// cumulative proportions of its categories that are no EXTRA code) and the
// basis at those categories' values, with the summary's note on each (not
// for a data set derived from the real one).
void spline_bases(const Settings& s, const std::vector<std::vector<float>>& cats, const ItemNumbers& item_no,
                  bool derived, Prepared& p, Result& r) {
  bool any = false;
  for (int32_t j = 0; j < p.nitem; ++j) any = any || (is_spline(s, j + 1) && p.categorical(j));
  if (!any) return;
  p.spline.assign(static_cast<size_t>(p.nitem), {});
  for (int32_t j = 0; j < p.nitem; ++j) {
    if (!is_spline(s, j + 1) || !p.categorical(j)) continue;
    const SplineLevel& lv = s.spline[static_cast<size_t>(j)];
    const auto& c = cats[static_cast<size_t>(j)];
    const int32_t f = p.first[static_cast<size_t>(j)];
    Prepared::Spline& sp = p.spline[static_cast<size_t>(j)];
    std::vector<double> x, w;
    for (size_t k = 0; k < c.size(); ++k) {
      if (!p.extra.empty() && p.extra[static_cast<size_t>(f) + k]) continue;
      sp.cats.push_back(static_cast<int32_t>(k));
      x.push_back(static_cast<double>(c[k]));
      w.push_back(p.freq[static_cast<size_t>(f) + k]);
    }
    SplineFit fit;
    fit.item = item_no(j);
    if (x.size() >= 2) {
      fit.knots = spline::knots(x, w, lv.knots);
      sp.basis = spline::Basis(x, lv.degree, fit.knots);
    }
    if (!derived) {
      std::string note = "ITEM " + str(item_no(j)) + " IS SPLINE " +
                         (p.level[static_cast<size_t>(j)] == Level::Ordinal ? "ORDINAL" : "NOMINAL") +
                         " OF DEGREE " + str(lv.degree) + ", ";
      if (fit.knots.empty()) {
        note += "WITHOUT INTERIOR KNOTS";
      } else {
        note += fit.knots.size() == 1 ? "INTERIOR KNOT AT" : "INTERIOR KNOTS AT";
        for (size_t k = 0; k < fit.knots.size(); ++k) {
          char text[32];
          std::snprintf(text, sizeof text, "%.7g", fit.knots[k]);
          note += (k == 0 ? " " : k + 1 == fit.knots.size() ? " AND " : ", ") + std::string(text);
        }
      }
      const auto dropped = static_cast<int64_t>(lv.knots) - static_cast<int64_t>(fit.knots.size());
      if (dropped > 0)
        note += "; " + str(dropped) + " OF THE " + str(lv.knots) +
                " KNOTS ASKED FOR DROPPED (A KNOT REPEATED OR AT THE END OF THE VALUES)";
      r.spline_notes.push_back(std::move(note));
    }
    r.splines.push_back(std::move(fit));
  }
}

// The iteration: from the start values (RDV, the criterion at iteration 0),
// sweeps of the alternating steps until one raises the criterion by less
// than EPS (the convergence test) or MAXITER sweeps are done. With no
// categorical item there is nothing to optimise. Gives the criterion.
double iterate(const Settings& s, const std::vector<double>& y0, const ProgressFn& progress, Optimizer& opt,
               Result& r) {
  if (!opt.start(y0)) throw Error("A VARIABLE HAS NO VARIANCE: ITS ITEMS CANCEL ONE ANOTHER");
  r.rdv = opt.r();
  double value = 0;
  if (!opt.evaluate(value))
    throw Error("THE CORRELATION MATRIX OF THE START IS SINGULAR: MGV NEEDS A POSITIVE DEFINITE ONE");
  r.history.push_back({0, value, 0.0});
  if (progress) progress(r.history.back());
  const bool free = r.nitmc > 0;
  r.converged = !free;
  for (int32_t it = 1; free && it <= s.maxiter; ++it) {
    const double next = opt.sweep(value);
    const Step step{it, next, next - value};
    value = next;
    r.history.push_back(step);
    r.iterations = it;
    if (progress) progress(step);
    if (step.change < s.eps) {
      r.converged = true;
      break;
    }
  }
  return value;
}

// The solution: quantifications S, correlations V, their eigenvalues E, the
// loadings X (eigenvector times the root of its eigenvalue) and VDET.
void solution(const Optimizer& opt, const Prepared& p, double value, Result& r) {
  r.value = value;
  r.s = opt.y();
  r.v = opt.r();
  std::vector<double> vec;
  linalg::eigen(p.nvar, r.v, r.e, vec);
  r.x.assign(static_cast<size_t>(p.nvar) * r.nr, 0.0);
  for (int32_t k = 0; k < r.nr; ++k) {
    const double root = std::sqrt(std::max(0.0, r.e[static_cast<size_t>(k)]));
    for (int32_t v = 0; v < p.nvar; ++v) r.x[ix(v, k, p.nvar)] = vec[ix(v, k, p.nvar)] * root;
  }
  if (!linalg::neg_log_det(p.nvar, r.v, r.vdet) || !(r.vdet < FLT_MAX)) r.vdet = FLT_MAX;
}

// The free parameters NN (categories - 1 of each categorical item) and NDH,
// NN less the active order constraints: the adjacent ordered categories of
// an ordinal item whose quantifications came out equal.
void free_parameters(const Prepared& p, Result& r) {
  for (int32_t j = 0; j < p.nitem; ++j) {
    if (!p.categorical(j)) continue;
    const int32_t f = p.first[static_cast<size_t>(j)], k = p.kcat[static_cast<size_t>(j)];
    if (static_cast<size_t>(j) < p.spline.size() && !p.spline[static_cast<size_t>(j)].basis.empty()) {
      // A spline: the dimension of its space at the categories (EXTRA ones
      // free beside it) less the one the standardisation takes; no order
      // constraint is counted as active.
      const Prepared::Spline& sp = p.spline[static_cast<size_t>(j)];
      const auto ks = static_cast<int32_t>(sp.cats.size());
      r.nn += std::min(ks, sp.basis.functions()) + (k - ks) - 1;
      continue;
    }
    // A copy of a MULTIPLE item also loses one for each copy before it,
    // to which it is kept orthogonal.
    const auto& sib = p.siblings[static_cast<size_t>(j)];
    r.nn += k - 1 - static_cast<int32_t>(std::count_if(sib.begin(), sib.end(), [&](int32_t b) { return b < j; }));
    if (p.level[static_cast<size_t>(j)] != Level::Ordinal) continue;
    // Adjacent ordered categories; a missing code of its own stays outside.
    int32_t prev = -1;
    for (int32_t c = f; c < f + k; ++c) {
      if (!p.extra.empty() && p.extra[static_cast<size_t>(c)]) continue;
      if (prev >= 0 &&
          static_cast<float>(r.s[static_cast<size_t>(prev)]) == static_cast<float>(r.s[static_cast<size_t>(c)]))
        ++r.ndh;  // counted as active first, turned into NN - active below
      prev = c;
    }
  }
  r.ndh = r.nn - r.ndh;
}

// The analysis of the data d: the real data, or (derived) a data set made
// from it for the bootstrap or the permutation test, which begins at
// *start when one is given and at the values standardised as numbers
// otherwise.
// The analysis of the tables t of the items of s: from the counts and
// categories on, everything reads only the tables. far(j) gives the
// far-value notes of numerical item j (0-based) where records are at hand;
// a data set derived from the real one (derived) makes no notes and begins
// at *start when one is given.
Result analyse_from_tables(const Settings& s, const Tables& t, const ItemNumbers& item_no, const ProgressFn& progress,
                           const DataFn& on_data, bool derived, const std::vector<double>* start,
                           const std::function<std::vector<std::string>(int32_t)>& far) {
  Result r;
  Prepared p;
  variables(s, static_cast<int32_t>(t.n), p, r);
  // Missing codes: a PASSIVE missing entry takes no part in its item's
  // categories, frequencies, mean and variance, and scores 0; an EXTRA
  // missing code is a category of its own.
  for (int32_t j = 0; j < s.nitem; ++j) {
    const auto ju = static_cast<size_t>(j);
    const bool coded = ju < s.missing.size() && !s.missing[ju].empty();
    const bool extra = coded && ju < s.treatment.size() && s.treatment[ju] == Treatment::Extra;
    r.mist.push_back(coded ? (extra ? 2 : 1) : 0);
    r.nmiss.push_back(static_cast<int32_t>(t.items[ju].nmiss));
    r.nobs.push_back(static_cast<int32_t>(t.items[ju].nobs));
  }
  weight_totals(t, p, r);
  std::vector<std::vector<float>> cats;
  for (const TableItem& it : t.items) cats.push_back(it.val);
  number_categories(s, cats, r.nmiss, item_no, p, r);
  std::vector<double> sd;
  const auto notes = [&](int32_t j) {
    if (derived || !far) return;
    for (std::string& note : far(j)) r.far_notes.push_back(std::move(note));
  };
  standardise_numerical(t, item_no, p, notes, sd, r);
  sufficient_statistics(t, sd, p);
  item_tables(s, cats, item_no, derived, p, r);
  spline_bases(s, cats, item_no, derived, p, r);
  if (on_data) on_data(r);

  // The optimisation.
  Optimizer opt(p, s.criterion, r.nr, r.nvec);
  // The copies of a MULTIPLE item begin orthogonal to each other.
  std::vector<double> copies_start;
  if (start == nullptr && !s.column.empty()) {
    copies_start = r.t;
    if (!multiple::start_values(p.siblings, p.first, p.kcat, p.freq, p.nobs, copies_start))
      throw Error("A MULTIPLE ITEM HAS NO START FOR ONE OF ITS COPIES: ITS CATEGORIES GIVE TOO LITTLE VARIANCE");
    start = &copies_start;
  }
  const double value = iterate(s, start != nullptr ? *start : r.t, progress, opt, r);
  solution(opt, p, value, r);
  free_parameters(p, r);
  return r;
}

// The analysis of the data d: the real data, or (derived) a data set made
// from it for the bootstrap or the permutation test, which begins at
// *start when one is given and at the values standardised as numbers
// otherwise.
Result analyse_data(const Settings& s, const RawData& d, const std::vector<float>& wt,
                    const std::vector<int32_t>& itemno, const ProgressFn& progress, const DataFn& on_data,
                    bool derived, const std::vector<double>* start) {
  check_settings(s);
  const ItemNumbers item_no(itemno);
  if (d.nitem != s.nitem) throw Error("THE DATA HOLD " + str(d.nitem) + " ITEMS, ITEMS SAYS " + str(s.nitem));
  if (d.n < 2) throw Error("THE DATA HOLD " + str(d.n) + " RECORDS: AT LEAST 2 ARE NEEDED");
  check_survey(s);
  // One pass over the records makes the tables; the rest reads only them.
  std::vector<int32_t> columns(static_cast<size_t>(s.nitem));
  for (int32_t j = 0; j < s.nitem; ++j) columns[static_cast<size_t>(j)] = j;
  TableStream stream(table_items(s, itemno), std::move(columns), d.nitem, !wt.empty(), too_many_categories(s),
                     derived ? std::function<void(int64_t)>{} : all_missing_refusal(s));
  stream.add(d.values.data(), d.n, wt.empty() ? nullptr : wt.data());
  const Tables t = stream.finish();
  // Values far from the item's others: the records are at hand.
  const CaseWeights weight(wt);
  const auto far = [&](int32_t j) {
    std::vector<float> xs, ws;
    std::vector<int32_t> at;
    for (int32_t u = 0; u < d.n; ++u) {
      const float v = d.at(u + 1, j + 1);
      if (passive_code(s, j, v) || !(weight(u) > 0)) continue;
      xs.push_back(v);
      if (!weight.all_one()) ws.push_back(weight(u));
      at.push_back(u + 1);
    }
    return far_value_notes(item_no(j), xs, ws, at);
  };
  return analyse_from_tables(s, t, item_no, progress, on_data, derived, start, far);
}

}  // namespace

Result analyse_weighted(const Settings& s, const RawData& d, const std::vector<float>& wt,
                        const std::vector<int32_t>& itemno, const ProgressFn& progress, const DataFn& on_data,
                        const std::vector<double>* start) {
  return analyse_data(s, d, wt, itemno, progress, on_data, start != nullptr, start);
}

Result analyse_tables(const Settings& s, const Tables& t, const std::vector<int32_t>& itemno,
                      const ProgressFn& progress, const DataFn& on_data,
                      const std::function<std::vector<std::string>(int32_t)>& far) {
  check_settings(s);
  if (t.items.size() != static_cast<size_t>(s.nitem))
    throw Error("THE TABLES HOLD " + str(static_cast<int64_t>(t.items.size())) + " ITEMS, ITEMS SAYS " + str(s.nitem));
  if (t.n < 2) throw Error("THE DATA HOLD " + str(t.n) + " RECORDS: AT LEAST 2 ARE NEEDED");
  if (t.n > INT32_MAX) throw Error("THE DATA HOLD " + str(t.n) + " RECORDS: AT MOST " + str(INT32_MAX) + " CAN BE ANALYSED");
  check_survey(s);
  const ItemNumbers item_no(itemno);
  return analyse_from_tables(s, t, item_no, progress, on_data, false, nullptr, far);
}

Result analyse_permuted(const Settings& s, const RawData& d, const std::vector<float>& wt) {
  return analyse_data(s, d, wt, {}, {}, {}, true, nullptr);
}

}  // namespace analysis

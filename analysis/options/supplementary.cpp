// Supplementary items: SUPPLEMENTARY first last. Those items take no part in
// the optimisation (the other items are analysed as if they were not there);
// afterwards each gets the admissible quantification of its level that
// correlates best, in absolute value, with the solution's leading component
// score, and with it its correlations with the variables and its loadings.
//
// The leading component score of a sample is f = sum over v of u_v h~_v /
// sqrt(e_1), with h~_v the variable score h_v scaled to variance 1, u the
// leading unit eigenvector of V and e_1 its eigenvalue. With m_c the
// (weighted) mean of f over the samples of category c, the correlation of a
// quantification y (standardised over the observed samples) with f is
// proportional to sum over c of n_c y_c m_c, so the best one is:
//   nominal    the category means m_c, standardised;
//   ordinal    the monotone (non-decreasing) regression of m_c, weights the
//              frequencies, standardised; or, when it correlates better in
//              absolute value, the non-increasing one's negative (-(monotone
//              regression of -m)), i.e. the non-decreasing quantification
//              that correlates most negatively; EXTRA missing categories are
//              free as in the analysis;
//   numerical  the standardised values (the only admissible one).
//
// Result objects (written only with SUPPLEMENTARY):
//   NSUP  ISCL                number of supplementary items
//   SUPI  IARY NSUP           their item numbers
//   SUPB  IARY NSUP           their levels: 0 nominal, 1 ordinal, 2 numeric
//   SUPK  IARY NSUP           cumulative number of categories
//   SUPV  SARY max(1, SUPK(NSUP))  category values, item after item
//   SUPC  SARY (same)         weighted category frequencies
//   SUPS  SARY (same)         the quantifications
//   SUPR  SARY NSUP x NVAR    correlations with the variables
//   SUPX  SARY NSUP x NR      loadings: correlations with the component scores
#include <algorithm>
#include <cctype>
#include <cmath>

#include "analysis/analysis.h"
#include "analysis/model/linalg.h"
#include "layout/layout.h"
#include "store/store.h"

namespace analysis {

namespace {

std::string str(int64_t v) { return std::to_string(v); }

bool is_code(const Settings& s, int32_t j, float v) {
  const auto k = static_cast<size_t>(j - 1);
  if (k >= s.missing.size()) return false;
  const auto& m = s.missing[k];
  return std::binary_search(m.begin(), m.end(), v);
}

bool extra_treatment(const Settings& s, int32_t j) {
  const auto k = static_cast<size_t>(j - 1);
  return k < s.treatment.size() && s.treatment[k] == Treatment::Extra;
}

// A PASSIVE missing entry of item j.
bool passive(const Settings& s, int32_t j, float v) { return !extra_treatment(s, j) && is_code(s, j, v); }

// The monotone regression of y over its ordered categories (free ones,
// flagged in `free`, keep their values).
std::vector<double> ordered(const std::vector<double>& y, const std::vector<double>& w, const std::vector<char>& free) {
  std::vector<double> out = y;
  linalg::monotone_except(out, w, free);
  return out;
}

// sum over c of w_c a_c b_c.
double inner(const std::vector<double>& a, const std::vector<double>& b, const std::vector<double>& w) {
  double x = 0;
  for (size_t c = 0; c < a.size(); ++c) x += w[c] * a[c] * b[c];
  return x;
}

// The weighted correlation of two sample vectors.
double correlation(const std::vector<double>& a, const std::vector<double>& b, const std::vector<float>& wt,
                   double wn) {
  double ma = 0, mb = 0;
  for (size_t t = 0; t < a.size(); ++t) {
    ma += wt[t] * a[t];
    mb += wt[t] * b[t];
  }
  ma /= wn;
  mb /= wn;
  double ab = 0, aa = 0, bb = 0;
  for (size_t t = 0; t < a.size(); ++t) {
    const double x = a[t] - ma, y = b[t] - mb;
    ab += wt[t] * x * y;
    aa += wt[t] * x * x;
    bb += wt[t] * y * y;
  }
  if (!(aa > 0) || !(bb > 0)) return 0;
  return ab / std::sqrt(aa * bb);
}

}  // namespace

bool supplementary_command(Settings& s, const std::string& cmd, const std::vector<std::string>& w) {
  if (cmd != "SUPPLEMENTARY") return false;
  if (w.size() < 3) throw Error("SUPPLEMENTARY NEEDS 2 VALUES");
  if (w.size() > 3) throw Error("TOO MANY WORDS FOR SUPPLEMENTARY: " + w[3]);
  if (s.nitem < 1) throw Error("ITEMS MUST BE GIVEN BEFORE SUPPLEMENTARY");
  const int32_t first = integer_value(cmd, w[1]);
  const int32_t last = integer_value(cmd, w[2]);
  if (first < 1 || first > s.nitem)
    throw Error("BAD VALUE FOR SUPPLEMENTARY: ITEM " + w[1] + " IS OUTSIDE 1 TO " + str(s.nitem));
  if (last < first || last > s.nitem)
    throw Error("BAD VALUE FOR SUPPLEMENTARY: ITEM " + w[2] + " IS OUTSIDE " + w[1] + " TO " + str(s.nitem));
  s.supplementary.resize(static_cast<size_t>(s.nitem), 0);
  for (int32_t j = first; j <= last; ++j) s.supplementary[static_cast<size_t>(j - 1)] = 1;
  // The later command wins: a weight item named here is supplementary now.
  if (s.weight >= first && s.weight <= last) s.weight = 0;
  return true;
}

namespace {

// The variable scores h_v of every sample from the solution, each scaled to
// (weighted) variance 1: h~_v.
std::vector<std::vector<double>> variable_scores(const Settings& s, const RawData& d, const std::vector<float>& wt,
                                                 const Result& r) {
  const int32_t n = d.n, nv = r.nvar;
  const double wn = r.wn;
  std::vector<int32_t> members(static_cast<size_t>(nv), 0);
  for (int32_t j = 1; j <= r.nitem; ++j)
    if (r.idva[static_cast<size_t>(j - 1)] > 0) ++members[static_cast<size_t>(r.idva[static_cast<size_t>(j - 1)] - 1)];
  std::vector<std::vector<double>> h(static_cast<size_t>(nv), std::vector<double>(static_cast<size_t>(n), 0.0));
  for (int32_t j = 1; j <= r.nitem; ++j) {
    const int32_t v = r.idva[static_cast<size_t>(j - 1)];
    if (v < 1) continue;
    const double root = std::sqrt(static_cast<double>(members[static_cast<size_t>(v - 1)]));
    const int32_t lev = r.idvb[static_cast<size_t>(j - 1)];
    const int32_t first = j > 1 ? r.idi[static_cast<size_t>(j - 2)] : 0, last = r.idi[static_cast<size_t>(j - 1)];
    const int32_t k = r.idj[static_cast<size_t>(j - 1)];
    for (int32_t t = 0; t < n; ++t) {
      const float x = d.at(t + 1, j);
      if (passive(s, j, x)) continue;
      double q = 0;
      if (lev < 2) {
        const auto begin = r.val.begin() + first, end = r.val.begin() + last;
        const auto it = std::lower_bound(begin, end, x);
        if (it == end || !(*it == x)) continue;
        q = r.s[static_cast<size_t>(it - r.val.begin())];
      } else {
        const double mean = r.rmx[static_cast<size_t>(k - 1)], var = r.rsx[static_cast<size_t>(k - 1)];
        q = (static_cast<double>(x) - mean) / std::sqrt(var);
      }
      h[static_cast<size_t>(v - 1)][static_cast<size_t>(t)] += q / root;
    }
  }
  for (auto& hv : h) {
    double ss = 0;
    for (int32_t t = 0; t < n; ++t) ss += wt[static_cast<size_t>(t)] * hv[static_cast<size_t>(t)] * hv[static_cast<size_t>(t)];
    const double sd = std::sqrt(ss / wn);
    if (sd > 0)
      for (double& x : hv) x /= sd;
  }
  return h;
}

// The component scores of the first NR dimensions: f_k = sum over v of
// u_kv h~_v / sqrt(e_k), with u_k the k-th unit eigenvector of V.
std::vector<std::vector<double>> component_scores(const Result& r, const std::vector<std::vector<double>>& h,
                                                  int32_t n) {
  const int32_t nv = r.nvar;
  std::vector<double> e, vec;
  linalg::eigen(nv, r.v, e, vec);
  std::vector<std::vector<double>> f(static_cast<size_t>(r.nr), std::vector<double>(static_cast<size_t>(n), 0.0));
  for (int32_t k = 0; k < r.nr; ++k) {
    const double root = e[static_cast<size_t>(k)] > 0 ? std::sqrt(e[static_cast<size_t>(k)]) : 0.0;
    if (root == 0) continue;
    for (int32_t v = 0; v < nv; ++v) {
      const double u = vec[static_cast<size_t>(k) * static_cast<size_t>(nv) + static_cast<size_t>(v)] / root;
      for (int32_t t = 0; t < n; ++t)
        f[static_cast<size_t>(k)][static_cast<size_t>(t)] += u * h[static_cast<size_t>(v)][static_cast<size_t>(t)];
    }
  }
  return f;
}

// The score q of the numerical item j: its values standardised over the
// observed samples (mean and variance with divisor nobs, their weight).
void numerical_scores(const Settings& s, const RawData& d, const std::vector<float>& wt, int32_t j, double nobs,
                      Supplementary& sp, std::vector<double>& q) {
  const int32_t n = d.n;
  if (extra_treatment(s, j) && !s.missing[static_cast<size_t>(j - 1)].empty())
    throw Error("TREATMENT EXTRA IS NOT ALLOWED FOR NUMERICAL ITEM " + str(j) +
                ": GIVE IT TREATMENT PASSIVE OR MAKE IT NOMINAL OR ORDINAL");
  double mean = 0, ss = 0;
  for (int32_t t = 0; t < n; ++t)
    if (!passive(s, j, d.at(t + 1, j))) mean += wt[static_cast<size_t>(t)] * d.at(t + 1, j);
  mean /= nobs;
  for (int32_t t = 0; t < n; ++t) {
    if (passive(s, j, d.at(t + 1, j))) continue;
    const double x = d.at(t + 1, j) - mean;
    ss += wt[static_cast<size_t>(t)] * x * x;
  }
  const double var = ss / nobs;
  if (!(var > 0)) throw Error("NUMERICAL ITEM " + str(j) + " HAS NO VARIANCE");
  sp.mean = mean;
  sp.var = var;
  for (int32_t t = 0; t < n; ++t)
    if (!passive(s, j, d.at(t + 1, j))) q[static_cast<size_t>(t)] = (d.at(t + 1, j) - mean) / std::sqrt(var);
}

// The categories of the categorical item j (its distinct values less the
// PASSIVE missing codes, ascending), their weighted frequencies, EXTRA flags
// and sums of the leading score; cat gets each sample's category (-1 for a
// PASSIVE missing entry). Refuses an item of one category and a category
// that only samples of weight 0 hold.
std::vector<double> categories_and_sums(const Settings& s, const RawData& d, const std::vector<float>& wt, int32_t j,
                                    const std::vector<double>& lead, Supplementary& sp, std::vector<int32_t>& cat) {
  const int32_t n = d.n;
  std::vector<float> vals;
  for (int32_t t = 0; t < n; ++t)
    if (!passive(s, j, d.at(t + 1, j))) vals.push_back(d.at(t + 1, j));
  std::sort(vals.begin(), vals.end());
  vals.erase(std::unique(vals.begin(), vals.end()), vals.end());
  if (vals.size() < 2) {
    int32_t missing = 0;
    for (int32_t t = 0; t < n; ++t) missing += passive(s, j, d.at(t + 1, j)) ? 1 : 0;
    if (missing == 0)
      throw Error("ITEM " + str(j) + " HAS ONE CATEGORY ONLY (EVERY VALUE IS " + std::to_string(vals.front()) + ")");
    throw Error("ITEM " + str(j) + " HAS ONE CATEGORY ONLY: EVERY VALUE IS " + std::to_string(vals.front()) +
                " EXCEPT IN " + str(missing) + (missing == 1 ? " SAMPLE" : " SAMPLES") +
                " THAT HOLD A MISSING CODE; GIVE TREATMENT " + str(j) + " " + str(j) +
                " EXTRA TO MAKE THE CODES A CATEGORY, OR REMOVE THE ITEM FROM THE DATA FILE");
  }
  const size_t k = vals.size();
  sp.val = vals;
  sp.freq.assign(k, 0.0);
  sp.extra.assign(k, 0);
  std::vector<double> sum(k, 0.0);
  cat.assign(static_cast<size_t>(n), -1);
  for (int32_t t = 0; t < n; ++t) {
    const float x = d.at(t + 1, j);
    if (passive(s, j, x)) continue;
    const auto c = static_cast<size_t>(std::lower_bound(vals.begin(), vals.end(), x) - vals.begin());
    cat[static_cast<size_t>(t)] = static_cast<int32_t>(c);
    sp.freq[c] += wt[static_cast<size_t>(t)];
    sum[c] += wt[static_cast<size_t>(t)] * lead[static_cast<size_t>(t)];
  }
  for (size_t c = 0; c < k; ++c) {
    if (!(sp.freq[c] > 0))
      throw Error("ITEM " + str(j) + " HAS CATEGORY " + std::to_string(vals[c]) +
                  " ONLY IN SAMPLES OF WEIGHT 0: GIVE ONE OF THEM A WEIGHT ABOVE 0 OR RECODE THE VALUE");
    sp.extra[c] = extra_treatment(s, j) && is_code(s, j, vals[c]) ? 1 : 0;
  }
  return sum;
}

// The supplementary quantification of a categorical item from the sums of
// the leading score over its categories: the category means m_c, centred
// over the observed samples, made admissible for the item's level (for an
// ordinal item the larger in norm of the non-decreasing regression of m and
// the negative of that of -m), standardised; the values as numbers when the
// leading score has the same mean in every category.
std::vector<double> best_quantification(const Supplementary& sp, const std::vector<double>& sum, double nobs) {
  const size_t k = sum.size();
  std::vector<double> m(k);
  double mbar = 0;
  for (size_t c = 0; c < k; ++c) {
    m[c] = sum[c] / sp.freq[c];
    mbar += sum[c];
  }
  mbar /= nobs;
  for (double& x : m) x -= mbar;
  std::vector<double> y = m;
  if (sp.level == Level::Ordinal) {
    std::vector<double> a = ordered(m, sp.freq, sp.extra), neg(k);
    for (size_t c = 0; c < k; ++c) neg[c] = -m[c];
    std::vector<double> b = ordered(neg, sp.freq, sp.extra);
    for (double& x : b) x = -x;
    // Both are centred; their correlations with f are proportional to
    // inner(., m) / norm(.), which for a projection is its norm.
    const double na = std::sqrt(inner(a, a, sp.freq)), nb = std::sqrt(inner(b, b, sp.freq));
    y = na >= nb ? a : b;
  }
  if (!linalg::standardise(y, sp.freq, nobs)) {
    // The leading score has the same mean in every category: no
    // quantification correlates with it; the values as numbers stand.
    y.assign(sp.val.begin(), sp.val.end());
    linalg::standardise(y, sp.freq, nobs);
  }
  return y;
}

// Supplementary item j: its quantification, score q, and with q its
// correlations with the variable scores and its loadings, the correlations
// with the component scores.
Supplementary quantify_item(const Settings& s, const RawData& d, const std::vector<float>& wt, const Result& r,
                            const std::vector<std::vector<double>>& h, const std::vector<std::vector<double>>& f,
                            int32_t j) {
  const int32_t n = d.n, nv = r.nvar;
  const double wn = r.wn;
  Supplementary sp;
  sp.item = j;
  sp.level = s.level[static_cast<size_t>(j - 1)];
  std::vector<double> q(static_cast<size_t>(n), 0.0);
  double nobs = 0;
  for (int32_t t = 0; t < n; ++t) {
    if (passive(s, j, d.at(t + 1, j))) continue;
    nobs += wt[static_cast<size_t>(t)];
  }
  for (int32_t t = 0; t < n; ++t) sp.nmiss += is_code(s, j, d.at(t + 1, j)) ? 1 : 0;
  if (!(nobs > 0)) throw Error("SUPPLEMENTARY ITEM " + str(j) + " HAS NO OBSERVED VALUE OF A WEIGHT ABOVE 0");
  if (sp.level == Level::Numeric) {
    numerical_scores(s, d, wt, j, nobs, sp, q);
  } else {
    std::vector<int32_t> cat;
    const std::vector<double> sum = categories_and_sums(s, d, wt, j, f[0], sp, cat);
    const std::vector<double> y = best_quantification(sp, sum, nobs);
    sp.s = y;
    for (int32_t t = 0; t < n; ++t)
      if (cat[static_cast<size_t>(t)] >= 0) q[static_cast<size_t>(t)] = y[static_cast<size_t>(cat[static_cast<size_t>(t)])];
  }
  for (int32_t v = 0; v < nv; ++v) sp.corr.push_back(correlation(q, h[static_cast<size_t>(v)], wt, wn));
  for (int32_t k = 0; k < r.nr; ++k) sp.load.push_back(correlation(q, f[static_cast<size_t>(k)], wt, wn));
  return sp;
}

}  // namespace

void quantify_supplementary(const Settings& s, const RawData& d, const std::vector<float>& wt, Result& r) {
  r.sup.clear();
  std::vector<int32_t> items;
  for (int32_t j = 1; j <= s.nitem; ++j)
    if (static_cast<size_t>(j - 1) < s.supplementary.size() && s.supplementary[static_cast<size_t>(j - 1)])
      items.push_back(j);
  if (items.empty()) return;
  const std::vector<std::vector<double>> h = variable_scores(s, d, wt, r);
  const std::vector<std::vector<double>> f = component_scores(r, h, d.n);
  for (int32_t j : items) {
    Supplementary sp = quantify_item(s, d, wt, r, h, f, j);
    // The item tables of the result: its missing codes and treatment.
    const auto jj = static_cast<size_t>(j - 1);
    if (jj < s.missing.size() && !s.missing[jj].empty()) {
      r.mist[jj] = extra_treatment(s, j) ? 2 : 1;
      r.nmiss[jj] = sp.nmiss;
    }
    r.sup.push_back(std::move(sp));
  }
}

int64_t supplementary_words_for(int64_t ns, int64_t ncat, int32_t nvar, int32_t nr) {
  // NSUP (a scalar of 5 words), three integer arrays of NSUP, three real
  // arrays of the categories (one at least), SUPR and SUPX.
  return 5 + 3 * (5 + ns) + 3 * (5 + std::max<int64_t>(ncat, 1)) + (5 + ns * nvar) + (5 + ns * nr);
}

int64_t supplementary_words_before(const Settings& s, const RawData& d, int32_t nvar, int32_t nr) {
  int64_t ns = 0, ncat = 0;
  bool labelled = false;  // a label names one of their categories: SUPL
  std::vector<float> vals;
  for (int32_t j = 1; j <= s.nitem; ++j) {
    if (static_cast<size_t>(j - 1) >= s.supplementary.size() || !s.supplementary[static_cast<size_t>(j - 1)] ||
        j == s.weight)
      continue;
    ++ns;
    if (s.level[static_cast<size_t>(j - 1)] == Level::Numeric) continue;
    // Its categories as quantify_supplementary finds them: the distinct
    // values that are no PASSIVE missing code.
    vals.clear();
    for (int32_t t = 0; t < d.n; ++t)
      if (!passive(s, j, d.at(t + 1, j))) vals.push_back(d.at(t + 1, j));
    std::sort(vals.begin(), vals.end());
    vals.erase(std::unique(vals.begin(), vals.end()), vals.end());
    ncat += static_cast<int64_t>(vals.size());
    for (const Label& l : s.labels)
      labelled = labelled || (l.item == j && std::binary_search(vals.begin(), vals.end(), l.code));
  }
  if (ns == 0) return 0;
  return supplementary_words_for(ns, ncat, nvar, nr) + (labelled ? 5 + 6 * std::max<int64_t>(ncat, 1) : 0);
}

int64_t supplementary_words(const Result& r) {
  if (r.sup.empty()) return 0;
  const int64_t ns = static_cast<int64_t>(r.sup.size());
  int64_t ncat = 0;
  for (const Supplementary& sp : r.sup) ncat += static_cast<int64_t>(sp.val.size());
  ncat = std::max<int64_t>(ncat, 1);
  return supplementary_words_for(ns, ncat, r.nvar, r.nr);
}

void store_supplementary(const Result& r) {
  if (r.sup.empty()) return;
  const auto ns = static_cast<int32_t>(r.sup.size());
  const auto ints = [](std::string_view name, const std::vector<int32_t>& v) {
    int32_t adr = 0;
    store::mxalia(name, static_cast<int32_t>(v.size()), adr);
    if (adr == 0) throw Error("CANNOT STORE OBJECT " + std::string(name) + " IN THE WORK AREA");
    const store::IntView view = store::int_view(adr, static_cast<int32_t>(v.size()));
    for (size_t i = 0; i < v.size(); ++i) view.set(static_cast<int32_t>(i + 1), v[i]);
  };
  const auto reals = [](std::string_view name, const std::vector<double>& v) {
    int32_t adr = 0;
    store::mxalsa(name, static_cast<int32_t>(v.size()), adr);
    if (adr == 0) throw Error("CANNOT STORE OBJECT " + std::string(name) + " IN THE WORK AREA");
    const store::RealView view = store::real_view(adr, static_cast<int32_t>(v.size()));
    for (size_t i = 0; i < v.size(); ++i) view.set(static_cast<int32_t>(i + 1), static_cast<float>(v[i]));
  };
  store::mxalis("NSUP", ns);
  if (!store::object_info("NSUP").found) throw Error("CANNOT STORE OBJECT NSUP IN THE WORK AREA");
  std::vector<int32_t> item, level, cum;
  std::vector<double> val, freq, s, corr(static_cast<size_t>(ns) * static_cast<size_t>(r.nvar)),
      load(static_cast<size_t>(ns) * static_cast<size_t>(r.nr));
  for (int32_t i = 0; i < ns; ++i) {
    const Supplementary& sp = r.sup[static_cast<size_t>(i)];
    item.push_back(sp.item);
    level.push_back(static_cast<int32_t>(sp.level));
    val.insert(val.end(), sp.val.begin(), sp.val.end());
    freq.insert(freq.end(), sp.freq.begin(), sp.freq.end());
    s.insert(s.end(), sp.s.begin(), sp.s.end());
    cum.push_back(static_cast<int32_t>(val.size()));
    // Column-major, leading dimension NSUP: row i is the item.
    for (int32_t v = 0; v < r.nvar; ++v)
      corr[static_cast<size_t>(v) * static_cast<size_t>(ns) + static_cast<size_t>(i)] = sp.corr[static_cast<size_t>(v)];
    for (int32_t k = 0; k < r.nr; ++k)
      load[static_cast<size_t>(k) * static_cast<size_t>(ns) + static_cast<size_t>(i)] = sp.load[static_cast<size_t>(k)];
  }
  if (val.empty()) {
    val.push_back(0);
    freq.push_back(0);
    s.push_back(0);
  }
  ints("SUPI", item);
  ints("SUPB", level);
  ints("SUPK", cum);
  reals("SUPV", val);
  reals("SUPC", freq);
  reals("SUPS", s);
  reals("SUPR", corr);
  reals("SUPX", load);
}

void write_supplementary_summary(int unit, const Settings& s, const Result& r) {
  if (r.sup.empty()) return;
  static const layout::Format kHead("(1H ,'SUPPLEMENTARY ITEM',I6,2X,A8,'CORRELATION WITH COMPONENT 1',F10.5)");
  for (const Supplementary& sp : r.sup) {
    const char* level = sp.level == Level::Nominal ? "NOMINAL " : sp.level == Level::Ordinal ? "ORDINAL " : "NUMERIC ";
    layout::write(unit, kHead, {layout::I(sp.item), layout::A(level), layout::D(sp.load.empty() ? 0.0 : sp.load[0])});
    // Its labels are saved with its categories (SUPL): one that names none
    // of them is noted, as for the items of the analysis.
    for (const Label& l : s.labels)
      if (l.item == sp.item && std::find(sp.val.begin(), sp.val.end(), l.code) == sp.val.end())
        write_label_note(unit, s, l);
  }
}

}  // namespace analysis

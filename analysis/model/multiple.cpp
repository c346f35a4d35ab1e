// Multiple nominal items: an item of LEVEL MULTIPLE enters the analysis as
// p = min(NR, categories - 1) copies, each a nominal item and a variable of
// its own, whose quantifications are kept centred, of unit variance and
// orthogonal to each other in the item's weighted category metric. Under
// MTV the criterion then depends on each item only through the space its
// copies span, and its optimum is that of the homogeneity analysis of the
// same items (docs/analysis.md derives it).
//
// The copies stand in the item's place (party becomes party:1, party:2);
// ICOL, an integer array of NITEM, tells which data column each item of the
// result file reads.
#include "analysis/model/multiple.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "analysis/model/linalg.h"

namespace analysis {

namespace multiple {

std::vector<std::vector<int32_t>> siblings(const Settings& s) {
  std::vector<std::vector<int32_t>> sib(static_cast<size_t>(std::max(s.nitem, 0)));
  if (s.column.size() != static_cast<size_t>(s.nitem)) return sib;
  for (int32_t a = 0; a < s.nitem; ++a) {
    if (s.level[static_cast<size_t>(a)] != Level::Multiple) continue;
    for (int32_t b = 0; b < s.nitem; ++b)
      if (b != a && s.level[static_cast<size_t>(b)] == Level::Multiple &&
          s.column[static_cast<size_t>(b)] == s.column[static_cast<size_t>(a)])
        sib[static_cast<size_t>(a)].push_back(b);
  }
  return sib;
}

void orthogonalise(std::vector<double>& y, const std::vector<double>& w, double total,
                   const std::vector<const double*>& others) {
  const size_t k = y.size();
  double mean = 0;
  for (size_t c = 0; c < k; ++c) mean += w[c] * y[c];
  mean /= total;
  for (double& x : y) x -= mean;
  // Twice over: the second pass takes away what rounding left of the first.
  for (int pass = 0; pass < 2; ++pass) {
    for (const double* o : others) {
      double dot = 0, norm = 0;
      for (size_t c = 0; c < k; ++c) {
        dot += w[c] * y[c] * o[c];
        norm += w[c] * o[c] * o[c];
      }
      if (!(norm > 0)) continue;
      const double coef = dot / norm;
      for (size_t c = 0; c < k; ++c) y[c] -= coef * o[c];
    }
  }
}

bool start_values(const std::vector<std::vector<int32_t>>& sib, const std::vector<int32_t>& first,
                  const std::vector<int32_t>& kcat, const std::vector<double>& freq, const std::vector<double>& nobs,
                  std::vector<double>& y) {
  for (size_t a = 0; a < sib.size(); ++a) {
    // The copy's place among the copies of its item (1 for the first).
    const auto& s = sib[a];
    const auto before = static_cast<int32_t>(std::count_if(s.begin(), s.end(), [&](int32_t b) { return b < static_cast<int32_t>(a); }));
    if (before == 0) continue;
    const auto f = static_cast<size_t>(first[a]);
    const auto k = static_cast<size_t>(kcat[a]);
    std::vector<double> w(freq.begin() + static_cast<std::ptrdiff_t>(f), freq.begin() + static_cast<std::ptrdiff_t>(f + k));
    std::vector<double> q(k);
    for (size_t c = 0; c < k; ++c) q[c] = std::pow(y[f + c], before + 1);
    std::vector<const double*> earlier;
    for (int32_t b : s)
      if (b < static_cast<int32_t>(a)) earlier.push_back(y.data() + first[static_cast<size_t>(b)]);
    orthogonalise(q, w, nobs[a], earlier);
    if (!linalg::standardise(q, w, nobs[a])) return false;
    std::copy(q.begin(), q.end(), y.begin() + static_cast<std::ptrdiff_t>(f));
  }
  return true;
}

}  // namespace multiple

namespace {

std::string str(int64_t v) { return std::to_string(v); }

// The categories item j (0-based) will have: its distinct values less its
// PASSIVE missing codes.
int32_t category_count(const Settings& s, const RawData& d, int32_t j) {
  const auto k = static_cast<size_t>(j);
  const bool passive = k >= s.treatment.size() || s.treatment[k] == Treatment::Passive;
  std::vector<float> values;
  values.reserve(static_cast<size_t>(d.n));
  for (int32_t t = 1; t <= d.n; ++t) values.push_back(d.at(t, j + 1));
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  if (passive && k < s.missing.size())
    std::erase_if(values, [&](float v) {
      return std::find(s.missing[k].begin(), s.missing[k].end(), v) != s.missing[k].end();
    });
  return static_cast<int32_t>(values.size());
}

// Each element of a per-item vector (held for every item, else left as it
// is) repeated as often as its item has copies.
template <class T>
void spread(std::vector<T>& v, const std::vector<int32_t>& copies) {
  if (v.size() != copies.size()) return;
  std::vector<T> out;
  for (size_t j = 0; j < v.size(); ++j)
    for (int32_t c = 0; c < copies[j]; ++c) out.push_back(v[j]);
  v = std::move(out);
}

}  // namespace

void expand_multiple(Settings& s, RawData& d) {
  const auto ni = static_cast<size_t>(s.nitem);
  if (std::none_of(s.level.begin(), s.level.end(), [](Level l) { return l == Level::Multiple; })) return;
  check_settings(s);  // variables numbered 1..NVAR, one level and variable per item
  std::vector<int32_t> vcount(ni + 1, 0);
  for (int32_t v : s.variable)
    if (v >= 1 && static_cast<size_t>(v) <= ni) ++vcount[static_cast<size_t>(v)];
  for (int32_t j = 1; j <= s.nitem; ++j) {
    const auto k = static_cast<size_t>(j - 1);
    if (s.level[k] != Level::Multiple) continue;
    const std::string item = "ITEM " + str(j);
    if (s.criterion == Criterion::Mgv)
      throw Error(item + " IS MULTIPLE, WHICH NEEDS CRITERION MTV: MGV TAKES EVERY EIGENVALUE OF V, NOT THE NR "
                         "LEADING ONES THE COPIES ARE MADE FOR; GIVE CRITERION MTV OR ANOTHER LEVEL");
    if (j == s.weight)
      throw Error(item + " IS THE WEIGHT ITEM AND CANNOT BE MULTIPLE: GIVE IT ANOTHER LEVEL");
    if (k < s.supplementary.size() && s.supplementary[k])
      throw Error(item + " IS SUPPLEMENTARY AND CANNOT BE MULTIPLE: GIVE IT ANOTHER LEVEL");
    const int32_t v = s.variable[k];
    if (v >= 1 && static_cast<size_t>(v) <= ni && vcount[static_cast<size_t>(v)] > 1)
      throw Error(item + " IS MULTIPLE AND SHARES VARIABLE " + str(v) +
                  " WITH OTHER ITEMS: EACH COPY OF A MULTIPLE ITEM IS A VARIABLE OF ITS OWN; GIVE THE ITEM A "
                  "VARIABLE OF ITS OWN OR ANOTHER LEVEL");
    if (s.boot_b > 0 || s.perm_b > 0)
      throw Error(item + " IS MULTIPLE, AND " + std::string(s.boot_b > 0 ? "BOOTSTRAP" : "PERMUTE") +
                  " DOES NOT TAKE MULTIPLE ITEMS: LEAVE IT OUT OR GIVE THE ITEM ANOTHER LEVEL");
  }
  if (d.nitem != s.nitem) throw Error("THE DATA HOLD " + str(d.nitem) + " ITEMS, ITEMS SAYS " + str(s.nitem));

  // The copies of each item, and where each item's first copy stands.
  std::vector<int32_t> copies(ni, 1), at(ni, 0);
  int32_t total = 0;
  for (size_t k = 0; k < ni; ++k) {
    if (s.level[k] == Level::Multiple)
      copies[k] = std::max(1, std::min(s.nr, category_count(s, d, static_cast<int32_t>(k)) - 1));
    at[k] = total;
    total += copies[k];
  }
  // Variables: an item's variable gives its copies consecutive numbers.
  int32_t nvar = 0;
  for (int32_t v : s.variable) nvar = std::max(nvar, v);
  std::vector<int32_t> vfirst(static_cast<size_t>(nvar) + 1, 0), vsize(static_cast<size_t>(nvar) + 1, 1);
  // A MULTIPLE item is its variable's only item (refused above otherwise).
  for (size_t k = 0; k < ni; ++k)
    if (s.level[k] == Level::Multiple) vsize[static_cast<size_t>(s.variable[k])] = copies[k];
  for (int32_t v = 1, next = 1; v <= nvar; ++v) {
    vfirst[static_cast<size_t>(v)] = next;
    next += vsize[static_cast<size_t>(v)];
  }
  std::vector<int32_t> variable, column;
  std::vector<std::string> names;
  for (size_t k = 0; k < ni; ++k) {
    const std::string base = item_name(s, static_cast<int32_t>(k) + 1);
    for (int32_t c = 0; c < copies[k]; ++c) {
      variable.push_back(vfirst[static_cast<size_t>(s.variable[k])] + c);
      column.push_back(static_cast<int32_t>(k) + 1);
      if (s.level[k] != Level::Multiple) {
        names.push_back(base);
        continue;
      }
      // The longest name kept is 64 characters: the suffix stays whole.
      const std::string suffix = ":" + str(c + 1);
      names.push_back(base.substr(0, std::min<size_t>(base.size(), 64 - suffix.size())) + suffix);
    }
  }
  std::vector<Label> labels;
  for (const Label& l : s.labels) {
    const auto k = static_cast<size_t>(l.item - 1);
    if (k >= ni) {
      labels.push_back(l);
      continue;
    }
    for (int32_t c = 0; c < copies[k]; ++c) {
      labels.push_back(l);
      labels.back().item = at[k] + c + 1;
    }
  }

  RawData out;
  out.n = d.n;
  out.nitem = total;
  out.values.reserve(static_cast<size_t>(d.n) * static_cast<size_t>(total));
  for (int32_t t = 1; t <= d.n; ++t)
    for (size_t k = 0; k < ni; ++k)
      for (int32_t c = 0; c < copies[k]; ++c) out.values.push_back(d.at(t, static_cast<int32_t>(k) + 1));
  d = std::move(out);

  spread(s.level, copies);
  spread(s.missing, copies);
  spread(s.treatment, copies);
  spread(s.header_names, copies);
  spread(s.missing_ranges, copies);
  spread(s.level_given, copies);
  spread(s.item_labels, copies);
  spread(s.supplementary, copies);
  spread(s.csv.items, copies);
  spread(s.csv.missing, copies);
  spread(s.csv.order, copies);
  spread(s.csv_data.columns, copies);
  spread(s.csv_data.texts, copies);
  spread(s.csv_data.code, copies);
  spread(s.csv_data.cells, copies);
  spread(s.csv_data.missing, copies);
  if (s.weight > 0 && static_cast<size_t>(s.weight) <= ni) s.weight = at[static_cast<size_t>(s.weight - 1)] + 1;
  s.variable = std::move(variable);
  s.column = std::move(column);
  s.names = std::move(names);
  s.used_names = true;
  s.labels = std::move(labels);
  s.nitem = total;
}

int64_t multiple_words(const Settings& s) { return s.column.empty() ? 0 : 5 + static_cast<int64_t>(s.column.size()); }

void store_multiple(const Settings& s) {
  if (!s.column.empty()) store_ints("ICOL", s.column);
}

}  // namespace analysis

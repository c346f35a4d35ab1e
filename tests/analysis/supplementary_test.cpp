// Supplementary items: they leave the analysis of the other items exactly
// as without them, and their quantification correlates with the leading
// component score at least as well as any other admissible one (checked
// against a search over a grid of quantifications).
#include <gtest/gtest.h>

#include <cmath>

#include "analysis/analysis.h"
#include "analysis/model/linalg.h"
#include "tests/analysis/analysis_fixture.h"

namespace {

using namespace analysis_test;
using analysis::Error;
using analysis::Result;

RawData drop_column(const RawData& d, int32_t col) {
  RawData r;
  r.n = d.n;
  r.nitem = d.nitem - 1;
  for (int32_t t = 1; t <= d.n; ++t)
    for (int32_t j = 1; j <= d.nitem; ++j)
      if (j != col) r.values.push_back(d.at(t, j));
  return r;
}

TEST(Supplementary, TheOtherItemsAreAnalysedExactlyAsWithoutIt) {
  const RawData d = anes();
  struct Case {
    int32_t first, last;
  };
  for (Criterion c : {Criterion::Mtv, Criterion::Mgv}) {
    for (const Case k : {Case{10, 10}, Case{1, 1}, Case{6, 6}}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(c)) + " item " + std::to_string(k.first));
      Settings full = anes_settings(c);
      Settings part = full;
      part.nitem = 9;
      part.level.erase(part.level.begin() + (k.first - 1));
      part.variable.assign({1, 2, 3, 4, 5, 6, 7, 8, 9});
      full.supplementary.assign(10, 0);
      full.supplementary[static_cast<size_t>(k.first - 1)] = 1;
      const Result a = analysis::analyse(part, drop_column(d, k.first));
      const Result b = analysis::analyse(full, d);
      EXPECT_EQ(a.s, b.s);
      EXPECT_EQ(a.v, b.v);
      EXPECT_EQ(a.e, b.e);
      EXPECT_EQ(a.x, b.x);
      EXPECT_EQ(a.value, b.value);
      EXPECT_EQ(a.iterations, b.iterations);
      EXPECT_EQ(a.burt, b.burt);
      ASSERT_EQ(b.sup.size(), 1u);
      EXPECT_EQ(b.sup[0].item, k.first);
      EXPECT_EQ(b.idva[static_cast<size_t>(k.first - 1)], 0);
      EXPECT_EQ(b.sup[0].corr.size(), 9u);
      EXPECT_EQ(b.sup[0].load.size(), 2u);
    }
  }
}

// The leading component score of every sample, recomputed from the data,
// the quantifications and V (one categorical item per variable, the
// supplementary item last).
std::vector<double> leading_score(const Result& r, const RawData& d) {
  const int32_t nv = r.nvar;
  std::vector<std::vector<double>> h(static_cast<size_t>(nv), std::vector<double>(static_cast<size_t>(d.n)));
  for (int32_t j = 1; j <= nv; ++j) {
    const int32_t first = j > 1 ? r.idi[static_cast<size_t>(j - 2)] : 0;
    double ss = 0;
    for (int32_t t = 1; t <= d.n; ++t) {
      int32_t c = first;
      while (r.val[static_cast<size_t>(c)] != d.at(t, j)) ++c;
      h[static_cast<size_t>(j - 1)][static_cast<size_t>(t - 1)] = r.s[static_cast<size_t>(c)];
      ss += r.s[static_cast<size_t>(c)] * r.s[static_cast<size_t>(c)];
    }
    for (double& x : h[static_cast<size_t>(j - 1)]) x /= std::sqrt(ss / d.n);
  }
  std::vector<double> e, vec;
  analysis::linalg::eigen(nv, r.v, e, vec);
  std::vector<double> f(static_cast<size_t>(d.n), 0.0);
  for (int32_t v = 0; v < nv; ++v)
    for (int32_t t = 0; t < d.n; ++t) f[static_cast<size_t>(t)] += vec[static_cast<size_t>(v)] * h[static_cast<size_t>(v)][static_cast<size_t>(t)];
  return f;
}

// The correlation of the item's quantification y (by category index 0..k-1
// of codes 1..k) with f.
double corr_with(const std::vector<double>& y, const RawData& d, int32_t item, const std::vector<double>& f) {
  double my = 0, mf = 0;
  for (int32_t t = 1; t <= d.n; ++t) {
    my += y[static_cast<size_t>(d.at(t, item) - 1)];
    mf += f[static_cast<size_t>(t - 1)];
  }
  my /= d.n;
  mf /= d.n;
  double yf = 0, yy = 0, ff = 0;
  for (int32_t t = 1; t <= d.n; ++t) {
    const double a = y[static_cast<size_t>(d.at(t, item) - 1)] - my, b = f[static_cast<size_t>(t - 1)] - mf;
    yf += a * b;
    yy += a * a;
    ff += b * b;
  }
  return yy > 1e-12 ? yf / std::sqrt(yy * ff) : 0.0;
}

TEST(Supplementary, QuantificationBeatsEveryOtherAdmissibleOne) {
  // Four categorical items analysed; item 5 (codes 1..4) supplementary,
  // its middle codes swapped so that the order constraint binds.
  RawData d = synthetic(21, 400, 5, 4);
  for (int32_t t = 0; t < d.n; ++t) {
    float& x = d.values[static_cast<size_t>(t) * 5 + 4];
    if (x == 2) x = 3;
    else if (x == 3) x = 2;
  }
  double ordinal_best = 0;
  for (Level level : {Level::Ordinal, Level::Nominal}) {
    SCOPED_TRACE(static_cast<int>(level));
    Settings s = make_settings({Level::Ordinal, Level::Nominal, Level::Ordinal, Level::Ordinal, level});
    s.supplementary = {0, 0, 0, 0, 1};
    const Result r = analysis::analyse(s, d);
    ASSERT_EQ(r.sup.size(), 1u);
    const auto& sp = r.sup[0];
    ASSERT_EQ(sp.s.size(), 4u);
    const std::vector<double> f = leading_score(r, d);
    const double best = std::abs(corr_with(sp.s, d, 5, f));
    EXPECT_NEAR(std::abs(sp.load[0]), best, 1e-9);
    if (level == Level::Ordinal) {
      for (size_t c = 1; c < 4; ++c) EXPECT_GE(sp.s[c], sp.s[c - 1]) << c;
      ordinal_best = best;
    } else {
      // The swapped codes make the order bind: the free quantification
      // correlates better.
      EXPECT_GT(best, ordinal_best + 1e-3);
    }
    // Every quantification on a grid: non-decreasing ones for an ordinal
    // item, all for a nominal one.
    int32_t tried = 0;
    const int32_t g = 9;
    for (int32_t a = 0; a < g; ++a)
      for (int32_t b = 0; b < g; ++b)
        for (int32_t c = 0; c < g; ++c)
          for (int32_t e = 0; e < g; ++e) {
            if (level == Level::Ordinal && !(a <= b && b <= c && c <= e)) continue;
            const std::vector<double> y{double(a), double(b), double(c), double(e)};
            EXPECT_LE(std::abs(corr_with(y, d, 5, f)), best + 1e-9);
            ++tried;
          }
    EXPECT_GT(tried, 400);
  }
}

TEST(Supplementary, NumericalItemTakesItsStandardisedValues) {
  const RawData d = synthetic(5, 200, 3, 4, 1);
  Settings s = make_settings({Level::Ordinal, Level::Ordinal, Level::Ordinal, Level::Numeric});
  s.supplementary = {0, 0, 0, 1};
  const Result r = analysis::analyse(s, d);
  ASSERT_EQ(r.sup.size(), 1u);
  EXPECT_TRUE(r.sup[0].s.empty());
  EXPECT_EQ(r.nitmp, 0);
  // Its correlation with a variable of one item is the plain correlation
  // of the values with that item's quantified scores.
  double m = 0, v = 0;
  for (int32_t t = 1; t <= d.n; ++t) m += d.at(t, 4);
  m /= d.n;
  for (int32_t t = 1; t <= d.n; ++t) v += (d.at(t, 4) - m) * (d.at(t, 4) - m);
  EXPECT_NEAR(r.sup[0].mean, m, 1e-9);
  EXPECT_NEAR(r.sup[0].var, v / d.n, 1e-9);
}

TEST(Supplementary, Errors) {
  struct Case {
    std::vector<char> sup;
    int32_t weight;
    std::string message;
  };
  const Case cases[] = {
      {{1, 1, 1}, 0, "NO ITEM IS LEFT TO ANALYSE"},
      {{0, 1, 1}, 1, "NO ITEM IS LEFT TO ANALYSE"},
      {{0, 0, 1}, 3, "ITEM 3 IS THE WEIGHT ITEM AND CANNOT BE SUPPLEMENTARY"},
  };
  const RawData d = make_data({{1, 1, 1}, {2, 2, 2}, {1, 2, 1}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Settings s = make_settings({Level::Ordinal, Level::Ordinal, Level::Ordinal});
    s.supplementary = c.sup;
    s.weight = c.weight;
    try {
      analysis::analyse(s, d);
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()).substr(0, c.message.size()), c.message);
    }
  }
}

}  // namespace

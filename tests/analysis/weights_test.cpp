// Case weights: the weight item takes no part in the analysis, a weight of
// 1 changes nothing, an integer weight counts a sample that many times, and
// bad weights are refused naming the record.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "analysis/analysis.h"
#include "layout/layout.h"
#include "store/store.h"
#include "tests/analysis/analysis_fixture.h"
#include "tests/analysis/script_fixture.h"

namespace {

using namespace analysis_test;
using analysis::Error;
using analysis::Result;
namespace fs = std::filesystem;

// The data with a weight column inserted before item `at` (1-based; one
// past the last item appends it).
RawData with_weight_column(const RawData& d, int32_t at, const std::vector<float>& w) {
  RawData r;
  r.n = d.n;
  r.nitem = d.nitem + 1;
  for (int32_t t = 1; t <= d.n; ++t)
    for (int32_t j = 1; j <= r.nitem; ++j) {
      if (j == at) r.values.push_back(w[static_cast<size_t>(t - 1)]);
      else r.values.push_back(d.at(t, j < at ? j : j - 1));
    }
  return r;
}

// The settings with the weight item inserted at `at`; the weight item's own
// variable number is given as `wvar` (its level is ignored).
Settings with_weight_item(const Settings& s, int32_t at, int32_t wvar) {
  Settings r = s;
  r.nitem = s.nitem + 1;
  r.level.insert(r.level.begin() + (at - 1), Level::Numeric);
  r.variable.clear();
  for (int32_t j = 1; j <= r.nitem; ++j) r.variable.push_back(j == at ? wvar : s.variable[j < at ? j - 1 : j - 2]);
  r.weight = at;
  return r;
}

TEST(Weight, WeightsOfOneChangeNothingWhereverTheWeightItemStands) {
  const RawData d = anes();
  struct Case {
    int32_t at;    // position of the weight item
    int32_t wvar;  // its variable number in the script
  };
  // Appended with a variable of its own; first, its number closed up
  // (items 2..11 are variables 2..11 in the script, 1..10 analysed); in the
  // middle sharing a variable number with another item (nothing to close).
  const Case cases[] = {{11, 11}, {1, 1}, {6, 5}};
  for (Criterion c : {Criterion::Mtv, Criterion::Mgv}) {
    const Settings plain = anes_settings(c);
    const Result a = analysis::analyse(plain, d);
    for (const Case& k : cases) {
      SCOPED_TRACE(std::to_string(static_cast<int>(c)) + " at " + std::to_string(k.at));
      Settings s = with_weight_item(plain, k.at, k.wvar);
      if (k.at == 1)
        for (int32_t j = 2; j <= 11; ++j) s.variable[static_cast<size_t>(j - 1)] = j;
      const Result b = analysis::analyse(s, with_weight_column(d, k.at, std::vector<float>(944, 1.0f)));
      expect_same_analysis(a, b);
      EXPECT_EQ(b.nitem, 11);
      EXPECT_EQ(b.weight_item, k.at);
      EXPECT_EQ(b.wn, 944.0);
      // The weight item: no variable, numeric level, no categories, not
      // among the numerical items; the other items keep their tables.
      const auto w = static_cast<size_t>(k.at - 1);
      EXPECT_EQ(b.idva[w], 0);
      EXPECT_EQ(b.idvb[w], 2);
      EXPECT_EQ(b.idj[w], 0);
      EXPECT_EQ(b.idi[w], k.at == 1 ? 0 : b.idi[w - 1]);
      std::vector<int32_t> idva = b.idva, idvb = b.idvb, idi = b.idi, idj = b.idj;
      for (auto* v : {&idva, &idvb, &idi, &idj}) v->erase(v->begin() + static_cast<std::ptrdiff_t>(w));
      EXPECT_EQ(idva, a.idva);
      EXPECT_EQ(idvb, a.idvb);
      EXPECT_EQ(idi, a.idi);
      EXPECT_EQ(idj, a.idj);
      // Item numbers after the weight item move up by one.
      for (size_t q = 0; q < a.cat_item.size(); ++q)
        EXPECT_EQ(b.cat_item[q], a.cat_item[q] + (a.cat_item[q] >= k.at ? 1 : 0));
      for (size_t q = 0; q < a.idxvl.size(); ++q)
        EXPECT_EQ(b.idxvl[q], a.idxvl[q] + (a.idxvl[q] >= k.at ? 1 : 0));
    }
  }
}

TEST(Weight, IntegerWeightsEqualDuplicatingTheSamples) {
  // Weights 0 to 3 on a synthetic set with a numerical item; the same
  // samples repeated that many times, unweighted. Sums run in another
  // order, so the optimised values agree to rounding, the counts exactly.
  const RawData d = synthetic(7, 200, 4, 4, 1);
  Lcg g(3);
  std::vector<float> w;
  std::vector<std::vector<float>> rows;
  for (int32_t t = 1; t <= d.n; ++t) {
    const int32_t k = t <= 4 ? 1 : g.below(4);  // the first samples keep every category occupied
    w.push_back(static_cast<float>(k));
    std::vector<float> row;
    for (int32_t j = 1; j <= d.nitem; ++j) row.push_back(d.at(t, j));
    for (int32_t r = 0; r < k; ++r) rows.push_back(row);
  }
  const RawData dup = make_data(rows);
  Settings plain = make_settings({Level::Ordinal, Level::Nominal, Level::Ordinal, Level::Nominal, Level::Numeric});
  plain.eps = 0;
  plain.maxiter = 30;
  const Result a = analysis::analyse(plain, dup);
  const Result b = analysis::analyse(with_weight_item(plain, 6, 6), with_weight_column(d, 6, w));
  EXPECT_EQ(b.n, 200);
  EXPECT_EQ(b.wn, static_cast<double>(a.n));
  EXPECT_EQ(a.freq, b.freq);
  EXPECT_EQ(a.burt, b.burt);
  EXPECT_EQ(a.ti, b.ti);
  ASSERT_EQ(a.s.size(), b.s.size());
  for (size_t c = 0; c < a.s.size(); ++c) {
    EXPECT_NEAR(a.t[c], b.t[c], 1e-9) << c;
    EXPECT_NEAR(a.s[c], b.s[c], 1e-7) << c;
  }
  for (size_t k = 0; k < a.v.size(); ++k) EXPECT_NEAR(a.v[k], b.v[k], 1e-7) << k;
  EXPECT_NEAR(a.rmx[0], b.rmx[0], 1e-5);
  EXPECT_NEAR(a.rsx[0], b.rsx[0], 1e-4);
  EXPECT_NEAR(a.value, b.value, 1e-7);
}

TEST(Weight, WeightedMeanVarianceAndFrequenciesByHand) {
  // Item 1 numeric 1, 2, 4 with weights 1, 2, 1 (item 3): total weight 4,
  // mean (1 + 4 + 4) / 4 = 2.25, variance (1.5625 + 2 * 0.0625 + 3.0625) / 4
  // = 1.1875. Item 2 ordinal with codes 1, 1, 2: frequencies 3 and 1,
  // cumulative proportions 0.75 and 1.
  const RawData d = make_data({{1, 1, 1}, {2, 1, 2}, {4, 2, 1}});
  Settings s = make_settings({Level::Numeric, Level::Ordinal, Level::Numeric}, Criterion::Mtv, 1);
  s.weight = 3;
  const Result r = analysis::analyse(s, d);
  EXPECT_EQ(r.wn, 4.0);
  EXPECT_EQ(r.nvar, 2);
  EXPECT_EQ(r.nitmp, 1);
  ASSERT_EQ(r.rmx.size(), 1u);
  EXPECT_FLOAT_EQ(r.rmx[0], 2.25f);
  EXPECT_FLOAT_EQ(r.rsx[0], 1.1875f);
  EXPECT_EQ(r.freq, (std::vector<float>{3.0f, 1.0f}));
  EXPECT_EQ(r.ti, (std::vector<float>{0.75f, 1.0f}));
  // The weighted correlation of the two items: item 2 standardised is
  // (-1/sqrt3, -1/sqrt3, sqrt3) under weights 1, 2, 1, item 1 is
  // (-1.25, -0.25, 1.75) / sqrt(1.1875); the correlation is the weighted
  // mean of their products (its sign is that of the optimised item 2).
  const double z2[] = {-1 / std::sqrt(3.0), -1 / std::sqrt(3.0), std::sqrt(3.0)};
  const double z1[] = {-1.25 / std::sqrt(1.1875), -0.25 / std::sqrt(1.1875), 1.75 / std::sqrt(1.1875)};
  const double wt[] = {1, 2, 1};
  double r12 = 0;
  for (int k = 0; k < 3; ++k) r12 += wt[k] * z1[k] * z2[k];
  r12 /= 4;
  EXPECT_NEAR(std::abs(el(r.v, 2, 0, 1)), std::abs(r12), 1e-12);
}

TEST(Weight, BadWeightsAndSettingsAreRefused) {
  struct Case {
    std::vector<std::vector<float>> rows;
    std::vector<Level> levels;
    int32_t weight;
    std::vector<float> missing;  // codes of the weight item
    std::string message;
  };
  const std::vector<Level> three{Level::Ordinal, Level::Ordinal, Level::Numeric};
  const Case cases[] = {
      {{{1, 1, 1}, {2, 2, -1}, {1, 2, 1}}, three, 3, {},
       "BAD WEIGHT IN RECORD 2 OF DATA FILE d.txt: ITEM 3 HOLDS -1.000000, A WEIGHT MUST BE A FINITE VALUE OF 0 OR MORE"},
      {{{1, 1, 0}, {2, 2, 0}, {1, 2, 0}}, three, 3, {}, "EVERY SAMPLE HAS WEIGHT 0"},
      // Category 3 of item 1 is held only by a sample of weight 0.
      {{{1, 1, 1}, {2, 2, 1}, {3, 1, 0}, {1, 2, 1}}, three, 3, {},
       "ITEM 1 HAS CATEGORY 3.000000 ONLY IN SAMPLES OF WEIGHT 0"},
      // Messages name the items as the script numbers them.
      {{{1, 1, 5}, {1, 2, 5}, {1, 1, 5}}, {Level::Numeric, Level::Ordinal, Level::Ordinal}, 1, {},
       "ITEM 3 HAS ONE CATEGORY ONLY"},
      {{{1, 1, 1}, {2, 2, 9}, {1, 2, 1}}, three, 3, {9}, "ITEM 3 IS THE WEIGHT ITEM AND TAKES NO MISSING CODES"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Settings s = make_settings(c.levels);
    s.data_file = "d.txt";
    s.weight = c.weight;
    if (!c.missing.empty()) {
      s.missing.assign(3, {});
      s.treatment.assign(3, analysis::Treatment::Passive);
      s.missing[static_cast<size_t>(c.weight - 1)] = c.missing;
      s.used_missing = true;
    }
    try {
      analysis::analyse(s, make_data(c.rows));
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()).substr(0, c.message.size()), c.message);
    }
  }
}

class WeightScript : public ScriptFixture {
 protected:
  WeightScript() : ScriptFixture("weight") {}
};

TEST_F(WeightScript, CommandErrors) {
  const std::pair<std::string, std::string> cases[] = {
      {"WEIGHT 1\n", "ITEMS MUST BE GIVEN BEFORE WEIGHT"},
      {"ITEMS 3\nWEIGHT\n", "WEIGHT NEEDS 1 VALUE"},
      {"ITEMS 3\nWEIGHT 1 2\n", "TOO MANY WORDS FOR WEIGHT: 2"},
      {"ITEMS 3\nWEIGHT 4\n", "BAD VALUE FOR WEIGHT: ITEM 4 IS OUTSIDE 1 TO 3"},
      {"ITEMS 3\nWEIGHT x\n", "BAD VALUE FOR WEIGHT: x IS NOT AN INTEGER"},
  };
  for (const auto& [script, message] : cases) {
    SCOPED_TRACE(script);
    EXPECT_EQ(run(script), message);
  }
}

TEST_F(WeightScript, TheResultFileRecordsTheWeightItemAndTheSummaryTheTotalWeight) {
  // Items 1 and 3 analysed, item 2 the weight (its variable number closed
  // up: item 3 is variable 2). Total weight 0.5 + 2 + 1 + 1.5 = 5.
  write_file(dir_ / "d.txt", "1 0.5 2\n2 2 1\n3 1 3\n1 1.5 1\n");
  ASSERT_EQ(run("DATA " + path("d.txt") + "\nITEMS 3\nWEIGHT 2\nSAVE " + path("r.tvx") + "\n"), "");
  std::string error;
  const auto o = parse_saved(path("r.tvx"), &error);
  ASSERT_EQ(error, "");
  EXPECT_EQ(o.size(), 40u);
  EXPECT_EQ(o.at("WITEM").type, "ISCL    ");
  EXPECT_EQ(o.at("WITEM").i(0), 2);
  EXPECT_EQ(o.at("WTOT").type, "SSCL    ");
  EXPECT_EQ(o.at("WTOT").f(0), 5.0f);
  EXPECT_EQ(o.at("NITEM").i(0), 3);
  EXPECT_EQ(o.at("NVAR").i(0), 2);
  EXPECT_EQ(o.at("IDVA").data, (std::vector<uint32_t>{1, 0, 2}));
  EXPECT_EQ(o.at("IDVB").data, (std::vector<uint32_t>{1, 2, 1}));
  EXPECT_EQ(o.at("IDI").data, (std::vector<uint32_t>{3, 3, 6}));
  EXPECT_EQ(o.at("NITMP").i(0), 0);
  // Frequencies of item 1 (codes 1, 2, 3): 0.5 + 1.5, 2, 1.
  EXPECT_EQ(o.at("C").f(0), 2.0f);
  EXPECT_EQ(o.at("C").f(1), 2.0f);
  EXPECT_EQ(o.at("C").f(2), 1.0f);
  for (const char* line :
       {" SAMPLES         4   TOTAL WEIGHT   5.00000       ITEMS     3   VARIABLES     2   CATEGORIES       6\n",
        "        2  WEIGHT           0           0\n"})
    EXPECT_NE(out_.find(line), std::string::npos) << line << out_;
}

TEST_F(WeightScript, TheLaterOfWeightAndSupplementaryWins) {
  write_file(dir_ / "d.txt", "1 2 1 1\n2 1 2 2\n3 3 1 1\n1 2 3 2\n2 3 2 1\n");
  struct Case {
    std::string commands;
    int32_t witem;                  // 0: no WITEM
    std::vector<uint32_t> supi;     // empty: no SUPI
  };
  const Case cases[] = {
      {"SUPPLEMENTARY 3 4\nWEIGHT 4\n", 4, {3}},
      {"WEIGHT 4\nSUPPLEMENTARY 3 4\n", 0, {3, 4}},
      {"WEIGHT 4\nSUPPLEMENTARY 2 2\n", 4, {2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.commands);
    ASSERT_EQ(run("DATA " + path("d.txt") + "\nITEMS 4\n" + c.commands + "SAVE " + path("r.tvx") + "\n"), "");
    std::string error;
    const auto o = parse_saved(path("r.tvx"), &error);
    ASSERT_EQ(error, "");
    EXPECT_EQ(o.count("WITEM"), c.witem == 0 ? 0u : 1u);
    if (c.witem != 0) {
      EXPECT_EQ(o.at("WITEM").i(0), c.witem);
    }
    ASSERT_EQ(o.count("SUPI"), 1u);
    EXPECT_EQ(o.at("SUPI").data, c.supi);
    EXPECT_EQ(o.at("NSUP").i(0), static_cast<int32_t>(c.supi.size()));
  }
}

}  // namespace

namespace {

std::vector<uint64_t> bits_of(const std::vector<double>& v) {
  std::vector<uint64_t> b;
  for (double x : v) b.push_back(std::bit_cast<uint64_t>(x));
  return b;
}
std::vector<uint32_t> bits_of(const std::vector<float>& v) {
  std::vector<uint32_t> b;
  for (float x : v) b.push_back(std::bit_cast<uint32_t>(x));
  return b;
}

}  // namespace

// An analysis given no weights keeps no weight per sample; every number it
// computes is bit for bit the one that weights of 1, given one by one, give:
// with PASSIVE and EXTRA missing codes, numerical items and both criteria.
TEST(Weight, NoWeightsGiveBitForBitWhatWeightsOfOneGive) {
  const RawData d = anes();
  const std::vector<float> ones(static_cast<size_t>(d.n), 1.0f);
  struct Case {
    const char* what;
    Criterion criterion;
    bool missing;
  };
  const Case cases[] = {{"MTV", Criterion::Mtv, false},
                        {"MGV", Criterion::Mgv, false},
                        {"MTV, missing codes", Criterion::Mtv, true},
                        {"MGV, missing codes", Criterion::Mgv, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Settings s = anes_settings(c.criterion);
    if (c.missing) {
      // Codes that occur in the data: PASSIVE in an ordinal and in the
      // numerical item 7, EXTRA in ordinal item 4.
      s.missing.assign(10, {});
      s.treatment.assign(10, analysis::Treatment::Passive);
      s.missing[1] = {d.at(1, 2)};
      s.missing[3] = {d.at(2, 4)};
      s.treatment[3] = analysis::Treatment::Extra;
      s.missing[6] = {d.at(3, 7)};
      s.used_missing = true;
    }
    const Result a = analysis::analyse_weighted(s, d, {}, {});
    const Result b = analysis::analyse_weighted(s, d, ones, {});
    EXPECT_EQ(std::bit_cast<uint64_t>(a.wn), std::bit_cast<uint64_t>(b.wn));
    EXPECT_EQ(a.nobs, b.nobs);
    EXPECT_EQ(a.nmiss, b.nmiss);
    EXPECT_EQ(a.extra_cat, b.extra_cat);
    EXPECT_EQ(bits_of(a.val), bits_of(b.val));
    EXPECT_EQ(bits_of(a.freq), bits_of(b.freq));
    EXPECT_EQ(bits_of(a.ti), bits_of(b.ti));
    EXPECT_EQ(bits_of(a.rmx), bits_of(b.rmx));
    EXPECT_EQ(bits_of(a.rsx), bits_of(b.rsx));
    EXPECT_EQ(bits_of(a.burt), bits_of(b.burt));
    EXPECT_EQ(bits_of(a.t), bits_of(b.t));
    EXPECT_EQ(bits_of(a.s), bits_of(b.s));
    EXPECT_EQ(bits_of(a.rdv), bits_of(b.rdv));
    EXPECT_EQ(bits_of(a.v), bits_of(b.v));
    EXPECT_EQ(bits_of(a.e), bits_of(b.e));
    EXPECT_EQ(bits_of(a.x), bits_of(b.x));
    EXPECT_EQ(std::bit_cast<uint64_t>(a.value), std::bit_cast<uint64_t>(b.value));
    EXPECT_EQ(std::bit_cast<uint64_t>(a.vdet), std::bit_cast<uint64_t>(b.vdet));
    EXPECT_EQ(a.iterations, b.iterations);
    ASSERT_EQ(a.history.size(), b.history.size());
    for (size_t k = 0; k < a.history.size(); ++k) {
      EXPECT_EQ(std::bit_cast<uint64_t>(a.history[k].criterion), std::bit_cast<uint64_t>(b.history[k].criterion)) << k;
      EXPECT_EQ(std::bit_cast<uint64_t>(a.history[k].change), std::bit_cast<uint64_t>(b.history[k].change)) << k;
    }
    if (c.missing) {
      EXPECT_GT(a.nmiss[1], 0);  // the codes were met
      EXPECT_GT(a.nmiss[6], 0);
      EXPECT_FALSE(a.extra_cat.empty());
    }
  }
}

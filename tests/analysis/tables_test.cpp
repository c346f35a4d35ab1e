// Exact sums and the tables: sums that do not depend on the order of their
// terms, one rounding to a double, and an analysis that is the same bit for
// bit whatever the order of the records.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <filesystem>
#include <string>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

#include "analysis/model/exact.h"
#include "analysis/model/tables.h"
#include "tests/analysis/tables_reference.h"
#include "tests/analysis/analysis_fixture.h"

namespace {

using analysis::exact::Exact;
using analysis::exact::ValueSum;
using analysis::exact::WeightSum;

uint64_t bits(double x) { return std::bit_cast<uint64_t>(x); }

// Sums of 32-bit reals: the exact value rounded once, against a value known
// by hand.
TEST(ExactSums, RoundOnceToTheNearestDouble) {
  struct Case {
    const char* what;
    std::vector<float> terms;
    double want;
  };
  const float big = std::ldexp(1.0f, 100), tiny = std::ldexp(1.0f, -100);
  const std::vector<Case> cases = {
      {"nothing", {}, 0.0},
      {"cancelling to 0", {3.5f, -1.25f, -2.25f}, 0.0},
      {"a tiny term under a huge one survives its cancellation", {big, tiny, -big}, std::ldexp(1.0, -100)},
      // 2^53 + 1 lies half way between two doubles: the even one wins.
      {"tie to even, down", {std::ldexp(1.0f, 53), 1.0f}, std::ldexp(1.0, 53)},
      {"tie to even, up", {std::ldexp(1.0f, 53), 3.0f}, std::ldexp(1.0, 53) + 4},
      // Just above the half: rounds up although the kept bits are even.
      {"above the tie", {std::ldexp(1.0f, 53), 1.0f, std::ldexp(1.0f, -60)}, std::ldexp(1.0, 53) + 2},
      {"negative", {-0.1f, -0.2f}, -(static_cast<double>(0.1f) + static_cast<double>(0.2f))},
      {"the smallest subnormal", {std::numeric_limits<float>::denorm_min()},
       static_cast<double>(std::numeric_limits<float>::denorm_min())},
      {"the largest real twice", {std::numeric_limits<float>::max(), std::numeric_limits<float>::max()},
       2.0 * static_cast<double>(std::numeric_limits<float>::max())},
  };
  for (const Case& c : cases) {
    WeightSum w;
    ValueSum v;
    for (float x : c.terms) {
      w.add(x);
      v.add(x);
    }
    EXPECT_EQ(bits(analysis::exact::value(w)), bits(c.want)) << c.what;
    EXPECT_EQ(bits(analysis::exact::value(v)), bits(c.want)) << c.what;
  }
}

// Products of two and three reals are added exactly: (1 + 2^-23)^2 and
// (1 + 2^-23)^3 need 47 and 70 bits.
TEST(ExactSums, ProductsAreExact) {
  const float a = 1.0f + std::ldexp(1.0f, -23);
  ValueSum two, three;
  two.add(a, a);
  two.add(-1.0f, 1.0f);
  three.add(a, a, a);
  three.add(-1.0f, 1.0f, 1.0f);
  // 2 2^-23 + 2^-46, and 3 2^-23 + 3 2^-46 + 2^-69: all held, then rounded.
  EXPECT_EQ(analysis::exact::value(two), std::ldexp(1.0, -22) + std::ldexp(1.0, -46));
  EXPECT_EQ(analysis::exact::value(three), 3 * std::ldexp(1.0, -23) + 3 * std::ldexp(1.0, -46) + std::ldexp(1.0, -69));
  // Exact arithmetic of sums: W S2 - S1^2 of the values 1e6 + 1, 1e6 + 2,
  // 1e6 + 3 (weights 1) is 3 (3e12 + 12e6 + 14) - (3e6 + 6)^2 = 6.
  ValueSum s1, s2;
  for (float x : {1e6f + 1, 1e6f + 2, 1e6f + 3}) {
    s1.add(x);
    s2.add(x, x);
  }
  EXPECT_EQ((Exact(int64_t{3}) * Exact(s2) - Exact(s1) * Exact(s1)).value(), 6.0);
}

// The order of the terms and the split into parts change nothing.
TEST(ExactSums, OrderAndSplitChangeNothing) {
  analysis_test::Lcg g(11);
  std::vector<float> xs;
  for (int i = 0; i < 3000; ++i)
    xs.push_back(std::ldexp(static_cast<float>(g.below(1 << 24)) - (1 << 23), static_cast<int>(g.below(120)) - 60));
  WeightSum whole;
  for (float x : xs) whole.add(x);
  std::vector<float> back(xs.rbegin(), xs.rend());
  WeightSum a, b;
  for (size_t i = 0; i < back.size(); ++i) (i % 3 == 0 ? a : b).add(back[i]);
  b += a;
  EXPECT_TRUE(b == whole);
  // A sum in doubles of the same terms depends on their order here.
  double f = 0, r = 0;
  for (float x : xs) f += x;
  for (float x : back) r += x;
  EXPECT_NE(bits(f), bits(r)) << "the terms should need more than 53 bits";
}

// The analysis reads only exact tables: records in another order give the
// same result bit for bit, with numerical items, PASSIVE codes and weights
// that are no whole numbers (sums in record order in doubles would differ).
TEST(TablesAnalysis, RecordOrderChangesNoBit) {
  using analysis::Level;
  const analysis::RawData d = analysis_test::synthetic(7, 3000, 4, 5, 2);
  analysis::Settings s = analysis_test::make_settings(
      {Level::Ordinal, Level::Nominal, Level::Ordinal, Level::Nominal, Level::Numeric, Level::Numeric});
  s.missing.assign(6, {});
  s.treatment.assign(6, analysis::Treatment::Passive);
  s.missing[1] = {2};
  s.used_missing = true;
  analysis_test::Lcg g(3);
  std::vector<float> wt;
  for (int32_t t = 0; t < d.n; ++t) wt.push_back(std::ldexp(static_cast<float>(1 + g.below(1 << 20)), -static_cast<int>(g.below(30))));
  // The records reversed, with their weights.
  analysis::RawData rev = d;
  std::vector<float> rwt(wt.rbegin(), wt.rend());
  for (int32_t t = 0; t < d.n; ++t)
    for (int32_t j = 0; j < d.nitem; ++j)
      rev.values[static_cast<size_t>(t) * d.nitem + j] = d.values[static_cast<size_t>(d.n - 1 - t) * d.nitem + j];
  for (const bool weighted : {false, true}) {
    const analysis::Result a = analysis::analyse_weighted(s, d, weighted ? wt : std::vector<float>{}, {});
    const analysis::Result b = analysis::analyse_weighted(s, rev, weighted ? rwt : std::vector<float>{}, {});
    ASSERT_EQ(a.s.size(), b.s.size());
    for (size_t k = 0; k < a.s.size(); ++k) EXPECT_EQ(bits(a.s[k]), bits(b.s[k])) << k;
    for (size_t k = 0; k < a.v.size(); ++k) EXPECT_EQ(bits(a.v[k]), bits(b.v[k])) << k;
    for (size_t k = 0; k < a.rmx.size(); ++k) {
      EXPECT_EQ(std::bit_cast<uint32_t>(a.rmx[k]), std::bit_cast<uint32_t>(b.rmx[k]));
      EXPECT_EQ(std::bit_cast<uint32_t>(a.rsx[k]), std::bit_cast<uint32_t>(b.rsx[k]));
    }
    EXPECT_EQ(a.iterations, b.iterations);
  }
}

// A numerical item far from zero: its variance from the exact sums is the
// variance of the values to the last bit (values 1e6 + 1, 2, 3, 4 repeated:
// mean 1e6 + 2.5, variance 1.25).
TEST(TablesAnalysis, VarianceOfValuesFarFromZero) {
  using analysis::Level;
  std::vector<std::vector<float>> rows;
  for (int i = 0; i < 400; ++i) rows.push_back({1e6f + static_cast<float>(i % 4 + 1), static_cast<float>(i % 3 + 1), static_cast<float>((i / 3) % 2 + 1)});
  const analysis::RawData d = analysis_test::make_data(rows);
  const analysis::Result r =
      analysis::analyse(analysis_test::make_settings({Level::Numeric, Level::Ordinal, Level::Nominal}), d);
  ASSERT_EQ(r.rsx.size(), 1u);
  EXPECT_EQ(r.rsx[0], 1.25f);
  EXPECT_EQ(r.rmx[0], 1e6f + 2.5f);
}

}  // namespace

namespace {

// Every field of two tables, bit for bit.
void expect_same(const analysis::Tables& a, const analysis::Tables& b) {
  EXPECT_EQ(a.n, b.n);
  EXPECT_TRUE(a.wn == b.wn);
  ASSERT_EQ(a.items.size(), b.items.size());
  for (size_t j = 0; j < a.items.size(); ++j) {
    EXPECT_EQ(a.items[j].val, b.items[j].val) << j;
    EXPECT_EQ(a.items[j].nmiss, b.items[j].nmiss) << j;
    EXPECT_EQ(a.items[j].nobs, b.items[j].nobs) << j;
    EXPECT_TRUE(a.items[j].wobs == b.items[j].wobs) << j;
    EXPECT_TRUE(a.items[j].sum == b.items[j].sum) << j;
    EXPECT_TRUE(a.items[j].sum2 == b.items[j].sum2) << j;
  }
  EXPECT_EQ(a.count, b.count);
  EXPECT_TRUE(a.weight == b.weight);
  EXPECT_EQ(a.cross, b.cross);
  EXPECT_TRUE(a.wcross == b.wcross);
  EXPECT_EQ(a.cn_count, b.cn_count);
  EXPECT_TRUE(a.cn_weight == b.cn_weight);
  EXPECT_TRUE(a.cn_sum == b.cn_sum);
  EXPECT_EQ(a.nn_count, b.nn_count);
  EXPECT_TRUE(a.nn_weight == b.nn_weight);
  EXPECT_TRUE(a.nn_sum_k == b.nn_sum_k && a.nn_sum_l == b.nn_sum_l && a.nn_sum_kl == b.nn_sum_kl);
}

// The tables made while the categories are found (new ones arriving all
// through the records, in blocks of any size, so that the tables are laid
// out again in the middle of a block) equal the tables made with every
// category known beforehand.
TEST(TableStream, FindsTheCategoriesItMakesTablesOf) {
  using analysis::Level;
  analysis_test::Lcg g(21);
  const int32_t n = 5000, ni = 5;
  std::vector<float> values;
  std::vector<float> wt;
  for (int32_t t = 0; t < n; ++t) {
    // Item 1's codes widen with the records (up to 60 categories), item 2
    // has a PASSIVE code 9 and negative and fractional values, item 3 an
    // EXTRA code 0, items 4 and 5 are numerical (5 with a PASSIVE code).
    values.push_back(static_cast<float>(1 + g.below(1 + t / 85)));
    values.push_back(g.below(10) == 0 ? 9.0f : static_cast<float>(g.below(7)) * 0.5f - 1.0f);
    values.push_back(static_cast<float>(g.below(4)));
    values.push_back(static_cast<float>(g.below(1000)) * 0.01f - 3.0f);
    values.push_back(g.below(8) == 0 ? -99.0f : std::ldexp(static_cast<float>(g.below(1 << 20)), -12));
    wt.push_back(std::ldexp(static_cast<float>(1 + g.below(1 << 16)), -static_cast<int>(g.below(20))));
  }
  analysis::Settings s = analysis_test::make_settings(
      {Level::Ordinal, Level::Nominal, Level::Nominal, Level::Numeric, Level::Numeric});
  s.missing.assign(ni, {});
  s.treatment.assign(ni, analysis::Treatment::Passive);
  s.missing[1] = {9};
  s.missing[2] = {0};
  s.treatment[2] = analysis::Treatment::Extra;
  s.missing[4] = {-99};
  for (const bool weighted : {false, true}) {
    // Known categories: the distinct values less the PASSIVE codes.
    analysis::Tables known;
    known.weighted = weighted;
    known.items = analysis::table_items(s, {});
    for (int32_t j = 0; j < 3; ++j) {
      std::vector<float> v;
      for (int32_t t = 0; t < n; ++t) {
        const float x = values[static_cast<size_t>(t) * ni + j];
        if (!(j == 1 && x == 9.0f)) v.push_back(x);
      }
      std::sort(v.begin(), v.end());
      v.erase(std::unique(v.begin(), v.end()), v.end());
      known.items[static_cast<size_t>(j)].val = v;
    }
    ASSERT_GT(known.items[0].val.size(), 50u);
    known.shape();
    analysis_test::TableMaker maker(known, {0, 1, 2, 3, 4}, ni);
    maker.add(values.data(), n, weighted ? wt.data() : nullptr);

    analysis::TableStream stream(analysis::table_items(s, {}), {0, 1, 2, 3, 4}, ni, weighted, {}, {});
    int32_t t0 = 0;
    for (int32_t m : {1, 7, 1500, 2, 2490, 1000}) {
      stream.add(values.data() + static_cast<size_t>(t0) * ni, m, weighted ? wt.data() + t0 : nullptr);
      t0 += m;
    }
    ASSERT_EQ(t0, n);
    ASSERT_TRUE(stream.complete());
    expect_same(stream.finish(), known);
  }
}

// Beyond the categories the tables may hold, only the categories are
// counted; the record holding a missing code in every item is named.
TEST(TableStream, StopsAtTooManyCategoriesAndNamesAllMissingRecords) {
  using analysis::Level;
  analysis::Settings s = analysis_test::make_settings({Level::Nominal, Level::Nominal});
  std::vector<float> values;
  for (int32_t t = 0; t < 300; ++t) {
    values.push_back(static_cast<float>(t));
    values.push_back(static_cast<float>(t % 2));
  }
  analysis::TableStream stream(analysis::table_items(s, {}), {0, 1}, 2, false,
                               [](int64_t ncat) { return ncat > 100; }, {});
  stream.add(values.data(), 300, nullptr);
  EXPECT_FALSE(stream.complete());
  const analysis::Tables t = stream.finish();
  EXPECT_EQ(t.items[0].val.size(), 300u);
  EXPECT_EQ(t.items[1].val.size(), 2u);

  s.missing = {{5}, {1}};
  s.treatment.assign(2, analysis::Treatment::Passive);
  analysis::TableStream refusing(analysis::table_items(s, {}), {0, 1}, 2, false, {}, [](int64_t rec) {
    throw analysis::Error("ALL MISSING " + std::to_string(rec));
  });
  // Record 6 (values 5 and 1) is the first with both codes.
  try {
    refusing.add(values.data(), 300, nullptr);
    ADD_FAILURE() << "no refusal";
  } catch (const analysis::Error& e) {
    EXPECT_STREQ(e.what(), "ALL MISSING 6");
  }
}

}  // namespace

namespace {

// A data file analysed as it is read (no record kept) gives the analysis of
// the same file read whole, bit for bit: its summary counts and notes too.
TEST(AnalysedAsRead, EqualsTheAnalysisOfTheRecordsReadWhole) {
  const std::filesystem::path dir = analysis_test::temp_dir("asread");
  ASSERT_FALSE(dir.empty());
  // A CSV file: a text item, an item with missing cells (PASSIVE), one
  // with missing cells made a category (EXTRA), a numerical item with a
  // missing cell and a value far from its others, and a weight.
  std::string csv = "colour,q1,q2,size,w\n";
  analysis_test::Lcg g(8);
  for (int t = 0; t < 900; ++t) {
    const int f = static_cast<int>(g.below(4));
    csv += std::string(f < 2 ? "red" : f == 2 ? "green" : "blue") + ",";
    csv += (g.below(15) == 0 ? std::string() : std::to_string(1 + (f + static_cast<int>(g.below(3))) % 5)) + ",";
    csv += (g.below(12) == 0 ? std::string() : std::to_string(1 + (f + static_cast<int>(g.below(2))) % 4)) + ",";
    csv += (t == 17 ? std::string() : t == 400 ? std::string("950.5") : std::to_string(10 + f * 2 + static_cast<int>(g.below(5)))) + ",";
    csv += std::to_string(0.25 + 0.125 * g.below(13)) + "\n";
  }
  analysis_test::write_file(dir / "d.csv", csv);
  // The same kind of data list-directed, with a PASSIVE code 9.
  std::string list;
  for (int t = 0; t < 700; ++t) {
    const int f = static_cast<int>(g.below(4));
    list += std::to_string(1 + f) + " " + (g.below(9) == 0 ? "9" : std::to_string(1 + (f + static_cast<int>(g.below(3))) % 5)) +
            " " + std::to_string(3 + f + static_cast<int>(g.below(3))) + ".5\n";
  }
  analysis_test::write_file(dir / "d.txt", list);
  const std::vector<std::vector<std::string>> scripts = {
      {"DATA " + (dir / "d.csv").string(), "LEVEL colour NOMINAL", "LEVEL size NUMERIC", "TREATMENT q2 EXTRA",
       "WEIGHT w"},
      {"DATA " + (dir / "d.txt").string(), "ITEMS 3", "LEVEL 3 3 NUMERIC", "MISSING 2 2 9", "VARIABLE 1 2 1",
       "VARIABLE 3 3 2", "DIMENSION 1"},
  };
  for (const auto& lines : scripts) {
    SCOPED_TRACE(lines.front());
    analysis::Script sc;
    for (const std::string& l : lines) sc.line(l);
    analysis::Settings a = sc.settings(), b = sc.settings();
    ASSERT_TRUE(analysis::analysed_as_read(a));
    const analysis::Result ra = analysis::analyse_as_read(a, 6);
    analysis::RawData d;
    if (analysis::csv_format(b)) d = analysis::read_csv_data(b, 6);
    else d = analysis::read_data(b.data_file, b.format, b.nitem);
    const analysis::Result rb = analysis::analyse(b, d);
    analysis_test::expect_same_analysis(ra, rb);
    EXPECT_EQ(ra.n, rb.n);
    EXPECT_EQ(std::bit_cast<uint64_t>(ra.wn), std::bit_cast<uint64_t>(rb.wn));
    EXPECT_EQ(ra.nmiss, rb.nmiss);
    EXPECT_EQ(ra.nobs, rb.nobs);
    EXPECT_EQ(ra.mist, rb.mist);
    EXPECT_EQ(ra.extra_cat, rb.extra_cat);
    EXPECT_EQ(ra.far_notes, rb.far_notes);
    EXPECT_EQ(ra.weight_item, rb.weight_item);
    EXPECT_EQ(a.missing, b.missing);
    if (analysis::csv_format(a)) {
      // The paths this data set is to cover.
      EXPECT_EQ(ra.weight_item, 5);
      EXPECT_EQ(ra.far_notes.size(), 1u);
      EXPECT_GT(ra.nmiss[1], 0);
      EXPECT_EQ(ra.mist[2], 2);
    }
  }
  std::filesystem::remove_all(dir);
}

}  // namespace

// Survey data in the analysis: missing codes under both treatments, item
// names, value labels and header lines, from the script to the result file.
// Expected numbers are worked out by hand or recomputed here from the data
// independently of the analysis.
#include <gtest/gtest.h>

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
using analysis::Treatment;
namespace fs = std::filesystem;

// Missing codes for items (0-based) of the settings, one treatment for all.
Settings with_missing(Settings s, const std::vector<std::pair<int32_t, std::vector<float>>>& codes,
                      Treatment tr = Treatment::Passive) {
  s.missing.assign(static_cast<size_t>(s.nitem), {});
  s.treatment.assign(static_cast<size_t>(s.nitem), tr);
  for (const auto& [j, c] : codes) s.missing[static_cast<size_t>(j)] = c;
  s.used_missing = true;
  return s;
}

// Replaces about one answer in `every` of the given items (0-based) by the
// code, the same answers on every run.
RawData punch(RawData d, const std::vector<int32_t>& items, float code, int32_t every, uint64_t seed) {
  Lcg g(seed);
  for (int32_t t = 0; t < d.n; ++t)
    for (int32_t j : items)
      if (g.below(every) == 0) d.values[static_cast<size_t>(t) * d.nitem + static_cast<size_t>(j)] = code;
  return d;
}

// Item j (0-based) of record t (0-based) is a missing code.
bool is_missing(const Settings& s, const RawData& d, int32_t t, int32_t j) {
  if (static_cast<size_t>(j) >= s.missing.size()) return false;
  const float v = d.at(t + 1, j + 1);
  for (float c : s.missing[static_cast<size_t>(j)])
    if (c == v) return true;
  return false;
}

TEST(Passive, WithoutMissingEntriesTheResultsAreExactlyThoseOfToday) {
  const RawData d = anes();
  for (Criterion c : {Criterion::Mtv, Criterion::Mgv}) {
    SCOPED_TRACE(static_cast<int>(c));
    const Settings plain = anes_settings(c);
    // Codes that no answer holds, on every item, numerical ones included.
    std::vector<std::pair<int32_t, std::vector<float>>> codes;
    for (int32_t j = 0; j < 10; ++j) codes.push_back({j, {-1.0f, 99999.0f}});
    const Result a = analysis::analyse(plain, d);
    const Result b = analysis::analyse(with_missing(plain, codes), d);
    expect_same_analysis(a, b);
    EXPECT_EQ(b.nmiss, std::vector<int32_t>(10, 0));
    EXPECT_EQ(b.mist, std::vector<int32_t>(10, 1));
  }
}

TEST(Extra, NominalItemEqualsTheCodeAsAnOrdinaryCategory) {
  // Code 9 in items 2 and 3 (nominal) under EXTRA is exactly the analysis
  // that takes 9 as a category of its own without any missing codes.
  RawData d = punch(synthetic(11, 300, 4, 4), {1, 2}, 9.0f, 12, 5);
  Settings plain = make_settings({Level::Ordinal, Level::Nominal, Level::Nominal, Level::Ordinal});
  const Result a = analysis::analyse(plain, d);
  const Result b = analysis::analyse(with_missing(plain, {{1, {9}}, {2, {9}}}, Treatment::Extra), d);
  expect_same_analysis(a, b);
  EXPECT_EQ(b.mist, (std::vector<int32_t>{0, 2, 2, 0}));
  int32_t n9 = 0;
  for (int32_t t = 1; t <= d.n; ++t) n9 += d.at(t, 2) == 9.0f;
  EXPECT_EQ(b.nmiss[1], n9);
  EXPECT_GT(n9, 0);
}

TEST(Extra, OrdinalItemLeavesTheCodeOutsideTheOrder) {
  // Item 1 rises with item 2; the samples coded 9 in item 1 sit in the
  // middle of item 2. As an ordinary ordinal category, 9 (the largest
  // value) must score at least the top category; under EXTRA it is free and
  // falls below it, while the ordered categories stay non-decreasing.
  std::vector<std::vector<float>> rows;
  for (int32_t t = 0; t < 200; ++t) {
    const float level = static_cast<float>(t % 4 + 1);
    rows.push_back({level, level + static_cast<float>(t % 3 == 0)});
  }
  for (int32_t t = 0; t < 30; ++t) rows.push_back({9.0f, 2.5f});
  const RawData d = make_data(rows);
  const Settings plain = make_settings({Level::Ordinal, Level::Numeric}, Criterion::Mtv, 1);
  const Result a = analysis::analyse(plain, d);
  const Result b = analysis::analyse(with_missing(plain, {{0, {9}}}, Treatment::Extra), d);
  ASSERT_EQ(a.ncat, 5);
  ASSERT_EQ(b.ncat, 5);
  EXPECT_EQ(b.extra_cat, (std::vector<char>{0, 0, 0, 0, 1}));
  EXPECT_GE(a.s[4], a.s[3]);
  EXPECT_LT(b.s[4], b.s[3]);
  for (int c = 0; c + 1 < 4; ++c) EXPECT_LE(b.s[static_cast<size_t>(c)], b.s[static_cast<size_t>(c + 1)]) << c;
  // All samples are in a category: mean 0 and variance 1 over all of them.
  double m = 0, ss = 0;
  for (int c = 0; c < 5; ++c) {
    m += b.freq[static_cast<size_t>(c)] * b.s[static_cast<size_t>(c)];
    ss += b.freq[static_cast<size_t>(c)] * b.s[static_cast<size_t>(c)] * b.s[static_cast<size_t>(c)];
  }
  EXPECT_NEAR(m / d.n, 0.0, 1e-12);
  EXPECT_NEAR(ss / d.n, 1.0, 1e-12);
  // A free category is no adjacent pair of the order: NN 4, and NDH counts
  // only ties among the ordered four.
  EXPECT_EQ(b.nn, 4);
}

TEST(Passive, NumericalItemMeanAndVarianceOverObservedEntries) {
  // Item 1 observed 1, 2, 3, 6 (9 is missing): mean 3, variance
  // (4 + 1 + 0 + 9) / 4 = 3.5; its standardised score of a missing entry is 0.
  const RawData d = make_data({{1, 1}, {2, 2}, {3, 1}, {9, 2}, {6, 1}});
  const Settings s = with_missing(make_settings({Level::Numeric, Level::Nominal}, Criterion::Mtv, 1), {{0, {9}}});
  const Result r = analysis::analyse(s, d);
  EXPECT_FLOAT_EQ(r.rmx[0], 3.0f);
  EXPECT_FLOAT_EQ(r.rsx[0], 3.5f);
  EXPECT_EQ(r.nmiss, (std::vector<int32_t>{1, 0}));
  EXPECT_EQ(r.nobs, (std::vector<int32_t>{4, 5}));
  // The correlation with the two-category item (scores z over all five
  // samples, the missing one 0): by hand, z = (-2, -1, 0, 0, 3) / sqrt 3.5;
  // item 2 is 1 2 1 2 1 with quantifications sqrt(2/3) for 1 and -sqrt(3/2)
  // for 2 (or their negatives); sum z q / N over sd(z) = sqrt(4/5).
  const double zs = std::sqrt(3.5), q1 = std::sqrt(2.0 / 3.0), q2 = -std::sqrt(1.5);
  const double cov = ((-2 / zs) * q1 + (-1 / zs) * q2 + 0 * q1 + 0 * q2 + (3 / zs) * q1) / 5;
  const double corr = cov / std::sqrt(4.0 / 5.0);
  EXPECT_NEAR(std::fabs(el(r.v, 2, 0, 1)), std::fabs(corr), 1e-9);
}

TEST(Passive, CategoriesFrequenciesAndScalingCountObservedEntriesOnly) {
  RawData d = punch(synthetic(3, 400, 4, 5, 1), {0, 2, 4}, 9.0f, 8, 17);
  Settings s = with_missing(make_settings({Level::Ordinal, Level::Nominal, Level::Ordinal, Level::Ordinal,
                                           Level::Numeric}),
                            {{0, {9}}, {2, {9, 99}}, {4, {9}}});
  s.variable = {1, 1, 2, 3, 4};
  const Result r = analysis::analyse(s, d);
  ASSERT_EQ(r.ncat, 20);  // 5 categories each, the code not among them
  for (int32_t j = 0; j < 4; ++j) {
    int32_t missing = 0;
    for (int32_t t = 0; t < d.n; ++t) missing += is_missing(s, d, t, j);
    EXPECT_EQ(r.nmiss[static_cast<size_t>(j)], missing) << j;
    const int32_t nobs = d.n - missing;
    double f = 0, m = 0, ss = 0, tm = 0, tss = 0;
    for (int32_t c = 5 * j; c < 5 * j + 5; ++c) {
      const double w = r.freq[static_cast<size_t>(c)];
      EXPECT_NE(r.val[static_cast<size_t>(c)], 9.0f);
      f += w;
      m += w * r.s[static_cast<size_t>(c)];
      ss += w * r.s[static_cast<size_t>(c)] * r.s[static_cast<size_t>(c)];
      tm += w * r.t[static_cast<size_t>(c)];
      tss += w * r.t[static_cast<size_t>(c)] * r.t[static_cast<size_t>(c)];
    }
    EXPECT_EQ(f, nobs) << j;
    EXPECT_NEAR(m / nobs, 0.0, 1e-9) << j;
    EXPECT_NEAR(ss / nobs, 1.0, 1e-9) << j;
    EXPECT_NEAR(tm / nobs, 0.0, 1e-9) << j;
    EXPECT_NEAR(tss / nobs, 1.0, 1e-9) << j;
    EXPECT_FLOAT_EQ(r.ti[static_cast<size_t>(5 * j + 4)], 1.0f) << j;
  }
  // Cross frequencies: samples observed in both items.
  for (int32_t c = 0; c < 5; ++c)
    for (int32_t c2 = 10; c2 < 15; ++c2) {
      int32_t both = 0;
      for (int32_t t = 1; t <= d.n; ++t)
        both += d.at(t, 1) == r.val[static_cast<size_t>(c)] && d.at(t, 3) == r.val[static_cast<size_t>(c2)];
      EXPECT_EQ(r.burt[static_cast<size_t>(c2) * 20 + static_cast<size_t>(c)], both);
    }

  // V is the correlation matrix of the variable scores h over all N
  // samples, a missing entry scoring 0 in its item.
  std::vector<double> mean(5), var(5);
  std::vector<std::vector<double>> h(4, std::vector<double>(static_cast<size_t>(d.n), 0.0));
  int32_t np = 0;
  double nm = 0, nv = 0;
  for (int32_t t = 0; t < d.n; ++t)
    if (!is_missing(s, d, t, 4)) {
      nm += d.at(t + 1, 5);
      ++np;
    }
  nm /= np;
  for (int32_t t = 0; t < d.n; ++t)
    if (!is_missing(s, d, t, 4)) nv += (d.at(t + 1, 5) - nm) * (d.at(t + 1, 5) - nm);
  nv /= np;
  for (int32_t t = 0; t < d.n; ++t) {
    for (int32_t j = 0; j < 5; ++j) {
      double q = 0;
      if (!is_missing(s, d, t, j)) {
        if (j == 4) {
          q = (d.at(t + 1, 5) - nm) / std::sqrt(nv);
        } else {
          for (int32_t c = 5 * j; c < 5 * j + 5; ++c)
            if (r.val[static_cast<size_t>(c)] == d.at(t + 1, j + 1)) q = r.s[static_cast<size_t>(c)];
        }
      }
      const int32_t v = s.variable[static_cast<size_t>(j)] - 1;
      h[static_cast<size_t>(v)][static_cast<size_t>(t)] += q / (v == 0 ? std::sqrt(2.0) : 1.0);
    }
  }
  for (int32_t v = 0; v < 4; ++v)
    for (int32_t w = 0; w < 4; ++w) {
      double hvw = 0, hvv = 0, hww = 0;
      for (int32_t t = 0; t < d.n; ++t) {
        const double a = h[static_cast<size_t>(v)][static_cast<size_t>(t)];
        const double b = h[static_cast<size_t>(w)][static_cast<size_t>(t)];
        hvw += a * b;
        hvv += a * a;
        hww += b * b;
      }
      EXPECT_NEAR(el(r.v, 4, v, w), hvw / std::sqrt(hvv * hww), 1e-9) << v << "," << w;
    }
}

TEST(Passive, CriterionNeverDecreasesWithMissingData) {
  struct Case {
    const char* name;
    Criterion crit;
    Treatment tr;
    bool grouped;
  };
  const Case cases[] = {
      {"MTV passive", Criterion::Mtv, Treatment::Passive, false},
      {"MGV passive", Criterion::Mgv, Treatment::Passive, false},
      {"MTV passive, grouped", Criterion::Mtv, Treatment::Passive, true},
      {"MGV passive, grouped", Criterion::Mgv, Treatment::Passive, true},
      {"MTV extra", Criterion::Mtv, Treatment::Extra, false},
      {"MGV extra, grouped", Criterion::Mgv, Treatment::Extra, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RawData d = punch(synthetic(29, 500, 6, 5), {0, 1, 3, 5}, -1.0f, 7, 3);
    Settings s = with_missing(make_settings({Level::Ordinal, Level::Nominal, Level::Ordinal, Level::Ordinal,
                                             Level::Nominal, Level::Ordinal},
                                            c.crit, 2),
                              {{0, {-1}}, {1, {-1}}, {3, {-1}}, {5, {-1}}}, c.tr);
    if (c.grouped) s.variable = {1, 1, 2, 3, 3, 4};
    s.eps = 0;
    s.maxiter = 40;
    const Result r = analysis::analyse(s, d);
    ASSERT_GE(r.history.size(), 3u);
    for (size_t k = 1; k < r.history.size(); ++k)
      EXPECT_GE(r.history[k].criterion, r.history[k - 1].criterion) << k;
    EXPECT_GT(r.history.back().criterion, r.history.front().criterion);
  }
}

// ------------------------------------------------------------ the script

class SurveyScript : public ScriptFixture {
 protected:
  SurveyScript() : ScriptFixture("survey") {}
};

TEST_F(SurveyScript, ErrorsNameTheOffendingWordItemOrRecord) {
  write_file(dir_ / "d.txt", "a b c\n1 2 3\n2 9 1\n9 9 9\n3 1 2\n");
  write_file(dir_ / "allgone.txt", "1 9 3\n2 9 1\n3 9 2\n");
  write_file(dir_ / "badhead.txt", "a q-1 c\n1 2 3\n2 1 1\n");
  const std::string data = "DATA " + path("d.txt") + "\nITEMS 3\n";
  const std::string save = "SAVE " + path("r.tvx") + "\n";
  struct Case {
    std::string script;
    std::string message;
  };
  const Case cases[] = {
      {"MISSING 1 1 9\n", "ITEMS MUST BE GIVEN BEFORE MISSING"},
      {"ITEMS 3\nMISSING 1 2 NA\n", "BAD VALUE FOR MISSING: NA IS NOT A NUMBER"},
      {"ITEMS 3\nMISSING 1 2\n", "MISSING NEEDS 3 VALUES"},
      {"ITEMS 3\nMISSING 1 RANGE 9 5\n", "BAD VALUE FOR MISSING: THE RANGE 9 TO 5 RUNS BACKWARDS: GIVE THE LOW END FIRST"},
      {"ITEMS 3\nMISSING 1 RANGE 5 x\n", "BAD VALUE FOR MISSING: x IS NOT A NUMBER"},
      {"ITEMS 3\nMISSING 1 2 RANGE 5 6 7\n", "TOO MANY WORDS FOR MISSING: 7"},
      {"ITEMS 3\nMISSING 2 4 9\n", "BAD VALUE FOR MISSING: ITEM 4 IS OUTSIDE 2 TO 3"},
      {"ITEMS 3\nTREATMENT 1 3 LISTWISE\n", "BAD VALUE FOR TREATMENT: LISTWISE IS NOT PASSIVE OR EXTRA"},
      {"ITEMS 3\nTREATMENT 1 3 EXTRA X\n", "TOO MANY WORDS FOR TREATMENT: X"},
      {"ITEMS 3\nNAMES 2 a b c\n", "TOO MANY NAMES: 3 NAMES FROM ITEM 2 GO PAST ITEM 3"},
      {"ITEMS 3\nNAMES 1 q-1\n", "BAD VALUE FOR NAMES: q-1 IS NOT A NAME (UP TO 64 LETTERS, DIGITS, _ AND .)"},
      {"ITEMS 3\nNAMES 1 " + std::string(65, 'a') + "\n", "BAD VALUE FOR NAMES: " + std::string(65, 'a') + " IS NOT A NAME"},
      {"ITEMS 3\nNAMES 4 a\n", "BAD VALUE FOR NAMES: ITEM 4 IS OUTSIDE 1 TO 3"},
      {"HEADER -1\n", "BAD VALUE FOR HEADER: -1 IS NEGATIVE"},
      {"HEADER 1 2\n", "TOO MANY WORDS FOR HEADER: 2"},
      {"ITEMS 3\nLABEL 1 1 'ABCDEFGHIJKLMNOPQRSTUVWXY'\n",
       "BAD VALUE FOR LABEL: ABCDEFGHIJKLMNOPQRSTUVWXY IS LONGER THAN 24 CHARACTERS"},
      {"ITEMS 3\nLABEL 1 x 'A'\n", "BAD VALUE FOR LABEL: x IS NOT A NUMBER"},
      {data + "HEADER 1\nLEVEL 1 1 NUMERIC\nMISSING 1 1 9\nTREATMENT 1 1 EXTRA\n" + save,
       "TREATMENT EXTRA IS NOT ALLOWED FOR NUMERICAL ITEM 1"},
      {data + "HEADER 1\nMISSING 1 3 9\n" + save,
       "RECORD 3 OF DATA FILE " + path("d.txt") + " HOLDS A MISSING CODE IN EVERY ITEM"},
      {"DATA " + path("allgone.txt") + "\nITEMS 3\nMISSING 2 2 9\n" + save,
       "ITEM 2 HAS NO OBSERVED VALUE: EVERY VALUE IS A MISSING CODE"},
      {"DATA " + path("allgone.txt") + "\nITEMS 3\nLEVEL 2 2 NUMERIC\nMISSING 2 2 9\n" + save,
       "NUMERICAL ITEM 2 HAS NO OBSERVED VALUE"},
      {"DATA " + path("d.txt") + "\nITEMS 2\nHEADER 1\n" + save,
       "HEADER LINE OF DATA FILE " + path("d.txt") + " HOLDS 3 NAMES, ITEMS IS 2"},
      {"DATA " + path("badhead.txt") + "\nITEMS 3\nHEADER 1\n" + save,
       "HEADER LINE OF DATA FILE " + path("badhead.txt") + ": q-1 IS NOT A NAME"},
      {"DATA " + path("allgone.txt") + "\nITEMS 3\nHEADER 4\nFORMAT (3F2.0)\n" + save,
       "DATA FILE " + path("allgone.txt") + " ENDS INSIDE ITS 4 HEADER LINES"},
      // A missing data file is named as such, header line or not.
      {"DATA " + path("nosuch.txt") + "\nITEMS 3\nHEADER 1\n" + save,
       "CANNOT READ DATA FILE " + path("nosuch.txt") + ": NO SUCH FILE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const std::string e = run(c.script);
    EXPECT_EQ(e.substr(0, c.message.size()), c.message);
    EXPECT_FALSE(fs::exists(dir_ / "r.tvx"));
  }
}

TEST_F(SurveyScript, WithoutSurveyCommandsNoNewObjects) {
  write_file(dir_ / "d.txt", "1 2 3\n2 1 1\n3 3 2\n1 1 1\n");
  ASSERT_EQ(run("DATA " + path("d.txt") + "\nITEMS 3\nSAVE " + path("r.tvx") + "\n"), "");
  std::string error;
  const auto objects = parse_saved(path("r.tvx"), &error);
  ASSERT_EQ(error, "");
  EXPECT_EQ(objects.size(), 38u);
  for (const char* name : {"INAME", "CLAB", "NHEAD", "MIST", "MISK", "MISC", "MISN"})
    EXPECT_EQ(objects.count(name), 0u) << name;
  EXPECT_NE(out_.find("    ITEM  LEVEL       VARIABLE  CATEGORIES\n"), std::string::npos);
}

TEST_F(SurveyScript, ARangeMakesTheValuesInsideItMissingCodes) {
  // Item 1 holds 1, 2, 97 and 98; RANGE 97 99 makes 97 and 98 its codes
  // (99 is in no record, so it is no code); item 2 is untouched. The same
  // codes given one by one make the same result file.
  write_file(dir_ / "d.txt", "1 1\n2 2\n97 1\n1 2\n98 1\n2 2\n");
  const std::string head = "DATA " + path("d.txt") + "\nITEMS 2\n";
  ASSERT_EQ(run(head + "MISSING 1 RANGE 97 99\nSAVE " + path("r.tvx") + "\n"), "");
  ASSERT_EQ(run(head + "MISSING 1 1 97 98\nSAVE " + path("c.tvx") + "\n"), "");
  std::string error;
  const auto r = parse_saved(path("r.tvx"), &error);
  ASSERT_EQ(error, "");
  const auto c = parse_saved(path("c.tvx"), &error);
  ASSERT_EQ(error, "");
  ASSERT_TRUE(r.count("MISC"));
  EXPECT_EQ(r.at("MISC").data, c.at("MISC").data);
  EXPECT_EQ(r.at("MISC").f(0), 97.0f);
  EXPECT_EQ(r.at("MISC").f(1), 98.0f);
  EXPECT_EQ(r.at("MISN").data, (std::vector<uint32_t>{2, 0}));
  for (const char* name : {"NCAT", "VAL", "S", "V"}) EXPECT_EQ(r.at(name).data, c.at(name).data) << name;
}

TEST_F(SurveyScript, HeaderNamesLabelsAndCodesRoundTripThroughTheResultFile) {
  // Items x, y (ordinal, code 9 PASSIVE for x, codes -1 and 9 EXTRA for y)
  // and z (numeric); names from the header line; one label matches no
  // category.
  write_file(dir_ / "d.txt",
             "x y.2 z_3\n1 1 10\n2 -1 20\n9 2 30\n3 9 40\n1 2 50\n2 1 60\n");
  const std::string script = "DATA " + path("d.txt") + "\nITEMS 3\nHEADER 1\nLEVEL 3 3 NUMERIC\n"
                             "MISSING 1 1 9\nMISSING 2 2 9 -1\nTREATMENT 2 2 EXTRA\n"
                             "LABEL 1 1 'LOW'\nLABEL 2 9 'NO ANSWER'\nLABEL 1 7 'NEVER'\nLABEL 1 1 'LOWEST'\n"
                             "SAVE " + path("r.tvx") + "\n";
  ASSERT_EQ(run(script), "");
  std::string error;
  const auto o = parse_saved(path("r.tvx"), &error);
  ASSERT_EQ(error, "");
  EXPECT_EQ(o.size(), 45u);
  const auto get = [&](const std::string& name) -> const SavedObject& {
    return o.at(name);
  };
  EXPECT_EQ(get("INAME").type, "CHAR    ");
  EXPECT_EQ(get("INAME").n, 48);
  EXPECT_EQ(get("INAME").text(), "x               y.2             z_3             ");
  EXPECT_EQ(get("NHEAD").i(0), 1);
  // Categories: x 1 2 3; y -1 2 1 9 sorted: -1 1 2 9.
  EXPECT_EQ(get("NCAT").i(0), 7);
  EXPECT_EQ(get("CLAB").n, 7 * 24);
  const std::string blank(24, ' ');
  EXPECT_EQ(get("CLAB").text(), std::string("LOWEST") + std::string(18, ' ') + blank + blank + blank + blank + blank +
                                    "NO ANSWER" + std::string(15, ' '));
  EXPECT_EQ(get("MIST").data, (std::vector<uint32_t>{1, 2, 0}));
  EXPECT_EQ(get("MISK").data, (std::vector<uint32_t>{1, 3, 3}));
  ASSERT_EQ(get("MISC").data.size(), 3u);
  EXPECT_EQ(get("MISC").f(0), 9.0f);
  EXPECT_EQ(get("MISC").f(1), -1.0f);
  EXPECT_EQ(get("MISC").f(2), 9.0f);
  EXPECT_EQ(get("MISN").data, (std::vector<uint32_t>{1, 2, 0}));
  EXPECT_EQ(get("N").i(0), 6);
  // x's frequencies over its five observed samples: 2, 2, 1.
  EXPECT_EQ(get("C").f(0), 2.0f);
  EXPECT_EQ(get("C").f(2), 1.0f);
  // The summary: names, levels, counts, labels, and the label without a
  // category noted.
  for (const char* line : {"        1  x                 ORDINAL          1           3         1  PASSIVE\n",
                           "        2  y.2               ORDINAL          2           4         2  EXTRA\n",
                           "        3  z_3               NUMERIC          3           0         0\n",
                           "              1.00000               2  LOWEST\n",
                           "              9.00000               1  NO ANSWER\n",
                           "           MEAN    35.0000       VARIANCE    291.667       OVER         6 SAMPLES\n",
                           " NOTE: LABEL OF ITEM     1 VALUE   7.00000     MATCHES NO CATEGORY\n"})
    EXPECT_NE(out_.find(line), std::string::npos) << line << out_;
}

TEST_F(SurveyScript, LabelsOfASupplementaryItemAreSavedBesideItsCategories) {
  // Item 3 (nominal, values 0 and 1) supplementary with a label on value 1
  // and one on value 5, which it does not have; item 1's label goes to CLAB.
  write_file(dir_ / "d.txt", "1 1 0\n2 1 1\n3 2 0\n1 2 1\n2 3 1\n3 3 0\n");
  const std::string script = "DATA " + path("d.txt") + "\nITEMS 3\nLEVEL 3 3 NOMINAL\nSUPPLEMENTARY 3 3\n"
                             "LABEL 3 1 'DOLE'\nLABEL 3 5 'NOBODY'\nLABEL 1 2 'MID'\nSAVE " + path("r.tvx") + "\n";
  ASSERT_EQ(run(script), "");
  std::string error;
  const auto o = parse_saved(path("r.tvx"), &error);
  ASSERT_EQ(error, "");
  ASSERT_EQ(o.count("SUPL"), 1u);
  EXPECT_EQ(o.at("SUPL").type, "CHAR    ");
  EXPECT_EQ(o.at("SUPL").text(), std::string(24, ' ') + "DOLE" + std::string(20, ' '));
  EXPECT_EQ(o.at("CLAB").text().substr(24, 24), "MID" + std::string(21, ' '));
  EXPECT_NE(out_.find(" NOTE: LABEL OF ITEM     3 VALUE   5.00000     MATCHES NO CATEGORY\n"), std::string::npos)
      << out_;
  EXPECT_EQ(out_.find("LABEL OF ITEM     3 VALUE   1.00000"), std::string::npos) << out_;
  // Without labels on it, no SUPL.
  ASSERT_EQ(run("DATA " + path("d.txt") + "\nITEMS 3\nLEVEL 3 3 NOMINAL\nSUPPLEMENTARY 3 3\nLABEL 1 2 'MID'\nSAVE " +
                path("s.tvx") + "\n"),
            "");
  EXPECT_EQ(parse_saved(path("s.tvx"), &error).count("SUPL"), 0u);
}

TEST_F(SurveyScript, NamesGivenInTheScriptWinOverTheHeaderLine) {
  write_file(dir_ / "d.txt", "a b c\n1 2 3\n2 1 1\n3 3 2\n1 1 1\n");
  ASSERT_EQ(run("DATA " + path("d.txt") + "\nITEMS 3\nHEADER 1\nNAMES 2 second\nSAVE " + path("r.tvx") + "\n"), "");
  std::string error;
  const auto o = parse_saved(path("r.tvx"), &error);
  EXPECT_EQ(o.at("INAME").text(), "ITEM1           second          ITEM3           ");
  EXPECT_EQ(o.at("N").i(0), 4);  // the header line is no record
  // A new item count forgets the names.
  ASSERT_EQ(run("DATA " + path("d.txt") + "\nITEMS 3\nHEADER 1\nNAMES 2 second\nITEMS 2\nITEMS 3\n"
                "SAVE " + path("s.tvx") + "\n"),
            "");
  const auto o2 = parse_saved(path("s.tvx"), &error);
  EXPECT_EQ(o2.at("INAME").text(), "ITEM1           ITEM2           ITEM3           ");
}

}  // namespace

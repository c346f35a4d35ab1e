// Multiple nominal items: the copies an item becomes (how many, where,
// their names, variables, columns and labels), the combinations refused,
// and the copies' quantifications after the analysis (centred, of unit
// variance and orthogonal over the observed samples).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/analysis/analysis_fixture.h"
#include "tests/analysis/script_fixture.h"

namespace {

using namespace analysis_test;
using analysis::Error;
using analysis::Label;
using analysis::Treatment;

TEST(MultipleCopies, CountIsTheDimensionOrTheCategoriesLessOne) {
  // Item 1 takes the values 1..4 and 9 (the last a missing code in some
  // cases): min(NR, categories - 1) copies, a PASSIVE code being no
  // category, an EXTRA code one.
  struct Case {
    int32_t nr;
    bool missing9;
    Treatment treatment;
    int32_t copies;
  };
  const Case cases[] = {
      {2, false, Treatment::Passive, 2},  // 5 categories, NR 2
      {3, false, Treatment::Passive, 3},
      {4, false, Treatment::Passive, 4},  // 5 - 1
      {6, false, Treatment::Passive, 4},
      {6, true, Treatment::Passive, 3},   // 9 is in no category: 4 - 1
      {6, true, Treatment::Extra, 4},     // 9 is a category of its own
      {1, false, Treatment::Passive, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nr * 10 + c.copies);
    Settings s = make_settings({Level::Multiple, Level::Nominal, Level::Nominal, Level::Nominal, Level::Nominal,
                                Level::Nominal, Level::Nominal},
                               Criterion::Mtv, c.nr);
    if (c.missing9) {
      s.missing.assign(7, {});
      s.missing[0] = {9.0f};
      s.treatment.assign(7, c.treatment);
      s.used_missing = true;
    }
    RawData d = make_data({{1, 1, 1, 1, 1, 1, 1},
                           {2, 2, 2, 2, 2, 2, 2},
                           {3, 1, 1, 1, 1, 1, 1},
                           {4, 2, 2, 2, 2, 2, 2},
                           {9, 1, 2, 1, 2, 1, 2}});
    analysis::expand_multiple(s, d);
    EXPECT_EQ(s.nitem, 6 + c.copies);
    EXPECT_EQ(d.nitem, 6 + c.copies);
    ASSERT_EQ(s.column.size(), static_cast<size_t>(s.nitem));
    for (int32_t k = 0; k < c.copies; ++k) {
      EXPECT_EQ(s.column[static_cast<size_t>(k)], 1);
      EXPECT_EQ(s.names[static_cast<size_t>(k)], "ITEM1:" + std::to_string(k + 1));
      EXPECT_EQ(s.level[static_cast<size_t>(k)], Level::Multiple);
      if (c.missing9) {
        EXPECT_EQ(s.missing[static_cast<size_t>(k)], std::vector<float>{9.0f});
        EXPECT_EQ(s.treatment[static_cast<size_t>(k)], c.treatment);
      }
    }
    EXPECT_EQ(s.column.back(), 7);
    EXPECT_EQ(s.names.back(), "ITEM7");
  }
}

TEST(MultipleCopies, StandInTheirItemsPlaceWithVariablesLabelsAndDataOfTheirOwn) {
  // Items 1 and 3 form variable 1, item 2 (3 categories, NR 2: 2 copies)
  // variable 2, item 4 variable 3: the copies become variables 2 and 3, and
  // item 4's variable moves to 4.
  Settings s = make_settings({Level::Ordinal, Level::Multiple, Level::Ordinal, Level::Nominal});
  s.variable = {1, 2, 1, 3};
  s.names = {"age", "party", "educ", "vote"};
  s.used_names = true;
  s.labels = {Label{2, 1, "LEFT"}, Label{4, 0, "NO"}, Label{2, 3, "RIGHT"}};
  s.item_labels = {"", "Party voted for", "", ""};
  RawData d = make_data({{30, 1, 1, 0}, {40, 2, 2, 1}, {50, 3, 1, 0}});
  analysis::expand_multiple(s, d);
  EXPECT_EQ(s.nitem, 5);
  EXPECT_EQ(s.names, (std::vector<std::string>{"age", "party:1", "party:2", "educ", "vote"}));
  EXPECT_EQ(s.variable, (std::vector<int32_t>{1, 2, 3, 1, 4}));
  EXPECT_EQ(s.column, (std::vector<int32_t>{1, 2, 2, 3, 4}));
  EXPECT_EQ(s.item_labels, (std::vector<std::string>{"", "Party voted for", "Party voted for", "", ""}));
  ASSERT_EQ(s.labels.size(), 5u);
  const int32_t items[] = {2, 3, 5, 2, 3};
  const char* texts[] = {"LEFT", "LEFT", "NO", "RIGHT", "RIGHT"};
  for (size_t k = 0; k < 5; ++k) {
    EXPECT_EQ(s.labels[k].item, items[k]) << k;
    EXPECT_EQ(s.labels[k].text, texts[k]) << k;
  }
  EXPECT_EQ(d.values, (std::vector<float>{30, 1, 1, 1, 0, 40, 2, 2, 2, 1, 50, 3, 3, 1, 0}));
  analysis::check_settings(s);
}

TEST(MultipleCopies, WithoutMultipleItemsNothingChanges) {
  Settings s = anes_settings();
  RawData d = anes();
  const Settings before = s;
  const std::vector<float> values = d.values;
  analysis::expand_multiple(s, d);
  EXPECT_TRUE(s.column.empty());
  EXPECT_EQ(s.nitem, before.nitem);
  EXPECT_EQ(s.variable, before.variable);
  EXPECT_EQ(s.names, before.names);
  EXPECT_EQ(s.used_names, before.used_names);
  EXPECT_EQ(d.values, values);
}

TEST(MultipleCopies, RefusedWhereTheConstructionDoesNotCarryOver) {
  struct Case {
    const char* what;
    void (*set)(Settings&);
    const char* message;
  };
  const Case cases[] = {
      {"MGV", [](Settings& s) { s.criterion = Criterion::Mgv; },
       "ITEM 2 IS MULTIPLE, WHICH NEEDS CRITERION MTV: MGV TAKES EVERY EIGENVALUE OF V, NOT THE NR LEADING ONES THE "
       "COPIES ARE MADE FOR; GIVE CRITERION MTV OR ANOTHER LEVEL"},
      {"a variable of several items", [](Settings& s) { s.variable = {1, 2, 2}; },
       "ITEM 2 IS MULTIPLE AND SHARES VARIABLE 2 WITH OTHER ITEMS: EACH COPY OF A MULTIPLE ITEM IS A VARIABLE OF ITS "
       "OWN; GIVE THE ITEM A VARIABLE OF ITS OWN OR ANOTHER LEVEL"},
      {"the weight item", [](Settings& s) { s.weight = 2; },
       "ITEM 2 IS THE WEIGHT ITEM AND CANNOT BE MULTIPLE: GIVE IT ANOTHER LEVEL"},
      {"a supplementary item", [](Settings& s) { s.supplementary = {0, 1, 0}; },
       "ITEM 2 IS SUPPLEMENTARY AND CANNOT BE MULTIPLE: GIVE IT ANOTHER LEVEL"},
      {"the bootstrap", [](Settings& s) { s.boot_b = 10; },
       "ITEM 2 IS MULTIPLE, AND BOOTSTRAP DOES NOT TAKE MULTIPLE ITEMS: LEAVE IT OUT OR GIVE THE ITEM ANOTHER LEVEL"},
      {"the permutation test", [](Settings& s) { s.perm_b = 10; },
       "ITEM 2 IS MULTIPLE, AND PERMUTE DOES NOT TAKE MULTIPLE ITEMS: LEAVE IT OUT OR GIVE THE ITEM ANOTHER LEVEL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Settings s = make_settings({Level::Ordinal, Level::Multiple, Level::Ordinal});
    c.set(s);
    RawData d = make_data({{1, 1, 1}, {2, 2, 2}, {3, 3, 1}});
    try {
      analysis::expand_multiple(s, d);
      ADD_FAILURE() << "not refused";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

// The quantifications of the copies of each item: mean 0, variance 1 and
// cross products 0 over the observed samples, weighted by the category
// frequencies.
void expect_orthonormal_copies(const analysis::Settings& s, const analysis::Result& r) {
  for (int32_t a = 0; a < r.nitem; ++a) {
    for (int32_t b = a; b < r.nitem; ++b) {
      if (s.column[static_cast<size_t>(a)] != s.column[static_cast<size_t>(b)]) continue;
      if (s.level[static_cast<size_t>(a)] != Level::Multiple) continue;
      const int32_t fa = a == 0 ? 0 : r.idi[static_cast<size_t>(a - 1)];
      const int32_t fb = b == 0 ? 0 : r.idi[static_cast<size_t>(b - 1)];
      const int32_t k = r.idi[static_cast<size_t>(a)] - fa;
      ASSERT_EQ(r.idi[static_cast<size_t>(b)] - fb, k);
      double total = 0, mean = 0, cross = 0;
      for (int32_t c = 0; c < k; ++c) {
        const double f = r.freq[static_cast<size_t>(fa + c)];
        total += f;
        mean += f * r.s[static_cast<size_t>(fa + c)];
        cross += f * r.s[static_cast<size_t>(fa + c)] * r.s[static_cast<size_t>(fb + c)];
      }
      EXPECT_NEAR(mean / total, 0.0, 1e-9) << a;
      EXPECT_NEAR(cross / total, a == b ? 1.0 : 0.0, 1e-9) << a << " " << b;
    }
  }
}

TEST(MultipleAnalysis, CopiesStayOrthogonalWithMissingCodesAndWeights) {
  // The ANES sample with PID (item 6) and TVnews (item 2) MULTIPLE in three
  // dimensions, the code 0 of TVnews a PASSIVE missing code, popul (item 1)
  // the case weight (plus 1, so that no sample weighs 0), and the others as
  // in the example: the frequencies C are weighted.
  Settings s = anes_settings(Criterion::Mtv, 3);
  s.weight = 1;
  s.weight_given = true;
  s.level[1] = Level::Multiple;
  s.level[5] = Level::Multiple;
  s.missing.assign(10, {});
  s.missing[1] = {0.0f};
  s.treatment.assign(10, Treatment::Passive);
  s.used_missing = true;
  RawData d = anes();
  for (int32_t t = 0; t < d.n; ++t) d.values[static_cast<size_t>(t) * 10] += 1.0f;
  analysis::expand_multiple(s, d);
  ASSERT_EQ(s.nitem, 14);  // 3 copies of each
  EXPECT_EQ(s.weight, 1);
  const analysis::Result r = analysis::analyse(s, d);
  EXPECT_TRUE(r.converged);
  EXPECT_EQ(r.weight_item, 1);
  EXPECT_NE(r.wn, static_cast<double>(d.n));
  expect_orthonormal_copies(s, r);
  // The result file records a copy as a nominal item.
  for (int32_t j = 0; j < r.nitem; ++j) {
    if (s.level[static_cast<size_t>(j)] == Level::Multiple) {
      EXPECT_EQ(r.idvb[static_cast<size_t>(j)], 0) << j;
    }
  }
}

TEST(MultipleAnalysis, AtLeastTheCriterionOfTheItemAsOneNominalCopy) {
  // Every item nominal is the analysis restricted to a first copy alone;
  // with more copies for the categorical items the sum of the NR leading
  // eigenvalues can only grow (the optimum of a larger problem), and an
  // added copy of an item adds at most 1.
  Settings one = anes_settings();
  for (auto& l : one.level)
    if (l != Level::Numeric) l = Level::Nominal;
  Settings many = one;
  for (auto& l : many.level)
    if (l == Level::Nominal) l = Level::Multiple;
  RawData d1 = anes(), d2 = anes();
  analysis::expand_multiple(many, d2);
  const analysis::Result r1 = analysis::analyse(one, d1);
  const analysis::Result r2 = analysis::analyse(many, d2);
  EXPECT_GE(r2.value, r1.value - 1e-6);
  EXPECT_LE(r2.value, r1.value + (many.nitem - one.nitem));
  expect_orthonormal_copies(many, r2);
}

class MultipleScript : public ScriptFixture {
 protected:
  MultipleScript() : ScriptFixture("multiple") {}
};

TEST_F(MultipleScript, LevelTakesMultipleByNameAndTheSummaryShowsTheCopies) {
  write_file(dir_ / "d.txt", "1 1 2\n2 2 1\n3 1 2\n1 2 1\n2 1 1\n3 2 2\n");
  const std::string err = run("DATA " + path("d.txt") + "\nITEMS 3\nNAMES 1 party x y\nLEVEL party MULTIPLE\n"
                              "SAVE " + path("r.tvx") + "\n");
  ASSERT_EQ(err, "");
  EXPECT_NE(out_.find("ITEMS     4   VARIABLES     4"), std::string::npos) << out_;
  EXPECT_NE(out_.find("party:1           MULTIPLE         1"), std::string::npos) << out_;
  EXPECT_NE(out_.find("party:2           MULTIPLE         2"), std::string::npos) << out_;
  std::string why;
  const auto objects = parse_saved(path("r.tvx"), &why);
  ASSERT_TRUE(why.empty()) << why;
  // ICOL: each item's data column, the copies that of party.
  const analysis_test::SavedObject* icol = nullptr;
  for (const auto& [name, o] : objects)
    if (name.rfind("ICOL", 0) == 0) icol = &o;
  ASSERT_NE(icol, nullptr);
  ASSERT_GE(icol->data.size(), 4u);
  const size_t at = icol->data.size() - 4;
  EXPECT_EQ(icol->i(at), 1);
  EXPECT_EQ(icol->i(at + 1), 1);
  EXPECT_EQ(icol->i(at + 2), 2);
  EXPECT_EQ(icol->i(at + 3), 3);
}

TEST_F(MultipleScript, ARefusalWritesNoResultFile) {
  write_file(dir_ / "d.txt", "1 1 2\n2 2 1\n3 1 2\n1 2 1\n2 1 1\n3 2 2\n");
  const std::string err = run("DATA " + path("d.txt") + "\nITEMS 3\nNAMES 1 party x y\nLEVEL party MULTIPLE\n"
                              "CRITERION MGV\nSAVE " + path("r.tvx") + "\n");
  EXPECT_EQ(err.substr(0, 45), "ITEM 1 IS MULTIPLE, WHICH NEEDS CRITERION MTV") << err;
  EXPECT_FALSE(std::filesystem::exists(path("r.tvx")));
}

}  // namespace

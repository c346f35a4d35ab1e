// Tests of the table of item names, labels and quantifications.
#include <limits>
#include <string>
#include <vector>

#include "writers_fixture.h"

namespace {

using store::IntBuffer;
using store::RealBuffer;

// Compares printed tables line by line, blanks included, so a shift of one column fails. Each test
// fills small buffers, calls one writer with unit 6 and checks what take_lines returns. Three
// tests cover the table of items and their categories, which shares the heading in kHead; the
// others cover the bootstrap table and the supplementary items. Item ranges come from cumulative
// last categories, and an entry equal to the one before means the item has none.
class NamesTest : public WritersTest {};

// Printed once, ahead of the first item. The tests copy it and append their own lines, so a change
// to the heading is made only here.
const std::vector<std::string> kHead = {
    "  ",
    " ITEMS: NAMES, LABELS AND QUANTIFICATIONS",
    " ITEM  NAME              LEVEL     VARIABLE   MISSING",
    "         CATEGORY     VALUE      LABEL                     QUANTIFICATION",
};

// Item 1 ordinal with categories 1 and 2 (values 1 and 2, scores -1.5 and
// 0.25), item 2 numerical (no categories), item 3 nominal with category 3
// (value 12.5, score 2).
struct Items {
  // One entry per item. Level codes 0, 1 and 2 print as NOMINAL, ORDINAL and NUMERIC. The repeated
  // 2 in last leaves item 2 without categories, and item 3 gets last(2) + 1 = 3 as its only one.
  IntBuffer lev = {1, 2, 0}, var = {1, 2, 2}, last = {2, 2, 3}, missing = {3, 0, 41};
  // One entry per category, not per item, in the order of the category numbers.
  RealBuffer val = {1.0f, 2.0f, 12.5f}, s = {-1.5f, 0.25f, 2.0f};
};

TEST_F(NamesTest, NamesLabelsAndNumbersMissing) {
  Items t;
  // Names are packed in fields of 16 characters with no separator: 4 + 12, 3 + 13 and 10 + 6. A
  // wrong pad would shift every later name.
  const std::string names = std::string("vote") + std::string(12, ' ') + "age" + std::string(13, ' ') +
                            "party_id.7" + std::string(6, ' ');
  // Labels are packed the same way in fields of 24, one per category: 2 + 22, 17 + 7, and a blank
  // field for category 3, whose label column stays empty.
  const std::string labels = std::string("NO") + std::string(22, ' ') + "STRONG REPUBLICAN" + std::string(7, ' ') +
                             std::string(24, ' ');
  writers::dslnam(6, 3, names, t.lev.view(), t.var.view(), t.missing.view(), t.last.view(), t.val.view(), labels,
                  t.s.view());
  std::vector<std::string> expected = kHead;
  // Category values keep six significant digits, so 1 prints as 1.00000 but 12.5 as 12.5000;
  // scores have five decimals throughout.
  for (const char* line : {"  ",
                           "    1  vote              ORDINAL          1         3",
                           "                1   1.00000      NO                              -1.50000",
                           "                2   2.00000      STRONG REPUBLICAN                0.25000",
                           "  ",
                           "    2  age               NUMERIC          2         0",
                           "  ",
                           "    3  party_id.7        NOMINAL          2        41",
                           "                3   12.5000                                       2.00000"})
    expected.push_back(line);
  expect_lines(take_lines(), expected);
}

TEST_F(NamesTest, WithoutNamesLabelsOrCountsItemNumbersAndZero) {
  Items t;
  // A default IntView stands in for the missing counts, and the column then shows 0 for each item.
  // Names fall back to ITEM and the item number, and the scores stay in their columns although no
  // label is printed.
  writers::dslnam(6, 3, "", t.lev.view(), t.var.view(), store::IntView(), t.last.view(), t.val.view(), "",
                  t.s.view());
  std::vector<std::string> expected = kHead;
  for (const char* line : {"  ",
                           "    1  ITEM1             ORDINAL          1         0",
                           "                1   1.00000                                      -1.50000",
                           "                2   2.00000                                       0.25000",
                           "  ",
                           "    2  ITEM2             NUMERIC          2         0",
                           "  ",
                           "    3  ITEM3             NOMINAL          2         0",
                           "                3   12.5000                                       2.00000"})
    expected.push_back(line);
  expect_lines(take_lines(), expected);
}

TEST_F(NamesTest, TheWeightAndASupplementaryItemShowTheirOwnLevelAndCategories) {
  // Item 2 is the weight (variable 0), item 3 a nominal supplementary item
  // (variable 0) with two categories of its own, the second labelled; both
  // own no categories of the analysis.
  IntBuffer lev = {1, 2, 2}, var = {1, 0, 0}, last = {2, 2, 2};
  RealBuffer val = {1.0f, 2.0f}, s = {-1.5f, 0.25f};
  writers::NamOutside out;
  // One entry per item. The entry replaces the level text: by its code 2, item 2 would read
  // NUMERIC, yet it prints WEIGHT. Item 1 has an empty entry and keeps ORDINAL from its code.
  out.levels = {"", "WEIGHT  ", "NOMINAL "};
  // Rows of value, label and score for each item. They print without a category number, because
  // these categories are not among those numbered in the analysis.
  out.extra = {{}, {}, {{0.0f, "", -0.84454f}, {1.0f, "DOLE", 1.18408f}}};
  writers::dslnam(6, 3, "", lev.view(), var.view(), store::IntView(), last.view(), val.view(), "", s.view(), out);
  std::vector<std::string> expected = kHead;
  for (const char* line : {"  ",
                           "    1  ITEM1             ORDINAL          1         0",
                           "                1   1.00000                                      -1.50000",
                           "                2   2.00000                                       0.25000",
                           "  ",
                           "    2  ITEM2             WEIGHT           0         0",
                           "  ",
                           "    3  ITEM3             NOMINAL          0         0",
                           "                    0.00000                                      -0.84454",
                           "                    1.00000      DOLE                             1.18408"})
    expected.push_back(line);
  expect_lines(take_lines(), expected);
}

TEST_F(NamesTest, BootstrapFiguresNoResampleProducedAreNotNumbers) {
  // Two variables, one dimension, one category of item 1. 40 resamples, 38
  // of which gave a solution: the basis line and the note under 100. The
  // standard error of eigenvalue 2 and the interval of the loading of
  // variable 2 are NaN: "n/a" in their columns. Before PCADIM the loadings
  // carry the note on their signs.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Estimate, standard error, lower and upper bound of each eigenvalue. Only the standard error of
  // the second is NaN, and its interval must still print: each figure is judged by itself.
  RealBuffer e = {1.5f, 0.5f}, ese = {0.125f, nan}, elo = {1.25f, 0.25f}, ehi = {1.75f, 0.75f};
  RealBuffer x = {0.75f, -0.5f}, xse = {0.0625f, 0.25f}, xlo = {0.625f, nan}, xhi = {0.875f, nan};
  IntBuffer itm = {1};
  // The one category has an estimate but neither error nor bounds, so three columns in a row read
  // n/a, right-aligned like numbers.
  RealBuffer val = {3.0f}, sc = {-0.5f}, sse = {nan}, slo = {nan}, shi = {nan}, rev = {1.0f, 1.0f};
  // After the unit come 40 resamples, 2 failures and the seed 7; 40 - 2 = 38 is the count in the
  // basis line. The false stands for loadings not yet given the signs of PCADIM, which brings the
  // note on signs. Then come 2 variables, 1 dimension and 1 category.
  writers::dslboot(6, 40, 2, 7, false, 2, 1, 1, e.view(), ese.view(), elo.view(), ehi.view(), x.view(), xse.view(),
                   xlo.view(), xhi.view(), itm.view(), val.view(), sc.view(), sse.view(), slo.view(), shi.view(),
                   rev.view());
  expect_lines(take_lines(),
               {"  ",
                " BOOTSTRAP:     40 RESAMPLES (     2 FAILED), SEED          7",
                " THE FIGURES REST ON     38 SUCCESSFUL RESAMPLES",
                " NOTE: UNDER 100 RESAMPLES THE INTERVALS ARE ROUGH; GIVE BOOTSTRAP 1000 OR MORE",
                " NOTE: LOADINGS IN THE SIGNS OF THE ANALYSIS; AFTER PCADIM THEY TAKE ITS SIGNS",
                " 95% PERCENTILE INTERVALS: LOWER AND UPPER ARE THE 2.5% AND 97.5% POINTS",
                "  ",
                " EIGENVALUE   ESTIMATE   STD.ERR.      LOWER      UPPER",
                "          1    1.50000    0.12500    1.25000    1.75000",
                "          2    0.50000        n/a    0.25000    0.75000",
                "  ",
                " VARIABLE DIM   ESTIMATE   STD.ERR.      LOWER      UPPER",
                "        1   1    0.75000    0.06250    0.62500    0.87500",
                "        2   1   -0.50000    0.25000        n/a        n/a",
                "  ",
                " CATEGORY ITEM     VALUE   ESTIMATE   STD.ERR.      LOWER      UPPER",
                "        1    1    3.0000   -0.50000        n/a        n/a        n/a"});
}

TEST_F(NamesTest, SupplementaryCategoriesShowTheirLabels) {
  // One nominal supplementary item (item 3) with two categories, the first
  // labelled; after PCADIM (oriented): no note.
  IntBuffer item = {3}, lev = {0}, cum = {2};
  RealBuffer val = {0.0f, 1.0f}, freq = {551.0f, 393.0f}, s = {-0.84454f, 1.18408f}, corr = {0.5f}, load = {-0.25f};
  // Two label fields of 24 characters, 7 + 17 and one blank. The label comes last on the line, so
  // the unlabelled category's line ends at its score.
  const std::string labels = std::string("CLINTON") + std::string(17, ' ') + std::string(24, ' ');
  // With one variable and one dimension, the correlations and the loadings are a single number
  // each.
  writers::dslsup(6, 1, 1, 1, true, "", labels, item.view(), lev.view(), cum.view(), val.view(), freq.view(), s.view(),
                  corr.view(), load.view());
  expect_lines(take_lines(), {"  ",
                              " SUPPLEMENTARY ITEMS: QUANTIFICATIONS, CORRELATIONS AND LOADINGS",
                              "  ",
                              " ITEM     3  ITEM3             NOMINAL CATEGORIES     2",
                              "   CORRELATIONS WITH THE VARIABLES",
                              "     0.50000",
                              "   LOADINGS ON THE COMPONENTS",
                              "    -0.25000",
                              "            VALUE     FREQUENCY  QUANTIFICATION",
                              "      0.00000       551.000            -0.84454  CLINTON",
                              "      1.00000       393.000             1.18408"});
}

}  // namespace

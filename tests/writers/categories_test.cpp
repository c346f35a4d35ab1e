// Tests of the category configuration and the category score listings.
#include <string>
#include <vector>

#include "writers_fixture.h"

namespace {

using store::IntBuffer;
using store::RealBuffer;

// Feeds small hand-made category tables to the writers and compares the computed coordinates or
// the exact text written. Items, values and scores are kept by category number, and the order
// array names the category shown at each listing position, while the configuration matrix is
// already kept by listing row. Matrices lie in one buffer by columns, counted from 1, with the row
// count passed at each access. Listings on unit 6 are read with take_lines, those on unit 12 from
// a string captured in the test.
class CategoriesTest : public WritersTest {};

// Concatenated field texts, written out one field at a time.
std::string fields(std::initializer_list<std::string> parts) {
  std::string s;
  for (const auto& p : parts) s += p;
  return s;
}

TEST_F(CategoriesTest, ConfigurationFollowsTheListingOrder) {
  // Item coordinates g (2 items x 2 dims); three categories.
  RealBuffer g = {0.5f, -2.0f, 3.0f, 0.25f};  // g(1,1), g(2,1), g(1,2), g(2,2)
  // Items and scores stay in category order, so a result that ignored the order array would fill
  // row 1 from category 1, giving 1 and 6 in place of the values of category 3.
  IntBuffer itm = {1, 2, 2};
  RealBuffer s = {2.0f, -1.5f, 4.0f};
  IntBuffer order = {3, 1, 2};
  RealBuffer x(6);
  writers::dsmkct(2, 2, g.view(), 3, itm.view(), s.view(), x.view(), order.view());
  // Row i belongs to category order(i): 3 (score 4, item 2), 1 (2, item 1),
  // 2 (-1.5, item 2).
  const float expected[3][2] = {{4.0f * -2.0f, 4.0f * 0.25f}, {2.0f * 0.5f, 2.0f * 3.0f}, {-1.5f * -2.0f, -1.5f * 0.25f}};
  // The factors and products are exact in float, so plain equality needs no tolerance; row 1 is 4
  // * -2 = -8 and 4 * 0.25 = 1.
  for (int i = 1; i <= 3; ++i) {
    for (int j = 1; j <= 2; ++j) EXPECT_EQ(x.view().at(i, j, 3), expected[i - 1][j - 1]) << i << "," << j;
  }
  EXPECT_TRUE(take_lines().empty());
}

TEST_F(CategoriesTest, ConfigurationRejectsAnItemOutsideTheCoordinates) {
  RealBuffer g = {0.5f, -2.0f, 3.0f, 0.25f};
  // Stored by columns, g(3,1) would fall on the third word, which is g(1,2) and still inside the
  // buffer; only g(3,2), the fifth word, lies outside the four.
  IntBuffer itm = {3};
  RealBuffer s = {2.0f};
  IntBuffer order = {1};
  RealBuffer x(2);
  EXPECT_THROW(writers::dsmkct(2, 2, g.view(), 1, itm.view(), s.view(), x.view(), order.view()), std::out_of_range);
}

// Twelve categories in reverse listing order: category c belongs to item
// (c + 1) / 2 and has the value c; row k of the configuration holds k / 2 and
// -k.
struct Twelve {
  IntBuffer itm = IntBuffer(12), order = IntBuffer(12);
  RealBuffer val = RealBuffer(12), x = RealBuffer(24);
  Twelve() {
    for (int c = 1; c <= 12; ++c) {
      // Whole-number division pairs the categories: 1 and 2 give item 1, 11 and 12 give item 6.
      itm.set(c, (c + 1) / 2);
      val.set(c, static_cast<float>(c));
      order.set(c, 13 - c);
      // Filled by listing row, not by category: row 1 of the listing shows category 12 but the
      // coordinates 0.5 and -1.
      x.view().put(c, 1, 12, 0.5f * static_cast<float>(c));
      x.view().put(c, 2, 12, -static_cast<float>(c));
    }
  }
};

TEST_F(CategoriesTest, ListingOfTwelveCategoriesSeparatesEveryFifthRow) {
  Twelve t;
  const std::string title = field72("CATEGORY CONFIGURATION ( CATEGORY,DIM )");
  writers::dslcat(6, 12, 2, t.itm.view(), t.val.view(), t.x.view(), t.order.view(), title);
  const auto row = [](const char* k, const char* item, const char* value, const char* x1, const char* x2) {
    return fields({" ", k, item, value, x1, x2});
  };
  // The separating blank line comes after rows 5 and 10, and the numbering runs on across it.
  // Values have three significant digits, so 12 reads 12.0 and 9 reads 9.00.
  expect_lines(take_lines(),
               {"  ",
                " " + title,
                "  NO. ITEM     VALUE       DIM   1     DIM   2",
                "  ",
                row("   1", "    6", "    12.0    ", "     0.50000", "    -1.00000"),
                row("   2", "    6", "    11.0    ", "     1.00000", "    -2.00000"),
                row("   3", "    5", "    10.0    ", "     1.50000", "    -3.00000"),
                row("   4", "    5", "    9.00    ", "     2.00000", "    -4.00000"),
                row("   5", "    4", "    8.00    ", "     2.50000", "    -5.00000"),
                "  ",
                row("   6", "    4", "    7.00    ", "     3.00000", "    -6.00000"),
                row("   7", "    3", "    6.00    ", "     3.50000", "    -7.00000"),
                row("   8", "    3", "    5.00    ", "     4.00000", "    -8.00000"),
                row("   9", "    2", "    4.00    ", "     4.50000", "    -9.00000"),
                row("  10", "    2", "    3.00    ", "     5.00000", "   -10.00000"),
                "  ",
                row("  11", "    1", "    2.00    ", "     5.50000", "   -11.00000"),
                row("  12", "    1", "    1.00    ", "     6.00000", "   -12.00000")});
}

// Two categories on ten dimensions: x(1, j) = j, x(2, j) = -j.
struct TenDims {
  IntBuffer itm = {4, 7}, order = {1, 2};
  RealBuffer val = {0.5f, 12345.0f}, x = RealBuffer(20);
  TenDims() {
    // The size of a number tells its dimension and the sign its category, so a value printed in
    // the wrong place shows at once: -9 belongs to category 2, dimension 9.
    for (int j = 1; j <= 10; ++j) {
      x.view().put(1, j, 2, static_cast<float>(j));
      x.view().put(2, j, 2, -static_cast<float>(j));
    }
  }
};

TEST_F(CategoriesTest, ListingOfTenDimensionsContinuesInGroupsOfEight) {
  TenDims t;
  const std::string title = field72("CATEGORY CONFIGURATION ( CATEGORY,DIM )");
  writers::dslcat(6, 2, 10, t.itm.view(), t.val.view(), t.x.view(), t.order.view(), title);
  // Eight coordinates go on the first line; 9 and 10 follow on a second one that starts without
  // the 22 columns taken by the leading blank, number, item and value. The heading breaks at the
  // same place.
  expect_lines(take_lines(),
               {"  ",
                " " + title,
                "  NO. ITEM     VALUE       DIM   1     DIM   2     DIM   3     DIM   4     DIM   5     DIM   6"
                "     DIM   7     DIM   8",
                "     DIM   9     DIM  10",
                "  ",
                fields({" ", "   1", "    4", "   0.500    ", "     1.00000", "     2.00000", "     3.00000",
                        "     4.00000", "     5.00000", "     6.00000", "     7.00000", "     8.00000"}),
                "     9.00000    10.00000",
                fields({" ", "   2", "    7", "   0.123E+05", "    -1.00000", "    -2.00000", "    -3.00000",
                        "    -4.00000", "    -5.00000", "    -6.00000", "    -7.00000", "    -8.00000"}),
                "    -9.00000   -10.00000"});
}

TEST_F(CategoriesTest, DisplayHeadingAndRows) {
  struct Case {
    int ndim;
    std::vector<std::string> lines;
  };
  // F8.3 of 12345 needs 9 columns: asterisks.
  const std::vector<Case> cases = {
      {3,
       {"  no  item   value       V01         V02         V03  ",
        "    1    4   0.500     1.00000     2.00000     3.00000",
        "    2    7********    -1.00000    -2.00000    -3.00000"}},
      {10,
       {"  no  item   value       V01         V02         V03         V04         V05         V06         V07"
        "         V08  ",
        "       V09         V10  ",
        fields({"    1", "    4", "   0.500", "     1.00000", "     2.00000", "     3.00000", "     4.00000",
                "     5.00000", "     6.00000", "     7.00000", "     8.00000"}),
        "     9.00000    10.00000",
        fields({"    2", "    7", "********", "    -1.00000", "    -2.00000", "    -3.00000", "    -4.00000",
                "    -5.00000", "    -6.00000", "    -7.00000", "    -8.00000"}),
        "    -9.00000   -10.00000"}},
      {0, {"  no  item   value", "    1    4   0.500", "    2    7********"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("ndim " + std::to_string(c.ndim));
    // Fresh data and a fresh string for each case. The matrix keeps its ten columns throughout;
    // with 3 dimensions just its first six words are listed, since the columns lie one after
    // another.
    TenDims t;
    std::string file;
    layout::capture(12, &file);
    writers::dsdcat(12, 2, c.ndim, t.itm.view(), t.val.view(), t.x.view(), t.order.view());
    expect_lines(lines_of(file), c.lines);
  }
}

TEST_F(CategoriesTest, ScoreListingInBlocksOfSix) {
  IntBuffer itm = {1, 1, 2, 2, 3, 3, 3};
  RealBuffer val = {1.0f, 2.0f, 0.5f, -1.25f, 12345.678f, 0.0f, 7.0f};
  // The score -0.0004 rounds to zero at three decimals and is expected as 0.000 without a minus
  // sign.
  RealBuffer s = {0.5f, -0.5f, 1.25f, -1.25f, 0.0f, -0.0004f, 3.0f};
  RealBuffer ti(7);
  // Reversing the order shows that NO. counts positions while the other lines follow the category:
  // position 1 holds category 7 with item 3, value 7 and score 3.
  IntBuffer order = {7, 6, 5, 4, 3, 2, 1};
  writers::dslsca(6, 7, itm.view(), val.view(), ti.view(), s.view(), order.view());
  // Block 1 lists categories 7, 6, 5, 4, 3, 2; block 2 category 1.
  expect_lines(take_lines(),
               {" ",
                " == ESTIMATED SCORES FOR CATEGORIES ==",
                " ",
                fields({" NO.      ", "         1", "         2", "         3", "         4", "         5",
                        "         6"}),
                fields({" ITEM     ", "         3", "         3", "         3", "         2", "         2",
                        "         1"}),
                fields({" VALUE    ", "     7.000", "     0.000", " 12345.678", "    -1.250", "     0.500",
                        "     2.000"}),
                fields({" SCORE    ", "     3.000", "     0.000", "     0.000", "    -1.250", "     1.250",
                        "    -0.500"}),
                " ",
                fields({" NO.      ", "         7"}),
                fields({" ITEM     ", "         1"}),
                fields({" VALUE    ", "     1.000"}),
                fields({" SCORE    ", "     0.500"}),
                " "});
}

TEST_F(CategoriesTest, ScoreListingWithoutCategoriesPrintsLabelsOnly) {
  IntBuffer itm(1), order(1);
  RealBuffer val(1), s(1), ti(1);
  // With a count of 0 the contents of the one-element buffers do not show, yet the labels of one
  // block are still printed once.
  writers::dslsca(6, 0, itm.view(), val.view(), ti.view(), s.view(), order.view());
  expect_lines(take_lines(), {" ", " == ESTIMATED SCORES FOR CATEGORIES ==", " ", " NO.      ", " ITEM     ",
                              " VALUE    ", " SCORE    ", " "});
}

TEST_F(CategoriesTest, ScoreDisplayValuesInG12_3) {
  struct Case {
    float value;
    std::string field;
  };
  // Values from 0.1 to below 1000 print in fixed form with four trailing blanks, others except
  // zero with an exponent. 999.5 stays fixed though it rounds to 1000., while 1000 itself becomes
  // 0.100E+04.
  const std::vector<Case> cases = {
      {0.5f, "   0.500    "},   {12345.0f, "   0.123E+05"}, {0.1f, "   0.100    "}, {0.05f, "   0.500E-01"},
      {1000.0f, "   0.100E+04"}, {999.5f, "   1000.    "},  {-2.5f, "   -2.50    "}, {0.0f, "    0.00    "},
  };
  IntBuffer itm(static_cast<int32_t>(cases.size())), order(static_cast<int32_t>(cases.size()));
  RealBuffer val(static_cast<int32_t>(cases.size())), s(static_cast<int32_t>(cases.size())),
      ti(static_cast<int32_t>(cases.size()));
  for (int k = 1; k <= static_cast<int>(cases.size()); ++k) {
    // Item, category and position are the same number here, so that lines[k], behind the heading,
    // belongs to cases[k - 1].
    itm.set(k, k);
    val.set(k, cases[k - 1].value);
    s.set(k, -1.5f);
    order.set(k, k);
  }
  std::string file;
  layout::capture(12, &file);
  writers::dsdsca(12, static_cast<int32_t>(cases.size()), itm.view(), val.view(), ti.view(), s.view(), order.view());
  const auto lines = lines_of(file);
  // Stops here on a wrong count, because the loop below indexes the lines by case.
  ASSERT_EQ(lines.size(), cases.size() + 1);
  EXPECT_EQ(lines[0], "        item    value         scale  ");
  for (size_t k = 0; k < cases.size(); ++k) {
    const std::string number = std::to_string(k + 1);
    EXPECT_EQ(lines[k + 1], std::string(12 - number.size(), ' ') + number + cases[k].field + "    -1.50000")
        << "value " << cases[k].value;
  }
}

}  // namespace

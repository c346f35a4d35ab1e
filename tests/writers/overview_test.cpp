// Tests of the input data overview.
#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "writers_fixture.h"

namespace {

using store::IntBuffer;
using store::RealBuffer;

// Arrays of one overview, sized for the counts.
struct Overview {
  // Counts of items, categories and numerical items; they set the buffer sizes and are passed on
  // to the routine, so the two always agree.
  int nitem = 0, ncat = 0, nnum = 0;
  // Fills the argument positions whose contents these tests do not set.
  IntBuffer unused = IntBuffer(1);
  IntBuffer lev, itm, numid, order;
  RealBuffer val, freq, mean, var, rev;

  Overview(int ni, int nc, int nn)
      : nitem(ni), ncat(nc), nnum(nn), lev(ni), itm(nc), numid(nn), order(nc), val(nc), freq(nc), mean(nn),
        var(nn), rev(ni) {
    // The default listing order is the categories' own order; tests that need another one
    // overwrite entries.
    for (int k = 1; k <= nc; ++k) order.set(k, k);
  }
  void print(int unit = 6) {
    writers::dslp21(unit, nitem, ncat, unused.view(), unused.view(), lev.view(), itm.view(), val.view(),
                    freq.view(), nnum, unused.view(), mean.view(), var.view(), numid.view(), rev.view(),
                    order.view());
  }
};

class OverviewTest : public WritersTest {};

// The width of one item column, for codes that have no name to show.
const std::string kB8(8, ' ');

TEST_F(OverviewTest, ItemsCategoriesAndNumericalItems) {
  Overview o(9, 7, 2);
  // Codes 0 to 3 print as NOMINAL, ORDINAL, NUMERIC and UNDEFI.
  const int lev[] = {0, 1, 2, 3, 0, 1, 0, 1, 2};
  // The fraction is cut off before the direction is chosen: 0.9 and -0.5 become 0 and read
  // UNKNOWN, 1.7 becomes 1 and reads NORMAL, and -1.2 becomes -1 and reads REVERSE.
  const float rev[] = {-1.0f, 0.0f, 1.0f, 0.9f, -0.5f, 1.7f, -1.2f, 1.0f, -1.0f};
  for (int i = 1; i <= 9; ++i) {
    o.lev.set(i, lev[i - 1]);
    o.rev.set(i, rev[i - 1]);
  }
  const int itm[] = {1, 1, 2, 2, 5, 5, 7};
  // 12345.678 is stored as the nearest float and prints as 12345.6777. That fills all ten columns,
  // so it touches the 3.0000 before it.
  const float val[] = {1.0f, 2.0f, 0.5f, -1.25f, 3.0f, 12345.678f, 0.0f};
  // Frequencies lose their fraction and are not rounded: 12.7 prints as 12 and 9.99 as 9.
  const float freq[] = {12.7f, 3.0f, 0.0f, 100.0f, 5.5f, 7.0f, 9.99f};
  // order(k) names the category shown in column k. Swapping the first two puts category 2 first,
  // with its value 2 and frequency 3, while the NO. line still counts 1, 2.
  const int order[] = {2, 1, 3, 4, 5, 6, 7};
  for (int k = 1; k <= 7; ++k) {
    o.itm.set(k, itm[k - 1]);
    o.val.set(k, val[k - 1]);
    o.freq.set(k, freq[k - 1]);
    o.order.set(k, order[k - 1]);
  }
  // The numerical arrays go by position, and numid gives the item number to print: the second
  // mean, -2.25, belongs to item 9.
  o.numid.set(1, 3);
  o.numid.set(2, 9);
  o.mean.set(1, 45.5f);
  o.mean.set(2, -2.25f);
  // The printed S.D. is the square root of the variance, so 2.25 gives 1.5 and 0.0625 gives 0.25.
  o.var.set(1, 2.25f);
  o.var.set(2, 0.0625f);
  o.print();

  expect_lines(take_lines(),
               {" ",
                " === OVERVIEW OF INPUT DATA ===",
                " ",
                " ",
                " ITEM             1       2       3       4       5       6       7       8",
                " LEVEL      NOMINAL ORDINAL NUMERIC  UNDEFI NOMINAL ORDINAL NOMINAL ORDINAL",
                " REVERSE    REVERSE UNKNOWN  NORMAL UNKNOWN UNKNOWN  NORMAL REVERSE  NORMAL",
                " ",
                " ITEM             9",
                " LEVEL      NUMERIC",
                " REVERSE    REVERSE",
                " ",
                " === SUMMARY OF CATEGORICAL ITEMS ===",
                " ",
                " ",
                // Listing order: categories 2, 1, 3, 4, 5, 6, then 7.
                " NO.                1         2         3         4         5         6",
                " ITEM               1         1         2         2         5         5",
                " VALUE         2.0000    1.0000    0.5000   -1.2500    3.000012345.6777",
                " FREQENCY           3        12         0       100         5         7",
                " ",
                " NO.                7",
                " ITEM               7",
                " VALUE         0.0000",
                " FREQENCY           9",
                " ",
                " === SUMMARY OF NUMERICAL ITEMS ===",
                " ",
                " ",
                " ITEM               3         9",
                " MEAN         45.5000   -2.2500",
                " VARIANCE      2.2500    0.0625",
                " S.D.          1.5000    0.2500",
                " "});
}

TEST_F(OverviewTest, BlockCountsFollowThePrintWidth) {
  struct Case {
    int prcol, nitem, ncat, nnum;
    int item_blocks, cat_blocks, num_blocks;
  };
  // PRCOL 79: 8 items and 6 categories or numerical items a block;
  // PRCOL 51: 5 and 4.
  const std::vector<Case> cases = {
      {79, 8, 6, 6, 1, 1, 1},   {79, 9, 7, 7, 2, 2, 2},   {79, 16, 12, 0, 2, 2, 1},
      {79, 17, 13, 13, 3, 3, 3}, {79, 0, 0, 0, 1, 1, 1}, {51, 5, 4, 5, 1, 1, 2},
      {51, 6, 9, 4, 2, 3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.prcol << ": " << c.nitem << " items, " << c.ncat << " categories, "
                                    << c.nnum << " numerical");
    store::mxptis("PRCOL", c.prcol);
    Overview o(c.nitem, c.ncat, c.nnum);
    o.print();
    const auto lines = take_lines();
    // Counts the lines that start with the prefix. Each chosen label appears once in a block, so
    // the result is the number of blocks.
    const auto count = [&](const std::string& prefix) {
      return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    };
    EXPECT_EQ(count(" LEVEL     "), c.item_blocks);
    EXPECT_EQ(count(" NO.       "), c.cat_blocks);
    // For 9 items, 7 categories and 7 numerical items at width 79, the total checked next is 9 + 4
    // * 2 + 5 * 2 + 5 * 2 + 1 = 38 lines.
    EXPECT_EQ(count(" MEAN      "), c.num_blocks);
    // Three section headings of three lines, a blank and 3 or 4 lines a
    // block, and the final blank.
    EXPECT_EQ(lines.size(), static_cast<size_t>(9 + 4 * c.item_blocks + 5 * c.cat_blocks + 5 * c.num_blocks + 1));
  }
}

TEST_F(OverviewTest, NoNumericalItemsPrintLabelsOnly) {
  Overview o(1, 1, 0);
  o.val.set(1, 1.0f);
  o.freq.set(1, 4.0f);
  o.itm.set(1, 1);
  o.print();
  const auto lines = take_lines();
  // Guards the subtraction below, which would step before the beginning of a shorter output.
  ASSERT_GE(lines.size(), 8u);
  // The last eight lines are the heading with its two blanks, four labels without any column, and
  // the closing blank.
  const std::vector<std::string> tail(lines.end() - 8, lines.end());
  expect_lines(tail, {" === SUMMARY OF NUMERICAL ITEMS ===", " ", " ", " ITEM      ", " MEAN      ", " VARIANCE  ",
                      " S.D.      ", " "});
}

TEST_F(OverviewTest, CodesOutsideTheTablesShowBlanks) {
  Overview o(4, 0, 0);
  // 4 and -1 lie just outside the named levels and show blanks; 3 is the last code with a name.
  const int lev[] = {4, -1, 3, 0};
  // 2 and -2.5 lie beyond the directions -1 to 1, and NaN has none; all three must leave a blank
  // column, so that the NORMAL of item 4 stays in place.
  const float rev[] = {2.0f, -2.5f, std::numeric_limits<float>::quiet_NaN(), 1.0f};
  for (int i = 1; i <= 4; ++i) {
    o.lev.set(i, lev[i - 1]);
    o.rev.set(i, rev[i - 1]);
  }
  o.print();
  const auto lines = take_lines();
  ASSERT_GE(lines.size(), 7u);
  EXPECT_EQ(lines[5], " LEVEL     " + kB8 + kB8 + "  UNDEFI NOMINAL");
  EXPECT_EQ(lines[6], " REVERSE   " + kB8 + kB8 + kB8 + "  NORMAL");
}

TEST_F(OverviewTest, ListingOrderOutsideTheCategoriesThrows) {
  Overview o(1, 2, 0);
  // The second listing position points to category 3 of 2; the print must throw and not read past
  // the category arrays.
  o.order.set(2, 3);
  EXPECT_THROW(o.print(), std::out_of_range);
}

}  // namespace

// Tests of the paged table writer and the cross-category frequency table.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "writers_fixture.h"

namespace {

using store::RealBuffer;

class TableTest : public WritersTest {};

// What one page of a table shows: its number, the column numbers of the
// heading, the row labels, and the rows followed by a blank line.
struct Page {
  int number;
  std::vector<int> columns;
  std::vector<int> rows;
  std::vector<int> blank_after;
  bool operator==(const Page&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Page& p) {
  os << "{page " << p.number << " cols";
  for (int c : p.columns) os << ' ' << c;
  os << " rows";
  for (int r : p.rows) os << ' ' << r;
  os << " blanks";
  for (int r : p.blank_after) os << ' ' << r;
  return os << '}';
}

// Reads the pages back from the listing, checking the fixed frame of every
// page: a blank line, the page header, a blank line, the heading, a blank
// line, then row lines and blank lines. Column numbers are the numbers in
// parentheses of the heading; row labels the number of "( nnnnn  )".
std::vector<Page> parse_pages(const std::vector<std::string>& lines, const std::string& title) {
  std::vector<Page> pages;
  size_t i = 0;
  while (i < lines.size()) {
    EXPECT_EQ(lines[i], " ") << "line " << i + 1;
    EXPECT_LT(i + 4, lines.size());
    if (i + 4 >= lines.size()) break;
    Page p{};
    const std::string& header = lines[i + 1];
    EXPECT_EQ(header.substr(0, 7), "   PAGE");
    EXPECT_EQ(header.substr(12), "  " + title);
    p.number = std::stoi(header.substr(7, 5));
    EXPECT_EQ(lines[i + 2], " ");
    const std::string& heading = lines[i + 3];
    EXPECT_GE(heading.find_first_not_of(' '), 11u) << heading;
    for (size_t k = heading.find('('); k != std::string::npos; k = heading.find('(', k + 1)) {
      p.columns.push_back(std::stoi(heading.substr(k + 1, heading.find(')', k) - k - 1)));
    }
    EXPECT_EQ(lines[i + 4], " ");
    i += 5;
    while (i < lines.size()) {
      if (lines[i] == " ") {
        if (i + 1 < lines.size() && lines[i + 1].rfind("   PAGE", 0) == 0) break;
        p.blank_after.push_back(p.rows.empty() ? 0 : p.rows.back());
        ++i;
        continue;
      }
      EXPECT_EQ(lines[i].substr(0, 3), " ( ") << lines[i];
      EXPECT_EQ(lines[i].substr(8, 3), "  )") << lines[i];
      p.rows.push_back(std::stoi(lines[i].substr(3, 5)));
      ++i;
    }
    pages.push_back(p);
  }
  return pages;
}

std::vector<int> range(int a, int b) {
  std::vector<int> v;
  for (int k = a; k <= b; ++k) v.push_back(k);
  return v;
}
std::vector<int> fives(int a, int b) {
  std::vector<int> v;
  for (int k = a; k <= b; ++k) {
    if (k % 5 == 0) v.push_back(k);
  }
  return v;
}

TEST_F(TableTest, PagesRunDownTheRowsOfEachColumnBlock) {
  struct Case {
    const char* name;
    int prcol, nrow, ncol, type;
    std::vector<Page> pages;
  };
  // Blocks per page with PRCOL 79: 11 columns for types 1 and 6, 8 for type
  // 2, 6 for the others; 50 rows.
  const std::vector<Case> cases = {
      {"50 rows, one page", 79, 50, 2, 3, {{1, {1, 2}, range(1, 50), fives(1, 50)}}},
      {"51 rows, row 51 alone",
       79,
       51,
       2,
       3,
       {{1, {1, 2}, range(1, 50), fives(1, 50)}, {2, {1, 2}, {51}, {}}}},
      {"12 x 12 type 3",
       79,
       12,
       12,
       3,
       {{1, range(1, 6), range(1, 12), {5, 10}}, {2, range(7, 12), range(1, 12), {5, 10}}}},
      {"51 x 7 type 5: all rows of a column block first",
       79,
       51,
       7,
       5,
       {{1, range(1, 6), range(1, 50), fives(1, 50)},
        {2, range(1, 6), {51}, {}},
        {3, {7}, range(1, 50), fives(1, 50)},
        {4, {7}, {51}, {}}}},
      {"one row", 79, 1, 5, 3, {{1, range(1, 5), {1}, {}}}},
      {"nrow 0: a page per column block", 79, 0, 12, 3, {{1, range(1, 6), {}, {}}, {2, range(7, 12), {}, {}}}},
      {"ncol 0: one page of rows without cells", 79, 3, 0, 3, {{1, {}, {1, 2, 3}, {}}}},
      {"type 1: 11 columns", 79, 2, 20, 1, {{1, range(1, 11), {1, 2}, {}}, {2, range(12, 20), {1, 2}, {}}}},
      {"type 6: 11 columns", 79, 2, 12, 6, {{1, range(1, 11), {1, 2}, {}}, {2, {12}, {1, 2}, {}}}},
      {"type 2: 8 columns",
       79,
       1,
       20,
       2,
       {{1, range(1, 8), {1}, {}}, {2, range(9, 16), {1}, {}}, {3, range(17, 20), {1}, {}}}},
      {"type 4: 6 columns", 79, 1, 7, 4, {{1, range(1, 6), {1}, {}}, {2, {7}, {1}, {}}}},
      {"PRCOL 41: type 3 takes 3 columns", 41, 1, 7, 3,
       {{1, range(1, 3), {1}, {}}, {2, range(4, 6), {1}, {}}, {3, {7}, {1}, {}}}},
      // Blocks never hold more columns than the row layout has fields, and
      // never none (a width too small still advances one column a page).
      {"PRCOL 300: type 3 capped at 10", 300, 1, 12, 3, {{1, range(1, 10), {1}, {}}, {2, {11, 12}, {1}, {}}}},
      {"PRCOL 15: one column a page", 15, 1, 3, 3,
       {{1, {1}, {1}, {}}, {2, {2}, {1}, {}}, {3, {3}, {1}, {}}}},
  };
  const std::string title = field72("TEST TABLE");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store::mxptis("PRCOL", c.prcol);
    RealBuffer a(std::max(1, c.nrow * c.ncol));
    writers::wrtabx(6, c.nrow, c.nrow, c.ncol, a.view(), title, c.type);
    const std::vector<Page> pages = parse_pages(take_lines(), title);
    EXPECT_EQ(pages, c.pages);
  }
}

TEST_F(TableTest, Type3OneRowExactLines) {
  // One row, five columns, leading dimension 2 (row 2 is never printed).
  RealBuffer a(10);
  const float row1[] = {0.5f, -1.25f, 3.0f, 1234567.0f, 0.0f};
  for (int j = 1; j <= 5; ++j) {
    a.view().put(1, j, 2, row1[j - 1]);
    a.view().put(2, j, 2, 99.0f);
  }
  const std::string title = field72("ITEM SCORE (EIGENVECTORS) ( ITEM,DIM )");
  writers::wrtabx(6, 2, 1, 5, a.view(), title, 3);
  expect_lines(take_lines(),
               {" ",
                "   PAGE    1  " + title,
                " ",
                "            (     1   ) (     2   ) (     3   ) (     4   ) (     5   )",
                " ",
                " (     1  )     0.50000    -1.25000     3.00000************     0.00000"});
}

TEST_F(TableTest, RowLayoutsOfEachType) {
  struct Case {
    int type;
    std::string heading;
    std::string row;
  };
  // Row 7 of a 7 x 2 table; a(7,1) = 2.5, a(7,2) = -12.345; rows 1 to 6 hold 0.
  const std::vector<Case> cases = {
      {1, "           (   1)(   2)", " (     7  )   2.5 -12.3"},
      {2, "            (   1 ) (   2 )", " (     7  )    2.50  -12.35"},
      {3, "            (     1   ) (     2   )", " (     7  )     2.50000   -12.34500"},
      {4, "            (     1   ) (     2   )", " (     7  )        2.50      -12.35"},
      {5, "            (     1   ) (     2   )", std::string(" (     7  )") + "   2.500    " + "  -12.35    "},
      {6, "           (   1)(   2)", " (     7  )     2   -12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.type));
    RealBuffer a(14);
    a.view().put(7, 1, 7, 2.5f);
    a.view().put(7, 2, 7, -12.345f);
    writers::wrtabx(6, 7, 7, 2, a.view(), field72("T"), c.type);
    const auto lines = take_lines();
    // Frame (5 lines), rows 1 to 5, the blank after row 5, rows 6 and 7.
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[3], c.heading);
    EXPECT_EQ(lines[12], c.row);
  }
}

TEST_F(TableTest, UnknownTypeWritesOnlyTheBlankAfterEveryFifthRow) {
  RealBuffer a(12);
  writers::wrtabx(6, 6, 6, 2, a.view(), field72("OTHER"), 9);
  expect_lines(take_lines(), {" ", "   PAGE    1  " + field72("OTHER"), " ", "           (   1)(   2)", " ", " "});
}

TEST_F(TableTest, Type6TruncatesTowardZeroAndMarksOverflow) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  RealBuffer a = {2.9f, -2.9f, 999999.9f, 1000000.0f, -99999.9f, -100000.0f, 1e20f, nan};
  writers::wrtabx(6, 1, 1, 8, a.view(), field72("T"), 6);
  const auto lines = take_lines();
  ASSERT_EQ(lines.size(), 6u);
  // 2, -2, 999999, then 1000000 (7 digits), -99999, then -100000, 1e20 and
  // not-a-number, all too wide for I6.
  EXPECT_EQ(lines[5], std::string(" (     1  )") + "     2" + "    -2" + "999999" + "******" + "-99999" + "******" +
                          "******" + "******");
}

TEST_F(TableTest, CrossFrequenciesFillDiagonalAndLowerTriangle) {
  RealBuffer d = {10.0f, 20.0f, 30.0f};
  // Upper triangle given; the diagonal and lower triangle hold junk.
  RealBuffer b(9);
  for (int k = 1; k <= 9; ++k) b.set(k, -77.0f);
  b.view().put(1, 2, 3, 2.9f);
  b.view().put(1, 3, 3, -2.9f);
  b.view().put(2, 3, 3, 1234567.0f);
  writers::dslpcr(6, 3, d.view(), b.view());

  const float expected[3][3] = {{10.0f, 2.9f, -2.9f}, {2.9f, 20.0f, 1234567.0f}, {-2.9f, 1234567.0f, 30.0f}};
  for (int i = 1; i <= 3; ++i) {
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(b.view().at(i, j, 3), expected[i - 1][j - 1]) << i << "," << j;
  }
  expect_lines(take_lines(), {" ",
                              "   PAGE    1  " + field72("FREQUENCIES OF THE CROSS CATEGORIES"),
                              " ",
                              "           (   1)(   2)(   3)",
                              " ",
                              " (     1  )    10     2    -2",
                              " (     2  )     2    20******",
                              " (     3  )    -2******    30"});
}

TEST_F(TableTest, MatrixSmallerThanTheTableThrows) {
  RealBuffer a(5);
  EXPECT_THROW(writers::wrtabx(6, 2, 2, 3, a.view(), field72("T"), 3), std::out_of_range);
}

}  // namespace

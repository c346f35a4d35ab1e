// Tests of the character scatter plot: header, frame, placement, marks of
// every mode, overlap rules, mode switches, density marks, ranges and the
// lines under the plot. Expected texts are built from the layouts by hand.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "plot/plot.h"
#include "store/view.h"
#include "layout/layout.h"

namespace {

constexpr int32_t kLp = 6;
constexpr int kHeaderLine = 0;
constexpr int kFirstPlotLine = 2;  // plot line r is output line 2 + r
constexpr int kBottomRuler = 58;
constexpr int kAxisEvenLine = 59;
constexpr int kAxisOddLine = 60;
constexpr int kAfterAxes = 61;

const std::string kRuler = " " + std::string(12, ' ') +
                           "+.........+.........+.........+.........+.........+........."
                           "+.........+.........+.........+.........+.........+";

// Axis value lines of a horizontal range 0..110 (one unit per cell).
const std::string kAxisEven0to110 = std::string(" ") + "     " + "   0.000    " + "        " +
                                    "   20.00    " + "        " + "   40.00    " + "        " +
                                    "   60.00    " + "        " + "   80.00    " + "        " +
                                    "   100.0    ";
const std::string kAxisOdd0to110 = std::string(" ") + "       " + "        " + "   10.00    " +
                                   "        " + "   30.00    " + "        " + "   50.00    " +
                                   "        " + "   70.00    " + "        " + "   90.00    " +
                                   "     " + "   110.0    ";

struct Point {
  float x, y;
};

struct Call {
  std::vector<Point> pts;
  int32_t ltr = 1;
  int32_t iasp = 0;
  int32_t izero = 0;
  std::array<int32_t, 4> irng{0, 0, 0, 0};
  float xmin = 0, xmax = 0, ymin = 0, ymax = 0;
  std::string lbl;
  std::string title = std::string(72, ' ');
  int32_t ntw = 18;
  int32_t ix = 1, iy = 2;
};

struct Result {
  std::vector<std::string> lines;
  int32_t ltr;
  float xmin, xmax, ymin, ymax;
};

// Fixed ranges of one unit per cell: x 0..110, y 0..55.
Call unit_cells() {
  Call c;
  c.irng = {1, 1, 1, 1};
  c.xmin = 0, c.xmax = 110, c.ymin = 0, c.ymax = 55;
  return c;
}

// Fixed ranges of one unit per cell around zero: x -55..55, y -27.5..27.5;
// the zero column is cell 55 and the zero line is line 27. The point of
// cell (r, c) is at (c - 55, 27.5 - r).
Call centred_cells() {
  Call c;
  c.irng = {1, 1, 1, 1};
  c.xmin = -55, c.xmax = 55, c.ymin = -27.5f, c.ymax = 27.5f;
  c.izero = 1;
  return c;
}
Point at_cell(int r, int c) { return {static_cast<float>(c - 55), 27.5f - static_cast<float>(r)}; }

// The 113 characters of grid columns -1..111 of a plot with no marks:
// borders "+" on every fifth line and "." otherwise, and the zero column and
// zero line when given (-1 for none).
using Frame = std::vector<std::string>;
Frame empty_frame(int zero_col, int zero_line) {
  Frame rows(56, std::string(113, ' '));
  for (int r = 0; r < 56; ++r) {
    const char b = r % 5 == 0 ? '+' : '.';
    rows[static_cast<size_t>(r)][0] = b;
    rows[static_cast<size_t>(r)][112] = b;
    if (zero_col >= 0) rows[static_cast<size_t>(r)][static_cast<size_t>(zero_col + 1)] = '.';
  }
  if (zero_line >= 0) {
    for (int c = 0; c < 111; ++c) rows[static_cast<size_t>(zero_line)][static_cast<size_t>(c + 1)] = '.';
  }
  return rows;
}
void put(Frame& f, int r, int c, char ch) { f[static_cast<size_t>(r)][static_cast<size_t>(c + 1)] = ch; }

std::vector<std::string> split_lines(const std::string& s) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < s.size()) {
    const size_t nl = s.find('\n', start);
    if (nl == std::string::npos) {
      out.push_back(s.substr(start));
      break;
    }
    out.push_back(s.substr(start, nl - start));
    start = nl + 1;
  }
  return out;
}

// "( NO.=",I5,"  X=",G11.4,"  Y=",G11.4,",") for a point at x = 200, y = 10.
std::string out_piece(int number) {
  std::string num = std::to_string(number);
  return " NO.=" + std::string(5 - num.size(), ' ') + num + "  X=" + "  200.0    " + "  Y=" +
         "  10.00    " + ",";
}

class PlotxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    layout::set_fatal_mode(layout::FatalMode::Throw);
    layout::capture(kLp, &out_);
  }
  void TearDown() override { layout::reset_units(); }

  Result run(const Call& c) {
    out_.clear();
    const int32_t n = static_cast<int32_t>(c.pts.size());
    const int32_t nd = n;
    store::RealBuffer x(2 * nd);
    for (int32_t i = 1; i <= n; ++i) {
      x.set(i, c.pts[static_cast<size_t>(i - 1)].x);
      x.set(nd + i, c.pts[static_cast<size_t>(i - 1)].y);
    }
    store::IntBuffer irng{c.irng[0], c.irng[1], c.irng[2], c.irng[3]};
    Result r{};
    r.ltr = c.ltr;
    r.xmin = c.xmin, r.xmax = c.xmax, r.ymin = c.ymin, r.ymax = c.ymax;
    plot::plotx(kLp, nd, n, 2, x.view(), c.lbl, c.ix, c.iy, c.izero, r.ltr, c.iasp, irng.view(), r.xmin,
                r.xmax, r.ymin, r.ymax, c.title, c.ntw);
    r.lines = split_lines(out_);
    return r;
  }

  // Compares the grid columns of every plot line with the frame.
  static void expect_grid(const Result& r, const Frame& f) {
    ASSERT_GE(r.lines.size(), static_cast<size_t>(kFirstPlotLine + 56));
    for (int row = 0; row < 56; ++row) {
      const std::string& line = r.lines[static_cast<size_t>(kFirstPlotLine + row)];
      ASSERT_EQ(line.size(), 125u) << "plot line " << row;
      EXPECT_EQ(line.substr(12), f[static_cast<size_t>(row)]) << "plot line " << row;
    }
  }

  std::string out_;
};

TEST_F(PlotxTest, HeaderHoldsAxesModeCountAndTitlePieces) {
  std::string title = "ITEM SCORE (EIGENVECTORS) ( ITEM,DIM )";
  title.resize(72, ' ');
  struct Case {
    int32_t ntw;
    std::string header;
  };
  const std::string head = "1X-AXIS= 1  Y-AXIS= 2  LTR= 4  N=  25";
  const std::vector<Case> cases = {
      {18, head + "    " + title},
      {2, head + "    ITEM SCO"},
      {0, head},  // the 4X before the absent title adds nothing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("ntw = " + std::to_string(c.ntw));
    Call call;
    for (int i = 1; i <= 25; ++i) call.pts.push_back({static_cast<float>(i), static_cast<float>(i)});
    call.ltr = 4;
    call.title = title;
    call.ntw = c.ntw;
    const Result r = run(call);
    ASSERT_FALSE(r.lines.empty());
    EXPECT_EQ(r.lines[kHeaderLine], c.header);
  }
}

TEST_F(PlotxTest, CornerPointsAndTheWholeFrameOfAPlot) {
  Call call;  // ranges from the data
  call.pts = {{0, 0}, {110, 55}};
  const Result r = run(call);
  EXPECT_EQ(r.xmin, 0.0f);
  EXPECT_EQ(r.xmax, 110.0f);
  EXPECT_EQ(r.ymin, 0.0f);
  EXPECT_EQ(r.ymax, 55.0f);
  ASSERT_EQ(r.lines.size(), 62u);
  EXPECT_EQ(r.lines[kHeaderLine], "1X-AXIS= 1  Y-AXIS= 2  LTR= 1  N=   2    " + std::string(72, ' '));
  EXPECT_EQ(r.lines[1], kRuler);
  // Line 0 is centred on 55 and holds point 2 in cell 110; line 55 is centred
  // on 0 and holds point 1 in cell 0.
  EXPECT_EQ(r.lines[kFirstPlotLine + 0], " " + std::string("  55.00    ") + "+" + std::string(110, ' ') + "2+");
  EXPECT_EQ(r.lines[kFirstPlotLine + 1], " " + std::string("  54.00    ") + "." + std::string(111, ' ') + ".");
  EXPECT_EQ(r.lines[kFirstPlotLine + 45], " " + std::string("  10.00    ") + "+" + std::string(111, ' ') + "+");
  EXPECT_EQ(r.lines[kFirstPlotLine + 46], " " + std::string("  9.000    ") + "." + std::string(111, ' ') + ".");
  EXPECT_EQ(r.lines[kFirstPlotLine + 55], " " + std::string("  0.000    ") + "+1" + std::string(110, ' ') + "+");
  Frame f = empty_frame(-1, -1);
  put(f, 0, 110, '2');
  put(f, 55, 0, '1');
  expect_grid(r, f);
  EXPECT_EQ(r.lines[kBottomRuler], kRuler);
  EXPECT_EQ(r.lines[kAxisEvenLine], kAxisEven0to110);
  EXPECT_EQ(r.lines[kAxisOddLine], kAxisOdd0to110);
  EXPECT_EQ(r.lines[kAfterAxes], " DATA OUT OF SCOPE     0 ,( PRINTED     2 ,  IN SCOPE     2 )");
}

TEST_F(PlotxTest, PlacementAtTheEdgesOfTheRanges) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    Point p;
    int r, c;  // r = -1: out of scope
  };
  const std::vector<Case> cases = {
      {{0, 0}, 55, 0},
      {{110, 55}, 0, 110},
      {{55.4f, 27.4f}, 28, 55},
      {{-0.4f, -0.4f}, 55, 0},     // within half a cell below the lower edges
      {{110.6f, 55.6f}, 0, 110},   // less than a cell beyond the top and right edges
      {{111.6f, 30}, -1, 0},       // more than a cell beyond the right edge
      {{30, 56.6f}, -1, 0},        // more than a cell beyond the top edge
      {{-0.6f, 10}, -1, 0},        // beyond the left edge
      {{10, -0.6f}, -1, 0},        // beyond the bottom edge
      {{nan, 10}, -1, 0},
      {{10, inf}, -1, 0},
      {{-inf, 10}, -1, 0},
      {{1e30f, 10}, -1, 0},        // truncation does not fit a 32-bit integer
      {{10, -1e30f}, -1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("point (" + std::to_string(c.p.x) + ", " + std::to_string(c.p.y) + ")");
    Call call = unit_cells();
    call.pts = {c.p};
    const Result r = run(call);
    ASSERT_GE(r.lines.size(), 62u);
    Frame f = empty_frame(-1, -1);
    if (c.r >= 0) {
      put(f, c.r, c.c, '1');
      EXPECT_EQ(r.lines[kAfterAxes], " DATA OUT OF SCOPE     0 ,( PRINTED     1 ,  IN SCOPE     1 )");
    } else {
      EXPECT_EQ(r.lines[kAfterAxes], " DATA OUT OF SCOPE     1 ,( PRINTED     0 ,  IN SCOPE     0 )");
      ASSERT_EQ(r.lines.size(), 63u);  // the list of the one point
    }
    expect_grid(r, f);
  }
}

TEST_F(PlotxTest, SummaryOverlapAndOutOfScopeLines) {
  // Points 1..20 on separate lines and cells, 21..23 on the cell of point 1,
  // 24 and 25 beyond the right edge.
  Call call = unit_cells();
  call.ltr = 4;
  Frame f = empty_frame(-1, -1);
  for (int i = 1; i <= 20; ++i) {
    call.pts.push_back({5.0f * static_cast<float>(i), static_cast<float>(i)});
    const int r = 55 - i, c = 5 * i;
    put(f, r, c, static_cast<char>('0' + i % 10));
    if (i >= 10) put(f, r, c - 1, static_cast<char>('A' + i / 10 - 1));
  }
  for (int i = 21; i <= 23; ++i) call.pts.push_back({5, 1});
  call.pts.push_back({200, 10});
  call.pts.push_back({200, 10});
  const Result r = run(call);
  expect_grid(r, f);
  ASSERT_EQ(r.lines.size(), 64u);
  EXPECT_EQ(r.lines[kAfterAxes], " DATA OVERLAPPED          3");
  EXPECT_EQ(r.lines[kAfterAxes + 1], " DATA OUT OF SCOPE     2 ,( PRINTED    20 ,  IN SCOPE    23 )");
  EXPECT_EQ(r.lines[kAfterAxes + 2], out_piece(24) + out_piece(25) + " NO.=");
}

TEST_F(PlotxTest, OutOfScopeListHoldsUpToSixPointsThreeToALine) {
  struct Case {
    int out;
    std::vector<std::string> list;
  };
  const std::vector<Case> cases = {
      {1, {out_piece(2) + " NO.="}},
      {3, {out_piece(2) + out_piece(3) + out_piece(4)}},
      {4, {out_piece(2) + out_piece(3) + out_piece(4), out_piece(5) + " NO.="}},
      {6, {out_piece(2) + out_piece(3) + out_piece(4), out_piece(5) + out_piece(6) + out_piece(7)}},
      {7, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.out) + " points out of scope");
    Call call = unit_cells();
    call.pts = {{10, 10}};
    for (int i = 0; i < c.out; ++i) call.pts.push_back({200, 10});
    const Result r = run(call);
    ASSERT_EQ(r.lines.size(), static_cast<size_t>(kAfterAxes + 1) + c.list.size());
    const std::string num = std::to_string(c.out);
    EXPECT_EQ(r.lines[kAfterAxes],
              " DATA OUT OF SCOPE" + std::string(6 - num.size(), ' ') + num +
                  " ,( PRINTED     1 ,  IN SCOPE     1 )");
    for (size_t k = 0; k < c.list.size(); ++k) EXPECT_EQ(r.lines[kAfterAxes + 1 + k], c.list[k]);
  }
}

TEST_F(PlotxTest, Mode4MarksNumbersWithUnitsDigitAndTensLetter) {
  Call call = unit_cells();
  call.ltr = 4;
  for (int i = 1; i <= 123; ++i) call.pts.push_back({1000, 10});  // out of scope
  call.pts[6] = {50, 30};   // point 7: line 25, cell 50
  call.pts[14] = {0, 55};   // point 15: line 0, cell 0, letter on the left border
  call.pts[122] = {80, 10}; // point 123: line 45, cell 80
  const Result r = run(call);
  Frame f = empty_frame(-1, -1);
  put(f, 25, 50, '7');
  put(f, 0, -1, 'A');
  put(f, 0, 0, '5');
  put(f, 45, 79, 'L');
  put(f, 45, 80, '3');
  expect_grid(r, f);
  EXPECT_EQ(r.lines[kHeaderLine].substr(0, 37), "1X-AXIS= 1  Y-AXIS= 2  LTR= 4  N= 123");
  ASSERT_EQ(r.lines.size(), 62u);  // no overlap line, no list of 120 points
  EXPECT_EQ(r.lines[kAfterAxes], " DATA OUT OF SCOPE   120 ,( PRINTED     3 ,  IN SCOPE     3 )");
}

TEST_F(PlotxTest, Mode4LeftCellOverlapRules) {
  Call call = centred_cells();
  call.ltr = 4;
  call.pts = {
      at_cell(10, 20),   // 1 drawn
      at_cell(10, 21),   // 2 overlapped: its left cell holds the "1"
      at_cell(10, 56),   // 3 drawn: left cell is the zero column
      at_cell(27, 30),   // 4 drawn on the zero line
      at_cell(0, 0),     // 5 drawn: left cell is a border "+"
      at_cell(1, 0),     // 6 drawn: left cell is a border "."
      at_cell(10, 20),   // 7 overlapped: own cell taken
      at_cell(40, 100),  // 8 drawn
      at_cell(40, 101),  // 9 overlapped: left cell holds the "8"
      at_cell(30, 70),   // 10 drawn as "A0"
      at_cell(30, 69),   // 11 overlapped: own cell holds the "A"
      at_cell(30, 71),   // 12 overlapped: left cell holds the "0"
  };
  const Result r = run(call);
  Frame f = empty_frame(55, 27);
  put(f, 10, 20, '1');
  put(f, 10, 56, '3');
  put(f, 27, 30, '4');
  put(f, 0, 0, '5');
  put(f, 1, 0, '6');
  put(f, 40, 100, '8');
  put(f, 30, 69, 'A');
  put(f, 30, 70, '0');
  expect_grid(r, f);
  ASSERT_EQ(r.lines.size(), 63u);
  EXPECT_EQ(r.lines[kAfterAxes], " DATA OVERLAPPED          5");
  EXPECT_EQ(r.lines[kAfterAxes + 1], " DATA OUT OF SCOPE     0 ,( PRINTED     7 ,  IN SCOPE    12 )");
}

TEST_F(PlotxTest, LabelAndNumberModesAndTheSilentMode) {
  const std::vector<Point> pts = {
      at_cell(10, 20), at_cell(10, 21), at_cell(12, 40), at_cell(12, 40), at_cell(0, 0),
      at_cell(1, 0),   at_cell(10, 56), at_cell(27, 30), at_cell(10, 20),
  };
  const std::string lbl = "ABCD  EFGHIJKLMNOP";
  struct Mark {
    int r, c;
    char ch;
  };
  struct Case {
    int32_t ltr;
    std::vector<Mark> marks;
    int drawn, overlapped;
  };
  const std::vector<Case> cases = {
      // Two characters; the left cell may hold a blank, "." or "+". Point 3
      // has a blank label: written, not counted; point 4 then finds its cell
      // blank. Point 9 finds its own cell taken.
      {3,
       {{10, 19, 'A'}, {10, 20, 'B'}, {12, 39, 'E'}, {12, 40, 'F'}, {0, -1, 'G'}, {0, 0, 'H'},
        {1, -1, 'I'}, {1, 0, 'J'}, {10, 55, 'K'}, {10, 56, 'L'}, {27, 29, 'M'}, {27, 30, 'N'}},
       6, 2},
      // The second character only; the left cell does not matter.
      {0,
       {{10, 20, 'B'}, {10, 21, 'D'}, {12, 40, 'F'}, {0, 0, 'H'}, {1, 0, 'J'}, {10, 56, 'L'},
        {27, 30, 'N'}},
       7, 1},
      // Point numbers; point 4 finds the "3" of point 3.
      {1,
       {{10, 20, '1'}, {10, 21, '2'}, {12, 40, '3'}, {0, 0, '5'}, {1, 0, '6'}, {10, 56, '7'},
        {27, 30, '8'}},
       7, 2},
      // Any other mode: no marks, nothing drawn or overlapped.
      {5, {}, 0, 0},
      {-2, {}, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("ltr = " + std::to_string(c.ltr));
    Call call = centred_cells();
    call.ltr = c.ltr;
    call.pts = pts;
    call.lbl = lbl;
    const Result r = run(call);
    Frame f = empty_frame(55, 27);
    for (const auto& m : c.marks) put(f, m.r, m.c, m.ch);
    expect_grid(r, f);
    std::vector<std::string> tail;
    if (c.overlapped > 0) tail.push_back(" DATA OVERLAPPED          " + std::to_string(c.overlapped));
    tail.push_back(" DATA OUT OF SCOPE     0 ,( PRINTED     " + std::to_string(c.drawn) +
                   " ,  IN SCOPE     9 )");
    ASSERT_EQ(r.lines.size(), static_cast<size_t>(kAfterAxes) + tail.size());
    for (size_t k = 0; k < tail.size(); ++k) EXPECT_EQ(r.lines[kAfterAxes + k], tail[k]);
  }
}

TEST_F(PlotxTest, OverlapLineOnlyForOneToTwentyOverlaps) {
  for (int over : {20, 21}) {
    SCOPED_TRACE(std::to_string(over) + " overlaps");
    Call call = unit_cells();
    call.ltr = 4;
    for (int i = 0; i <= over; ++i) call.pts.push_back({10, 10});
    const Result r = run(call);
    const std::string n = std::to_string(over + 1);
    const std::string summary = " DATA OUT OF SCOPE     0 ,( PRINTED     1 ,  IN SCOPE    " + n + " )";
    if (over <= 20) {
      ASSERT_EQ(r.lines.size(), 63u);
      EXPECT_EQ(r.lines[kAfterAxes], " DATA OVERLAPPED         20");
      EXPECT_EQ(r.lines[kAfterAxes + 1], summary);
    } else {
      ASSERT_EQ(r.lines.size(), 62u);
      EXPECT_EQ(r.lines[kAfterAxes], summary);
    }
  }
}

TEST_F(PlotxTest, ModeSwitchesByNumberOfPoints) {
  struct Case {
    int32_t ltr_in;
    int32_t n;
    int32_t ltr_out;
    std::string header;
  };
  const std::vector<Case> cases = {
      {1, 35, 1, "1X-AXIS= 1  Y-AXIS= 2  LTR= 1  N=  35"},
      {1, 36, 4, "1X-AXIS= 1  Y-AXIS= 2  LTR= 4  N=  36"},
      {4, 269, 4, "1X-AXIS= 1  Y-AXIS= 2  LTR= 4  N= 269"},
      {4, 270, 2, "1X-AXIS= 1  Y-AXIS= 2  LTR= 2  N= 270"},
      {1, 270, 2, "1X-AXIS= 1  Y-AXIS= 2  LTR= 2  N= 270"},
      {3, 300, 3, "1X-AXIS= 1  Y-AXIS= 2  LTR= 3  N= 300"},
      {0, 40, 0, "1X-AXIS= 1  Y-AXIS= 2  LTR= 0  N=  40"},
      {2, 5, 2, "1X-AXIS= 1  Y-AXIS= 2  LTR= 2  N=   5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("ltr " + std::to_string(c.ltr_in) + ", n " + std::to_string(c.n));
    Call call = unit_cells();
    call.ltr = c.ltr_in;
    for (int i = 0; i < c.n; ++i) call.pts.push_back({static_cast<float>(i % 100), static_cast<float>(i % 50)});
    call.lbl = std::string(static_cast<size_t>(2 * c.n), 'X');
    const Result r = run(call);
    EXPECT_EQ(r.ltr, c.ltr_out);
    ASSERT_FALSE(r.lines.empty());
    EXPECT_EQ(r.lines[kHeaderLine].substr(0, 37), c.header);
  }
}

TEST_F(PlotxTest, DensityMarksAfterTheSwitchTo2) {
  struct Cell {
    int r, c, count;
    char mark;
  };
  const std::vector<Cell> cells = {
      {5, 10, 1, '1'},   {5, 20, 9, '9'},   {5, 30, 10, 'A'},  {5, 40, 12, 'A'},
      {5, 50, 14, 'A'},  {10, 10, 15, 'B'}, {10, 20, 54, 'I'}, {10, 30, 55, 'J'},
      {10, 40, 60, 'Z'}, {27, 60, 40, 'G'},  // on the zero line: the dots give way
  };
  Call call = centred_cells();
  call.ltr = 1;
  Frame f = empty_frame(55, 27);
  for (const auto& c : cells) {
    for (int k = 0; k < c.count; ++k) call.pts.push_back(at_cell(c.r, c.c));
    put(f, c.r, c.c, c.mark);
  }
  ASSERT_EQ(call.pts.size(), 270u);
  const Result r = run(call);
  EXPECT_EQ(r.ltr, 2);
  expect_grid(r, f);
  EXPECT_EQ(r.lines[kHeaderLine].substr(0, 37), "1X-AXIS= 1  Y-AXIS= 2  LTR= 2  N= 270");
  ASSERT_EQ(r.lines.size(), 62u);  // never an overlap line in mode 2
  EXPECT_EQ(r.lines[kAfterAxes], " DATA OUT OF SCOPE     0 ,( PRINTED   270 ,  IN SCOPE   270 )");
}

TEST_F(PlotxTest, ZeroLinesOnlyWhereZeroLiesInsideTheRanges) {
  struct Case {
    float xmin, xmax, ymin, ymax;
    int32_t izero;
    int zero_col, zero_line;
  };
  const std::vector<Case> cases = {
      {-55, 55, -27.5f, 27.5f, 1, 55, 27},
      {-55, 55, -27.5f, 27.5f, 0, -1, -1},
      {0, 110, 0, 55, 1, 0, 55},       // zero at the lower ends
      {1, 111, 1, 56, 1, -1, -1},      // zero half a cell and more outside
      {-110, 0, -55, 0, 1, 110, 0},    // zero at the upper ends
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("x " + std::to_string(c.xmin) + ".." + std::to_string(c.xmax) + " izero " +
                 std::to_string(c.izero));
    Call call;
    call.irng = {1, 1, 1, 1};
    call.xmin = c.xmin, call.xmax = c.xmax, call.ymin = c.ymin, call.ymax = c.ymax;
    call.izero = c.izero;
    call.ltr = 7;  // nothing is drawn
    call.pts = {{c.xmin, c.ymin}};
    const Result r = run(call);
    expect_grid(r, empty_frame(c.zero_col, c.zero_line));
  }
}

TEST_F(PlotxTest, EqualVerticalValuesWithEqualScaleAreCentred) {
  Call call;
  call.pts = {{0, 5}, {55, 5}, {110, 5}};
  call.iasp = 2;
  const Result r = run(call);
  EXPECT_EQ(r.xmin, 0.0f);
  EXPECT_EQ(r.xmax, 110.0f);
  // dy = 233 * 110 / 280 = 91.5357..., centred on 5.
  EXPECT_NEAR(r.ymax - r.ymin, 91.535714, 1e-4);
  EXPECT_NEAR((r.ymax + r.ymin) / 2, 5.0, 1e-5);
  // The three points share a line next to the middle, in cells 0, 55 and 110.
  ASSERT_EQ(r.lines.size(), 62u);
  EXPECT_EQ(r.lines[kAfterAxes], " DATA OUT OF SCOPE     0 ,( PRINTED     3 ,  IN SCOPE     3 )");
  int found = -1;
  for (int row = 0; row < 56; ++row) {
    if (r.lines[static_cast<size_t>(kFirstPlotLine + row)][13] == '1') found = row;
  }
  ASSERT_TRUE(found == 27 || found == 28) << found;
  Frame f = empty_frame(-1, -1);
  put(f, found, 0, '1');
  put(f, found, 55, '2');
  put(f, found, 110, '3');
  expect_grid(r, f);
}

TEST_F(PlotxTest, EqualVerticalValuesWithoutEqualScaleAreAllOutOfScope) {
  Call call;
  call.pts = {{0, 5}, {55, 5}, {110, 5}};
  call.iasp = 0;
  const Result r = run(call);
  EXPECT_EQ(r.ymin, 5.0f);
  EXPECT_EQ(r.ymax, 5.0f);
  expect_grid(r, empty_frame(-1, -1));
  for (int row : {0, 27, 55}) {
    EXPECT_EQ(r.lines[static_cast<size_t>(kFirstPlotLine + row)].substr(0, 12), "   5.000    ") << row;
  }
  ASSERT_EQ(r.lines.size(), 63u);
  EXPECT_EQ(r.lines[kAxisEvenLine], kAxisEven0to110);
  EXPECT_EQ(r.lines[kAfterAxes], " DATA OUT OF SCOPE     3 ,( PRINTED     0 ,  IN SCOPE     0 )");
  EXPECT_EQ(r.lines[kAfterAxes + 1],
            " NO.=    1  X=  0.000      Y=  5.000    , NO.=    2  X=  55.00      Y=  5.000    ,"
            " NO.=    3  X=  110.0      Y=  5.000    ,");
}

TEST_F(PlotxTest, SilentModeOnlySettlesTheRanges) {
  struct Case {
    std::string name;
    std::vector<Point> pts;
    int32_t iasp;
    std::array<int32_t, 4> irng;
    std::array<float, 4> given;     // xmin, xmax, ymin, ymax passed in
    std::array<double, 4> settled;  // hand-computed results
  };
  // Data x 1..3, y 2..8: dx = 2, dy = 6; equal scale widens x to
  // 280 * 6 / 233 = 7.2103004 (half 3.6051502).
  const std::vector<Point> d = {{1, 2}, {3, 8}};
  const std::vector<Case> cases = {
      {"data ranges", d, 0, {0, 0, 0, 0}, {0, 0, 0, 0}, {1, 3, 2, 8}},
      {"kept bounds", d, 0, {1, 0, 0, 1}, {-10, 0, 0, 20}, {-10, 3, 2, 20}},
      {"empty and inverted ranges replaced", d, 0, {1, 1, 1, 1}, {5, 5, 9, 4}, {1, 3, 2, 8}},
      {"equal scale centred", d, 2, {0, 0, 0, 0}, {0, 0, 0, 0}, {2 - 3.6051502, 2 + 3.6051502, 2, 8}},
      {"equal scale from a fixed xmin", d, 2, {1, 0, 0, 0}, {0, 0, 0, 0}, {0, 7.2103004, 2, 8}},
      {"equal scale to a fixed xmax", d, 2, {0, 1, 0, 0}, {0, 2, 0, 0}, {2 - 7.2103004, 2, 2, 8}},
      {"equal scale both x fixed", d, 2, {1, 1, 0, 0}, {0, 2, 0, 0}, {1 - 3.6051502, 1 + 3.6051502, 2, 8}},
      // x 0..110, y 0..1: y widened to 233 * 110 / 280 = 91.535714.
      {"vertical from a fixed ymin", {{0, 0}, {110, 1}}, 2, {0, 0, 1, 0}, {0, 0, -1, 0},
       {0, 110, -1, -1 + 91.535714}},
      {"vertical to a fixed ymax", {{0, 0}, {110, 1}}, 2, {0, 0, 0, 1}, {0, 0, 0, 3},
       {0, 110, 3 - 91.535714, 3}},
      {"vertical centred", {{0, 0}, {110, 1}}, 2, {0, 0, 0, 0}, {0, 0, 0, 0},
       {0, 110, 0.5 - 45.767857, 0.5 + 45.767857}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Call call;
    call.ltr = -1;
    call.pts = c.pts;
    call.iasp = c.iasp;
    call.irng = c.irng;
    call.xmin = c.given[0], call.xmax = c.given[1], call.ymin = c.given[2], call.ymax = c.given[3];
    const Result r = run(call);
    EXPECT_EQ(out_, "");
    EXPECT_EQ(r.ltr, -1);
    EXPECT_NEAR(r.xmin, c.settled[0], 1e-5 * (1 + std::fabs(c.settled[0])));
    EXPECT_NEAR(r.xmax, c.settled[1], 1e-5 * (1 + std::fabs(c.settled[1])));
    EXPECT_NEAR(r.ymin, c.settled[2], 1e-5 * (1 + std::fabs(c.settled[2])));
    EXPECT_NEAR(r.ymax, c.settled[3], 1e-5 * (1 + std::fabs(c.settled[3])));
  }
}

TEST_F(PlotxTest, NoPointsGiveTheFrameAndZeroCounts) {
  // An empty view: any read of a point would throw.
  Call call;
  call.xmin = 0, call.xmax = 110, call.ymin = 0, call.ymax = 55;
  const Result r = run(call);
  EXPECT_EQ(r.xmin, 0.0f);
  EXPECT_EQ(r.xmax, 110.0f);
  EXPECT_EQ(r.ymin, 0.0f);
  EXPECT_EQ(r.ymax, 55.0f);
  ASSERT_EQ(r.lines.size(), 62u);
  EXPECT_EQ(r.lines[kHeaderLine], "1X-AXIS= 1  Y-AXIS= 2  LTR= 1  N=   0    " + std::string(72, ' '));
  EXPECT_EQ(r.lines[1], kRuler);
  EXPECT_EQ(r.lines[kFirstPlotLine], " " + std::string("  55.00    ") + "+" + std::string(111, ' ') + "+");
  expect_grid(r, empty_frame(-1, -1));
  EXPECT_EQ(r.lines[kBottomRuler], kRuler);
  EXPECT_EQ(r.lines[kAxisEvenLine], kAxisEven0to110);
  EXPECT_EQ(r.lines[kAxisOddLine], kAxisOdd0to110);
  EXPECT_EQ(r.lines[kAfterAxes], " DATA OUT OF SCOPE     0 ,( PRINTED     0 ,  IN SCOPE     0 )");
}

TEST_F(PlotxTest, NoPointsKeepEmptyAndInvertedBoundsWithoutTrouble) {
  struct Case {
    std::array<float, 4> bounds;
    int32_t iasp;
  };
  const std::vector<Case> cases = {
      {{0, 0, 0, 0}, 0}, {{0, 0, 0, 0}, 2}, {{3, 1, 5, 2}, 0}, {{3, 1, 5, 2}, 2},
  };
  for (const auto& c : cases) {
    Call call;
    call.izero = 1;
    call.iasp = c.iasp;
    call.xmin = c.bounds[0], call.xmax = c.bounds[1], call.ymin = c.bounds[2], call.ymax = c.bounds[3];
    const Result r = run(call);
    EXPECT_EQ(r.xmin, c.bounds[0]);
    EXPECT_EQ(r.xmax, c.bounds[1]);
    EXPECT_EQ(r.ymin, c.bounds[2]);
    EXPECT_EQ(r.ymax, c.bounds[3]);
    ASSERT_EQ(r.lines.size(), 62u);
    expect_grid(r, empty_frame(-1, -1));
    EXPECT_EQ(r.lines[kAfterAxes], " DATA OUT OF SCOPE     0 ,( PRINTED     0 ,  IN SCOPE     0 )");
  }
}

TEST_F(PlotxTest, ColumnOutsideTheMatrixThrowsBeforeAnythingIsWritten) {
  Call call = unit_cells();
  call.pts = {{1, 1}, {2, 2}};
  call.iy = 3;
  EXPECT_THROW(run(call), std::out_of_range);
  EXPECT_EQ(out_, "");
  call.iy = 0;
  EXPECT_THROW(run(call), std::out_of_range);
  EXPECT_EQ(out_, "");
}

TEST_F(PlotxTest, LabelsShorterThanThePointsAreRefusedBeforeAnythingIsWritten) {
  for (int32_t ltr : {0, 3}) {
    Call call = unit_cells();
    call.ltr = ltr;
    call.pts = {{1, 1}, {2, 2}};
    call.lbl = "AB";
    EXPECT_THROW(run(call), std::out_of_range);
    EXPECT_EQ(out_, "");
  }
}

}  // namespace

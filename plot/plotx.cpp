// Character scatter plot: two columns of a real matrix drawn on a grid of 56
// lines by 111 cells, framed by tick rulers and borders, with the axis values
// beside the lines and under the rulers, and the counts of the points that
// were drawn, overlapped or out of scope.
//
// Every stored intermediate is a 32-bit real: the ranges, the cell sizes, the
// stepped edges of the zero lines and the quotients that place a point.
#include <array>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "plot/plot.h"
#include "layout/layout.h"

namespace plot {

namespace {

constexpr int kLines = 56;             // lines r = 0..55, top to bottom
constexpr int kCells = 111;            // plot cells c = 0..110
constexpr int kGridCols = kCells + 3;  // columns -1..112: borders and a spare
constexpr int kSpare = 112;            // never printed
constexpr int kListed = 6;             // out-of-scope points that are listed
constexpr int kMaxOverlapShown = 20;   // more overlaps than this are not reported

// The mark characters: a point's number, a density, or the tens of a number.
constexpr std::string_view kMarks = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

struct Grid {
  std::array<std::array<char, kGridCols>, kLines> cell;  // [r][c + 1]
  std::array<std::array<int32_t, kCells>, kLines> count;  // mark mode 2 only

  char& at(int r, int c) { return cell[static_cast<size_t>(r)][static_cast<size_t>(c + 1)]; }
};

bool free_cell(char ch) { return ch == ' ' || ch == '.'; }
bool free_left_cell(char ch) { return ch == ' ' || ch == '.' || ch == '+'; }

// The density mark of a cell holding k >= 1 points.
char density_mark(int32_t k) {
  if (k <= 9) return kMarks[static_cast<size_t>(k)];
  if (k <= 59) return kMarks[static_cast<size_t>(10 + (k - 10) / 5)];
  return 'Z';
}

// trunc(q) as an integer; false when q is not finite or its truncation does
// not fit a 32-bit integer.
bool truncate_to_int(float q, int64_t& out) {
  if (!std::isfinite(q)) return false;
  const double t = std::trunc(static_cast<double>(q));
  if (t < -2147483648.0 || t > 2147483647.0) return false;
  out = static_cast<int64_t>(t);
  return true;
}

// Widens the range lo..hi of one axis to the width d; where it goes depends
// on which of its bounds the caller fixed.
void place_widened(float d, int32_t flag_lo, int32_t flag_hi, float& lo, float& hi) {
  if ((flag_lo == 0) == (flag_hi == 0)) {
    lo = (lo + hi) * 0.5f - d * 0.5f;
    hi = d + lo;
  } else if (flag_lo != 0) {
    hi = d + lo;
  } else {
    lo = hi - d;
  }
}

}  // namespace

// Preconditions: 1 <= ix, iy <= nc and n <= nd (x is a checked view, so a
// column outside it throws std::out_of_range while the ranges are taken,
// before anything is written); irng holds 4 flags; in mark modes 0 and 3 lbl
// holds n fields of 2 characters (checked before anything is written).
void plotx(int32_t lp, int32_t nd, int32_t n, int32_t nc, store::RealView x, std::string_view lbl,
           int32_t ix, int32_t iy, int32_t izero, int32_t& ltr, int32_t iasp, store::IntView irng,
           float& xmin, float& xmax, float& ymin, float& ymax, std::string_view title, int32_t ntw) {
  (void)nc;  // declared size of x only

  const int32_t fxmin = irng.get(1), fxmax = irng.get(2), fymin = irng.get(3), fymax = irng.get(4);
  float dx = xmax - xmin;
  float dy = ymax - ymin;
  if (n >= 1) {
    // Data ranges, starting from point 1; a bound whose flag is 0 is taken
    // from the data.
    float xlo = x.at(1, ix, nd), ylo = x.at(1, iy, nd);
    float xhi = xlo, yhi = ylo;
    for (int32_t i = 2; i <= n; ++i) {
      const float xv = x.at(i, ix, nd);
      const float yv = x.at(i, iy, nd);
      if (xv < xlo) xlo = xv;
      if (xv > xhi) xhi = xv;
      if (yv < ylo) ylo = yv;
      if (yv > yhi) yhi = yv;
    }
    if (fxmin == 0) xmin = xlo;
    if (fxmax == 0) xmax = xhi;
    if (fymin == 0) ymin = ylo;
    if (fymax == 0) ymax = yhi;

    // An empty or inverted range is replaced by the data's own.
    dx = xmax - xmin;
    if (dx <= 0.0f) {
      xmax = xhi;
      xmin = xlo;
      dx = xhi - xlo;
    }
    dy = ymax - ymin;
    if (dy <= 0.0f) {
      ymax = yhi;
      ymin = ylo;
      dy = yhi - ylo;
    }

    // Equal scale: 110 cells across and 55 lines down are 280 by 233 in
    // printed size, so one axis is widened until both show the same scale.
    if (iasp == 2) {
      {
        const float across = 233.0f * dx;
        const float down = 280.0f * dy;
        if (across < down) {
          dx = 280.0f * dy / 233.0f;
          place_widened(dx, fxmin, fxmax, xmin, xmax);
        }
      }
      const float across = 233.0f * dx;
      const float down = 280.0f * dy;
      if (across > down) {
        dy = 233.0f * dx / 280.0f;
        place_widened(dy, fymin, fymax, ymin, ymax);
      }
    }
  }
  // With no points there is no data range: the caller's four bounds are
  // returned exactly as given, an empty or inverted range included. A zero
  // or negative cell size then only makes every zero-line test fail; no
  // point is placed and nothing is divided by a cell size.

  // Numbers beyond 35 have no single mark, beyond 269 no two-character one.
  if (n > 35 && ltr == 1) ltr = 4;
  if (n > 269 && ltr == 4) ltr = 2;

  const float cdx = dx / 110.0f;
  const float cdy = dy / 55.0f;
  if (ltr == -1) return;

  // Labels are read in modes 0 and 3 only; they must cover every point.
  if ((ltr == 0 || ltr == 3) && n > 0 && lbl.size() / 2 < static_cast<size_t>(n)) {
    throw std::out_of_range("plotx: " + std::to_string(n) + " points but " +
                            std::to_string(lbl.size() / 2) + " labels");
  }
  // Only whole 4-character pieces of the title are printed.
  int32_t pieces = ntw < 0 ? 0 : ntw;
  if (static_cast<size_t>(pieces) > title.size() / 4) pieces = static_cast<int32_t>(title.size() / 4);

  static const layout::Format kHeader(
      "(1H1,'X-AXIS=',I2,'  Y-AXIS=',I2,'  LTR=',I2,'  N=',I4,4X,18A4)");
  static const layout::Format kRuler("(1H ,12X,11('+.........'),'+')");
  static const layout::Format kLine("(1H ,G11.4,113A1)");
  static const layout::Format kAxisEven("(1H ,5X,5(G12.4,8X),G12.4)");
  static const layout::Format kAxisOdd("(1H ,7X,5(8X,G12.4),5X,G12.4)");
  static const layout::Format kOverlap("(1H ,'DATA OVERLAPPED     ',I6)");
  static const layout::Format kSummary(
      "(1H ,'DATA OUT OF SCOPE',I6,' ,( PRINTED',I6,' ,  IN SCOPE',I6,' )')");
  static const layout::Format kOutList("(3(' NO.=',I5,'  X=',G11.4,'  Y=',G11.4,','))");

  {
    const std::array<layout::Arg, 5> head = {layout::I(ix), layout::I(iy), layout::I(ltr), layout::I(n),
                                             layout::Chars(title.data(), 4, pieces)};
    layout::write(lp, kHeader, std::span<const layout::Arg>(head.data(), pieces > 0 ? 5 : 4));
  }
  layout::write(lp, kRuler, {});

  Grid g;
  for (auto& row : g.cell) row.fill(' ');
  for (auto& row : g.count) row.fill(0);

  const float half_dx = cdx / 2.0f;
  const float half_dy = cdy / 2.0f;

  // The zero column: the cell whose edges enclose zero, found by stepping the
  // edges down from the right end one cell at a time.
  int zc = kSpare;
  if (izero != 0) {
    float upper = xmax + half_dx;
    for (int c = kCells - 1; c >= 0; --c) {
      const float lower = upper - cdx;
      if (lower <= 0.0f && 0.0f < upper) {
        zc = c;
        break;
      }
      upper = lower;
    }
  }
  // Zero lines and borders, line by line with stepped edges.
  {
    float upper = ymax + half_dy;
    for (int r = 0; r < kLines; ++r) {
      const float lower = upper - cdy;
      if (izero != 0) {
        g.at(r, zc) = '.';
        if (lower <= 0.0f && 0.0f < upper) {
          for (int c = 0; c < kCells; ++c) g.at(r, c) = '.';
        }
      }
      const char border = r % 5 == 0 ? '+' : '.';
      g.at(r, -1) = border;
      g.at(r, kCells) = border;
      upper = lower;
    }
  }

  // Placing the points.
  int32_t out_count = 0, drawn = 0, overlapped = 0;
  std::array<int32_t, kListed> out_number{};
  std::array<float, kListed> out_x{}, out_y{};
  const float top = ymax + half_dy;
  const float right = xmax + half_dx;
  for (int32_t i = 1; i <= n; ++i) {
    const float xv = x.at(i, ix, nd);
    const float yv = x.at(i, iy, nd);
    const float qy = (top - yv) / cdy;
    const float qx = (right - xv) / cdx;
    int64_t r = -1, tx = 0;
    bool in_scope = truncate_to_int(qy, r) && truncate_to_int(qx, tx);
    const int64_t c = 110 - tx;
    in_scope = in_scope && r >= 0 && r < kLines && c >= 0 && c < kCells;
    if (!in_scope) {
      if (out_count < kListed) {
        out_number[static_cast<size_t>(out_count)] = i;
        out_x[static_cast<size_t>(out_count)] = xv;
        out_y[static_cast<size_t>(out_count)] = yv;
      }
      ++out_count;
      continue;
    }
    const int ri = static_cast<int>(r), ci = static_cast<int>(c);
    char& here = g.at(ri, ci);
    char& left = g.at(ri, ci - 1);  // column -1 is the left border
    switch (ltr) {
      case 0: {
        if (!free_cell(here)) {
          ++overlapped;
          break;
        }
        const char mark = lbl[static_cast<size_t>(i - 1) * 2 + 1];
        here = mark;
        if (mark != ' ') ++drawn;
        break;
      }
      case 1:
        // Mode 1 is kept only for at most 35 points, so i is a valid offset.
        if (!free_cell(here)) {
          ++overlapped;
          break;
        }
        here = kMarks[static_cast<size_t>(i)];
        ++drawn;
        break;
      case 2:
        ++g.count[static_cast<size_t>(ri)][static_cast<size_t>(ci)];
        ++drawn;
        break;
      case 3: {
        if (!free_cell(here) || !free_left_cell(left)) {
          ++overlapped;
          break;
        }
        const char first = lbl[static_cast<size_t>(i - 1) * 2];
        const char second = lbl[static_cast<size_t>(i - 1) * 2 + 1];
        left = first;
        here = second;
        if (first != ' ' || second != ' ') ++drawn;
        break;
      }
      case 4: {
        if (!free_cell(here) || !free_left_cell(left)) {
          ++overlapped;
          break;
        }
        here = kMarks[static_cast<size_t>(i % 10)];
        const int32_t tens = i / 10;
        if (tens >= 1 && tens <= 26) left = kMarks[static_cast<size_t>(9 + tens)];
        ++drawn;
        break;
      }
      default:
        break;  // no mark, no count
    }
  }

  if (ltr == 2) {
    for (int r = 0; r < kLines; ++r) {
      for (int c = 0; c < kCells; ++c) {
        const int32_t k = g.count[static_cast<size_t>(r)][static_cast<size_t>(c)];
        if (k > 0) g.at(r, c) = density_mark(k);
      }
    }
  }

  // The plot lines, each headed by the value at its centre: the stepped lower
  // edge plus half a line.
  {
    float upper = ymax + half_dy;
    for (int r = 0; r < kLines; ++r) {
      const float lower = upper - cdy;
      const float centre = lower + half_dy;
      layout::write(lp, kLine,
                    {layout::R(centre), layout::Chars(g.cell[static_cast<size_t>(r)].data(), 1, kCells + 2)});
      upper = lower;
    }
  }
  layout::write(lp, kRuler, {});

  // Axis values at cells 0, 20, ..., 100 and at cells 10, 30, ..., 110.
  {
    std::array<float, 6> even{}, odd{};
    for (int j = 0; j < 6; ++j) {
      even[static_cast<size_t>(j)] = xmax - static_cast<float>(110 - 20 * j) * cdx;
      odd[static_cast<size_t>(j)] = xmax - static_cast<float>(100 - 20 * j) * cdx;
    }
    layout::write(lp, kAxisEven,
                  {layout::R(even[0]), layout::R(even[1]), layout::R(even[2]), layout::R(even[3]),
                   layout::R(even[4]), layout::R(even[5])});
    layout::write(lp, kAxisOdd,
                  {layout::R(odd[0]), layout::R(odd[1]), layout::R(odd[2]), layout::R(odd[3]),
                   layout::R(odd[4]), layout::R(odd[5])});
  }

  if (ltr != 2 && overlapped >= 1 && overlapped <= kMaxOverlapShown) {
    layout::write(lp, kOverlap, {layout::I(overlapped)});
  }
  const int32_t in_scope_count = n - out_count;
  layout::write(lp, kSummary, {layout::I(out_count), layout::I(drawn), layout::I(in_scope_count)});

  if (out_count >= 1 && out_count <= kListed) {
    std::array<layout::Arg, 3 * kListed> args{};
    for (int j = 0; j < out_count; ++j) {
      const size_t s = static_cast<size_t>(j);
      args[3 * s] = layout::I(out_number[s]);
      args[3 * s + 1] = layout::R(out_x[s]);
      args[3 * s + 2] = layout::R(out_y[s]);
    }
    layout::write(lp, kOutList, std::span<const layout::Arg>(args.data(), static_cast<size_t>(3 * out_count)));
  }
}

}  // namespace plot

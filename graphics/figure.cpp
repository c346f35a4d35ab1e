// Geometry of the vector plots: ticks, ranges, the fit of the data into the
// plot area, and the placement of labels. Pure functions; the drawing is in
// render.cpp.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>

#include "graphics/figure.h"

namespace graphics {

// Only the text after the last dot counts, so "a.pdf.SVG" is an Svg. A name without a dot, or one
// that ends in a dot, matches nothing.
std::optional<Format> format_of(std::string_view file_name) {
  const size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  std::string ext(file_name.substr(dot + 1));
  // tolower is undefined for negative values, and a plain char may be negative, hence the step
  // through unsigned char.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == "svg") return Format::Svg;
  if (ext == "pdf") return Format::Pdf;
  if (ext == "png") return Format::Png;
  return std::nullopt;
}

bool overlaps(const Box& a, const Box& b) {
  return a.left < b.right() && b.left < a.right() && a.top < b.bottom() && b.top < a.bottom();
}

namespace {

// The round step (1, 2 or 5 times a power of ten) nearest above span/target.
double nice_step(double span, int target) {
  // The span must be above 0, since its logarithm is taken next; callers test that first. A span
  // of 7.3 with target 6 gives raw 1.22, p 1 and m 1.22, so the step is 2. The step is not below
  // raw, so the span holds at most about `target` steps.
  const double raw = span / std::max(target, 1);
  const double p = std::pow(10.0, std::floor(std::log10(raw)));
  const double m = raw / p;
  const double f = m <= 1.0 ? 1.0 : m <= 2.0 ? 2.0 : m <= 5.0 ? 5.0 : 10.0;
  return f * p;
}

// Guards the divisions and logarithms by the span: infinite, NaN, empty and reversed ranges all
// fail here.
bool usable(Range r) { return std::isfinite(r.lo) && std::isfinite(r.hi) && r.hi > r.lo; }

}  // namespace

// Each tick is a whole multiple k of the step, not a running sum, so rounding errors do not add
// up. For 0 to 1 with target 6 the step is 0.2 and k runs from 0 to 5. An unusable range has no
// ticks.
std::vector<double> ticks(Range r, int target) {
  std::vector<double> out;
  if (!usable(r)) return out;
  const double step = nice_step(r.hi - r.lo, target);
  // The tolerance of a billionth of a step keeps a tick that lies on the end of the range when the
  // division lands slightly beside a whole number.
  const double first = std::ceil(r.lo / step - 1e-9);
  const double last = std::floor(r.hi / step + 1e-9);
  // The cap also ends the loop when k is so large that adding 1 no longer changes it.
  for (double k = first; k <= last && out.size() < 1000; k += 1.0) {
    double v = k * step;
    // ceil turns a value such as -0.5 into negative zero, which would carry its sign into the
    // tick.
    if (std::fabs(v) < step * 1e-9) v = 0.0;  // no "-0"
    out.push_back(v);
  }
  return out;
}

Range nice_range(Range r, int target) {
  if (!std::isfinite(r.lo) || !std::isfinite(r.hi)) return {0.0, 1.0};
  if (r.hi < r.lo) std::swap(r.lo, r.hi);
  // The width is compared with the size of the values, so two large values that differ only by
  // rounding count as one. The value 5 becomes 2.5 to 7.5, and 0 becomes -1 to 1; these ranges are
  // not rounded to steps.
  if (r.hi - r.lo <= std::max(std::fabs(r.lo), std::fabs(r.hi)) * 1e-9) {
    const double half = r.lo == 0.0 ? 1.0 : std::fabs(r.lo) * 0.5;
    return {r.lo - half, r.hi + half};
  }
  const double step = nice_step(r.hi - r.lo, target);
  // The tolerance stops an end that already lies on a step from moving out by a whole one. For
  // -0.04 to 1.04 with target 6 the step is 0.2, and the result is -0.2 to 1.2.
  return {std::floor(r.lo / step + 1e-9) * step, std::ceil(r.hi / step - 1e-9) * step};
}

Transform fit(Range x, Range y, const Box& box, bool equal) {
  Transform t{x, y, box};
  if (!equal || !usable(x) || !usable(y) || box.width <= 0.0 || box.height <= 0.0) return t;
  const double dx = x.hi - x.lo;
  const double dy = y.hi - y.lo;
  // The smaller of the two scales lets both ranges fit. In a box of 400 by 200 with both ranges 0
  // to 10, the scales are 40 and 20; 20 is taken, y stays as it is and x becomes -5 to 15.
  const double scale = std::min(box.width / dx, box.height / dy);
  const double wx = box.width / scale;
  const double wy = box.height / scale;
  t.x = {x.lo - (wx - dx) / 2.0, x.hi + (wx - dx) / 2.0};
  t.y = {y.lo - (wy - dy) / 2.0, y.hi + (wy - dy) / 2.0};
  return t;
}

namespace {

// A box widened by d on every side.
Box grow(const Box& b, double d) { return Box{b.left - d, b.top - d, b.width + 2.0 * d, b.height + 2.0 * d}; }

}  // namespace

// Greedy: a placed label is never moved again, so earlier requests have the better choice. The
// result holds one entry per request in the same order, which plan relies on to split it.
std::vector<LabelPlace> place_labels(std::span<const LabelRequest> labels, const Box& area,
                                     std::span<const Box> avoid, std::span<const Box> prefer_clear) {
  std::vector<LabelPlace> out;
  out.reserve(labels.size());
  std::vector<Box> taken;
  constexpr double kGap = 4.0 + kMarkRadius;
  for (const LabelRequest& l : labels) {
    // An empty label gets a zero box without a clash and blocks nothing, yet it keeps its slot so
    // that the indices still match.
    if (l.w <= 0.0 || l.h <= 0.0) {
      out.push_back({Box{l.x, l.y, 0.0, 0.0}, false});
      continue;
    }
    // The places in the order they are tried: three distances, nine
    // places at each.
    std::vector<Box> places;
    const double dlen = std::hypot(l.dx, l.dy);
    // kGap is 7.5, so the distances are 7.5, 18.75 and 33.75 page units.
    for (const double far : {1.0, 2.5, 4.5}) {
      const double g = kGap * far;
      // Ahead: the label's centre on the ray, its near edge g from the anchor.
      std::optional<Box> ahead;
      if (dlen > 0.0) {
        const double ux = l.dx / dlen, uy = l.dy / dlen;
        // The centre must travel g plus the stretch of the ray that lies inside the label, which
        // ends at whichever side it meets first. For a label 40 wide and a ray straight to the
        // right that is 7.5 + 20 = 27.5, leaving the left edge 7.5 from the anchor. The value
        // 1e300 rules out a side the ray runs parallel to.
        const double reach = g + std::min(std::fabs(ux) > 1e-12 ? l.w / 2.0 / std::fabs(ux) : 1e300,
                                          std::fabs(uy) > 1e-12 ? l.h / 2.0 / std::fabs(uy) : 1e300);
        ahead = Box{l.x + ux * reach - l.w / 2.0, l.y + uy * reach - l.h / 2.0, l.w, l.h};
      }
      // Without a direction the first entry just repeats the place to the right. The factor 0.7 is
      // about one over the square root of 2, so a corner place is also roughly g away from the
      // anchor.
      places.insert(places.end(), {
          ahead.value_or(Box{l.x + g, l.y - l.h / 2.0, l.w, l.h}),
          {l.x + g, l.y - l.h / 2.0, l.w, l.h},          // right
          {l.x - g - l.w, l.y - l.h / 2.0, l.w, l.h},    // left
          {l.x - l.w / 2.0, l.y - g - l.h, l.w, l.h},    // above
          {l.x - l.w / 2.0, l.y + g, l.w, l.h},          // below
          {l.x + g * 0.7, l.y - g * 0.7 - l.h, l.w, l.h},  // above right
          {l.x - g * 0.7 - l.w, l.y - g * 0.7 - l.h, l.w, l.h},
          {l.x + g * 0.7, l.y + g * 0.7, l.w, l.h},      // below right
          {l.x - g * 0.7 - l.w, l.y + g * 0.7, l.w, l.h},
      });
    }
    const auto inside = [&](const Box& b) {
      return b.left >= area.left && b.right() <= area.right() && b.top >= area.top && b.bottom() <= area.bottom();
    };
    const auto meets = [](const Box& b, std::span<const Box> boxes) {
      return std::any_of(boxes.begin(), boxes.end(), [&](const Box& o) { return overlaps(b, o); });
    };
    std::optional<Box> chosen;
    // The strict pass goes through all distances before the second pass gives up the prefer_clear
    // boxes, so a far place that is clear wins over a near one that covers an unlabelled mark.
    for (const bool strict : {true, false}) {
      for (const Box& b : places) {
        // Only the candidate is grown, not the boxes in `taken`; growing both would double the
        // space between labels.
        if (!inside(b) || meets(grow(b, kLabelSpace), taken) || meets(b, avoid) ||
            (strict && meets(b, prefer_clear)))
          continue;
        chosen = b;
        break;
      }
      if (chosen || prefer_clear.empty()) break;
    }
    if (chosen) {
      out.push_back({*chosen, false});
      taken.push_back(*chosen);
    } else {
      // A clashing label still reports a box, but it is not added to `taken`, as it will not be
      // drawn.
      const auto first = std::find_if(places.begin(), places.end(), inside);
      out.push_back({first != places.end() ? *first : Box{l.x + kGap, l.y - l.h / 2.0, l.w, l.h}, true});
    }
  }
  return out;
}

std::vector<DensityCell> density_cells(const Density& d, const Transform& t, std::vector<double>& bounds) {
  // Square cells of kCellSize from the top left corner of the area; the
  // last row and column may reach beyond it (the frame clips them).
  const Box& a = t.area;
  // Rounding up covers the whole area: a width of 100 gives 13 columns of 8.
  const long cols = std::max(1L, static_cast<long>(std::ceil(a.width / kCellSize)));
  const long rows = std::max(1L, static_cast<long>(std::ceil(a.height / kCellSize)));
  std::vector<double> grid(static_cast<size_t>(cols * rows), 0.0);
  const size_t n = std::min(d.x.size(), d.y.size());
  const bool weighted = !d.weight.empty();
  // The page position in cells, as a linear map of the data.
  const double ax = a.width / (t.x.hi - t.x.lo) / kCellSize, bx = -t.x.lo * ax;
  // The factor is negative because page y grows downwards: y.hi lands in row 0 and y.lo at the
  // bottom edge.
  const double ay = -a.height / (t.y.hi - t.y.lo) / kCellSize, by = a.height / kCellSize - t.y.lo * ay;
  const double umax = static_cast<double>(cols), vmax = static_cast<double>(rows);
  for (size_t i = 0; i < n; ++i) {
    // A weight list shorter than the samples counts the missing weights as 0.
    const double w = weighted ? (i < d.weight.size() ? static_cast<double>(d.weight[i]) : 0.0) : 1.0;
    // The test is written so that NaN fails it as well as infinity; one such weight would spoil
    // the sum of its cell.
    if (!(w > 0.0 && w <= std::numeric_limits<double>::max())) continue;
    const double u = ax * d.x[i] + bx, v = ay * d.y[i] + by;
    // A sample outside the area (none: the area spans every sample) or
    // without finite coordinates adds nothing.
    if (!(u >= 0.0 && u <= umax && v >= 0.0 && v <= vmax)) continue;
    // A sample exactly on the right or bottom edge can give an index equal to cols or rows; it is
    // put into the last cell.
    const long c = std::min(static_cast<long>(u), cols - 1), r = std::min(static_cast<long>(v), rows - 1);
    grid[static_cast<size_t>(r * cols + c)] += w;
  }
  double heaviest = 0.0;
  for (double w : grid) heaviest = std::max(heaviest, w);
  bounds.assign(static_cast<size_t>(kDensitySteps) + 1, 0.0);
  // Each floor is half the next one. With a heaviest cell of 64 the bounds are 0, 2, 4, 8, 16, 32,
  // 64.
  for (int k = kDensitySteps - 1; k >= 1; --k) bounds[static_cast<size_t>(k)] = heaviest / std::ldexp(1.0, kDensitySteps - k);
  bounds[static_cast<size_t>(kDensitySteps)] = heaviest;
  std::vector<DensityCell> cells;
  for (long r = 0; r < rows; ++r) {
    for (long c = 0; c < cols; ++c) {
      const double w = grid[static_cast<size_t>(r * cols + c)];
      if (w <= 0.0) continue;
      // Climbs while the weight is strictly above the next floor. With those bounds a cell of 32
      // stays in step 4 and one of 33 reaches step 5, the darkest.
      int step = 0;
      while (step + 1 < kDensitySteps && w > bounds[static_cast<size_t>(step) + 1]) ++step;
      cells.push_back({Box{a.left + static_cast<double>(c) * kCellSize, a.top + static_cast<double>(r) * kCellSize,
                           kCellSize, kCellSize},
                       w, step});
    }
  }
  return cells;
}

// Pairs labels with places by index, so the plan must have been made from this same figure.
std::vector<std::string> left_out_labels(const Figure& f, const Plan& p) {
  std::vector<std::string> out;
  for (size_t i = 0; i < f.marks.size() && i < p.mark_labels.size(); ++i)
    if (p.mark_labels[i].clash && !f.marks[i].label.empty()) out.push_back(f.marks[i].label);
  for (size_t i = 0; i < f.arrows.size() && i < p.arrow_labels.size(); ++i)
    if (p.arrow_labels[i].clash && !f.arrows[i].label.empty()) out.push_back(f.arrows[i].label);
  return out;
}

std::string left_out_note(size_t count) {
  if (count == 0) return {};
  return std::to_string(count) + (count == 1 ? " label" : " labels") + " left out";
}

namespace {

// `any` tells whether r holds data yet. The first finite value replaces the starting range instead
// of stretching it, so a lone 5 gives 5 to 5 and not 0 to 5.
void widen(Range& r, bool& any, double v) {
  if (!std::isfinite(v)) return;
  if (!any) {
    r = {v, v};
    any = true;
  } else {
    r.lo = std::min(r.lo, v);
    r.hi = std::max(r.hi, v);
  }
}

constexpr double kMarginLeft = 78.0;
constexpr double kMarginTop = 56.0;
constexpr double kMarginRight = 24.0;
constexpr double kMarginBottom = 62.0;
constexpr double kLegendGap = 16.0;
constexpr double kSwatch = 10.0;

// A weight on the density's scale: whole from 100 up, else three
// significant digits.
std::string scale_text(double v) {
  // The largest double has 309 digits in this notation, so the buffer holds any value. 1234.6
  // becomes "1235" and 0.12345 becomes "0.123".
  char buf[400];
  std::snprintf(buf, sizeof buf, v >= 100.0 ? "%.0f" : "%.3g", v);
  return buf;
}

std::string scale_heading(const Density& d) {
  return d.weight.empty() ? "samples per cell" : "weighted samples per cell";
}

}  // namespace

// The caps are measured in page units, so they keep their width whatever the data range is.
std::array<Segment, 3> bar_segments(const Transform& t, const Bar& b) {
  const double x = t.page_x(b.x), ylo = t.page_y(b.lo), yhi = t.page_y(b.hi);
  return {Segment{x, ylo, x, yhi}, Segment{x - kBarCap, ylo, x + kBarCap, ylo},
          Segment{x - kBarCap, yhi, x + kBarCap, yhi}};
}

// The order of the steps matters: the data ranges and the legend's width fix the transform, and
// ticks, cells and label places are all computed from it.
Plan plan(const Figure& f, Measure measure, void* ctx) {
  Plan p;
  Range xr{0.0, 1.0}, yr{0.0, 1.0};
  bool anyx = false, anyy = false;
  for (const Mark& m : f.marks) {
    widen(xr, anyx, m.x);
    widen(yr, anyy, m.y);
  }
  for (const Arrow& a : f.arrows) {
    widen(xr, anyx, a.x);
    widen(yr, anyy, a.y);
  }
  for (const Polyline& l : f.lines) {
    for (double v : l.xs) widen(xr, anyx, v);
    for (double v : l.ys) widen(yr, anyy, v);
  }
  for (const Bar& b : f.bars) {
    widen(xr, anyx, b.x);
    widen(yr, anyy, b.lo);
    widen(yr, anyy, b.hi);
  }
  if (f.density) {
    const size_t n = std::min(f.density->x.size(), f.density->y.size());
    for (size_t i = 0; i < n; ++i) {
      widen(xr, anyx, f.density->x[i]);
      widen(yr, anyy, f.density->y[i]);
    }
  }
  for (const Spread& e : f.spreads) {
    widen(xr, anyx, e.x - e.rx);
    widen(xr, anyx, e.x + e.rx);
    widen(yr, anyy, e.y - e.ry);
    widen(yr, anyy, e.y + e.ry);
  }
  if (f.marker_x) widen(xr, anyx, *f.marker_x);
  // Arrows start at the origin, so their presence brings 0 into both ranges even when zero lines
  // are off.
  if (f.zero_lines || !f.arrows.empty()) {
    if (f.x_zero_line || !f.arrows.empty()) widen(xr, anyx, 0.0);
    widen(yr, anyy, 0.0);
  }
  // A little room around the outermost points, then round ticks.
  const auto pad = [](Range r) {
    // A single value has no width and gets no padding here; nice_range then opens it up.
    const double d = (r.hi - r.lo) * 0.04;
    return Range{r.lo - d, r.hi + d};
  };
  xr = nice_range(pad(xr), 6);
  if (f.y_from_zero && anyy && yr.lo >= 0.0) {
    // No value below 0: the padding and the rounding stop at 0.
    Range padded = pad(yr);
    padded.lo = 0.0;
    yr = nice_range(padded, 6);
    // Needed when every value is 0: nice_range then answers -1 to 1, and this makes it 0 to 1.
    yr.lo = 0.0;
  } else {
    yr = nice_range(pad(yr), 6);
  }

  // The legend takes a column on the right.
  double legend_w = 0.0;
  double legend_h = 0.0;
  for (const LegendEntry& e : f.legend) {
    const TextSize s = measure(e.text, kLabelFont, ctx);
    legend_w = std::max(legend_w, s.w);
    legend_h += std::max(s.h, kSwatch) + 6.0;
  }
  // The density's scale follows the legend: a heading and one row per
  // step, as wide as its widest possible text (no cell outweighs all the
  // samples together).
  std::vector<LegendEntry> scale_rows;
  if (f.density) {
    // The real step bounds are not known yet, because the cells need the transform and the
    // transform needs the legend's width. The total of all valid weights stands in as an upper
    // limit for the texts.
    double total = 0.0;
    const size_t n = std::min(f.density->x.size(), f.density->y.size());
    for (size_t i = 0; i < n; ++i) {
      const double w = f.density->weight.empty() ? 1.0 : i < f.density->weight.size() ? f.density->weight[i] : 0.0;
      if (w > 0.0 && std::isfinite(w)) total += w;
    }
    const std::string widest = scale_text(total) + " to " + scale_text(total);
    for (const std::string& text : {scale_heading(*f.density), widest}) {
      const TextSize s = measure(text, kLabelFont, ctx);
      legend_w = std::max(legend_w, s.w);
    }
    legend_h += (std::max(measure(widest, kLabelFont, ctx).h, kSwatch) + 6.0) * (kDensitySteps + 1);
  }
  double right = kPageWidth - kMarginRight;
  if (!f.legend.empty() || f.density) {
    legend_w += kSwatch + 6.0 + 12.0;
    // The cap of 280 units leaves the plot area at least 402 wide, however long the legend texts
    // are.
    legend_w = std::min(legend_w, kPageWidth * 0.35);
    right -= legend_w + kLegendGap;
    p.legend = Box{right + kLegendGap, kMarginTop, legend_w, legend_h + 8.0};
  }
  const Box area{kMarginLeft, kMarginTop, right - kMarginLeft, kPageHeight - kMarginTop - kMarginBottom};
  p.t = fit(xr, yr, area, f.equal);
  const int xt = std::max(2, static_cast<int>(area.width / 90.0));
  const int yt = std::max(2, static_cast<int>(area.height / 70.0));
  // Ticks come from the fitted ranges and not from xr and yr, since `equal` may have widened one
  // of them.
  p.xticks = ticks(p.t.x, xt);
  p.yticks = ticks(p.t.y, yt);
  if (f.integer_x) {
    // For 0 to 3 in steps of 0.5, only 0, 1, 2 and 3 remain.
    std::erase_if(p.xticks, [](double v) { return v != std::floor(v); });
    if (p.xticks.empty()) {
      for (double v = std::ceil(p.t.x.lo); v <= p.t.x.hi; v += 1.0) p.xticks.push_back(v);
    }
  }

  if (f.density) {
    std::vector<double> bounds;
    p.cells = density_cells(*f.density, p.t, bounds);
    p.scale.push_back(LegendEntry{kNoSwatch, scale_heading(*f.density)});
    // Counts down so that the darkest step is the top row; `shade` ties each row to the step
    // number stored in the cells.
    for (int k = kDensitySteps - 1; k >= 0; --k) {
      const auto b = static_cast<size_t>(k);
      const std::string text = k == 0 ? "up to " + scale_text(bounds[1])
                                      : scale_text(bounds[b]) + " to " + scale_text(bounds[b + 1]);
      p.scale.push_back(LegendEntry{f.density->colour, text, k});
    }
  }

  // Labels keep clear of the labelled points (hard) and, where they can,
  // of the unlabelled marks.
  std::vector<Box> avoid, prefer_clear;
  std::vector<LabelRequest> req;
  for (const Mark& m : f.marks) {
    const double x = p.t.page_x(m.x), y = p.t.page_y(m.y);
    // The box reaches 4.5 from the centre, while the nearest place of a mark's own label starts
    // 5.25 away (0.7 times 7.5), so a label is not blocked by its own point.
    const double r = kMarkRadius + 1.0;
    (m.label.empty() ? prefer_clear : avoid).push_back(Box{x - r, y - r, 2.0 * r, 2.0 * r});
    LabelRequest q{x, y, 0.0, 0.0};
    if (!m.label.empty()) {
      const TextSize s = measure(m.label, kLabelFont, ctx);
      q.w = s.w;
      q.h = s.h;
    }
    req.push_back(q);
  }
  for (const Arrow& a : f.arrows) {
    const double x = p.t.page_x(a.x), y = p.t.page_y(a.y);
    (a.label.empty() ? prefer_clear : avoid).push_back(Box{x - 3.0, y - 3.0, 6.0, 6.0});
    // The direction runs from the origin to the tip, so the label continues the arrow instead of
    // lying on its shaft. A tip at the origin gives 0, 0, meaning no direction.
    LabelRequest q{x, y, 0.0, 0.0, x - p.t.page_x(0.0), y - p.t.page_y(0.0)};
    if (!a.label.empty()) {
      const TextSize s = measure(a.label, kLabelFont, ctx);
      q.w = s.w;
      q.h = s.h;
    }
    req.push_back(q);
  }
  // Marks come before arrows in the requests, so their labels are placed first. Unlabelled ones
  // were added too, which is why the result can be cut at marks.size().
  const std::vector<LabelPlace> placed = place_labels(req, area, avoid, prefer_clear);
  p.mark_labels.assign(placed.begin(), placed.begin() + static_cast<std::ptrdiff_t>(f.marks.size()));
  p.arrow_labels.assign(placed.begin() + static_cast<std::ptrdiff_t>(f.marks.size()), placed.end());
  return p;
}

}  // namespace graphics

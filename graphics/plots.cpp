// Builders of the report's vector plots: each turns plain values into a
// Figure with its title, axis titles, marks, vectors, lines and legend.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <numeric>

#include "graphics/plots.h"

namespace graphics {

// Turns plain values into Figure descriptions and draws nothing itself. The plots over a pair of
// dimensions start from two_dimensional, which sets the titles and axes, and then add marks,
// arrows, lines and legend entries; the transformation and scree plots set up their own axes.
// Colours are palette indices, and a mark, its line and its legend entry belong together by
// carrying the same index. The sample plot and the biplot own their scores and, with many samples,
// move them into a density, so whatever needs the coordinates is worked out before that move.
std::string axis_title(int dim, double eigenvalue) {
  char buf[80];
  std::snprintf(buf, sizeof buf, "Dimension %d (eigenvalue %.5f)", dim, eigenvalue);
  return buf;
}

// Seven significant digits: 2.50 gives "2.5", 1234567.8 gives "1234568", and 12345678 turns to
// exponent form as "1.234568e+07".
std::string value_text(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.7g", v);
  return buf;
}

namespace {

Figure two_dimensional(const std::string& title, const Axes& ax) {
  Figure f;
  f.title = title;
  f.xlabel = axis_title(ax.a, ax.eva);
  f.ylabel = axis_title(ax.b, ax.evb);
  f.equal = true;
  f.zero_lines = true;
  return f;
}

}  // namespace

Figure category_figure(const Axes& ax, const std::vector<CategoryPoint>& cats, const std::vector<bool>& ordinal) {
  Figure f = two_dimensional("Category quantifications", ax);
  // Holds positions in `cats` for each item. The map runs in ascending item number, so the lines
  // are added in that order whatever the order of the categories.
  std::map<int, std::vector<size_t>> by_item;
  for (size_t i = 0; i < cats.size(); ++i) {
    const CategoryPoint& c = cats[i];
    f.marks.push_back(Mark{c.x, c.y, c.item - 1, c.text});
    by_item[c.item].push_back(i);
  }
  for (auto& [item, idx] : by_item) {
    // Items count from 1 and `ordinal` from 0. The range is tested before the lookup, so a number
    // outside it means an item that is not ordinal and gets no line.
    const bool ord = item >= 1 && static_cast<size_t>(item) <= ordinal.size() && ordinal[item - 1];
    if (!ord || idx.size() < 2) continue;
    // Sorts positions only, so the marks keep their listing order. Values 3, 1, 2 at positions 4,
    // 5, 6 are joined as 5, 6, 4; equal values stay in listing order.
    std::stable_sort(idx.begin(), idx.end(), [&](size_t p, size_t q) { return cats[p].value < cats[q].value; });
    Polyline l;
    l.colour = item - 1;
    for (size_t i : idx) {
      l.xs.push_back(cats[i].x);
      l.ys.push_back(cats[i].y);
    }
    f.lines.push_back(std::move(l));
  }
  return f;
}

Figure item_figure(const Axes& ax, const std::vector<ItemVector>& items) {
  Figure f = two_dimensional("Item scores", ax);
  for (const ItemVector& v : items) f.arrows.push_back(Arrow{v.x, v.y, 0, v.name});
  return f;
}

Figure loading_figure(const Axes& ax, const std::vector<ItemVector>& items) {
  Figure f = two_dimensional("Component loadings", ax);
  Polyline circle;
  circle.colour = kGrey;
  for (int k = 0; k < kCirclePoints; ++k) {
    // 121 points make 120 steps of 3 degrees, so k = 30 is a quarter turn.
    const double t = 2.0 * 3.14159265358979323846 * k / (kCirclePoints - 1);
    // The last point is set outright, because the sine of a rounded full turn is not exactly 0 and
    // the circle would not end on its first point.
    circle.xs.push_back(k == kCirclePoints - 1 ? 1.0 : std::cos(t));
    circle.ys.push_back(k == kCirclePoints - 1 ? 0.0 : std::sin(t));
  }
  f.lines.push_back(std::move(circle));
  for (const ItemVector& v : items) f.arrows.push_back(Arrow{v.x, v.y, 0, v.name});
  return f;
}

namespace {

// The samples as a density in the given colour; the coordinates and
// weights move from the scores into it.
Density sample_density(SampleScores& s, int colour) {
  Density d;
  // Coordinates without a partner on the other axis are dropped, so both vectors leave here with
  // the same length.
  const size_t n = std::min(s.x.size(), s.y.size());
  s.x.resize(n);
  s.y.resize(n);
  // After these moves the caller must not read the coordinates or weights of `s` again; its
  // groups, legend and item name remain usable.
  d.x = std::move(s.x);
  d.y = std::move(s.y);
  d.weight = std::move(s.weight);
  d.colour = colour;
  return d;
}

// Exactly kDensityThreshold samples are still drawn as marks. The answer depends on the
// coordinates, so callers ask before they are moved away.
bool as_density(const SampleScores& s) { return std::min(s.x.size(), s.y.size()) > kDensityThreshold; }

}  // namespace

Figure sample_figure(const Axes& ax, SampleScores s) {
  Figure f = two_dimensional(s.group.empty() ? "Sample scores" : "Sample scores by " + s.item, ax);
  const size_t n = std::min(s.x.size(), s.y.size());
  const bool density = as_density(s);
  // The colour of each group: its own while the palette has one for every
  // group; otherwise the largest groups keep one and the rest share the last.
  const size_t groups = s.legend.size();
  std::vector<int> colour(groups);
  for (size_t g = 0; g < groups; ++g) colour[g] = static_cast<int>(g);
  const bool grouped = groups > static_cast<size_t>(kColours);
  if (grouped) {
    std::vector<size_t> count(groups, 0);
    // Counts samples, not their weights, and passes over those whose group lies outside the
    // legend.
    for (size_t t = 0; t < n && t < s.group.size(); ++t)
      if (s.group[t] >= 0 && static_cast<size_t>(s.group[t]) < groups) ++count[static_cast<size_t>(s.group[t])];
    std::vector<size_t> order(groups);
    for (size_t g = 0; g < groups; ++g) order[g] = g;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return count[a] > count[b]; });
    std::vector<bool> kept(groups, false);
    // The index stays in range because there are more groups than colours here. With a palette of
    // 4 and group sizes 5, 9, 1, 7, 2, 3, groups 1, 3 and 0 are kept.
    for (size_t k = 0; k + 1 < static_cast<size_t>(kColours); ++k) kept[order[k]] = true;
    int next = 0;
    // Kept groups are numbered in legend order, not by size; in that example the colours become 0,
    // 1, 3, 2, 3, 3.
    for (size_t g = 0; g < groups; ++g) colour[g] = kept[g] ? next++ : kColours - 1;
  }
  if (density) {
    // The weighted centroid and standard deviations of every group.
    struct Sums {
      double w = 0.0, x = 0.0, y = 0.0, xx = 0.0, yy = 0.0;
    };
    std::vector<Sums> sum(s.group.empty() ? 0 : groups);
    for (size_t t = 0; t < n && !sum.empty(); ++t) {
      const int g = t < s.group.size() ? s.group[t] : -1;
      if (g < 0 || static_cast<size_t>(g) >= groups) continue;
      // Without any weights each sample counts 1; when there are weights, a sample past their end
      // counts 0 and is skipped below.
      const double w = s.weight.empty() ? 1.0 : t < s.weight.size() ? s.weight[t] : 0.0;
      // Written as a negation so that a NaN weight is refused too. A single non-finite term would
      // spoil the sums of its whole group.
      if (!(w > 0.0) || !std::isfinite(w) || !std::isfinite(s.x[t]) || !std::isfinite(s.y[t])) continue;
      Sums& a = sum[static_cast<size_t>(g)];
      a.w += w;
      a.x += w * s.x[t];
      a.y += w * s.y[t];
      a.xx += w * s.x[t] * s.x[t];
      a.yy += w * s.y[t] * s.y[t];
    }
    for (size_t g = 0; g < sum.size(); ++g) {
      const Sums& a = sum[g];
      if (!(a.w > 0.0)) continue;
      const double mx = a.x / a.w, my = a.y / a.w;
      // Variance as the mean of squares less the square of the mean: x of 1 and 3 with equal
      // weights give 5 - 4 = 1. Rounding can push a group of equal values just below zero, where
      // the square root would be NaN, hence the floor.
      const double sx = std::sqrt(std::max(0.0, a.xx / a.w - mx * mx));
      const double sy = std::sqrt(std::max(0.0, a.yy / a.w - my * my));
      f.marks.push_back(Mark{mx, my, colour[g], s.legend[g]});
      f.spreads.push_back(Spread{mx, my, sx, sy, colour[g]});
    }
    // Has to follow the sums above, which read the coordinates this call moves away.
    f.density = sample_density(s, s.group.empty() ? 0 : kGrey);
  } else {
    for (size_t t = 0; t < n; ++t) {
      const int g = t < s.group.size() ? s.group[t] : 0;
      // Tested before `colour` is indexed; a sample without a valid group turns grey when the plot
      // has groups.
      const bool none = g < 0 || static_cast<size_t>(g) >= groups;
      f.marks.push_back(
          Mark{s.x[t], s.y[t], s.group.empty() ? 0 : (none ? kGrey : colour[static_cast<size_t>(g)]), ""});
    }
  }
  if (!s.group.empty()) {
    size_t others = 0;
    for (size_t g = 0; g < groups; ++g) {
      // The last colour means "other values" only when groups share it. With exactly kColours
      // groups it belongs to one group, which keeps its own entry.
      if (grouped && colour[g] == kColours - 1) {
        ++others;
        continue;
      }
      f.legend.push_back(LegendEntry{colour[g], s.legend[g]});
    }
    if (others > 0) {
      f.legend.push_back(LegendEntry{kColours - 1, "other values (" + std::to_string(others) + " categories)"});
    }
    // In a density such samples have no mark of their own, so the entry would explain nothing.
    if (!density &&
        std::any_of(s.group.begin(), s.group.end(), [&](int g) { return g < 0 || static_cast<size_t>(g) >= groups; })) {
      f.legend.push_back(LegendEntry{kGrey, "no category"});
    }
  }
  return f;
}

double biplot_factor(const SampleScores& s, const std::vector<ItemVector>& items) {
  double smax = 0.0, vmax = 0.0;
  for (double v : s.x) smax = std::max(smax, std::fabs(v));
  for (double v : s.y) smax = std::max(smax, std::fabs(v));
  for (const ItemVector& v : items) vmax = std::max({vmax, std::fabs(v.x), std::fabs(v.y)});
  // Without a finite, nonzero extent on both sides the ratio has no use, so the vectors keep their
  // length.
  if (smax == 0.0 || vmax == 0.0 || !std::isfinite(smax) || !std::isfinite(vmax)) return 1.0;
  // The extents are the largest single coordinates, not lengths: samples reaching 2.5 and vectors
  // reaching 0.5 give 4, which draws that vector coordinate at 2.0.
  return 0.8 * smax / vmax;
}

Figure biplot_figure(const Axes& ax, SampleScores s, const std::vector<ItemVector>& items) {
  Figure f = two_dimensional("Biplot of sample scores and item vectors", ax);
  const size_t n = std::min(s.x.size(), s.y.size());
  const bool density = as_density(s);
  // Needs the sample coordinates, so it is computed before sample_density takes them.
  const double k = biplot_factor(s, items);
  if (density) {
    f.density = sample_density(s, kGrey);
  } else {
    for (size_t t = 0; t < n; ++t) f.marks.push_back(Mark{s.x[t], s.y[t], kGrey, ""});
  }
  // One factor for both coordinates keeps each vector's direction and the proportions between
  // vectors.
  for (const ItemVector& v : items) f.arrows.push_back(Arrow{v.x * k, v.y * k, 1, v.name});
  char buf[80];
  std::snprintf(buf, sizeof buf, "item vectors x %.4g", k);
  if (!density) f.legend.push_back(LegendEntry{kGrey, "samples"});
  f.legend.push_back(LegendEntry{1, buf});
  return f;
}

Figure transformation_figure(const Transformation& t) {
  Figure f;
  f.title = "Transformation of " + t.item + (t.ordinal ? " (ordinal)" : " (nominal)");
  f.xlabel = "Category value";
  f.ylabel = "Quantification";
  f.equal = false;
  f.zero_lines = true;
  f.x_zero_line = false;
  const size_t n = std::min(t.values.size(), t.scores.size());
  std::vector<size_t> idx(n);
  std::iota(idx.begin(), idx.end(), size_t{0});
  std::stable_sort(idx.begin(), idx.end(), [&](size_t p, size_t q) { return t.values[p] < t.values[q]; });
  Polyline l;
  l.colour = 0;
  l.step = true;
  for (size_t i : idx) {
    // `i` is the position before sorting, which is also how labels, scores and intervals are
    // matched to values. A missing or empty label falls back to the number.
    const std::string label = i < t.labels.size() && !t.labels[i].empty() ? t.labels[i] : value_text(t.values[i]);
    f.marks.push_back(Mark{t.values[i], t.scores[i], 0, label});
    // Bars appear only when there is one interval for each category drawn; any other count leaves
    // them all out.
    if (t.intervals.size() == n) f.bars.push_back(Bar{t.values[i], t.intervals[i].lo, t.intervals[i].hi, 0});
    l.xs.push_back(t.values[i]);
    l.ys.push_back(t.scores[i]);
  }
  // The line is built in either case but kept only for an ordinal item; a nominal one shows its
  // marks alone.
  if (t.ordinal) f.lines.push_back(std::move(l));
  return f;
}

Figure scree_figure(const std::vector<double>& eigenvalues, int chosen, const std::vector<Interval>& intervals,
                    const std::vector<double>& permuted) {
  Figure f;
  f.title = "Eigenvalues of the correlation matrix";
  f.xlabel = "Number";
  f.ylabel = "Eigenvalue";
  f.equal = false;
  f.zero_lines = true;
  f.x_zero_line = false;
  f.integer_x = true;
  f.y_from_zero = true;
  Polyline l;
  l.colour = 0;
  for (size_t k = 0; k < eigenvalues.size(); ++k) {
    const double x = static_cast<double>(k + 1);
    f.marks.push_back(Mark{x, eigenvalues[k], 0, ""});
    if (intervals.size() == eigenvalues.size()) f.bars.push_back(Bar{x, intervals[k].lo, intervals[k].hi, 0});
    l.xs.push_back(x);
    l.ys.push_back(eigenvalues[k]);
  }
  f.lines.push_back(std::move(l));
  // The level an eigenvalue must pass to stand out from independent items.
  if (permuted.size() == eigenvalues.size() && !permuted.empty()) {
    // The percentiles share the x positions of the eigenvalues, and colour 1 ties their marks,
    // line and legend entry together. The legend is filled only here, so a plot with one line has
    // none.
    Polyline q;
    q.colour = 1;
    for (size_t k = 0; k < permuted.size(); ++k) {
      const double x = static_cast<double>(k + 1);
      f.marks.push_back(Mark{x, permuted[k], 1, ""});
      q.xs.push_back(x);
      q.ys.push_back(permuted[k]);
    }
    f.lines.push_back(std::move(q));
    f.legend.push_back(LegendEntry{0, "eigenvalues"});
    f.legend.push_back(LegendEntry{1, "permutation 95th percentile"});
  }
  // Uses the same count from 1 as the marks, so a chosen dimension of 2 stands at the second
  // eigenvalue.
  f.marker_x = static_cast<double>(chosen);
  f.marker_text = "chosen dimension " + std::to_string(chosen);
  return f;
}

}  // namespace graphics

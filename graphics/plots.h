// The six vector plots of the report program, built as figures from plain
// values that the driver has taken from the store: category quantifications,
// item vectors, sample scores, the biplot, the transformation plot of one
// item and the scree plot of the eigenvalues.
#pragma once

#include <string>
#include <vector>

#include "graphics/figure.h"

namespace graphics {

// The two dimensions of a plot and their eigenvalues.
struct Axes {
  int a = 1;
  int b = 2;
  double eva = 0.0;
  double evb = 0.0;
};

// "Dimension 1 (eigenvalue 2.345)".
std::string axis_title(int dim, double eigenvalue);

// A number as the listings would show a category value: no trailing zeros
// ("3", "2.5", "-1").
std::string value_text(double v);

// One category in listing order: its item, its value, the text that labels
// it ("name: label" or "name: value") and its two coordinates.
struct CategoryPoint {
  int item = 0;
  double value = 0.0;
  std::string text;
  double x = 0.0;
  double y = 0.0;
};

// GCAT: one mark per category, coloured by item; the categories of every
// ordinal item are joined in the order of their values.
Figure category_figure(const Axes& ax, const std::vector<CategoryPoint>& cats, const std::vector<bool>& ordinal);

struct ItemVector {
  std::string name;
  double x = 0.0;
  double y = 0.0;
};

// GITM: every item as a vector from the origin, labelled by its name.
Figure item_figure(const Axes& ax, const std::vector<ItemVector>& items);

// Sample scores on two dimensions; group[t] is the category (0-based index
// into legend) of sample t, or -1 for a sample without one.
// GLOD: the loadings of every item on two dimensions as vectors from the
// origin in the unit circle, which is drawn; a loading is the correlation of
// the item with the component, so every vector ends inside the circle.
Figure loading_figure(const Axes& ax, const std::vector<ItemVector>& items);

// The number of points of the drawn unit circle (closed: the last equals the first).
inline constexpr int kCirclePoints = 121;

struct SampleScores {
  std::vector<double> x;
  std::vector<double> y;
  std::vector<int> group;           // empty: one colour
  std::vector<std::string> legend;  // the texts of the groups
  std::string item;                 // the item that colours the points
  std::vector<float> weight;        // the case weights; empty: each sample weighs 1
};

// GSCR: one mark per sample; with groups, coloured by group with a legend.
// The palette tells kColours groups apart: with more groups, the
// kColours - 1 with the most samples keep a colour each (ties: the earlier
// group) and the rest share the last one, named in the legend as "other
// values (k categories)".
// Above kDensityThreshold samples the samples are drawn as a density
// (weighted by the case weights when there are any) with its scale; with
// groups the density is grey and each group with weight shows its centroid
// (the weighted mean of its samples), a mark labelled by the group's text,
// and its spread, an ellipse of one weighted standard deviation across and
// up around it, both in the group's colour.
Figure sample_figure(const Axes& ax, SampleScores s);

// The factor by which the biplot stretches the item vectors: the largest
// sample coordinate over the largest vector coordinate, times 0.8, so that
// the longest vector reaches most of the way to the outermost sample (1 when
// either is all zero).
double biplot_factor(const SampleScores& s, const std::vector<ItemVector>& items);

// GBIP: the samples as grey marks and the items as vectors stretched by the
// biplot factor (told in the legend). (The scores are taken by value: a
// density keeps the samples' coordinates, moved in where the caller can.) Above kDensityThreshold samples the
// samples are a grey density with its scale.
Figure biplot_figure(const Axes& ax, SampleScores s, const std::vector<ItemVector>& items);

// A 95% interval of an estimate (from the bootstrap).
struct Interval {
  double lo = 0.0;
  double hi = 0.0;
};

// GTRN: the quantification of every category of one item against the
// category's value (ascending values); a step line for an ordinal item.
struct Transformation {
  std::string item;
  bool ordinal = false;
  std::vector<double> values;
  std::vector<double> scores;
  std::vector<std::string> labels;  // may be empty strings
  // Empty, or one interval of the score per category: a bar at each.
  std::vector<Interval> intervals;
};
Figure transformation_figure(const Transformation& t);

// GEIV: eigenvalues against their number; the chosen dimension marked.
// With one interval per eigenvalue, a bar at each (other counts: none).
// With one permutation 95th percentile per eigenvalue, a second line through
// them and a legend telling the two apart (other counts: none).
Figure scree_figure(const std::vector<double>& eigenvalues, int chosen,
                    const std::vector<Interval>& intervals = {}, const std::vector<double>& permuted = {});

}  // namespace graphics

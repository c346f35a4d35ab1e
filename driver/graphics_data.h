// What the picture, report and CSV commands take from the store: item names
// and category labels (when the result file has them), the item table, and
// the plain values of every plot. A function that cannot serve reports why
// on the run log, records the command as failed, and gives nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "driver/commands.h"
#include "graphics/figure.h"
#include "graphics/html.h"
#include "graphics/plots.h"

namespace driver {

// Item names (INAME) and category labels (CLAB). Without INAME an item is
// named "ITEMj"; without CLAB every label is empty. Objects whose size does
// not match NITEM or NCAT are ignored.
struct Names {
  std::vector<std::string> item;   // item j at j - 1
  std::vector<std::string> label;  // category k at k - 1, "" where none
  std::string item_name(int32_t j) const;
  // The label of category k, or its value when it has none.
  std::string category_text(int32_t k, float value) const;
};
Names read_names(int32_t nitem, int32_t ncat);

// The level, last category, value and score of every item and category,
// checked against NITEM and NCAT.
struct ItemTable {
  store::IntView levels;
  store::IntView last;
  store::RealView values;
  store::RealView scores;
  Names names;
};
std::optional<ItemTable> item_table(RunState& st);

// The categories of a categorical item in ascending value order; an item
// outside 1..NITEM or a numerical one is refused.
std::optional<std::vector<int32_t>> item_categories(RunState& st, const ItemTable& t, int32_t item);

// The category of `item` of every sample, read again from the raw data file
// the held sample scores were made from: the index into `cats` (the item's
// categories in ascending value order), -1 for a value that is no category.
// False, with the record number in `bad` (0: the file), when it cannot be read.
bool sample_categories(RunState& st, const ItemTable& t, int32_t item, const std::vector<int32_t>& cats,
                       std::vector<int>& group, int32_t& bad);

// The values of the given items of every sample, one vector per item, read
// again in one pass as sample_categories reads them. False, with the record
// number in `bad` (0: the file), when they cannot be read.
bool sample_values(RunState& st, std::span<const int32_t> items, std::vector<std::vector<float>>& values,
                   int32_t& bad);

// The index of each value among the item's categories `cats` (ascending
// values), -1 for a value that is no category.
void categories_of(const ItemTable& t, const std::vector<int32_t>& cats, const std::vector<float>& values,
                   std::vector<int>& group);

// The weight item whose values weigh a density picture: the result file's
// weight item when there are more than graphics::kDensityThreshold
// samples; 0 (none) otherwise.
int32_t density_weight_item(RunState& st);

// The case weights from the weight item's values: a value not above 0 (or
// not finite) weighs 0.
std::vector<float> case_weights(std::vector<float> values);

// The case weights of the samples of a density picture (see
// density_weight_item), read again from the file; empty where there is no
// weight item or no density (each sample weighs 1). False, with the record
// number in `bad` (0: the file), when the values cannot be read.
bool sample_weights(RunState& st, std::vector<float>& weights, int32_t& bad);

// The loadings of the items of the analysis on dimensions a and b, as
// vectors labelled by the item names (LLOD's values).
std::optional<std::vector<graphics::ItemVector>> loading_vectors(RunState& st, const graphics::Axes& ax);

// The loadings and the variance accounted for as the HTML page shows them
// (LLOD's and LFIT's rows); nothing, after the report, when they cannot serve.
std::optional<graphics::ReportFit> report_fit(RunState& st);

// Dimensions a and b with their eigenvalues; an axis outside 1..dim is
// refused with the axis message.
std::optional<graphics::Axes> plot_axes(RunState& st, int32_t a, int32_t b);

std::optional<graphics::Figure> category_plot(RunState& st, const graphics::Axes& ax);
std::optional<std::vector<graphics::ItemVector>> item_vectors(RunState& st, const graphics::Axes& ax);
std::optional<graphics::SampleScores> sample_points(RunState& st, const graphics::Axes& ax, bool& abort);
std::optional<graphics::Figure> transformation_plot(RunState& st, int32_t item);
// Every eigenvalue of the correlation matrix, largest first.
std::optional<std::vector<double>> all_eigenvalues(RunState& st);

// The real array `name` when it holds exactly n elements; empty otherwise
// (absent, another type or another length), without any report.
store::RealView exact_reals(std::string_view name, int64_t n);

// The bootstrap intervals of n estimates: element i of the real arrays `lo`
// and `hi` (BELO/BEHI, BSLO/BSHI). Empty, without any report, when either
// object is absent, no real array or not exactly n long.
std::vector<graphics::Interval> bootstrap_intervals(std::string_view lo, std::string_view hi, int64_t n);

// The permutation test's 95th percentiles of the n eigenvalues (PEVQ), for
// the scree plot. Empty, without any report, when the object is absent, no
// real array of exactly n, or holds a value that is no number.
std::vector<double> permutation_percentiles(int64_t n);

// Writes the bytes to the named file; a file that cannot be opened takes the
// open failure path (its message, then abort).
Outcome write_file(RunState& st, const std::string& name, std::string_view bytes);

}  // namespace driver

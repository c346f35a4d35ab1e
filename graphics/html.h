// The browsable report: one self-contained HTML5 page (inline SVG plots, no
// scripts, no external fonts or style sheets) with the summary of a result
// file, the item table, the eigenvalues, the item scores, the category
// quantifications and the plots.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace graphics {

struct ReportCategory {
  std::string value;
  std::string label;
  double frequency = 0.0;
  double score = 0.0;
};

struct ReportItem {
  int number = 0;
  std::string name;
  std::string level;  // nominal, ordinal, numeric, undefined
  long missing = 0;
  std::vector<ReportCategory> categories;
  std::string question{};  // the question text a data file gave, or none
};

struct ReportCategoryRow {
  int item = 0;
  std::string name;
  std::string value;
  std::string label;
  std::vector<double> coordinates;
};

struct ReportPlot {
  std::string caption;
  std::string svg;  // an inline SVG fragment
};

// One estimate with its bootstrap standard error and 95% interval; `row`
// is the eigenvalue's number or the loading's variable, `dim` the loading's
// dimension.
struct ReportEstimate {
  int row = 0;
  int dim = 0;
  double estimate = 0.0;
  double se = 0.0;
  double lo = 0.0;
  double hi = 0.0;
};

struct ReportBootstrap {
  long resamples = 0;  // asked for
  long failed = 0;     // of those, the ones that gave no solution
  std::vector<ReportEstimate> eigenvalues;  // empty: no table
  std::vector<ReportEstimate> loadings;     // empty: no table
  std::vector<std::string> notes;           // paragraphs after the counts
};

// The permutation test: per dimension the observed eigenvalue, its p-value
// and the 95th percentile of the permuted eigenvalues; per variable its
// items, its variance accounted for over the first `nr` dimensions and its
// p-value (no percentile: NaN). A NaN is a figure no permuted data set
// produced.
struct ReportPermutationRow {
  int number = 0;
  std::string items;  // a variable's item names; empty for a dimension
  double observed = 0.0;
  double p = 0.0;
  double q95 = 0.0;
  long analysed = 0;  // the permuted data sets its test analysed
};

struct ReportPermutation {
  long permutations = 0;  // permuted data sets a test
  long seed = 0;
  int nr = 0;
  std::vector<ReportPermutationRow> eigenvalues;
  std::vector<ReportPermutationRow> variables;
};

// One row of the loadings or fit table: the item's number and name (a
// summary row has number 0 and its text as the name), and one value per
// column, nothing where none was computed.
struct ReportFitRow {
  int number = 0;
  std::string name;
  bool supplementary = false;
  std::vector<std::optional<double>> values;
};

// The loadings (a value above 0.4 in absolute value marked) and the
// variance accounted for with the communalities (the last column, Total)
// and the summary rows.
struct ReportFit {
  std::vector<ReportFitRow> loadings;
  std::vector<ReportFitRow> fit;
  // A rotated solution: paragraphs under each heading, and for an oblique
  // rotation the structure (marked as the loadings) and the correlations of
  // the dimensions; empty: nothing shown.
  std::vector<std::string> loading_notes;
  std::vector<std::string> fit_notes;
  std::vector<ReportFitRow> structure;
  std::vector<ReportFitRow> correlations;
};

struct Report {
  std::string title;
  std::vector<std::pair<std::string, std::string>> summary;  // label, value
  std::vector<ReportItem> items;
  std::vector<double> eigenvalues;  // the dimensions shown
  double ratio = 0.0;               // contribution ratio
  std::vector<std::vector<double>> item_scores;  // one row per item
  std::vector<ReportCategoryRow> categories;     // in listing order
  std::optional<ReportBootstrap> bootstrap;      // none: no section
  std::optional<ReportPermutation> permutation;  // none: no section
  std::optional<ReportFit> fit;                  // none: no section
  std::vector<ReportPlot> plots;
  std::vector<std::string> notes;
};

// Text with &, <, >, " and ' written as character references.
std::string html_escape(std::string_view text);

// The whole page.
std::string html_page(const Report& r);

}  // namespace graphics

// The browsable report: one self-contained HTML5 page (inline SVG plots, no
// scripts, no external fonts or style sheets) with the summary of a result
// file, the item table, the eigenvalues, the item scores, the category
// quantifications and the plots.
#pragma once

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

struct Report {
  std::string title;
  std::vector<std::pair<std::string, std::string>> summary;  // label, value
  std::vector<ReportItem> items;
  std::vector<double> eigenvalues;  // the dimensions shown
  double ratio = 0.0;               // contribution ratio
  std::vector<std::vector<double>> item_scores;  // one row per item
  std::vector<ReportCategoryRow> categories;     // in listing order
  std::vector<ReportPlot> plots;
  std::vector<std::string> notes;
};

// Text with &, <, >, " and ' written as character references.
std::string html_escape(std::string_view text);

// The whole page.
std::string html_page(const Report& r);

}  // namespace graphics

// Writes the report page: valid HTML5, readable from a phone to a desktop
// (tables scroll sideways inside their own box, plots scale to the width).
#include <cmath>
#include <cstdio>

#include "graphics/html.h"

namespace graphics {

// Builds the report page as one string, appended from top to bottom in the order a browser shows
// it. html_page walks a Report and gives each block of data its own section with a table or
// figures; the fit, bootstrap and permutation sections appear only when their optional holds a
// value. Text from the Report passes through html_escape before it joins the markup, and numbers
// through fixed, whole or std::to_string, while a plot's SVG goes in as it stands. The number of
// eigenvalues sets the dimension headings that the score, fit and category tables share, so their
// rows must hold matching numbers of values.
std::string html_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // One pass over the input, so the ampersand of a reference just written is not escaped again.
  // Bytes outside the five cases are copied singly, which leaves multi-byte UTF-8 characters
  // intact for the charset the page declares.
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

namespace {

// A value with `digits` decimals; a value that rounds to zero is shown
// without a sign, and a figure that was never computed (NaN) as "n/a".
std::string fixed(double v, int digits = 5) {
  // Tested before printing, since the C library would write its own spelling of NaN, possibly with
  // a sign.
  if (std::isnan(v)) return "n/a";
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.*f", digits, v);
  std::string s = buf;
  // With 5 digits, -0.000001 prints as "-0.00000"; nothing but zeros and the point follows the
  // sign, so the sign goes. -0.00001 keeps its sign because of the 1, and "-inf" because of its
  // letters.
  if (s.size() > 1 && s[0] == '-' && s.find_first_not_of("0.", 1) == std::string::npos) s.erase(0, 1);
  return s;
}

// Rounds to an integer without a decimal point; 11.7 gives "12". Used for category frequencies,
// which are stored as doubles.
std::string whole(double v) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.0f", v);
  return buf;
}

// The class names here must match those html_page writes: "t" aligns text to the left against the
// right-aligned default for numbers, and "cats" keeps the long category column from being
// squeezed. Digits of equal width let the decimals of a column line up.
constexpr const char* kStyle = R"(
body{font-family:system-ui,sans-serif;margin:0 auto;max-width:60rem;padding:0 1rem;line-height:1.4;color:#111}
h1{font-size:1.5rem}h2{font-size:1.2rem;border-bottom:1px solid #ccc;margin-top:2rem}
.scroll{overflow-x:auto}
table{border-collapse:collapse;margin:0.5rem 0;font-variant-numeric:tabular-nums}
th,td{border:1px solid #ccc;padding:0.2rem 0.5rem;text-align:right}
th{background:#f3f3f3}td.t,th.t{text-align:left}td.cats{min-width:16rem}
figure{margin:1rem 0}figure svg{width:100%;height:auto;max-width:800px;display:block}
figcaption{font-size:0.9rem;color:#444}
)";

}  // namespace

std::string html_page(const Report& r) {
  std::string h;
  h += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  h += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  // The two arms of the conditional meet in a temporary std::string, which lives until the end of
  // the whole statement, so the view html_escape receives stays valid.
  h += "<title>" + html_escape(r.title.empty() ? "TAVEX3 report" : r.title) + "</title>\n";
  h += "<style>" + std::string(kStyle) + "</style>\n</head>\n<body>\n";
  h += "<h1>" + html_escape(r.title.empty() ? "TAVEX3 report" : r.title) + "</h1>\n";

  h += "<section id=\"summary\">\n<h2>Summary</h2>\n<div class=\"scroll\"><table>\n";
  for (const auto& [label, value] : r.summary) {
    h += "<tr><th class=\"t\">" + html_escape(label) + "</th><td class=\"t\">" + html_escape(value) + "</td></tr>\n";
  }
  h += "</table></div>\n";
  for (const std::string& n : r.notes) h += "<p>" + html_escape(n) + "</p>\n";
  h += "</section>\n";

  h += "<section id=\"items\">\n<h2>Items</h2>\n<div class=\"scroll\"><table>\n";
  h += "<tr><th>No.</th><th class=\"t\">Name</th><th class=\"t\">Level</th><th>Missing</th>"
       "<th class=\"t\">Categories (value: label, frequency)</th></tr>\n";
  for (const ReportItem& it : r.items) {
    // The question stands on a second line of the name cell and brings its line break with it, so
    // an item without one leaves no blank line.
    h += "<tr><td>" + std::to_string(it.number) + "</td><td class=\"t\">" + html_escape(it.name) +
         (it.question.empty() ? std::string() : "<br>" + html_escape(it.question)) + "</td><td class=\"t\">" + html_escape(it.level) + "</td><td>" + std::to_string(it.missing) +
         "</td><td class=\"t cats\">";
    // The separator is written before each category except the first, so none trails at the end. A
    // value 1 labelled "yes" and an unlabelled value 2 read "1: yes (12); 2 (5)".
    bool first = true;
    for (const ReportCategory& c : it.categories) {
      if (!first) h += "; ";
      first = false;
      h += html_escape(c.value);
      if (!c.label.empty()) h += ": " + html_escape(c.label);
      h += " (" + whole(c.frequency) + ")";
    }
    h += "</td></tr>\n";
  }
  h += "</table></div>\n</section>\n";

  h += "<section id=\"eigenvalues\">\n<h2>Eigenvalues</h2>\n<p>Contribution ratio: " + fixed(r.ratio) +
       "</p>\n<div class=\"scroll\"><table>\n<tr><th>Dimension</th><th>Eigenvalue</th></tr>\n";
  for (size_t k = 0; k < r.eigenvalues.size(); ++k) {
    h += "<tr><td>" + std::to_string(k + 1) + "</td><td>" + fixed(r.eigenvalues[k]) + "</td></tr>\n";
  }
  h += "</table></div>\n</section>\n";

  // Fixes the number of "Dim" headings. The rows below write as many cells as their own vectors
  // hold, so those vectors need this length to stand under the right headings.
  const size_t dims = r.eigenvalues.size();
  const auto dim_heads = [&] {
    std::string s;
    for (size_t d = 1; d <= dims; ++d) s += "<th>Dim " + std::to_string(d) + "</th>";
    return s;
  };
  h += "<section id=\"item-scores\">\n<h2>Item scores</h2>\n<div class=\"scroll\"><table>\n"
       "<tr><th>No.</th><th class=\"t\">Name</th>" + dim_heads() + "</tr>\n";
  for (size_t j = 0; j < r.item_scores.size(); ++j) {
    // Scores and items are paired by position, not by ReportItem::number; a score row beyond the
    // last item gets an empty name.
    const std::string name = j < r.items.size() ? r.items[j].name : std::string();
    h += "<tr><td>" + std::to_string(j + 1) + "</td><td class=\"t\">" + html_escape(name) + "</td>";
    for (double v : r.item_scores[j]) h += "<td>" + fixed(v) + "</td>";
    h += "</tr>\n";
  }
  h += "</table></div>\n</section>\n";

  if (r.fit) {
    // An absent value is an empty cell; a loading above 0.4 in absolute
    // value is set in bold.
    const auto table = [&](const std::vector<ReportFitRow>& rows, bool mark, bool total) {
      // With `total` there is one more heading after the dimensions, so each row then needs dims +
      // 1 values, the total last.
      h += "<div class=\"scroll\"><table>\n<tr><th>No.</th><th class=\"t\">Name</th>" + dim_heads() +
           (total ? "<th>Total</th>" : "") + "</tr>\n";
      for (const ReportFitRow& row : rows) {
        // A summary row has number 0 and shows an empty cell in place of it.
        h += "<tr><td>" + (row.number > 0 ? std::to_string(row.number) : std::string()) + "</td><td class=\"t\">" +
             html_escape(row.name) + (row.supplementary ? " (supplementary)" : "") + "</td>";
        for (const auto& v : row.values) {
          // The empty cell is still written, so that the values after it keep their columns. This
          // test also has to come before the value is read.
          if (!v) {
            h += "<td></td>";
          } else if (mark && std::fabs(*v) > 0.4) {
            // The unrounded value decides: -0.52 is bold, exactly 0.4 is not, and 0.400001 is bold
            // although it prints as 0.40000. NaN fails the comparison and falls to the plain cell
            // as "n/a".
            h += "<td><strong>" + fixed(*v) + "</strong></td>";
          } else {
            h += "<td>" + fixed(*v) + "</td>";
          }
        }
        h += "</tr>\n";
      }
      h += "</table></div>\n";
    };
    h += "<section id=\"loadings\">\n<h2>Component loadings</h2>\n<p>Loadings above 0.4 in absolute value are set "
         "in bold. Supplementary items stay outside every sum.</p>\n";
    for (const std::string& n : r.fit->loading_notes) h += "<p>" + html_escape(n) + "</p>\n";
    table(r.fit->loadings, true, false);
    if (!r.fit->structure.empty()) {
      h += "<h3>Structure: correlations with the rotated dimensions</h3>\n";
      table(r.fit->structure, true, false);
    }
    if (!r.fit->correlations.empty()) {
      h += "<h3>Correlations of the rotated dimensions</h3>\n";
      table(r.fit->correlations, false, false);
    }
    // Closes the loadings section and opens the next, so both are present whenever r.fit is set,
    // even if their tables have no rows.
    h += "</section>\n<section id=\"fit\">\n<h2>Variance accounted for</h2>\n";
    for (const std::string& n : r.fit->fit_notes) h += "<p>" + html_escape(n) + "</p>\n";
    table(r.fit->fit, false, true);
    h += "</section>\n";
  }

  h += "<section id=\"categories\">\n<h2>Category quantifications</h2>\n<div class=\"scroll\"><table>\n"
       "<tr><th>No.</th><th class=\"t\">Item</th><th>Value</th><th class=\"t\">Label</th>" + dim_heads() + "</tr>\n";
  for (size_t i = 0; i < r.categories.size(); ++i) {
    const ReportCategoryRow& c = r.categories[i];
    h += "<tr><td>" + std::to_string(i + 1) + "</td><td class=\"t\">" + html_escape(c.name) + "</td><td>" +
         html_escape(c.value) + "</td><td class=\"t\">" + html_escape(c.label) + "</td>";
    for (double v : c.coordinates) h += "<td>" + fixed(v) + "</td>";
    h += "</tr>\n";
  }
  h += "</table></div>\n</section>\n";

  if (r.bootstrap) {
    const ReportBootstrap& b = *r.bootstrap;
    // Appends straight to the page, so the caller must have opened the table. `loading` adds the
    // dimension cell and has to agree with the "Dim" heading of that table.
    const auto row = [&](const ReportEstimate& e, bool loading) {
      h += "<tr><td>" + std::to_string(e.row) + "</td>";
      if (loading) h += "<td>" + std::to_string(e.dim) + "</td>";
      h += "<td>" + fixed(e.estimate) + "</td><td>" + fixed(e.se) + "</td><td>" + fixed(e.lo) + "</td><td>" +
           fixed(e.hi) + "</td></tr>\n";
    };
    // Only the tail of a heading row: each table opens the row and writes its own leading headings
    // first.
    const char* stats = "<th>Estimate</th><th>Std. error</th><th>2.5%</th><th>97.5%</th></tr>\n";
    const long done = b.resamples - b.failed;
    h += "<section id=\"bootstrap\">\n<h2>Bootstrap</h2>\n<p>Resamples: " + std::to_string(b.resamples) + " (" +
         std::to_string(b.failed) + " failed); the figures rest on " + std::to_string(done) +
         ". The standard error and the 95% percentile interval stand beside each estimate; the scree and "
         "transformation plots draw the intervals as bars. n/a marks a figure that no resample produced.</p>\n";
    for (const std::string& n : b.notes) h += "<p>" + html_escape(n) + "</p>\n";
    // Counts the resamples that succeeded, not those asked for: 105 asked with 10 failed leave 95,
    // and the warning appears.
    if (done < 100)
      h += "<p>Fewer than 100 resamples: the intervals are rough; give BOOTSTRAP 1000 or more for figures to "
           "publish.</p>\n";
    if (!b.eigenvalues.empty()) {
      h += "<h3>Eigenvalues</h3>\n<div class=\"scroll\"><table>\n<tr><th>No.</th>" + std::string(stats);
      for (const ReportEstimate& e : b.eigenvalues) row(e, false);
      h += "</table></div>\n";
    }
    if (!b.loadings.empty()) {
      h += "<h3>Loadings</h3>\n<div class=\"scroll\"><table>\n<tr><th>Variable</th><th>Dim</th>" +
           std::string(stats);
      for (const ReportEstimate& e : b.loadings) row(e, true);
      h += "</table></div>\n";
    }
    h += "</section>\n";
  }

  if (r.permutation) {
    const ReportPermutation& p = *r.permutation;
    // This text does not pass through html_escape, so the less-than sign in it is already written
    // as a character reference.
    h += "<section id=\"permutation\">\n<h2>Permutation test</h2>\n<p>" + std::to_string(p.permutations) +
         " permuted data sets a test (seed " + std::to_string(p.seed) +
         "). An eigenvalue is compared with those of data sets in which every item's values were permuted "
         "independently, a variable's variance accounted for (dimensions 1 to " + std::to_string(p.nr) +
         ") with that of data sets in which only its own items were permuted. p-value = (1 + permuted values at "
         "least the observed) / (1 + data sets analysed); a dimension whose eigenvalue lies above the permuted "
         "95th percentile (p &lt;= 0.05) stands out from independent items. n/a marks a figure that no permuted "
         "data set produced.</p>\n";
    h += "<h3>Eigenvalues</h3>\n<div class=\"scroll\"><table>\n<tr><th>No.</th><th>Eigenvalue</th><th>p-value</th>"
         "<th>Permuted 95%</th><th>Analysed</th></tr>\n";
    for (const ReportPermutationRow& e : p.eigenvalues)
      h += "<tr><td>" + std::to_string(e.number) + "</td><td>" + fixed(e.observed) + "</td><td>" + fixed(e.p) +
           "</td><td>" + fixed(e.q95) + "</td><td>" + std::to_string(e.analysed) + "</td></tr>\n";
    h += "</table></div>\n<h3>Variables</h3>\n<div class=\"scroll\"><table>\n<tr><th>Variable</th>"
         "<th class=\"t\">Items</th><th>Accounted for</th><th>p-value</th><th>Analysed</th></tr>\n";
    // Variables have no percentile, so this table leaves out q95 and shows the item names instead.
    for (const ReportPermutationRow& v : p.variables)
      h += "<tr><td>" + std::to_string(v.number) + "</td><td class=\"t\">" + html_escape(v.items) + "</td><td>" +
           fixed(v.observed) + "</td><td>" + fixed(v.p) + "</td><td>" + std::to_string(v.analysed) + "</td></tr>\n";
    h += "</table></div>\n</section>\n";
  }

  h += "<section id=\"plots\">\n<h2>Plots</h2>\n";
  for (const ReportPlot& p : r.plots) {
    // The SVG is markup and would show as source text if escaped, so the fragment must be well
    // formed by itself. The caption is plain text and is escaped.
    h += "<figure>\n" + p.svg + "\n<figcaption>" + html_escape(p.caption) + "</figcaption>\n</figure>\n";
  }
  h += "</section>\n</body>\n</html>\n";
  return h;
}

}  // namespace graphics

// The geometry of the vector plots (ticks, ranges, the fit of data into the
// plot area, label placement), the three picture formats, and the HTML and
// CSV text helpers.
#include <cairo.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "driver/csv.h"
#include "graphics/figure.h"
#include "graphics/html.h"
#include "graphics/plots.h"
#include "tests/graphics/label_geometry.h"

namespace {

using graphics::Box;
using graphics::Range;

TEST(Format, ChosenByTheExtensionInAnyCase) {
  struct Case {
    const char* name;
    std::optional<graphics::Format> want;
  };
  const Case cases[] = {
      {"a.svg", graphics::Format::Svg}, {"dir/b.PDF", graphics::Format::Pdf}, {"c.Png", graphics::Format::Png},
      {"d.txt", std::nullopt},          {"svg", std::nullopt},                 {"e.svg.gz", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(graphics::format_of(c.name), c.want) << c.name;
}

TEST(Ticks, RoundStepsCoverTheRange) {
  struct Case {
    Range r;
    int target;
    std::vector<double> want;
  };
  // span / target, rounded up to 1, 2 or 5 times a power of ten.
  const Case cases[] = {
      {{0.0, 1.0}, 5, {0.0, 0.2, 0.4, 0.6, 0.8, 1.0}},
      {{-2.3, 4.1}, 6, {-2.0, 0.0, 2.0, 4.0}},  // 6.4 / 6 = 1.07 -> 2
      {{-0.35, 0.35}, 6, {-0.2, 0.0, 0.2}},    // 0.7 / 6 = 0.117 -> 0.2
      {{1.0, 1.0}, 5, {}},
  };
  for (const Case& c : cases) {
    const std::vector<double> got = graphics::ticks(c.r, c.target);
    ASSERT_EQ(got.size(), c.want.size()) << c.r.lo << ".." << c.r.hi;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.want[i], 1e-12);
    for (double v : got) EXPECT_FALSE(std::signbit(v) && v == 0.0) << "negative zero";
  }
}

TEST(NiceRange, WidensToWholeSteps) {
  struct Case {
    Range r;
    Range want;
  };
  const Case cases[] = {
      {{-2.3, 4.1}, {-4.0, 6.0}},
      {{-1.08, 1.08}, {-1.5, 1.5}},  // 2.16 / 6 = 0.36 -> 0.5
      {{0.0, 0.0}, {-1.0, 1.0}},     // a single value at 0
      {{3.0, 3.0}, {1.5, 4.5}},      // a single value elsewhere: half its size each way
  };
  for (const Case& c : cases) {
    const Range got = graphics::nice_range(c.r, 6);
    EXPECT_DOUBLE_EQ(got.lo, c.want.lo);
    EXPECT_DOUBLE_EQ(got.hi, c.want.hi);
  }
}

TEST(Fit, EqualScalingGivesTheLongerSideMoreRange) {
  // Box 400 by 200, data 0..2 both ways: 100 page units per data unit; the
  // width holds 4 data units, centred on 1.
  const graphics::Transform t = graphics::fit({0.0, 2.0}, {0.0, 2.0}, Box{10.0, 20.0, 400.0, 200.0}, true);
  EXPECT_DOUBLE_EQ(t.x.lo, -1.0);
  EXPECT_DOUBLE_EQ(t.x.hi, 3.0);
  EXPECT_DOUBLE_EQ(t.y.lo, 0.0);
  EXPECT_DOUBLE_EQ(t.y.hi, 2.0);
  EXPECT_DOUBLE_EQ(t.page_x(0.0), 110.0);
  EXPECT_DOUBLE_EQ(t.page_x(2.0), 310.0);
  EXPECT_DOUBLE_EQ(t.page_y(0.0), 220.0);
  EXPECT_DOUBLE_EQ(t.page_y(2.0), 20.0);
  // Without equal scaling each axis fills its side.
  const graphics::Transform u = graphics::fit({0.0, 2.0}, {0.0, 2.0}, Box{10.0, 20.0, 400.0, 200.0}, false);
  EXPECT_DOUBLE_EQ(u.page_x(2.0), 410.0);
  EXPECT_DOUBLE_EQ(u.page_y(1.0), 120.0);
}

graphics::TextSize fixed_size(const std::string& text, double, void*) {
  return {6.0 * static_cast<double>(text.size()), 12.0};
}

TEST(Plan, PointsLandWhereTheirScoresSayUnderEqualScales) {
  // Marks at (1, 1), (-1, -1), (0.5, -0.25). Data range -1..1 padded by 4 %
  // gives 1.08, widened to -1.5..1.5 (step 0.5) both ways. The plot area is
  // 78..776 across and 56..578 down (698 by 522): 174 units per data unit,
  // so across 698 / 174 data units are shown, centred on 0 (x = 427).
  graphics::Figure f;
  f.equal = true;
  f.marks = {{1.0, 1.0, 0, ""}, {-1.0, -1.0, 0, ""}, {0.5, -0.25, 0, ""}};
  const graphics::Plan p = graphics::plan(f, fixed_size, nullptr);
  struct Case {
    double x, y, px, py;
  };
  const Case cases[] = {{1.0, 1.0, 601.0, 143.0}, {-1.0, -1.0, 253.0, 491.0}, {0.5, -0.25, 514.0, 360.5},
                        {0.0, 0.0, 427.0, 317.0}};
  for (const Case& c : cases) {
    EXPECT_NEAR(p.t.page_x(c.x), c.px, 1e-9);
    EXPECT_NEAR(p.t.page_y(c.y), c.py, 1e-9);
  }
}

// The first point of every filled circle path of an SVG document (the
// circle starts at its rightmost point, radius to the right of the centre).
std::vector<std::pair<double, double>> circle_starts(const std::string& svg) {
  std::vector<std::pair<double, double>> out;
  const std::regex path(R"re(<path style="[^"]*stroke:none;[^"]*" d="M ([-0-9.]+) ([-0-9.]+) C )re");
  const size_t defs_end = svg.find("</defs>");
  const std::string body = defs_end == std::string::npos ? svg : svg.substr(defs_end);
  for (auto it = std::sregex_iterator(body.begin(), body.end(), path); it != std::sregex_iterator(); ++it) {
    out.emplace_back(std::stod((*it)[1]), std::stod((*it)[2]));
  }
  return out;
}

TEST(Render, SvgMarksSitAtTheirPlannedPositions) {
  graphics::Figure f;
  f.title = "Three points";
  f.equal = true;
  f.marks = {{1.0, 1.0, 0, "a"}, {-1.0, -1.0, 1, "b"}, {0.5, -0.25, 2, "c"}};
  std::string svg, reason;
  ASSERT_TRUE(graphics::render(f, graphics::Format::Svg, svg, reason)) << reason;
  const auto starts = circle_starts(svg);
  ASSERT_EQ(starts.size(), 3u);
  const std::pair<double, double> want[] = {{601.0, 143.0}, {253.0, 491.0}, {514.0, 360.5}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(starts[i].first, want[i].first + graphics::kMarkRadius, 0.01);
    EXPECT_NEAR(starts[i].second, want[i].second, 0.01);
  }
}

cairo_status_t read_string(void* closure, unsigned char* data, unsigned int length) {
  auto* s = static_cast<std::pair<const std::string*, size_t>*>(closure);
  if (s->second + length > s->first->size()) return CAIRO_STATUS_READ_ERROR;
  std::copy_n(s->first->data() + s->second, length, data);
  s->second += length;
  return CAIRO_STATUS_SUCCESS;
}

TEST(Render, EveryFormatGivesAFileItsReaderAccepts) {
  graphics::Figure f = graphics::scree_figure({2.5, 1.25, 0.75, 0.5}, 2);
  std::string png, pdf, svg, reason;
  ASSERT_TRUE(graphics::render(f, graphics::Format::Png, png, reason)) << reason;
  ASSERT_TRUE(graphics::render(f, graphics::Format::Pdf, pdf, reason)) << reason;
  ASSERT_TRUE(graphics::render(f, graphics::Format::Svg, svg, reason)) << reason;

  std::pair<const std::string*, size_t> src{&png, 0};
  cairo_surface_t* img = cairo_image_surface_create_from_png_stream(read_string, &src);
  ASSERT_EQ(cairo_surface_status(img), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_width(img), static_cast<int>(graphics::kPageWidth));
  EXPECT_EQ(cairo_image_surface_get_height(img), static_cast<int>(graphics::kPageHeight));
  cairo_surface_destroy(img);

  EXPECT_EQ(pdf.rfind("%PDF-", 0), 0u);
  EXPECT_NE(pdf.find("%%EOF"), std::string::npos);
  const std::regex page(R"(/Type\s*/Page[^s])");
  EXPECT_EQ(std::distance(std::sregex_iterator(pdf.begin(), pdf.end(), page), std::sregex_iterator()), 1);

  EXPECT_NE(svg.find("<svg"), std::string::npos);
  EXPECT_EQ(circle_starts(svg).size(), 4u);
}

TEST(Render, InlineSvgPrefixesEveryIdAndReference) {
  graphics::Figure f = graphics::scree_figure({2.0, 1.0}, 1);
  f.title = "Ids";
  std::string inl, reason;
  ASSERT_TRUE(graphics::render_inline_svg(f, "p7-", inl, reason)) << reason;
  EXPECT_EQ(inl.rfind("<svg", 0), 0u) << "the XML declaration is dropped";
  const std::string root = inl.substr(0, inl.find('>'));
  EXPECT_NE(root.find("width=\"800\""), std::string::npos) << root;
  EXPECT_NE(root.find("height=\"640\""), std::string::npos) << root;
  const std::regex id(R"re(id="([^"]*)")re");
  const std::regex ref(R"re(href="#([^"]*)")re");
  int ids = 0, refs = 0;
  for (auto it = std::sregex_iterator(inl.begin(), inl.end(), id); it != std::sregex_iterator(); ++it, ++ids) {
    EXPECT_EQ((*it)[1].str().rfind("p7-", 0), 0u) << (*it)[1];
  }
  for (auto it = std::sregex_iterator(inl.begin(), inl.end(), ref); it != std::sregex_iterator(); ++it, ++refs) {
    EXPECT_EQ((*it)[1].str().rfind("p7-", 0), 0u) << (*it)[1];
  }
  EXPECT_GT(ids, 0);
  EXPECT_GT(refs, 0);
}

TEST(Labels, PlacedWithoutOverlapWhereRoomAllows) {
  // Five points in a tight cluster with labels of 60 by 12: the first place
  // (right) of most is taken, so they spread to the other sides.
  const std::vector<graphics::LabelRequest> req = {
      {200, 200, 60, 12}, {205, 203, 60, 12}, {198, 206, 60, 12}, {203, 196, 60, 12}, {201, 201, 60, 12},
  };
  std::vector<Box> marks;
  for (const auto& r : req) marks.push_back(Box{r.x - 4.5, r.y - 4.5, 9.0, 9.0});
  const Box area{0, 0, 400, 400};
  const auto placed = graphics::place_labels(req, area, marks);
  ASSERT_EQ(placed.size(), req.size());
  for (size_t i = 0; i < placed.size(); ++i) {
    EXPECT_FALSE(placed[i].clash) << i;
    const Box& b = placed[i].box;
    EXPECT_GE(b.left, area.left);
    EXPECT_LE(b.right(), area.right());
    for (const Box& m : marks) EXPECT_FALSE(graphics::overlaps(b, m)) << "label " << i << " on a mark";
    for (size_t j = 0; j < i; ++j) EXPECT_FALSE(graphics::overlaps(b, placed[j].box)) << i << " on " << j;
  }
}

TEST(Labels, NoRoomIsReportedAsAClash) {
  // A strip 20 high: three labels of 40 by 8 at its centre. The first goes
  // right, the second left; above and below leave the strip, so the third
  // has no free place.
  const std::vector<graphics::LabelRequest> req = {{50, 10, 40, 8}, {50, 10, 40, 8}, {50, 10, 40, 8}};
  const auto placed = graphics::place_labels(req, Box{0, 0, 100, 20}, {});
  ASSERT_EQ(placed.size(), 3u);
  EXPECT_FALSE(placed[0].clash);
  EXPECT_FALSE(placed[1].clash);
  EXPECT_TRUE(placed[2].clash);
  EXPECT_DOUBLE_EQ(placed[0].box.left, 57.5);
  EXPECT_DOUBLE_EQ(placed[1].box.left, 2.5);
}

TEST(Plots, OrdinalCategoriesAreJoinedInValueOrder) {
  // Item 1 ordinal, listed 3, 1, 2; item 2 nominal.
  const std::vector<graphics::CategoryPoint> cats = {
      {1, 3.0, "a: 3", 0.3, 0.0}, {1, 1.0, "a: 1", 0.1, 0.0}, {1, 2.0, "a: 2", 0.2, 0.0},
      {2, 1.0, "b: 1", -0.1, 0.1}, {2, 2.0, "b: 2", -0.2, 0.2},
  };
  const graphics::Figure f = graphics::category_figure({1, 2, 2.0, 1.0}, cats, {true, false});
  ASSERT_EQ(f.marks.size(), 5u);
  EXPECT_EQ(f.marks[0].label, "a: 3");
  ASSERT_EQ(f.lines.size(), 1u);
  EXPECT_EQ(f.lines[0].xs, (std::vector<double>{0.1, 0.2, 0.3}));
  EXPECT_EQ(f.xlabel, "Dimension 1 (eigenvalue 2.00000)");
  EXPECT_EQ(f.ylabel, "Dimension 2 (eigenvalue 1.00000)");
}

TEST(Plots, BiplotStretchesTheVectorsToTheSamples) {
  graphics::SampleScores s;
  s.x = {-4.0, 2.0};
  s.y = {1.0, 3.0};
  const std::vector<graphics::ItemVector> items = {{"a", 0.5, -0.2}, {"b", 0.1, 0.25}};
  // 0.8 * 4 / 0.5
  EXPECT_DOUBLE_EQ(graphics::biplot_factor(s, items), 6.4);
  const graphics::Figure f = graphics::biplot_figure({1, 2, 1.0, 1.0}, s, items);
  ASSERT_EQ(f.arrows.size(), 2u);
  EXPECT_DOUBLE_EQ(f.arrows[0].x, 3.2);
  EXPECT_EQ(f.marks.size(), 2u);
  EXPECT_DOUBLE_EQ(graphics::biplot_factor(graphics::SampleScores{}, items), 1.0);
}

TEST(Html, EscapesMarkup) {
  EXPECT_EQ(graphics::html_escape("a<b>&\"c'"), "a&lt;b&gt;&amp;&quot;c&#39;");
  graphics::Report r;
  r.title = "T<1>";
  r.items.push_back({1, "x&y", "ordinal", 2, {{"1", "<none>", 3.0, 0.5}}});
  const std::string page = graphics::html_page(r);
  EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_NE(page.find("<h1>T&lt;1&gt;</h1>"), std::string::npos);
  EXPECT_NE(page.find("x&amp;y"), std::string::npos);
  EXPECT_NE(page.find("1: &lt;none&gt; (3)"), std::string::npos);
  for (const char* id : {"summary", "items", "eigenvalues", "item-scores", "categories", "plots"}) {
    EXPECT_NE(page.find(std::string("<section id=\"") + id + "\">"), std::string::npos) << id;
  }
}

TEST(Html, NumbersNeverShowASignedZeroOrAFigureNotComputed) {
  // Values that round to zero at five decimals lose their sign; a figure no
  // resample produced (NaN) is "n/a"; the resample basis is stated, with a
  // note under 100.
  graphics::Report r;
  r.eigenvalues = {2.0, 1.0};
  r.item_scores = {{-0.000004, -0.5}, {0.000004, -0.000005}};
  graphics::ReportBootstrap b;
  b.resamples = 60;
  b.failed = 3;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  b.eigenvalues = {{1, 0, 2.0, nan, nan, nan}};
  r.bootstrap = b;
  const std::string page = graphics::html_page(r);
  EXPECT_EQ(page.find("-0.00000"), std::string::npos);
  EXPECT_NE(page.find("<td>0.00000</td><td>-0.50000</td>"), std::string::npos);
  EXPECT_NE(page.find("<td>1</td><td>2.00000</td><td>n/a</td><td>n/a</td><td>n/a</td></tr>"), std::string::npos);
  EXPECT_EQ(page.find("nan"), std::string::npos);
  EXPECT_NE(page.find("Resamples: 60 (3 failed); the figures rest on 57."), std::string::npos);
  EXPECT_NE(page.find("Fewer than 100 resamples"), std::string::npos);
  b.resamples = 200;
  b.failed = 0;
  r.bootstrap = b;
  EXPECT_EQ(graphics::html_page(r).find("Fewer than 100 resamples"), std::string::npos);
}

TEST(Csv, FieldsAreQuotedOnlyWhenNeeded) {
  struct Case {
    const char* in;
    const char* want;
  };
  const Case cases[] = {
      {"plain", "plain"},       {"a,b", "\"a,b\""},   {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\nlines", "\"two\nlines\""}, {"", ""},      {"cr\r", "\"cr\r\""},
  };
  for (const Case& c : cases) EXPECT_EQ(driver::csv_field(c.in), c.want) << c.in;
}

TEST(Csv, NumbersReadBackToTheSameReal) {
  struct Case {
    float v;
    const char* want;
  };
  const Case cases[] = {{0.6f, "0.6"}, {-1.25f, "-1.25"}, {0.0f, "0"}, {1.0f, "1"}, {2.8882208f, "2.8882208"}};
  for (const Case& c : cases) EXPECT_EQ(driver::csv_number(c.v), c.want);
  for (float v : {0.1f, 1.0f / 3.0f, -7.33435e-05f, 123456.78f, 1e-30f}) {
    EXPECT_EQ(std::strtof(driver::csv_number(v).c_str(), nullptr), v);
  }
}

}  // namespace

namespace {

TEST(Labels, AVectorLabelGoesAheadOfItsTip) {
  // Tips of vectors pointing left and straight up, labels of 40 by 10. The
  // near edge is 7.5 (gap) beyond the tip along the vector.
  struct Case {
    graphics::LabelRequest req;
    Box want;
  };
  const Case cases[] = {
      {{200, 200, 40, 10, -50, 0}, {200 - 7.5 - 40, 195, 40, 10}},
      {{200, 200, 40, 10, 0, -30}, {180, 200 - 7.5 - 10, 40, 10}},
      {{200, 200, 40, 10, 0, 0}, {207.5, 195, 40, 10}},  // no direction: right
  };
  for (const Case& c : cases) {
    const auto placed = graphics::place_labels(std::vector<graphics::LabelRequest>{c.req}, Box{0, 0, 400, 400}, {});
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_DOUBLE_EQ(placed[0].box.left, c.want.left);
    EXPECT_DOUBLE_EQ(placed[0].box.top, c.want.top);
  }
}

}  // namespace

namespace {

TEST(Plots, SamplesWithoutACategoryAreGreyInTheLegend) {
  graphics::SampleScores s;
  s.x = {1.0, 2.0, 3.0};
  s.y = {0.0, 1.0, 2.0};
  s.group = {0, -1, 1};
  s.legend = {"yes", "no"};
  s.item = "vote";
  const graphics::Figure f = graphics::sample_figure({1, 2, 1.0, 1.0}, s);
  EXPECT_EQ(f.title, "Sample scores by vote");
  ASSERT_EQ(f.marks.size(), 3u);
  EXPECT_EQ(f.marks[0].colour, 0);
  EXPECT_EQ(f.marks[1].colour, graphics::kGrey);
  EXPECT_EQ(f.marks[2].colour, 1);
  ASSERT_EQ(f.legend.size(), 3u);
  EXPECT_EQ(f.legend[2].text, "no category");
  EXPECT_EQ(f.legend[2].colour, graphics::kGrey);
  // Without groups: one colour and no legend.
  s.group.clear();
  const graphics::Figure g = graphics::sample_figure({1, 2, 1.0, 1.0}, s);
  EXPECT_TRUE(g.legend.empty());
  EXPECT_EQ(g.title, "Sample scores");
}

TEST(Plots, AxisTitlesGiveTheEigenvalueAsLeivDoes) {
  // Five decimals, as the eigenvalue listing prints them: an eigenvalue
  // just above 1 is not shown as 1.
  struct Case {
    float eigenvalue;
    const char* title;
  };
  for (const Case& c : {Case{1.00022f, "Dimension 1 (eigenvalue 1.00022)"},
                        Case{2.5f, "Dimension 1 (eigenvalue 2.50000)"},
                        Case{0.999996f, "Dimension 1 (eigenvalue 1.00000)"},
                        Case{12.345678f, "Dimension 1 (eigenvalue 12.34568)"}}) {
    EXPECT_EQ(graphics::axis_title(1, c.eigenvalue), c.title);
  }
}

TEST(Plots, MoreCategoriesThanColoursShareOneColourAndSaySo) {
  // Twelve categories, sample counts 1..12 in category order (category g
  // has g + 1 samples): the seven largest (5..11) keep a colour each, in
  // category order; the five smallest (0..4) share the last colour, named
  // once in the legend. No colour stands for two kept categories.
  graphics::SampleScores s;
  for (int g = 0; g < 12; ++g) {
    s.legend.push_back("c" + std::to_string(g));
    for (int k = 0; k <= g; ++k) {
      s.group.push_back(g);
      s.x.push_back(g);
      s.y.push_back(k);
    }
  }
  s.group.push_back(-1);
  s.x.push_back(0.0);
  s.y.push_back(0.0);
  s.item = "age";
  const graphics::Figure f = graphics::sample_figure({1, 2, 1.0, 1.0}, s);
  ASSERT_EQ(f.legend.size(), 9u);
  for (int k = 0; k < 7; ++k) {
    EXPECT_EQ(f.legend[static_cast<size_t>(k)].text, "c" + std::to_string(k + 5));
    EXPECT_EQ(f.legend[static_cast<size_t>(k)].colour, k);
  }
  EXPECT_EQ(f.legend[7].text, "other values (5 categories)");
  EXPECT_EQ(f.legend[7].colour, graphics::kColours - 1);
  EXPECT_EQ(f.legend[8].text, "no category");
  EXPECT_EQ(f.legend[8].colour, graphics::kGrey);
  // Every mark has the colour its category has in the legend.
  for (size_t t = 0; t < f.marks.size(); ++t) {
    const int g = s.group[t];
    const int want = g < 0 ? graphics::kGrey : g < 5 ? graphics::kColours - 1 : g - 5;
    EXPECT_EQ(f.marks[t].colour, want) << t;
  }
  // Exactly as many categories as colours: each its own, no group.
  s.legend.resize(8);
  std::erase_if(s.group, [](int g) { return g >= 8; });
  s.x.resize(s.group.size());
  s.y.resize(s.group.size());
  const graphics::Figure e = graphics::sample_figure({1, 2, 1.0, 1.0}, s);
  ASSERT_EQ(e.legend.size(), 9u);
  for (int k = 0; k < 8; ++k) EXPECT_EQ(e.legend[static_cast<size_t>(k)].colour, k);
}

}  // namespace

namespace {

// The three lines of every interval bar of an SVG document: a stroked path
// of exactly three move-and-line pairs.
std::vector<std::array<graphics::Segment, 3>> bar_paths(const std::string& svg) {
  const std::string n = "([-0-9.]+)";
  const std::string pair = "M " + n + " " + n + " L " + n + " " + n + " ";
  const std::regex path("fill:none;[^\"]*\" d=\"" + pair + pair + pair + "\"");
  std::vector<std::array<graphics::Segment, 3>> out;
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), path); it != std::sregex_iterator(); ++it) {
    std::array<graphics::Segment, 3> b;
    for (int s = 0; s < 3; ++s) {
      const auto v = [&](int k) { return std::stod((*it)[1 + 4 * s + k]); };
      b[static_cast<size_t>(s)] = {v(0), v(1), v(2), v(3)};
    }
    out.push_back(b);
  }
  return out;
}

void expect_segments(const std::array<graphics::Segment, 3>& got, const std::array<graphics::Segment, 3>& want,
                     double tol) {
  for (size_t s = 0; s < 3; ++s) {
    EXPECT_NEAR(got[s].x0, want[s].x0, tol) << "line " << s;
    EXPECT_NEAR(got[s].y0, want[s].y0, tol) << "line " << s;
    EXPECT_NEAR(got[s].x1, want[s].x1, tol) << "line " << s;
    EXPECT_NEAR(got[s].y1, want[s].y1, tol) << "line " << s;
  }
}

}  // namespace

TEST(Bars, SegmentsFollowTheTransform) {
  // x 0..10 onto 100..300 (20 per unit), y 0..4 onto 450 up to 50 (100 per
  // unit); the caps reach kBarCap = 4 to either side.
  const graphics::Transform t{{0.0, 10.0}, {0.0, 4.0}, Box{100.0, 50.0, 200.0, 400.0}};
  struct Case {
    graphics::Bar bar;
    std::array<graphics::Segment, 3> want;
  };
  const Case cases[] = {
      {{5.0, 1.0, 3.0, 0}, {{{200, 350, 200, 150}, {196, 350, 204, 350}, {196, 150, 204, 150}}}},
      {{0.0, 0.0, 4.0, 0}, {{{100, 450, 100, 50}, {96, 450, 104, 450}, {96, 50, 104, 50}}}},
      {{2.5, 2.0, 2.0, 0}, {{{150, 250, 150, 250}, {146, 250, 154, 250}, {146, 250, 154, 250}}}},
  };
  for (const Case& c : cases) expect_segments(graphics::bar_segments(t, c.bar), c.want, 1e-9);
}

TEST(Bars, ScreeBarsSitAtTheirIntervalsUnderThePlotsTransform) {
  const std::vector<double> ev = {2.5, 1.25, 0.75, 0.5};
  const std::vector<graphics::Interval> iv = {{2.0, 3.5}, {1.0, 1.5}, {0.5, 1.0}, {0.25, 0.75}};
  const graphics::Figure f = graphics::scree_figure(ev, 2, iv);
  ASSERT_EQ(f.bars.size(), 4u);
  const graphics::Plan p = graphics::plan(f, fixed_size, nullptr);
  // The highest end (3.5) is above every eigenvalue: the range grows to it.
  EXPECT_GE(p.t.page_y(3.5), p.t.area.top);
  std::string svg, reason;
  ASSERT_TRUE(graphics::render(f, graphics::Format::Svg, svg, reason)) << reason;
  const auto bars = bar_paths(svg);
  ASSERT_EQ(bars.size(), 4u);
  for (size_t k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    const graphics::Bar want{static_cast<double>(k + 1), iv[k].lo, iv[k].hi, 0};
    expect_segments(bars[k], graphics::bar_segments(p.t, want), 0.01);
  }
}

TEST(Bars, NoneWithoutOneIntervalPerEstimate) {
  const std::vector<double> ev = {2.5, 1.25, 0.75, 0.5};
  std::string plain, reason;
  ASSERT_TRUE(graphics::render(graphics::scree_figure(ev, 2), graphics::Format::Svg, plain, reason)) << reason;
  EXPECT_TRUE(bar_paths(plain).empty());
  const std::vector<std::vector<graphics::Interval>> wrong = {{}, {{2.0, 3.0}}, {{1, 2}, {1, 2}, {1, 2}, {1, 2}, {1, 2}}};
  for (const auto& iv : wrong) {
    const graphics::Figure f = graphics::scree_figure(ev, 2, iv);
    EXPECT_TRUE(f.bars.empty()) << iv.size();
    std::string svg;
    ASSERT_TRUE(graphics::render(f, graphics::Format::Svg, svg, reason)) << reason;
    // The same drawing, but for the number cairo gives each surface.
    const std::regex surface("surface[0-9]+");
    EXPECT_TRUE(std::regex_replace(svg, surface, "s") == std::regex_replace(plain, surface, "s")) << iv.size();
  }
  graphics::Transformation t{"x", false, {2.0, 1.0}, {0.5, -0.5}, {"", ""}, {{0.0, 1.0}}};
  EXPECT_TRUE(graphics::transformation_figure(t).bars.empty());
}

TEST(Bars, TransformationBarsFollowTheirCategoriesIntoValueOrder) {
  // Categories given in the order of values 3, 1, 2: the bars, like the
  // marks, go in ascending value order and keep their own intervals.
  graphics::Transformation t{"x", true, {3.0, 1.0, 2.0}, {1.0, -1.0, 0.0}, {"", "", ""},
                             {{0.5, 1.5}, {-2.0, -0.5}, {-0.25, 0.25}}};
  const graphics::Figure f = graphics::transformation_figure(t);
  ASSERT_EQ(f.bars.size(), 3u);
  struct Want {
    double x, lo, hi;
  };
  const Want want[] = {{1.0, -2.0, -0.5}, {2.0, -0.25, 0.25}, {3.0, 0.5, 1.5}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(f.bars[i].x, want[i].x);
    EXPECT_EQ(f.bars[i].lo, want[i].lo);
    EXPECT_EQ(f.bars[i].hi, want[i].hi);
  }
  const graphics::Plan p = graphics::plan(f, fixed_size, nullptr);
  std::string svg, reason;
  ASSERT_TRUE(graphics::render(f, graphics::Format::Svg, svg, reason)) << reason;
  const auto bars = bar_paths(svg);
  ASSERT_EQ(bars.size(), 3u);
  for (size_t i = 0; i < 3; ++i) expect_segments(bars[i], graphics::bar_segments(p.t, f.bars[i]), 0.01);
}

namespace {

TEST(Plots, ScreeValueAxisStartsAtZeroUnlessAnEigenvalueIsNegative) {
  // Eigenvalues 2.5 .. 0.5: padded by 4 % the range would reach -0.1 and be
  // rounded to -0.5; the value axis starts at 0 instead. A negative
  // eigenvalue takes the axis below 0, to the next tick under it.
  struct Case {
    std::vector<double> ev;
    double lo;
  };
  const Case cases[] = {{{2.5, 1.25, 0.75, 0.5}, 0.0}, {{1.0, 1.0}, 0.0}, {{2.0, 1.0, 0.0}, 0.0},
                        {{2.0, 1.2, -0.3}, -0.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ev.back());
    const graphics::Plan p = graphics::plan(graphics::scree_figure(c.ev, 1), fixed_size, nullptr);
    EXPECT_DOUBLE_EQ(p.t.y.lo, c.lo);
    EXPECT_GE(p.t.y.hi, c.ev.front());
  }
}

TEST(Plots, LoadingVectorsSitInTheDrawnUnitCircle) {
  const graphics::Axes ax{1, 2, 2.0, 1.0};
  const graphics::Figure f = graphics::loading_figure(ax, {{"a", 0.6, 0.8}, {"b", -0.3, 0.1}});
  ASSERT_EQ(f.arrows.size(), 2u);
  EXPECT_EQ(f.arrows[0].label, "a");
  EXPECT_EQ(f.arrows[1].x, -0.3);
  ASSERT_EQ(f.lines.size(), 1u);
  const graphics::Polyline& c = f.lines[0];
  ASSERT_EQ(c.xs.size(), static_cast<size_t>(graphics::kCirclePoints));
  for (size_t k = 0; k < c.xs.size(); ++k) EXPECT_NEAR(std::hypot(c.xs[k], c.ys[k]), 1.0, 1e-12) << k;
  EXPECT_EQ(c.xs.front(), c.xs.back());
  EXPECT_EQ(c.ys.front(), c.ys.back());
  EXPECT_FALSE(c.step);
  // The whole circle is on the plot, under equal scales.
  const graphics::Plan p = graphics::plan(f, fixed_size, nullptr);
  EXPECT_LE(p.t.x.lo, -1.0);
  EXPECT_GE(p.t.x.hi, 1.0);
  EXPECT_LE(p.t.y.lo, -1.0);
  EXPECT_GE(p.t.y.hi, 1.0);
  EXPECT_EQ(f.xlabel, graphics::axis_title(1, 2.0));
}

}  // namespace

namespace {

TEST(Html, LoadingsAboveFourTenthsAreBoldAndAbsentValuesEmpty) {
  graphics::Report r;
  r.eigenvalues = {2.0, 1.0};
  EXPECT_EQ(graphics::html_page(r).find("id=\"loadings\""), std::string::npos);  // no fit: no section
  graphics::ReportFit f;
  f.loadings = {{1, "a<b", false, {0.5, -0.4}}, {2, "vote", true, {-0.41, std::nullopt}}};
  f.fit = {{1, "a<b", false, {0.25, 0.16, 0.41}}, {0, "Cronbach's alpha", false, {0.5, std::nullopt, 0.75}}};
  r.fit = f;
  const std::string page = graphics::html_page(r);
  EXPECT_NE(page.find("<td>1</td><td class=\"t\">a&lt;b</td><td><strong>0.50000</strong></td><td>-0.40000</td></tr>"),
            std::string::npos);
  EXPECT_NE(page.find("<td class=\"t\">vote (supplementary)</td><td><strong>-0.41000</strong></td><td></td></tr>"),
            std::string::npos);
  // The fit table marks nothing (0.41 is a communality) and has a Total column.
  EXPECT_NE(page.find("<th>Dim 2</th><th>Total</th>"), std::string::npos);
  EXPECT_NE(page.find("<td>0.25000</td><td>0.16000</td><td>0.41000</td>"), std::string::npos);
  EXPECT_NE(page.find("<tr><td></td><td class=\"t\">Cronbach&#39;s alpha</td><td>0.50000</td><td></td><td>0.75000</td>"),
            std::string::npos);
}

}  // namespace

// ---- labels that never overprint, and samples drawn as a density


namespace {

TEST(Labels, NeverOverprintOnCrowdedFigures) {
  using graphics::CategoryPoint;
  // 60 categories of one ordinal item a little apart on a line.
  std::vector<CategoryPoint> sixty;
  for (int v = 1; v <= 60; ++v) sixty.push_back({1, double(v), "item: " + std::to_string(v), 0.01 * v, 0.002 * v});
  // Two items with identical quantifications: each category of the one
  // sits on a category of the other, and their vectors coincide.
  std::vector<CategoryPoint> twins;
  for (int v = 1; v <= 5; ++v) {
    twins.push_back({1, double(v), "first: " + std::to_string(v), 0.2 * v - 0.6, 0.1 * v * v - 1.0});
    twins.push_back({2, double(v), "second: " + std::to_string(v), 0.2 * v - 0.6, 0.1 * v * v - 1.0});
  }
  const graphics::Axes ax{1, 2, 2.0, 1.0};
  struct Case {
    const char* name;
    graphics::Figure f;
    bool some_left_out;
  };
  const Case cases[] = {
      {"sixty categories", graphics::category_figure(ax, sixty, {true}), true},
      {"identical categories", graphics::category_figure(ax, twins, {true, true}), false},
      {"identical vectors",
       graphics::item_figure(ax, {{"first", 0.5, 0.5}, {"second", 0.5, 0.5}, {"third", 0.5, 0.5}}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t left = label_geometry::expect_no_overprint(c.f);
    EXPECT_EQ(left > 0, c.some_left_out) << left;
  }
}

TEST(Labels, UnlabelledMarksAreAvoidedWhereTheyCanBeButLabelledPointsAlways) {
  // One label of 40 by 10 at the centre of a 400 square; a box over the
  // whole area as an unlabelled mark lets it take its first place, as a
  // labelled point leaves it out.
  const std::vector<graphics::LabelRequest> req = {{200, 200, 40, 10}};
  const Box area{0, 0, 400, 400};
  const std::vector<Box> cover = {area};
  const auto soft = graphics::place_labels(req, area, {}, cover);
  ASSERT_EQ(soft.size(), 1u);
  EXPECT_FALSE(soft[0].clash);
  EXPECT_DOUBLE_EQ(soft[0].box.left, 207.5);
  const auto hard = graphics::place_labels(req, area, cover);
  EXPECT_TRUE(hard[0].clash);
  // A label left out takes no room: the next, equal one is left out for the
  // same reason, not placed somewhere else.
  const std::vector<graphics::LabelRequest> two = {{200, 200, 40, 10}, {200, 200, 40, 10}};
  const auto both = graphics::place_labels(two, area, cover);
  EXPECT_TRUE(both[0].clash);
  EXPECT_TRUE(both[1].clash);
}

TEST(Labels, TheLeftOutAreCountedInWords) {
  EXPECT_EQ(graphics::left_out_note(0), "");
  EXPECT_EQ(graphics::left_out_note(1), "1 label left out");
  EXPECT_EQ(graphics::left_out_note(12), "12 labels left out");
}

graphics::SampleScores samples(size_t n) {
  graphics::SampleScores s;
  for (size_t t = 0; t < n; ++t) {
    s.x.push_back(std::sin(double(t)));
    s.y.push_back(std::cos(double(t) * 0.7));
  }
  return s;
}

TEST(Density, AboveTheThresholdTheSamplesBecomeADensity) {
  const graphics::Axes ax{1, 2, 1.0, 1.0};
  for (const size_t n : {graphics::kDensityThreshold, graphics::kDensityThreshold + 1}) {
    const bool dense = n > graphics::kDensityThreshold;
    SCOPED_TRACE(n);
    const graphics::Figure s = graphics::sample_figure(ax, samples(n));
    EXPECT_EQ(s.density.has_value(), dense);
    EXPECT_EQ(s.marks.size(), dense ? 0u : n);
    const graphics::Figure b = graphics::biplot_figure(ax, samples(n), {{"v", 1.0, 0.0}});
    EXPECT_EQ(b.density.has_value(), dense);
    EXPECT_EQ(b.marks.size(), dense ? 0u : n);
    ASSERT_EQ(b.arrows.size(), 1u);
    // The vector is stretched to the samples either way.
    EXPECT_DOUBLE_EQ(b.arrows[0].x, graphics::biplot_factor(samples(n), {{"v", 1.0, 0.0}}));
    EXPECT_EQ(b.legend.size(), dense ? 1u : 2u);  // "samples" only as marks
  }
}

TEST(Density, CellsSumTheWeightsAndTheStepsHalveFromTheHeaviest) {
  // 3000 samples at (0, 0) of weight 1, 3000 at (1, 1) of weight 2, and
  // samples that add nothing: weight 0, a negative weight, no coordinate.
  graphics::SampleScores s;
  for (int t = 0; t < 3000; ++t) {
    s.x.insert(s.x.end(), {0.013, 1.017});
    s.y.insert(s.y.end(), {0.021, 1.023});
    s.weight.insert(s.weight.end(), {1.0f, 2.0f});
  }
  s.x.insert(s.x.end(), {0.5, 0.5, std::numeric_limits<double>::quiet_NaN()});
  s.y.insert(s.y.end(), {0.5, 0.5, 0.5});
  s.weight.insert(s.weight.end(), {0.0f, -1.0f, 1.0f});
  const graphics::Figure f = graphics::sample_figure({1, 2, 1.0, 1.0}, s);
  ASSERT_TRUE(f.density);
  const graphics::Plan p = graphics::plan(f, label_geometry::measure, nullptr);
  ASSERT_EQ(p.cells.size(), 2u);
  // Cells in rows from the top: (1, 1) first.
  EXPECT_DOUBLE_EQ(p.cells[0].weight, 6000.0);
  EXPECT_EQ(p.cells[0].step, graphics::kDensitySteps - 1);
  EXPECT_DOUBLE_EQ(p.cells[1].weight, 3000.0);  // exactly half: the next step down
  EXPECT_EQ(p.cells[1].step, graphics::kDensitySteps - 2);
  // Each cell holds its samples' page position.
  for (const auto& [cell, x, y] : {std::tuple{p.cells[0], 1.017, 1.023}, std::tuple{p.cells[1], 0.013, 0.021}}) {
    EXPECT_GE(p.t.page_x(x), cell.box.left);
    EXPECT_LT(p.t.page_x(x), cell.box.right());
    EXPECT_GE(p.t.page_y(y), cell.box.top);
    EXPECT_LT(p.t.page_y(y), cell.box.bottom());
  }
  // The scale: its heading, then the steps from the darkest, halving.
  ASSERT_EQ(p.scale.size(), size_t(graphics::kDensitySteps) + 1);
  EXPECT_EQ(p.scale[0].text, "weighted samples per cell");
  EXPECT_EQ(p.scale[0].colour, graphics::kNoSwatch);
  const char* want[] = {"3000 to 6000", "1500 to 3000", "750 to 1500", "375 to 750", "188 to 375", "up to 188"};
  for (int k = 0; k < graphics::kDensitySteps; ++k) {
    EXPECT_EQ(p.scale[size_t(k) + 1].text, want[k]);
    EXPECT_EQ(p.scale[size_t(k) + 1].shade, graphics::kDensitySteps - 1 - k);
  }
  // Unweighted, every sample counts once.
  s.weight.clear();
  const graphics::Plan q = graphics::plan(graphics::sample_figure({1, 2, 1.0, 1.0}, s), label_geometry::measure, nullptr);
  EXPECT_EQ(q.scale[0].text, "samples per cell");
  double sum = 0.0;
  for (const auto& c : q.cells) sum += c.weight;
  EXPECT_DOUBLE_EQ(sum, 6002.0);  // the sample without a coordinate adds nothing
}

TEST(Density, AnItemShowsEachCategorysWeightedCentroidAndSpread) {
  // Category 0: x 0 (weight 1) and 2 (weight 3): mean 1.5, mean square 3,
  // standard deviation sqrt(0.75); y all 1: spread 0. Category 1: x -1, y
  // -1 and 1 (equal weights): mean (-1, 0), spread (0, 1). Samples of no
  // category make up the rest of the density.
  graphics::SampleScores s;
  s.legend = {"low", "high"};
  s.item = "vote";
  const auto add = [&](double x, double y, int g, float w) {
    s.x.push_back(x);
    s.y.push_back(y);
    s.group.push_back(g);
    s.weight.push_back(w);
  };
  for (int t = 0; t < 1000; ++t) {
    add(0.0, 1.0, 0, 1.0f);
    add(2.0, 1.0, 0, 3.0f);
    add(-1.0, -1.0, 1, 2.0f);
    add(-1.0, 1.0, 1, 2.0f);
  }
  for (int t = 0; t < 1001; ++t) add(0.1, 0.1, -1, 1.0f);
  const graphics::Figure f = graphics::sample_figure({1, 2, 1.0, 1.0}, s);
  ASSERT_TRUE(f.density);
  EXPECT_EQ(f.density->colour, graphics::kGrey);
  ASSERT_EQ(f.marks.size(), 2u);
  ASSERT_EQ(f.spreads.size(), 2u);
  EXPECT_EQ(f.marks[0].label, "low");
  EXPECT_NEAR(f.marks[0].x, 1.5, 1e-12);
  EXPECT_NEAR(f.marks[0].y, 1.0, 1e-12);
  EXPECT_NEAR(f.spreads[0].rx, std::sqrt(0.75), 1e-9);
  EXPECT_NEAR(f.spreads[0].ry, 0.0, 1e-6);
  EXPECT_EQ(f.marks[1].label, "high");
  EXPECT_NEAR(f.marks[1].x, -1.0, 1e-12);
  EXPECT_NEAR(f.marks[1].y, 0.0, 1e-12);
  EXPECT_NEAR(f.spreads[1].rx, 0.0, 1e-6);
  EXPECT_NEAR(f.spreads[1].ry, 1.0, 1e-9);
  EXPECT_EQ(f.marks[1].colour, f.spreads[1].colour);
  // The legend names the categories, not the samples without one.
  ASSERT_EQ(f.legend.size(), 2u);
  EXPECT_EQ(f.legend[1].text, "high");
}

TEST(Density, PictureFilesStaySmallWhateverTheNumberOfSamples) {
  std::string why;
  if (!graphics::drawing_ready(why)) GTEST_SKIP() << why;
  graphics::SampleScores s;
  for (size_t t = 0; t < 200000; ++t) {  // a spread-out cloud: many cells
    s.x.push_back(std::sin(double(t) * 1.3) * std::sqrt(double(t % 997)));
    s.y.push_back(std::cos(double(t) * 0.7) * std::sqrt(double(t % 991)));
  }
  const graphics::Figure f = graphics::biplot_figure({1, 2, 1.0, 1.0}, s, {{"a", 1.0, 0.2}, {"b", -0.3, 0.9}});
  for (const graphics::Format format : {graphics::Format::Svg, graphics::Format::Pdf}) {
    std::string bytes, reason;
    ASSERT_TRUE(graphics::render(f, format, bytes, reason)) << reason;
    EXPECT_LT(bytes.size(), 1000000u);
  }
}

}  // namespace

// Vector plots: a plot is described as a Figure (title, axes, points,
// vectors, lines, legend) in data coordinates; `plan` fixes where everything
// goes on the page (a pure function of the figure and the sizes of its
// texts), and `render` draws the plan with cairo into SVG, PDF or PNG bytes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace graphics {

enum class Format { Svg, Pdf, Png };

// The picture format named by a file's extension (.svg, .pdf, .png, in any
// case); nothing for any other name.
std::optional<Format> format_of(std::string_view file_name);

// ------------------------------------------------------------ geometry

struct Range {
  double lo = 0.0;
  double hi = 0.0;
};

// A rectangle on the page; y grows downwards.
struct Box {
  double left = 0.0;
  double top = 0.0;
  double width = 0.0;
  double height = 0.0;
  double right() const { return left + width; }
  double bottom() const { return top + height; }
};

// Whether two boxes share any area (touching edges do not count).
bool overlaps(const Box& a, const Box& b);

// The map from data coordinates to the page: x to the right, y upwards.
struct Transform {
  Range x;         // data range shown across
  Range y;         // data range shown up
  Box area;        // where that range lands on the page
  double page_x(double v) const { return area.left + (v - x.lo) / (x.hi - x.lo) * area.width; }
  double page_y(double v) const { return area.bottom() - (v - y.lo) / (y.hi - y.lo) * area.height; }
};

// Tick values for a range: about `target` round numbers (1, 2 or 5 times a
// power of ten apart) covering the range.
std::vector<double> ticks(Range r, int target);

// The range widened to whole tick steps; an empty or degenerate range
// becomes a unit range around its value.
Range nice_range(Range r, int target);

// Fits the data ranges into the box. With `equal`, one data unit has the
// same length across and up: the longer side of the box is given the extra
// data range, centred, so that no point leaves the box.
Transform fit(Range x, Range y, const Box& box, bool equal);

// ------------------------------------------------------------ labels

// A label to place next to its anchor point (page coordinates), w by h.
struct LabelRequest {
  double x = 0.0;
  double y = 0.0;
  double w = 0.0;
  double h = 0.0;
  double dx = 0.0;  // a preferred direction (page units, any length; 0, 0
  double dy = 0.0;  // for none): the label goes ahead of the anchor first
};

// The least room between two placed labels, in page units.
inline constexpr double kLabelSpace = 1.5;

// Where a label went: its box; `clash` when no free place was found, and
// then the label is left out (not drawn) and its box is that of its first
// place inside the area, for reference only.
struct LabelPlace {
  Box box;
  bool clash = false;
};

// Places labels one after another at the first of a fixed list of places
// around their anchor (ahead in the preferred direction when there is one,
// then right, left, above, below, the four corners, then the same farther
// out) whose box stays inside `area`, comes no closer than kLabelSpace to
// a label already placed, and meets none of the `avoid` boxes (the
// labelled points) nor any of the `prefer_clear` boxes (unlabelled marks). When every place meets one of
// the `prefer_clear` boxes, the first place that meets only those is taken.
// A label for which no place is free of labels and labelled points is left
// out (`clash`); it takes no room from the labels after it.
std::vector<LabelPlace> place_labels(std::span<const LabelRequest> labels, const Box& area,
                                     std::span<const Box> avoid, std::span<const Box> prefer_clear = {});

// ------------------------------------------------------------ figures

// Colours are indices into a fixed palette that reads in print and for
// colour-blind readers; -1 is the neutral grey.
inline constexpr int kGrey = -1;
// The colours of the palette: colour c and colour c + kColours look alike.
inline constexpr int kColours = 8;

struct Mark {
  double x = 0.0;
  double y = 0.0;
  int colour = 0;
  std::string label;  // may be empty
};

struct Arrow {
  double x = 0.0;  // drawn from the origin to (x, y)
  double y = 0.0;
  int colour = 0;
  std::string label;
};

struct Polyline {
  std::vector<double> xs;
  std::vector<double> ys;
  int colour = kGrey;
  bool step = false;  // a step line: horizontal to each next x, then vertical
};

// An interval (a bootstrap interval) drawn as a vertical bar at x from lo
// to hi with a short cap across each end.
struct Bar {
  double x = 0.0;
  double lo = 0.0;
  double hi = 0.0;
  int colour = 0;
};

// A legend entry drawn as a text alone, without a swatch.
inline constexpr int kNoSwatch = -2;

struct LegendEntry {
  int colour = 0;
  std::string text;
  int shade = -1;  // 0 and up: the swatch is that step of the density scale
};

// Above this many samples the sample pictures draw a density, not one mark
// per sample.
inline constexpr size_t kDensityThreshold = 5000;

// The number of steps of the density scale (shades from light to dark).
inline constexpr int kDensitySteps = 6;

// Samples drawn as a density: the plot area is cut into square cells,
// each cell shaded by the summed weight of the samples that fall into it,
// in kDensitySteps steps: the darkest holds the cells above half the
// largest cell's weight, each lighter step the cells above half of the
// next darker step's floor, the lightest every other cell with weight.
// Samples whose coordinates or weight are not finite, and weights of 0 or
// below, add nothing.
struct Density {
  std::vector<double> x;
  std::vector<double> y;
  std::vector<float> weight;  // empty: every sample weighs 1
  int colour = 0;             // the shades run from white towards it
};

// A spread drawn as an ellipse around (x, y) with half axes rx across and
// ry up (data units), in a colour, its centre not marked.
struct Spread {
  double x = 0.0;
  double y = 0.0;
  double rx = 0.0;
  double ry = 0.0;
  int colour = 0;
};

struct Figure {
  std::string title;
  std::string xlabel;
  std::string ylabel;
  bool equal = false;        // one data unit as long across as up
  bool zero_lines = true;    // dashed lines through the origin
  bool x_zero_line = true;   // with zero_lines: also the vertical one
  bool integer_x = false;    // ticks across only at whole numbers (scree)
  bool y_from_zero = false;  // the value axis starts at 0 unless a value lies below it (scree)
  std::vector<Mark> marks;
  std::vector<Arrow> arrows;
  std::vector<Polyline> lines;
  std::vector<Bar> bars;  // none: the figure is drawn exactly as without them
  std::vector<LegendEntry> legend;
  std::optional<Density> density;  // none: no density is drawn
  std::vector<Spread> spreads;
  std::optional<double> marker_x;  // a vertical line (the chosen dimension)
  std::string marker_text;
};

// Page size of every plot, in points (PDF, SVG) or pixels (PNG).
inline constexpr double kPageWidth = 800.0;
inline constexpr double kPageHeight = 640.0;
inline constexpr double kMarkRadius = 3.5;

// Half the width of a bar's caps, in page units.
inline constexpr double kBarCap = 4.0;

// A straight line on the page.
struct Segment {
  double x0 = 0.0;
  double y0 = 0.0;
  double x1 = 0.0;
  double y1 = 0.0;
};

// The three lines of a bar on the page: the upright from lo up to hi, then
// the cap at lo and the cap at hi.
std::array<Segment, 3> bar_segments(const Transform& t, const Bar& b);

// The cells of a density on the page: the square of each cell with
// weight, its summed weight and its step of the scale (0 lightest).
struct DensityCell {
  Box box;
  double weight = 0.0;
  int step = 0;
};

// The side of a density cell, in page units.
inline constexpr double kCellSize = 8.0;

// The cells of a density under a transform: the area is cut into squares of
// kCellSize from its top left corner and every sample falls into the square
// that holds its page position. `bounds` receives kDensitySteps + 1 values:
// 0, the floors of the steps above the lightest (a cell above floor k and
// at most floor k + 1 is in step k), and the weight of the heaviest cell.
std::vector<DensityCell> density_cells(const Density& d, const Transform& t, std::vector<double>& bounds);

// Everything of a figure placed on the page.
struct Plan {
  Transform t;
  std::vector<double> xticks;
  std::vector<double> yticks;
  std::vector<LabelPlace> mark_labels;   // one per mark (empty label: zero box)
  std::vector<LabelPlace> arrow_labels;  // one per arrow
  Box legend;                            // zero width when there is no legend
  std::vector<DensityCell> cells;        // of the density, when there is one
  std::vector<LegendEntry> scale;        // the density's scale, below the legend entries
};

// The labels of a planned figure that were left out for want of room, in
// the order of the figure (marks, then arrows).
std::vector<std::string> left_out_labels(const Figure& f, const Plan& p);

// "1 label left out" / "k labels left out"; empty for none.
std::string left_out_note(size_t count);

// Text sizes in page units for the plan; render measures with the font.
struct TextSize {
  double w = 0.0;
  double h = 0.0;
};
using Measure = TextSize (*)(const std::string& text, double font_size, void* ctx);

inline constexpr double kLabelFont = 10.0;

// The plan of a figure: the data ranges (marks, arrow tips, lines, bar ends, origin
// when zero lines are drawn) widened to nice ticks and fitted into the plot
// area left of the legend, then the labels placed.
Plan plan(const Figure& f, Measure measure, void* ctx);

// Whether pictures can be drawn: the drawing library (cairo) is loaded with
// the first call. False, with a reason that says what is missing and what
// to do, when it cannot be; no picture is drawn in that run.
bool drawing_ready(std::string& reason);

// Draws the figure into the bytes of a picture file of the given format.
// False (with a reason) when cairo fails or cannot be loaded. Labels left
// out for want of room are counted at the foot of the picture and, when
// `left_out` is given, their texts are put there.
bool render(const Figure& f, Format format, std::string& out, std::string& reason,
            std::vector<std::string>* left_out = nullptr);

// The same drawing as an SVG fragment for inline use in an HTML page: the
// XML declaration is dropped and every id is prefixed by `prefix`, so that
// several plots can live in one page.
bool render_inline_svg(const Figure& f, std::string_view prefix, std::string& out, std::string& reason,
                       std::vector<std::string>* left_out = nullptr);

}  // namespace graphics

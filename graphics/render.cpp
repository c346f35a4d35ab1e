// Draws a planned figure with cairo, through the table of its functions
// that is loaded with the first picture. One drawing routine serves the
// three picture formats: the SVG and PDF surfaces and an image surface
// written as PNG all stream their bytes into a string.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "graphics/cairo_library.h"
#include "graphics/figure.h"

namespace graphics {

namespace {

constexpr const char* kFont = "DejaVu Sans";
constexpr double kSwatch = 10.0;

struct Rgb {
  double r, g, b;
};

// A palette that stays apart in print and for colour-blind readers.
constexpr std::array<Rgb, kColours> kPalette = {{
    {0.000, 0.447, 0.698},  // blue
    {0.835, 0.369, 0.000},  // vermillion
    {0.000, 0.620, 0.451},  // bluish green
    {0.800, 0.475, 0.655},  // reddish purple
    {0.902, 0.624, 0.000},  // orange
    {0.337, 0.706, 0.914},  // sky blue
    {0.000, 0.000, 0.000},  // black
    {0.600, 0.600, 0.200},  // olive
}};

Rgb colour(int c) {
  if (c < 0) return {0.55, 0.55, 0.55};
  return kPalette[static_cast<size_t>(c) % kPalette.size()];
}

// Step k of the density scale: from white towards the colour (the grey of
// the samples towards a dark grey), the lightest step still seen on white.
Rgb shade(int c, int step) {
  const Rgb full = c < 0 ? Rgb{0.15, 0.15, 0.15} : colour(c);
  const double f = 0.12 + 0.88 * (step + 1) / kDensitySteps;
  return {1.0 - f * (1.0 - full.r), 1.0 - f * (1.0 - full.g), 1.0 - f * (1.0 - full.b)};
}

void set_colour(const CairoLibrary& c, cairo_t* cr, int index) {
  const Rgb k = colour(index);
  c.set_source_rgb(cr, k.r, k.g, k.b);
}

cairo_status_t append(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// The library and the context a drawing goes through: the context of the
// text measure that the plan calls back.
struct Pen {
  const CairoLibrary& c;
  cairo_t* cr;
};

TextSize measure_text(const std::string& text, double size, void* ctx) {
  const CairoLibrary& c = static_cast<const Pen*>(ctx)->c;
  cairo_t* cr = static_cast<const Pen*>(ctx)->cr;
  c.save(cr);
  c.select_font_face(cr, kFont, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  c.set_font_size(cr, size);
  cairo_text_extents_t e;
  c.text_extents(cr, text.c_str(), &e);
  cairo_font_extents_t fe;
  c.font_extents(cr, &fe);
  c.restore(cr);
  return {e.x_advance, fe.ascent + fe.descent};
}

// Text with its top-left corner at (x, y).
void text_at(const CairoLibrary& c, cairo_t* cr, const std::string& text, double x, double y, double size,
             bool bold = false) {
  c.select_font_face(cr, kFont, CAIRO_FONT_SLANT_NORMAL, bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  c.set_font_size(cr, size);
  cairo_font_extents_t fe;
  c.font_extents(cr, &fe);
  c.move_to(cr, x, y + fe.ascent);
  c.show_text(cr, text.c_str());
}

double text_width(const CairoLibrary& c, cairo_t* cr, const std::string& text, double size, bool bold = false) {
  c.select_font_face(cr, kFont, CAIRO_FONT_SLANT_NORMAL, bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  c.set_font_size(cr, size);
  cairo_text_extents_t e;
  c.text_extents(cr, text.c_str(), &e);
  return e.x_advance;
}

// A tick value with as many digits as the step needs, never "-0".
std::string tick_text(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6g", std::fabs(v) < 1e-12 ? 0.0 : v);
  return buf;
}

void draw(const CairoLibrary& c, cairo_t* cr, const Figure& f, std::vector<std::string>* left_out) {
  Pen pen{c, cr};
  const Plan p = plan(f, measure_text, &pen);
  const std::vector<std::string> dropped = left_out_labels(f, p);
  if (left_out != nullptr) *left_out = dropped;
  const Transform& t = p.t;
  const Box& a = t.area;

  c.set_source_rgb(cr, 1.0, 1.0, 1.0);
  c.paint(cr);
  c.set_line_cap(cr, CAIRO_LINE_CAP_BUTT);

  // Title.
  c.set_source_rgb(cr, 0.0, 0.0, 0.0);
  const double tw = text_width(c, cr, f.title, 16.0, true);
  text_at(c, cr, f.title, std::max(4.0, (kPageWidth - tw) / 2.0), 16.0, 16.0, true);

  // Frame, ticks and tick labels.
  c.set_line_width(cr, 1.0);
  c.set_source_rgb(cr, 0.3, 0.3, 0.3);
  c.rectangle(cr, a.left, a.top, a.width, a.height);
  c.stroke(cr);
  for (double v : p.xticks) {
    const double x = t.page_x(v);
    c.move_to(cr, x, a.bottom());
    c.line_to(cr, x, a.bottom() + 5.0);
    c.stroke(cr);
    const std::string s = tick_text(v);
    text_at(c, cr, s, x - text_width(c, cr, s, 10.0) / 2.0, a.bottom() + 8.0, 10.0);
  }
  for (double v : p.yticks) {
    const double y = t.page_y(v);
    c.move_to(cr, a.left - 5.0, y);
    c.line_to(cr, a.left, y);
    c.stroke(cr);
    const std::string s = tick_text(v);
    text_at(c, cr, s, a.left - 8.0 - text_width(c, cr, s, 10.0), y - 6.0, 10.0);
  }

  // Axis titles.
  c.set_source_rgb(cr, 0.0, 0.0, 0.0);
  const double xw = text_width(c, cr, f.xlabel, 12.0);
  text_at(c, cr, f.xlabel, a.left + (a.width - xw) / 2.0, a.bottom() + 28.0, 12.0);
  c.save(cr);
  const double yw = text_width(c, cr, f.ylabel, 12.0);
  c.translate(cr, 14.0, a.top + (a.height + yw) / 2.0);
  c.rotate(cr, -M_PI / 2.0);
  text_at(c, cr, f.ylabel, 0.0, 0.0, 12.0);
  c.restore(cr);

  // Everything in data coordinates stays inside the frame.
  c.save(cr);
  c.rectangle(cr, a.left, a.top, a.width, a.height);
  c.clip(cr);

  if (f.zero_lines) {
    const double dash[] = {4.0, 3.0};
    c.set_dash(cr, dash, 2, 0.0);
    c.set_source_rgb(cr, 0.6, 0.6, 0.6);
    c.set_line_width(cr, 0.8);
    if (f.x_zero_line && t.x.lo < 0.0 && t.x.hi > 0.0) {
      c.move_to(cr, t.page_x(0.0), a.top);
      c.line_to(cr, t.page_x(0.0), a.bottom());
      c.stroke(cr);
    }
    if (t.y.lo < 0.0 && t.y.hi > 0.0) {
      c.move_to(cr, a.left, t.page_y(0.0));
      c.line_to(cr, a.right(), t.page_y(0.0));
      c.stroke(cr);
    }
    c.set_dash(cr, nullptr, 0, 0.0);
  }
  if (f.marker_x) {
    const double dash[] = {2.0, 2.0};
    c.set_dash(cr, dash, 2, 0.0);
    set_colour(c, cr, 1);
    c.set_line_width(cr, 1.2);
    const double x = t.page_x(*f.marker_x);
    c.move_to(cr, x, a.top);
    c.line_to(cr, x, a.bottom());
    c.stroke(cr);
    c.set_dash(cr, nullptr, 0, 0.0);
    text_at(c, cr, f.marker_text, x + 4.0, a.top + 4.0, kLabelFont);
  }

  // The density: the cells of each step as one path, lightest first.
  if (f.density) {
    for (int step = 0; step < kDensitySteps; ++step) {
      bool any = false;
      for (const DensityCell& cell : p.cells) {
        if (cell.step != step) continue;
        c.rectangle(cr, cell.box.left, cell.box.top, cell.box.width, cell.box.height);
        any = true;
      }
      if (!any) continue;
      const Rgb k = shade(f.density->colour, step);
      c.set_source_rgb(cr, k.r, k.g, k.b);
      c.fill(cr);
    }
  }

  // Spreads: ellipse outlines.
  for (const Spread& e : f.spreads) {
    const double rx = std::fabs(t.page_x(e.x + e.rx) - t.page_x(e.x));
    const double ry = std::fabs(t.page_y(e.y + e.ry) - t.page_y(e.y));
    if (!std::isfinite(rx) || !std::isfinite(ry) || rx <= 0.0 || ry <= 0.0) continue;
    c.save(cr);
    c.translate(cr, t.page_x(e.x), t.page_y(e.y));
    c.scale(cr, rx, ry);
    c.new_sub_path(cr);
    c.arc(cr, 0.0, 0.0, 1.0, 0.0, 2.0 * M_PI);
    c.restore(cr);
    set_colour(c, cr, e.colour);
    c.set_line_width(cr, 1.4);
    c.stroke(cr);
  }

  c.set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  for (const Polyline& l : f.lines) {
    const size_t n = std::min(l.xs.size(), l.ys.size());
    if (n < 2) continue;
    set_colour(c, cr, l.colour);
    c.set_line_width(cr, 1.4);
    c.move_to(cr, t.page_x(l.xs[0]), t.page_y(l.ys[0]));
    for (size_t i = 1; i < n; ++i) {
      if (l.step) c.line_to(cr, t.page_x(l.xs[i]), t.page_y(l.ys[i - 1]));
      c.line_to(cr, t.page_x(l.xs[i]), t.page_y(l.ys[i]));
    }
    c.stroke(cr);
  }

  // Interval bars: one path of three lines each, under the marks.
  for (const Bar& b : f.bars) {
    if (!std::isfinite(b.x) || !std::isfinite(b.lo) || !std::isfinite(b.hi)) continue;
    set_colour(c, cr, b.colour);
    c.set_line_width(cr, 1.0);
    for (const Segment& s : bar_segments(t, b)) {
      c.move_to(cr, s.x0, s.y0);
      c.line_to(cr, s.x1, s.y1);
    }
    c.stroke(cr);
  }

  for (const Arrow& w : f.arrows) {
    const double x0 = t.page_x(0.0), y0 = t.page_y(0.0);
    const double x1 = t.page_x(w.x), y1 = t.page_y(w.y);
    set_colour(c, cr, w.colour);
    c.set_line_width(cr, 1.5);
    c.move_to(cr, x0, y0);
    c.line_to(cr, x1, y1);
    c.stroke(cr);
    const double len = std::hypot(x1 - x0, y1 - y0);
    if (len > 1e-6) {
      const double ux = (x1 - x0) / len, uy = (y1 - y0) / len;
      const double head = std::min(9.0, len * 0.5);
      c.move_to(cr, x1, y1);
      c.line_to(cr, x1 - head * ux - head * 0.45 * uy, y1 - head * uy + head * 0.45 * ux);
      c.line_to(cr, x1 - head * ux + head * 0.45 * uy, y1 - head * uy - head * 0.45 * ux);
      c.close_path(cr);
      c.fill(cr);
    }
  }

  // Point marks: filled circles, one path each; many points are drawn half
  // transparent so that crowded places show darker.
  const double alpha = f.marks.size() > 200 ? 0.55 : 1.0;
  for (const Mark& m : f.marks) {
    const Rgb k = colour(m.colour);
    c.set_source_rgba(cr, k.r, k.g, k.b, alpha);
    c.new_sub_path(cr);
    c.arc(cr, t.page_x(m.x), t.page_y(m.y), kMarkRadius, 0.0, 2.0 * M_PI);
    c.fill(cr);
  }
  c.restore(cr);

  // Labels, with a thin leader line when a label had to move away.
  c.set_source_rgb(cr, 0.1, 0.1, 0.1);
  const auto label = [&](const std::string& s, const LabelPlace& lp, double ax, double ay) {
    if (s.empty() || lp.clash) return;
    const Box& b = lp.box;
    const double cx = std::clamp(ax, b.left, b.right());
    const double cy = std::clamp(ay, b.top, b.bottom());
    if (std::hypot(cx - ax, cy - ay) > 2.5 * (4.0 + kMarkRadius)) {
      c.set_source_rgb(cr, 0.6, 0.6, 0.6);
      c.set_line_width(cr, 0.5);
      c.move_to(cr, ax, ay);
      c.line_to(cr, cx, cy);
      c.stroke(cr);
      c.set_source_rgb(cr, 0.1, 0.1, 0.1);
    }
    if (f.density) {
      // Over a density a label stands on a light ground to stay readable.
      c.set_source_rgba(cr, 1.0, 1.0, 1.0, 0.8);
      c.rectangle(cr, b.left - 1.0, b.top, b.width + 2.0, b.height);
      c.fill(cr);
      c.set_source_rgb(cr, 0.1, 0.1, 0.1);
    }
    text_at(c, cr, s, b.left, b.top, kLabelFont);
  };
  for (size_t i = 0; i < f.marks.size(); ++i) {
    label(f.marks[i].label, p.mark_labels[i], t.page_x(f.marks[i].x), t.page_y(f.marks[i].y));
  }
  for (size_t i = 0; i < f.arrows.size(); ++i) {
    label(f.arrows[i].label, p.arrow_labels[i], t.page_x(f.arrows[i].x), t.page_y(f.arrows[i].y));
  }

  // How many labels were left out for want of room, at the foot.
  if (!dropped.empty()) {
    const std::string note = left_out_note(dropped.size());
    c.set_source_rgb(cr, 0.2, 0.2, 0.2);
    text_at(c, cr, note, kPageWidth - 24.0 - text_width(c, cr, note, 9.0), kPageHeight - 16.0, 9.0);
  }

  // Legend: square swatches and their texts, then the density's scale.
  if (!f.legend.empty() || !p.scale.empty()) {
    const Box& l = p.legend;
    c.set_source_rgb(cr, 0.3, 0.3, 0.3);
    c.set_line_width(cr, 0.8);
    c.rectangle(cr, l.left, l.top, l.width, l.height);
    c.stroke(cr);
    double y = l.top + 6.0;
    const auto entry = [&](const LegendEntry& e) {
      double x = l.left + 12.0 + kSwatch;
      if (e.shade >= 0) {
        const Rgb k = shade(e.colour, e.shade);
        c.set_source_rgb(cr, k.r, k.g, k.b);
      } else if (e.colour != kNoSwatch) {
        set_colour(c, cr, e.colour);
      } else {
        x = l.left + 6.0;
      }
      if (e.colour != kNoSwatch) {
        c.rectangle(cr, l.left + 6.0, y + 1.0, kSwatch, kSwatch);
        c.fill(cr);
      }
      c.set_source_rgb(cr, 0.0, 0.0, 0.0);
      text_at(c, cr, e.text, x, y, kLabelFont);
      y += std::max(measure_text(e.text, kLabelFont, &pen).h, kSwatch) + 6.0;
    };
    for (const LegendEntry& e : f.legend) entry(e);
    for (const LegendEntry& e : p.scale) entry(e);
  }
}

struct SurfaceDeleter {
  const CairoLibrary* c;
  void operator()(cairo_surface_t* s) const { c->surface_destroy(s); }
};
struct ContextDeleter {
  const CairoLibrary* c;
  void operator()(cairo_t* cr) const { c->destroy(cr); }
};

bool finish(const CairoLibrary& c, cairo_surface_t* s, cairo_t* cr, std::string& reason) {
  cairo_status_t st = c.status(cr);
  if (st == CAIRO_STATUS_SUCCESS) {
    c.surface_finish(s);
    st = c.surface_status(s);
  }
  if (st != CAIRO_STATUS_SUCCESS) {
    reason = c.status_to_string(st);
    return false;
  }
  return true;
}

}  // namespace

bool drawing_ready(std::string& reason) { return cairo_library(reason) != nullptr; }

bool render(const Figure& f, Format format, std::string& out, std::string& reason,
            std::vector<std::string>* left_out) {
  out.clear();
  const CairoLibrary* lib = cairo_library(reason);
  if (lib == nullptr) return false;
  const CairoLibrary& c = *lib;
  std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(nullptr, SurfaceDeleter{lib});
  switch (format) {
    case Format::Svg:
      surface.reset(c.svg_surface_create_for_stream(append, &out, kPageWidth, kPageHeight));
      break;
    case Format::Pdf:
      surface.reset(c.pdf_surface_create_for_stream(append, &out, kPageWidth, kPageHeight));
      break;
    case Format::Png:
      surface.reset(
          c.image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(kPageWidth), static_cast<int>(kPageHeight)));
      break;
  }
  if (c.surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    reason = c.status_to_string(c.surface_status(surface.get()));
    return false;
  }
  std::unique_ptr<cairo_t, ContextDeleter> cr(c.create(surface.get()), ContextDeleter{lib});
  draw(c, cr.get(), f, left_out);
  if (format == Format::Png) {
    c.surface_flush(surface.get());
    const cairo_status_t st = c.status(cr.get()) != CAIRO_STATUS_SUCCESS
                                  ? c.status(cr.get())
                                  : c.surface_write_to_png_stream(surface.get(), append, &out);
    if (st != CAIRO_STATUS_SUCCESS) {
      reason = c.status_to_string(st);
      return false;
    }
    return true;
  }
  return finish(c, surface.get(), cr.get(), reason);
}

bool render_inline_svg(const Figure& f, std::string_view prefix, std::string& out, std::string& reason,
                       std::vector<std::string>* left_out) {
  std::string svg;
  if (!render(f, Format::Svg, svg, reason, left_out)) return false;
  // Drop the XML declaration; prefix ids and the references to them.
  const size_t start = svg.find("<svg");
  if (start == std::string::npos) {
    reason = "no svg element";
    return false;
  }
  out.clear();
  out.reserve(svg.size() + 1024);
  const std::string_view s(svg.data() + start, svg.size() - start);
  const std::string_view keys[] = {"id=\"", "href=\"#", "url(#"};
  size_t i = 0;
  while (i < s.size()) {
    bool hit = false;
    for (std::string_view k : keys) {
      if (s.compare(i, k.size(), k) == 0) {
        out.append(k);
        out.append(prefix);
        i += k.size();
        hit = true;
        break;
      }
    }
    if (!hit) out.push_back(s[i++]);
  }
  // The size of the root element in CSS pixels (HTML knows no "pt" there);
  // the view box keeps the drawing's own units.
  const size_t root_end = out.find('>');
  for (const std::string_view attr : {"width=\"", "height=\""}) {
    const size_t a = out.find(attr);
    if (a == std::string::npos || a > root_end) continue;
    const size_t close = out.find('"', a + attr.size());
    if (close != std::string::npos && close >= 2 && out.compare(close - 2, 2, "pt") == 0) out.erase(close - 2, 2);
  }
  return true;
}

}  // namespace graphics

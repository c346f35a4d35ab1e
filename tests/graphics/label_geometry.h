// The rule that no label overprints, checked on a planned figure: no two
// drawn labels meet, no drawn label covers a labelled point (a mark with a
// label, or the tip of a labelled vector), and the labels left out are
// exactly those planned as having no place.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/figure.h"

namespace label_geometry {

// A fixed text measure: 6 page units a character, 12 high.
inline graphics::TextSize measure(const std::string& text, double, void*) {
  return {6.0 * static_cast<double>(text.size()), 12.0};
}

// Plans the figure and checks the rule; gives the number of labels left out.
inline size_t expect_no_overprint(const graphics::Figure& f) {
  const graphics::Plan p = graphics::plan(f, measure, nullptr);
  struct Drawn {
    graphics::Box box;
    std::string text;
  };
  std::vector<Drawn> drawn;
  std::vector<graphics::Box> points;  // the labelled points
  const double r = graphics::kMarkRadius + 1.0;
  for (size_t i = 0; i < f.marks.size(); ++i) {
    if (f.marks[i].label.empty()) continue;
    const double x = p.t.page_x(f.marks[i].x), y = p.t.page_y(f.marks[i].y);
    points.push_back({x - r, y - r, 2.0 * r, 2.0 * r});
    if (!p.mark_labels[i].clash) drawn.push_back({p.mark_labels[i].box, f.marks[i].label});
  }
  for (size_t i = 0; i < f.arrows.size(); ++i) {
    if (f.arrows[i].label.empty()) continue;
    const double x = p.t.page_x(f.arrows[i].x), y = p.t.page_y(f.arrows[i].y);
    points.push_back({x - 3.0, y - 3.0, 6.0, 6.0});
    if (!p.arrow_labels[i].clash) drawn.push_back({p.arrow_labels[i].box, f.arrows[i].label});
  }
  for (size_t i = 0; i < drawn.size(); ++i) {
    const graphics::Box& b = drawn[i].box;
    EXPECT_GE(b.left, p.t.area.left) << drawn[i].text;
    EXPECT_LE(b.right(), p.t.area.right()) << drawn[i].text;
    EXPECT_GE(b.top, p.t.area.top) << drawn[i].text;
    EXPECT_LE(b.bottom(), p.t.area.bottom()) << drawn[i].text;
    for (size_t j = 0; j < i; ++j)
      EXPECT_FALSE(graphics::overlaps(b, drawn[j].box)) << drawn[i].text << " on " << drawn[j].text;
    for (const graphics::Box& q : points) EXPECT_FALSE(graphics::overlaps(b, q)) << drawn[i].text << " on a point";
  }
  const size_t labelled = points.size();
  const std::vector<std::string> left = graphics::left_out_labels(f, p);
  EXPECT_EQ(drawn.size() + left.size(), labelled);
  return left.size();
}

}  // namespace label_geometry

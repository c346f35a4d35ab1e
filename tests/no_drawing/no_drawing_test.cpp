// The drawing of a build without cairo's headers (graphics/no_drawing.cpp):
// every way of drawing fails, leaves no bytes behind and gives the reason a
// user acts on: the package to install and that the program is to be built
// again (installing the package alone changes nothing in a built program).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "graphics/figure.h"

namespace {

struct Case {
  const char* what;
  std::function<bool(std::string& out, std::string& reason)> draw;
};

TEST(NoDrawing, EveryPictureFailsAndNamesWhatToInstall) {
  const graphics::Figure f;
  const Case cases[] = {
      {"ready", [](std::string&, std::string& r) { return graphics::drawing_ready(r); }},
      {"svg", [&](std::string& o, std::string& r) { return graphics::render(f, graphics::Format::Svg, o, r); }},
      {"pdf", [&](std::string& o, std::string& r) { return graphics::render(f, graphics::Format::Pdf, o, r); }},
      {"png", [&](std::string& o, std::string& r) { return graphics::render(f, graphics::Format::Png, o, r); }},
      {"inline", [&](std::string& o, std::string& r) { return graphics::render_inline_svg(f, "p1-", o, r); }},
  };
  for (const Case& c : cases) {
    std::string out = "bytes of an earlier picture", reason;
    EXPECT_FALSE(c.draw(out, reason)) << c.what;
    if (std::string(c.what) != "ready") {
      EXPECT_EQ(out, "") << c.what;
    }
    EXPECT_EQ(reason,
              "this program was built without the pictures, since cairo's headers were missing; install the Debian "
              "package libcairo2-dev, then build again")
        << c.what;
  }
}

}  // namespace

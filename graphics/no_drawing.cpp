// The drawing of a build made without cairo's headers: every picture fails
// with a reason that names what to install, and the program does everything
// else as with them. The build with the headers uses render.cpp instead.
#include "graphics/figure.h"

namespace graphics {

namespace {

constexpr const char* kNotBuilt =
    "this program was built without the pictures, since cairo's headers were missing; install the Debian package "
    "libcairo2-dev, then build again";

}  // namespace

bool drawing_ready(std::string& reason) {
  reason = kNotBuilt;
  return false;
}

bool render(const Figure&, Format, std::string& out, std::string& reason, std::vector<std::string>*) {
  out.clear();
  reason = kNotBuilt;
  return false;
}

bool render_inline_svg(const Figure&, std::string_view, std::string& out, std::string& reason,
                       std::vector<std::string>*) {
  out.clear();
  reason = kNotBuilt;
  return false;
}

}  // namespace graphics

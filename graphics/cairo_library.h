// The drawing library, loaded when the first picture is drawn: the program
// is not linked with cairo (and its chain of font, image and X libraries),
// so every command that draws nothing starts and runs without it. The
// cairo headers give the types, constants and function signatures; the
// functions themselves come from the shared library through dlopen/dlsym.
#pragma once

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>

#include <string>

namespace graphics {

// The shared library that is loaded: the Debian package libcairo2.
inline constexpr const char* kCairoFile = "libcairo.so.2";

// Every cairo function the pictures use, by its name without "cairo_".
#define TAVEX_CAIRO_FUNCTIONS(X)                                                                         \
  X(arc) X(clip) X(close_path) X(create) X(debug_reset_static_data) X(destroy) X(fill) X(font_extents) \
  X(image_surface_create) X(line_to) X(move_to) X(new_sub_path) X(paint) X(pdf_surface_create_for_stream) \
  X(rectangle) X(restore) X(rotate) X(save) X(select_font_face) X(set_dash) X(set_font_size)             \
  X(set_line_cap) X(set_line_join) X(set_line_width) X(set_source_rgb) X(set_source_rgba) X(show_text)   \
  X(status) X(status_to_string) X(stroke) X(surface_destroy) X(surface_finish) X(surface_flush)          \
  X(surface_status) X(surface_write_to_png_stream) X(svg_surface_create_for_stream) X(text_extents)     \
  X(scale) X(translate)

// The table of the library's functions: `c.move_to(cr, x, y)` calls
// cairo_move_to. A loaded table has every entry set.
struct CairoLibrary {
#define TAVEX_CAIRO_ENTRY(name) decltype(&::cairo_##name) name = nullptr;
  TAVEX_CAIRO_FUNCTIONS(TAVEX_CAIRO_ENTRY)
#undef TAVEX_CAIRO_ENTRY
  // fontconfig's FcFini, found through cairo's own dependencies; null when
  // this cairo has no fontconfig (its font caches are then cairo's alone).
  void (*fc_fini)() = nullptr;
};

// Loads the shared library `file` and looks up every function of the
// table. False, with a reason that says what is missing and what to do,
// when the library cannot be loaded or lacks a function (it is then let go
// again). A library that was loaded whole stays until the program ends.
bool load_cairo(const char* file, CairoLibrary& lib, std::string& reason);

// The program's drawing library: kCairoFile, loaded on the first call and
// kept until the program ends (its font caches are given back at exit).
// Null, with the reason, when it cannot be loaded; the answer of the first
// call stands for the whole run.
const CairoLibrary* cairo_library(std::string& reason);

}  // namespace graphics

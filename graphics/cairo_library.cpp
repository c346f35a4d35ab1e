// Loads the drawing library at the first picture: dlopen of libcairo.so.2,
// then one dlsym per function of the table. A failure is told in words a
// user can act on, and the picture command that met it fails; every other
// command never touches the library.
#include "graphics/cairo_library.h"

#include <dlfcn.h>

#include <cstdlib>

namespace graphics {

namespace {

constexpr const char* kInstall = "install the cairo library, Debian package libcairo2";

// The last error of the dynamic loader, or a plain text when it has none.
std::string loader_error() {
  const char* e = dlerror();
  return e != nullptr ? std::string(e) : std::string("no reason given");
}

// Sets `fn` to the function `name` of the library `handle`; false when the
// library has no such symbol. POSIX guarantees that the object pointer
// dlsym returns converts to the function's own pointer type.
template <typename F>
bool look_up(void* handle, const char* name, F& fn) {
  static_assert(sizeof(F) == sizeof(void*), "a function pointer must fit a data pointer");
  void* p = dlsym(handle, name);
  if (p == nullptr) return false;
  fn = reinterpret_cast<F>(p);
  return true;
}

}  // namespace

bool load_cairo(const char* file, CairoLibrary& lib, std::string& reason) {
  lib = CairoLibrary{};
  // Every symbol of the library bound now, so that a broken library fails
  // here and not in the middle of a drawing; its names stay its own.
  void* handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    reason = "the drawing library " + std::string(file) + " cannot be loaded: " + loader_error() + "; " + kInstall;
    return false;
  }
  const char* missing = nullptr;
#define TAVEX_CAIRO_LOOK_UP(name) \
  if (missing == nullptr && !look_up(handle, "cairo_" #name, lib.name)) missing = "cairo_" #name;
  TAVEX_CAIRO_FUNCTIONS(TAVEX_CAIRO_LOOK_UP)
#undef TAVEX_CAIRO_LOOK_UP
  if (missing != nullptr) {
    reason = "the drawing library " + std::string(file) + " has no function " + missing + "; " + kInstall;
    lib = CairoLibrary{};
    dlclose(handle);
    return false;
  }
  // fontconfig is one of cairo's own dependencies; the lookup through the
  // handle searches them too.
  if (!look_up(handle, "FcFini", lib.fc_fini)) lib.fc_fini = nullptr;
  return true;
}

const CairoLibrary* cairo_library(std::string& reason) {
  struct Loaded {
    CairoLibrary lib;
    bool ok = false;
    std::string reason;
  };
  static const Loaded once = [] {
    Loaded l;
    l.ok = load_cairo(kCairoFile, l.lib, l.reason);
    return l;
  }();
  // The font caches of cairo and fontconfig live until the program ends;
  // they are given back then, after the last picture, so that a leak check
  // at exit sees only the program's own memory.
  static const bool registered = once.ok && std::atexit(+[] {
    once.lib.debug_reset_static_data();
    if (once.lib.fc_fini != nullptr) once.lib.fc_fini();
  }) == 0;
  (void)registered;
  if (!once.ok) {
    reason = once.reason;
    return nullptr;
  }
  return &once.lib;
}

}  // namespace graphics

// Compiled layouts: the program's own layouts compiled once, and a user's
// layout compiled when a write or read first uses it.
#include "layout/internal.h"

namespace layout {

namespace {

[[noreturn]] void bad_format(std::string_view text, int unit, bool reading) {
  FatalInfo info;
  info.place = "startio";
  info.message = "error in format";
  info.unit = unit;
  info.format = text;
  info.reading = reading;
  fatal(info);
}

}  // namespace

// Text that does not compile ends in a fatal error here, where try_compile returns null instead.
// No write or read is under way, so the error carries unit -1.
Format::Format(std::string_view text) : text_(text), c_(std::make_unique<Compiled>()) {
  bool too_complicated = false;
  if (!compile_layout(text, *c_, &too_complicated)) {
    if (too_complicated) fatal_too_complicated(text);
    bad_format(text, -1, false);
  }
}

Format::~Format() = default;
Format::Format(Format&&) noexcept = default;
Format& Format::operator=(Format&&) noexcept = default;

std::unique_ptr<Format> Format::try_compile(std::string_view text, bool* too_complicated) {
  auto c = std::make_unique<Compiled>();
  if (!compile_layout(text, *c, too_complicated)) return nullptr;
  // Starts from an empty Format because the constructor taking text would compile again and treat
  // a failure as fatal.
  std::unique_ptr<Format> f(new Format());
  f->text_ = std::string(text);
  f->c_ = std::move(c);
  return f;
}

void UserFormat::set(std::string_view text) {
  // Setting the same text again keeps the compiled layout, so a repeated write or read skips
  // compiling. Different text drops it, which ends the life of the reference get returned earlier.
  if (compiled_ && text == text_) return;
  text_ = std::string(text);
  compiled_.reset();
}

// Compiles on the first call after set stored new text, so errors in that text surface here, with
// the unit and direction of the statement using it.
const Format& UserFormat::get(int unit, bool reading) const {
  if (!compiled_) {
    bool too_complicated = false;
    compiled_ = Format::try_compile(text_, &too_complicated);
    if (!compiled_) {
      if (too_complicated) fatal_too_complicated(text_);
      bad_format(text_, unit, reading);
    }
  }
  return *compiled_;
}

}  // namespace layout

// Reading the first columns of a text line while looking at the rest of it:
// a reader that takes a line of fixed width learns whether anything but
// blanks was cut off, without keeping more of the line than it takes.
#include <algorithm>

#include "layout/internal.h"

namespace layout {

namespace {

// The layout the read stands for, named in a fatal report.
constexpr std::string_view kWholeLine = "(A)";

}  // namespace

Status read_head(int unit, std::span<char> head, bool& text_beyond, Want want) {
  Input in = unit_input(unit, false, kWholeLine);
  text_beyond = false;
  std::fill(head.begin(), head.end(), ' ');
  bool ended = false;       // the line feed was met
  bool unterminated = false;
  if (in.peek() < 0) {
    in.finish();
    if (want.end) return Status::End;
    FatalInfo info;
    info.place = "fmt";
    info.end_of_file = true;
    info.unit = unit;
    info.format = kWholeLine;
    info.reading = true;
    fatal(info);
  }
  size_t col = 0;
  // A carriage return seen beyond the head with nothing but blanks after
  // it so far: it counts as text only when more text follows.
  bool cr_pending = false;
  while (!ended) {
    const int c = in.get();
    if (c < 0) {
      unterminated = true;
      break;
    }
    if (c == '\n') {
      ended = true;
      break;
    }
    if (col < head.size()) {
      head[col] = static_cast<char>(c);
    } else if (c == '\r') {
      if (cr_pending) text_beyond = true;
      cr_pending = true;
    } else if (c != ' ') {
      text_beyond = true;
    }
    ++col;
  }
  in.finish();
  if (unterminated) {
    // The last line of the unit ended without a line feed.
    if (want.end) return Status::End;
    if (want.error) return Status::Error;
    FatalInfo info;
    info.place = "fmt";
    info.end_of_file = true;
    info.unit = unit;
    info.format = kWholeLine;
    info.reading = true;
    fatal(info);
  }
  return Status::Ok;
}

}  // namespace layout

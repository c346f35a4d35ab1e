// Reading command lines: the next line of a unit that is not a comment.
#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "command/command.h"
#include "layout/layout.h"

namespace command {

// A line is read whole with "(A)": a short line is padded with blanks, the
// characters of a long line beyond the field are skipped. A line whose first
// character is "*" is a comment and is passed over. The end of input (and a
// last line without a line feed) gives iend = 1; any other read failure is
// the fatal report of the layout engine.
void cmdget(int32_t iunit, std::span<char> line, int32_t& iend) {
  static const layout::Format kWholeLine("(A)");
  for (;;) {
    const layout::Status st =
        layout::read(iunit, kWholeLine, {layout::AOut(line)}, layout::Want{.error = false, .end = true});
    if (st == layout::Status::End) {
      iend = 1;
      return;
    }
    if (!line.empty() && line[0] == '*') continue;
    iend = 0;
    return;
  }
}

// The line is read into a field wider than LINE, so that what stands
// beyond LINE's length can be looked at before it is cut off; the read
// pads the field with blanks, so a blank tail means nothing was cut.
void cmdgtl(int32_t iunit, std::span<char> line, int32_t& iend, int64_t& lineno, int32_t& over) {
  static const layout::Format kWholeLine("(A)");
  static std::vector<char> wide;
  wide.resize(line.size() + static_cast<size_t>(kLookBeyond));
  over = 0;
  for (;;) {
    const layout::Status st = layout::read(iunit, kWholeLine, {layout::AOut(std::span<char>(wide))},
                                           layout::Want{.error = false, .end = true});
    if (st == layout::Status::End) {
      iend = 1;
      return;
    }
    ++lineno;
    if (!wide.empty() && wide[0] == '*') continue;
    std::copy_n(wide.begin(), line.size(), line.begin());
    // The tail beyond LINE without its trailing blanks and a final carriage
    // return (a line end written as CR LF).
    const std::string_view tail(wide.data() + line.size(), wide.size() - line.size());
    size_t end = tail.find_last_not_of(' ');
    end = end == std::string_view::npos ? 0 : end + 1;
    if (end > 0 && tail[end - 1] == '\r') --end;
    over = tail.substr(0, end).find_first_not_of(' ') == std::string_view::npos ? 0 : 1;
    iend = 0;
    return;
  }
}

}  // namespace command

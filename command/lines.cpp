// Reading command lines: the next line of a unit that is not a comment.
#include <cstdint>
#include <span>

#include "command/command.h"
#include "layout/layout.h"

namespace command {

void drop_line_end_return(std::span<char> line) {
  size_t k = line.size();
  while (k > 0 && line[k - 1] == ' ') --k;
  if (k > 0 && line[k - 1] == '\r') line[k - 1] = ' ';
}

// A line is read whole with "(A)": a short line is padded with blanks, the
// characters of a long line beyond the field are skipped. A line whose first
// character is "*" is a comment and is passed over. The end of input (and a
// last line without a line feed) gives iend = 1; any other read failure is
// the fatal report of the layout engine. A carriage return that ends a line
// (a script saved with CRLF line ends) is dropped: it stands for the line
// end, not for a character of the last word.
void cmdget(int32_t iunit, std::span<char> line, int32_t& iend) {
  static const layout::Format kWholeLine("(A)");
  for (;;) {
    const layout::Status st =
        layout::read(iunit, kWholeLine, {layout::AOut(line)}, layout::Want{.error = false, .end = true});
    if (st == layout::Status::End) {
      iend = 1;
      return;
    }
    drop_line_end_return(line);
    if (!line.empty() && line[0] == '*') continue;
    iend = 0;
    return;
  }
}

// The rest of a line beyond LINE is looked at as it is skipped: a line
// that holds only blanks there (or a carriage return that ends it) reads
// exactly as with cmdget.
void cmdgtl(int32_t iunit, std::span<char> line, int32_t& iend, int64_t& lineno, int32_t& over) {
  over = 0;
  for (;;) {
    bool beyond = false;
    const layout::Status st = layout::read_head(iunit, line, beyond, layout::Want{.error = false, .end = true});
    if (st == layout::Status::End) {
      iend = 1;
      return;
    }
    ++lineno;
    drop_line_end_return(line);
    if (!line.empty() && line[0] == '*') continue;
    over = beyond ? 1 : 0;
    iend = 0;
    return;
  }
}

}  // namespace command

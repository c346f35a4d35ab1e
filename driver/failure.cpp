// How a report run ends: the first failing command line, whether the run
// was aborted, and the exit status with its one line on standard error.
#include <string>

#include "driver/run_state.h"
#include "store/store.h"
#include "layout/layout.h"

namespace driver {

void command_failed(RunState& rs) {
  if (rs.failed_line != 0) return;
  std::string text(rs.line.data(), rs.line.size());
  while (!text.empty() && text.back() == ' ') text.pop_back();
  rs.failed_line = rs.line_number > 0 ? rs.line_number : 1;
  rs.failed_text = std::move(text);
}

void command_aborted(RunState& rs) {
  command_failed(rs);
  rs.aborted = true;
  rs.aborted_line = rs.line_number;
}

int run_status(const RunState& rs) {
  if (rs.failed_line == 0) return 0;
  std::string msg = "scalerep: command line " + std::to_string(rs.failed_line) + " \"" +
                    store::visible_text(rs.failed_text) + "\" failed; ";
  if (!rs.aborted) {
    msg += "the run went on to the end of its input";
  } else if (rs.aborted_line == rs.failed_line) {
    msg += "the run was aborted there";
  } else {
    msg += "the run was aborted at line " + std::to_string(rs.aborted_line);
  }
  msg += "; the run log fort.7 tells what went wrong";
  static const layout::Format kLine("(A)");
  layout::write(layout::kStderr, kLine, {layout::A(msg)});
  return 1;
}

}  // namespace driver

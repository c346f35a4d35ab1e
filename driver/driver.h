// The report routine of scalerep: start objects, banner, command loop and
// the two ways a run ends.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace driver {

// Runs one report run: creates the start objects, writes the banner and the
// ruler on the run log, reads commands from standard input until the input
// ends or a command aborts, then writes the ruler again. Returns the exit
// status of the run: 0 when no command failed, otherwise 1 after one line
// on standard error that names the first failing command line.
int exout2();

// The run log line for a command line that holds text beyond the width of
// the reader: the command is not carried out and the run is aborted.
std::string long_line_message(int64_t line_number);

// Whether a first word (a 128-character blank-padded field) names the
// command `upper`: only its exact upper-case or exact lower-case form.
bool is_command(std::string_view word_field, std::string_view upper);

// The number (1..nw) of the first of the line's words 1..nw that opens a
// quote without closing it; 0 when none does (also when the line holds
// fewer words). Writes nothing.
int32_t unclosed_word(std::string_view line, int32_t nw);

}  // namespace driver

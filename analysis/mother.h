// The analysis driver of tavex3.
#pragma once

namespace analysis {

// Runs the analysis script on standard input and returns when it is done;
// after an error it writes one message and ends the program with status 1.
void mother();

}  // namespace analysis

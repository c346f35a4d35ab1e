// The analysis driver of tavex3.
#pragma once

namespace analysis {

// Runs the analysis script on standard input; returns when it is done.
void mother();

}  // namespace analysis

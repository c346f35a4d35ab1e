// The record of a command that failed while the run went on.
#include "driver/run_state.h"

namespace driver {

void command_failed(RunState& rs) { rs.failed = true; }

}  // namespace driver

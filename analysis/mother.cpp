// The analysis driver of tavex3.
#include "analysis/mother.h"

namespace analysis {

// The optimal-scaling analysis is not built yet: until it is, the driver
// does nothing and the program ends at once.
void mother() {}

}  // namespace analysis

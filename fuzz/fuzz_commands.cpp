// Fuzz target: a command stream of the report program run against a fixed
// valid result file and raw data file.
#include <cstddef>
#include <cstdint>

#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::enter_work_dir();
  fuzz::make_result_files();
  fuzz::run_report(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}

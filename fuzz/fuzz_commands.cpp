// Fuzz target: a command stream of the report program run against a fixed
// valid result file and raw data file.
#include <cstddef>
#include <cstdint>

#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view script(reinterpret_cast<const char*>(data), size);
  if (!fuzz::stays_in_work_dir(script)) return -1;
  fuzz::enter_work_dir();
  fuzz::make_result_files();
  fuzz::run_report(script);
  return 0;
}

// Fuzz target: a saved-object file loaded by INFILE, then every command of
// the report program run on what it holds.
#include <cstddef>
#include <cstdint>

#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::enter_work_dir();
  fuzz::write_file("raw.txt", fuzz::kRawData);
  fuzz::write_file("result.dat", std::string_view(reinterpret_cast<const char*>(data), size));
  fuzz::run_report(fuzz::kEveryCommand);
  return 0;
}

// Fuzz target: a saved-object file loaded by INFILE, then every command of
// the report program run on what it holds.
#include <cstddef>
#include <cstdint>

#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::enter_work_dir();
  fuzz::write_file("raw.txt", fuzz::kRawData);
  const std::string_view file(reinterpret_cast<const char*>(data), size);
  fuzz::write_file("result.dat", file);
  // USERAW opens the raw data name the file records.
  fuzz::run_report(fuzz::stays_in_work_dir(file) ? fuzz::kEveryCommand : fuzz::kEveryCommandButUseraw);
  return 0;
}

// Fuzz target: raw data records read by the sample-score step, list-directed
// (first byte even) or with the layout "(3F4.1)" (first byte odd).
#include <cstddef>
#include <cstdint>

#include "fuzz/harness.h"

namespace {

// Writes fixed.txt and fixed.dat, the result of a small analysis of it read
// with the layout. The analysis runs once; the files are written again on
// every run, into the emptied working directory.
void make_layout_result() {
  static constexpr std::string_view kFixed =
      " 1.0 1.0 2.5\n 2.0 2.0 3.0\n 3.0 1.0 1.0\n 1.0 2.0 4.5\n 2.0 1.0 2.0\n 3.0 2.0 3.5\n";
  fuzz::write_file("fixed.txt", kFixed);
  static const std::string result = [] {
    fuzz::run_analysis(
        "TITLE 'FUZZ FIXED LAYOUT'\nDATA fixed.txt\nFORMAT '(3F4.1)'\nITEMS 3\nLEVEL 2 2 NOMINAL\n"
        "LEVEL 3 3 NUMERIC\nDIMENSION 2\nSAVE fixed.dat\n");
    return fuzz::read_file("fixed.dat");
  }();
  fuzz::write_file("fixed.dat", result);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  fuzz::enter_work_dir();
  fuzz::make_result_files();
  make_layout_result();
  fuzz::write_file("fuzzraw.txt", std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  const bool with_layout = (data[0] & 1) != 0;
  fuzz::run_report(with_layout ? "INFILE fixed.dat\nPCADIM 2\nRAWDATA fuzzraw.txt\nLSCR\nDSCR s.txt\nPSCR 1 2\n"
                               : "INFILE result.dat\nPCADIM 2\nRAWDATA fuzzraw.txt\nLSCR\nDSCR s.txt\nPSCR 1 2\n");
  return 0;
}

// Fuzz target: an analysis script of tavex3 with a small data file. The
// input is the data file, a line "%%", then the script (which names the
// data file data.txt).
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::enter_work_dir();
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const size_t sep = in.find("\n%%\n");
  const std::string_view raw = sep == std::string_view::npos ? in : in.substr(0, sep + 1);
  const std::string_view script = sep == std::string_view::npos ? std::string_view() : in.substr(sep + 4);
  if (!fuzz::stays_in_work_dir(script)) return -1;
  fuzz::write_file("data.txt", raw);
  layout::reset_units();
  layout::set_fatal_mode(layout::FatalMode::Throw);
  fuzz::sink().clear();
  layout::capture(layout::kStdout, &fuzz::sink());
  store::mxtclr(500000);
  try {
    analysis::run_script(script);
  } catch (const analysis::Error&) {
  } catch (const layout::FatalError&) {
  }
  layout::reset_units();
  return 0;
}

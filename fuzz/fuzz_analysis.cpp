// Fuzz target: an analysis script of tavex3 with a small data file. The
// input is the data file, a line "%%", then the script (which names the
// data file data.txt).
//
// The data file stays small: an input whose data part asks for more values
// than its length alone allows (list-directed repeat counts such as "9993*7"
// counted in full) is not run. With such counts the fuzzer had grown records
// of 32 to 92 items in a few bytes; the analysis of those (an eigenvalue
// problem of that order for every item of every sweep) is correct but takes
// up to a second a run in the fuzz build, and a handful of them took most of
// the target's time. Records that long written value by value still run:
// they cost the fuzzer their bytes. The reader of repeat counts is fuzzed in
// full by fuzz_layout and fuzz_rawdata.
//
// A script runs at most eight analyses (SAVE commands): every further one is
// the same code again, and scripts of a hundred SAVE lines, which the fuzzer
// grows to reach higher hit counts, came to take most of the target's time.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/harness.h"

namespace {

// At most one value per two bytes of a data part of the longest input.
constexpr uint64_t kMaxValues = 2048;
constexpr size_t kMaxAnalyses = 8;

// The number of values the list-directed records of the data part give at
// most: every item separated by blanks, commas or slashes counts once, a
// repeat count r* counts r.
uint64_t values_in(std::string_view raw) {
  const auto separator = [](char c) {
    return std::isspace(static_cast<unsigned char>(c)) || c == ',' || c == '/';
  };
  uint64_t count = 0;
  size_t i = 0;
  while (i < raw.size()) {
    if (separator(raw[i])) {
      ++i;
      continue;
    }
    size_t j = i;
    uint64_t repeat = 0;
    for (; j < raw.size() && std::isdigit(static_cast<unsigned char>(raw[j])); ++j)
      repeat = std::min<uint64_t>(repeat * 10 + static_cast<uint64_t>(raw[j] - '0'), kMaxValues + 1);
    count += j > i && j < raw.size() && raw[j] == '*' ? repeat : 1;
    while (j < raw.size() && !separator(raw[j])) ++j;
    i = j;
  }
  return count;
}

// The number of lines of the script whose first word is SAVE.
size_t analyses_in(std::string_view script) {
  size_t count = 0;
  while (!script.empty()) {
    const size_t end = std::min(script.find('\n'), script.size());
    std::string_view line = script.substr(0, end);
    script.remove_prefix(std::min(end + 1, script.size()));
    const size_t start = line.find_first_not_of(" ,\t");
    if (start == std::string_view::npos) continue;
    line.remove_prefix(start);
    const size_t stop = std::min(line.find_first_of(" ,'\t"), line.size());
    if (stop != 4) continue;
    bool save = true;
    for (size_t i = 0; i < 4; ++i)
      save = save && std::toupper(static_cast<unsigned char>(line[i])) == "SAVE"[i];
    count += save ? 1 : 0;
  }
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::enter_work_dir();
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const size_t sep = in.find("\n%%\n");
  const std::string_view raw = sep == std::string_view::npos ? in : in.substr(0, sep + 1);
  const std::string_view script = sep == std::string_view::npos ? std::string_view() : in.substr(sep + 4);
  if (!fuzz::stays_in_work_dir(script)) return -1;
  if (values_in(raw) > kMaxValues || analyses_in(script) > kMaxAnalyses) return -1;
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

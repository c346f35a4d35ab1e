// Shared pieces of the fuzz targets: a private working directory, a report
// run driven from a script held in memory, and a small valid result file.
#pragma once

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include <unistd.h>

#include "analysis/analysis.h"
#include "driver/driver.h"
#include "store/store.h"
#include "layout/layout.h"

namespace fuzz {

// Moves the process into a fresh directory of its own (once), and empties it
// at the start of every run: the runs write files under fuzzed names (SAVE,
// DSCR, OUTFILE of any word), which would otherwise pile up without end (in
// memory, where the directory is in /dev/shm). Every run writes the fixed files
// it needs itself. The directory is removed when the process exits.
// Corpus and artifact paths given to a target must be absolute (fuzz/run.sh
// passes them so).
inline char work_dir[32] = "/dev/shm/tavex-fuzz-XXXXXX";  // a plain array: still there at exit

inline void enter_work_dir() {
  static const bool made = [] {
    // In memory where the machine has it: the runs write and rewrite small
    // files all the time, and a disk would spend much of its time on them.
    if (::mkdtemp(work_dir) == nullptr) {
      std::strcpy(work_dir, "/tmp/tavex-fuzz-XXXXXX");
      if (::mkdtemp(work_dir) == nullptr) std::abort();
    }
    if (::chdir(work_dir) != 0) std::abort();
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(work_dir, ec);
    });
    return true;
  }();
  (void)made;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(work_dir, ec), end; !ec && it != end; it.increment(ec))
    std::filesystem::remove_all(it->path(), ec);
}

inline void write_file(const std::string& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Output of the runs: kept only until the next run.
inline std::string& sink() {
  static std::string s;
  return s;
}

// One report run of scalerep on the script, with the fatal report turned
// into an exception so that it is an ordinary outcome of a run.
inline void run_report(std::string_view script) {
  layout::reset_units();
  layout::set_fatal_mode(layout::FatalMode::Throw);
  sink().clear();
  layout::capture(layout::kStdout, &sink());
  layout::capture(7, &sink());
  layout::feed(layout::kStdin, std::string(script));
  store::mxtclr(500000);
  try {
    driver::exout2();
  } catch (const layout::FatalError&) {
  }
  layout::reset_units();
}

// Raw data of the small analysis: 12 samples of an ordinal, a nominal and
// a numerical item.
inline constexpr std::string_view kRawData =
    "1 1 2.5\n2 2 3.0\n3 1 1.0\n1 2 4.5\n2 1 2.0\n3 2 3.5\n"
    "1 1 1.5\n2 2 2.5\n3 1 4.0\n1 2 3.0\n2 1 2.0\n3 2 1.0\n";

// Runs an analysis script whose output is of no interest (it makes the
// fixed result files of the targets).
inline void run_analysis(std::string_view script) {
  layout::reset_units();
  std::string out;
  layout::capture(layout::kStdout, &out);
  store::mxtclr(500000);
  analysis::run_script(script);
  layout::reset_units();
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes raw.txt and result.dat, the result of a small MTV analysis of it.
// The analysis runs once; the files are written again on every call, since
// a fuzzed command may have overwritten them (DCOV result.dat).
inline void make_result_files() {
  static const std::string result = [] {
    write_file("raw.txt", kRawData);
    run_analysis(
        "TITLE 'FUZZ FIXTURE'\nDATA raw.txt\nITEMS 3\nLEVEL 2 2 NOMINAL\nLEVEL 3 3 NUMERIC\n"
        "DIMENSION 2\nSAVE result.dat\n");
    return read_file("result.dat");
  }();
  write_file("raw.txt", kRawData);
  write_file("result.dat", result);
}

// A fuzzed text that names files may name them only inside the working
// directory: the runs must not create or overwrite files elsewhere (they run
// with the fuzzing user's rights).
inline bool stays_in_work_dir(std::string_view text) { return text.find('/') == std::string_view::npos; }

// A script that runs every command of the report program on result.dat.
inline constexpr std::string_view kEveryCommand =
    "INFILE result.dat\nDUMPALL\nITEM\nLCROSS\nLCOV\nDCOV dcov.txt\nLSCA\nDSCA dsca.txt\n"
    "OUTFMT '(5F10.3)'\nIRAND 12345\nPCADIM 0\nLITM\nDITM ditm.txt\nPITM 1 2\nLCAT\nDCAT dcat.txt\n"
    "PCAT 1 2\nLEIV\nDEIV deiv.txt\nAXIS 1 2\nIRNG 0 0 0 0\nRAWDATA raw.txt\nLSCR\nDSCR dscr.txt\n"
    "PSCR 1 2\nRVITEM 1\nLITM\nLCAT\nOUTFILE out.txt\nUSERAW\n";
// The same without USERAW, for a result file whose raw data name could
// lead out of the working directory.
inline constexpr std::string_view kEveryCommandButUseraw = kEveryCommand.substr(0, kEveryCommand.size() - 7);

}  // namespace fuzz

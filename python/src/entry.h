// The two programs of the suite as functions of one process, for the Python
// package (and what builds on it): the analysis of tavex3 run on a CSV text
// held in memory, and the commands of scalerep run on a result file held in
// memory. Both run in the one object store of the process and use its units,
// so calls must not overlap: the caller holds one lock around each call.
#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "analysis/analysis.h"

namespace tavex_python {

// A run that failed: the program's own message (an analysis error, a score
// step's lines on the run log, or the fatal report of a unit or file).
class RunError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The work area of a run when the caller names none: tavex3's and
// scalerep's default.
inline constexpr int32_t kDefaultWork = 500000;

struct AnalysisRun {
  std::string result_file;  // the bytes of the saved-object file
  std::string listing;      // what tavex3 writes on standard output
  analysis::Result result;  // everything the analysis found
};

// Runs the analysis script `script` (lines separated by line feeds, as
// tavex3 reads them; it must name `data_name` in DATA and hold no SAVE) on
// the CSV text `csv`, which stands for the data file `data_name`, in a work
// area of `work` words, and saves the result file as SAVE would (into a
// private temporary directory, read back and removed). Throws RunError with
// the program's message.
AnalysisRun run_analysis(const std::string& script, const std::string& data_name, std::string csv, int32_t work);

struct ScriptRun {
  std::string listing;                        // what tavex3 writes on standard output
  std::map<std::string, std::string> files;   // the outputs asked for, by name
  bool saved = false;                         // whether a SAVE wrote a result file
  analysis::Result result;                    // what the last SAVE found
};

// Runs the analysis script `script` (lines separated by line feeds, as
// tavex3 reads them) in a work area of `work` words, in a private temporary
// directory: "%D" in a line stands for the directory, its apostrophes
// doubled, so that it is written inside a quoted word ('%D/t.tab'). The
// directory holds the `inputs` (name, bytes) before the run and afterwards
// the `outputs`, read back (a missing one is left out) before it is
// removed. A non-empty `data_name` makes the CSV text `csv` stand for the
// data file of that name. Made for SAVE TABLES and DATA TABLES: the tables
// of a data file, their sum and its analysis. Throws RunError with the
// program's message.
ScriptRun run_script(const std::string& script, const std::map<std::string, std::string>& inputs,
                     const std::vector<std::string>& outputs, const std::string& data_name, std::string csv,
                     int32_t work);

struct ReportRun {
  int status = 0;                             // scalerep's exit status: 0, or 1 after a failed command
  std::string listing;                        // standard output
  std::string log;                            // the run log (fort.7)
  std::map<std::string, std::string> files;   // the outputs asked for, by name
};

// Runs scalerep's `commands` (one line each, at most 80 characters once
// "%D" is replaced by the run's private directory) with a work area of
// `work` words. The directory holds the result file as "%D/r.tvx", the
// `inputs` (name, bytes) and afterwards the `outputs`, which are read back
// (a missing one is left out) before the directory is removed. Throws
// RunError for a directory that cannot be made or a line too long.
ReportRun run_report(const std::string& result_file, const std::map<std::string, std::string>& inputs,
                     const std::vector<std::string>& commands, const std::vector<std::string>& outputs,
                     int32_t work);

struct Scores {
  int32_t n = 0;              // records
  int32_t dim = 0;            // dimensions
  std::vector<float> values;  // n by dim, record after record
  std::string log;            // scalerep's run log (notes of UNSEEN PASSIVE)
};

// The sample scores of every record of the CSV text `csv` (of the form of
// the data the result file was made from: the same columns) on the first
// `dim` principal components, as scalerep's DNEW writes them after PCADIM
// dim (under UNSEEN PASSIVE when unseen_passive). Throws RunError with the
// score step's lines when a record cannot be scored.
Scores score_csv(const std::string& result_file, std::string csv, int32_t dim, bool unseen_passive, int32_t work);

}  // namespace tavex_python

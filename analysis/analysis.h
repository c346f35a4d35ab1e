// The optimal-scaling analysis of tavex3 as a library: the analysis script
// and its settings, the raw data reader, the optimisation itself and the
// result objects it leaves in the store and in the result file.
//
// Data flows one way: script -> settings -> raw data (outside the work area)
// -> prepared data (categories, cross frequencies) -> optimisation -> result
// objects in the store -> saved-object file.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace analysis {

enum class Level : int32_t { Nominal = 0, Ordinal = 1, Numeric = 2 };
enum class Criterion : int32_t { Mtv = 1, Mgv = 2 };

// A failure of the analysis. Its text names the offending word, record or
// file; the driver writes it and ends with exit status 1.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What a script has set so far. Item vectors are 0-based (item j is [j-1]).
struct Settings {
  std::string title;          // at most 72 characters
  std::string data_file;      // at most 128 characters
  std::string format = "*";   // at most 72 characters; "*" is list-directed
  int32_t nitem = 0;
  std::vector<Level> level;       // per item, ORDINAL by default
  std::vector<int32_t> variable;  // per item, item j is variable j by default
  Criterion criterion = Criterion::Mtv;
  int32_t nr = 2;
  int32_t nvec = 0;  // 0: the analysis dimension
  int32_t maxiter = 500;
  double eps = 1e-6;
};

// Raw data: n records of nitem values, record after record.
struct RawData {
  int32_t n = 0;
  int32_t nitem = 0;
  std::vector<float> values;
  // Value of item j (1-based) in record t (1-based).
  float at(int32_t t, int32_t j) const {
    return values[static_cast<size_t>(t - 1) * static_cast<size_t>(nitem) + static_cast<size_t>(j - 1)];
  }
};

// Reads every record of the raw data file with the layout (or list-directed
// for "*"), nitem values a record. Throws Error naming the file or the record.
RawData read_data(const std::string& file, const std::string& format, int32_t nitem);

// One line of the iteration history.
struct Step {
  int32_t iteration = 0;
  double criterion = 0;
  double change = 0;
};
using ProgressFn = std::function<void(const Step&)>;

// Everything the analysis found; vectors are 0-based, matrices column-major.
struct Result {
  // The data.
  int32_t n = 0, nitem = 0, nvar = 0, ncat = 0, nitmc = 0, nitmp = 0;
  std::vector<int32_t> idva, idvb, idi, idj;  // per item
  std::vector<int32_t> cat_item;               // per category: its item (1-based)
  std::vector<int32_t> idxvl;                  // per numerical item: its item
  std::vector<float> val, freq, ti;            // per category
  std::vector<float> rmx, rsx;                 // per numerical item
  std::vector<double> burt;                    // ncat x ncat cross frequencies
  // The optimisation.
  Criterion criterion = Criterion::Mtv;
  int32_t nr = 0, nvec = 0, nn = 0, ndh = 0;
  std::vector<double> t;      // per category: values standardised as numbers
  std::vector<double> s;      // per category: final quantifications
  std::vector<double> rdv;    // nvar x nvar: correlations at the start
  std::vector<double> v;      // nvar x nvar: final correlations
  std::vector<double> e;      // nvar eigenvalues of v, descending
  std::vector<double> x;      // nvar x nr loadings
  double value = 0;           // final criterion
  double vdet = 0;            // -log det v
  int32_t iterations = 0;
  bool converged = false;
  std::vector<Step> history;  // iteration 0 (the start) first
};

// The capacity of the work area the program runs with (set by --work; the
// default room when the store has not been cleared yet).
int32_t work_capacity();

// Words of the work area that the result objects take, headers included.
int64_t words_needed(int32_t nitem, int32_t nvar, int32_t ncat, int32_t nitmp, int32_t nr);

// Checks the settings against each other (variables numbered 1..NVAR, the
// dimensions); throws Error naming the offending setting.
void check_settings(const Settings& s);

// Runs the analysis on the data. on_data receives the result with its data
// tables filled (counts, categories) before the optimisation begins;
// progress receives every step, from the start (iteration 0) on. Throws
// Error for data it cannot analyse.
using DataFn = std::function<void(const Result&)>;
Result analyse(const Settings& s, const RawData& d, const ProgressFn& progress = {},
               const DataFn& on_data = {});

// Clears the store and puts every result object into it.
void store_results(const Settings& s, const Result& r, std::string_view date);

// Writes the saved-object file of the store to path, through a temporary
// file that is renamed only when complete. Returns the number of objects.
int32_t save_file(const std::string& path);

// Today as the 8-character date "dd/mm/yy".
std::string today();

// The command interpreter: one script line at a time. Output (echo,
// summary, progress, results) goes to unit 6.
class Script {
 public:
  // Takes one line of the script as read (without its line feed): skips a
  // comment line (first character "*"), refuses a line longer than 128
  // characters, and carries out the command.
  void input(std::string_view raw);
  // Carries out one line that is not a comment (at most 128 characters).
  void line(std::string_view text);
  // Called at the end of the script.
  void finish();

  const Settings& settings() const { return s_; }
  // The result of the last SAVE.
  const Result& last() const { return last_; }
  int32_t saves() const { return saves_; }

 private:
  void save(const std::string& file);

  Settings s_;
  Result last_;
  int32_t saves_ = 0;
  bool any_command_ = false;
};

// Runs a whole script given as text (lines separated by line feeds, lines
// beginning with "*" are comments; a last line without its line feed is
// still a line). Throws Error on the first failure.
void run_script(std::string_view text);

}  // namespace analysis

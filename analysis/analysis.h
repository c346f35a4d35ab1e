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

// MULTIPLE: the item enters the analysis as copies, each a nominal item and
// a variable of its own (multiple.cpp); the result file records a copy as
// NOMINAL.
enum class Level : int32_t { Nominal = 0, Ordinal = 1, Numeric = 2, Multiple = 3 };
enum class Criterion : int32_t { Mtv = 1, Mgv = 2 };
// How the missing codes of an item enter the analysis.
enum class Treatment : int32_t { Passive = 1, Extra = 2 };

// A spline level of a categorical item (LEVEL ... SPLINE): its degree (1 to
// 3; 0 for an item without one) and the interior knots asked for. The
// item's level is NOMINAL or ORDINAL beside it.
struct SplineLevel {
  int32_t degree = 0;
  int32_t knots = 0;
};

// The spline of an analysed item: its number (as messages name it) and
// the interior knots used.
struct SplineFit {
  int32_t item = 0;
  std::vector<double> knots;
};

// A value label: the text shown for one value of one item.
struct Label {
  int32_t item = 0;   // 1-based
  float code = 0;
  std::string text;   // at most 24 characters from a script; a data file's labels are kept whole
};

// A failure of the analysis. Its text names the offending word, record or
// file; the driver writes it and ends with exit status 1.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The CSV commands of a script (FORMAT CSV, SEPARATOR, DECIMAL, USE, ID and
// the texts of MISSING and ORDER). Per-item vectors are empty until a
// command sets them, then hold nitem entries.
struct CsvSettings {
  bool format_given = false;       // FORMAT was given: a DATA file named *.csv is then read as it says
  char separator = 0;              // SEPARATOR; 0: found from the file
  bool decimal_comma = false;      // DECIMAL COMMA
  std::vector<std::string> use;    // the words of every USE, in order
  std::string id;                  // ID; empty: none
  bool items_given = false;        // ITEMS was given (else the file's selection sets the count)
  // The items' column names once a command needed the items of the file
  // (by name, or for their count); a SAVE must find the same items.
  std::vector<std::string> items;
  bool items_fixed = false;
  std::vector<std::vector<std::string>> missing;  // per item: MISSING item 'text' ...
  std::vector<std::vector<std::string>> order;    // per item: ORDER item 'text' ...
  bool any_missing_text = false, any_order = false;
};

// What a CSV data file gave the analysis, for the result file (CSVS, CSVD,
// CSVH, CSVN, CSVC, CSVI, CTXK/CTXL/CTXS, CMCD, CMSK/CMSL/CMSS).
struct CsvData {
  bool used = false;
  char separator = ',';
  bool decimal_comma = false;
  bool header = false;
  int32_t ncol = 0;                              // fields per record
  std::vector<int32_t> columns;                  // per item: its 1-based column
  int32_t id = 0;                                // the 1-based ID column, 0 for none
  std::vector<std::vector<std::string>> texts;   // per item: its texts in category order (none: numbers)
  std::vector<float> code;                       // per item: the missing-cell code (0: no missing cell)
  std::vector<int64_t> cells;                    // per item: its missing cells
  std::vector<std::vector<std::string>> missing; // per item: the script's extra missing texts
  std::vector<float> largest;                    // per item: its largest value (-infinity for none)
};

// What a script has set so far. Item vectors are 0-based (item j is [j-1]).
struct Settings {
  std::string title;          // at most 72 characters
  std::string data_file;      // at most 128 characters
  std::string format = "*";   // at most 72 characters; "*" is list-directed
  int32_t nitem = 0;
  int32_t lines = 1;              // lines a list-directed record takes (LINES)
  std::vector<Level> level;       // per item, ORDINAL by default
  std::vector<int32_t> variable;  // per item, item j is variable j by default
  std::vector<SplineLevel> spline;  // per item (empty: no spline level)
  Criterion criterion = Criterion::Mtv;
  int32_t nr = 2;
  int32_t nvec = 0;  // 0: the analysis dimension
  int32_t maxiter = 500;
  double eps = 1e-6;
  // Survey data: missing codes, item names, value labels, header lines.
  // The per-item vectors are empty until a command sets them, then hold
  // nitem entries; a new item count empties them again.
  std::vector<std::vector<float>> missing;  // per item: its missing codes
  std::vector<Treatment> treatment;         // per item, PASSIVE by default
  std::vector<std::string> names;           // per item; "" keeps ITEMj
  std::vector<Label> labels;                // in the order given
  int32_t header = 0;                       // lines before the first record
  bool used_missing = false, used_names = false, used_header = false;
  // MISSING item RANGE low high: per item, the ranges whose values are
  // missing codes (the values of the data inside them become codes at SAVE).
  std::vector<std::vector<std::pair<float, float>>> missing_ranges;
  // Per item: 1 where LEVEL of the script set the level (a data file's
  // level then gives way).
  std::vector<char> level_given;
  bool weight_given = false;  // WEIGHT of the script (WEIGHT NONE too)
  // Per item: the question text a statistics-package file gives (empty: none).
  std::vector<std::string> item_labels;
  std::string data_kind;      // "SPSS", "STATA" or "SAS" for such a file
  std::string sas_catalog;    // LABELS file.sas7bcat: the value labels of a SAS file
  std::vector<std::string> header_names;    // taken from the header line at SAVE
  // Case weights: the item (1-based) whose value is each sample's weight;
  // 0 for none. The weight item is not analysed.
  int32_t weight = 0;
  // Supplementary items: per item 1 when it takes no part in the
  // optimisation but is quantified afterwards (empty: none).
  std::vector<char> supplementary;
  // The bootstrap: resamples (0: none), seed, and threads (0: one per core).
  int32_t boot_b = 0;
  int32_t boot_seed = 19;
  int32_t boot_threads = 0;
  // The permutation test: permuted data sets per test (0: none), seed, and
  // threads (0: one per core).
  int32_t perm_b = 0;
  int32_t perm_seed = 19;
  int32_t perm_threads = 0;
  // CSV data: the commands, and (in the settings a SAVE analyses) what the
  // file gave.
  CsvSettings csv;
  CsvData csv_data;
  // Per item: the 1-based data column it reads; empty when every item j
  // reads column j (no MULTIPLE item). The copies of a MULTIPLE item read
  // their original's column.
  std::vector<int32_t> column;
  // DATA TABLES f1 f2 ...: the tables files whose sum is analysed (empty:
  // the data file is read).
  std::vector<std::string> tables_files;
};

// Bootstrap standard errors and 95% percentile intervals: for each category
// quantification (ncat), each loading (nvar x nr, after the orthogonal
// Procrustes fit of each resample onto the solution) and each eigenvalue of
// V (nvar). A figure with nothing to compute it from is a quiet NaN: the
// standard error and interval of a quantity no successful resample
// produced (a category absent from every resample), and the standard error
// of one that a single resample produced.
struct Bootstrap {
  int32_t b = 0;        // resamples asked for
  int32_t failed = 0;   // resamples whose analysis could not be done
  int32_t seed = 0;
  // Whether enough resamples succeeded (2 at least) for the result file to
  // get the bootstrap objects.
  bool usable() const { return b - failed >= 2; }
  std::vector<double> s_se, s_lo, s_hi;
  std::vector<double> x_se, x_lo, x_hi;
  std::vector<double> e_se, e_lo, e_hi;
};

// The permutation test. Eigenvalues: b data sets in which every active
// item's values are permuted independently; for each dimension k (1..NVAR)
// the observed eigenvalue of V, its p-value (1 + the permuted eigenvalues k
// at least as large) / (1 + the data sets analysed) and the 95th percentile
// of the permuted eigenvalues k. Variables: for each variable, b data sets
// in which only its items are permuted; the p-value of its variance
// accounted for (its squared loadings summed over the NR dimensions). A
// figure with nothing to compute it from (no data set of its test could be
// analysed) is a quiet NaN.
struct Permutation {
  int32_t b = 0;                 // permuted data sets per test
  int32_t seed = 0;
  std::vector<int32_t> failed;   // 1 + NVAR: the eigenvalue test's, then each variable's
  std::vector<double> e_obs, e_p, e_q95;  // per dimension
  std::vector<double> v_obs, v_p;         // per variable
};

// A supplementary item after the analysis: its categories and their
// quantification, its correlations with the variables and its loadings.
struct Supplementary {
  int32_t item = 0;                // 1-based
  Level level = Level::Ordinal;
  std::vector<float> val;          // per category, ascending (none for a numerical item)
  std::vector<double> freq;        // per category: weighted frequency
  std::vector<char> extra;         // per category: a missing code of its own (EXTRA)
  std::vector<double> s;           // per category: the quantification
  double mean = 0, var = 0;        // a numerical item: weighted mean and variance
  std::vector<double> corr;        // per variable: correlation of the item's score with it
  std::vector<double> load;        // per dimension 1..NR: correlation with the component score
  int32_t nmiss = 0;               // samples with a missing code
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

// Where a reader hands its records instead of keeping them: blocks of at
// most kSinkRecords records (values record after record, nitem a record).
// The reader then returns the count of records (n) and no values.
using RecordSink = std::function<void(const float* values, int32_t records)>;
inline constexpr int32_t kSinkRecords = 4096;

// Reads every record of the raw data file with the layout (or list-directed
// for "*"), nitem values a record. Throws Error naming the file or the record.
// The first `header` lines of the file are skipped before the first record.
// A list-directed record takes `lines` lines (with a layout it must be 1:
// the layout sets a record's lines). With a sink the records go there.
RawData read_data(const std::string& file, const std::string& format, int32_t nitem, int32_t header = 0,
                  int32_t lines = 1, const RecordSink* sink = nullptr);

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
  // Missing codes: per item the number of samples holding one of its codes,
  // its treatment code (0 no codes, 1 PASSIVE, 2 EXTRA) and the number of
  // observed samples; per category whether it is a missing code made a
  // category of its own (EXTRA; empty when there is none).
  std::vector<int32_t> nmiss, mist, nobs;
  std::vector<char> extra_cat;
  // Case weights: the samples' total weight (N without weights) and the
  // weight item (1-based; 0 for none), which takes no part in the analysis.
  double wn = 0;
  int32_t weight_item = 0;
  // Supplementary items, in item order.
  std::vector<Supplementary> sup;
  Bootstrap boot;
  Permutation perm;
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
  // Notes of the summary on values of numerical items far from the item's
  // other values (none for a bootstrap resample).
  std::vector<std::string> far_notes;
  // The spline items in item order, and the summary's notes on them (none
  // for a data set derived from the real one).
  std::vector<SplineFit> splines;
  std::vector<std::string> spline_notes;
};

// The capacity of the work area the program runs with (set by --work; the
// default room when the store has not been cleared yet).
int32_t work_capacity();

// An integer word of a script command: an optional sign and digits, nothing
// else, within 32 bits; throws Error "BAD VALUE FOR cmd: word IS NOT AN
// INTEGER" otherwise.
int32_t integer_value(const std::string& cmd, const std::string& word);

// A real word of a script command (digits, a point, an exponent with E or
// D) rounded once to a 32-bit real; throws Error "BAD VALUE FOR cmd: word IS
// NOT A NUMBER" otherwise.
float real32_value(const std::string& cmd, const std::string& word);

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

// The analysis with a weight per record (wt, d.n values, each finite and
// >= 0; empty: every weight 1, bit for bit as d.n weights of 1, with no
// weight per sample kept): every frequency, cross frequency, mean,
// variance and correlation counts a sample by its weight. itemno gives the
// item number that messages name for each item of d (empty: item j is j).
// With every weight 1 the result is exactly that of the unweighted
// analysis. Weights are 32-bit reals
// like the data values they come from (a resample's whole draw counts are
// exact in them too), four bytes a sample.
// With a start (ncat quantifications) the optimisation begins there instead
// of at the values standardised as numbers, and a category whose samples all
// have weight 0 is allowed (a bootstrap resample): it stays free and scores
// nothing.
Result analyse_weighted(const Settings& s, const RawData& d, const std::vector<float>& wt,
                        const std::vector<int32_t>& itemno, const ProgressFn& progress = {},
                        const DataFn& on_data = {}, const std::vector<double>* start = nullptr);

// The analysis of a data set derived from the real data for the permutation
// test (d: the real data with values moved between records): the same
// steps from the same start (the category values standardised as numbers),
// except that a category that only samples of weight 0 hold stays free and
// scores nothing, a record with a missing code in every item is analysed
// (it scores 0 in every variable), and no notes are made. Throws Error for
// a data set that cannot be analysed.
Result analyse_permuted(const Settings& s, const RawData& d, const std::vector<float>& wt);

// ---- case weights (weights.cpp)

// Items that take no part in the optimisation: the weight item and the
// supplementary items (1-based, ascending).
std::vector<int32_t> excluded_items(const Settings& s);

// Carries out WEIGHT (w[0] is the command word); false for any other command.
bool weight_command(Settings& s, const std::string& cmd, const std::vector<std::string>& w);
// The weight of every record: the weight item's values, each checked to be
// finite and >= 0 (an error names the record). Empty without WEIGHT.
std::vector<float> case_weights(const Settings& s, const RawData& d);
// Words of the work area that the weight objects take (0 without WEIGHT).
int64_t weight_words(const Settings& s);
// Puts WITEM and WTOT into the store when the script gave WEIGHT.
void store_weight(const Settings& s, const Result& r);

// Whether the analysis of s can read the data file's records as they come,
// keeping none: no bootstrap, permutation test, supplementary or MULTIPLE
// item, MISSING ... RANGE or statistics-package file, which need the
// records at hand.
bool analysed_as_read(const Settings& s);
// Reads the data file of s and analyses it as it is read: one pass makes
// the tables, and the optimisation reads only them. The settings become
// those the analysis runs with (as the readers leave them). Notes of the
// reader go to `unit`.
Result analyse_as_read(Settings& s, int unit, const ProgressFn& progress = {}, const DataFn& on_data = {});

struct Tables;
// The tables of the data file of s (every item, the weight marked), read
// once; the settings become those the analysis would run with.
Tables make_tables(Settings& s, int unit);
// The analysis of the sum of the tables files: the items, their settings
// and the form of the data come from the tables (the script's item
// commands, where given, must be those they were made with); the settings
// become those the analysis runs with. Refuses BOOTSTRAP, PERMUTE and
// supplementary items, which need the records.
Result analyse_table_files(Settings& s, const std::vector<std::string>& files, const ProgressFn& progress = {},
                           const DataFn& on_data = {});

// ---- the bootstrap (bootstrap.cpp)

// Carries out BOOTSTRAP b [seed]; false for any other command.
bool bootstrap_command(Settings& s, const std::string& cmd, const std::vector<std::string>& w);
// Runs s.boot_b resamples of the analysed data (s, d: the items analysed;
// wt the case weights) from the solution r, in parallel; fills r.boot.
// Progress lines go to standard error.
void run_bootstrap(const Settings& s, const RawData& d, const std::vector<float>& wt, Result& r);
// Words of the work area the bootstrap objects take (0 without BOOTSTRAP,
// or when fewer than 2 resamples succeeded).
int64_t bootstrap_words(const Result& r);
// The same for a result of ncat categories, nvar variables and dimension nr.
int64_t bootstrap_words_for(int32_t ncat, int32_t nvar, int32_t nr);
// Puts the bootstrap objects into the store (nothing without BOOTSTRAP, or
// when fewer than 2 resamples succeeded).
void store_bootstrap(const Result& r);

// ---- the permutation test (permute.cpp)

// Carries out PERMUTE b [seed]; false for any other command.
bool permute_command(Settings& s, const std::string& cmd, const std::vector<std::string>& w);
// Runs the permutation test on the analysed data (s, d: the active items;
// wt the case weights, which stay with their records) against the solution
// r, in parallel; fills r.perm. Progress lines go to standard error.
void run_permutation(const Settings& s, const RawData& d, const std::vector<float>& wt, Result& r);
// Words of the work area the permutation objects take (0 without PERMUTE).
int64_t permutation_words(const Result& r);
// The same for a result of nvar variables.
int64_t permutation_words_for(int32_t nvar);
// Puts the permutation objects into the store (nothing without PERMUTE).
void store_permutation(const Result& r);
// The summary lines of the permutation test (nothing without PERMUTE).
void write_permutation_summary(int unit, const Result& r);

// ---- supplementary items (supplementary.cpp)

// Carries out SUPPLEMENTARY first last; false for any other command.
bool supplementary_command(Settings& s, const std::string& cmd, const std::vector<std::string>& w);
// Quantifies the supplementary items of s against the solution r (its
// item tables with every item of the data): fills r.sup.
void quantify_supplementary(const Settings& s, const RawData& d, const std::vector<float>& wt, Result& r);
// Words of the work area the supplementary objects take (0 without them):
// of the quantified items, of ns items with ncat categories in all, and of
// the supplementary items of s in the data d before they are quantified.
int64_t supplementary_words(const Result& r);
int64_t supplementary_words_for(int64_t ns, int64_t ncat, int32_t nvar, int32_t nr);
int64_t supplementary_words_before(const Settings& s, const RawData& d, int32_t nvar, int32_t nr);
// Puts the supplementary objects into the store (nothing without them).
void store_supplementary(const Result& r);
// The summary lines of the supplementary items.
void write_supplementary_summary(int unit, const Settings& s, const Result& r);

// Clears the store and puts every result object into it.
void store_results(const Settings& s, const Result& r, std::string_view date);

// Writes the saved-object file of the store to path, through a temporary
// file that is renamed only when complete. Returns the number of objects.
int32_t save_file(const std::string& path);

// Today as the 8-character date "dd/mm/yy".
std::string today();

// The width of a script line: nothing but blanks may stand beyond it.
inline constexpr size_t kScriptWidth = 128;

// The command interpreter: one script line at a time. Output (echo,
// summary, progress, results) goes to unit 6.
class Script {
 public:
  // Takes the next line of the script as read (without its line feed) and
  // counts it: skips a comment line (first character "*"), refuses a line
  // holding anything but blanks beyond column kScriptWidth, and carries out
  // the command.
  void input(std::string_view raw);
  // Carries out one line that is not a comment (at most kScriptWidth
  // characters). A tab outside a quoted word separates words like a blank.
  void line(std::string_view text);
  // Called at the end of the script.
  void finish();

  const Settings& settings() const { return s_; }
  // Whether a SAVE wrote its result file without all it was asked for (a
  // bootstrap of which fewer than 2 resamples succeeded): the run then ends
  // with exit status 1.
  bool incomplete() const { return incomplete_; }
  // The result of the last SAVE.
  const Result& last() const { return last_; }
  int32_t saves() const { return saves_; }

 private:
  void save(const std::string& file);
  // SAVE TABLES file: the tables of the data file (or the sum of the
  // tables files of DATA TABLES) as a tables file.
  void save_tables(const std::string& file);
  // Carries out one command of words w (w[0] the command word, cmd its
  // upper-case form), its items given by number.
  void command(const std::string& cmd, const std::vector<std::string>& w, const std::vector<char>& quoted);
  // The names the items go by for a command whose item word is `word`
  // ("" where an item has none); empty when no item has a name.
  std::vector<std::string> known_item_names(const std::string& cmd, const std::string& word);
  // The 1-based item of a name; refused when no item or two bear it.
  int32_t item_by_name(const std::string& cmd, const std::vector<std::string>& names, const std::string& word);
  // ITEMS n (word: n as given), also for the count a CSV file gives.
  void set_item_count(int32_t n, const std::string& word);
  // Takes the items of the CSV data file (see CsvSettings::items).
  void fix_csv_items();

  // Whether the data file is read as CSV (not with DATA TABLES, whose
  // tables give the items).
  bool csv_data() const;

  Settings s_;
  bool tables_csv_ = false;  // DATA TABLES of a CSV file's tables
  Result last_;
  int32_t saves_ = 0;
  bool incomplete_ = false;
  bool any_command_ = false;
  int64_t lines_ = 0;  // lines taken by input(), comments included
};

// ---- spline levels (model/spline.cpp)

// Carries out LEVEL first last SPLINE ORDINAL|NOMINAL [DEGREE d] [KNOTS k]
// for items first..last (w[0] is LEVEL); false when w[3] is not SPLINE.
bool spline_level_command(Settings& s, const std::vector<std::string>& w, int32_t first, int32_t last);
// Whether item j (1-based) has a spline level.
bool is_spline(const Settings& s, int32_t j);
// Refuses a spline level on a numerical or supplementary item.
void check_splines(const Settings& s);
// Words of the work area the spline objects take (0 without them); before
// the analysis, knots as asked for.
int64_t spline_words(const Settings& s, const Result& r);
// Puts SPLN and SPLK into the store (nothing without spline levels).
void store_splines(const Settings& s, const Result& r);

// ---- survey data: missing codes, names, labels, header lines (survey.cpp)

// Helpers the readers of the script (survey and CSV commands) and the result
// objects share. A valid item name: letters, digits, '_' and '.', at most 16.
bool is_item_name(std::string_view w);
// The text cut to at most n bytes at a character boundary, so that a cut
// label is never a piece of a UTF-8 character.
std::string cut_text(const std::string& t, size_t n);
// Items first..last of a command (words w1 and w2), checked against ITEMS.
void item_range(const Settings& s, const std::string& cmd, const std::string& w1, const std::string& w2,
                int32_t& first, int32_t& last);
// Refuses, with its message, an object the work area could not hold.
void check_stored(std::string_view name);
// Stores an integer array, or a text of field.size() characters.
void store_ints(std::string_view name, const std::vector<int32_t>& values);
void store_text(std::string_view name, const std::string& field);
// The summary's note of a label that names none of its item's categories.
void write_label_note(int unit, const Settings& s, const Label& l);

// Carries out MISSING, TREATMENT, NAMES, HEADER and LABEL (w[0] is the
// command word, cmd its upper-case form); false for any other command.
bool survey_command(Settings& s, const std::string& cmd, const std::vector<std::string>& w);
// Forgets the per-item survey settings (a new item count).
void reset_survey(Settings& s);
// Refuses survey settings that cannot be analysed (EXTRA for a numerical
// item with missing codes).
void check_survey(const Settings& s);
// With HEADER 1, FORMAT * and no NAMES, the item names of the data file's
// header line (empty otherwise). Throws Error for a line that does not hold
// ITEMS names.
std::vector<std::string> header_names(const Settings& s);
// The name of item j (1-based): from NAMES, else from the header line, else ITEMj.
std::string item_name(const Settings& s, int32_t j);
// Whether the script used any survey command: the summary takes its long
// form and the result file gets the survey objects.
bool survey_used(const Settings& s);
// Words of the work area that the survey objects take.
int64_t survey_words(const Settings& s, const Result& r);
// Puts the survey objects the script asked for into the store.
void store_survey(const Settings& s, const Result& r);
// The item table of the summary in its long form: name, level, variable,
// categories (value, frequency, label) and the number missing.
void write_survey_summary(int unit, const Settings& s, const Result& r);

// ---- CSV data files (csvdata.cpp)

// Whether the data file is read as CSV: FORMAT CSV, or without FORMAT a
// DATA file whose name ends in .csv or .tsv (in any case).
bool csv_format(const Settings& s);
// Carries out SEPARATOR, DECIMAL, USE, ID and ORDER (w[0] is the command
// word, cmd its upper-case form, quoted[k] whether word k was quoted);
// false for any other command.
bool csv_command(Settings& s, const std::string& cmd, const std::vector<std::string>& w,
                 const std::vector<char>& quoted);
// The column names of the items the CSV data file's selection (USE, ID)
// gives, in item order: read from the file's first records.
std::vector<std::string> csv_item_columns(const Settings& s);
// Reads the CSV data file for a SAVE: the settings s become those the
// analysis runs with (item names and labels of the texts, the missing-cell
// codes among the missing codes, what the file gave in s.csv_data). Notes
// of the reader go to `unit`.
// With a sink the records go there (not for a statistics-package file): a
// missing cell then holds the marker kCellMarker, as the missing-cell code
// of its item is known only at the end (s.csv_data.code).
RawData read_csv_data(Settings& s, int unit, const RecordSink* sink = nullptr);
inline constexpr uint32_t kCellMarker = 0x7fc0dea2u;

// CSV data held in memory instead of a file (the Python package hands a
// frame over this way): while set, a CSV DATA file of the name `name` is
// read from `text` and nothing of that name is read from disk. One text at
// a time, as the store is one per process; callers that run analyses from
// several threads hold one lock around the whole run.
void set_memory_data(std::string name, std::string text);
void clear_memory_data();

// The values of the data inside each item's MISSING ... RANGE become the
// item's missing codes (statdata.cpp).
void apply_missing_ranges(Settings& s, const RawData& d);
// The item names of the message text put beside the item numbers it names
// ("ITEM 3" becomes "ITEM 3 'income'"), for CSV data.
std::string with_item_names(const Settings& s, const std::string& text);
// The summary notes on CSV data: items missing in more than 20% of the
// records.
std::vector<std::string> csv_missing_notes(const Settings& s, const Result& r);
// Words of the work area the CSV objects take (0 for other data).
int64_t csv_words(const Settings& s);
// Puts the CSV objects into the store (nothing for other data).
void store_csv(const Settings& s);

// ---- multiple nominal items (multiple.cpp)

// The copies of the MULTIPLE items (see Level::Multiple): with the data d
// read, each MULTIPLE item j becomes min(NR, categories - 1) items in its
// place, named name:1, name:2, ..., each a variable of its own; every
// per-item setting follows the items, s.column records each item's data
// column and d gets a column per item. Nothing changes without a MULTIPLE
// item. Throws Error for MULTIPLE under MGV, in a VARIABLE of several items,
// as the weight or a supplementary item, and with BOOTSTRAP or PERMUTE.
void expand_multiple(Settings& s, RawData& d);
// Words of the work area ICOL takes (0 without MULTIPLE items).
int64_t multiple_words(const Settings& s);
// Puts ICOL, each item's data column, into the store (nothing without
// MULTIPLE items).
void store_multiple(const Settings& s);

// Runs a whole script given as text (lines separated by line feeds, lines
// beginning with "*" are comments; a last line without its line feed is
// still a line). Throws Error on the first failure.
void run_script(std::string_view text);

}  // namespace analysis

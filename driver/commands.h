// The command handlers of scalerep and the helpers they share: messages on
// the run log, look-ups of result objects and the checks made before a
// result array is handed to a writer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/run_state.h"
#include "store/store.h"
#include "store/view.h"

namespace writers {
struct RawCodes;
}

namespace driver {

// ---- messages on the run log

inline constexpr std::string_view kMsgAborted = "----- ERROR : THE PROGRAM IS ABORTED --";
inline constexpr std::string_view kMsgUnknown = "----- ERROR : UNKOWN COMMAND ----------";
inline constexpr std::string_view kMsgNeedInfile = "ERROR: INFILE SHOULD BE SET BEFORE THIS.";
inline constexpr std::string_view kMsgNeedPcadim = "ERROR: PCADIM SHOULD BE SET BEFORE THIS.";
inline constexpr std::string_view kMsgDimension = "ERROR: DIMENSION SPECIFICATION ";
inline constexpr std::string_view kMsgRvitemLevel = "RVITEM IS EFFECTIVE ON CATEGORICAL ITEMS.";
inline constexpr std::string_view kMsgVersion = "WARNING: VERSION INCOMPATIBLE";
inline constexpr std::string_view kMsgMtv = "WARNING: PCADIM IS GREATER THAN MTV DIMENSION.";
inline constexpr std::string_view kMsgAxisRange = "ERROR: AXIS NUMBER OUT OF RANGE.";
inline constexpr std::string_view kMsgCannotOpen = "ERROR: CANNOT OPEN FILE ";
inline constexpr std::string_view kMsgNoScores =
    "ERROR: NO SAMPLE SCORES ARE KEPT OR SHOWN; CORRECT THE RAW DATA FILE, GIVE RAWDATA OR USERAW AND THE "
    "COMMAND AGAIN.";

// One list-directed line holding `text` on the run log.
void log_line(std::string_view text);
// The words on the current command line, counted without the splitter's
// messages (a quoted word left open ends the count).
int32_t word_count(const RunState& st);
// A refused precondition: its message on the run log, then abort.
Outcome refuse(std::string_view text);
// A result object that is missing or cannot serve the command: its line on
// the run log, and the command counts as failed.
void report_invalid(RunState& st, std::string_view name);
// After a command: when the store refused an object for want of room, one
// line on the run log with the --work value the command needs.
void report_room_needed();

// Opens `name` on `unit`; on failure writes "ERROR: CANNOT OPEN FILE " with
// the name and the system's reason on the run log and returns false.
bool open_or_report(int32_t unit, const std::string& name, layout::Access access);
// The same for a file that is read: a missing file is never created.
bool open_input_or_report(int32_t unit, const std::string& name, layout::Access access);
// A file about to be written on `unit` must not be one that another unit has
// open (the run log, the result file, the raw data file, a redirected
// listing or command input): writing would truncate it. Writes one line on
// the run log and returns false when it is.
bool check_not_in_use(int32_t unit, const std::string& name);
// A file about to be read on `unit` must not be one that the run holds open
// for writing (an output file, the run log, a redirected listing): what it
// holds is what the run is writing, not the data the user meant. Writes one
// line on the run log and returns false when it is.
bool check_not_written(int32_t unit, const std::string& name);

// ---- result objects

// An object looked up by name.
struct Found {
  std::string name;
  store::ObjectInfo info;
};

// Looks an array up by data address, as the commands do: the store reports
// a missing name on the listing.
Found look_up(std::string_view name);
// The same look-up without any report.
Found look_up_quiet(std::string_view name);

// The checks a command makes before it hands result arrays to a writer.
// The first failing check is kept; later checks do nothing and give empty
// views, so a command runs them all and then asks ok().
class Checks {
 public:
  bool ok() const { return failed_.empty(); }
  const std::string& failed() const { return failed_; }
  void fail(std::string_view name) {
    if (failed_.empty()) failed_ = std::string(name);
  }

  // An integer scalar of the store that the command read into `value`: it
  // must exist as an integer scalar and, as a count, not be negative.
  void count(std::string_view name, int32_t value);
  // An integer scalar that only has to exist as one.
  void scalar(std::string_view name);
  // A real or integer array of at least `need` elements (need computed in
  // 64 bits; a negative or oversized need fails).
  store::RealView reals(const Found& f, int64_t need);
  store::IntView ints(const Found& f, int64_t need);
  // Every one of the first n elements lies in lo..hi.
  void in_range(const store::IntView& v, int64_t n, int64_t lo, int64_t hi, std::string_view name);
  // The variable of every item (IDVA) lies in 1..nvar, except the items
  // flagged in `out` (the weight and supplementary items), which have none (0).
  void variables(const store::IntView& v, int64_t n, int64_t nvar, const std::vector<char>& out);
  // The last-category vector IDI: non-decreasing within 0..ncat.
  void last_categories(const store::IntView& v, int64_t n, int64_t ncat, std::string_view name);
  // A condition on an object.
  void require(bool cond, std::string_view name) {
    if (!cond) fail(name);
  }

 private:
  std::string failed_;
};

// An array view of the object, or an empty view when it is not an array of
// that kind (for arrays that are passed along but not read).
store::RealView reals_or_empty(const Found& f);
store::IntView ints_or_empty(const Found& f);

// Elements an array object holds: its count, never more than its data
// words; -1 for an object that is no array.
int32_t element_count(const store::ObjectInfo& info);

// Product of two counts, for array sizes.
inline int64_t times(int64_t a, int64_t b) { return a * b; }

// Reads an integer scalar of the store into a run copy (kept on failure).
void read_count(std::string_view name, int32_t& value);

// Reads word k as an integer; false when it cannot be read.
bool read_int(RunState& st, int32_t k, int32_t& value);

// The output-file step of the D-commands: word 2 becomes the output-file
// name and is opened on the output unit. False when it cannot be opened.
bool output_file_step(RunState& st);

// ---- handlers (word 1 is the command word; each splits its own words)

Outcome cmd_infile(RunState& st);
Outcome cmd_outfile(RunState& st);
Outcome cmd_outfmt(RunState& st);
Outcome cmd_rawdata(RunState& st);
Outcome cmd_useraw(RunState& st);
// UNSEEN PASSIVE|ERROR: whether an answer that is no category of its item
// adds nothing to the scores or is the category error.
Outcome cmd_unseen(RunState& st);
// DNEW file out: the sample scores of the records of another data file.
Outcome cmd_dnew(RunState& st);

Outcome cmd_item(RunState& st);
Outcome cmd_lcross(RunState& st);
Outcome cmd_lcov(RunState& st);
Outcome cmd_dcov(RunState& st);
Outcome cmd_lsca(RunState& st);
Outcome cmd_dsca(RunState& st);
Outcome cmd_dumpall(RunState& st);

Outcome cmd_pcadim(RunState& st);
Outcome cmd_irand(RunState& st);
Outcome cmd_axis(RunState& st);
Outcome cmd_irng(RunState& st);
Outcome cmd_litm(RunState& st);
Outcome cmd_ditm(RunState& st);
Outcome cmd_pitm(RunState& st);
Outcome cmd_lcat(RunState& st);
Outcome cmd_dcat(RunState& st);
Outcome cmd_pcat(RunState& st);
Outcome cmd_deiv(RunState& st);
Outcome cmd_leiv(RunState& st);

Outcome cmd_lscr(RunState& st);
Outcome cmd_dscr(RunState& st);
Outcome cmd_pscr(RunState& st);
Outcome cmd_rvitem(RunState& st);
Outcome cmd_lnam(RunState& st);
// DNAM file: the items' numbers, names, levels, variables, missing counts
// and question texts as a CSV file.
Outcome cmd_dnam(RunState& st);
Outcome cmd_lsup(RunState& st);
Outcome cmd_lboot(RunState& st);
Outcome cmd_lperm(RunState& st);
Outcome cmd_dperm(RunState& st);
Outcome cmd_llod(RunState& st);
Outcome cmd_dlod(RunState& st);
Outcome cmd_lfit(RunState& st);
Outcome cmd_dfit(RunState& st);
Outcome cmd_lcen(RunState& st);
Outcome cmd_dcen(RunState& st);
Outcome cmd_rotate(RunState& st);
// Ends the rotation in force, if any, with a note on the run log (PCADIM
// changes the dimensions the rotation was made for).
void end_rotation(RunState& st);
Outcome cmd_lrsc(RunState& st);
Outcome cmd_drsc(RunState& st);

// The header lines and missing codes of the loaded results for the score
// step (none when the result file names none). False, after the log line,
// when an object is there but cannot serve.
bool raw_codes(RunState& st, writers::RawCodes& codes, int32_t nitem);

// The items of the loaded results that take no part in the analysis: the
// weight item (WITEM) and the supplementary items (SUPI), flagged per item
// in `out` (empty when the result file has neither). False, with the
// object's name in `bad`, when one of them is not a list of item numbers.
bool excluded_items(int32_t nitem, std::vector<char>& out, std::string& bad);
// The items outside the analysis as LNAM and the page show them: the weight
// item (WITEM, 0 when none) and, per item, the level of a supplementary item
// (SUPB: 0 nominal, 1 ordinal, 2 numeric; -1 for the other items) with its
// categories (SUPV, SUPC, SUPS and, when the file has them, the labels SUPL).
struct OutsideCategory {
  float value = 0.0f;
  float frequency = 0.0f;
  float score = 0.0f;
  std::string label;  // without trailing blanks; empty where none
};
struct OutsideItems {
  int32_t weight = 0;
  std::vector<int32_t> sup_level;
  std::vector<std::vector<OutsideCategory>> sup_categories;
  bool any() const { return weight != 0 || !sup_level.empty(); }
};
// False, with the object's name in `bad`, when one of the objects is there
// but cannot serve.
bool outside_items(int32_t nitem, OutsideItems& out, std::string& bad);
// The spline level of each item from SPLN and SPLK, as "spline ordinal
// degree 2 knots 37 53" ("" for an item without one; no entries without
// SPLN). False, with the object's name in `bad`, when they cannot serve.
bool spline_levels(int32_t nitem, std::vector<std::string>& levels, std::string& bad);

// Sets the item weights of the flagged items (rows of w, nitem x dim) to 0:
// they belong to no variable.
void clear_excluded_rows(const store::RealView& w, int32_t nitem, int32_t dim, const std::vector<char>& out);

// The plot call shared by PITM, PCAT and PSCR: columns xaxis and yaxis of
// the matrix, ld = npoints rows, dim columns. An axis outside 1..dim is
// refused with its message on the run log and nothing is plotted.
void plot_call(RunState& st, int32_t ld, const store::RealView& matrix, const store::IntView& irng);

// ---- the orientation of the dimensions

// The sign that turns dimension d of the saved arrays (the loadings X, their
// bootstrap intervals, the supplementary items' loadings SUPX) into the
// orientation of PCADIM's components: sign[d - 1] is -1 where component d of
// X points against component d of GVX, 1 elsewhere. `known` is false, and
// every sign 1, before PCADIM has computed the components (or when GVX or X
// cannot be compared); dimensions beyond those PCADIM computed keep 1.
struct Orientation {
  std::vector<float> sign;
  bool known = false;
};
Orientation dimension_signs(RunState& st, int32_t nr);

// ---- pictures, the HTML report and CSV files

// The category configuration CATX filled for the current dimension, with the
// arrays that list it (row i of x is the category order(i)).
struct CategoryConfiguration {
  store::RealView x;
  store::IntView itm;
  store::RealView val;
  store::IntView order;
};
std::optional<CategoryConfiguration> category_configuration(RunState& st);
// The item scores GVXW, NITEM by dim.
std::optional<store::RealView> item_score_array(RunState& st);
// The sample scores SCOR, N by dim, computed by the score step when absent;
// `abort` is set when the raw data file cannot be opened.
std::optional<store::RealView> sample_score_array(RunState& st, bool& abort);

Outcome cmd_gcat(RunState& st);
Outcome cmd_gitm(RunState& st);
Outcome cmd_glod(RunState& st);
Outcome cmd_gscr(RunState& st);
Outcome cmd_gbip(RunState& st);
Outcome cmd_gtrn(RunState& st);
Outcome cmd_geiv(RunState& st);
Outcome cmd_html(RunState& st);

// Whether OUTFMT names CSV output (the word CSV, upper or lower case).
bool is_csv_word(std::string_view word);

}  // namespace driver

// The run state of one report run: the record that every command of
// scalerep reads and changes, owned by exout2 for the whole run.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "command/command.h"
#include "layout/layout.h"

namespace driver {

// Units of the report program.
inline constexpr int32_t kIndd = 1;    // result (saved-object) file, binary
inline constexpr int32_t kInpdd = 5;   // command input
inline constexpr int32_t kLpdd = 6;    // the listing
inline constexpr int32_t kErdd = 7;    // the run log (fort.7, never opened by name)
inline constexpr int32_t kRawdd = 8;   // raw data file
inline constexpr int32_t kScoredd = 9;  // raw data file the held sample scores were made from
inline constexpr int32_t kOutdd = 12;  // output file of OUTFILE and the D-commands
inline constexpr int32_t kNewdd = 14;  // data file of new samples that DNEW scores

inline constexpr int32_t kLineLen = 80;     // a command line
inline constexpr int32_t kMaxWords = 5;     // words a command asks for at most
inline constexpr int32_t kTitleLen = 72;    // result titles and layouts
inline constexpr int32_t kNameLen = 128;    // file names
inline constexpr int32_t kDefaultSeed = 98765;
inline constexpr std::string_view kVersion = "TAVEX3-2";
inline constexpr std::string_view kDefaultOutFile = "@DUMMY.OUT";
inline constexpr std::string_view kDefaultOutFmt = "(10F12.5)";
inline constexpr std::string_view kDefaultRawData = "@rawdata.txt";

// The rotation in force (ROTATE), for the dimension it was computed for:
// the method word ("VARIMAX", "QUARTIMAX", "EQUAMAX", "PROMAX"; empty while
// none is in force), the promax power, the transformation L (dim by dim,
// column by column: the rotated loadings, the pattern, are the loadings
// times L) and the correlations Phi of the rotated dimensions (the identity
// for an orthogonal rotation), kept as 32-bit reals. PCADIM ends it.
struct RotationInForce {
  std::string method;
  int32_t power = 0;
  int32_t dim = 0;
  std::vector<float> l;
  std::vector<float> phi;
  bool active() const { return !method.empty(); }
  bool oblique() const { return method == "PROMAX"; }
};

// How a command handler ends.
enum class Outcome { Done, Abort };

struct RunState {
  // The current command line and its words.
  std::array<char, kLineLen> line{};
  std::array<command::Word, kMaxWords> words{};
  std::array<int32_t, kMaxWords> lens{};
  int64_t line_number = 0;      // number of the current line in the input, comments counted

  std::string outfl;            // output-file name, 128 characters
  layout::UserFormat outfm;     // output layout, a 72-character field
  std::array<char, kNameLen> rawdt{};  // raw data file name from the result file
  int32_t rawdt_len = 0;        // length of its first word, found by INFILE
  layout::UserFormat raw_format;  // raw data layout FORMAT of the result file

  std::string versn0{kVersion};
  std::array<std::string_view, 2> ctnam{"MTV ", "MGV "};
  int32_t irand = kDefaultSeed;
  int32_t iagve = 0;            // data address of GVE once the components exist
  std::string date;             // run date, "dd-Mon-yy"

  // Run copies of the result counts.
  int32_t n = 0;
  int32_t nitem = 0;
  int32_t ncat = 0;
  int32_t kfunc = 0;
  int32_t nr = 0;
  int32_t nvec = 0;
  int32_t nn = 0;
  int32_t ndh = 0;
  int32_t nvar = 0;
  int32_t nitmp = 0;

  int32_t dim = 0;              // component dimension; 0 until PCADIM succeeds
  int32_t computed_dim = 0;     // dimension the components were computed for

  // Plot state shared by PITM, PCAT and PSCR.
  int32_t xaxis = 1;
  int32_t yaxis = 2;
  int32_t mode = 4;
  std::array<float, 4> bounds{0.0f, 0.0f, 0.0f, 0.0f};  // xmin, xmax, ymin, ymax

  std::array<char, kTitleLen> title{};

  bool csv = false;             // OUTFMT CSV: the D-commands write CSV files

  RotationInForce rotation;     // ROTATE; none at start

  // The ID of each sample of the held scores (empty when the raw data file
  // has no ID column) and the name of the ID column.
  std::vector<std::string> score_ids;
  std::string score_id_name;
  // UNSEEN PASSIVE: an answer that is no category of its item adds nothing
  // to the sample's score (UNSEEN ERROR, the default: the category error).
  bool unseen_passive = false;
  // The case weights of the samples of the held scores, kept once a density
  // picture has read them again from the same file (empty until then).
  std::vector<float> score_weights;

  // How the run went (line_number above counts the lines read so far): the
  // first command line that failed (0 while none has) with its text, and
  // whether the run was aborted and on which line.
  int64_t failed_line = 0;
  std::string failed_text;
  bool aborted = false;
  int64_t aborted_line = 0;

  RunState();

  // Splits the first nw words of the current line.
  void split(int32_t nw);
  // Word k (1-based) as typed, and without its trailing blanks (a file name).
  std::string_view word(int32_t k) const;
  std::string file_name(int32_t k) const;
  // Sets the title field, blank-padded to 72 characters.
  void set_title(std::string_view text);
  std::string_view title_text() const { return std::string_view(title.data(), title.size()); }
  // The criterion name of KFUNC; four blanks for a criterion without a name.
  std::string_view criterion() const;
};

// Records the command being run (the current line) as the run's first
// failure, when no failure is recorded yet. Every failure of a command that
// lets the run go on calls it; the run then ends with exit status 1.
void command_failed(RunState& rs);
// The abort path: records the command being run as a failure (when it is
// the first) and marks the run as aborted on the current line. The caller
// writes the abort message on the run log and ends the loop.
void command_aborted(RunState& rs);
// At the end of the run: nothing, and 0, when no command failed; otherwise
// one line on standard error naming the first failing command line, whether
// the run was aborted, and the run log, and 1.
int run_status(const RunState& rs);

// A text blank-padded or cut to n characters.
std::string padded(std::string_view text, size_t n);

// Records the command being run as a failure of the run (the run goes on).
void command_failed(RunState& rs);

// The run date as "dd-Mon-yy": day blank-padded to two characters, the
// English month abbreviation and the two-digit year.
std::string format_date(int day, int month, int year);
std::string today();

}  // namespace driver

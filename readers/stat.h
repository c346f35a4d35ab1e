// The reader of statistics-package data files: SPSS (.sav, .zsav, .por),
// Stata (.dta) and SAS (.sas7bdat, .xpt), read through the ReadStat
// library, and the writer of sample scores back into SPSS and Stata files.
//
// A file is read in two steps. `read_stat_meta` reads what the file says
// of its variables: names, labels (the question texts), value labels, the
// codes that mean "no answer" (SPSS user-missing values and ranges), the
// measurement level and the case weight variable. `stat_as_csv` then reads
// the values of the chosen variables and gives them as the text of a CSV
// file (a header of their names, one record per case), which the CSV reader
// (csv.h) reads as it reads any CSV file; so both programs read these files
// exactly as they read the same data given as CSV:
//   - a number is written as the shortest decimal of its 32-bit real (the
//     value rounded once to the nearest 32-bit real); a value beyond the
//     largest 32-bit real is refused naming the variable and the case;
//   - a system-missing value (and an empty text) is an empty field, a
//     missing cell;
//   - a special missing value (Stata's .a to .z, SAS's .A to .Z and ._) is a
//     number of its own: with c the smallest whole number above every other
//     value of the variable (the values themselves, not the missing cells),
//     the special values the variable holds get c + 1, c + 2, ... in the
//     order ._, .a, .b, ... .z (`tag_codes` says which);
//   - a text is written in double quotes with its inner quotes doubled and
//     its trailing blanks dropped (SPSS pads its texts with blanks).
//
// Robustness: every count the file reports is checked before anything is
// made by it (variables at most kMaxVariables, value labels at most
// kMaxValueLabels per variable, texts at most kMaxTextBytes in all, cases
// at most `max_cells` values of the chosen variables); a file ReadStat
// cannot read is refused with ReadStat's reason. Refusals are CsvErrors, so
// callers treat them as the CSV reader's.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace readers {

// Whether this build reads statistics-package files (it was built with
// ReadStat's headers).
bool stat_files_supported();

enum class StatKind : uint8_t { Sav, Por, Dta, Sas7bdat, Xpt };

// The kind of a file from its name: .sav and .zsav, .por, .dta, .sas7bdat,
// .xpt (any case); nothing for another name.
std::optional<StatKind> stat_kind_of_name(std::string_view path);
// The kind FORMAT names: SAV (a .por file is read as SPSS portable), DTA,
// SAS or XPT; nothing for another word.
std::optional<StatKind> stat_kind_of_format(std::string_view format, std::string_view path);
// The FORMAT word of a kind: SAV, DTA, SAS or XPT (SAV for .por too).
std::string stat_format_word(StatKind kind);
// The package, as messages name it: "SPSS", "STATA" or "SAS".
std::string stat_package(StatKind kind);

// Whether a display format is that of a date or a time: Stata's %t and %d
// forms, and the SPSS and SAS formats whose name (the letters before the
// width) is one (DATE11, ADATE10, DATETIME20, TIME8, MMDDYY10., E8601DA., ...).
bool is_date_format(std::string_view format);

enum class Measure : uint8_t { Unknown, Nominal, Ordinal, Scale };

struct StatValueLabel {
  double value = 0;  // a number's label (tag 0)
  char tag = 0;      // a special missing value's label: '_' or 'a'..'z'
  std::string text;  // a text's label: the labelled text (value unused)
  bool of_text = false;
  std::string label;
};

struct StatVariable {
  std::string name;
  std::string label;   // the question text; empty: none
  std::string format;  // the display format the file gives (F8.2, %td, DATE9., ...)
  bool text = false;   // a string variable
  bool date = false;   // a date or time: its format is one
  Measure measure = Measure::Unknown;
  // SPSS user-missing values: each a range, lo == hi for a single value.
  std::vector<std::pair<double, double>> missing_ranges;
  std::vector<std::string> missing_texts;  // user-missing texts of a string variable
  std::vector<StatValueLabel> labels;
  std::string label_set;  // the name of its value labels' set (SAS: its format's name)
};

struct StatMeta {
  StatKind kind = StatKind::Sav;
  std::vector<StatVariable> variables;
  int64_t rows = -1;   // as the file says; -1 where it does not
  int32_t weight = -1; // the case weight variable (0-based), -1 for none
  std::vector<std::string> names() const;
};

constexpr size_t kMaxVariables = 65536;
constexpr size_t kMaxValueLabels = 100000;
constexpr int64_t kDefaultMaxCells = int64_t{1} << 32;

// The variables of a file. Refused (CsvError): a file that cannot be
// opened, a file ReadStat cannot read (its reason), a count out of bounds.
StatMeta read_stat_meta(const std::string& path, StatKind kind);

// The value labels of a SAS catalog (.sas7bcat) for the variables of a SAS
// file: a variable whose set of labels (its format's name, compared without
// case, a leading $ and a trailing point) the catalog holds gets them,
// unless it has labels already. Refused (CsvError) as read_stat_meta.
void read_stat_catalog(const std::string& path, StatMeta& meta);

// Per chosen column: the code of each special missing value it holds, in
// the order ._, .a, ... .z (tag and code).
struct TagCode {
  char tag = 0;
  float code = 0;
};

// The chosen columns (0-based, each once, in the order given) of every case
// as CSV text, as said above. `tags` gets one list per column.
std::string stat_as_csv(const std::string& path, const StatMeta& meta, std::span<const int32_t> columns,
                        std::vector<std::vector<TagCode>>& tags, int64_t max_cells = kDefaultMaxCells);

// The shortest decimal that reads back as v (the form the CSV text holds).
std::string shortest_decimal(float v);

// --------------------------------------------------------------- writing
// Sample scores as an SPSS (.sav) or Stata (.dta) file: the ID column first
// when there is one (a text variable), then one numeric variable per
// dimension. A NaN is written as a system-missing value. Refused
// (CsvError): a file that cannot be written, ReadStat's refusals.
struct ScoreColumn {
  std::string name;
  std::string label;
  std::vector<double> values;
};
void write_stat_scores(const std::string& path, StatKind kind, const std::string& id_name,
                       const std::vector<std::string>& ids, const std::vector<ScoreColumn>& columns);

}  // namespace readers

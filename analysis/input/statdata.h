// Data files of the statistics packages (SPSS, Stata, SAS) in the analysis
// script: the file is read through readers/stat.h into the text of a CSV
// file, which the CSV step reads as any CSV file; what the file says of its
// variables (names, question texts, value labels, missing values, levels,
// the case weight) stands in for the commands a script would give, and a
// command of the script always wins.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "readers/csv.h"
#include "readers/stat.h"

namespace analysis {

// The kind of the DATA file: FORMAT SAV, DTA, SAS or XPT, or without
// FORMAT the file's extension; nothing for other data.
std::optional<readers::StatKind> stat_kind(const Settings& s);

// The items' variable names the selection (USE, ID) gives, in item order.
std::vector<std::string> stat_item_columns(const Settings& s);

// A statistics-package file opened for a SAVE.
struct StatInput {
  readers::StatKind kind = readers::StatKind::Sav;
  readers::StatMeta meta;
  readers::CsvSelection file;    // the items' and the ID's variables (0-based)
  readers::CsvSelection text;    // the same columns in the CSV text
  std::vector<int32_t> columns;  // the variables the text holds, in its order
  std::vector<std::vector<readers::TagCode>> tags;  // per text column
  std::string csv;               // the text
  std::vector<char> script_missing;  // per item: the script gave its missing codes
  std::vector<std::string> file_parts, script_parts;  // what came from where, gathered
  std::vector<std::string> notes;    // the summary's notes, complete after stat_after_read
};

// Opens the file of s for a SAVE: checks the selection (no date or time
// variable among the items), takes the levels, the weight item and the
// missing texts of string variables from the file where the script gave
// none, and reads the values into the CSV text. Refusals are Errors or the
// reader's CsvErrors.
StatInput open_stat_data(Settings& s);

// After the values are read: the question texts, the missing codes (the
// user-missing values, the ranges, the codes of the special missing values)
// where the script gave none, and the value labels of the values the data
// hold (appended to `labels`, before the script's, so that a LABEL of the
// script wins). `texts` holds each item's texts in category order.
void stat_after_read(Settings& s, StatInput& in, const RawData& d,
                     const std::vector<std::vector<std::string>>& texts, std::vector<Label>& labels);

// Carries out LABELS file.sas7bcat (the SAS catalog of the value labels of
// a SAS data file); false for any other command.
bool stat_command(Settings& s, const std::string& cmd, const std::vector<std::string>& w);
// Refuses LABELS with data that are no SAS file.
void check_labels_file(const Settings& s);

// A name an item can take made from a variable name that is none: every
// other character an underscore, cut to 64 characters.
std::string suggested_name(const std::string& name);

}  // namespace analysis

// CSV raw data in the report: the objects a result file holds for an
// analysis of a CSV file (FORMAT "CSV", CSVS, CSVD, CSVH, CSVN, CSVC, CSVI,
// the texts CTXK/CTXL/CTXS, the missing-cell codes CMCD and the extra
// missing texts CMSK/CMSL/CMSS), the items' names, and items named on a
// command line. A result file without these objects reads as before.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "driver/commands.h"
#include "writers/scores_csv.h"
#include "writers/writers.h"

namespace driver {

// Whether the raw data layout field (FORMAT) names a CSV file: the word CSV
// followed by blanks.
bool is_csv_format(std::string_view field);
// The word of a FORMAT field that names a statistics-package file read as
// CSV data (SAV, DTA, SAS or XPT); empty for any other.
std::string stat_format_word(std::string_view field);
// The FORMAT field of the loaded results (blanks when there is none).
std::string raw_format_field();

// The CSV objects of the loaded results as the score step reads them; the
// missing codes of `codes` tell which items have a missing-cell code (the
// item's CMCD is one of its missing codes). False, after the object's
// line on the run log, when one is missing or cannot serve.
bool csv_layout(RunState& st, int32_t nitem, const writers::RawCodes& codes, writers::CsvLayout& layout);

// The names of the items (INAME, trimmed), or nothing when the result file
// holds no names for nitem items.
std::vector<std::string> item_names(int32_t nitem);

// The question texts of the items (ILBL, ILBS: a statistics-package file's
// variable labels), item j at j - 1; nothing when the result file holds none
// or they cannot serve.
std::vector<std::string> question_texts(int32_t nitem);
// Per item: for a copy of a multiple nominal item (a result file with ICOL,
// the copy named base:k) its item's name base; "" for any other item, and
// for every item without ICOL.
std::vector<std::string> copies_of(int32_t nitem);

// The full texts of the categories of the text items as their labels
// (label k - 1 of category k): category c of a text item whose value is k
// is its k-th text (CTXS); labels of other categories stay as they are.
// Nothing changes without the text objects or with objects that do not fit.
void full_texts(int32_t nitem, int32_t ncat, std::vector<std::string>& label);

// Word k as an item: its number, or the name of an item of the loaded
// results. False when it is neither (the command aborts); a name that
// stands for several items is told on the run log first.
bool read_item(RunState& st, int32_t k, int32_t& item);

// The value of item `item` in every sample of the CSV raw data file open on
// `unit`, as the score step reads it (a NaN where the field is no category);
// false, after the reader's message on the run log, when the file cannot
// be read: `bad` is then the record (0: the file as a whole).
bool csv_item_values(RunState& st, int32_t unit, int32_t item, std::vector<float>& values, int32_t& bad);

}  // namespace driver

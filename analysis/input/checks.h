// Checks that keep the analysis honest about its data and its result file:
// the framing of list-directed records, the scale of numerical items, the
// room the report program needs for a result file, and the notes on items
// whose codes look like measurements.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/analysis.h"

namespace analysis {

// Reads the data file (which exists and ends with a line feed), after its
// header lines, as list-directed records of nitem values. Every record
// begins on a new line and ends at the end of a line, every record takes
// `lines` lines (LINES; a first record that takes another number is refused
// with the number it took), no value is empty and none is left over after
// a record's last value. Each value is read by the same list-directed reader as the report
// program uses, from the same text, so both read the same numbers. Throws
// Error naming the record, the line, what was found and what ITEMS expects.
RawData read_list_records(const std::string& file, int32_t nitem, int32_t header = 0, long long file_size = 0,
                          int32_t lines = 1, const RecordSink* sink = nullptr);

// Reserves room for the values a data file of `size` bytes can hold, so that
// the value vector is not copied as it grows.
void reserve_for_file(std::vector<float>& values, long long size);

// The message for a record that a layout cannot read: the record number,
// the first item the layout cannot read and the record's line(s). The record
// is found again in the file (a layout takes the same lines for every
// record).
std::string bad_formatted_record(const std::string& file, const std::string& format, int32_t nitem,
                                 int64_t record);

// Refuses a numerical item whose mean or variance cannot be held as a
// finite 32-bit real (the variance also as a non-zero, full-precision one):
// the report program standardises the item with the stored values, so it
// would not reproduce the analysis.
void check_numeric_scale(int32_t item, double mean, double variance);

// Words of the work area the report program needs to run every command on
// a result file: its run objects, the result objects, the principal
// components of dimension nr with the solver's work arrays, the category
// configuration CATX and the sample scores SCOR with their work arrays.
int64_t report_words_needed(int32_t n, int32_t nitem, int32_t nvar, int32_t ncat, int32_t nitmp, int32_t nr);

// The same with the words the result objects take given: every object of
// the result file (those of the survey, weight, supplementary and bootstrap
// commands among them), as the report program restores them.
int64_t report_words_needed(int64_t results, int32_t n, int32_t nitem, int32_t nvar, int32_t ncat, int32_t nitmp,
                            int32_t nr);

// Refuses a result file whose report would not fit into the work area this
// program runs with; the message gives the --work size to use. The check
// before the optimisation counts the objects every result file holds; the
// one before the file is written (check_report_room_of) counts the words
// the result objects in the store take.
void check_report_room(int32_t n, int32_t nitem, int32_t nvar, int64_t ncat, int32_t nitmp, int32_t nr);
void check_report_room_of(int64_t results, int32_t n, int32_t nitem, int32_t nvar, int32_t ncat, int32_t nitmp,
                          int32_t nr);

// What to do when the work area is too small: the --work size to give.
std::string work_advice(int64_t words_needed);

// The notes on a numerical item's values that lie far from its other
// values: x holds the item's observed values (in record order), w their
// weights (above 0; empty: every weight 1) and sample their record numbers.
// A value is noted when its distance from the (weighted) mean of the other
// values exceeds 10 of their standard deviations (divisor: their total
// weight), or when the other values are all equal and it is not. The first
// kFarNotes values get a note each, one more line counts the rest.
inline constexpr int kFarNotes = 5;
std::vector<std::string> far_value_notes(int32_t item, const std::vector<float>& x, const std::vector<float>& w,
                                         const std::vector<int32_t>& sample);

// The notes of the summary: a categorical item with a code that is not a
// whole number, and an item with more than 50 categories, one note each.
std::vector<std::string> item_notes(const Result& r);

}  // namespace analysis

// CSV raw data in the score step: the records of a CSV data file read with
// the reader both programs share (readers/csv.h), turned into the item
// values the analysis gave the same fields.
//
// The file is read as the result file records it: its separator, decimal
// mark and header, its number of columns, the column of each item and of
// the ID. A field becomes its item's value as in the analysis: a number is
// itself; a text of a text item is the code of that text among the item's
// saved texts (text k is value k); a missing cell (empty, NA, N/A, ., NaN,
// or one of the item's extra missing texts) is the item's missing-cell code.
// A field that cannot be a value of its item (a text the item's texts do
// not hold, a text in an item of numbers, a missing cell in an item without
// a missing-cell code) is no category of a categorical item, and a record
// that cannot be read for a numerical item.
//
// Refused before any score, each with one message line: what the reader
// refuses, a file with another number of columns, a header whose names are
// not the items' names, another number of records than the samples.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "store/view.h"

namespace writers {

// What the result file records of a CSV raw data file.
struct CsvLayout {
  char separator = ',';
  bool decimal_comma = false;
  bool header = false;
  int32_t columns = 0;                           // fields per record
  std::vector<int32_t> item_columns;             // per item: its 1-based column
  int32_t id_column = 0;                         // the 1-based ID column; 0: none
  std::vector<std::vector<std::string>> texts;   // per item: its texts in code order; empty: an item of numbers
  std::vector<std::vector<std::string>> missing; // per item: its extra missing texts
  std::vector<float> missing_code;               // per item: the value of a missing cell ...
  std::vector<uint8_t> has_missing_code;         // ... when the item has one (1)
  std::vector<std::string> names;                // per item: its name; empty: the result file names none
  // A statistics-package file (FORMAT SAV, DTA, SAS or XPT; empty for CSV):
  // its variables are the columns, read into the text of a CSV file as the
  // analysis read them (readers/stat.h).
  std::string stat_format{};
};

class CsvRecords {
 public:
  // `prefix` opens every message line (the routine that reads).
  explicit CsvRecords(CsvLayout layout, std::string prefix = "DSSSCR: ");
  ~CsvRecords();
  CsvRecords(const CsvRecords&) = delete;
  CsvRecords& operator=(const CsvRecords&) = delete;

  // Reads the file open on rawunit through and checks it against the layout
  // and the n samples (any number of records when n < 0). `numerical` flags the items whose value is a number
  // the score uses (a field that is none is then a record that cannot be
  // read); the others are categorical or add nothing. False after its
  // message on msgunit.
  bool start(int32_t rawunit, int32_t msgunit, int32_t n, std::vector<uint8_t> numerical);

  // The values of the next record (sample t) into x(1..nitem): a value that
  // is no category of a categorical item is a NaN, which equals no category
  // value. False after "DSSSCR: READ ERROR SAMPLE= t" on msgunit when a
  // numerical item's field is no number, or after the reader's message.
  bool next(int32_t msgunit, int32_t t, store::RealView x);

  // The field of item j (1-based) in the record just read as a message
  // shows it, when its value is no category: the text in apostrophes, a
  // number, or "(MISSING)" for a missing cell; empty otherwise.
  std::string unmatched(int32_t j) const;

  // The ID of every record read so far (empty without an ID column) and
  // the ID column's name ("id" in a file without a header).
  const std::vector<std::string>& ids() const { return ids_; }
  const std::string& id_name() const { return id_name_; }
  // The number of records the file holds, once start has read it through.
  int64_t records() const { return records_; }

 private:
  struct Impl;
  CsvLayout layout_;
  std::string prefix_;
  std::unique_ptr<Impl> impl_;
  std::vector<std::string> ids_;
  std::string id_name_;
  int64_t records_ = 0;
};

struct RawCodes;

// The message line of a value that is no category of its item:
// "DSSSCR: CATEGORY DEFINITION ERROR SAMPLE= t ITEM= j VALUE= v", with the
// item's name after its number where the result file names the items, and
// the field as the CSV file holds it in place of v for a CSV field.
void category_error(int32_t msgunit, int32_t t, int32_t item, float value, const RawCodes& codes);

}  // namespace writers

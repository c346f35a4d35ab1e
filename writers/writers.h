// Report writers: the paged table writer, the input data overview, the
// category and scale listings, sample scores and the output-file writer, and
// the matrix utilities.
//
// Arrays are handed in place as views of the work area, in the argument order
// of the routines' descriptions; the callers guarantee that each view holds
// the elements the routine touches (the views still throw if not).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/view.h"
#include "layout/layout.h"

namespace writers {

using store::IntView;
using store::RealView;

// ---- paged tables (table.cpp)
void wrtabx(int32_t unit, int32_t ld, int32_t nrow, int32_t ncol, RealView a, std::string_view title,
            int32_t type);
void dslpcr(int32_t unit, int32_t n, RealView d, RealView b);

// ---- input data overview (overview.cpp); a4, a5 and a11 are not read.
void dslp21(int32_t unit, int32_t nitem, int32_t ncat, IntView a4, IntView a5, IntView lev, IntView itm,
            RealView val, RealView freq, int32_t nnum, IntView a11, RealView mean, RealView var,
            IntView numid, RealView rev, IntView order);

// ---- category and scale listings (categories.cpp)
void dsmkct(int32_t nitem, int32_t ndim, RealView g, int32_t ncat, IntView itm, RealView s, RealView x,
            IntView order);
void dslcat(int32_t unit, int32_t ncat, int32_t ndim, IntView itm, RealView val, RealView x, IntView order,
            std::string_view title);
void dsdcat(int32_t unit, int32_t ncat, int32_t ndim, IntView itm, RealView val, RealView x, IntView order);
void dslsca(int32_t unit, int32_t ncat, IntView itm, RealView val, RealView ti, RealView s, IntView order);
void dsdsca(int32_t unit, int32_t ncat, IntView itm, RealView val, RealView ti, RealView s, IntView order);

// ---- sample scores and the output-file writer (scores.cpp)
class CsvRecords;  // scores_csv.h
// The header lines and missing codes of the raw data file, as the result
// file names them; the default (no header lines, empty views) is a file
// without either.
struct RawCodes {
  int32_t nhead = 0;  // lines before the first record
  IntView mist;       // per item: 0 no missing codes, 1 PASSIVE, 2 EXTRA
  IntView misk;       // per item: cumulative number of missing codes
  RealView misc;      // the codes, item after item
  // Per item: 1 for an item read with the record that adds nothing (the
  // weight and supplementary items); empty when there is none.
  std::vector<char> skip{};
  // The names of the items for messages (empty: the result file names none).
  std::vector<std::string> names{};
  // The records of a CSV raw data file (null: the file is read with the
  // layout, or list-directed).
  CsvRecords* csv = nullptr;
  // UNSEEN PASSIVE: null under UNSEEN ERROR. Otherwise a value of a
  // categorical item that is no category of the item adds nothing to the
  // sample's score (as a PASSIVE missing code) and is counted here, item j
  // at j - 1 (the vector is sized to the items by the score step).
  std::vector<int64_t>* unseen = nullptr;
  // Per item: the 1-based data column it reads (ICOL: the copies of a
  // multiple nominal item read their original's); empty: item j reads
  // column j. A record then holds as many values as the largest column.
  std::vector<int32_t> column{};
  bool skipped(int32_t j) const { return static_cast<size_t>(j - 1) < skip.size() && skip[static_cast<size_t>(j - 1)]; }
};
// layout is the raw data layout ("*" for list-directed records). A PASSIVE
// missing code of an item adds nothing to the score; an EXTRA code is an
// ordinary category. A value that is no category is the category error,
// or, with codes.unseen, adds nothing and is counted. True when every sample's scores were made; false when
// a record could not be read or a value is no category of its item (the
// message is on msgunit, and the samples after it have no scores), and
// false, with its message, when the file does not fit the results: a
// list-directed record that leaves values over on its last line (reported
// before any other fault of the file; the scores of the samples before it
// are then not to be kept), or more records than the n samples.
bool dssscr(int32_t rawunit, int32_t msgunit, const layout::UserFormat& layout, int32_t n, int32_t nitem,
            int32_t ncat, int32_t nnum, int32_t ndim, IntView lev, IntView last, IntView numx, RealView val,
            RealView s, RealView w, RealView x, IntView cat, RealView mean, RealView vr, RealView sd,
            RealView sc, const RawCodes& codes = {});
// The number of records of the raw data file open on rawunit, of any
// length, read with the raw data layout after nhead header lines, for
// dssscr to score them all. ends_inside: the file ends inside the record
// after the counted ones (a list-directed record short of its values, a
// last line without a line end); the unit is rewound.
struct RecordCount {
  int64_t records = 0;
  bool ends_inside = false;
};
RecordCount count_records(int32_t rawunit, const layout::UserFormat& layout, int32_t nitem, int32_t nhead);
void dssetx(int32_t nvar, int32_t ndim, int32_t nitem, IntView var, RealView g, RealView w, RealView rev);
void dsdout(int32_t msgunit, int32_t unit, const layout::UserFormat& layout, int32_t ld, int32_t nrow,
            int32_t ncol, RealView a, int32_t option);

// ---- names, labels and quantifications of the items (names.cpp)
// LBOOT: the bootstrap standard errors and 95% percentile intervals beside
// the eigenvalues, loadings and category quantifications; how many
// resamples they rest on; "n/a" for a figure no resample produced.
void dslboot(int32_t unit, int32_t b, int32_t failed, int32_t seed, bool oriented, int32_t nvar, int32_t nr,
             int32_t ncat, RealView e, RealView ese, RealView elo, RealView ehi, RealView x, RealView xse, RealView xlo,
             RealView xhi, IntView itm, RealView val, RealView s, RealView sse, RealView slo, RealView shi,
             RealView rev);
// LSUP: the supplementary items (quantifications, correlations with the
// variables, loadings on the components, category labels).
void dslsup(int32_t unit, int32_t nsup, int32_t nvar, int32_t nr, bool oriented, std::string_view names,
            std::string_view labels, IntView item, IntView lev, IntView cum, RealView val, RealView freq, RealView s,
            RealView corr, RealView load);
// One table: per item its number, name (16 characters from names, or ITEMj
// when names is empty), level, variable and number missing (0 when missing
// is empty), then per category its number, value, label (24 characters from
// labels, blank when labels is empty) and quantification.
// Items outside the analysis (the weight item, supplementary items) give
// their own level text in `levels` (8 characters; empty: the level of lev)
// and their own categories in `extra` (listed without a category number).
struct NamCategory {
  float value = 0.0f;
  std::string label;
  float score = 0.0f;
};
struct NamOutside {
  std::vector<std::string> levels;              // item j at j - 1, or none
  std::vector<std::vector<NamCategory>> extra;  // item j at j - 1, or none
  // The question text of item j at j - 1 (a statistics-package file's
  // variable label), shown on a line of its own under the item; or none.
  std::vector<std::string> questions{};
  // A line shown above item j (at j - 1), before its own: the item whose
  // copies follow (multiple nominal items); or none.
  std::vector<std::string> groups{};
};
void dslnam(int32_t unit, int32_t nitem, std::string_view names, IntView lev, IntView var, IntView missing,
            IntView last, RealView val, std::string_view labels, RealView s, const NamOutside& outside = {});

// ---- matrix utilities and item reversal (matrix.cpp)
void dsscov(int32_t ld, int32_t n, RealView a);
void dsmcpy(int32_t lda, int32_t ldb, int32_t n, RealView a, RealView b);
void dsseiv(int32_t n, int32_t m, RealView ev, float& ratio);
void dfkakb(int32_t k, int32_t unused1, int32_t unused2, IntView last, int32_t& ka, int32_t& kb);
void dsrvss(int32_t k, int32_t nitem, int32_t ncat, IntView last, RealView s);
void dsrvti(int32_t k, int32_t nitem, int32_t ncat, IntView last, RealView t);
void dfndim(int32_t n, int32_t unused, IntView last, IntView flag, int32_t& total, int32_t& ncatitems);
void dfkmax(int32_t n, int32_t unused, IntView last, int32_t& kmax);

// ---- cells shared by the writers (cells.cpp)
namespace cells {

// The print width: the integer scalar PRCOL of the store, read at every call.
// An absent PRCOL is reported by the store and counts as 79.
int32_t prcol();

// Entries per block of a table: (width - margin) / divisor, truncating, kept
// within 1 and the number of fields of the table's row layout, so that a
// block is never empty (an empty block would never advance) and never has
// more entries than the layout has fields.
int32_t per_block(int32_t width, int32_t margin, int32_t divisor, int32_t fields);

// A real truncated toward zero to a 32-bit integer; a value outside the
// integer range or not a number gives the lowest integer, which needs 11
// columns and so prints as asterisks in the I6 and I10 fields of the reports.
int32_t trunc_int(float v);

// Element k (1-based) of a view as one value for the layout engine, read in
// place; k outside the view throws std::out_of_range.
layout::Arg real_cell(RealView v, int64_t k);
layout::Arg int_cell(IntView v, int64_t k);
// Elements first..first+count-1 as one run, in place (count 0: no values).
layout::Arg real_run(RealView v, int64_t first, int64_t count);
layout::Arg int_run(IntView v, int64_t first, int64_t count);

}  // namespace cells

}  // namespace writers

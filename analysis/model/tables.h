// The tables of the analysis: everything the optimisation reads of the
// data, made in one pass over the records and nothing per sample. Counts
// are whole numbers; weights, values and their products are exact sums
// (exact.h), so the tables of any split of the records add up to the
// tables of the whole and the analysis of their sum is the analysis of the
// whole, bit for bit.
//
// For the items analysed (the weight item left out; supplementary items
// in, marked), with categories numbered item after item over the
// categorical items (PASSIVE missing codes are in no category):
//   count(c), weight(c)            samples in category c
//   cross(c, c')                   samples in c and c' (c of an earlier item)
//   nobs(j), wobs(j)               samples without a PASSIVE code of item j
//   for a numerical item k, over its observed samples: sum of w x, of w x x
//   cat_num(c, k)                  over the samples of c with k observed:
//                                  their count, weight and sum of w x_k
//   num_num(k, l), k < l           over the samples with both observed:
//                                  count, weight, sums of w x_k, w x_l, w x_k x_l
// Without case weights every weight is 1: the weight sums are left empty
// and the counts stand for them.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "analysis/model/exact.h"

namespace analysis {

// One item of the tables: what the analysis was set to for it (the parts
// of a sum must agree on it) and its categories.
struct TableItem {
  int32_t number = 0;        // the item's number in the script (messages name it)
  std::string name;          // its name ("" for none)
  Level level = Level::Ordinal;
  int32_t variable = 1;
  bool supplementary = false;
  Treatment treatment = Treatment::Passive;
  std::vector<float> missing;          // its missing codes, ascending
  std::vector<std::string> texts;      // a CSV item's text answers in code order (none: numbers)
  std::vector<float> val;              // a categorical item: its categories, ascending
  // The case weight of the records: an item of the data that takes no
  // part in the tables (no categories, no sums).
  bool weight = false;
  // Where its values came from: a CSV file's 1-based column (0 otherwise),
  // the extra missing texts of the script, its missing cells, the code
  // they took (0: none; a text item's is one past its texts, a number
  // item's the smallest whole number above its values) and its largest
  // value (-infinity for none), from which a sum of parts finds the code
  // of the whole.
  int32_t column = 0;
  std::vector<std::string> cell_texts;
  int64_t cells = 0;
  float cell = 0;
  float largest = -std::numeric_limits<float>::infinity();
  int64_t nmiss = 0;                   // samples holding one of its missing codes
  int64_t nobs = 0;                    // samples without a PASSIVE code
  exact::WeightSum wobs;               // their weight (weighted tables)
  exact::ValueSum sum, sum2;           // a numerical item: sums of w x and w x x over them
};

struct Tables {
  // The version of the layout of a tables file (SAVE TABLES).
  static constexpr int32_t kVersion = 1;

  int64_t n = 0;              // records
  bool weighted = false;      // the weights are case weights (not all 1)
  // The form of the data file the records came from, which a result file
  // of the tables records for the report program: the layout ("*" list-
  // directed, a layout, "CSV"), header lines and lines a record, and for a
  // CSV file its separator, decimal comma, header line, columns and ID
  // column (1-based, 0 for none).
  std::string format = "*";
  int32_t header = 0, lines = 1;
  bool csv = false;
  char separator = ',';
  bool decimal_comma = false, csv_header = false;
  int32_t ncol = 0, id = 0;
  exact::WeightSum wn;        // their total (weighted tables)
  std::vector<TableItem> items;

  // Derived from the items: the first category (0-based) of each
  // categorical item, its number of categories (0 for a numerical one) and
  // the numerical items' places among themselves (-1 for categorical).
  std::vector<int32_t> first, kcat, numpos;
  int32_t ncat = 0, nnum = 0;

  std::vector<int64_t> count;             // ncat
  std::vector<exact::WeightSum> weight;   // ncat (weighted)
  std::vector<int64_t> cross;             // ncat x ncat, column-major; (c, c') with item(c) < item(c')
  std::vector<exact::WeightSum> wcross;   // the same (weighted)
  std::vector<int64_t> cn_count;          // ncat x nnum
  std::vector<exact::WeightSum> cn_weight;
  std::vector<exact::ValueSum> cn_sum;
  // nnum x nnum, (k, l) with k < l, column-major
  std::vector<int64_t> nn_count;
  std::vector<exact::WeightSum> nn_weight;
  std::vector<exact::ValueSum> nn_sum_k, nn_sum_l, nn_sum_kl;

  bool categorical(size_t j) const { return !items[j].weight && items[j].level != Level::Numeric; }
  bool numerical(size_t j) const { return !items[j].weight && items[j].level == Level::Numeric; }
  // Takes the form of the data of o (and whether it is weighted).
  void take_form(const Tables& o);
  // Numbers the categories and the numerical items, and sizes every table
  // (all zero) for the items as they stand.
  void shape();
};


}  // namespace analysis

namespace analysis {

// The tables made in one pass over records whose categories are not known
// beforehand: each categorical item's distinct values get codes as they
// come, the tables grow with them, and finish() orders every item's
// categories ascending. PASSIVE missing codes are in no category. Values
// are compared as 32-bit reals (-0 and +0 are one category, kept as the
// first of them came).
class TableStream {
 public:
  // items: the tables' items with their settings (no categories yet);
  // columns: per item its 0-based place in a record of `stride` values.
  // `too_many(ncat)` tells when the categories found are more than the
  // tables may hold: from then on only the categories are counted (the
  // tables finish() gives are then incomplete, see complete()).
  // all_missing(t) is called for a record t (1-based over every record
  // added) holding a missing code in every item; it may throw.
  TableStream(std::vector<TableItem> items, std::vector<int32_t> columns, int32_t stride, bool weighted,
              std::function<bool(int64_t)> too_many, std::function<void(int64_t)> all_missing);
  ~TableStream();
  TableStream(const TableStream&) = delete;
  TableStream& operator=(const TableStream&) = delete;

  // Adds m records (values record after record) with their weights (null:
  // every weight 1).
  void add(const float* values, int32_t m, const float* weights);
  // Values of the bit pattern `bits` (a reader's mark of a missing cell,
  // whose code is known only at the end) are missing codes of every item.
  void mark_cells(uint32_t bits);
  // The tables; cell_codes gives per item the code of its marked cells (0:
  // none), which joins its missing codes. Once only.
  Tables finish(const std::vector<float>& cell_codes = {});
  // Whether every record went into the tables (the categories were never
  // too many).
  bool complete() const;

 private:
  struct State;
  std::unique_ptr<State> st_;
};

// The items of the tables of the items of s (no categories yet): their
// settings, numbered for messages by itemno (empty: item j is j).
std::vector<TableItem> table_items(const Settings& s, const std::vector<int32_t>& itemno);
// Whether ncat categories are more than the work area holds the result
// objects of (the analysis refuses them once their count is known).
std::function<bool(int64_t)> too_many_categories(const Settings& s);
// Refuses ncat categories of the items of s that the work area cannot
// hold the result objects of.
void check_category_room(const Settings& s, int64_t ncat);
// The refusal of record t that holds a missing code in every item.
std::function<void(int64_t)> all_missing_refusal(const Settings& s);

// The analysis of the tables t of the items of s (the weight item and the
// supplementary items left out; itemno numbers them for messages, empty:
// item j is j). far(j) gives the far-value notes of numerical item j
// (0-based), where the records were at hand (empty: none). Throws Error for
// tables it cannot analyse.
Result analyse_tables(const Settings& s, const Tables& t, const std::vector<int32_t>& itemno,
                      const ProgressFn& progress = {}, const DataFn& on_data = {},
                      const std::function<std::vector<std::string>(int32_t)>& far = {});

// The tables of the items `keep` of t (0-based, ascending): what the tables
// of those items alone, made from the same records, would be.
Tables select_items(const Tables& t, const std::vector<size_t>& keep);

}  // namespace analysis

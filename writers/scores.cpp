// Sample scores and the output-file writer.
//
// dssscr reads the raw data file one record per sample (list-directed when
// the raw data layout is "*", otherwise with that layout), finds the category
// of every categorical item's value, standardises every numerical item's
// value, and sums the weighted contributions of the items into one score per
// principal dimension. Header lines named by the result file are skipped
// first, and a PASSIVE missing code of an item adds nothing (so does, under
// UNSEEN PASSIVE, a value that is no category of its item). dssetx makes the item weights from the variables'
// component vectors and the reversal flags; dsdout writes a matrix as rows in
// the user's layout.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "writers/category_lookup.h"
#include "writers/scores_csv.h"
#include "writers/writers.h"

namespace writers {
namespace {

// The raw data layout selects list-directed reading when it is "*" followed
// by nothing but blanks.
bool is_list_directed(std::string_view text) {
  if (text.empty() || text[0] != '*') return false;
  return text.find_first_not_of(' ', 1) == std::string_view::npos;
}

// Index of the first category of item j: 1 for the first item, else one
// past the last category of the item before.
int64_t first_category(IntView last, int32_t j) {
  return j == 1 ? 1 : static_cast<int64_t>(last.get(j - 1)) + 1;
}

constexpr int32_t kNoCategory = 0;

// Dimensions whose sums are made side by side.
constexpr size_t kBlock = 4;

// One item's part in a sample's scores: a categorical item's row of terms,
// or a numerical item's weights with its deviation from the mean and its
// standard deviation, each term (deviation x weight) / sd.
struct Contribution {
  const double* row;
  bool numerical;
  double diff;
  double sd;
};

// What the score step knows of one item before the first record: how it
// enters the score, where its values and weights lie, its PASSIVE codes.
struct ItemPlan {
  enum class Role : uint8_t { Skipped, Categorical, Numerical } role = Role::Skipped;
  // Categorical: the category search of the item's range. Numerical: the
  // mean and standard deviation as the terms use them, and whether its
  // variance is 0 (the item then adds nothing).
  CategoryLookup lookup;
  double mean = 0.0, sd = 1.0;
  bool constant = false;
  // The PASSIVE missing codes of the item (empty when it has none).
  std::vector<float> passive;
};

// The elements first..last of a view, after one check that they lie inside
// it; empty when last < first.
std::vector<float> values_of(RealView v, int64_t first, int64_t last, std::string_view what) {
  if (last < first) return {};
  if (first < 1 || last > v.size()) {
    throw std::out_of_range(std::string(what) + ": array elements " + std::to_string(first) + " to " +
                            std::to_string(last) + " outside 1.." + std::to_string(v.size()));
  }
  std::vector<float> out(static_cast<size_t>(last - first + 1));
  std::memcpy(out.data(), v.bytes() + (first - 1) * 4, out.size() * 4);
  return out;
}

void require_elements(int32_t size, int64_t need, std::string_view what) {
  if (need > size) {
    throw std::out_of_range(std::string(what) + ": array element " + std::to_string(need) + " outside 1.." +
                            std::to_string(size));
  }
}

// The sums of the category rows of one sample, Blocks x kBlock dimensions
// side by side, each dimension adding the rows in their order; the sums
// stay in registers. The loops hold no sums in a changed order and, with
// contraction off, no fused multiply-adds: a version for wider vector
// units, chosen when the program starts on a machine that has them, gives
// the same bits as the plain one.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__)
#define TAVEX_WIDE_LOOPS __attribute__((target_clones("avx2", "default")))
#else
#define TAVEX_WIDE_LOOPS
#endif

template <size_t Blocks>
TAVEX_WIDE_LOOPS void sum_rows(const double* const* rows, size_t count, double* sums) {
  // A block's sums in one vector of the compiler's (lane by lane the same
  // additions as one sum at a time).
  using Block = double __attribute__((vector_size(kBlock * sizeof(double))));
  Block acc[Blocks];
#pragma GCC unroll 4
  for (size_t b = 0; b < Blocks; ++b) acc[b] = Block{};
  for (size_t i = 0; i < count; ++i) {
    const double* r = rows[i];
#pragma GCC unroll 4
    for (size_t b = 0; b < Blocks; ++b) {
      Block x;
      std::memcpy(&x, r + b * kBlock, sizeof x);
      acc[b] += x;
    }
  }
#pragma GCC unroll 4
  for (size_t b = 0; b < Blocks; ++b) std::memcpy(sums + b * kBlock, &acc[b], sizeof acc[b]);
}

// sum_rows for rows of `row` dimensions, one to four blocks.
void sum_category_rows(const double* const* rows, size_t count, size_t row, double* sums) {
  switch (row / kBlock) {
    case 1: sum_rows<1>(rows, count, sums); break;
    case 2: sum_rows<2>(rows, count, sums); break;
    case 3: sum_rows<3>(rows, count, sums); break;
    default: sum_rows<4>(rows, count, sums); break;
  }
}

bool is_passive(const std::vector<float>& codes, float value) {
  for (const float code : codes)
    if (code == value) return true;
  return false;
}

// The raw data file is read in pieces of this many bytes by the framing
// checks.
constexpr size_t kScanPiece = 1 << 16;

// The characters of a list-directed record as its framing sees them.
enum class Ch : uint8_t { Word, Digit, Star, Blank, Comma, Slash, Line };

constexpr std::array<Ch, 256> kCharClass = [] {
  std::array<Ch, 256> t{};
  t.fill(Ch::Word);
  for (char c = '0'; c <= '9'; ++c) t[static_cast<unsigned char>(c)] = Ch::Digit;
  t[static_cast<unsigned char>('*')] = Ch::Star;
  t[static_cast<unsigned char>(' ')] = Ch::Blank;
  t[static_cast<unsigned char>('\t')] = Ch::Blank;
  t[static_cast<unsigned char>('\r')] = Ch::Blank;
  t[static_cast<unsigned char>(',')] = Ch::Comma;
  t[static_cast<unsigned char>('/')] = Ch::Slash;
  t[static_cast<unsigned char>('\n')] = Ch::Line;
  return t;
}();

// The framing of list-directed records, as the analysis program applies it
// to the same file: a record begins on a new line and its last value ends
// its last line. Values are taken as the list-directed reader takes them
// (words between blanks, tabs, commas and line ends; "r*v" and "r*" stand
// for r values, r digits not all zeros; a comma with no value before it is
// an empty value; a "/" ends the record). What follows the record's last
// value on its line counts as its values left over: words (r for "r*v"),
// and every comma after the first; a "/" ends that count. The scan stops
// after n records or at the end of the file (a file that ends early is the
// reader's to report).
struct ListFraming {
  ListFraming(int32_t items, int32_t samples, int32_t headers_first)
      : nitem(items), n(samples), nhead(headers_first) {
    mode = nhead > 0 ? Mode::Header : (n > 0 ? Mode::Record : Mode::Done);
  }
  int32_t nitem;
  int32_t n;
  int32_t nhead;

  // Where the first record with values left over is: its sample, line and
  // how many values it leaves over; sample 0 when none does.
  int64_t sample = 0, line = 0, over = 0;

  enum class Mode : uint8_t { Header, Record, Rest, Skip, Done };
  Mode mode;
  int64_t t = 1, k = 0, lineno = 1, headers = 0;
  bool after_value = false;
  bool rest_comma = false;  // Rest: a comma was seen since the last word
  // The word being read: whether it is one, and its repeat count so far
  // (digits before a first "*"; 0 once it can be none).
  bool in_word = false, star = false, digits = true;
  bool line_start = true;  // at the first character of a line
  int64_t repeat = 0;

  void values(int64_t count) {
    if (mode == Mode::Rest) {
      over += count;
      return;
    }
    k += count;
    if (k >= nitem) {
      over = k - nitem;  // the copies of a repeat beyond the record
      mode = Mode::Rest;
      rest_comma = false;
    }
  }
  void end_word() {
    if (!in_word) return;
    values(star && repeat > 0 ? repeat : 1);
    in_word = star = false;
    digits = true;
    repeat = 0;
    after_value = true;
  }
  void end_line() {
    ++lineno;
    line_start = true;
    if (mode == Mode::Header) {
      if (++headers >= nhead) mode = n > 0 ? Mode::Record : Mode::Done;
      return;
    }
    if (mode == Mode::Record) return;  // the record goes on
    if (over > 0) {
      sample = t;
      line = lineno - 1;
      mode = Mode::Done;
      return;
    }
    // The record ended on this line.
    k = 0;
    after_value = false;
    mode = ++t > n ? Mode::Done : Mode::Record;
  }
  // A whole record on the line [p, nl) of plain words between blanks (no
  // comma, slash or repeat), as most files hold them: true when the line
  // holds exactly the record's values, which then ends there.
  bool plain_record(const char* p, const char* nl) const {
    int64_t words = 0;
    bool gap = true;
    for (; p < nl; ++p) {
      const Ch c = kCharClass[static_cast<unsigned char>(*p)];
      if (c == Ch::Comma || c == Ch::Slash || c == Ch::Star) return false;
      const bool blank = c == Ch::Blank;
      words += gap && !blank;
      gap = blank;
    }
    return words == nitem;
  }
  // Takes the characters [p, e) of the file.
  void scan(const char* p, const char* const e) {
    while (p < e && mode != Mode::Done) {
      if (line_start && mode == Mode::Record && k == 0) {
        // At the start of a record: a line that holds it whole and plain
        // is taken at once.
        line_start = false;
        const void* nl = std::memchr(p, '\n', static_cast<size_t>(e - p));
        if (nl != nullptr && plain_record(p, static_cast<const char*>(nl))) {
          p = static_cast<const char*>(nl) + 1;
          ++lineno;
          line_start = true;
          mode = ++t > n ? Mode::Done : Mode::Record;
          continue;
        }
      }
      if (mode == Mode::Header || mode == Mode::Skip) {
        const void* nl = std::memchr(p, '\n', static_cast<size_t>(e - p));
        if (nl == nullptr) return;
        p = static_cast<const char*>(nl) + 1;
        end_line();
        continue;
      }
      const char c = *p++;
      switch (kCharClass[static_cast<unsigned char>(c)]) {
        case Ch::Digit:
          if (!star && digits) repeat = std::min<int64_t>(repeat * 10 + (c - '0'), int64_t{INT32_MAX} + 1);
          in_word = true;
          break;
        case Ch::Word:
          if (!star) digits = false;
          in_word = true;
          break;
        case Ch::Star:
          if (!star) {
            if (!digits || repeat > INT32_MAX) repeat = 0;
            star = true;
          }
          in_word = true;
          break;
        case Ch::Blank:
          if (in_word && mode == Mode::Rest) rest_comma = false;
          end_word();
          break;
        case Ch::Line:
          end_word();
          end_line();
          break;
        case Ch::Slash:
          end_word();
          mode = Mode::Skip;
          break;
        case Ch::Comma:
          if (in_word && mode == Mode::Rest) rest_comma = false;
          end_word();
          if (mode == Mode::Rest) {
            if (rest_comma) values(1);
            rest_comma = true;
          } else if (after_value) {
            after_value = false;
          } else {
            values(1);  // an empty value
            if (mode == Mode::Rest) rest_comma = true;
          }
          break;
      }
    }
  }
};

// Scans the records of a list-directed raw data file from its start; false,
// after its message on msgunit, when a record leaves values over. The unit
// is rewound afterwards.
bool check_list_framing(int32_t rawunit, int32_t msgunit, int32_t n, int32_t nitem, int32_t nhead) {
  ListFraming f(nitem, n, nhead);
  layout::rewind(rawunit);
  std::vector<char> piece(kScanPiece);
  while (f.mode != ListFraming::Mode::Done) {
    const size_t got = layout::read_bytes(rawunit, piece.data(), piece.size());
    if (got == 0) break;
    f.scan(piece.data(), piece.data() + got);
  }
  layout::rewind(rawunit);
  if (f.sample == 0) return true;
  const std::string text = "DSSSCR: RECORD OF SAMPLE " + std::to_string(f.sample) + " LEAVES " +
                           std::to_string(f.over) + (f.over == 1 ? " VALUE" : " VALUES") + " OVER ON LINE " +
                           std::to_string(f.line) + ": A RECORD HOLDS THE " + std::to_string(nitem) +
                           " VALUES OF THE ITEMS AND ENDS AT THE END OF A LINE";
  layout::write_list(msgunit, {layout::A(text)});
  return false;
}

// Reads one header line of the raw data file and leaves it.
layout::Status read_header_line(int32_t rawunit) {
  static const layout::Format kHeaderLine("(A1)");
  std::array<char, 1> field{};
  const layout::Dest line[] = {layout::AOut(field)};
  return layout::read(rawunit, kHeaderLine, line, layout::Want{.error = true, .end = false});
}

// The refusal of a list-directed raw data file whose records are not framed
// as the analysis program framed them: a record that leaves values over on
// its last line holds values that are not those the item order gives. It
// comes before any other fault of the file, as though the whole file had
// been scanned first: when a record leaves values over, cannot be read,
// ends the file early or holds a value that is no category, the framing
// scan of the whole file decides first. A refusal puts back the record
// buffer, the categories and the standard deviations as the step found
// them (the scores made so far are not kept either). Its work is out of
// line, so that the loop over the samples keeps its values in registers.
struct ListRefusal {
  struct File {
    int32_t rawunit, msgunit, n, nitem, nhead;
    int32_t nvalues;  // values a record holds: nitem, or the data columns of ICOL
  } file;
  RealView sample;
  IntView cat;
  RealView sd;
  std::span<const layout::Dest> dest;
  std::vector<float> sd_before;
  std::vector<unsigned char> sample_before{};
  std::vector<int32_t> cats_before{};

  // What a refusal puts back, before the first record (cat holds nitem
  // values).
  void keep_arrays() {
    sample_before.assign(sample.bytes(), sample.bytes() + static_cast<size_t>(sample.size()) * 4);
    cats_before.assign(cat.words(), cat.words() + file.nitem);
  }
  // True, after the scan's message and with the arrays put back, when the
  // framing scan of the whole file refuses it; the unit is rewound.
  [[gnu::noinline]] bool refused() {
    if (check_list_framing(file.rawunit, file.msgunit, file.n, file.nvalues, file.nhead)) return false;
    std::memcpy(sample.mutable_bytes(), sample_before.data(), sample_before.size());
    std::memcpy(cat.words(), cats_before.data(), cats_before.size() * 4);
    for (size_t m = 0; m < sd_before.size(); ++m) sd.set(static_cast<int32_t>(m) + 1, sd_before[m]);
    return true;
  }
  // Reads the file again from its start, its header lines and then
  // `records` records (at least one) as the step reads them without the
  // look at their lines; the status of the last read.
  [[gnu::noinline]] layout::Status read_again(int32_t records) {
    layout::rewind(file.rawunit);
    for (int32_t h = 1; h <= file.nhead; ++h) read_header_line(file.rawunit);
    layout::Status status = layout::Status::Ok;
    for (int32_t r = 1; r <= records; ++r)
      status = layout::read_list(file.rawunit, dest, layout::Want{.error = true, .end = false});
    return status;
  }
};

// After the last record of the n samples: false, after its message on
// msgunit, when the rest of the file holds anything but blanks and line
// ends (a further record).
bool check_no_more_records(int32_t rawunit, int32_t msgunit) {
  std::vector<char> piece(kScanPiece);
  for (;;) {
    const size_t got = layout::read_bytes(rawunit, piece.data(), piece.size());
    if (got == 0) return true;
    for (size_t i = 0; i < got; ++i) {
      const char c = piece[i];
      if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
        layout::write_list(msgunit,
                           {layout::A("DSSSCR: THE RAW DATA FILE HOLDS MORE RECORDS THAN THE N SAMPLES OF THE RESULT FILE")});
        return false;
      }
    }
  }
}

}  // namespace

// Precondition: lev, last, numx, x and cat hold nitem values, w nitem x ndim
// (leading dimension nitem), mean, vr and sd nnum, sc n x ndim (leading
// dimension n); the category ranges index val and s, numx indexes mean and sd.
// Every index the records could lead to is checked once before the first
// record (std::out_of_range when one lies outside its array); the loop over
// the samples then runs on raw values.
bool dssscr(int32_t rawunit, int32_t msgunit, const layout::UserFormat& layout, int32_t n, int32_t nitem,
            int32_t /*ncat*/, int32_t nnum, int32_t ndim, IntView lev, IntView last, IntView numx, RealView val,
            RealView s, RealView w, RealView x, IntView cat, RealView mean, RealView vr, RealView sd,
            RealView sc, const RawCodes& codes) {
  const bool list_directed = is_list_directed(layout.text());
  // The standard deviations as they were, for a refusal of the file's
  // framing (which leaves the arrays as it found them).
  std::vector<float> sd_before;
  if (list_directed) {
    for (int32_t m = 1; m <= nnum; ++m) sd_before.push_back(sd.get(m));
  }
  layout::rewind(rawunit);
  for (int32_t m = 1; m <= nnum; ++m) sd.set(m, std::sqrt(vr.get(m)));
  // The header lines before the first record.
  for (int32_t h = 1; h <= codes.nhead; ++h) {
    if (read_header_line(rawunit) != layout::Status::Ok) {
      layout::write_list(msgunit, {layout::A("DSSSCR: READ ERROR SAMPLE="), layout::I(1)});
      layout::rewind(rawunit);
      return false;
    }
  }
  // With ICOL a record holds the data columns, and item j takes the value
  // of column ICOL(j) (a CSV file's items are already read by column).
  const bool by_column = !codes.column.empty() && codes.csv == nullptr;
  const int32_t nread = by_column ? *std::max_element(codes.column.begin(), codes.column.end()) : nitem;
  if (by_column && (codes.column.size() != static_cast<size_t>(nitem) || nread > nitem ||
                    *std::min_element(codes.column.begin(), codes.column.end()) < 1))
    throw std::out_of_range("ICOL: a data column outside 1.." + std::to_string(nitem));
  const RealView sample = x.sub(1, nread);
  // A CSV file is read and checked whole by the CSV reader first.
  if (codes.csv != nullptr) {
    std::vector<uint8_t> numerical(static_cast<size_t>(nitem > 0 ? nitem : 0));
    for (int32_t j = 1; j <= nitem; ++j) numerical[static_cast<size_t>(j - 1)] = lev.get(j) > 1 && !codes.skipped(j);
    if (!codes.csv->start(rawunit, msgunit, n, std::move(numerical))) return false;
  }
  if (n < 1) {
    const bool whole = codes.csv != nullptr || check_no_more_records(rawunit, msgunit);
    layout::rewind(rawunit);
    return whole;
  }
  const layout::Dest dest[] = {layout::RealsOut(sample.mutable_bytes(), sample.size())};
  constexpr layout::Want kWant{.error = true, .end = false};
  // A list-directed read also tells whether the record leaves values on its
  // last line, and returns the end of the file, so that the framing can be
  // judged before that is reported.
  constexpr layout::Want kListWant{.error = true, .end = true};

  // Per item, once: its role, category search or standardisation, PASSIVE
  // codes; the weights as doubles, item by item (row j: the ndim weights of
  // item j); and for a categorical item the term of each of its categories
  // in each dimension, weight times quantification, as the sums add them.
  // Rows are padded with zeros to whole blocks of dimensions.
  const size_t dims = ndim > 0 ? static_cast<size_t>(ndim) : 0;
  const size_t row = (dims + kBlock - 1) / kBlock * kBlock;
  std::vector<ItemPlan> plan(static_cast<size_t>(nitem > 0 ? nitem : 0));
  std::vector<double> weights;
  std::vector<double> terms;           // (category - first category of its item) x row, item after item
  std::vector<size_t> first_term;      // per item: where its categories' terms begin
  std::vector<int32_t> first_cat;      // per item: its first category number
  first_term.assign(plan.size(), 0);
  first_cat.assign(plan.size(), 0);
  weights.assign(plan.size() * row, 0.0);
  require_elements(cat.size(), nitem, "IPRD");
  if (codes.unseen != nullptr) codes.unseen->assign(plan.size(), 0);
  require_elements(sc.size(), static_cast<int64_t>(n) * ndim, "SCOR");
  for (int32_t j = 1; j <= nitem; ++j) {
    ItemPlan& p = plan[static_cast<size_t>(j - 1)];
    if (codes.skipped(j)) continue;  // a case weight or a supplementary item: weight 0
    for (int32_t d = 1; d <= ndim; ++d)
      weights[static_cast<size_t>(j - 1) * row + static_cast<size_t>(d - 1)] = w.at(j, d, nitem);
    if (codes.mist.size() >= j && codes.mist.get(j) == 1) {
      const int64_t from = j == 1 ? 1 : static_cast<int64_t>(codes.misk.get(j - 1)) + 1;
      p.passive = values_of(codes.misc, from, codes.misk.get(j), "MISC");
    }
    if (lev.get(j) <= 1) {
      p.role = ItemPlan::Role::Categorical;
      const int64_t first = first_category(last, j), kb = last.get(j);
      const std::vector<float> values = values_of(val, first, kb, "VAL");
      const std::vector<float> scores = values_of(s, first, kb, "S");
      p.lookup.build(values, static_cast<int32_t>(first));
      first_cat[static_cast<size_t>(j - 1)] = static_cast<int32_t>(first);
      first_term[static_cast<size_t>(j - 1)] = terms.size();
      for (const float q : scores) {
        for (size_t d = 0; d < row; ++d)
          terms.push_back(weights[static_cast<size_t>(j - 1) * row + d] * static_cast<double>(q));
      }
    } else {
      p.role = ItemPlan::Role::Numerical;
      const int32_t k = numx.get(j);
      p.constant = vr.get(k) == 0.0f;
      p.mean = static_cast<double>(mean.get(k));
      p.sd = static_cast<double>(sd.get(k));
    }
  }

  // The words of the arrays the loop writes, all checked above; a sample's
  // values are copied out of their words once per record.
  int32_t* const cats = cat.words();
  int32_t* const scores_out = sc.words();
  std::vector<float> xs(plan.size());
  std::vector<Contribution> adds(plan.size());
  // Without numerical items a sample's scores are sums of category rows
  // alone: their addresses, and the sums of one to four blocks.
  const bool only_categories = std::none_of(plan.begin(), plan.end(), [](const ItemPlan& p) {
    return p.role == ItemPlan::Role::Numerical;
  }) && row > 0 && row <= 4 * kBlock;
  std::vector<const double*> rows(plan.size());
  std::vector<double> sums(row);

  // A list-directed record that leaves values over on its last line is
  // refused (see ListRefusal); the reads tell of such a record as they go.
  ListRefusal refusal{{rawunit, msgunit, n, nitem, codes.nhead, nread}, sample, cat, sd, dest, std::move(sd_before)};
  if (list_directed) refusal.keep_arrays();

  for (int32_t t = 1; t <= n; ++t) {
    layout::Status status = layout::Status::Ok;
    if (codes.csv != nullptr) {
      if (!codes.csv->next(msgunit, t, sample)) return false;
    } else {
      bool left = false;
      status = list_directed ? layout::read_list(rawunit, dest, kListWant, left)
                             : layout::read(rawunit, layout, dest, kWant);
      if (list_directed && (status != layout::Status::Ok || left)) [[unlikely]] {
        if (refusal.refused()) return false;
        // The framing is sound: the record is read again as it was read
        // without the look at its line (a file that ends early is then the
        // fatal report).
        status = refusal.read_again(t);
      }
    }
    if (status != layout::Status::Ok) {
      layout::write_list(msgunit, {layout::A("DSSSCR: READ ERROR SAMPLE="), layout::I(t)});
      layout::rewind(rawunit);
      return false;
    }
    if (by_column) {
      for (size_t i = 0; i < xs.size(); ++i)
        std::memcpy(&xs[i], sample.bytes() + static_cast<size_t>(codes.column[i] - 1) * 4, 4);
    } else if (!xs.empty()) {
      std::memcpy(xs.data(), sample.bytes(), xs.size() * 4);
    }

    // The category of every categorical item; the last matching one wins.
    // Without numerical items, also the rows of the categories in the
    // items' order (a PASSIVE code adds nothing).
    size_t nrows = 0;
    for (size_t i = 0; i < plan.size(); ++i) {
      const ItemPlan& p = plan[i];
      if (p.role != ItemPlan::Role::Categorical) continue;
      const float value = xs[i];
      if (!p.passive.empty() && is_passive(p.passive, value)) {
        cats[i] = kNoCategory;  // in no category: adds nothing
        continue;
      }
      const int32_t found = p.lookup.find(value);
      cats[i] = found;
      if (found == 0 && codes.unseen != nullptr) {
        ++(*codes.unseen)[i];  // an unseen answer: adds nothing, as a PASSIVE code
        continue;
      }
      if (found == 0) {
        if (list_directed) {
          if (refusal.refused()) return false;
          refusal.read_again(t);  // the unit stands after the record, as it did
        }
        category_error(msgunit, t, static_cast<int32_t>(i) + 1, value, codes);
        return false;
      }
      if (only_categories)
        rows[nrows++] = terms.data() + first_term[i] + static_cast<size_t>(found - first_cat[i]) * row;
    }
    if (only_categories) {
      // Every dimension's sum side by side.
      sum_category_rows(rows.data(), nrows, row, sums.data());
      for (size_t d = 0; d < dims; ++d) {
        const float score = static_cast<float>(sums[d]);
        std::memcpy(scores_out + (d * static_cast<size_t>(n) + static_cast<size_t>(t - 1)), &score, 4);
      }
      continue;
    }

    // Terms and sums in double, the score rounded once to a 32-bit real;
    // every dimension's sum adds the items in their order. A numerical item
    // of variance 0 is constant and carries no information: it adds nothing
    // (its standard deviation would divide by zero).
    size_t nadds = 0;
    for (size_t i = 0; i < plan.size(); ++i) {
      const ItemPlan& p = plan[i];
      if (p.role == ItemPlan::Role::Categorical) {
        const int32_t c = cats[i];
        if (c == kNoCategory) continue;  // a PASSIVE missing code
        adds[nadds++] = {terms.data() + first_term[i] + static_cast<size_t>(c - first_cat[i]) * row, false, 0.0, 1.0};
      } else if (p.role == ItemPlan::Role::Numerical) {
        if (p.constant || (!p.passive.empty() && is_passive(p.passive, xs[i]))) continue;
        adds[nadds++] = {weights.data() + i * row, true, static_cast<double>(xs[i]) - p.mean, p.sd};
      }
    }
    // A block of dimensions at a time, its sums side by side.
    for (size_t b = 0; b < dims; b += kBlock) {
      double sum[kBlock] = {};
      for (const Contribution& a : std::span<const Contribution>(adds.data(), nadds)) {
        const double* r = a.row + b;
        if (a.numerical) {
          for (size_t k = 0; k < kBlock; ++k) sum[k] += a.diff * r[k] / a.sd;
        } else {
          for (size_t k = 0; k < kBlock; ++k) sum[k] += r[k];
        }
      }
      for (size_t k = 0; k < kBlock && b + k < dims; ++k) {
        const float score = static_cast<float>(sum[k]);
        std::memcpy(scores_out + ((b + k) * static_cast<size_t>(n) + static_cast<size_t>(t - 1)), &score, 4);
      }
    }
  }
  // Records beyond the n samples are samples the results do not know: the
  // file is not the one the results were made from.
  const bool whole = codes.csv != nullptr || check_no_more_records(rawunit, msgunit);
  layout::rewind(rawunit);
  return whole;
}

// The records are read as dssscr reads them, with the end of the file
// asked for; a record counts when it begins before the end of what the file
// holds (its last character other than blanks, tabs and line ends), so that
// blank lines after the last record are no record, as dssscr lets them be.
RecordCount count_records(int32_t rawunit, const layout::UserFormat& layout, int32_t nitem, int32_t nhead) {
  RecordCount result;
  layout::rewind(rawunit);
  const uint64_t size = layout::bytes_remaining(rawunit);
  uint64_t content = 0, pos = 0;
  std::vector<char> piece(kScanPiece);
  for (;;) {
    const size_t got = layout::read_bytes(rawunit, piece.data(), piece.size());
    if (got == 0) break;
    for (size_t i = 0; i < got; ++i) {
      const char c = piece[i];
      if (c != ' ' && c != '\t' && c != '\r' && c != '\n') content = pos + i + 1;
    }
    pos += got;
  }
  layout::rewind(rawunit);
  for (int32_t h = 1; h <= nhead; ++h) {
    if (read_header_line(rawunit) != layout::Status::Ok) {
      layout::rewind(rawunit);
      return result;  // dssscr reports the header line it cannot read
    }
  }
  const bool list_directed = is_list_directed(layout.text());
  std::vector<float> values(static_cast<size_t>(nitem > 0 ? nitem : 0));
  const layout::Dest dest[] = {layout::RealsOut(reinterpret_cast<unsigned char*>(values.data()),
                                                static_cast<int32_t>(values.size()))};
  constexpr layout::Want kWant{.error = true, .end = true};
  while (size - layout::bytes_remaining(rawunit) < content) {
    const layout::Status status =
        list_directed ? layout::read_list(rawunit, dest, kWant) : layout::read(rawunit, layout, dest, kWant);
    if (status == layout::Status::End) {
      result.ends_inside = true;
      break;
    }
    ++result.records;
    if (status != layout::Status::Ok) break;  // dssscr reports the record it cannot read
  }
  layout::rewind(rawunit);
  return result;
}

// Precondition: var and rev hold nitem values, g nvar x ndim (leading
// dimension nvar), w nitem x ndim (leading dimension nitem).
void dssetx(int32_t nvar, int32_t ndim, int32_t nitem, IntView var, RealView g, RealView w, RealView rev) {
  for (int32_t v = 1; v <= nvar; ++v) {
    int32_t count = 0;
    for (int32_t i = 1; i <= nitem; ++i) {
      if (var.get(i) == v) ++count;
    }
    if (count == 0) continue;
    const float r = std::sqrt(static_cast<float>(count));
    for (int32_t i = 1; i <= nitem; ++i) {
      if (var.get(i) != v) continue;
      const double flag = rev.get(i);
      for (int32_t d = 1; d <= ndim; ++d) {
        const double weight = static_cast<double>(g.at(v, d, nvar)) * flag / static_cast<double>(r);
        w.put(i, d, nitem, static_cast<float>(weight));
      }
    }
  }
}

// Precondition: a holds the elements the option writes (rows 1..nrow, columns
// 1..ncol or 1..i) with leading dimension ld.
void dsdout(int32_t msgunit, int32_t unit, const layout::UserFormat& layout, int32_t ld, int32_t nrow,
            int32_t ncol, RealView a, int32_t option) {
  if (option != 1 && option != 2) {
    layout::write_list(msgunit, {layout::A("DSDOUT: OPTION ERROR. WRITE NOTHING.")});
    return;
  }
  // A row is gathered into one run of values and written with one call: the
  // layout takes a run value by value, as it would separate values.
  std::vector<float> row;
  for (int32_t i = 1; i <= nrow; ++i) {
    const int32_t cols = option == 1 ? ncol : i;
    if (cols <= 0) {
      layout::write(unit, layout, std::span<const layout::Arg>());
      continue;
    }
    // The indexes of a row change linearly along it: its two ends inside
    // the matrix put every element inside.
    const int64_t first = a.index(i, 1, ld), end = a.index(i, cols, ld);
    if (first < 1 || first > a.size() || end < 1 || end > a.size()) {
      // Reports the first element outside the matrix, as a single cell would.
      for (int32_t j = 1; j <= cols; ++j) cells::real_cell(a, a.index(i, j, ld));
    }
    row.resize(static_cast<size_t>(cols));
    for (int32_t j = 1; j <= cols; ++j) {
      std::memcpy(&row[static_cast<size_t>(j - 1)], a.bytes() + (a.index(i, j, ld) - 1) * 4, 4);
    }
    const layout::Arg run[] = {layout::Reals(reinterpret_cast<const unsigned char*>(row.data()), cols)};
    layout::write(unit, layout, run);
  }
}

}  // namespace writers

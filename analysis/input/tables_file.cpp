// The tables file: its writer, its checked reader and the exact sum of the
// tables of parts of the records (the layout is in tables_file.h and
// docs/tables.md).
#include "analysis/input/tables_file.h"

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <string_view>

#include "readers/csv.h"

namespace analysis {

namespace {

using exact::ValueSum;
using exact::WeightSum;

// The fewest bytes an item takes in a file: its fixed fields and empty
// lists.
constexpr uint64_t kMinItemBytes = 4 + 4 + 1 + 4 + 1 + 1 + 1 + 4 + 4 + 8 + 4 + 4 + 4 + 4 + 4 + 8 + 8;

// A value other than Extra reads as PASSIVE; read_item lets only these two through, so the word
// fits for tables that came from a file.
const char* treatment_word(Treatment t) { return t == Treatment::Extra ? "EXTRA" : "PASSIVE"; }

// The name is quoted and added only when there is one: ITEM 3 'AGE', or just ITEM 3. Messages of
// the reader and of the sum use the same form.
std::string item_text(const TableItem& it) {
  return "ITEM " + std::to_string(it.number) + (it.name.empty() ? "" : " '" + it.name + "'");
}

// Compares bit patterns, not values: -0 and +0 count as different, and a NaN equals one with the
// same bits. The sizes are compared first because std::equal reads b for as many elements as a
// has.
bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [](float x, float y) { return std::bit_cast<uint32_t>(x) == std::bit_cast<uint32_t>(y); });
}

// ------------------------------------------------------------------ writing

// Bytes of a tables file, gathered and written a block at a time.
class Out {
 public:
  // The block size is tested only after an append, so the buffer can run past kBlock; the spare
  // 1024 bytes take a small excess without a new allocation, and a longer one makes the string
  // grow.
  explicit Out(std::FILE* f) : f_(f) { buf_.reserve(kBlock + 1024); }

  void u8(uint8_t v) { buf_.push_back(static_cast<char>(v)); }
  void u32(uint32_t v) {
    // Lowest byte first whatever the byte order of the machine: 0x01020304 goes out as 04 03 02
    // 01. In::u32 puts it together the same way.
    for (int k = 0; k < 4; ++k) u8(static_cast<uint8_t>(v >> (8 * k)));
  }
  void u64(uint64_t v) {
    for (int k = 0; k < 8; ++k) u8(static_cast<uint8_t>(v >> (8 * k)));
    // u8 and u32 do not test the size themselves; they rely on a later u64 or bytes, or on the
    // last flush of write_tables. The result is dropped here, which is why flush also records a
    // failure in failed_.
    if (buf_.size() >= kBlock) flush();
  }
  void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
  void i64(int64_t v) { u64(static_cast<uint64_t>(v)); }
  // Writes the bits of the real, so -0 and infinities come back exactly as they were.
  void f32(float v) { u32(std::bit_cast<uint32_t>(v)); }
  void bytes(std::string_view s) {
    buf_.append(s);
    if (buf_.size() >= kBlock) flush();
  }
  void text(const std::string& s) {
    // The length is in bytes, not characters, and stands before the text; there is no end mark.
    u32(static_cast<uint32_t>(s.size()));
    bytes(s);
  }
  void reals(const std::vector<float>& v) {
    u32(static_cast<uint32_t>(v.size()));
    for (float x : v) f32(x);
  }
  // An exact sum in its short form: the limbs from the lowest that is not 0
  // up to the highest that is not the sign of the one below it.
  template <int L, int B>
  void sum(const exact::FixedSum<L, B>& s) {
    // Example: -1 has all bits of all limbs set, so only its lowest limb is written and the sign
    // restores the others. The value 2^63 has the top bit set in limb 0 and needs limb 1, a 0,
    // written too, or it would read back as negative.
    const auto& l = s.limbs();
    int lo = 0;
    while (lo < L && l[static_cast<size_t>(lo)] == 0) ++lo;
    // A sum of zero has no limb to start from, so it takes just two zero bytes: start 0, count 0.
    // In::sum then leaves all its limbs at 0.
    if (lo == L) {
      u8(0);
      u8(0);
      return;
    }
    int hi = L - 1;  // the last limb written
    // The fill is what In::sum puts above the last limb written: all ones for a negative sum,
    // zeros otherwise.
    const uint64_t fill = s.negative() ? ~uint64_t{0} : 0;
    // The top limb may be dropped only if it equals the fill and the top bit of the limb below it
    // already shows the same sign. Stopping at lo keeps at least one limb.
    while (hi > lo && l[static_cast<size_t>(hi)] == fill &&
           ((l[static_cast<size_t>(hi - 1)] >> 63) != 0) == (fill != 0))
      --hi;
    // Place of the first limb and number of limbs, one byte each, so the number of limbs of a sum
    // type must stay within a byte.
    u8(static_cast<uint8_t>(lo));
    u8(static_cast<uint8_t>(hi - lo + 1));
    for (int k = lo; k <= hi; ++k) u64(l[static_cast<size_t>(k)]);
  }
  // Writes what is gathered; false when the file refused it.
  bool flush() {
    // An empty buffer counts as success without a call to fwrite; a short write counts as failure.
    const bool ok = buf_.empty() || std::fwrite(buf_.data(), 1, buf_.size(), f_) == buf_.size();
    // Kept until the end: a later block may be accepted after one was refused, and the file would
    // then have a hole that only this flag shows.
    if (!ok) failed_ = true;
    // Cleared also after a failure, so the buffer does not grow while the rest of the body is
    // still being gathered.
    buf_.clear();
    return ok;
  }
  bool failed() const { return failed_; }

 private:
  static constexpr size_t kBlock = size_t{1} << 20;
  // Not owned: there is no destructor that flushes or closes, so the caller must call flush()
  // before it closes the file.
  std::FILE* f_;
  std::string buf_;
  bool failed_ = false;
};

// The order of the fields is the format: read_tables_bytes, read_item and read_body take them back
// in exactly this order, with the same conditions on which sums are present. A change here needs
// the matching change there. The tables must have passed shaped() first, since the loops index
// them by ncat and nnum.
void write_body(Out& o, const Tables& t) {
  o.bytes(std::string_view(kTablesMagic, kTablesMagicBytes));
  o.i32(Tables::kVersion);
  o.i64(t.n);
  o.u8(t.weighted ? 1 : 0);
  // Stands before the weight sum and the texts, so that the reader can hold the number of items
  // against the file's length at once.
  o.u32(static_cast<uint32_t>(t.items.size()));
  if (t.weighted) o.sum(t.wn);
  // The form of the data file.
  o.text(t.format);
  o.i32(t.header);
  o.i32(t.lines);
  o.u8(t.csv ? 1 : 0);
  o.u8(static_cast<uint8_t>(t.separator));
  o.u8(t.decimal_comma ? 1 : 0);
  o.u8(t.csv_header ? 1 : 0);
  o.i32(t.ncol);
  o.i32(t.id);
  for (size_t j = 0; j < t.items.size(); ++j) {
    const TableItem& it = t.items[j];
    o.i32(it.number);
    o.text(it.name);
    o.u8(static_cast<uint8_t>(it.level));
    o.i32(it.variable);
    o.u8(it.supplementary ? 1 : 0);
    o.u8(static_cast<uint8_t>(it.treatment));
    o.u8(it.weight ? 1 : 0);
    o.i32(it.column);
    o.u32(static_cast<uint32_t>(it.cell_texts.size()));
    for (const std::string& x : it.cell_texts) o.text(x);
    o.i64(it.cells);
    o.f32(it.cell);
    o.f32(it.largest);
    o.reals(it.missing);
    o.u32(static_cast<uint32_t>(it.texts.size()));
    for (const std::string& s : it.texts) o.text(s);
    o.reals(it.val);
    o.i64(it.nmiss);
    o.i64(it.nobs);
    // nobs has just been written, so the reader knows from it whether this sum follows. A sum over
    // no samples is left out.
    if (t.weighted && it.nobs > 0) o.sum(it.wobs);
    // The reader decides by the level and nobs instead, after it has turned away from a weight
    // item; both tests must pick the same items.
    if (t.numerical(j) && it.nobs > 0) {
      o.sum(it.sum);
      o.sum(it.sum2);
    }
  }
  const auto nc = static_cast<size_t>(t.ncat), nn = static_cast<size_t>(t.nnum);
  // Each table of counts goes out whole, zeros included; the sums that follow are written only for
  // cells whose count is above 0, so the counts serve as the map of which sums are there.
  for (int64_t c : t.count) o.i64(c);
  if (t.weighted)
    for (size_t c = 0; c < nc; ++c)
      if (t.count[c] > 0) o.sum(t.weight[c]);
  for (int64_t c : t.cross) o.i64(c);
  if (t.weighted)
    for (size_t c = 0; c < nc * nc; ++c)
      if (t.cross[c] > 0) o.sum(t.wcross[c]);
  for (int64_t c : t.cn_count) o.i64(c);
  // Here the sums are grouped by cell, weight and then values, and not table by table as for the
  // categories and crosses above.
  for (size_t c = 0; c < nc * nn; ++c) {
    if (t.cn_count[c] == 0) continue;
    if (t.weighted) o.sum(t.cn_weight[c]);
    o.sum(t.cn_sum[c]);
  }
  for (int64_t c : t.nn_count) o.i64(c);
  // Four sums per used cell when weighted, three when not; the reader must take them cell by cell
  // in this order.
  for (size_t c = 0; c < nn * nn; ++c) {
    if (t.nn_count[c] == 0) continue;
    if (t.weighted) o.sum(t.nn_weight[c]);
    o.sum(t.nn_sum_k[c]);
    o.sum(t.nn_sum_l[c]);
    o.sum(t.nn_sum_kl[c]);
  }
}

// Whether the tables are shaped as shape() leaves them for their items (the
// writer indexes them so).
bool shaped(const Tables& t) {
  // Added up in 64 bits and compared with ncat before anything is multiplied, so a wrong total
  // ends the test early.
  int64_t nc = 0;
  int32_t nn = 0;
  for (size_t j = 0; j < t.items.size(); ++j) {
    if (t.categorical(j)) nc += static_cast<int64_t>(t.items[j].val.size());
    else if (t.numerical(j)) ++nn;
  }
  if (nc != t.ncat || nn != t.nnum) return false;
  // w is 1 for weighted tables and 0 for others, so the products below ask for full weight tables
  // in the first case and for empty ones in the second.
  const auto c = static_cast<size_t>(nc), k = static_cast<size_t>(nn), w = size_t{t.weighted ? 1u : 0u};
  return t.count.size() == c && t.cross.size() == c * c && t.cn_count.size() == c * k && t.cn_sum.size() == c * k &&
         t.nn_count.size() == k * k && t.nn_sum_k.size() == k * k && t.nn_sum_l.size() == k * k &&
         t.nn_sum_kl.size() == k * k && t.weight.size() == w * c && t.wcross.size() == w * c * c &&
         t.cn_weight.size() == w * c * k && t.nn_weight.size() == w * k * k;
}

// ------------------------------------------------------------------ reading

// The bytes of a file, read front to back; every read checks the bytes
// left first.
class In {
 public:
  In(std::span<const uint8_t> b, const std::string& name) : b_(b), name_(name) {}

  // The position is counted from 0. When bytes run out it is the start of the field, since need()
  // fails before the position moves; for a bad value it is just behind that value.
  [[noreturn]] void damaged(const std::string& what) const {
    throw Error("TABLES FILE " + name_ + " IS DAMAGED: " + what + " (BYTE " + std::to_string(pos_) +
                "): WRITE IT AGAIN WITH SAVE TABLES");
  }
  // Cannot wrap below zero: each read calls need() before it moves pos_, so pos_ stays at or below
  // the size.
  uint64_t left() const { return b_.size() - pos_; }
  size_t pos() const { return pos_; }
  void need(uint64_t k, const char* what) const {
    // Compares with the bytes left rather than adding k to pos_, so a huge k cannot overflow the
    // test.
    if (k > left()) damaged(std::string("IT ENDS INSIDE ") + what);
  }
  uint8_t u8(const char* what) {
    need(1, what);
    return b_[pos_++];
  }
  uint32_t u32(const char* what) {
    need(4, what);
    uint32_t v = 0;
    // The cast comes before the shift: a byte would otherwise be promoted to a signed int, and
    // shifting it by 24 could reach the sign bit.
    for (int k = 0; k < 4; ++k) v |= static_cast<uint32_t>(b_[pos_ + static_cast<size_t>(k)]) << (8 * k);
    pos_ += 4;
    return v;
  }
  uint64_t u64(const char* what) {
    need(8, what);
    uint64_t v = 0;
    for (int k = 0; k < 8; ++k) v |= static_cast<uint64_t>(b_[pos_ + static_cast<size_t>(k)]) << (8 * k);
    pos_ += 8;
    return v;
  }
  int32_t i32(const char* what) { return static_cast<int32_t>(u32(what)); }
  int64_t i64(const char* what) { return static_cast<int64_t>(u64(what)); }
  float f32(const char* what) { return std::bit_cast<float>(u32(what)); }
  std::string bytes(uint32_t k, const char* what) {
    // Tested before the string is made, so a false length costs an error and no memory.
    need(k, what);
    std::string s(reinterpret_cast<const char*>(b_.data() + pos_), k);
    pos_ += k;
    return s;
  }
  // A count of elements of `each` bytes at least, checked against the
  // bytes left.
  uint32_t count(uint64_t each, const char* what) {
    // The product is taken in 64 bits. With `each` 4 and 3999 bytes left, a count of 1000 is
    // refused and 999 passes. Callers resize their lists by the result, which is thus bounded by
    // the length of the file.
    const uint32_t k = u32(what);
    if (static_cast<uint64_t>(k) * each > left())
      damaged(std::string("IT GIVES ") + std::to_string(k) + " " + what + ", MORE THAN ITS LENGTH HOLDS");
    return k;
  }
  template <int L, int B>
  void sum(exact::FixedSum<L, B>& s, const char* what, bool nonnegative) {
    // The initialisers of one declaration run from left to right, so the start is read before the
    // count, as Out::sum wrote them.
    const uint8_t lo = u8(what), k = u8(what);
    // Must come before the limbs are filled, as lo + i indexes them; both bytes are widened first,
    // so 200 + 100 is seen as 300.
    if (static_cast<int>(lo) + static_cast<int>(k) > L) damaged(std::string("A SUM OF ") + what + " HAS TOO MANY WORDS");
    auto& l = s.limbs();
    // Limbs below lo and, for a sum that is not negative, above the last one read are not in the
    // file and must be 0.
    l.fill(0);
    for (int i = 0; i < k; ++i) l[static_cast<size_t>(lo + i)] = u64(what);
    // Extends the sign: a set top bit in the last limb read means a negative sum, whose higher
    // limbs are all ones. With k of 0 there is no last limb, hence the test first.
    if (k > 0 && (l[static_cast<size_t>(lo + k - 1)] >> 63) != 0)
      for (int i = lo + k; i < L; ++i) l[static_cast<size_t>(i)] = ~uint64_t{0};
    // Only now is the sign known, since it lies in the highest limb, which the step above may have
    // filled.
    if (nonnegative && s.negative()) damaged(std::string("A SUM OF ") + what + " IS NEGATIVE");
  }

 private:
  std::span<const uint8_t> b_;
  // A reference, like the span above it: the name and the bytes belong to the caller and must
  // outlive the reader.
  const std::string& name_;
  size_t pos_ = 0;
};

// Reals in strictly ascending order (no NaN; -0 and +0 are one value).
bool ascending(const std::vector<float>& v) {
  for (size_t i = 0; i < v.size(); ++i) {
    // Needed on its own: the comparison below looks at pairs and would let a list of one NaN pass.
    if (std::isnan(v[i])) return false;
    // Written as a negated less-than, so equal neighbours fail too, and with them a -0 beside a
    // +0. The binary searches over these lists depend on this order.
    if (i > 0 && !(v[i - 1] < v[i])) return false;
  }
  return true;
}

// Uses n, weighted, csv and ncol of t, so read_body must have read them already. Each value is
// checked before it is used or a later check leans on it, and lengths are checked before their
// bytes are taken.
void read_item(In& in, const Tables& t, TableItem& it) {
  it.number = in.i32("AN ITEM NUMBER");
  if (it.number < 1) in.damaged("AN ITEM NUMBER IS " + std::to_string(it.number));
  const std::string who = "ITEM " + std::to_string(it.number);
  const uint32_t name_len = in.u32("AN ITEM NAME");
  if (name_len > kMaxTableNameBytes)
    in.damaged("THE NAME OF " + who + " IS " + std::to_string(name_len) + " BYTES LONG (AT MOST " +
               std::to_string(kMaxTableNameBytes) + ")");
  it.name = in.bytes(name_len, "AN ITEM NAME");
  if (!readers::valid_utf8(it.name)) in.damaged("THE NAME OF " + who + " IS NOT VALID UTF-8");
  const uint8_t level = in.u8("AN ITEM LEVEL");
  // The byte is checked before the cast; the test holds as long as Multiple is the last level and
  // the levels have no gaps.
  if (level > static_cast<uint8_t>(Level::Multiple)) in.damaged("THE LEVEL OF " + who + " IS " + std::to_string(level));
  it.level = static_cast<Level>(level);
  it.variable = in.i32("A VARIABLE NUMBER");
  if (it.variable < 1) in.damaged("THE VARIABLE OF " + who + " IS " + std::to_string(it.variable));
  const uint8_t supp = in.u8("A SUPPLEMENTARY FLAG");
  if (supp > 1) in.damaged("THE SUPPLEMENTARY FLAG OF " + who + " IS " + std::to_string(supp));
  it.supplementary = supp == 1;
  const uint8_t treat = in.u8("A TREATMENT");
  // Compared with each treatment by name, so a new treatment must be added here before files with
  // it can be read.
  if (treat != static_cast<uint8_t>(Treatment::Passive) && treat != static_cast<uint8_t>(Treatment::Extra))
    in.damaged("THE TREATMENT OF " + who + " IS " + std::to_string(treat));
  it.treatment = static_cast<Treatment>(treat);
  const uint8_t weight = in.u8("A WEIGHT FLAG");
  if (weight > 1) in.damaged("THE WEIGHT FLAG OF " + who + " IS " + std::to_string(weight));
  it.weight = weight == 1;
  it.column = in.i32("A COLUMN");
  // CSV items have a column from 1 to ncol, others must have 0. With ncol 5, columns 1 to 5 pass
  // for a CSV file and 0 and 6 do not.
  if (it.column < 0 || it.column > t.ncol || (t.csv && it.column == 0) || (!t.csv && it.column != 0))
    in.damaged("THE COLUMN OF " + who + " IS " + std::to_string(it.column) + " OF " + std::to_string(t.ncol));
  // Every text takes at least the 4 bytes of its length, even an empty one, which bounds the count
  // before the resize.
  const uint32_t ncell = in.count(4, "MISSING TEXTS");
  if (ncell > kMaxTableTexts) in.damaged(who + " HAS " + std::to_string(ncell) + " MISSING TEXTS");
  it.cell_texts.resize(ncell);
  for (std::string& x : it.cell_texts) {
    const uint32_t len = in.u32("A MISSING TEXT");
    if (len > kMaxTableTextBytes) in.damaged("A MISSING TEXT OF " + who + " IS TOO LONG");
    x = in.bytes(len, "A MISSING TEXT");
    if (!readers::valid_utf8(x)) in.damaged("A MISSING TEXT OF " + who + " IS NOT VALID UTF-8");
  }
  it.cells = in.i64("A COUNT");
  it.cell = in.f32("A MISSING-CELL CODE");
  it.largest = in.f32("A LARGEST VALUE");
  if (it.cells < 0 || it.cells > t.n) in.damaged(who + " HAS " + std::to_string(it.cells) + " MISSING CELLS");
  // A code of 0 stands for no missing cells, so code and count must be zero or not zero together.
  // sum_tables and Recode rely on that meaning of 0. The isfinite test also catches NaN, which is
  // unequal to 0.
  if ((it.cells > 0) != (it.cell != 0) || !std::isfinite(it.cell))
    in.damaged("THE MISSING-CELL CODE OF " + who + " DOES NOT FIT ITS MISSING CELLS");
  // Minus infinity is let through on purpose of its use in sum_tables, where it marks an item of
  // which no cell holds a value.
  if (std::isnan(it.largest) || it.largest == std::numeric_limits<float>::infinity())
    in.damaged("THE LARGEST VALUE OF " + who + " IS NO NUMBER");

  it.missing.resize(in.count(4, "MISSING CODES"));
  for (float& v : it.missing) v = in.f32("MISSING CODES");
  // The order is checked before the list is used in the binary searches below.
  if (!ascending(it.missing)) in.damaged("THE MISSING CODES OF " + who + " ARE NOT IN ASCENDING ORDER");

  const uint32_t ntext = in.count(4, "TEXTS");
  if (ntext > kMaxTableTexts)
    in.damaged(who + " HAS " + std::to_string(ntext) + " TEXTS (AT MOST " + std::to_string(kMaxTableTexts) + ")");
  it.texts.resize(ntext);
  for (std::string& s : it.texts) {
    const uint32_t len = in.u32("A TEXT");
    if (len > kMaxTableTextBytes)
      in.damaged("A TEXT OF " + who + " IS " + std::to_string(len) + " BYTES LONG (AT MOST " +
                 std::to_string(kMaxTableTextBytes) + ")");
    s = in.bytes(len, "A TEXT");
    if (!readers::valid_utf8(s)) in.damaged("A TEXT OF " + who + " IS NOT VALID UTF-8");
  }
  {
    // Sorts views, not the texts: equal texts become neighbours, while it.texts keeps its own
    // order, on which the codes 1, 2, ... rest.
    std::vector<std::string_view> sorted(it.texts.begin(), it.texts.end());
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end())
      in.damaged(who + " HOLDS A TEXT TWICE");
  }
  const bool numeric = it.level == Level::Numeric;
  if (numeric && ntext > 0) in.damaged(who + " IS NUMERIC AND HOLDS TEXTS");

  it.val.resize(in.count(4, "CATEGORIES"));
  for (float& v : it.val) v = in.f32("CATEGORIES");
  if (numeric && !it.val.empty()) in.damaged(who + " IS NUMERIC AND HAS CATEGORIES");
  if (!ascending(it.val)) in.damaged("THE CATEGORIES OF " + who + " ARE NOT IN ASCENDING ORDER");
  // Passive missing entries are not observed, so their codes cannot be categories as well. Under
  // Extra a code may stand in both lists.
  if (it.treatment == Treatment::Passive)
    for (float v : it.val)
      if (std::binary_search(it.missing.begin(), it.missing.end(), v))
        in.damaged("A PASSIVE MISSING CODE OF " + who + " IS ONE OF ITS CATEGORIES");
  if (ntext > 0) {
    // A text item's values are the codes of its texts, 1, 2, ..., and the
    // code of its missing cells, one past them.
    const auto code = [&](float v) { return v >= 1 && v <= static_cast<float>(ntext + 1) && v == std::floor(v); };
    // With 3 texts the values 1, 2, 3 and 4 pass, 4 being the missing cells; 0, 2.5 and 5 do not.
    // Recode later uses these values as indexes.
    if (!std::all_of(it.val.begin(), it.val.end(), code) || !std::all_of(it.missing.begin(), it.missing.end(), code))
      in.damaged("A VALUE OF " + who + " IS NO CODE OF ONE OF ITS " + std::to_string(ntext) + " TEXTS");
  }

  // Holds for text and number items alike: samples with a missing cell are known only by this
  // code, so it must be listed.
  if (it.cells > 0 && !std::binary_search(it.missing.begin(), it.missing.end(), it.cell))
    in.damaged("THE MISSING-CELL CODE OF " + who + " IS NONE OF ITS MISSING CODES");
  // Both counts are in the file for the weight item too, so they are read before it is told apart.
  it.nmiss = in.i64("A COUNT");
  it.nobs = in.i64("A COUNT");
  if (it.weight) {
    // The weight takes no part in the tables.
    if (!it.val.empty() || !it.texts.empty() || !it.missing.empty() || it.nmiss != 0 || it.nobs != 0 ||
        it.supplementary || it.cells != 0)
      in.damaged(who + " IS THE WEIGHT AND HOLDS TABLES");
    if (!t.weighted) in.damaged(who + " IS THE WEIGHT OF TABLES THAT ARE NOT WEIGHTED");
    // The checks above made nobs 0, and the writer writes no sums for such an item, so nothing of
    // it is left to read.
    return;
  }
  // Without missing codes nothing can be counted as missing, so nmiss must then be 0.
  if (it.nmiss < 0 || it.nmiss > t.n || (it.missing.empty() && it.nmiss != 0))
    in.damaged(who + " HAS " + std::to_string(it.nmiss) + " MISSING ENTRIES IN " + std::to_string(t.n) + " SAMPLES");
  // Of 100 samples with 8 missing, a Passive item observes 92 and an Extra item all 100.
  const int64_t observed = t.n - (it.treatment == Treatment::Passive ? it.nmiss : 0);
  if (it.nobs != observed)
    in.damaged(who + " HAS " + std::to_string(it.nobs) + " OBSERVED SAMPLES, NOT " + std::to_string(observed));
  if (t.weighted && it.nobs > 0) in.sum(it.wobs, "WEIGHTS", true);
  if (numeric && it.nobs > 0) {
    // Values may add up to less than zero, weights and squares may not; the last argument says
    // which.
    in.sum(it.sum, "VALUES", false);
    in.sum(it.sum2, "SQUARES", true);
  }
}

// The counts must have been read already and sums must be as long as counts. A sum whose count is
// 0 is not in the file and keeps the value it was made with.
template <class S>
void read_sums(In& in, const std::vector<int64_t>& counts, std::vector<S>& sums, const char* what, bool nonnegative) {
  for (size_t c = 0; c < counts.size(); ++c)
    if (counts[c] > 0) in.sum(sums[c], what, nonnegative);
}

// Reads a table of counts, each from 0 to `most`.
void read_counts(In& in, std::vector<int64_t>& v, int64_t most, const char* what) {
  // The range check matters beyond the number itself: a later test of count > 0 decides whether a
  // sum is read, so a bad count would shift all that follows.
  for (int64_t& c : v) {
    c = in.i64(what);
    if (c < 0 || c > most) in.damaged(std::string("A COUNT OF ") + what + " IS " + std::to_string(c));
  }
}

// Goes from small to large: fixed fields, then items, then the tables, whose sizes follow from the
// items. Each size is held against the bytes left before memory is taken, and each table of counts
// is checked before the sums that depend on it are read.
Tables read_body(In& in) {
  Tables t;
  t.n = in.i64("THE NUMBER OF SAMPLES");
  if (t.n < 0) in.damaged("THE NUMBER OF SAMPLES IS " + std::to_string(t.n));
  const uint8_t w = in.u8("THE WEIGHTED FLAG");
  if (w > 1) in.damaged("THE WEIGHTED FLAG IS " + std::to_string(w));
  t.weighted = w == 1;
  const uint32_t ni = in.u32("THE NUMBER OF ITEMS");
  if (ni > kMaxTableItems)
    in.damaged("IT GIVES " + std::to_string(ni) + " ITEMS (AT MOST " + std::to_string(kMaxTableItems) + ")");
  // An item takes at least 68 bytes, so 10 items need 680 bytes left. Without this a short file
  // could ask for a long list of items.
  if (static_cast<uint64_t>(ni) * kMinItemBytes > in.left())
    in.damaged("IT GIVES " + std::to_string(ni) + " ITEMS, MORE THAN ITS LENGTH HOLDS");
  if (t.weighted) in.sum(t.wn, "WEIGHTS", true);
  // The form of the data file.
  const uint32_t flen = in.u32("THE FORMAT");
  if (flen == 0 || flen > 72) in.damaged("ITS FORMAT IS " + std::to_string(flen) + " BYTES LONG (1 TO 72)");
  t.format = in.bytes(flen, "THE FORMAT");
  if (!readers::valid_utf8(t.format)) in.damaged("ITS FORMAT IS NOT VALID UTF-8");
  t.header = in.i32("THE HEADER LINES");
  t.lines = in.i32("THE LINES OF A RECORD");
  if (t.header < 0 || t.lines < 1) in.damaged("ITS HEADER OR RECORD LINES ARE OUT OF RANGE");
  // Four bytes read in the order they are declared, which is the order write_body gives them; do
  // not reorder the names.
  const uint8_t csv = in.u8("THE CSV FLAG"), sep = in.u8("THE SEPARATOR"), dec = in.u8("THE DECIMAL FLAG"),
                head = in.u8("THE HEADER FLAG");
  if (csv > 1 || dec > 1 || head > 1 || (sep != ',' && sep != ';' && sep != '\t' && sep != '|'))
    in.damaged("ITS CSV SETTINGS ARE OUT OF RANGE");
  t.csv = csv == 1;
  t.separator = static_cast<char>(sep);
  t.decimal_comma = dec == 1;
  t.csv_header = head == 1;
  t.ncol = in.i32("THE NUMBER OF COLUMNS");
  t.id = in.i32("THE ID COLUMN");
  // At most 1048576 columns. The id column may be 0 or one of them, and both numbers must be 0
  // when the file is not CSV.
  if (t.ncol < 0 || t.ncol > 1 << 20 || t.id < 0 || t.id > t.ncol || (!t.csv && (t.ncol != 0 || t.id != 0)))
    in.damaged("ITS COLUMNS ARE OUT OF RANGE");
  // Sized before the first item is read, so the references handed to read_item stay valid.
  t.items.resize(ni);
  for (TableItem& it : t.items) read_item(in, t, it);
  // read_item has refused a weight item in unweighted tables; this catches a second one in
  // weighted tables. Weighted tables without any weight item pass.
  if (std::count_if(t.items.begin(), t.items.end(), [](const TableItem& it) { return it.weight; }) > (t.weighted ? 1 : 0))
    in.damaged("IT HOLDS MORE WEIGHT ITEMS THAN ONE");

  // The tables: ncat^2 + ncat + ncat nnum + nnum^2 counts of 8 bytes each
  // must fit the bytes left before anything is made that big.
  unsigned __int128 nc = 0, nn = 0;
  // Counted from the items just read, in 128 bits, so that the squares below cannot overflow
  // whatever the file says.
  for (size_t j = 0; j < t.items.size(); ++j) {
    if (t.categorical(j)) nc += t.items[j].val.size();
    else if (t.numerical(j)) ++nn;
  }
  // 10 categories and 2 numerical items need 100 + 10 + 20 + 4 = 134 counts, or 1072 bytes.
  const unsigned __int128 words = nc * nc + nc + nc * nn + nn * nn;
  if (words > in.left() / 8)
    in.damaged("ITS " + std::to_string(static_cast<uint64_t>(nc)) + " CATEGORIES AND " +
               std::to_string(static_cast<uint64_t>(nn)) + " NUMERICAL ITEMS NEED MORE TABLES THAN ITS LENGTH HOLDS");
  // Must come after the items, whose values set the sizes, and after the length check. The tables
  // and first, kcat and numpos are used from here on.
  t.shape();
  const auto ncat = static_cast<size_t>(t.ncat), nnum = static_cast<size_t>(t.nnum);
  // The item of each category.
  std::vector<size_t> item_of(ncat);
  // Categories are numbered item by item, those of item j from first[j] on, so each item owns one
  // unbroken run. The checks of crosses below depend on that.
  for (size_t j = 0; j < t.items.size(); ++j)
    for (int32_t c = 0; c < t.kcat[j]; ++c) item_of[static_cast<size_t>(t.first[j] + c)] = j;

  read_counts(in, t.count, t.n, "CATEGORIES");
  for (size_t j = 0; j < t.items.size(); ++j) {
    if (!t.categorical(j)) continue;
    int64_t total = 0;
    for (int32_t c = 0; c < t.kcat[j]; ++c) total += t.count[static_cast<size_t>(t.first[j] + c)];
    if (total != t.items[j].nobs)
      in.damaged("THE CATEGORIES OF " + item_text(t.items[j]) + " COUNT " + std::to_string(total) +
                 " SAMPLES, NOT ITS " + std::to_string(t.items[j].nobs));
  }
  if (t.weighted) {
    read_sums(in, t.count, t.weight, "CATEGORY WEIGHTS", true);
    for (size_t j = 0; j < t.items.size(); ++j) {
      const TableItem& it = t.items[j];
      // An item observed in every sample carries the whole weight. The sums are exact, so plain
      // equality will do where rounded sums would need a tolerance.
      if (!it.weight && it.nobs == t.n && !(it.wobs == t.wn))
        in.damaged("THE WEIGHT OF " + item_text(it) + " IS NOT THE WEIGHT OF ALL SAMPLES");
      if (!t.categorical(j)) continue;
      WeightSum total;
      for (int32_t c = 0; c < t.kcat[j]; ++c) total += t.weight[static_cast<size_t>(t.first[j] + c)];
      // Together with the check of the counts this ties the category tables to the item's own
      // totals, again without a tolerance.
      if (!(total == it.wobs)) in.damaged("THE CATEGORY WEIGHTS OF " + item_text(it) + " DO NOT ADD UP TO ITS WEIGHT");
    }
  }

  // Crosses: only (c, c') with item(c) < item(c'), none above either
  // category's count, and the crosses of a category with the categories of
  // another item not above its count.
  read_counts(in, t.cross, t.n, "CROSSES");
  // A cross is kept once, in row c2 of the later item and column c of the earlier. With categories
  // 0 and 1 in one item and 2 and 3 in the next, the cross of 1 and 2 is at 2 * 4 + 1 = 9, and its
  // mirror at 1 * 4 + 2 = 6 must be 0.
  for (size_t c2 = 0; c2 < ncat; ++c2)
    for (size_t c = 0; c < ncat; ++c) {
      const int64_t x = t.cross[c2 * ncat + c];
      if (x == 0) continue;
      if (item_of[c] >= item_of[c2]) in.damaged("A CROSS OF CATEGORIES OF ONE ITEM, OR OF A LATER ITEM, IS NOT 0");
      // The samples in a cross are in both categories, so neither count can be smaller.
      if (x > t.count[c] || x > t.count[c2]) in.damaged("A CROSS OF TWO CATEGORIES IS ABOVE THE COUNT OF ONE");
    }
  // The crosses of a category with the categories of another item, added
  // item by item (the categories of an item are consecutive).
  for (size_t c2 = 0; c2 < ncat; ++c2) {
    // 128 bits, as many counts near n could overflow 64. Only one of the two is ever above 0: down
    // for an earlier item, across for a later one, since the loop above has shown the other half
    // to be 0.
    __int128 down = 0, across = 0;
    for (size_t c = 0; c < ncat; ++c) {
      // Both restart where a new item begins.
      if (c == 0 || item_of[c] != item_of[c - 1]) down = across = 0;
      down += t.cross[c2 * ncat + c];   // column c2: category c2 with item(c)
      across += t.cross[c * ncat + c2];  // row c2: category c2 with item(c)
      // Not yet the last category of this item, so the total is not complete and is not tested.
      if (c + 1 < ncat && item_of[c + 1] == item_of[c]) continue;
      if (down > t.count[c2] || across > t.count[c2])
        in.damaged("THE CROSSES OF A CATEGORY OF " + item_text(t.items[item_of[c2]]) + " WITH " +
                   item_text(t.items[item_of[c]]) + " ARE ABOVE ITS COUNT");
    }
  }
  // The crosses have passed their checks, so they can now say which weights are in the file.
  if (t.weighted) read_sums(in, t.cross, t.wcross, "CROSS WEIGHTS", true);

  // Categories by numerical items.
  std::vector<size_t> numitem(nnum);
  // Turns numpos around: from the place of a numerical item back to its item. A negative numpos
  // marks an item that is not numerical.
  for (size_t j = 0; j < t.items.size(); ++j)
    if (t.numpos[j] >= 0) numitem[static_cast<size_t>(t.numpos[j])] = j;
  read_counts(in, t.cn_count, t.n, "CATEGORIES BY NUMERICAL ITEMS");
  for (size_t k = 0; k < nnum; ++k) {
    const TableItem& num = t.items[numitem[k]];
    // 128 bits for the same reason as above.
    __int128 run = 0;  // over the categories of one item
    for (size_t c = 0; c < ncat; ++c) {
      // One row per numerical item, one column per category.
      const int64_t x = t.cn_count[k * ncat + c];
      if (x > t.count[c] || x > num.nobs)
        in.damaged("A COUNT OF A CATEGORY BY " + item_text(num) + " IS ABOVE THE COUNT OF EITHER");
      if (c == 0 || item_of[c] != item_of[c - 1]) run = 0;
      run += x;
      // The categories of one item share no samples here, so together they cannot hold more than
      // the numerical item observed.
      if (run > num.nobs)
        in.damaged("THE COUNTS OF THE CATEGORIES OF " + item_text(t.items[item_of[c]]) + " BY " + item_text(num) +
                   " ARE ABOVE ITS COUNT");
    }
  }
  // The same grouping as in write_body: the weight and the values of one cell, then the next cell.
  for (size_t c = 0; c < ncat * nnum; ++c) {
    if (t.cn_count[c] == 0) continue;
    if (t.weighted) in.sum(t.cn_weight[c], "WEIGHTS BY CATEGORY", true);
    in.sum(t.cn_sum[c], "VALUES BY CATEGORY", false);
  }

  // Pairs of numerical items: only (k, l) with k < l.
  read_counts(in, t.nn_count, t.n, "PAIRS OF NUMERICAL ITEMS");
  for (size_t l = 0; l < nnum; ++l)
    for (size_t k = 0; k < nnum; ++k) {
      // The later item l gives the row: with 3 numerical items the pair (0, 2) is at 2 * 3 + 0 =
      // 6.
      const int64_t x = t.nn_count[l * nnum + k];
      if (x == 0) continue;
      if (k >= l) in.damaged("A COUNT OF A NUMERICAL ITEM WITH ITSELF OR AN EARLIER ONE IS NOT 0");
      if (x > t.items[numitem[k]].nobs || x > t.items[numitem[l]].nobs)
        in.damaged("A COUNT OF " + item_text(t.items[numitem[k]]) + " WITH " + item_text(t.items[numitem[l]]) +
                   " IS ABOVE THE COUNT OF EITHER");
    }
  // Values and products may be negative, so only the weights are held to be at least 0.
  for (size_t c = 0; c < nnum * nnum; ++c) {
    if (t.nn_count[c] == 0) continue;
    if (t.weighted) in.sum(t.nn_weight[c], "WEIGHTS OF PAIRS", true);
    in.sum(t.nn_sum_k[c], "VALUES OF PAIRS", false);
    in.sum(t.nn_sum_l[c], "VALUES OF PAIRS", false);
    in.sum(t.nn_sum_kl[c], "PRODUCTS OF PAIRS", false);
  }
  // The body must use up the file exactly. Bytes left over mean that the fields were not what they
  // were taken for, or that something was added.
  if (in.left() != 0)
    in.damaged(std::to_string(in.left()) + (in.left() == 1 ? " BYTE FOLLOWS" : " BYTES FOLLOW") + " ITS END");
  return t;
}

// ------------------------------------------------------------------ sums

[[noreturn]] void differ(const std::string& fa, const std::string& fb, const std::string& what) {
  // Ends all comparisons of parts in sum_tables, so that each message names both files and closes
  // with the same advice.
  throw Error("TABLES FILES " + fa + " AND " + fb + " DIFFER: " + what +
              ": ADD UP ONLY TABLES WRITTEN BY SAVE TABLES WITH THE SAME ITEMS AND SETTINGS");
}

// Whether texts stand in the order of their bytes (the order the CSV reader
// gives the texts of an item without ORDER).
bool byte_order(const std::vector<std::string>& texts) {
  // Strict, so a text that occurs twice fails as well; std::string compares its chars as unsigned
  // bytes. Lists of no text or one text pass.
  for (size_t i = 1; i < texts.size(); ++i)
    if (!(texts[i - 1] < texts[i])) return false;
  return true;
}

// How one part's values of an item become the values of the sum: a text
// item's codes are recoded to the places of their texts among the texts of
// the sum, its missing-cell code (one past its texts) to the sum's.
struct Recode {
  bool text = false;
  // Has one entry more than the part has texts, the last for its missing cells. A part without
  // texts gets a single entry.
  std::vector<float> code;  // per code 1..k+1 of the part, the code in the sum
  float cell_from = 0, cell_to = 0;  // a number item's missing-cell code in the part and in the sum
  float operator()(float v) const {
    // A cell_from of 0 means that the part has no missing cells, and then the values pass
    // unchanged.
    if (!text) return cell_from != 0 && v == cell_from ? cell_to : v;
    // Written as a negated range so that NaN fails too. It must stand before the cast, which is
    // defined only for values in range.
    if (!(v >= 1 && v <= static_cast<float>(code.size())) || v != std::floor(v))
      throw Error("A VALUE OF A TEXT ITEM IS NO CODE OF ONE OF ITS TEXTS: WRITE THE TABLES AGAIN WITH SAVE TABLES");
    // Codes start at 1, the vector at 0: with code {1, 3, 4} the value 2 becomes 3.
    return code[static_cast<size_t>(v) - 1];
  }
};

// The union of ascending reals as one ascending list; of a -0 and a +0,
// +0 (the same whatever the order of the parts).
std::vector<float> union_of(std::vector<float> all) {
  // Ties are broken by bits: +0 has bits 0 and sorts before -0, so the loop below keeps +0 and
  // drops the -0 as equal. The order works only for lists without NaN.
  std::sort(all.begin(), all.end(), [](float a, float b) {
    return a < b || (a == b && std::bit_cast<uint32_t>(a) < std::bit_cast<uint32_t>(b));
  });
  std::vector<float> out;
  for (float v : all)
    if (out.empty() || out.back() != v) out.push_back(v);
  return out;
}

}  // namespace

const char* level_word(Level l) {
  switch (l) {
    case Level::Nominal: return "NOMINAL";
    case Level::Ordinal: return "ORDINAL";
    case Level::Numeric: return "NUMERIC";
    case Level::Multiple: return "MULTIPLE";
  }
  // Reached only by a value outside the enum. The switch has no default, so a compiler can warn
  // when a new level is left out.
  return "?";
}

// Writes to a temporary file beside the target and renames it at the end, so a failure on the way
// leaves the old file as it was. The shape is tested before any file is touched, as write_body
// indexes the tables by it.
void write_tables(const std::string& path, const Tables& t) {
  if (path.empty()) throw Error("SAVE TABLES NEEDS A FILE NAME");
  if (!shaped(t)) throw Error("THE TABLES TO WRITE TO " + path + " ARE NOT MADE FOR THEIR ITEMS: NO FILE WRITTEN");
  // A link is followed, so that the file it names is replaced and the link
  // stays; a device or pipe is written in place.
  std::error_code ec;
  std::string target = path;
  // symlink_status looks at the link itself; status would already look at what it points to.
  if (std::filesystem::is_symlink(std::filesystem::symlink_status(path, ec))) {
    const auto real = std::filesystem::canonical(path, ec);
    if (!ec) target = real.string();
  }
  const auto st = std::filesystem::status(target, ec);
  const bool exists = std::filesystem::exists(st);
  // A rename would put a regular file in the place of a device or pipe, so these are opened and
  // written directly.
  const bool in_place = exists && !std::filesystem::is_regular_file(st);
  // An empty file holds nothing to lose and may be replaced without the check of its first bytes.
  if (exists && !in_place && std::filesystem::file_size(target, ec) > 0 && !ec) {
    // Only a tables file is replaced: a name given by mistake must not cost
    // the data or results it holds.
    char head[kTablesMagicBytes] = {};
    std::FILE* f = std::fopen(target.c_str(), "rb");
    // A file that cannot be opened, or is shorter than the mark, counts as no tables file and is
    // kept.
    const bool is_tables = f != nullptr && std::fread(head, 1, sizeof head, f) == sizeof head &&
                           std::memcmp(head, kTablesMagic, sizeof head) == 0;
    if (f != nullptr) std::fclose(f);
    if (!is_tables)
      throw Error("FILE " + path + " EXISTS AND IS NO TABLES FILE: SAVE TABLES REPLACES ONLY A TABLES FILE; "
                  "GIVE ANOTHER NAME OR REMOVE THE FILE");
  }
  // In the same directory as the target, so that the rename stays within one file system; the
  // process number keeps two running programs from sharing a temporary file.
  const std::string tmp = in_place ? target : target + ".tmp" + std::to_string(static_cast<long>(::getpid()));
  std::FILE* f = std::fopen(tmp.c_str(), "wb");
  if (f == nullptr) throw Error("CANNOT WRITE TABLES FILE " + path + ": " + std::strerror(errno));
  int err = 0;
  Out o(f);
  write_body(o, t);
  // flush() writes the last block; failed() brings up an earlier block that was refused while the
  // body was written.
  const bool written = o.flush() && !o.failed();
  // errno is saved at the first failure, because the calls below may change it.
  if (!written) err = errno;
  // The C library buffers too, so a full disk may show only here or at fclose; success needs all
  // three results.
  const bool flushed = std::fflush(f) == 0;
  if (!flushed && err == 0) err = errno;
  // Runs whatever happened before, so the file is closed on every path that reaches the throw
  // below.
  const bool closed = std::fclose(f) == 0;
  if (!closed && err == 0) err = errno;
  if (!written || !flushed || !closed) {
    // Only a temporary file is removed; a device or pipe written in place is not ours to delete.
    if (!in_place) std::filesystem::remove(tmp, ec);
    throw Error("CANNOT WRITE TABLES FILE " + path + (err != 0 ? ": " + std::string(std::strerror(err)) : ""));
  }
  if (in_place) return;
  std::filesystem::rename(tmp, target, ec);
  if (ec) {
    // A second error code, so that ec still holds the reason of the failed rename for the message.
    std::error_code ignored;
    std::filesystem::remove(tmp, ignored);
    throw Error("CANNOT WRITE TABLES FILE " + path + ": " + ec.message());
  }
}

// Loads the whole file, since the reader checks its counts against the bytes left, and hands it to
// read_tables_bytes.
Tables read_tables(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr)
    throw Error("CANNOT READ TABLES FILE " + path + ": " + std::strerror(errno) +
                ": GIVE THE NAME OF A FILE WRITTEN BY SAVE TABLES");
  std::vector<uint8_t> bytes;
  uint8_t buf[1 << 16];
  size_t got = 0;
  while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + got);
  // fread gives 0 both at the end and on an error; ferror tells them apart.
  const bool bad = std::ferror(f) != 0;
  // Saved before fclose, which may set errno itself.
  const int err = errno;
  std::fclose(f);
  if (bad)
    throw Error("CANNOT READ TABLES FILE " + path + ": " + std::strerror(err) +
                ": GIVE THE NAME OF A FILE WRITTEN BY SAVE TABLES");
  // The bytes and the name live until the tables have been built, as In only refers to them.
  return read_tables_bytes(bytes, path);
}

Tables read_tables_bytes(std::span<const uint8_t> bytes, const std::string& name) {
  // The length is tested first so that memcmp stays inside the bytes. Another kind of file gets
  // its own message rather than one about damage.
  if (bytes.size() < kTablesMagicBytes || std::memcmp(bytes.data(), kTablesMagic, kTablesMagicBytes) != 0)
    throw Error(name + " IS NOT A TABLES FILE OF TAVEX3: WRITE IT WITH SAVE TABLES");
  In in(bytes, name);
  // Already compared; this only moves the reader past them.
  in.bytes(kTablesMagicBytes, "ITS FIRST BYTES");
  const int32_t version = in.i32("ITS VERSION");
  // Checked before the body is read, as the fields of a newer layout could be taken for something
  // else. A higher number means a newer program, one below 1 means damage.
  if (version > Tables::kVersion)
    throw Error("TABLES FILE " + name + " IS OF VERSION " + std::to_string(version) + ", BUT THIS TAVEX3 READS VERSION " +
                std::to_string(Tables::kVersion) + " ONLY: READ IT WITH A NEWER TAVEX3, OR WRITE IT AGAIN WITH "
                "SAVE TABLES OF THIS ONE");
  if (version < 1) in.damaged("ITS VERSION IS " + std::to_string(version));
  return read_body(in);
}

// Works in three steps: all parts are held against the first, then the merged items are built with
// a Recode per part and item, then each part's counts and sums are added at their new places. No
// part is changed, and any mismatch throws before a result is returned.
Tables sum_tables(const std::vector<Tables>& parts, const std::vector<std::string>& files) {
  if (parts.empty()) throw Error("DATA TABLES NEEDS AT LEAST ONE TABLES FILE");
  // A part without a file name is called by its place, from 1: (PART 2).
  const auto file = [&](size_t p) { return p < files.size() ? files[p] : "(PART " + std::to_string(p + 1) + ")"; };
  const Tables& a = parts.front();
  const size_t ni = a.items.size();
  // Comparing each part with the first is enough, since equality carries over between the others.
  // With a single part nothing is compared.
  for (size_t p = 1; p < parts.size(); ++p) {
    const Tables& b = parts[p];
    if (b.items.size() != ni)
      differ(file(0), file(p), "THEY HOLD " + std::to_string(ni) + " AND " + std::to_string(b.items.size()) + " ITEMS");
    if (b.weighted != a.weighted)
      differ(file(0), file(p), std::string("THE FIRST IS ") + (a.weighted ? "" : "NOT ") + "WEIGHTED, THE SECOND " +
                                   (b.weighted ? "IS" : "IS NOT"));
    if (b.format != a.format || b.header != a.header || b.lines != a.lines || b.csv != a.csv ||
        b.separator != a.separator || b.decimal_comma != a.decimal_comma || b.csv_header != a.csv_header ||
        b.ncol != a.ncol || b.id != a.id)
      differ(file(0), file(p), "THEY WERE MADE FROM DATA FILES OF ANOTHER FORM (FORMAT " + a.format + " AND " +
                                   b.format + ", THEIR HEADER, SEPARATOR OR COLUMNS)");
    // Items are matched by place, not searched by number, so the same items in another order are
    // refused. The tables depend on the order.
    for (size_t j = 0; j < ni; ++j) {
      const TableItem& x = a.items[j];
      const TableItem& y = b.items[j];
      const std::string who = "THE ITEM IN PLACE " + std::to_string(j + 1) + " IS " + item_text(x) + " IN ONE, " + item_text(y);
      if (x.number != y.number || x.name != y.name) differ(file(0), file(p), who + " IN THE OTHER");
      const std::string it = item_text(x);
      if (x.level != y.level)
        differ(file(0), file(p), "THE LEVEL OF " + it + " IS " + level_word(x.level) + " IN ONE, " +
                                     level_word(y.level) + " IN THE OTHER");
      if (x.variable != y.variable)
        differ(file(0), file(p), "THE VARIABLE OF " + it + " IS " + std::to_string(x.variable) + " IN ONE, " +
                                     std::to_string(y.variable) + " IN THE OTHER");
      if (x.supplementary != y.supplementary)
        differ(file(0), file(p), it + " IS SUPPLEMENTARY IN ONE ONLY");
      if (x.treatment != y.treatment)
        differ(file(0), file(p), "THE TREATMENT OF " + it + " IS " + treatment_word(x.treatment) + " IN ONE, " +
                                     treatment_word(y.treatment) + " IN THE OTHER");
      if (x.weight != y.weight) differ(file(0), file(p), it + " IS THE WEIGHT IN ONE ONLY");
      // The last setting that must agree. Texts, categories, missing cells and largest values may
      // differ between parts and are merged below.
      if (x.column != y.column || x.cell_texts != y.cell_texts)
        differ(file(0), file(p), it + " COMES FROM ANOTHER COLUMN OR HAS OTHER MISSING TEXTS");
    }
  }

  Tables r;
  r.take_form(a);
  r.items.resize(ni);
  // Per part and item: how its values become those of the sum.
  std::vector<std::vector<Recode>> recode(parts.size(), std::vector<Recode>(ni));
  // The order inside matters: texts and the missing-cell code first, as they complete the Recodes,
  // then missing codes and categories, which pass through them.
  for (size_t j = 0; j < ni; ++j) {
    TableItem& it = r.items[j];
    const TableItem& x = a.items[j];
    it.number = x.number;
    it.name = x.name;
    it.level = x.level;
    it.variable = x.variable;
    it.supplementary = x.supplementary;
    it.treatment = x.treatment;
    it.weight = x.weight;
    it.column = x.column;
    it.cell_texts = x.cell_texts;
    for (const Tables& part : parts) {
      it.cells += part.items[j].cells;
      it.largest = std::max(it.largest, part.items[j].largest);
    }
    // The texts: those of the parts that hold any. Texts in the order of
    // their bytes merge into the union, so ordered; any other order (an
    // ORDER of the script; every ordinal text item has one) must be the
    // same in every part.
    size_t with = parts.size();  // the first part with texts
    // Stops at the first part that has texts; if none has, `with` stays at parts.size() and the
    // item is treated as numbers.
    for (size_t p = 0; p < parts.size() && with == parts.size(); ++p)
      if (!parts[p].items[j].texts.empty()) with = p;
    if (with < parts.size()) {
      const std::vector<std::string>& t0 = parts[with].items[j].texts;
      bool all_same = true;
      for (size_t p = 0; p < parts.size(); ++p) {
        const TableItem& y = parts[p].items[j];
        if (y.texts.empty()) continue;
        if (y.texts == t0) continue;
        all_same = false;
        // A, C and B, C can merge to A, B, C. LOW, MID, HIGH and LOW, HIGH cannot: their order is
        // not that of the bytes, and two differing lists do not say how to join them.
        if (x.level == Level::Ordinal || !byte_order(y.texts) || !byte_order(t0))
          differ(file(with), file(p), "THE TEXTS OF " + item_text(x) + " ARE NOT THE SAME, AND THEIR ORDER IS GIVEN");
      }
      if (all_same) {
        it.texts = t0;
      } else {
        std::vector<std::string> texts;
        for (const Tables& part : parts) texts.insert(texts.end(), part.items[j].texts.begin(), part.items[j].texts.end());
        // Sorting brings equal texts together for unique and gives the order that lower_bound
        // needs when the codes are made below.
        std::sort(texts.begin(), texts.end());
        texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
        // The limit is that of read_item, so the sum stays within what can be read back.
        if (texts.size() > kMaxTableTexts)
          throw Error("THE TABLES FILES HOLD " + std::to_string(texts.size()) + " DIFFERENT TEXTS OF " + item_text(x) +
                      " (AT MOST " + std::to_string(kMaxTableTexts) + "): USE ONLY CATEGORICAL COLUMNS AS ITEMS");
        it.texts = std::move(texts);
      }
      // With A, C and B, C merged to three texts the missing cells get code 4. The first part's
      // codes become {1, 3, 4}, the second's {2, 3, 4}.
      const auto cell = static_cast<float>(it.texts.size() + 1);
      for (size_t p = 0; p < parts.size(); ++p) {
        const TableItem& y = parts[p].items[j];
        Recode& rc = recode[p][j];
        rc.text = true;
        // A part without texts read the column as numbers: it can join only
        // when it holds nothing but missing cells (their code is then 1).
        if (y.texts.empty()) {
          // Each value present must be 1, and a category 1 needs a missing code 1 beside it;
          // without one it would be a real number 1 read from the column.
          const bool only_cells = std::all_of(y.missing.begin(), y.missing.end(), [](float v) { return v == 1; }) &&
                                  std::all_of(y.val.begin(), y.val.end(), [](float v) { return v == 1; }) &&
                                  (y.val.empty() || !y.missing.empty());
          if (!only_cells) differ(file(with), file(p), item_text(x) + " HOLDS TEXTS IN ONE, NUMBERS IN THE OTHER");
          // The one code such a part can hold, 1, goes to the missing cells of the sum: with 3
          // texts, 1 becomes 4.
          rc.code = {cell};
          continue;
        }
        // The same texts keep their codes; in the union (in byte order)
        // every text of a part is found by search.
        for (size_t k = 0; k < y.texts.size(); ++k)
          rc.code.push_back(all_same ? static_cast<float>(k + 1)
                                     : static_cast<float>(std::lower_bound(it.texts.begin(), it.texts.end(),
                                                                           y.texts[k]) - it.texts.begin() + 1));
        // The part's own missing-cell code is one past its texts, so its entry must come last.
        rc.code.push_back(cell);
      }
    }
    // A number item's missing cells take the smallest whole number above
    // the values of all the parts, as they do in the file of all the
    // records; each part's code becomes it.
    if (it.cells > 0 && it.texts.empty()) {
      // Every cell missing: code 1, as the reader gives it.
      const float top = it.largest == -std::numeric_limits<float>::infinity() ? 0.0f : it.largest;
      // Sets it.cell, or returns false when no such number exists. With 9 the largest value of all
      // parts the code is 10.
      if (!readers::whole_number_above(top, it.cell))
        throw Error(item_text(x) + " HOLDS THE LARGEST 32-BIT REAL, SO NO CODE ABOVE ITS VALUES CAN MARK ITS MISSING "
                    "CELLS: RESCALE THE ITEM");
      for (size_t p = 0; p < parts.size(); ++p) {
        Recode& rc = recode[p][j];
        // Kept per part, because a code in one part can be a real value in another: 6 may mark
        // missing cells in the first and be a value in the second. It is 0 for a part without
        // missing cells.
        rc.cell_from = parts[p].items[j].cell;
        rc.cell_to = it.cell;
      }
    } else if (it.cells > 0) {
      it.cell = static_cast<float>(it.texts.size() + 1);
    }
    // The missing codes: the same in every part (a missing-cell code
    // counted only where a part has one: a part without missing cells has
    // none).
    std::vector<float> codes;
    // The codes of the first part without the missing-cell code, against which the other parts are
    // compared.
    std::vector<float> base;
    for (size_t p = 0; p < parts.size(); ++p) {
      const TableItem& y = parts[p].items[j];
      std::vector<float> m;
      for (float v : y.missing) m.push_back(recode[p][j](v));
      // Recoding can break the order: if 6 becomes 10, the list 6, 8 turns into 10, 8.
      std::sort(m.begin(), m.end());
      // Taken before the missing-cell code is removed, so that the sum lists it even when only
      // some parts have it.
      codes.insert(codes.end(), m.begin(), m.end());
      if (recode[p][j].text) {
        const float cell = static_cast<float>(it.texts.size() + 1);
        std::erase_if(m, [&](float v) { return v == cell; });
      } else if (it.cell != 0) {
        std::erase_if(m, [&](float v) { return v == it.cell; });
      }
      if (p == 0) base = m;
      else if (!same_bits(m, base))
        differ(file(0), file(p), "THE MISSING CODES OF " + item_text(x) + " ARE NOT THE SAME");
    }
    // The codes of all parts repeat each other; union_of sorts them and leaves each once.
    it.missing = union_of(std::move(codes));
    std::vector<float> vals;
    for (size_t p = 0; p < parts.size(); ++p)
      for (float v : parts[p].items[j].val) vals.push_back(recode[p][j](v));
    // Categories need not agree: values 1, 2 in one part and 2, 3 in another give 1, 2, 3, and the
    // counts are moved to fit.
    it.val = union_of(std::move(vals));
  }
  // Needs the final lists of values; first, ncat and nnum are read from r below.
  r.shape();

  // Adds every part, its categories moved to their places in the sum.
  const auto nc = static_cast<size_t>(r.ncat), nn = static_cast<size_t>(r.nnum);
  for (size_t p = 0; p < parts.size(); ++p) {
    const Tables& b = parts[p];
    // Guards the additions below as well: in tables that passed the reader no other count is above
    // n, so they fit when the total of n does.
    if (__builtin_add_overflow(r.n, b.n, &r.n))
      throw Error("THE TABLES FILES HOLD MORE SAMPLES THAN ONE COUNT HOLDS: ADD UP FEWER OF THEM");
    r.wn += b.wn;
    std::vector<size_t> at;  // the sum's category of each of the part's
    for (size_t j = 0; j < ni; ++j) {
      TableItem& x = r.items[j];
      const TableItem& y = b.items[j];
      // Item totals need no moving, since items have the same places in every part.
      x.nmiss += y.nmiss;
      x.nobs += y.nobs;
      x.wobs += y.wobs;
      x.sum += y.sum;
      x.sum2 += y.sum2;
      for (float v : y.val) {
        const float u = recode[p][j](v);
        // Finds an equal value for certain, as x.val is the union of these same recoded values. If
        // first is 5 and the values of the sum are 1, 2, 3, a part's value recoded to 3 lands in
        // category 7.
        const auto pos = std::lower_bound(x.val.begin(), x.val.end(), u) - x.val.begin();
        at.push_back(static_cast<size_t>(r.first[j] + pos));
      }
    }
    const auto bc = static_cast<size_t>(b.ncat);
    // Must stand before the loops below, which index at and the tables of b without further
    // checks. The totals already added are lost with r when this throws.
    if (at.size() != bc || static_cast<size_t>(b.nnum) != nn || !shaped(b))
      throw Error("THE TABLES OF " + file(p) + " ARE NOT MADE FOR THEIR ITEMS: WRITE THEM AGAIN WITH SAVE TABLES");
    for (size_t c = 0; c < bc; ++c) {
      r.count[at[c]] += b.count[c];
      if (r.weighted) r.weight[at[c]] += b.weight[c];
    }
    for (size_t c2 = 0; c2 < bc; ++c2)
      for (size_t c = 0; c < bc; ++c) {
        // Both the row and the column move. With 4 categories in the part, 6 in the sum and at =
        // {0, 2, 3, 5}, the cell 2 * 4 + 1 = 9 goes to 3 * 6 + 2 = 20. Items keep their order, so
        // crosses stay in the half that is used.
        const size_t from = c2 * bc + c, to = at[c2] * nc + at[c];
        r.cross[to] += b.cross[from];
        if (r.weighted) r.wcross[to] += b.wcross[from];
      }
    for (size_t k = 0; k < nn; ++k)
      for (size_t c = 0; c < bc; ++c) {
        // Only the category moves: numerical items have the same places in every part, as the
        // levels agree.
        const size_t from = k * bc + c, to = k * nc + at[c];
        r.cn_count[to] += b.cn_count[from];
        if (r.weighted) r.cn_weight[to] += b.cn_weight[from];
        r.cn_sum[to] += b.cn_sum[from];
      }
    // No recoding at all for pairs of numerical items, so the cells are added one to one.
    for (size_t c = 0; c < nn * nn; ++c) {
      r.nn_count[c] += b.nn_count[c];
      if (r.weighted) r.nn_weight[c] += b.nn_weight[c];
      r.nn_sum_k[c] += b.nn_sum_k[c];
      r.nn_sum_l[c] += b.nn_sum_l[c];
      r.nn_sum_kl[c] += b.nn_sum_kl[c];
    }
  }
  return r;
}

// Equality in the strict sense: all settings, texts and counts, reals by their bits and sums by
// their exact value. Useful only because the sums are exact; rounded ones would depend on the
// order of adding.
bool same_tables(const Tables& a, const Tables& b) {
  if (a.n != b.n || a.weighted != b.weighted || !(a.wn == b.wn) || a.items.size() != b.items.size()) return false;
  if (a.format != b.format || a.header != b.header || a.lines != b.lines || a.csv != b.csv ||
      a.separator != b.separator || a.decimal_comma != b.decimal_comma || a.csv_header != b.csv_header ||
      a.ncol != b.ncol || a.id != b.id)
    return false;
  for (size_t j = 0; j < a.items.size(); ++j) {
    const TableItem& x = a.items[j];
    const TableItem& y = b.items[j];
    if (x.number != y.number || x.name != y.name || x.level != y.level || x.variable != y.variable ||
        x.supplementary != y.supplementary || x.treatment != y.treatment || !same_bits(x.missing, y.missing) ||
        x.texts != y.texts || !same_bits(x.val, y.val) || x.nmiss != y.nmiss || x.nobs != y.nobs ||
        !(x.wobs == y.wobs) || !(x.sum == y.sum) || !(x.sum2 == y.sum2) || x.weight != y.weight ||
        x.column != y.column || x.cell_texts != y.cell_texts || x.cells != y.cells ||
        std::bit_cast<uint32_t>(x.cell) != std::bit_cast<uint32_t>(y.cell) ||
        std::bit_cast<uint32_t>(x.largest) != std::bit_cast<uint32_t>(y.largest))
      return false;
  }
  // Comparing whole vectors also compares their lengths, so tables of another shape are unequal
  // and nothing is read past an end.
  return a.first == b.first && a.kcat == b.kcat && a.numpos == b.numpos && a.ncat == b.ncat && a.nnum == b.nnum &&
         a.count == b.count && a.weight == b.weight && a.cross == b.cross && a.wcross == b.wcross &&
         a.cn_count == b.cn_count && a.cn_weight == b.cn_weight && a.cn_sum == b.cn_sum && a.nn_count == b.nn_count &&
         a.nn_weight == b.nn_weight && a.nn_sum_k == b.nn_sum_k && a.nn_sum_l == b.nn_sum_l &&
         a.nn_sum_kl == b.nn_sum_kl;
}

}  // namespace analysis

// List-directed records of the data file, read line by line with their
// framing checked: a record begins on a new line and ends at the end of a
// line, every record takes as many lines as the first, no value is empty,
// none is left over. The values of an accepted record are then read from the
// record's own text by the list-directed reader that the report program
// uses on the file, so both programs read the same numbers; a record of
// plain whole numbers of at most 7 digits (the usual category codes) is
// converted as it is scanned, since such a number is exact as a 32-bit real
// and that reader gives it exactly. The file is read a large block at a
// time; a line is a view into the block. Also the message for a record that
// a layout cannot read.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <string_view>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "analysis/input/checks.h"
#include "layout/layout.h"

namespace analysis {

namespace {

// The longest value the list-directed reader keeps whole.
constexpr size_t kLongestValue = 4096;

bool blank(char c) { return c == ' ' || c == '\t'; }
bool separator(char c) { return blank(c) || c == ',' || c == '/'; }

std::string str(int64_t v) { return std::to_string(v); }

// A value as it is shown in a message: at most 40 characters, in quotes.
std::string shown(std::string_view text) {
  if (text.size() > 40) return "'" + std::string(text.substr(0, 40)) + "...'";
  return "'" + std::string(text) + "'";
}

// True when the whole text is a number by the list-directed rules: an
// optional sign, digits with at most one decimal point (one digit at least),
// then optionally an exponent (E, e, D or d with an optional sign, or a sign
// alone) with at least one digit.
bool is_number(std::string_view s) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  bool digit = false, point = false;
  for (; i < s.size(); ++i) {
    if (s[i] >= '0' && s[i] <= '9') {
      digit = true;
    } else if (s[i] == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (!digit) return false;
  if (i == s.size()) return true;
  const char c = s[i];
  const bool letter = c == 'E' || c == 'e' || c == 'D' || c == 'd';
  if (!letter && c != '+' && c != '-') return false;
  ++i;
  if (letter && i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  if (i == s.size()) return false;
  for (; i < s.size(); ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

// The repeat count of "r*v": digits, not all zeros, at most 2^31 - 1; 0 when
// the text is no such count.
int64_t repeat_count(std::string_view s) {
  if (s.empty()) return 0;
  int64_t r = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return 0;
    r = r * 10 + (c - '0');
    if (r > std::numeric_limits<int32_t>::max()) return 0;
  }
  return r;
}

// "LINE 4" or "LINES 4 TO 6".
std::string line_range(int64_t first, int64_t last) {
  return first == last ? "LINE " + str(first) : "LINES " + str(first) + " TO " + str(last);
}

// "9", "9 AND 9" or "9, 9 AND 2": the values on each line of a record.
std::string counts_text(const std::vector<int64_t>& counts) {
  std::string s;
  const size_t shown_max = 8;
  for (size_t k = 0; k < counts.size() && k < shown_max; ++k) {
    if (k > 0) s += (k + 1 == counts.size()) ? " AND " : ", ";
    s += str(counts[k]);
  }
  if (counts.size() > shown_max) s += ", ...";
  return s;
}

// Values left over after a record's last value: its words up to a "/",
// a repeat "r*v" counting r. An empty value (a second comma) counts one.
int64_t left_over(std::string_view rest) {
  int64_t n = 0;
  bool comma = false;  // the first comma only separates the record's last value
  for (size_t i = 0; i < rest.size();) {
    const char c = rest[i];
    if (c == '/') break;
    if (blank(c)) {
      ++i;
      continue;
    }
    if (c == ',') {
      if (comma) ++n;
      comma = true;
      ++i;
      continue;
    }
    size_t e = i;
    while (e < rest.size() && !separator(rest[e])) ++e;
    const std::string_view word = rest.substr(i, e - i);
    const size_t star = word.find('*');
    const int64_t r = star == std::string_view::npos ? 0 : repeat_count(word.substr(0, star));
    n += r > 0 ? r : 1;
    comma = false;
    i = e;
  }
  return n;
}

// One value word of the record being read other than a plain whole number:
// where its value text lies in the record's text, its line and the first
// item it gives.
struct ValueWord {
  size_t offset = 0, length = 0;
  int64_t line = 0;
  int32_t first_item = 0;
};

// The lines of a file as std::getline gives them (each without its line
// feed; a last line without one counts too), read a block at a time into a
// buffer that grows only for a line longer than a block.
class BlockLines {
 public:
  explicit BlockLines(std::ifstream& in) : in_(in), buf_(kBlock) {}

  // The next line, valid until the next call; false at the end of the file
  // (or when the file cannot be read further: see bad()).
  bool next(std::string_view& line) {
    for (;;) {
      const char* from = buf_.data() + pos_;
      if (const auto* nl = static_cast<const char*>(std::memchr(from, '\n', end_ - pos_))) {
        line = std::string_view(from, static_cast<size_t>(nl - from));
        pos_ += line.size() + 1;
        return true;
      }
      if (done_) {
        if (pos_ == end_) return false;
        line = std::string_view(from, end_ - pos_);
        pos_ = end_;
        return true;
      }
      refill();
    }
  }

  bool bad() const { return in_.bad(); }

 private:
  static constexpr size_t kBlock = size_t{1} << 18;

  // Moves the unfinished line to the front and reads after it.
  void refill() {
    const size_t rest = end_ - pos_;
    if (rest > 0 && pos_ > 0) std::memmove(buf_.data(), buf_.data() + pos_, rest);
    pos_ = 0;
    end_ = rest;
    if (end_ == buf_.size()) buf_.resize(buf_.size() * 2);
    in_.read(buf_.data() + end_, static_cast<std::streamsize>(buf_.size() - end_));
    end_ += static_cast<size_t>(in_.gcount());
    if (!in_) done_ = true;
  }

  std::ifstream& in_;
  std::vector<char> buf_;
  size_t pos_ = 0, end_ = 0;
  bool done_ = false;
};

// A plain whole number: an optional sign and 1 to 7 digits (below 2^24, so
// exact as a 32-bit real), the whole word. Its value, -0 for "-0" as the
// list-directed reader gives it; false for every other word.
bool plain_whole(std::string_view word, float& value) {
  size_t i = 0;
  const bool negative = !word.empty() && word[0] == '-';
  if (!word.empty() && (word[0] == '+' || word[0] == '-')) ++i;
  const size_t digits = word.size() - i;
  if (digits == 0 || digits > 7) return false;
  int32_t v = 0;
  for (; i < word.size(); ++i) {
    const auto dv = static_cast<unsigned>(static_cast<unsigned char>(word[i])) - '0';
    if (dv > 9) return false;
    v = v * 10 + static_cast<int32_t>(dv);
  }
  value = negative ? -static_cast<float>(v) : static_cast<float>(v);
  return true;
}

}  // namespace

namespace {

// Asks for huge pages (2 MB) behind the whole 2 MB blocks of a large room
// where the system gives them on request: filling the room then takes one
// page fault a block instead of one every 4 KB. Only a hint: the memory and
// its contents are the same either way, and blocks never written stay
// untouched.
void advise_huge_pages(const void* p, size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr uintptr_t kHuge = uintptr_t{1} << 21;
  const auto begin = reinterpret_cast<uintptr_t>(p);
  if (bytes < 2 * kHuge) return;
  const uintptr_t from = (begin + kHuge - 1) & ~(kHuge - 1);
  const uintptr_t to = (begin + bytes) & ~(kHuge - 1);
  if (to > from) (void)madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
  (void)p;
  (void)bytes;
#endif
}

}  // namespace

// Room for the values a file of `size` bytes can hold when every value
// takes at least two bytes (a digit and a separator, the usual list-directed
// record), so the value vector is not copied as it grows. Pages of the room
// that stay unused are never touched, so they cost no memory.
void reserve_for_file(std::vector<float>& values, long long size) {
  if (size <= 0) return;
  const auto room = static_cast<unsigned long long>(size) / 2 + 1;
  if (room < values.max_size() / 2) {
    values.reserve(static_cast<size_t>(room));
    advise_huge_pages(values.data(), values.capacity() * sizeof(float));
  }
}

namespace {

// One list-directed data file read record by record: each line is scanned
// for its values with the framing checked, a finished record is checked for
// its lines and its values are read.
class ListRecords {
 public:
  ListRecords(const std::string& file, int32_t nitem, int32_t record_lines, std::ifstream& in, const RecordSink* sink)
      : sink_(sink),
        file_(file),
        nitem_(nitem),
        record_lines_(record_lines),
        in_file_("DATA FILE " + file),
        where_(in_file_ + ": "),
        expects_("ITEMS EXPECTS " + str(nitem) + (nitem == 1 ? " VALUE" : " VALUES")),
        give_("GIVE EVERY VALUE, A MISSING ONE AS A NUMBER OF ITS OWN"),
        record_(static_cast<size_t>(nitem)),
        lines_(in) {
    d_.nitem = nitem;
  }

  // Every record of the file after its header lines.
  RawData read(int32_t header, long long file_size);

 private:
  // Skips the header lines before the first record; line numbers in the
  // messages stay those of the file.
  void skip_header(int32_t header);

  // A line met between records: false for a blank one (refused later if a
  // record follows it); otherwise the record t begins on it.
  bool begin_record(std::string_view s, int64_t t);

  // The framing scan of one line of record t from position i: its values,
  // each a plain whole number (kept at once) or a value word (kept for the
  // reader); refuses a '/', an empty value, a bad repeat or number and
  // values beyond the record's last. True when the line holds the record's
  // last value (i is then just after it).
  bool scan_values(std::string_view s, size_t base, int64_t t, size_t& i);

  // After the record's last value: nothing left over on its line, and the
  // record takes the lines of the first record, which LINES gives.
  void check_record_end(std::string_view rest, int64_t t);

  // The values of record t, read from its text as the report program reads
  // them from the file (a record of plain whole numbers holds them already),
  // each finite; appended to the data.
  void read_values(int64_t t);

  Error bad_value(std::string_view word, const std::string& what, int64_t t) const {
    return Error("BAD RECORD " + str(t) + " IN " + in_file_ + ": ITEM " + str(k_ + 1) + " ON LINE " + str(lineno_) +
                 " IS " + shown(word) + what);
  }
  // Values after the record's last one, counted into the line's values.
  Error values_left_over(int64_t extra, int64_t t) const {
    return Error(where_ + "RECORD " + str(t) + " (" + line_range(first_line_, lineno_) + ") LEAVES " + str(extra) +
                 (extra == 1 ? " VALUE" : " VALUES") + " OVER ON LINE " + str(lineno_) + ": " +
                 (per_line_.size() == 1 ? "THE LINE HOLDS " : "THE LINES HOLD ") + counts_text(per_line_) + ", " +
                 expects_ + " A RECORD, ENDING AT THE END OF A LINE; CHECK ITEMS AND THE FILE");
  }

  // Hands the records kept so far to the sink.
  void flush() {
    if (sink_ == nullptr || d_.values.empty()) return;
    (*sink_)(d_.values.data(), static_cast<int32_t>(d_.values.size() / static_cast<size_t>(nitem_)));
    d_.values.clear();
  }

  const RecordSink* sink_;
  const std::string& file_;
  const int32_t nitem_, record_lines_;
  const std::string in_file_, where_, expects_, give_;
  RawData d_;
  std::vector<float> record_;
  std::vector<int64_t> per_line_;  // values on each line of the current record
  std::vector<ValueWord> words_;   // the value words of the current record
  std::string text_;               // the current record's lines
  BlockLines lines_;
  int64_t lineno_ = 0, first_line_ = 0, empty_line_ = 0, span_ = 0;
  int64_t k_ = 0;  // values of the current record so far
  bool after_value_ = false;
  bool plain_ = true;  // every value of the current record so far is a plain whole number, in record_
};

void ListRecords::skip_header(int32_t header) {
  std::string_view line;
  for (; lineno_ < header; ++lineno_)
    if (!lines_.next(line))
      throw Error(in_file_ + " ENDS INSIDE ITS " + str(header) + " HEADER LINES");
}

bool ListRecords::begin_record(std::string_view s, int64_t t) {
  if (s.find_first_not_of(" \t") == std::string_view::npos) {
    if (empty_line_ == 0) empty_line_ = lineno_;
    return false;
  }
  if (empty_line_ != 0)
    throw Error(where_ + "LINE " + str(empty_line_) + " BEFORE RECORD " + str(t) +
                " IS EMPTY: EVERY RECORD MUST TAKE THE SAME NUMBER OF LINES; REMOVE THE EMPTY LINE OR GIVE "
                "ITS RECORD");
  if (t > std::numeric_limits<int32_t>::max() || d_.values.size() + record_.size() > d_.values.max_size() / 2)
    throw Error(where_ + "TOO MANY RECORDS");
  first_line_ = lineno_;
  text_.clear();
  words_.clear();
  plain_ = true;
  return true;
}

bool ListRecords::scan_values(std::string_view s, size_t base, int64_t t, size_t& i) {
  while (i < s.size()) {
    const char c = s[i];
    if (blank(c)) {
      ++i;
      continue;
    }
    if (c == '/')
      throw Error(where_ + "RECORD " + str(t) + ", LINE " + str(lineno_) + ": A '/' ENDS THE RECORD AFTER " +
                  str(k_) + (k_ == 1 ? " VALUE, " : " VALUES, ") + expects_ + ": " + give_);
    if (c == ',') {
      ++i;
      if (after_value_) {
        after_value_ = false;
        continue;
      }
      throw Error(where_ + "RECORD " + str(t) + ", LINE " + str(lineno_) + ": ITEM " + str(k_ + 1) +
                  " IS EMPTY (A COMMA WITH NO VALUE BEFORE IT), " + expects_ + ": " + give_);
    }
    size_t e = i;
    while (e < s.size() && !separator(s[e])) ++e;
    const std::string_view word = s.substr(i, e - i);
    size_t from = i;
    i = e;
    after_value_ = true;
    float whole = 0;
    if (plain_whole(word, whole)) {  // one value, and k_ < nitem_ here
      // Not kept among the words: a plain number is never too large.
      record_[static_cast<size_t>(k_)] = whole;
      ++k_;
      ++per_line_.back();
      if (k_ == nitem_) return true;
      continue;
    }
    plain_ = false;
    int64_t copies = 1;
    std::string_view value = word;
    if (const size_t star = word.find('*'); star != std::string_view::npos) {
      copies = repeat_count(word.substr(0, star));
      if (copies == 0)
        throw bad_value(word, ", NOT A VALUE: A REPEAT r*v NEEDS A WHOLE NUMBER r ABOVE 0; " + give_, t);
      value = word.substr(star + 1);
      from += star + 1;
      if (value.empty())
        throw Error(where_ + "RECORD " + str(t) + ", LINE " + str(lineno_) + ": ITEM " + str(k_ + 1) + " IS EMPTY (" +
                    shown(word) + " REPEATS NO VALUE), " + expects_ + ": " + give_);
    }
    if (value.size() > kLongestValue) throw bad_value(word, ", A VALUE TOO LONG TO READ: WRITE IT SHORTER", t);
    if (!is_number(value)) throw bad_value(word, ", NOT A NUMBER: " + give_, t);
    if (k_ + copies > nitem_) {
      const int64_t rest = left_over(s.substr(i));
      per_line_.back() += copies + rest;
      throw values_left_over(k_ + copies - nitem_ + rest, t);
    }
    words_.push_back({base + from, value.size(), lineno_, static_cast<int32_t>(k_ + 1)});
    k_ += copies;
    per_line_.back() += copies;
    if (k_ == nitem_) return true;
  }
  return false;
}

void ListRecords::check_record_end(std::string_view rest, int64_t t) {
  // Nothing but blanks, the comma after the last value, or a "/" and
  // what follows it may come after the record's last value.
  if (const int64_t extra = left_over(rest); extra > 0) {
    per_line_.back() += extra;
    throw values_left_over(extra, t);
  }
  const auto lines = static_cast<int64_t>(per_line_.size());
  if (span_ == 0) {
    // The first record shows how many lines a record takes; LINES must
    // say so, so that a wrong ITEMS count (a multiple of the true one)
    // cannot join lines into records unnoticed.
    if (lines != record_lines_)
      throw Error(where_ + "RECORD 1 TAKES " + line_range(first_line_, lineno_) + " (" + str(lines) +
                  (lines == 1 ? " LINE" : " LINES") + "), LINES GIVES " + str(record_lines_) + ": " +
                  (lines == 1 ? "THE LINE HOLDS " : "THE LINES HOLD ") + counts_text(per_line_) + ", " + expects_ +
                  "; IF A RECORD TAKES " + str(lines) + (lines == 1 ? " LINE" : " LINES") + ", GIVE LINES " +
                  str(lines) + ", OTHERWISE CHECK ITEMS");
    span_ = lines;
  }
  if (lines != span_)
    throw Error(where_ + "RECORD " + str(t) + " TAKES " + line_range(first_line_, lineno_) + " (" + str(lines) +
                (lines == 1 ? " LINE" : " LINES") + "), RECORD 1 TAKES " + str(span_) +
                (span_ == 1 ? " LINE" : " LINES") + ": " + (lines == 1 ? "THE LINE HOLDS " : "THE LINES HOLD ") +
                counts_text(per_line_) + ", " + expects_ +
                "; EVERY RECORD MUST TAKE THE SAME NUMBER OF LINES, CHECK ITEMS AND THE FILE");
}

void ListRecords::read_values(int64_t t) {
  const layout::Want want{.error = true, .end = true};
  const layout::Dest dest = layout::RealsOut(reinterpret_cast<unsigned char*>(record_.data()), nitem_);
  if (!plain_ && layout::read_list(std::string_view(text_), std::span<const layout::Dest>(&dest, 1), want) !=
                     layout::Status::Ok) {
    for (const ValueWord& w : words_) {
      float v = 0;
      const layout::Dest one = layout::ROut(v);
      const std::string_view vt(text_.data() + w.offset, w.length);
      if (layout::read_list(vt, std::span<const layout::Dest>(&one, 1), want) != layout::Status::Ok) {
        k_ = w.first_item - 1;
        lineno_ = w.line;
        throw bad_value(vt, ", TOO LARGE FOR A 32-BIT REAL: RESCALE THE ITEM", t);
      }
    }
    throw Error("BAD RECORD " + str(t) + " IN DATA FILE " + file_);
  }
  for (int32_t j = 0; j < nitem_; ++j)
    if (!std::isfinite(record_[static_cast<size_t>(j)]))
      throw Error("BAD VALUE IN RECORD " + str(t) + ", ITEM " + str(j + 1) + " OF DATA FILE " + file_);
  if (t > std::numeric_limits<int32_t>::max()) throw Error("DATA FILE " + file_ + ": TOO MANY RECORDS");
  for (const float v : record_) d_.values.push_back(v);
  d_.n = static_cast<int32_t>(t);
  if (sink_ != nullptr && d_.values.size() >= static_cast<size_t>(kSinkRecords) * static_cast<size_t>(nitem_)) flush();
}

RawData ListRecords::read(int32_t header, long long file_size) {
  if (sink_ == nullptr) reserve_for_file(d_.values, file_size);
  skip_header(header);
  std::string_view line;
  while (lines_.next(line)) {
    ++lineno_;
    std::string_view s(line);
    const bool cr = !s.empty() && s.back() == '\r';
    if (cr) s.remove_suffix(1);
    const int64_t t = int64_t{d_.n} + 1;
    if (per_line_.empty() && !begin_record(s, t)) continue;  // between records
    per_line_.push_back(0);
    const size_t base = text_.size();
    text_.append(s);
    size_t i = 0;
    if (!scan_values(s, base, t, i)) {
      if (cr)
        throw Error(where_ + "RECORD " + str(t) + " GOES ON AFTER LINE " + str(lineno_) +
                    ", WHICH ENDS IN A CARRIAGE RETURN: SAVE THE FILE WITH PLAIN LINE FEEDS");
      text_.push_back('\n');
      continue;  // the record goes on on the next line
    }
    check_record_end(s.substr(i), t);
    read_values(t);
    per_line_.clear();
    k_ = 0;
    after_value_ = false;
  }
  if (lines_.bad()) throw Error("CANNOT READ DATA FILE " + file_);
  if (!per_line_.empty())
    throw Error(where_ + "RECORD " + str(int64_t{d_.n} + 1) + " ENDS BEFORE ITS " + str(nitem_) +
                " VALUES: THE FILE ENDS AFTER " + str(k_) + (k_ == 1 ? " VALUE" : " VALUES") + " OF IT, ON LINE " +
                str(lineno_) + "; " + expects_ + " A RECORD");
  flush();
  return std::move(d_);
}

}  // namespace

RawData read_list_records(const std::string& file, int32_t nitem, int32_t header, long long file_size,
                          int32_t record_lines, const RecordSink* sink) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw Error("CANNOT READ DATA FILE " + file);
  return ListRecords(file, nitem, record_lines, in, sink).read(header, file_size);
}

}  // namespace analysis

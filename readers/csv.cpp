// The CSV reader: the record splitter, the dialect, the selection, the
// classification of the selected columns and the values pass (the format
// itself is stated in csv.h).
#include "readers/csv.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <array>
#include <cstring>

namespace readers {

namespace {

std::string num(int64_t v) { return std::to_string(v); }

// A separator as messages name it.
std::string separator_name(char c) {
  switch (c) {
    case '\t':
      return "TAB";
    case ';':
      return "SEMICOLON";
    case '|':
      return "VERTICAL BAR";
    case ',':
      return "COMMA";
    default:
      return std::string("'") + c + "'";
  }
}

// A text as messages quote it: at most 40 bytes (cut at a character
// boundary, "..." after), control bytes shown as '?'.
std::string quoted(std::string_view t) {
  constexpr size_t kMax = 40;
  std::string out = "'";
  size_t n = t.size();
  bool cut = false;
  if (n > kMax) {
    n = kMax;
    while (n > 0 && (static_cast<unsigned char>(t[n]) & 0xc0) == 0x80) --n;
    cut = true;
  }
  for (size_t i = 0; i < n; ++i) out += static_cast<unsigned char>(t[i]) < 0x20 || t[i] == 0x7f ? '?' : t[i];
  if (cut) out += "...";
  out += "'";
  return out;
}

// The texts found, for a message: up to kMaxListedTexts of them, then how
// many more there are.
std::string listed(const std::vector<std::string>& texts) {
  std::string out;
  for (size_t i = 0; i < texts.size() && i < kMaxListedTexts; ++i) {
    if (i) out += ' ';
    out += quoted(texts[i]);
  }
  if (texts.size() > kMaxListedTexts) out += " AND " + num(static_cast<int64_t>(texts.size() - kMaxListedTexts)) + " MORE";
  return out;
}

// A field of the record just split: its bytes inside the quotes for a
// quoted field (doubled quotes still doubled), all of them otherwise.
struct Field {
  const char* p;
  uint32_t n;
  bool escaped;  // holds doubled quotes
};

}  // namespace

// ------------------------------------------------------------ the splitter

// Splits the bytes of a source into records of fields. The buffer holds
// at least one whole record when next() returns; a record that runs past
// its end is read again from its first byte after more bytes came in (the
// buffer doubles, up to kMaxRecordBytes and a chunk).
struct CsvReader::Splitter {
  Splitter(ByteSource& src, std::string_view file, char sep) : src_(src), file_(file), sep_(sep) {
    src_.rewind();
    buf_ = std::make_unique_for_overwrite<char[]>(size_);
    special_.fill(0);
    for (const char c : {sep, '"', '\n', '\r', '\0'}) special_[static_cast<unsigned char>(c)] = 1;
  }

  // The next record into fields; false at the end of the file.
  bool next() {
    for (;;) {
      const Status st = parse();
      if (st == Status::Record) return true;
      if (st == Status::End) return false;
      more();
    }
  }

  std::vector<Field> fields;
  int64_t record_line = 0;  // the line the record just read begins on

  std::string where(int64_t line) const { return "DATA FILE " + std::string(file_) + ", LINE " + num(line) + ": "; }

 private:
  enum class Status { Record, End, More };

  [[noreturn]] void fail(int64_t line, const std::string& what) const { throw CsvError(where(line) + what); }

  // Moves the unread bytes to the front, grows the buffer when they fill
  // it, and reads as much as there is room for.
  void more() {
    if (eof_) return;  // parse() does not ask again at the end
    if (pos_ > 0) {
      std::memmove(buf_.get(), buf_.get() + pos_, end_ - pos_);
      end_ -= pos_;
      pos_ = 0;
    }
    // A record that fills half the buffer: twice the room, so that a long
    // record is split again only a few times.
    if (size_ - end_ < size_ / 2) {
      auto bigger = std::make_unique_for_overwrite<char[]>(size_ * 2);
      std::memcpy(bigger.get(), buf_.get(), end_);
      buf_ = std::move(bigger);
      size_ *= 2;
    }
    const size_t k = src_.read(buf_.get() + end_, size_ - end_);
    if (k == 0) eof_ = true;
    end_ += k;
  }

  // Splits one record from pos_; More when the buffer ends inside it (or
  // inside a line end) before the end of the file.
  Status parse() {
    if (!bom_checked_) {
      if (end_ - pos_ < 3 && !eof_) return Status::More;
      if (end_ - pos_ >= 3 && std::memcmp(buf_.get() + pos_, "\xEF\xBB\xBF", 3) == 0) pos_ += 3;
      bom_checked_ = true;
    }
    const char* const base = buf_.get();
    const char* p = base + pos_;
    const char* const e = base + end_;
    // Empty lines are no records.
    for (;;) {
      if (p == e) {
        pos_ = static_cast<size_t>(p - base);
        return eof_ ? Status::End : Status::More;
      }
      if (*p == '\n') {
        ++p;
        ++line_;
      } else if (*p == '\r' && p + 1 < e && p[1] == '\n') {
        p += 2;
        ++line_;
      } else if (*p == '\r' && p + 1 == e && !eof_) {
        pos_ = static_cast<size_t>(p - base);
        return Status::More;
      } else {
        break;
      }
    }
    pos_ = static_cast<size_t>(p - base);
    const char* const rec = p;
    int64_t line = line_;
    fields.clear();
    for (;;) {  // one field a turn
      if (static_cast<size_t>(p - rec) > kMaxRecordBytes)
        fail(line_, "A RECORD LONGER THAN " + num(kMaxRecordBytes) + " BYTES: CHECK THE QUOTES AND THE LINE ENDS");
      if (fields.size() >= kMaxFields)
        fail(line_, "MORE THAN " + num(kMaxFields) + " FIELDS IN ONE RECORD: CHECK THE SEPARATOR AND THE QUOTES");
      const char* const f = p;
      const char* q = p;
      while (q < e && (*q == ' ' || *q == '\t') && *q != sep_) ++q;
      if (q < e && *q == '"') {
        // A quoted field: up to the quote that is not doubled.
        const int64_t begun = line;
        const char* c = ++q;
        bool escaped = false;
        const char* close = nullptr;
        for (;;) {
          const char* h = static_cast<const char*>(std::memchr(c, '"', static_cast<size_t>(e - c)));
          if (h == nullptr || (h + 1 == e && !eof_)) {
            if (static_cast<size_t>(e - f) > kMaxFieldBytes) too_long(begun, true);
            if (!eof_) return Status::More;
            fail(begun, "THE QUOTED FIELD BEGUN ON THIS LINE IS NOT CLOSED BEFORE THE END OF THE FILE: "
                        "CLOSE IT WITH A DOUBLE QUOTE (A QUOTE INSIDE A FIELD IS WRITTEN TWICE)");
          }
          if (h + 1 < e && h[1] == '"') {
            escaped = true;
            c = h + 2;
            continue;
          }
          close = h;
          break;
        }
        for (const char* s = q; s < close; ++s) {
          if (*s == '\n') ++line;
          else if (*s == '\0') fail(line, "A NUL BYTE: THIS IS NO TEXT FILE; SAVE THE DATA AS CSV TEXT");
        }
        if (static_cast<size_t>(close + 1 - f) > kMaxFieldBytes) too_long(begun, true);
        fields.push_back({q, static_cast<uint32_t>(close - q), escaped});
        p = close + 1;
        while (p < e && (*p == ' ' || *p == '\t') && *p != sep_) ++p;
        if (p < e && *p != sep_ && *p != '\n' && *p != '\r') {
          if (*p == '\0') fail(line, "A NUL BYTE: THIS IS NO TEXT FILE; SAVE THE DATA AS CSV TEXT");
          fail(line, "TEXT AFTER THE CLOSING QUOTE OF A FIELD: QUOTE THE WHOLE FIELD AND WRITE EACH QUOTE INSIDE IT TWICE");
        }
      } else {
        // An unquoted field: up to the separator or the line end.
        while (p < e && !special_[static_cast<unsigned char>(*p)]) ++p;
        if (static_cast<size_t>(p - f) > kMaxFieldBytes) too_long(line, false);
        if (p < e && *p == '"')
          fail(line, "A DOUBLE QUOTE INSIDE AN UNQUOTED FIELD: QUOTE THE WHOLE FIELD AND WRITE EACH QUOTE INSIDE IT TWICE");
        if (p < e && *p == '\0') fail(line, "A NUL BYTE: THIS IS NO TEXT FILE; SAVE THE DATA AS CSV TEXT");
        if (p == e && !eof_) return Status::More;
        fields.push_back({f, static_cast<uint32_t>(p - f), false});
      }
      // After the field: a separator, a line end or the end of the file.
      if (p == e) {
        if (!eof_) return Status::More;
        break;
      }
      if (*p == sep_) {
        ++p;
        if (p == e && !eof_) return Status::More;
        if (p == e) {
          fields.push_back({p, 0, false});  // a separator ends the file: an empty last field
          break;
        }
        continue;
      }
      if (*p == '\n') {
        ++p;
        ++line;
        break;
      }
      // *p == '\r'
      if (p + 1 == e && !eof_) return Status::More;
      if (p + 1 < e && p[1] == '\n') {
        p += 2;
        ++line;
        break;
      }
      fail(line, "A CARRIAGE RETURN WITHOUT A LINE FEED: END THE LINES WITH CRLF OR LF");
    }
    record_line = line_;
    line_ = line;
    pos_ = static_cast<size_t>(p - base);
    return Status::Record;
  }

  [[noreturn]] void too_long(int64_t line, bool quoted_field) const {
    fail(line, "A FIELD LONGER THAN " + num(kMaxFieldBytes) + " BYTES: " +
                   (quoted_field ? std::string("CHECK THAT ITS QUOTE IS CLOSED WHERE THE FIELD ENDS")
                                 : std::string("CHECK THE SEPARATOR, OR SHORTEN THE FIELD")));
  }

  ByteSource& src_;
  std::string_view file_;
  char sep_;
  std::array<uint8_t, 256> special_{};
  std::unique_ptr<char[]> buf_;  // size_ bytes, the first end_ of them read
  size_t size_ = kChunkBytes;
  size_t pos_ = 0, end_ = 0;
  bool eof_ = false;
  bool bom_checked_ = false;
  int64_t line_ = 1;  // the line of the byte at pos_
};

namespace {

// The field's text: doubled quotes made single (in `scratch`), then trimmed.
std::string_view text_of(const Field& f, std::string& scratch) {
  if (!f.escaped) return trim(std::string_view(f.p, f.n));
  scratch.clear();
  for (uint32_t i = 0; i < f.n; ++i) {
    scratch += f.p[i];
    if (f.p[i] == '"') ++i;  // the second of the pair
  }
  return trim(scratch);
}

// How a separator splits the first records: `fields` is their common
// number of fields, or 0 when they differ, fall below 2 or break a rule of
// the format (`error` then holds its message).
struct Trial {
  size_t fields = 0;
  int64_t records = 0;     // records read
  int64_t first_line = 0;  // the first record's line and number of fields
  size_t first_fields = 0;
  int64_t odd_line = 0;    // the first record with another number of fields
  size_t odd_fields = 0;
  std::string error;
};

Trial try_separator(ByteSource& src, std::string_view file, char sep) {
  CsvReader::Splitter s(src, file, sep);
  Trial t;
  try {
    while (t.records < kDetectRecords && s.next()) {
      if (t.records++ == 0) {
        t.first_line = s.record_line;
        t.first_fields = s.fields.size();
        if (t.first_fields < 2) return t;
      } else if (s.fields.size() != t.first_fields) {
        t.odd_line = s.record_line;
        t.odd_fields = s.fields.size();
        return t;
      }
    }
  } catch (const CsvError& e) {
    t.error = e.what();
    return t;
  }
  t.fields = t.first_fields;
  return t;
}

}  // namespace

// ------------------------------------------------------------ the dialect

CsvReader::CsvReader(ByteSource& source, std::string file, const CsvOptions& options)
    : source_(source), file_(std::move(file)) {
  CsvDialect& d = table_.dialect;
  d.decimal_comma = options.decimal_comma;
  const char sep = options.separator;
  if (sep == '"' || sep == '\n' || sep == '\r' || sep == ' ')
    throw CsvError("SEPARATOR " + (sep == ' ' ? std::string("' '") : quoted(std::string(1, sep))) +
                   " CANNOT SEPARATE FIELDS: GIVE ONE OF TAB, ';', '|' AND ','");
  if (sep == ',' && d.decimal_comma)
    throw CsvError("DECIMAL COMMA NEEDS ANOTHER SEPARATOR THAN THE COMMA: GIVE SEPARATOR ';' (OR THE ONE THE FILE USES)");
  if (sep != 0) {
    d.separator = sep;
  } else {
    // The first separator that splits the first records alike wins. When
    // none does, a separator that split every record before a fault of the
    // format (an unclosed quote, a NUL byte, ...) has that fault named; so
    // has a fault that every separator meets; otherwise the message tells
    // what the separator that kept its count longest found.
    std::vector<std::pair<char, Trial>> trials;
    d.separator = 0;
    for (const char c : {'\t', ';', '|', ','}) {
      if (c == ',' && d.decimal_comma) continue;
      Trial t = try_separator(source_, file_, c);
      if (t.records == 0 && t.error.empty()) throw CsvError("DATA FILE " + file_ + " IS EMPTY: IT HOLDS NO RECORD");
      if (t.fields >= 2) {
        d.separator = c;
        break;
      }
      trials.emplace_back(c, std::move(t));
    }
    if (d.separator == 0) {
      bool all_faults = true;
      for (const auto& [c, t] : trials) {
        if (!t.error.empty() && t.first_fields >= 2) throw CsvError(t.error);
        all_faults = all_faults && !t.error.empty();
      }
      if (all_faults) throw CsvError(trials.back().second.error);
      const std::pair<char, Trial>* best = nullptr;
      for (const auto& ct : trials)
        if (ct.second.first_fields >= 2 && ct.second.odd_line > 0 && (!best || ct.second.records > best->second.records))
          best = &ct;
      std::string found;
      if (best)
        found = "; " + separator_name(best->first) + " SPLITS LINE " + num(best->second.first_line) + " INTO " +
                num(static_cast<int64_t>(best->second.first_fields)) + " FIELDS BUT LINE " + num(best->second.odd_line) +
                " INTO " + num(static_cast<int64_t>(best->second.odd_fields));
      throw CsvError("DATA FILE " + file_ + ": NO SEPARATOR SPLITS EACH OF ITS FIRST RECORDS (UP TO " +
                     num(kDetectRecords) +
                     ") INTO THE SAME NUMBER OF FIELDS, AT LEAST 2 (TRIED TAB, SEMICOLON, VERTICAL BAR" +
                     (d.decimal_comma ? "" : " AND COMMA") + found + "): NAME IT, FOR EXAMPLE SEPARATOR ';'");
    }
  }
  // The first record: the names, or the first data record.
  start_pass();
  if (!split_->next()) throw CsvError("DATA FILE " + file_ + " IS EMPTY: IT HOLDS NO RECORD");
  const std::vector<Field>& first = split_->fields;
  const char decimal = d.decimal_comma ? ',' : '.';
  if (options.header == HeaderMode::Auto) {
    d.header = false;
    for (const Field& f : first) {
      const std::string_view t = text_of(f, scratch_);
      float v;
      if (!is_standard_missing(t) && read_number(t, decimal, v) != NumberRead::Ok) {
        d.header = true;
        break;
      }
    }
  } else {
    d.header = options.header == HeaderMode::Yes;
  }
  table_.names.reserve(first.size());
  for (size_t j = 0; j < first.size(); ++j) {
    if (d.header) {
      const std::string_view t = text_of(first[j], scratch_);
      if (!valid_utf8(t))
        throw CsvError(split_->where(split_->record_line) + "THE NAME OF COLUMN " + num(static_cast<int64_t>(j + 1)) +
                       " IS NOT VALID UTF-8: SAVE THE FILE AS UTF-8");
      table_.names.emplace_back(t);
    } else {
      table_.names.push_back(num(static_cast<int64_t>(j + 1)));
    }
  }
}

CsvReader::~CsvReader() = default;

void CsvReader::start_pass() { split_ = std::make_unique<Splitter>(source_, file_, table_.dialect.separator); }

std::string CsvReader::where(int64_t line) const { return "DATA FILE " + file_ + ", LINE " + num(line) + ": "; }

std::string CsvReader::column_text(int32_t col) const {
  const std::string n = "COLUMN " + num(col + 1);
  return table_.dialect.header ? n + " (" + table_.names[static_cast<size_t>(col)] + ")" : n;
}

// ------------------------------------------------------------ the selection

CsvSelection select_columns(std::span<const std::string> names, std::span<const std::string> use,
                            std::string_view id) {
  // The column of a name: exactly one column bears it.
  auto find = [&](std::string_view name, const char* what) -> int32_t {
    int32_t at = -1;
    for (size_t j = 0; j < names.size(); ++j) {
      if (names[j] != name) continue;
      if (at >= 0)
        throw CsvError(std::string(what) + ": THE NAME " + quoted(name) + " STANDS OVER COLUMNS " + num(at + 1) + " AND " +
                       num(static_cast<int64_t>(j + 1)) + ": RENAME ONE OF THEM IN THE HEADER LINE");
      at = static_cast<int32_t>(j);
    }
    if (at < 0) {
      std::string all;
      for (size_t j = 0; j < names.size() && j < kMaxListedTexts; ++j) all += (j ? " " : "") + quoted(names[j]);
      if (names.size() > kMaxListedTexts) all += " AND " + num(static_cast<int64_t>(names.size() - kMaxListedTexts)) + " MORE";
      throw CsvError(std::string(what) + ": NO COLUMN OF THE DATA FILE IS NAMED " + quoted(name) + ": ITS COLUMNS ARE " + all);
    }
    return at;
  };
  auto is_to = [](std::string_view w) { return w.size() == 2 && (w[0] == 'T' || w[0] == 't') && (w[1] == 'O' || w[1] == 'o'); };

  CsvSelection s;
  if (!id.empty()) s.id = find(id, "ID");
  if (use.empty()) {
    for (size_t j = 0; j < names.size(); ++j)
      if (static_cast<int32_t>(j) != s.id) s.columns.push_back(static_cast<int32_t>(j));
  } else {
    for (size_t i = 0; i < use.size(); ++i) {
      if (is_to(use[i])) throw CsvError("USE: TO NEEDS A NAME BEFORE AND AFTER IT, AS IN USE q1 TO q9");
      const int32_t a = find(use[i], "USE");
      if (i + 1 < use.size() && is_to(use[i + 1])) {
        if (i + 2 >= use.size() || is_to(use[i + 2]))
          throw CsvError("USE: TO NEEDS A NAME BEFORE AND AFTER IT, AS IN USE q1 TO q9");
        const int32_t b = find(use[i + 2], "USE");
        if (b < a)
          throw CsvError("USE: " + quoted(use[i]) + " TO " + quoted(use[i + 2]) + " RUNS BACKWARDS (COLUMN " + num(a + 1) +
                         " TO COLUMN " + num(b + 1) + "): GIVE THE RANGE IN THE ORDER OF THE FILE");
        for (int32_t j = a; j <= b; ++j) s.columns.push_back(j);
        i += 2;
      } else {
        s.columns.push_back(a);
      }
    }
    std::vector<uint8_t> seen(names.size(), 0);
    for (const int32_t j : s.columns) {
      const auto k = static_cast<size_t>(j);
      if (j == s.id)
        throw CsvError("USE: COLUMN " + num(j + 1) + " " + quoted(names[k]) +
                       " IS THE ID COLUMN, WHICH IS NO ITEM: LEAVE IT OUT OF USE");
      if (seen[k])
        throw CsvError("USE: COLUMN " + num(j + 1) + " " + quoted(names[k]) + " IS SELECTED TWICE: NAME EACH COLUMN ONCE");
      seen[k] = 1;
    }
  }
  if (s.columns.empty()) throw CsvError("THE DATA FILE HOLDS NO ITEM: ITS ONLY COLUMN IS THE ID COLUMN");
  return s;
}

void CsvReader::select(std::span<const std::string> use, std::string_view id) {
  table_.selection = select_columns(table_.names, use, id);
  selected_ = true;
  scanned_ = false;
}

void CsvReader::select(const CsvSelection& selection) {
  const auto ncol = static_cast<int64_t>(table_.names.size());
  const auto inside = [&](int64_t c) { return c >= 0 && c < ncol; };
  if (selection.columns.empty()) throw CsvError("THE DATA FILE HOLDS NO ITEM: ITS ONLY COLUMN IS THE ID COLUMN");
  if (selection.id != -1 && !inside(selection.id))
    throw CsvError("ID: COLUMN " + num(selection.id + 1) + " LIES OUTSIDE THE " + num(ncol) + " COLUMNS OF THE DATA FILE");
  for (const int32_t c : selection.columns) {
    if (!inside(c))
      throw CsvError("USE: COLUMN " + num(int64_t{c} + 1) + " LIES OUTSIDE THE " + num(ncol) + " COLUMNS OF THE DATA FILE");
    if (c == selection.id)
      throw CsvError("USE: COLUMN " + num(int64_t{c} + 1) + " IS THE ID COLUMN, WHICH IS NO ITEM: LEAVE IT OUT OF USE");
  }
  table_.selection = selection;
  selected_ = true;
  scanned_ = false;
}

// ------------------------------------------------------------ the scan

const CsvTable& CsvReader::scan(std::span<const ItemRule> rules) {
  if (!selected_) select({}, {});
  const CsvSelection& sel = table_.selection;
  const size_t ni = sel.columns.size();
  if (!rules.empty() && rules.size() != ni)
    throw CsvError("THE RULES GIVE " + num(static_cast<int64_t>(rules.size())) + " ITEMS, THE SELECTION " +
                   num(static_cast<int64_t>(ni)));
  const ItemRule kDefault;
  auto rule = [&](size_t i) -> const ItemRule& { return rules.empty() ? kDefault : rules[i]; };
  auto item_text = [&](size_t i) {
    return "ITEM " + num(static_cast<int64_t>(i + 1)) + " " + quoted(table_.names[static_cast<size_t>(sel.columns[i])]);
  };

  extra_missing_.assign(ni, {});
  for (size_t i = 0; i < ni; ++i)
    for (const std::string& m : rule(i).missing) extra_missing_[i].emplace_back(trim(m));

  struct State {
    bool text = false;
    int64_t text_line = 0;  // the first field that is no number
    std::string text_seen;
    bool comma_numbers = true;  // every field that is no number reads as one with a decimal comma
    int64_t large_line = 0;     // the first number beyond the largest real
    std::string large_seen;
  };
  std::vector<State> st(ni);
  table_.notes.clear();
  table_.columns.assign(ni, {});
  for (size_t i = 0; i < ni; ++i) {
    table_.columns[i].column = sel.columns[i];
    table_.columns[i].name = table_.names[static_cast<size_t>(sel.columns[i])];
  }

  const CsvDialect& d = table_.dialect;
  const char decimal = d.decimal_comma ? ',' : '.';
  const size_t ncol = table_.names.size();
  start_pass();
  Splitter& s = *split_;
  if (d.header) s.next();
  int64_t records = 0;
  while (s.next()) {
    if (s.fields.size() != ncol)
      throw CsvError(s.where(s.record_line) + "HOLDS " + num(static_cast<int64_t>(s.fields.size())) +
                     (s.fields.size() == 1 ? " FIELD" : " FIELDS") + ", THE FIRST RECORD HOLDS " +
                     num(static_cast<int64_t>(ncol)) +
                     ": GIVE EVERY RECORD AS MANY FIELDS (A FIELD HOLDING THE SEPARATOR " + separator_name(d.separator) +
                     " MUST BE QUOTED)");
    ++records;
    if (sel.id >= 0 && !valid_utf8(text_of(s.fields[static_cast<size_t>(sel.id)], scratch_)))
      throw CsvError(s.where(s.record_line) + "THE ID " + column_text(sel.id) +
                     " HOLDS A TEXT THAT IS NOT VALID UTF-8: SAVE THE FILE AS UTF-8");
    for (size_t i = 0; i < ni; ++i) {
      const std::string_view t = text_of(s.fields[static_cast<size_t>(sel.columns[i])], scratch_);
      CsvColumn& c = table_.columns[i];
      if (is_standard_missing(t) ||
          std::find(extra_missing_[i].begin(), extra_missing_[i].end(), t) != extra_missing_[i].end()) {
        ++c.missing;
        continue;
      }
      State& x = st[i];
      float v;
      const NumberRead r = read_number(t, decimal, v);
      if (r == NumberRead::Ok) continue;
      if (r == NumberRead::TooLarge) {
        if (x.large_line == 0) {
          x.large_line = s.record_line;
          x.large_seen = t;
        }
        continue;
      }
      if (!valid_utf8(t))
        throw CsvError(s.where(s.record_line) + column_text(sel.columns[i]) +
                       " HOLDS A TEXT THAT IS NOT VALID UTF-8: SAVE THE FILE AS UTF-8");
      const bool comma = !d.decimal_comma && d.separator != ',' && read_number(t, ',', v) != NumberRead::NotNumber;
      if (rule(i).level == Level::Numerical)
        throw CsvError(s.where(s.record_line) + quoted(t) + " IN " + item_text(i) +
                       " IS NOT A NUMBER, AND THE ITEM IS NUMERICAL: CORRECT IT, DECLARE IT MISSING (MISSING " +
                       c.name + " " + quoted(t) + ") OR MAKE THE ITEM CATEGORICAL" +
                       (comma ? "; FOR NUMBERS WITH A DECIMAL COMMA GIVE DECIMAL COMMA" : ""));
      x.comma_numbers = x.comma_numbers && comma;
      if (!x.text) {
        x.text = true;
        x.text_line = s.record_line;
        x.text_seen = t;
      }
    }
  }
  table_.records = records;
  for (size_t i = 0; i < ni; ++i) {
    CsvColumn& c = table_.columns[i];
    State& x = st[i];
    c.text = x.text;
    if (!x.text && x.large_line > 0)
      throw CsvError(where(x.large_line) + quoted(x.large_seen) + " IN " + item_text(i) +
                     " IS TOO LARGE FOR A 32-BIT REAL: RESCALE THE ITEM");
    if (x.text && x.comma_numbers)
      table_.notes.push_back(item_text(i) + " HOLDS NUMBERS WITH A DECIMAL COMMA SUCH AS " + quoted(x.text_seen) +
                             " (LINE " + num(x.text_line) +
                             "), READ AS TEXTS: GIVE DECIMAL COMMA TO READ THEM AS NUMBERS");
  }
  collect_texts(rules);
  scanned_ = true;
  return table_;
}

// The distinct texts of the text columns (one more pass when there are
// any), their order and their codes.
void CsvReader::collect_texts(std::span<const ItemRule> rules) {
  const CsvSelection& sel = table_.selection;
  const size_t ni = sel.columns.size();
  codes_.assign(ni, {});
  const ItemRule kDefault;
  auto rule = [&](size_t i) -> const ItemRule& { return rules.empty() ? kDefault : rules[i]; };
  auto item_text = [&](size_t i) {
    return "ITEM " + num(static_cast<int64_t>(i + 1)) + " " + quoted(table_.names[static_cast<size_t>(sel.columns[i])]);
  };
  std::vector<size_t> text_items;
  for (size_t i = 0; i < ni; ++i)
    if (table_.columns[i].text) text_items.push_back(i);
  // A given order: the texts as listed, each once.
  for (const size_t i : text_items) {
    std::vector<std::string> order;
    for (const std::string& o : rule(i).order) {
      const std::string t(trim(o));
      if (std::find(order.begin(), order.end(), t) != order.end())
        throw CsvError("ORDER OF " + item_text(i) + " LISTS " + quoted(t) + " TWICE: LIST EACH TEXT ONCE");
      order.push_back(t);
    }
    table_.columns[i].texts = std::move(order);
  }
  if (text_items.empty()) return;

  // The texts found, with the line each was first found on.
  std::vector<std::unordered_map<std::string, int64_t, TextHash, std::equal_to<>>> found(ni);
  size_t bytes = 0;
  const CsvDialect& d = table_.dialect;
  start_pass();
  Splitter& s = *split_;
  if (d.header) s.next();
  const size_t ncol = table_.names.size();
  while (s.next()) {
    if (s.fields.size() != ncol)
      throw CsvError("DATA FILE " + file_ + " CHANGED WHILE IT WAS READ (LINE " + num(s.record_line) +
                     "): READ IT WHEN NOTHING WRITES IT");
    for (const size_t i : text_items) {
      const std::string_view t = text_of(s.fields[static_cast<size_t>(sel.columns[i])], scratch_);
      if (is_standard_missing(t) ||
          std::find(extra_missing_[i].begin(), extra_missing_[i].end(), t) != extra_missing_[i].end())
        continue;
      auto& f = found[i];
      if (f.find(t) != f.end()) continue;
      if (!valid_utf8(t))
        throw CsvError(s.where(s.record_line) + column_text(sel.columns[i]) +
                       " HOLDS A TEXT THAT IS NOT VALID UTF-8: SAVE THE FILE AS UTF-8");
      if (f.size() >= kMaxTexts)
        throw CsvError(s.where(s.record_line) + item_text(i) + " HOLDS MORE THAN " + num(kMaxTexts) +
                       " DIFFERENT TEXTS: USE ONLY CATEGORICAL COLUMNS AS ITEMS (A COLUMN THAT NAMES THE "
                       "RESPONDENT IS GIVEN WITH ID)");
      bytes += t.size() + 32;
      if (bytes > kMaxTextBytes)
        throw CsvError(s.where(s.record_line) + "THE DIFFERENT TEXTS OF THE ITEMS TAKE MORE THAN " +
                       num(kMaxTextBytes >> 20) + " MB: USE ONLY CATEGORICAL COLUMNS AS ITEMS");
      f.emplace(std::string(t), s.record_line);
    }
  }
  for (const size_t i : text_items) {
    CsvColumn& c = table_.columns[i];
    auto& f = found[i];
    if (!c.texts.empty()) {
      // Every text found must stand in the order; the first one that does
      // not (by line) is named.
      int64_t bad_line = 0;
      std::string bad;
      for (const auto& [t, line] : f)
        if (std::find(c.texts.begin(), c.texts.end(), t) == c.texts.end() && (bad_line == 0 || line < bad_line)) {
          bad_line = line;
          bad = t;
        }
      if (bad_line > 0)
        throw CsvError(where(bad_line) + item_text(i) + " HOLDS " + quoted(bad) +
                       ", WHICH ITS ORDER DOES NOT LIST: ADD IT TO ORDER " + c.name + " OR DECLARE IT MISSING");
    } else {
      std::vector<std::string> texts;
      texts.reserve(f.size());
      for (const auto& kv : f) texts.push_back(kv.first);
      std::sort(texts.begin(), texts.end());  // by the bytes of the UTF-8 text
      if (rule(i).level == Level::Ordinal)
        throw CsvError(item_text(i) + " IS ORDINAL AND HOLDS TEXTS WHOSE ORDER IS NOT GIVEN: GIVE IT AS ORDER " + c.name +
                       " 'first' 'second' ...; THE " + num(static_cast<int64_t>(texts.size())) +
                       " TEXTS FOUND ARE " + listed(texts));
      c.texts = std::move(texts);
    }
    auto& codes = codes_[i];
    for (size_t k = 0; k < c.texts.size(); ++k) codes.emplace(c.texts[k], static_cast<int32_t>(k + 1));
  }
}

// ------------------------------------------------------------ the values

CsvReader::Rows CsvReader::rows(float missing_code) {
  if (!scanned_) throw CsvError("THE CSV READER GIVES VALUES ONLY AFTER ITS SCAN");
  start_pass();
  if (table_.dialect.header) split_->next();
  return Rows(*this, missing_code);
}

CsvReader::Rows::Rows(CsvReader& reader, float missing_code) : r_(&reader), missing_code_(missing_code) {}

int64_t CsvReader::Rows::line() const { return r_->split_->record_line; }

bool CsvReader::Rows::next(std::span<float> values, std::span<uint8_t> missing, std::string* id) {
  CsvReader& r = *r_;
  Splitter& s = *r.split_;
  const CsvTable& t = r.table_;
  const size_t ni = t.columns.size();
  auto changed = [&]() {
    return CsvError("DATA FILE " + r.file_ + " CHANGED WHILE IT WAS READ (LINE " + num(s.record_line) +
                    "): READ IT WHEN NOTHING WRITES IT");
  };
  if (values.size() < ni || (!missing.empty() && missing.size() < ni))
    throw CsvError("THE CSV READER NEEDS ROOM FOR " + num(static_cast<int64_t>(ni)) + " VALUES A RECORD");
  if (!s.next()) {
    if (done_ != t.records) throw changed();
    return false;
  }
  if (s.fields.size() != t.names.size() || ++done_ > t.records) throw changed();
  const char decimal = t.dialect.decimal_comma ? ',' : '.';
  for (size_t i = 0; i < ni; ++i) {
    const CsvColumn& c = t.columns[i];
    const std::string_view text = text_of(s.fields[static_cast<size_t>(c.column)], r.scratch_);
    const auto& extra = r.extra_missing_[i];
    bool miss = false;
    if (!c.text) {
      // The common case first: a number.
      if (extra.empty() || std::find(extra.begin(), extra.end(), text) == extra.end()) {
        float v;
        if (read_number(text, decimal, v) == NumberRead::Ok) {
          values[i] = v;
          if (!missing.empty()) missing[i] = 0;
          continue;
        }
        if (!is_standard_missing(text)) throw changed();
      }
      miss = true;
    } else if (is_standard_missing(text) || std::find(extra.begin(), extra.end(), text) != extra.end()) {
      miss = true;
    } else {
      const auto it = r.codes_[i].find(text);
      if (it == r.codes_[i].end()) throw changed();
      values[i] = static_cast<float>(it->second);
      if (!missing.empty()) missing[i] = 0;
    }
    if (miss) {
      values[i] = missing_code_;
      if (!missing.empty()) missing[i] = 1;
    }
  }
  if (id != nullptr && t.selection.id >= 0) {
    id->assign(text_of(s.fields[static_cast<size_t>(t.selection.id)], r.scratch_));
  }
  return true;
}

bool whole_number_above(float max, float& code) {
  if (!(max < std::numeric_limits<float>::max())) return false;
  if (std::fabs(max) < 16777216.0f) {
    code = static_cast<float>(std::floor(static_cast<double>(max)) + 1.0);
  } else {
    code = std::nextafter(max, std::numeric_limits<float>::infinity());
  }
  return true;
}

}  // namespace readers

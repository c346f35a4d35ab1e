// The CSV reader: data files of comma (or tab, semicolon, vertical bar)
// separated values, read into one neutral form that both programs use.
//
// Accepted: records of fields as RFC 4180 has them - a field in double
// quotes may hold the separator, line breaks and doubled quotes; blanks
// before an opening and after a closing quote are allowed; line ends are
// CRLF or LF; a UTF-8 byte order mark at the start is skipped; a last line
// without its line end is read; empty lines (no byte at all) are skipped.
// The separator is given, or found as the first of tab, semicolon, vertical
// bar and comma that splits each of the first 100 records into the same
// number (at least 2) of fields. The first record holds the column names
// when the options say so or, left open, when any of its fields is neither
// a number nor a missing text. Every record has as many fields as the first.
//
// A field is trimmed of blanks (spaces and tabs). It is missing when it is
// empty or NA, N/A, ., NaN (any case) or one of its column's extra missing
// texts (compared exactly). A number is an optional sign, digits with at
// most one decimal mark (point, or comma with DECIMAL COMMA) and at least
// one digit, and an optional exponent (e or E, an optional sign, digits);
// it is read correctly rounded to a 32-bit real (as strtof reads it; below
// the smallest real it is a zero of its sign). A column is a text column
// when any of its non-missing fields is not a number; then every field of
// it is a text, and its categories are its distinct texts.
//
// Refused, each with a message naming the line and saying what to do: no
// separator found, a record with another number of fields, an unclosed
// quote, text after a closing quote or a quote inside an unquoted field, a
// carriage return without its line feed, a NUL byte, a field longer than
// kMaxFieldBytes, a record of more than kMaxFields fields or kMaxRecordBytes
// bytes, texts that are not valid UTF-8, a number beyond the largest 32-bit
// real in a number column, a text in a numerical item, an ordinal text item
// without its order (or with a text its order does not list), more than
// kMaxTexts different texts in one column.
//
// Memory: the file is read kChunkBytes at a time, never whole; what the
// reader keeps is one record, the names and the distinct texts of the text
// columns. The caller stores the values (one 32-bit real per selected
// column and record).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace readers {

// A refusal: its text is the whole message, in upper case apart from the
// names and texts it quotes.
class CsvError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// --------------------------------------------------------------- limits
constexpr size_t kMaxFieldBytes = 65536;          // one field, quotes included
constexpr size_t kMaxFields = 65536;              // fields of one record
constexpr size_t kMaxRecordBytes = 16u << 20;     // one record, all its lines
constexpr size_t kMaxTexts = 10000;               // different texts of one column
constexpr size_t kMaxTextBytes = 64u << 20;       // the different texts of all columns
constexpr int kDetectRecords = 100;               // records the separator must split alike
constexpr size_t kChunkBytes = 256u << 10;        // one read of the file
constexpr size_t kMaxListedTexts = 20;            // texts a message lists

// --------------------------------------------------------------- bytes
// Where the bytes come from; the reader reads the file once per pass.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to n bytes into dst; 0 only at the end. A read error is a CsvError.
  virtual size_t read(char* dst, size_t n) = 0;
  // Back to the first byte, for the next pass.
  virtual void rewind() = 0;
};

// Bytes held by the caller (tests, fuzzing); they must outlive the source.
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
  size_t read(char* dst, size_t n) override;
  void rewind() override { pos_ = 0; }

 private:
  std::string_view bytes_;
  size_t pos_ = 0;
};

// A file, read kChunkBytes at a time. Opening a file that cannot be read is
// a CsvError naming it.
class FileSource final : public ByteSource {
 public:
  explicit FileSource(const std::string& path);
  ~FileSource() override;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;
  size_t read(char* dst, size_t n) override;
  void rewind() override;

 private:
  std::string path_;
  int fd_ = -1;
};

// --------------------------------------------------------------- numbers
enum class NumberRead : uint8_t { NotNumber, Ok, TooLarge };

// Reads a trimmed field as a number with '.' or ',' as the decimal mark.
// Pure: the same text always gives the same result.
NumberRead read_number(std::string_view text, char decimal, float& out);

// The smallest whole number above max as a 32-bit real (the code of a
// missing cell above an item's values); false when there is none (max is
// the largest real).
bool whole_number_above(float max, float& code);

// True when the trimmed field is empty or one of NA, N/A, ., NaN in any case.
bool is_standard_missing(std::string_view text);

// True when the bytes are valid UTF-8 (no overlong forms, no surrogates,
// nothing beyond U+10FFFF).
bool valid_utf8(std::string_view text);

// The field without blanks (spaces and tabs) at either end.
std::string_view trim(std::string_view text);

// --------------------------------------------------------------- options
enum class HeaderMode : uint8_t { Auto, No, Yes };  // HEADER left open, HEADER 0, HEADER 1

struct CsvOptions {
  char separator = 0;          // 0: found from the first records (SEPARATOR ';' gives it)
  bool decimal_comma = false;  // DECIMAL COMMA
  HeaderMode header = HeaderMode::Auto;
};

// How the file is read, as given or found.
struct CsvDialect {
  char separator = ',';
  bool decimal_comma = false;
  bool header = false;  // the first record holds the names
};

// What the caller says of one selected column (one item).
enum class Level : uint8_t { Nominal, Ordinal, Numerical };
struct ItemRule {
  Level level = Level::Nominal;
  std::vector<std::string> missing;  // MISSING item 'text' ...: extra missing texts, compared exactly
  std::vector<std::string> order;    // ORDER item 'a' 'b' ...: the order of its texts
};

// The columns to read: the items in their order, and the ID column.
struct CsvSelection {
  std::vector<int32_t> columns;  // 0-based column numbers, one per item
  int32_t id = -1;               // the ID column, or -1
};

// One selected column after the scan.
struct CsvColumn {
  std::string name;
  int32_t column = 0;   // 0-based position in the file
  bool text = false;    // a text column: its values are the codes 1..k of `texts`
  std::vector<std::string> texts;  // the texts in category order (code = position + 1)
  int64_t missing = 0;  // records whose field is missing
};

// The metadata of the whole file after the scan.
struct CsvTable {
  CsvDialect dialect;
  std::vector<std::string> names;  // every column (headerless: "1", "2", ...)
  CsvSelection selection;
  std::vector<CsvColumn> columns;  // one per selected column, in selection order
  int64_t records = 0;             // data records (the header not counted)
  std::vector<std::string> notes;  // things worth telling that refuse nothing
};

// --------------------------------------------------------------- reading
// Hashing of texts that finds a std::string key from a view.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using TextCodes = std::unordered_map<std::string, int32_t, TextHash, std::equal_to<>>;

// One data file: the dialect and names when made, the selection, the
// classification pass(es), then the values pass. `file` names the file in
// messages.
class CsvReader {
 public:
  CsvReader(ByteSource& source, std::string file, const CsvOptions& options);

  const CsvDialect& dialect() const { return table_.dialect; }
  const std::vector<std::string>& names() const { return table_.names; }

  // Chooses the items: `use` holds USE words (names, and `a TO b` ranges in
  // file order; empty: every column but the ID column); `id` names the ID
  // column (empty: none). Unselected columns are read past.
  void select(std::span<const std::string> use, std::string_view id);
  // Chooses the items by their 0-based columns, as a result file records
  // them (names play no part): every column inside the file, the ID column
  // none of the items.
  void select(const CsvSelection& selection);

  // Reads the file through (twice when it has text columns) and classifies
  // the selected columns; `rules` holds one rule per selected column (empty:
  // every column nominal, no extra missing texts).
  const CsvTable& scan(std::span<const ItemRule> rules);
  const CsvTable& table() const { return table_; }

  // The values pass, after scan: one record at a time.
  class Rows {
   public:
    // The next record's values (one per selected column: the number, or
    // the code of the text; `missing_code` where the field is missing),
    // its missing flags (1 where missing; may be empty) and its ID text (may
    // be null). False after the last record.
    bool next(std::span<float> values, std::span<uint8_t> missing, std::string* id);
    int64_t line() const;  // the line of the record just read

   private:
    friend class CsvReader;
    Rows(CsvReader& reader, float missing_code);
    CsvReader* r_;
    float missing_code_;
    int64_t done_ = 0;
  };
  Rows rows(float missing_code);

  ~CsvReader();
  CsvReader(const CsvReader&) = delete;
  CsvReader& operator=(const CsvReader&) = delete;

  struct Splitter;  // the record splitter (csv.cpp)

 private:
  void start_pass();
  void collect_texts(std::span<const ItemRule> rules);
  std::string where(int64_t line) const;
  std::string column_text(int32_t col) const;

  ByteSource& source_;
  std::string file_;
  CsvTable table_;
  std::unique_ptr<Splitter> split_;
  bool selected_ = false;
  bool scanned_ = false;
  // The code of each text, per selected text column.
  std::vector<TextCodes> codes_;
  std::vector<std::vector<std::string>> extra_missing_;
  std::string scratch_;
};

// The selection alone, from the names: what CsvReader::select does.
CsvSelection select_columns(std::span<const std::string> names, std::span<const std::string> use,
                            std::string_view id);

}  // namespace readers

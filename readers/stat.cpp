// Statistics-package files through ReadStat (see stat.h).
#include "readers/stat.h"

#include <readstat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <unordered_map>

#include "readers/csv.h"

namespace readers {

namespace {

// ReadStat's message for an error code, in the house's upper case.
std::string reason(readstat_error_t e) {
  // The library may give no text for a code, so a null message falls back to a fixed one. Each
  // char passes through unsigned char because toupper is undefined for negative values, which
  // bytes above 127 can be.
  const char* m = readstat_error_message(e);
  std::string u = m != nullptr ? m : "UNKNOWN ERROR";
  for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

// Lets a unique_ptr own the parser, so it is freed on the normal return and also when one of the
// checks throws.
struct ParserDeleter {
  void operator()(readstat_parser_t* p) const { readstat_parser_free(p); }
};
using Parser = std::unique_ptr<readstat_parser_t, ParserDeleter>;

// Sends the file to the ReadStat entry point for its kind; ctx reaches the handlers unchanged, so
// it must be the context type they cast to. The switch has no default, and the return after it
// answers a kind outside the enumeration with a parse error.
readstat_error_t parse(readstat_parser_t* p, const std::string& path, StatKind kind, void* ctx) {
  switch (kind) {
    case StatKind::Sav: return readstat_parse_sav(p, path.c_str(), ctx);
    case StatKind::Por: return readstat_parse_por(p, path.c_str(), ctx);
    case StatKind::Dta: return readstat_parse_dta(p, path.c_str(), ctx);
    case StatKind::Sas7bdat: return readstat_parse_sas7bdat(p, path.c_str(), ctx);
    case StatKind::Xpt: return readstat_parse_xport(p, path.c_str(), ctx);
  }
  return READSTAT_ERROR_PARSE;
}

// What the handlers collect; `error` stops the parse with our own message.
struct MetaContext {
  StatMeta meta;
  // Label sets by name, gathered as they arrive. read_stat_meta joins them to the variables only
  // after the parse, so it does not matter whether a set comes before or after the variables that
  // use it.
  std::unordered_map<std::string, std::vector<StatValueLabel>> sets;
  std::vector<std::string> set_of;  // per variable: its label set's name
  // Running total that add_text_bytes holds to kMaxTextBytes.
  size_t text_bytes = 0;
  std::string error;
  std::string file;
};

// Widens a numeric value to double, which holds each of these types exactly. A value of another
// type, such as a string, becomes NaN, and the callers take NaN as no number.
double number_of(readstat_value_t v) {
  switch (readstat_value_type(v)) {
    case READSTAT_TYPE_INT8: return readstat_int8_value(v);
    case READSTAT_TYPE_INT16: return readstat_int16_value(v);
    case READSTAT_TYPE_INT32: return readstat_int32_value(v);
    case READSTAT_TYPE_FLOAT: return readstat_float_value(v);
    case READSTAT_TYPE_DOUBLE: return readstat_double_value(v);
    default: return std::numeric_limits<double>::quiet_NaN();
  }
}

// Charges n bytes to the context before the caller stores the text. A total of exactly 64 MB still
// passes; one byte more sets the error and gives false, upon which the handler must return
// READSTAT_HANDLER_ABORT to stop the parse.
bool add_text_bytes(MetaContext& c, size_t n) {
  c.text_bytes += n;
  if (c.text_bytes <= kMaxTextBytes) return true;
  c.error = "FILE " + c.file + " HOLDS MORE THAN " + std::to_string(kMaxTextBytes >> 20) +
            " MB OF NAMES AND LABELS: IT IS DAMAGED, OR SAVE IT WITH FEWER VARIABLES";
  return false;
}

int on_metadata(readstat_metadata_t* m, void* ctx) {
  auto& c = *static_cast<MetaContext*>(ctx);
  const int64_t vars = readstat_get_var_count(m);
  // Checked before the reserve below, so that a damaged count cannot ask for a huge block of
  // memory. The sign is tested first because the cast would turn -1 into a very large number.
  if (vars < 0 || static_cast<uint64_t>(vars) > kMaxVariables) {
    c.error = "FILE " + c.file + " SAYS IT HOLDS " + std::to_string(vars) + " VARIABLES, MORE THAN " +
              std::to_string(kMaxVariables) + " OR FEWER THAN 0: IT IS DAMAGED";
    return READSTAT_HANDLER_ABORT;
  }
  c.meta.rows = readstat_get_row_count(m);
  c.meta.variables.reserve(static_cast<size_t>(vars));
  return READSTAT_HANDLER_OK;
}

int on_variable(int index, readstat_variable_t* v, const char* val_labels, void* ctx) {
  auto& c = *static_cast<MetaContext*>(ctx);
  // The index must equal the number of variables already stored. That makes a position in
  // meta.variables the same as ReadStat's index, which the weight, set_of and the data pass rely
  // on.
  if (index < 0 || static_cast<size_t>(index) != c.meta.variables.size() || c.meta.variables.size() >= kMaxVariables) {
    c.error = "FILE " + c.file + " NUMBERS ITS VARIABLES OUT OF ORDER, OR HOLDS MORE THAN " +
              std::to_string(kMaxVariables) + ": IT IS DAMAGED";
    return READSTAT_HANDLER_ABORT;
  }
  StatVariable var;
  const char* name = readstat_variable_get_name(v);
  const char* label = readstat_variable_get_label(v);
  const char* format = readstat_variable_get_format(v);
  var.name = name != nullptr ? name : "";
  var.label = label != nullptr ? label : "";
  var.format = format != nullptr ? format : "";
  if (!add_text_bytes(c, var.name.size() + var.label.size() + var.format.size())) return READSTAT_HANDLER_ABORT;
  var.text = readstat_variable_get_type_class(v) == READSTAT_TYPE_CLASS_STRING;
  // A format marks a date only for a numeric variable; a text variable is never a date here,
  // whatever its format.
  var.date = !var.text && is_date_format(var.format);
  switch (readstat_variable_get_measure(v)) {
    case READSTAT_MEASURE_NOMINAL: var.measure = Measure::Nominal; break;
    case READSTAT_MEASURE_ORDINAL: var.measure = Measure::Ordinal; break;
    case READSTAT_MEASURE_SCALE: var.measure = Measure::Scale; break;
    default: var.measure = Measure::Unknown; break;
  }
  const int ranges = readstat_variable_get_missing_ranges_count(v);
  // At most 32 ranges are taken, whatever count the file claims.
  for (int i = 0; i < ranges && i < 32; ++i) {
    const readstat_value_t lo = readstat_variable_get_missing_range_lo(v, i);
    const readstat_value_t hi = readstat_variable_get_missing_range_hi(v, i);
    if (var.text) {
      // For a text variable only the lower end is read, as one missing text. Its trailing blanks
      // go, just as on_data_value strips them from the cells, so that both have the same form.
      const char* s = readstat_string_value(lo);
      if (s != nullptr) {
        std::string t(s);
        while (!t.empty() && t.back() == ' ') t.pop_back();
        if (!add_text_bytes(c, t.size())) return READSTAT_HANDLER_ABORT;
        var.missing_texts.push_back(std::move(t));
      }
    } else {
      const double a = number_of(lo), b = number_of(hi);
      // The ends are put in order, so first <= second holds for each stored range: 99 and 97
      // become 97 to 99, and a single value 9 becomes 9 to 9. A range with an end that is no
      // number is dropped.
      if (!std::isnan(a) && !std::isnan(b)) var.missing_ranges.emplace_back(std::min(a, b), std::max(a, b));
    }
  }
  // Pushed together with the variable, so set_of[j] belongs to variables[j]; an empty name stands
  // for no label set.
  c.set_of.emplace_back(val_labels != nullptr ? val_labels : "");
  c.meta.variables.push_back(std::move(var));
  return READSTAT_HANDLER_OK;
}

int on_fweight(readstat_variable_t* v, void* ctx) {
  auto& c = *static_cast<MetaContext*>(ctx);
  const int index = readstat_variable_get_index(v);
  // The bound keeps the index small enough to store. Whether a variable with this index exists is
  // settled in read_stat_meta after the parse, when the list is complete.
  if (index >= 0 && static_cast<size_t>(index) < kMaxVariables) c.meta.weight = index;
  return READSTAT_HANDLER_OK;
}

int on_value_label(const char* set, readstat_value_t value, const char* label, void* ctx) {
  auto& c = *static_cast<MetaContext*>(ctx);
  if (set == nullptr || label == nullptr) return READSTAT_HANDLER_OK;
  // The first label of a set creates its list; later ones are appended in the order they come.
  auto& list = c.sets[set];
  if (list.size() >= kMaxValueLabels) {
    c.error = "FILE " + c.file + " HOLDS MORE THAN " + std::to_string(kMaxValueLabels) + " VALUE LABELS IN SET '" +
              std::string(set) + "': IT IS DAMAGED";
    return READSTAT_HANDLER_ABORT;
  }
  StatValueLabel l;
  l.label = label;
  // A label is filed under one of three keys: a text without trailing blanks, the tag of a special
  // missing value, or a number. A numeric key that reads as NaN matches no value, so that label is
  // passed over without stopping the parse.
  if (readstat_value_type_class(value) == READSTAT_TYPE_CLASS_STRING) {
    const char* s = readstat_string_value(value);
    l.of_text = true;
    l.text = s != nullptr ? s : "";
    while (!l.text.empty() && l.text.back() == ' ') l.text.pop_back();
  } else if (readstat_value_is_tagged_missing(value)) {
    l.tag = readstat_value_tag(value);
  } else {
    l.value = number_of(value);
    if (std::isnan(l.value)) return READSTAT_HANDLER_OK;
  }
  // The 16 extra bytes charge for the entry itself, so that empty labels count too: at 16 bytes
  // each, 64 MB is used up after 4194304 of them, over all sets together.
  if (!add_text_bytes(c, l.label.size() + l.text.size() + 16)) return READSTAT_HANDLER_ABORT;
  list.push_back(std::move(l));
  return READSTAT_HANDLER_OK;
}

// ReadStat's own account of a fault: the first one is kept (the contexts
// of both passes have an `error`).
template <class Context>
void on_error(const char* message, void* ctx) {
  auto& c = *static_cast<Context*>(ctx);
  // A message already set by one of our handlers is kept as well, since it names the file and the
  // remedy.
  if (c.error.empty() && message != nullptr) {
    std::string m(message);
    while (!m.empty() && (m.back() == '\n' || m.back() == ' ')) m.pop_back();
    c.error = m;
  }
}

// Builds the message for a parse that ReadStat itself gave up. The detail is the text on_error
// kept, set in parentheses in ReadStat's own spelling, and left out when there is none.
std::string refused(const std::string& file, StatKind kind, readstat_error_t e, const std::string& detail) {
  return "CANNOT READ " + stat_package(kind) + " FILE " + file + ": " + reason(e) +
         (detail.empty() ? std::string() : " (" + detail + ")") +
         ": CHECK THAT IT IS A WHOLE " + stat_package(kind) + " FILE OF THIS KIND, OR SAVE IT AGAIN FROM THE PACKAGE";
}

// The order of the special missing values: ._ first, then .a to .z.
int tag_rank(char tag) {
  // Gives 0 for '_', 1 for 'a' or 'A', up to 26 for 'z' or 'Z', and -1 for any other tag, which
  // on_data_value then stores as plain missing.
  if (tag == '_') return 0;
  const char t = static_cast<char>(std::tolower(static_cast<unsigned char>(tag)));
  if (t >= 'a' && t <= 'z') return 1 + (t - 'a');
  return -1;
}
// One rank for '_' and 26 for the letters; it sizes any_tag and the code table, both indexed by
// tag_rank.
constexpr int kTags = 27;

// What the data pass keeps of one chosen column.
struct Column {
  int32_t var = 0;
  bool text = false;
  // Holds one entry per case in a number column, with 0 as a filler where the case is missing, so
  // that values[t] and state[t] speak of the same case. In a text column it stays empty and texts
  // plays this part.
  std::vector<float> values;       // numbers
  // Its length is also the number of cases received so far, against which on_data_value checks the
  // next case number. The highest state is 2 + 26 = 28.
  std::vector<uint8_t> state;      // per case: 0 a value, 1 missing, 2 + rank a special missing value
  std::vector<std::string> texts;  // texts
  // Which ranks occur in the column, so that stat_as_csv gives codes to those alone.
  bool any_tag[kTags] = {};
};

struct DataContext {
  std::string file;
  StatKind kind = StatKind::Sav;
  const StatMeta* meta = nullptr;
  // Has the length of the variable list from the metadata pass; an index beyond it shows that the
  // file is no longer the one that pass saw.
  std::vector<int32_t> column_of;  // per variable: its chosen column, -1 for none
  std::vector<Column> columns;
  // Values received over all chosen columns together, missing ones included, and the most the
  // caller allows.
  int64_t cells = 0, max_cells = 0;
  size_t text_bytes = 0;
  std::string error;
};

int on_data_variable(int index, readstat_variable_t*, const char*, void* ctx) {
  auto& c = *static_cast<DataContext*>(ctx);
  if (index < 0 || static_cast<size_t>(index) >= c.column_of.size()) {
    c.error = "FILE " + c.file + " CHANGED WHILE IT WAS READ: READ IT WHEN NOTHING WRITES IT";
    return READSTAT_HANDLER_ABORT;
  }
  // Skipping a variable here tells ReadStat not to deliver its values, so the data pass handles
  // the chosen columns only.
  return c.column_of[static_cast<size_t>(index)] < 0 ? READSTAT_HANDLER_SKIP_VARIABLE : READSTAT_HANDLER_OK;
}

int on_data_value(int obs, readstat_variable_t* v, readstat_value_t value, void* ctx) {
  auto& c = *static_cast<DataContext*>(ctx);
  const int index = readstat_variable_get_index(v);
  if (index < 0 || static_cast<size_t>(index) >= c.column_of.size() || c.column_of[static_cast<size_t>(index)] < 0)
    return READSTAT_HANDLER_OK;
  Column& col = c.columns[static_cast<size_t>(c.column_of[static_cast<size_t>(index)])];
  const size_t have = col.state.size();
  // Cases must come as 0, 1, 2 and so on within each column. A gap or a repeat would shift the
  // later cases against the other columns, since a case is known only by its position.
  if (obs < 0 || static_cast<size_t>(obs) != have) {
    c.error = "FILE " + c.file + " GIVES CASE " + std::to_string(int64_t{obs} + 1) + " OF VARIABLE '" +
              c.meta->variables[static_cast<size_t>(index)].name + "' OUT OF ORDER: IT IS DAMAGED";
    return READSTAT_HANDLER_ABORT;
  }
  // Counted before the test, so exactly max_cells values are accepted and the next one stops the
  // parse.
  if (++c.cells > c.max_cells) {
    c.error = "FILE " + c.file + " HOLDS MORE THAN " + std::to_string(c.max_cells) +
              " VALUES OF THE CHOSEN VARIABLES: CHOOSE FEWER VARIABLES (USE), OR SPLIT THE FILE";
    return READSTAT_HANDLER_ABORT;
  }
  const std::string& name = c.meta->variables[static_cast<size_t>(index)].name;
  if (col.text) {
    const char* s = readstat_value_type_class(value) == READSTAT_TYPE_CLASS_STRING ? readstat_string_value(value)
                                                                                      : nullptr;
    // A value that is no string leaves t empty. Empty texts, and those of blanks alone, are stored
    // as missing.
    std::string t = s != nullptr ? s : "";
    while (!t.empty() && t.back() == ' ') t.pop_back();
    c.text_bytes += t.size();
    // The bound is 2^34 bytes (16 GB) over all text columns of this pass, counted after the
    // trailing blanks are gone.
    if (c.text_bytes > (size_t{1} << 34)) {
      c.error = "FILE " + c.file + " HOLDS MORE TEXT IN THE CHOSEN VARIABLES THAN CAN BE HELD: CHOOSE FEWER (USE)";
      return READSTAT_HANDLER_ABORT;
    }
    col.state.push_back(t.empty() ? 1 : 0);
    col.texts.push_back(std::move(t));
    return READSTAT_HANDLER_OK;
  }
  // Tested ahead of the plain missing values, so that the tag is kept in the state: .a has rank 1
  // and state 3. The 0 pushed into values keeps both lists the same length.
  if (readstat_value_is_tagged_missing(value)) {
    const int rank = tag_rank(readstat_value_tag(value));
    if (rank < 0) {
      col.state.push_back(1);
    } else {
      col.any_tag[rank] = true;
      col.state.push_back(static_cast<uint8_t>(2 + rank));
    }
    col.values.push_back(0.0f);
    return READSTAT_HANDLER_OK;
  }
  // System missing is turned into NaN, so that it and a stored NaN take the same path to state 1.
  const double d = readstat_value_is_system_missing(value) ? std::numeric_limits<double>::quiet_NaN() : number_of(value);
  if (std::isnan(d)) {
    col.state.push_back(1);
    col.values.push_back(0.0f);
    return READSTAT_HANDLER_OK;
  }
  // Rounded once to the nearest 32-bit real; beyond the largest one (and
  // the half unit that still rounds to it) there is none.
  constexpr double kLimit = 3.4028235677973366e38;  // the largest real + 2^103
  // Written as a negated comparison, this refuses infinities as well as numbers too large.
  if (!(std::fabs(d) < kLimit)) {
    char text[40];
    std::snprintf(text, sizeof text, "%.6E", d);
    c.error = "FILE " + c.file + ", CASE " + std::to_string(int64_t{obs} + 1) + ": VARIABLE '" + name + "' HOLDS " +
              text + ", BEYOND THE LARGEST 32-BIT REAL 3.40282E+38: RESCALE THE VARIABLE";
    return READSTAT_HANDLER_ABORT;
  }
  // Converting a double beyond the range of float is undefined in C++, so the narrow band between
  // the largest real and kLimit is set to that real by hand: 3.4028235E+38 is just above it and
  // becomes the largest real, with its sign kept.
  const float f = std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max())
                      ? std::copysign(std::numeric_limits<float>::max(), static_cast<float>(d > 0 ? 1 : -1))
                      : static_cast<float>(d);
  col.state.push_back(0);
  col.values.push_back(f);
  return READSTAT_HANDLER_OK;
}

// Writes t as one quoted CSV field, with each quote inside it doubled: a"b becomes "a""b". Commas
// and line breaks in t therefore stay within the field.
void append_quoted(std::string& out, std::string_view t) {
  out += '"';
  for (const char ch : t) {
    if (ch == '"') out += '"';
    out += ch;
  }
  out += '"';
}

}  // namespace

bool stat_files_supported() { return true; }

// Runs the metadata pass: the handlers fill the context, then the label sets are joined to their
// variables. No value handler is set, so no data values are kept. Any fault, whether ours or
// ReadStat's, leaves as a CsvError.
StatMeta read_stat_meta(const std::string& path, StatKind kind) {
  MetaContext c;
  c.file = path;
  c.meta.kind = kind;
  Parser p(readstat_parser_init());
  if (!p) throw CsvError("CANNOT READ FILE " + path + ": NO MEMORY FOR ITS READER");
  readstat_set_metadata_handler(p.get(), on_metadata);
  readstat_set_variable_handler(p.get(), on_variable);
  readstat_set_fweight_handler(p.get(), on_fweight);
  readstat_set_value_label_handler(p.get(), on_value_label);
  readstat_set_error_handler(p.get(), on_error<MetaContext>);
  // Opened and closed at once, just to give a missing or unreadable file its own message; ReadStat
  // opens the path again itself.
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    std::fclose(f);
  } else {
    throw CsvError("CANNOT OPEN DATA FILE " + path + ": NO SUCH FILE, OR NOT READABLE");
  }
  const readstat_error_t e = parse(p.get(), path, kind, &c);
  if (e != READSTAT_OK || !c.error.empty()) {
    // After an abort the message is the one our handler set, and it is already complete. An error
    // text with READSTAT_OK means a fault was reported although the parse ended well; that is
    // refused too.
    if (e == READSTAT_ERROR_USER_ABORT || (e == READSTAT_OK && !c.error.empty())) throw CsvError(c.error);
    throw CsvError(refused(path, kind, e, c.error));
  }
  for (size_t j = 0; j < c.meta.variables.size(); ++j) {
    // The set's name is kept even when no such set was found in the file, because
    // read_stat_catalog looks it up in a separate catalog. The labels are copied, as several
    // variables may share one set.
    c.meta.variables[j].label_set = c.set_of[j];
    const auto it = c.sets.find(c.set_of[j]);
    if (!c.set_of[j].empty() && it != c.sets.end()) c.meta.variables[j].labels = it->second;
  }
  // Drops a weight index that points past the variables actually read.
  if (c.meta.weight >= static_cast<int32_t>(c.meta.variables.size())) c.meta.weight = -1;
  return c.meta;
}

namespace {

// A set's name as formats name it: upper case, without a leading $ and a
// trailing point.
std::string set_key(std::string_view name) {
  // Brings both spellings of a set to one key: $sexf. and SEXF both give SEXF. One leading $ is
  // removed, but all trailing points are.
  if (!name.empty() && name.front() == '$') name.remove_prefix(1);
  while (!name.empty() && name.back() == '.') name.remove_suffix(1);
  std::string k(name);
  for (char& ch : k) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return k;
}

}  // namespace

// Adds labels from a SAS catalog to variables already read by read_stat_meta. It reuses
// on_value_label, so the same limits on labels and bytes apply. meta is changed only after the
// whole catalog has been read without error.
void read_stat_catalog(const std::string& path, StatMeta& meta) {
  MetaContext c;
  c.file = path;
  Parser p(readstat_parser_init());
  if (!p) throw CsvError("CANNOT READ FILE " + path + ": NO MEMORY FOR ITS READER");
  readstat_set_value_label_handler(p.get(), on_value_label);
  readstat_set_error_handler(p.get(), on_error<MetaContext>);
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    std::fclose(f);
  } else {
    throw CsvError("CANNOT OPEN LABELS FILE " + path + ": NO SUCH FILE, OR NOT READABLE");
  }
  const readstat_error_t e = readstat_parse_sas7bcat(p.get(), path.c_str(), &c);
  if (e != READSTAT_OK || !c.error.empty()) {
    if (e == READSTAT_ERROR_USER_ABORT || (e == READSTAT_OK && !c.error.empty())) throw CsvError(c.error);
    throw CsvError("CANNOT READ SAS CATALOG " + path + ": " + reason(e) + (c.error.empty() ? "" : " (" + c.error + ")") +
                   ": CHECK THAT IT IS A WHOLE .sas7bcat FILE, OR SAVE IT AGAIN FROM SAS");
  }
  // Points into c.sets, which no longer changes and outlives this map, so the lists are copied
  // only for variables that need them.
  std::unordered_map<std::string, const std::vector<StatValueLabel>*> by_key;
  for (const auto& [name, labels] : c.sets) by_key[set_key(name)] = &labels;
  for (StatVariable& v : meta.variables) {
    // Labels that came with the data file take precedence, and a variable that names no set has
    // nothing to look up.
    if (!v.labels.empty() || v.label_set.empty()) continue;
    const auto it = by_key.find(set_key(v.label_set));
    if (it != by_key.end()) v.labels = *it->second;
  }
}

// Reads the chosen columns into memory and then writes them as CSV text, column names first. They
// are held whole because ReadStat delivers values case by case, while the codes of special missing
// values need the largest value of the whole column. tags receives one list per chosen column, in
// the order of columns.
std::string stat_as_csv(const std::string& path, const StatMeta& meta, std::span<const int32_t> columns,
                        std::vector<std::vector<TagCode>>& tags, int64_t max_cells) {
  DataContext c;
  c.file = path;
  c.kind = meta.kind;
  c.meta = &meta;
  c.max_cells = max_cells;
  c.column_of.assign(meta.variables.size(), -1);
  for (size_t k = 0; k < columns.size(); ++k) {
    const int32_t v = columns[k];
    // Each column must exist in meta and be chosen once: column_of can hold only one target per
    // variable, so a second one would leave its column without cases.
    if (v < 0 || static_cast<size_t>(v) >= meta.variables.size() || c.column_of[static_cast<size_t>(v)] >= 0)
      throw CsvError("FILE " + path + " CHANGED WHILE IT WAS READ: READ IT WHEN NOTHING WRITES IT");
    c.column_of[static_cast<size_t>(v)] = static_cast<int32_t>(k);
    Column col;
    col.var = v;
    col.text = meta.variables[static_cast<size_t>(v)].text;
    c.columns.push_back(std::move(col));
  }
  Parser p(readstat_parser_init());
  if (!p) throw CsvError("CANNOT READ FILE " + path + ": NO MEMORY FOR ITS READER");
  readstat_set_variable_handler(p.get(), on_data_variable);
  readstat_set_value_handler(p.get(), on_data_value);
  readstat_set_error_handler(p.get(), on_error<DataContext>);
  const readstat_error_t e = parse(p.get(), path, meta.kind, &c);
  if (e != READSTAT_OK || !c.error.empty()) {
    if (e == READSTAT_ERROR_USER_ABORT || (e == READSTAT_OK && !c.error.empty())) throw CsvError(c.error);
    throw CsvError(refused(path, meta.kind, e, c.error));
  }
  // The loops below use one case number for all columns, so their lengths must agree. With no
  // column chosen there are 0 cases.
  size_t cases = c.columns.empty() ? 0 : c.columns[0].state.size();
  for (const Column& col : c.columns)
    if (col.state.size() != cases)
      throw CsvError("FILE " + path + " GIVES ITS VARIABLES DIFFERENT NUMBERS OF CASES: IT IS DAMAGED");

  // The codes of the special missing values, column by column.
  tags.assign(c.columns.size(), {});
  std::vector<std::array<float, kTags>> code(c.columns.size());
  for (size_t k = 0; k < c.columns.size(); ++k) {
    const Column& col = c.columns[k];
    // Text columns and columns without special missing values need no codes; their entry in tags
    // stays empty.
    if (col.text || std::none_of(std::begin(col.any_tag), std::end(col.any_tag), [](bool b) { return b; })) continue;
    float max = -std::numeric_limits<float>::infinity();
    for (size_t t = 0; t < cases; ++t)
      if (col.state[t] == 0) max = std::max(max, col.values[t]);
    // No case holds an ordinary value, so the codes are counted up from 0.
    if (max == -std::numeric_limits<float>::infinity()) max = 0;
    float next = 0;
    // Finds the first whole number above the values, the one the declaration calls the code of a
    // missing cell. The loop below steps on before it assigns, so this number is left unused: with
    // a largest value of 5.5, next is 6 here and the first tag gets 7.
    if (!whole_number_above(max, next))
      throw CsvError("VARIABLE '" + meta.variables[static_cast<size_t>(col.var)].name + "' OF FILE " + path +
                     " HOLDS THE LARGEST 32-BIT REAL, SO NO CODE ABOVE ITS VALUES CAN MARK ITS SPECIAL MISSING VALUES: "
                     "RESCALE THE VARIABLE");
    for (int r = 0; r < kTags; ++r) {
      if (!col.any_tag[r]) continue;
      // Steps to the next whole number that a 32-bit real can hold, which is more than 1 away for
      // large values: after 16777216 comes 16777218. Ranks that do not occur use up no code: with
      // a largest value of 5 and only .a and .c present, they get 7 and 8.
      if (!whole_number_above(next, next))
        throw CsvError("VARIABLE '" + meta.variables[static_cast<size_t>(col.var)].name + "' OF FILE " + path +
                       " LEAVES NO ROOM ABOVE ITS VALUES FOR CODES OF ITS SPECIAL MISSING VALUES: RESCALE THE VARIABLE");
      code[k][static_cast<size_t>(r)] = next;
      // Turns the rank back into its letter, the reverse of tag_rank: 1 gives 'a' and 26 gives
      // 'z'. The list comes out in rising order of rank and code.
      tags[k].push_back({r == 0 ? '_' : static_cast<char>('a' + r - 1), next});
    }
  }

  std::string out;
  // An estimate of 8 bytes a cell, to save regrowing; the string still grows when the texts or
  // names are longer.
  out.reserve(cases * c.columns.size() * 8 + 64);
  for (size_t k = 0; k < c.columns.size(); ++k) {
    if (k > 0) out += ',';
    append_quoted(out, meta.variables[static_cast<size_t>(c.columns[k].var)].name);
  }
  out += '\n';
  char buf[48];
  for (size_t t = 0; t < cases; ++t) {
    for (size_t k = 0; k < c.columns.size(); ++k) {
      if (k > 0) out += ',';
      const Column& col = c.columns[k];
      const uint8_t s = col.state[t];
      if (s == 1) continue;
      if (col.text) {
        append_quoted(out, col.texts[t]);
        continue;
      }
      // A state of 2 or more leads to the code of its rank. That entry was filled above, because
      // on_data_value sets any_tag whenever it stores such a state.
      const float v = s == 0 ? col.values[t] : code[k][static_cast<size_t>(s - 2)];
      // Without a precision, to_chars writes the shortest digits that read back as the same float,
      // and always with a decimal point whatever the locale: the float nearest 0.1 is written as
      // 0.1.
      const auto r = std::to_chars(buf, buf + sizeof buf, v);
      out.append(buf, r.ptr);
    }
    out += '\n';
  }
  return out;
}

namespace {

struct WriterDeleter {
  void operator()(readstat_writer_t* w) const { readstat_writer_free(w); }
};

// ReadStat's output callback; ctx is the open FILE. A short write is reported as -1, so that the
// writing call in progress fails and its error code reaches fail below.
ssize_t write_bytes(const void* data, size_t len, void* ctx) {
  FILE* f = static_cast<FILE*>(ctx);
  return std::fwrite(data, 1, len, f) == len ? static_cast<ssize_t>(len) : -1;
}

}  // namespace

// Writes one row per case: the ID text first, when there are IDs, then the scores as doubles.
// Variables must be declared before writing begins, and values are inserted between the begin and
// end of their row. On an error the partly written file is removed.
void write_stat_scores(const std::string& path, StatKind kind, const std::string& id_name,
                       const std::vector<std::string>& ids, const std::vector<ScoreColumn>& columns) {
  const std::string package = stat_package(kind);
  // Checked before the file is opened, since opening with "wb" would already empty an existing
  // file of that name.
  if (kind != StatKind::Sav && kind != StatKind::Dta)
    throw CsvError("SCORES ARE WRITTEN AS SPSS (.sav) OR STATA (.dta) FILES ONLY: NAME THE FILE .sav OR .dta");
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) throw CsvError("CANNOT WRITE FILE " + path + ": CHECK THE FOLDER AND ITS PERMISSIONS");
  // Always throws, so the code after a call to it is not reached. The file is closed before it is
  // removed.
  const auto fail = [&](readstat_error_t e) {
    std::fclose(f);
    std::remove(path.c_str());
    throw CsvError("CANNOT WRITE " + package + " FILE " + path + ": " + reason(e));
  };
  std::unique_ptr<readstat_writer_t, WriterDeleter> w(readstat_writer_init());
  if (!w) fail(READSTAT_ERROR_MALLOC);
  readstat_set_data_writer(w.get(), write_bytes);
  // The first score column sets the number of rows; the IDs do so only when there are no score
  // columns.
  const size_t rows = columns.empty() ? ids.size() : columns[0].values.size();
  readstat_variable_t* id = nullptr;
  if (!ids.empty()) {
    // The column is as wide as the longest ID in bytes, and at least 1 when all IDs are empty
    // texts.
    size_t width = 1;
    for (const std::string& s : ids) width = std::max(width, s.size());
    // Stata keeps texts of up to 2045 bytes in a column of its own kind.
    width = std::min<size_t>(width, kind == StatKind::Dta ? 2045 : 32767);
    id = readstat_add_variable(w.get(), id_name.c_str(), READSTAT_TYPE_STRING, width);
  }
  std::vector<readstat_variable_t*> vars;
  for (const ScoreColumn& col : columns) {
    readstat_variable_t* v = readstat_add_variable(w.get(), col.name.c_str(), READSTAT_TYPE_DOUBLE, 0);
    readstat_variable_set_label(v, col.label.c_str());
    if (kind == StatKind::Sav) readstat_variable_set_measure(v, READSTAT_MEASURE_SCALE);
    // Keeps vars[k] matched to columns[k] for the row loop; the variables belong to the writer.
    vars.push_back(v);
  }
  if (kind == StatKind::Dta) readstat_writer_set_file_format_version(w.get(), 118);
  readstat_error_t e = kind == StatKind::Dta ? readstat_begin_writing_dta(w.get(), f, static_cast<long>(rows))
                                             : readstat_begin_writing_sav(w.get(), f, static_cast<long>(rows));
  if (e != READSTAT_OK) fail(e);
  for (size_t r = 0; r < rows; ++r) {
    if ((e = readstat_begin_row(w.get())) != READSTAT_OK) fail(e);
    if (id != nullptr) {
      // A row beyond the end of the IDs gets an empty text.
      std::string s = r < ids.size() ? ids[r] : std::string();
      // Cuts the text to the same bound as the declared width, counted in bytes.
      if (s.size() > 2045 && kind == StatKind::Dta) s.resize(2045);
      if ((e = readstat_insert_string_value(w.get(), id, s.c_str())) != READSTAT_OK) fail(e);
    }
    for (size_t k = 0; k < columns.size(); ++k) {
      // A score column shorter than the first is filled up with NaN, and NaN is written as a
      // missing value, not as a number.
      const double v = r < columns[k].values.size() ? columns[k].values[r] : std::nan("");
      e = std::isnan(v) ? readstat_insert_missing_value(w.get(), vars[k]) : readstat_insert_double_value(w.get(), vars[k], v);
      if (e != READSTAT_OK) fail(e);
    }
    if ((e = readstat_end_row(w.get())) != READSTAT_OK) fail(e);
  }
  if ((e = readstat_end_writing(w.get())) != READSTAT_OK) fail(e);
  // Closing flushes what is still buffered, so a full disk may show only here. fail is not used
  // because it would close the file a second time.
  if (std::fclose(f) != 0) {
    std::remove(path.c_str());
    throw CsvError("CANNOT WRITE " + package + " FILE " + path + ": THE DISK MAY BE FULL");
  }
}

}  // namespace readers

// The analysis script: one command a line, in the command language of the
// report program (words separated by blanks or commas, quoted words between
// apostrophes), command words and keywords in upper or lower case.
//
//   TITLE 'text'            DATA file            FORMAT layout | *
//   ITEMS n                 LEVEL first last NOMINAL|ORDINAL|NUMERIC
//   VARIABLE first last v   CRITERION MTV|MGV    DIMENSION r
//   NVEC k                  MAXITER m            EPS e
//   LINES n                 (lines a list-directed record takes)
//   SAVE file               (runs the analysis and writes the result file)
//   MISSING, TREATMENT, NAMES, HEADER, LABEL   survey data (survey.cpp)
//   FORMAT CSV, SEPARATOR, DECIMAL, USE, ID, ORDER   CSV data (csvdata.cpp)
//   FORMAT SAV|DTA|SAS|XPT, LABELS file.sas7bcat     statistics-package files (statdata.cpp)
//
// Items by name: where a command takes item numbers (one item, or first
// and last), it also takes an item name or `name TO name` in their place;
// the words after it are the command's other words. Names are those of
// NAMES, else those of the data file's columns (CSV, or the header line of
// FORMAT * with HEADER 1). They are resolved when the command is read, so
// the data file (and USE, ID) must be given before: a CSV file's items are
// then taken, and a SAVE must find the same ones.
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <type_traits>

#include "analysis/analysis.h"
#include "analysis/input/tables_file.h"
#include "analysis/model/tables.h"
#include "analysis/input/statdata.h"
#include "analysis/input/checks.h"
#include "command/command.h"
#include "store/store.h"
#include "layout/layout.h"

namespace analysis {

namespace {

constexpr int kOut = layout::kStdout;

std::string upper(std::string_view w) {
  std::string u(w);
  for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

// The line with every tab outside a quoted word turned into a blank: a tab
// separates words as a blank does, while a quoted word (a file name, a
// title) keeps its characters as written. Quoted words follow the word
// rule: an apostrophe opens one only as the first character of a word, two
// apostrophes inside stand for one, and a single one closes it.
std::string tabs_as_blanks(std::string_view text) {
  std::string out(text);
  enum class At { Between, Word, Quoted } at = At::Between;
  for (size_t i = 0; i < out.size(); ++i) {
    char& c = out[i];
    switch (at) {
      case At::Between:
        if (c == '\t') c = ' ';
        if (c == '\'') at = At::Quoted;
        else if (c != ' ' && c != ',') at = At::Word;
        break;
      case At::Word:
        if (c == '\t') c = ' ';
        if (c == ' ' || c == ',') at = At::Between;
        break;
      case At::Quoted:
        if (c == '\'') {
          if (i + 1 < out.size() && out[i + 1] == '\'') ++i;
          else at = At::Between;
        }
        break;
    }
  }
  return out;
}

// The words of a line, split by the command language's word rule; quoted
// (when given) tells of each word whether it stood between apostrophes.
std::vector<std::string> split(std::string_view text, std::vector<char>* quoted = nullptr) {
  std::vector<std::string> words;
  size_t pos = 0;
  while (pos < text.size()) {
    command::Word w;
    int32_t lw = 0, lused = 0, istat = 0;
    command::cmdpwd(text.substr(pos), w, lw, lused, istat);
    if (istat == 2) throw Error("QUOTED WORD WITHOUT ITS CLOSING APOSTROPHE: '" +
                                std::string(command::word_text(w, lw)));
    if (istat == 1) break;
    if (quoted != nullptr) {
      const size_t b = text.find_first_not_of(" ,", pos);
      quoted->push_back(b != std::string_view::npos && text[b] == '\'' ? 1 : 0);
    }
    words.emplace_back(command::word_text(w, lw));
    if (lused < 2) break;  // nothing consumed: the line is done
    pos += static_cast<size_t>(lused - 1);
  }
  return words;
}

// A real word: digits with an optional point and exponent (E or D), read
// as a T (rounded once to it).
template <class T>
T real_word(const std::string& cmd, const std::string& word) {
  std::string t = word;
  bool ok = !t.empty();
  for (char& c : t) {
    if (c == 'd' || c == 'D') c = 'E';
    if (!std::isdigit(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.' && c != 'E' && c != 'e')
      ok = false;
  }
  char* end = nullptr;
  T v = 0;
  if (ok) {
    if constexpr (std::is_same_v<T, float>)
      v = std::strtof(t.c_str(), &end);
    else
      v = std::strtod(t.c_str(), &end);
  }
  if (!ok || end != t.c_str() + t.size())
    throw Error("BAD VALUE FOR " + cmd + ": " + word + " IS NOT A NUMBER");
  if (!std::isfinite(v)) {
    if constexpr (std::is_same_v<T, float>)
      throw Error("BAD VALUE FOR " + cmd + ": " + word +
                  " IS BEYOND THE LARGEST 32-BIT REAL 3.403E+38, SO NO DATA VALUE CAN EQUAL IT: GIVE A SMALLER NUMBER");
    else
      throw Error("BAD VALUE FOR " + cmd + ": " + word + " IS BEYOND THE LARGEST REAL 1.798E+308: GIVE A SMALLER NUMBER");
  }
  return v;
}

double real_value(const std::string& cmd, const std::string& word) { return real_word<double>(cmd, word); }

void write_line(const layout::Format& f, std::initializer_list<layout::Arg> args) {
  layout::write(kOut, f, args);
}

const char* level_name(Level l) {
  switch (l) {
    case Level::Nominal: return "NOMINAL ";
    case Level::Ordinal: return "ORDINAL ";
    case Level::Numeric: return "NUMERIC ";
    case Level::Multiple: return "MULTIPLE";
  }
  return "        ";
}

const char* criterion_name(Criterion c) { return c == Criterion::Mgv ? "MGV" : "MTV"; }

// An integer word as integer_value reads it (its range aside): an optional
// sign and digits.
bool integer_word(std::string_view w) {
  size_t i = (!w.empty() && (w[0] == '+' || w[0] == '-')) ? 1 : 0;
  if (i == w.size()) return false;
  for (; i < w.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(w[i]))) return false;
  return true;
}

bool to_word(std::string_view w) { return w.size() == 2 && (w[0] == 'T' || w[0] == 't') && (w[1] == 'O' || w[1] == 'o'); }

// How a command takes its items: first and last, or one item.
enum class ItemWords { None, Range, One };
ItemWords item_words(const std::string& cmd) {
  if (cmd == "LEVEL" || cmd == "VARIABLE" || cmd == "MISSING" || cmd == "TREATMENT" || cmd == "SUPPLEMENTARY")
    return ItemWords::Range;
  if (cmd == "NAMES" || cmd == "LABEL" || cmd == "WEIGHT" || cmd == "ORDER") return ItemWords::One;
  return ItemWords::None;
}

// Names in a message: up to 20 of them, quoted.
std::string listed_names(const std::vector<std::string>& names) {
  std::string out;
  size_t shown = 0;
  for (const std::string& n : names) {
    if (n.empty()) continue;
    if (shown == 20) {
      out += " ...";
      break;
    }
    out += (shown++ ? " '" : "'") + n + "'";
  }
  return out;
}

// 0 or 1 when standard input or output is the regular file `path` names
// (followed through links), -1 otherwise.
int same_file_as_standard_stream(const std::string& path) {
  struct stat target {};
  if (::stat(path.c_str(), &target) != 0 || !S_ISREG(target.st_mode)) return -1;
  for (int fd : {0, 1}) {
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == target.st_dev && st.st_ino == target.st_ino)
      return fd;
  }
  return -1;
}

}  // namespace

float real32_value(const std::string& cmd, const std::string& word) { return real_word<float>(cmd, word); }

// An integer word: an optional sign and digits, nothing else, within the
// 32-bit range (a whole number beyond it is named as such).
int32_t integer_value(const std::string& cmd, const std::string& word) {
  const bool negative = !word.empty() && word[0] == '-';
  size_t i = (!word.empty() && (word[0] == '+' || word[0] == '-')) ? 1 : 0;
  if (i == word.size()) throw Error("BAD VALUE FOR " + cmd + ": " + word + " IS NOT AN INTEGER");
  int64_t value = 0;
  bool beyond = false;
  for (; i < word.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(word[i])))
      throw Error("BAD VALUE FOR " + cmd + ": " + word + " IS NOT AN INTEGER");
    if (!beyond) value = value * 10 + (word[i] - '0');
    beyond = beyond || value > int64_t{INT32_MAX} + 1;
  }
  if (negative) value = -value;
  if (beyond || value > INT32_MAX || value < INT32_MIN)
    throw Error("BAD VALUE FOR " + cmd + ": " + word +
                " IS BEYOND THE 32-BIT INTEGER RANGE -2147483648 TO 2147483647: GIVE A SMALLER NUMBER");
  return static_cast<int32_t>(value);
}

void Script::line(std::string_view text) {
  static const layout::Format kEcho("(1H ,'> ',A)");
  const std::string separated = tabs_as_blanks(text);
  // A line may end in a carriage return (a file written on another system).
  std::string_view body = separated;
  while (!body.empty() && (body.back() == ' ' || body.back() == '\r')) body.remove_suffix(1);
  if (body.find_first_not_of(" ,") == std::string_view::npos) return;  // a blank line
  any_command_ = true;
  write_line(kEcho, {layout::A(body)});
  std::vector<char> quoted;
  std::vector<std::string> w = split(body, &quoted);
  if (w.empty()) return;
  const std::string cmd = upper(w[0]);
  const ItemWords how = item_words(cmd);
  // A CSV file without ITEMS gives the item count to the first command
  // that needs it.
  if (how != ItemWords::None && s_.nitem < 1 && csv_data() && !s_.data_file.empty()) fix_csv_items();
  const bool weight_none = cmd == "WEIGHT" && w.size() >= 2 && upper(w[1]) == "NONE";
  if (how == ItemWords::None || w.size() < 2 || integer_word(w[1]) || to_word(w[1]) || weight_none) {
    command(cmd, w, quoted);
    return;
  }
  // Items by name: the name (or name TO name) stands for the item numbers.
  const std::vector<std::string> names = known_item_names(cmd, w[1]);
  if (names.empty()) {
    command(cmd, w, quoted);  // no name is known: the word is taken as a number, as ever
    return;
  }
  const int32_t a = item_by_name(cmd, names, w[1]);
  int32_t b = a;
  size_t rest = 2;
  if (w.size() > 2 && to_word(w[2])) {
    if (w.size() < 4 || integer_word(w[3]))
      throw Error("BAD VALUE FOR " + cmd + ": TO NEEDS AN ITEM NAME BEFORE AND AFTER IT, AS IN " + cmd + " q1 TO q9");
    b = item_by_name(cmd, names, w[3]);
    if (b < a)
      throw Error("BAD VALUE FOR " + cmd + ": " + w[1] + " TO " + w[3] + " RUNS BACKWARDS (ITEM " + std::to_string(a) +
                  " TO ITEM " + std::to_string(b) + "): GIVE THE FIRST ITEM FIRST");
    rest = 4;
  }
  const auto words_for = [&](int32_t first, int32_t last) {
    std::vector<std::string> v{w[0], std::to_string(first)};
    std::vector<char> q{quoted[0], 0};
    if (how == ItemWords::Range) {
      v.push_back(std::to_string(last));
      q.push_back(0);
    }
    v.insert(v.end(), w.begin() + static_cast<std::ptrdiff_t>(rest), w.end());
    q.insert(q.end(), quoted.begin() + static_cast<std::ptrdiff_t>(rest), quoted.end());
    command(cmd, v, q);
  };
  if (how == ItemWords::Range) {
    words_for(a, b);
  } else if (a == b || cmd == "LABEL" || cmd == "ORDER") {
    for (int32_t j = a; j <= b; ++j) words_for(j, j);
  } else {
    throw Error("BAD VALUE FOR " + cmd + ": " + cmd + " TAKES ONE ITEM, " + w[1] + " TO " + w[3] + " NAMES " +
                std::to_string(b - a + 1));
  }
}

bool Script::csv_data() const { return s_.tables_files.empty() && csv_format(s_); }

std::vector<std::string> Script::known_item_names(const std::string& cmd, const std::string& word) {
  const bool csv = csv_data();
  if (csv && s_.data_file.empty())
    throw Error("BAD VALUE FOR " + cmd + ": " + word +
                " IS NO ITEM NUMBER, AND THE NAMES OF THE ITEMS ARE KNOWN ONLY FROM THE DATA FILE: GIVE DATA "
                "(AND USE, ID) BEFORE " + cmd);
  if (csv && !s_.csv.items_fixed) fix_csv_items();  // a SAVE checks the file again
  std::vector<std::string> names(static_cast<size_t>(std::max(s_.nitem, 0)));
  std::vector<std::string> header;
  if (!csv && !s_.used_names && s_.format == "*" && s_.header == 1 && !s_.data_file.empty())
    header = header_names(s_);
  bool any = false;
  for (size_t k = 0; k < names.size(); ++k) {
    if (s_.used_names && k < s_.names.size() && !s_.names[k].empty()) names[k] = s_.names[k];
    else if (csv && k < s_.csv.items.size()) names[k] = s_.csv.items[k];
    else if (k < header.size()) names[k] = header[k];
    any = any || !names[k].empty();
  }
  if (!any) {
    if (csv)
      throw Error("BAD VALUE FOR " + cmd + ": " + word + " IS NO ITEM NUMBER, AND DATA FILE " + s_.data_file +
                  " HAS NO LINE OF NAMES: GIVE ITEM NUMBERS, OR NAME THE ITEMS WITH NAMES FIRST");
    names.clear();
  }
  return names;
}

int32_t Script::item_by_name(const std::string& cmd, const std::vector<std::string>& names, const std::string& word) {
  int32_t at = 0;
  for (size_t k = 0; k < names.size(); ++k) {
    if (names[k] != word) continue;
    if (at > 0)
      throw Error("BAD VALUE FOR " + cmd + ": THE NAME '" + word + "' STANDS FOR ITEMS " + std::to_string(at) + " AND " +
                  std::to_string(k + 1) + ": GIVE THE ITEM NUMBER, OR NAME THE ITEMS APART WITH NAMES");
    at = static_cast<int32_t>(k + 1);
  }
  if (at == 0)
    throw Error("BAD VALUE FOR " + cmd + ": " + word + " IS NEITHER AN ITEM NUMBER NOR THE NAME OF AN ITEM: THE ITEMS ARE " +
                listed_names(names));
  return at;
}

void Script::set_item_count(int32_t n, const std::string& word) {
  if (n < 1) throw Error("BAD VALUE FOR ITEMS: " + word + " IS BELOW 1");
  // Each item takes at least seven words of result objects (four integer
  // arrays, RVFL, PRD and a row of V): a count past the work area is
  // refused before anything is made for it.
  const int64_t need = words_needed(n, 1, 0, 0, 1);
  const int64_t room = int64_t{work_capacity()} - 1;
  if (need > room)
    throw Error("TOO MANY ITEMS FOR THE WORK AREA: " + word + " ITEMS NEED " + std::to_string(need) +
                " WORDS, THE WORK AREA HOLDS " + std::to_string(room) + ": CHECK ITEMS" +
                (need + 1 <= store::kMaxWorkWords
                     ? ", OR RUN TAVEX3 AND SCALEREP WITH A --work OF AT LEAST " + std::to_string(need + 1)
                     : std::string(" (NO WORK AREA IS THAT LARGE)")));
  if (n != s_.nitem) {  // a new item count starts from the default levels and variables
    s_.nitem = n;
    s_.level.assign(static_cast<size_t>(n), Level::Ordinal);
    s_.spline.clear();
    s_.variable.resize(static_cast<size_t>(n));
    for (int32_t j = 0; j < n; ++j) s_.variable[static_cast<size_t>(j)] = j + 1;
    reset_survey(s_);
    s_.weight = 0;
    s_.weight_given = false;
    s_.supplementary.clear();
  }
}

void Script::fix_csv_items() {
  std::vector<std::string> columns = csv_item_columns(s_);
  const auto m = static_cast<int32_t>(columns.size());
  if (s_.csv.items_fixed && columns != s_.csv.items)
    throw Error("DATA FILE " + s_.data_file + " NOW GIVES THE ITEMS " + listed_names(columns) +
                ", THE COMMANDS ABOVE TOOK THE ITEMS " + listed_names(s_.csv.items) +
                ": GIVE DATA, FORMAT, SEPARATOR, DECIMAL, HEADER, USE AND ID BEFORE THE COMMANDS THAT TAKE ITEMS");
  if (s_.csv.items_given && s_.nitem != m)
    throw Error("ITEMS " + std::to_string(s_.nitem) + " DOES NOT AGREE WITH DATA FILE " + s_.data_file + ", WHOSE " +
                (s_.csv.use.empty() ? std::string("COLUMNS GIVE ") : std::string("SELECTION (USE) GIVES ")) +
                std::to_string(m) + (m == 1 ? " ITEM" : " ITEMS") + ": GIVE ITEMS " + std::to_string(m) +
                ", OR LEAVE ITEMS OUT");
  if (!s_.csv.items_given) set_item_count(m, std::to_string(m));
  s_.csv.items = std::move(columns);
  s_.csv.items_fixed = true;
}

void Script::command(const std::string& cmd, const std::vector<std::string>& w, const std::vector<char>& quoted) {
  const auto args = [&](size_t n) {
    if (w.size() < n + 1)
      throw Error(cmd + " NEEDS " + std::to_string(n) + (n == 1 ? " VALUE" : " VALUES"));
    if (w.size() > n + 1) throw Error("TOO MANY WORDS FOR " + cmd + ": " + w[n + 1]);
  };
  const auto items_range = [&](int32_t& first, int32_t& last) {
    if (s_.nitem < 1) throw Error("ITEMS MUST BE GIVEN BEFORE " + cmd);
    first = integer_value(cmd, w[1]);
    last = integer_value(cmd, w[2]);
    if (first < 1 || first > s_.nitem) throw Error("BAD VALUE FOR " + cmd + ": ITEM " + w[1] +
                                                   " IS OUTSIDE 1 TO " + std::to_string(s_.nitem));
    if (last < first || last > s_.nitem) throw Error("BAD VALUE FOR " + cmd + ": ITEM " + w[2] +
                                                     " IS OUTSIDE " + w[1] + " TO " + std::to_string(s_.nitem));
  };

  if (cmd == "TITLE") {
    args(1);
    s_.title = w[1].substr(0, 72);
  } else if (cmd == "DATA" && w.size() >= 3 && upper(w[1]) == "TABLES") {
    // DATA TABLES f1 f2 ...: the analysis of the sum of tables files.
    for (size_t k = 2; k < w.size(); ++k)
      if (w[k].empty()) throw Error("BAD VALUE FOR DATA TABLES: AN EMPTY FILE NAME");
    s_.tables_files.assign(w.begin() + 2, w.end());
    s_.data_file = w[2];
    // The items and their settings are those of the tables: the later
    // commands name the items as the tables do, and a SAVE finds the
    // tables of every file made with the settings of the script.
    const Tables t = read_tables(w[2]);
    set_item_count(static_cast<int32_t>(t.items.size()), std::to_string(t.items.size()));
    s_.names.assign(t.items.size(), "");
    s_.missing.assign(t.items.size(), {});
    s_.treatment.assign(t.items.size(), Treatment::Passive);
    s_.supplementary.assign(t.items.size(), 0);
    for (size_t j = 0; j < t.items.size(); ++j) {
      const TableItem& it = t.items[j];
      s_.names[j] = it.name;
      s_.level[j] = it.level;
      s_.variable[j] = it.variable;
      s_.missing[j] = it.missing;
      if (it.cell != 0) std::erase(s_.missing[j], it.cell);
      s_.treatment[j] = it.treatment;
      s_.supplementary[j] = it.supplementary ? 1 : 0;
      if (it.weight) s_.weight = static_cast<int32_t>(j + 1);
    }
    s_.used_names = s_.used_names || std::any_of(s_.names.begin(), s_.names.end(), [](const std::string& n) { return !n.empty(); });
    s_.used_missing = s_.used_missing || std::any_of(s_.missing.begin(), s_.missing.end(), [](const auto& m) { return !m.empty(); });
    tables_csv_ = t.csv;
  } else if (cmd == "DATA") {
    args(1);
    if (w[1].empty()) throw Error("BAD VALUE FOR DATA: AN EMPTY FILE NAME");
    s_.data_file = w[1];
    s_.tables_files.clear();
    tables_csv_ = false;
    if (w[1].find_first_of(" ,") != std::string::npos || w[1][0] == '\'') {
      static const layout::Format kNote("(1H ,'NOTE: ',A)");
      write_line(kNote, {layout::A("USERAW OF THE REPORT PROGRAM TAKES THE DATA FILE NAME UP TO ITS FIRST BLANK OR COMMA")});
    }
  } else if (cmd == "FORMAT") {
    args(1);
    if (w[1].size() > 72) throw Error("BAD VALUE FOR FORMAT: THE LAYOUT IS LONGER THAN 72 CHARACTERS");
    s_.csv.format_given = true;
    if (upper(w[1]) == "CSV") {
      s_.format = "CSV";
      return;
    }
    if (w[1] != "*") {
      if (!layout::Format::try_compile(w[1])) throw Error("BAD VALUE FOR FORMAT: " + w[1] + " IS NO LAYOUT");
      // The values are read into 32-bit reals: only F, E, D and G read a
      // real (I would store an integer's bit pattern, A characters).
      const layout::DataDescriptors dd = layout::data_descriptors(w[1]);
      if (!dd.any)
        throw Error("BAD VALUE FOR FORMAT: " + w[1] + " HOLDS NO DATA DESCRIPTOR: READ EACH VALUE WITH F, FOR EXAMPLE (10F2.0)");
      if (!dd.other.empty()) {
        const std::string f = "F" + (dd.other_width > 0 ? std::to_string(dd.other_width) : std::string("w")) + ".0";
        throw Error("BAD VALUE FOR FORMAT: " + w[1] + " READS VALUES WITH " + dd.other +
                    ", WHICH GIVES NO REAL: READ THEM WITH " + f + " INSTEAD (F, E, D OR G DESCRIPTORS)");
      }
    }
    s_.format = w[1];
  } else if (cmd == "ITEMS") {
    args(1);
    const int32_t n = integer_value(cmd, w[1]);
    if (s_.csv.items_fixed && n != s_.nitem && n >= 1)
      throw Error("ITEMS " + w[1] + " DOES NOT AGREE WITH DATA FILE " + s_.data_file + ", WHOSE ITEMS ARE " +
                  listed_names(s_.csv.items) + " (" + std::to_string(s_.nitem) + "): GIVE ITEMS " +
                  std::to_string(s_.nitem) + ", OR LEAVE ITEMS OUT");
    set_item_count(n, w[1]);
    s_.csv.items_given = true;
  } else if (cmd == "LINES") {
    args(1);
    const int32_t n = integer_value(cmd, w[1]);
    if (n < 1) throw Error("BAD VALUE FOR LINES: " + w[1] + " IS BELOW 1: A RECORD TAKES 1 LINE OR MORE");
    s_.lines = n;
  } else if (cmd == "LEVEL") {
    int32_t first = 0, last = 0;
    if (w.size() > 3 && upper(w[3]) == "SPLINE") {
      items_range(first, last);
      spline_level_command(s_, w, first, last);
      return;
    }
    args(3);
    items_range(first, last);
    const std::string l = upper(w[3]);
    Level level;
    if (l == "NOMINAL") level = Level::Nominal;
    else if (l == "ORDINAL") level = Level::Ordinal;
    else if (l == "NUMERIC") level = Level::Numeric;
    else if (l == "MULTIPLE") level = Level::Multiple;
    else throw Error("BAD VALUE FOR LEVEL: " + w[3] + " IS NOT NOMINAL, ORDINAL, NUMERIC OR MULTIPLE");
    s_.level_given.resize(static_cast<size_t>(s_.nitem), 0);
    for (int32_t j = first; j <= last; ++j) {
      s_.level[static_cast<size_t>(j - 1)] = level;
      s_.level_given[static_cast<size_t>(j - 1)] = 1;
      if (static_cast<size_t>(j - 1) < s_.spline.size()) s_.spline[static_cast<size_t>(j - 1)] = SplineLevel{};
    }
  } else if (cmd == "VARIABLE") {
    args(3);
    int32_t first = 0, last = 0;
    items_range(first, last);
    const int32_t v = integer_value(cmd, w[3]);
    if (v < 1 || v > s_.nitem)
      throw Error("BAD VALUE FOR VARIABLE: " + w[3] + " IS OUTSIDE 1 TO " + std::to_string(s_.nitem));
    for (int32_t j = first; j <= last; ++j) s_.variable[static_cast<size_t>(j - 1)] = v;
  } else if (cmd == "CRITERION") {
    args(1);
    const std::string c = upper(w[1]);
    if (c == "MTV") s_.criterion = Criterion::Mtv;
    else if (c == "MGV") s_.criterion = Criterion::Mgv;
    else throw Error("BAD VALUE FOR CRITERION: " + w[1] + " IS NOT MTV OR MGV");
  } else if (cmd == "DIMENSION") {
    args(1);
    const int32_t r = integer_value(cmd, w[1]);
    if (r < 1) throw Error("BAD VALUE FOR DIMENSION: " + w[1] + " IS BELOW 1");
    s_.nr = r;
  } else if (cmd == "NVEC") {
    args(1);
    const int32_t k = integer_value(cmd, w[1]);
    if (k < 1) throw Error("BAD VALUE FOR NVEC: " + w[1] + " IS BELOW 1");
    s_.nvec = k;
  } else if (cmd == "MAXITER") {
    args(1);
    const int32_t m = integer_value(cmd, w[1]);
    if (m < 0) throw Error("BAD VALUE FOR MAXITER: " + w[1] + " IS NEGATIVE");
    s_.maxiter = m;
  } else if (cmd == "EPS") {
    args(1);
    const double e = real_value(cmd, w[1]);
    if (e < 0) throw Error("BAD VALUE FOR EPS: " + w[1] + " IS NEGATIVE");
    s_.eps = e;
  } else if (cmd == "SAVE" && w.size() == 3 && upper(w[1]) == "TABLES") {
    if (w[2].empty()) throw Error("BAD VALUE FOR SAVE TABLES: AN EMPTY FILE NAME");
    save_tables(w[2]);
  } else if (cmd == "SAVE") {
    args(1);
    if (w[1].empty()) throw Error("BAD VALUE FOR SAVE: AN EMPTY FILE NAME");
    save(w[1]);
  } else if (cmd == "MISSING" && (csv_data() || tables_csv_) &&
             std::find(quoted.begin() + std::min<ptrdiff_t>(3, static_cast<ptrdiff_t>(quoted.size())), quoted.end(),
                       1) != quoted.end()) {
    // Texts that stand for a missing answer in the cells of a CSV file
    // (quoted words); the numbers among them are missing codes as ever.
    // For other data a quoted word is a code, as it always was.
    if (w.size() < 4) throw Error("MISSING NEEDS 3 VALUES");
    int32_t first = 0, last = 0;
    items_range(first, last);
    std::vector<std::string> codes{w[0], w[1], w[2]}, texts;
    for (size_t k = 3; k < w.size(); ++k) (quoted[k] ? texts : codes).push_back(w[k]);
    if (codes.size() > 3) survey_command(s_, cmd, codes);
    s_.csv.missing.resize(static_cast<size_t>(s_.nitem));
    for (int32_t j = first; j <= last; ++j) {
      auto& m = s_.csv.missing[static_cast<size_t>(j - 1)];
      for (const std::string& t : texts)
        if (std::find(m.begin(), m.end(), t) == m.end()) m.push_back(t);
    }
    s_.csv.any_missing_text = true;
  } else if (csv_command(s_, cmd, w, quoted)) {
  } else if (stat_command(s_, cmd, w)) {
  } else if (survey_command(s_, cmd, w)) {
  } else if (weight_command(s_, cmd, w)) {
  } else if (supplementary_command(s_, cmd, w)) {
  } else if (bootstrap_command(s_, cmd, w)) {
  } else if (permute_command(s_, cmd, w)) {
  } else {
    throw Error("UNKNOWN COMMAND: " + w[0]);
  }
}

void Script::save(const std::string& file) {
  static const layout::Format kFile("(1H ,'DATA FILE ',A)");
  static const layout::Format kCounts(
      "(1H ,'SAMPLES',I10,'   ITEMS',I6,'   VARIABLES',I6,'   CATEGORIES',I8)");
  static const layout::Format kWeighted(
      "(1H ,'SAMPLES',I10,'   TOTAL WEIGHT',G14.6,'   ITEMS',I6,'   VARIABLES',I6,'   CATEGORIES',I8)");
  static const layout::Format kItemHead("(1H ,'    ITEM  LEVEL       VARIABLE  CATEGORIES')");
  static const layout::Format kItem("(1H ,I8,2X,A8,I10,I12)");
  static const layout::Format kRun(
      "(1H ,'CRITERION ',A3,'   DIMENSION',I4,'   NVEC',I4,'   MAXITER',I7,'   EPS',E12.4)");
  static const layout::Format kIterHead("(1H ,' ITERATION         CRITERION            CHANGE')");
  static const layout::Format kIter("(1H ,I10,F18.8,E18.6)");
  static const layout::Format kConverged("(1H ,'CONVERGED AFTER',I6,' ITERATIONS')");
  static const layout::Format kStopped("(1H ,'NOT CONVERGED: STOPPED AT MAXITER',I7)");
  static const layout::Format kFixed("(1H ,'NO CATEGORICAL ITEMS: NOTHING TO OPTIMISE')");
  static const layout::Format kFinal("(1H ,'FINAL CRITERION ',A3,F18.8)");
  static const layout::Format kEigen("(1H ,'EIGENVALUES',6F11.5,:,/,(1H ,11X,6F11.5))");
  static const layout::Format kVdet("(1H ,'-LOG DET(V)        ',F18.8)");
  static const layout::Format kSaved("(1H ,'RESULT FILE ',A,' WRITTEN:',I4,' OBJECTS')");

  // DATA TABLES: the items and the form of the data come from the tables.
  const bool tables = !s_.tables_files.empty();
  const bool csv = !tables && csv_format(s_);
  if (tables) {
  } else if (csv) {
    if (s_.data_file.empty()) throw Error("NO DATA FILE: GIVE THE DATA COMMAND BEFORE SAVE");
    fix_csv_items();
  } else if (s_.csv.any_missing_text || s_.csv.any_order) {
    throw Error(std::string(s_.csv.any_order ? "ORDER" : "MISSING item 'text'") +
                " IS FOR THE TEXTS OF A CSV DATA FILE, AND DATA FILE " + s_.data_file +
                " IS READ AS FORMAT " + s_.format + ": GIVE FORMAT CSV, OR MISSING CODES AS NUMBERS");
  }
  if (!tables) {
    check_settings(s_);
    check_survey(s_);
    check_labels_file(s_);
  }
  check_splines(s_);
  // CSV data: the settings the analysis runs with are those of the script
  // with what the file gave (names, labels of texts, missing-cell codes).
  Settings csv_settings;
  RawData d;
  // Most analyses read the records as they come and keep none; the
  // bootstrap, the permutation test and a few settings need them at hand.
  const bool as_read = tables || analysed_as_read(s_);
  if (tables) {
    csv_settings = s_;
  } else if (as_read) {
    if (!csv) s_.header_names = header_names(s_);
    csv_settings = s_;
  } else if (csv) {
    csv_settings = s_;
    try {
      d = read_csv_data(csv_settings, kOut);
    } catch (const Error& e) {
      throw Error(with_item_names(csv_settings, e.what()));
    }
  } else {
    // The header line is checked first: a header that does not fit ITEMS
    // explains what the records would only show as misframed values.
    s_.header_names = header_names(s_);
    d = read_data(s_.data_file, s_.format, s_.nitem, s_.header, s_.lines);
    csv_settings = s_;
  }
  // The values the data hold inside a MISSING ... RANGE are its codes.
  try {
    if (!as_read) apply_missing_ranges(csv_settings, d);
    check_survey(csv_settings);
  } catch (const Error& e) {
    throw Error(with_item_names(csv_settings, e.what()));
  }
  // A MULTIPLE item becomes its copies.
  try {
    if (!as_read) expand_multiple(csv_settings, d);
  } catch (const Error& e) {
    throw Error(with_item_names(s_, e.what()));
  }
  const Settings& run = csv_settings;
  const auto summary = [&](const Result& res) {
    write_line(kFile, {layout::A(run.data_file)});
    if (res.weight_item == 0)
      write_line(kCounts, {layout::I(res.n), layout::I(res.nitem), layout::I(res.nvar), layout::I(res.ncat)});
    else
      write_line(kWeighted, {layout::I(res.n), layout::D(res.wn), layout::I(res.nitem), layout::I(res.nvar),
                             layout::I(res.ncat)});
    if (survey_used(run)) write_survey_summary(kOut, run, res);
    else write_line(kItemHead, {});
    for (int32_t j = 1; !survey_used(run) && j <= res.nitem; ++j) {
      const int32_t k = res.idi[static_cast<size_t>(j - 1)] - (j > 1 ? res.idi[static_cast<size_t>(j - 2)] : 0);
      write_line(kItem, {layout::I(j),
                         layout::A(j == res.weight_item ? "WEIGHT  " : level_name(run.level[static_cast<size_t>(j - 1)])),
                         layout::I(res.idva[static_cast<size_t>(j - 1)]), layout::I(k)});
    }
    static const layout::Format kNote("(1H ,'NOTE: ',A)");
    for (const std::string& note : item_notes(res)) write_line(kNote, {layout::A(with_item_names(run, note))});
    for (const std::string& note : res.far_notes) write_line(kNote, {layout::A(with_item_names(run, note))});
    for (const std::string& note : res.spline_notes) write_line(kNote, {layout::A(with_item_names(run, note))});
    for (const std::string& note : csv_missing_notes(run, res)) write_line(kNote, {layout::A(note)});
    write_line(kRun, {layout::A(criterion_name(res.criterion)), layout::I(res.nr), layout::I(res.nvec),
                      layout::I(run.maxiter), layout::D(run.eps)});
  };
  const auto step = [&](const Step& st) {
    if (st.iteration == 0) write_line(kIterHead, {});
    write_line(kIter, {layout::I(st.iteration), layout::D(st.criterion), layout::D(st.change)});
  };
  try {
    last_ = tables    ? analyse_table_files(csv_settings, s_.tables_files, step, summary)
            : as_read ? analyse_as_read(csv_settings, kOut, step, summary)
                      : analyse(run, d, step, summary);
  } catch (const Error& e) {
    throw Error(with_item_names(run, e.what()));
  }
  const Result& res = last_;
  const std::string crit = criterion_name(res.criterion);
  if (res.nitmc == 0) write_line(kFixed, {});
  else if (res.converged) write_line(kConverged, {layout::I(res.iterations)});
  else write_line(kStopped, {layout::I(run.maxiter)});
  write_line(kFinal, {layout::A(crit), layout::D(res.value)});
  std::vector<float> e(res.e.begin(), res.e.end());
  layout::write(kOut, kEigen,
                {layout::Reals(reinterpret_cast<const unsigned char*>(e.data()), static_cast<int32_t>(e.size()))});
  if (res.criterion == Criterion::Mgv) write_line(kVdet, {layout::D(res.vdet)});
  write_supplementary_summary(kOut, run, res);
  write_permutation_summary(kOut, res);
  std::error_code ec;
  for (const std::string& f : s_.tables_files)
    if (std::filesystem::equivalent(file, f, ec)) throw Error("SAVE " + file + " WOULD OVERWRITE TABLES FILE " + f);
  if (std::filesystem::equivalent(file, run.data_file, ec))
    throw Error("SAVE " + file + " WOULD OVERWRITE THE DATA FILE");
  // Nor the script being read or the listing being written, when standard
  // input or output is that file (a link to it included).
  if (const int fd = same_file_as_standard_stream(file); fd >= 0)
    throw Error("SAVE " + file + (fd == 0 ? " WOULD OVERWRITE THE SCRIPT BEING READ (STANDARD INPUT)"
                                          : " WOULD OVERWRITE THE LISTING BEING WRITTEN (STANDARD OUTPUT)") +
                ": NAME ANOTHER RESULT FILE");
  store_results(run, res, today());
  // The report of the file must have room for every object the file holds,
  // those of the optional commands included: the words the store now uses
  // are exactly those the report program restores.
  check_report_room_of(store::mxcwrk.top, res.n, res.nitem, res.nvar, res.ncat, res.nitmp, res.nr);
  const int32_t objects = save_file(file);
  write_line(kSaved, {layout::A(file), layout::I(objects)});
  ++saves_;
  if (res.boot.b > 0 && !res.boot.usable()) {
    // No figure is made up: the file holds the analysis without bootstrap
    // objects, and the run ends with status 1.
    static const layout::Format kNote("(1H ,'NOTE: ',A)");
    const int32_t ok = res.boot.b - res.boot.failed;
    write_line(kNote, {layout::A("BOOTSTRAP: ONLY " + std::to_string(ok) + " OF " + std::to_string(res.boot.b) +
                                 " RESAMPLES COULD BE ANALYSED, 2 ARE NEEDED: " + file +
                                 " HOLDS NO BOOTSTRAP OBJECTS; GIVE MORE RESAMPLES OR ANALYSE MORE SAMPLES")});
    incomplete_ = true;
  }
}

void Script::save_tables(const std::string& file) {
  static const layout::Format kSaved("(1H ,'TABLES FILE ',A,' WRITTEN:',I10,' SAMPLES',I6,' ITEMS',I8,' CATEGORIES')");
  Tables t;
  std::vector<std::string> inputs = s_.tables_files;
  if (!s_.tables_files.empty()) {
    // The sum of tables files, as one.
    std::vector<Tables> parts;
    for (const std::string& f : s_.tables_files) parts.push_back(read_tables(f));
    t = sum_tables(parts, s_.tables_files);
  } else {
    if (csv_format(s_)) {
      if (s_.data_file.empty()) throw Error("NO DATA FILE: GIVE THE DATA COMMAND BEFORE SAVE TABLES");
      fix_csv_items();
    }
    Settings run = s_;
    try {
      t = make_tables(run, kOut);
    } catch (const Error& e) {
      throw Error(with_item_names(run, e.what()));
    }
    inputs = {run.data_file};
  }
  std::error_code ec;
  for (const std::string& f : inputs)
    if (std::filesystem::equivalent(file, f, ec)) throw Error("SAVE TABLES " + file + " WOULD OVERWRITE " + f);
  if (const int fd = same_file_as_standard_stream(file); fd >= 0)
    throw Error("SAVE TABLES " + file + (fd == 0 ? " WOULD OVERWRITE THE SCRIPT BEING READ (STANDARD INPUT)"
                                                 : " WOULD OVERWRITE THE LISTING BEING WRITTEN (STANDARD OUTPUT)") +
                ": NAME ANOTHER TABLES FILE");
  write_tables(file, t);
  write_line(kSaved, {layout::A(file), layout::I(static_cast<int32_t>(std::min<int64_t>(t.n, INT32_MAX))),
                      layout::I(static_cast<int32_t>(t.items.size())), layout::I(t.ncat)});
  ++saves_;
}

void Script::finish() {
  static const layout::Format kNote("(1H ,'NOTE: ',A)");
  if (any_command_ && saves_ == 0)
    write_line(kNote, {layout::A("NO SAVE COMMAND: NO RESULT FILE WRITTEN")});
  layout::flush_all();
}

void Script::input(std::string_view raw) {
  ++lines_;
  if (!raw.empty() && raw[0] == '*') return;
  // Only blanks (tabs outside quoted words among them) and carriage returns
  // may stand beyond the width: a word cut there could name another file.
  const std::string text = tabs_as_blanks(raw);
  if (text.size() > kScriptWidth && text.find_first_not_of(" \r", kScriptWidth) != std::string::npos)
    throw Error("SCRIPT LINE " + std::to_string(lines_) + " IS TOO LONG: TEXT BEYOND COLUMN " +
                std::to_string(kScriptWidth) + ". USE A SHORTER PATH OR A SYMBOLIC LINK.");
  line(std::string_view(text).substr(0, std::min(text.size(), kScriptWidth)));
}

void run_script(std::string_view text) {
  Script script;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    script.input(text.substr(pos, end - pos));
    pos = end + 1;
  }
  script.finish();
}

}  // namespace analysis

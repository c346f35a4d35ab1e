// The kinds of statistics-package files by name and FORMAT word, and the
// shortest decimal of a real: the parts of the reader (stat.h) that need no
// library, built with and without ReadStat.
#include <algorithm>
#include <cctype>
#include <iterator>
#include <charconv>

#include "readers/stat.h"

namespace readers {

namespace {

std::string upper(std::string_view w) {
  std::string u(w);
  // The cast to unsigned char matters: toupper is undefined for a negative char, which a byte of a
  // non-ASCII path can be.
  for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

}  // namespace

std::optional<StatKind> stat_kind_of_name(std::string_view path) {
  const size_t dot = path.rfind('.');
  // A dot followed by a slash belongs to a directory: "run.sav/scores" has its last dot before the
  // slash, so it has no extension.
  if (dot == std::string_view::npos || path.find('/', dot) != std::string_view::npos) return std::nullopt;
  const std::string ext = upper(path.substr(dot + 1));
  if (ext == "SAV" || ext == "ZSAV") return StatKind::Sav;
  if (ext == "POR") return StatKind::Por;
  if (ext == "DTA") return StatKind::Dta;
  if (ext == "SAS7BDAT") return StatKind::Sas7bdat;
  if (ext == "XPT") return StatKind::Xpt;
  return std::nullopt;
}

std::optional<StatKind> stat_kind_of_format(std::string_view format, std::string_view path) {
  const std::string f = upper(format);
  // SAV stands for both SPSS forms, so the path decides: "a.por" gives Por, while any other name,
  // even "a.dta", gives Sav.
  if (f == "SAV") return stat_kind_of_name(path) == StatKind::Por ? StatKind::Por : StatKind::Sav;
  if (f == "DTA") return StatKind::Dta;
  if (f == "SAS") return StatKind::Sas7bdat;
  if (f == "XPT") return StatKind::Xpt;
  return std::nullopt;
}

std::string stat_format_word(StatKind kind) {
  switch (kind) {
    case StatKind::Sav:
    case StatKind::Por: return "SAV";
    case StatKind::Dta: return "DTA";
    case StatKind::Sas7bdat: return "SAS";
    case StatKind::Xpt: return "XPT";
  }
  // Reached only if kind holds a value outside the enumerators, since the switch covers all of
  // them.
  return "SAV";
}

std::string stat_package(StatKind kind) {
  switch (kind) {
    case StatKind::Sav:
    case StatKind::Por: return "SPSS";
    case StatKind::Dta: return "STATA";
    case StatKind::Sas7bdat:
    case StatKind::Xpt: return "SAS";
  }
  return "SPSS";
}

bool is_date_format(std::string_view format) {
  const std::string f = upper(format);
  // rfind from position 0 tests the prefix alone; upper has already turned "%td" into "%TD".
  if (f.rfind("%T", 0) == 0 || f.rfind("%D", 0) == 0 || f.rfind("%-T", 0) == 0 || f.rfind("%-D", 0) == 0) return true;
  size_t n = 0;
  while (n < f.size() && std::isalpha(static_cast<unsigned char>(f[n]))) ++n;
  // The leading letters only, viewed inside f: "DATETIME20" gives n = 8 and "DATETIME". A format
  // starting with a digit or $ gives an empty name, which matches nothing below.
  const std::string_view name(f.data(), n);
  // The ISO 8601 families: E8601DA, B8601DT, IS8601DA, ...
  if (name == "E" || name == "B" || name == "IS") return f.compare(n, 4, "8601") == 0;
  // Entries must be upper case and letters only, because name is compared whole and stops at the
  // first non-letter.
  static const char* const kDates[] = {
      "DATE",     "ADATE",   "EDATE",   "JDATE",    "SDATE",   "QYR",     "MOYR",    "WKYR",     "DATETIME",
      "YMDHMS",   "TIME",    "DTIME",   "WKDAY",    "MONTH",   "MTIME",   "MMDDYY",  "DDMMYY",   "YYMMDD",
      "YYMMDDN",  "MMDDYYN", "DDMMYYN", "DATEAMPM", "DTDATE",  "TOD",     "HHMM",    "MMSS",     "WEEKDATE",
      "WORDDATE", "YYQ",     "YYMON",   "MONYY",    "JULIAN",  "NENGO",   "DAY",     "WEEKDAY",  "QTR",
      "YEAR",     "HOUR",    "DOWNAME", "MONNAME",  "DTMONYY", "DTYEAR"};
  return std::any_of(std::begin(kDates), std::end(kDates), [&](const char* d) { return name == d; });
}

// Keeps the order of variables, so a 0-based column index fits both lists.
std::vector<std::string> StatMeta::names() const {
  std::vector<std::string> n;
  n.reserve(variables.size());
  for (const StatVariable& v : variables) n.push_back(v.name);
  return n;
}

std::string shortest_decimal(float v) {
  char buf[48];
  // The float overload gives the shortest text that reads back as the same float: 0.1f becomes
  // "0.1". No terminating null is written, so r.ptr marks the end.
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

}  // namespace readers

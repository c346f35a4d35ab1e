// Statistics-package files for the tests (stat_maker.h).
#include "tests/stat/stat_maker.h"

#include <readstat.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace stat_test {

namespace {

// ReadStat hands every block of output to this callback, with ctx being the FILE* given to the
// begin call. A short write returns -1, which ReadStat treats as a write error, so check() throws
// in the caller.
ssize_t put(const void* data, size_t len, void* ctx) {
  return std::fwrite(data, 1, len, static_cast<FILE*>(ctx)) == len ? static_cast<ssize_t>(len) : -1;
}

// Turns a ReadStat status into an exception; `what` names the failing step, as in "begin: "
// followed by ReadStat's message.
void check(readstat_error_t e, const std::string& what) {
  if (e != READSTAT_OK) throw std::runtime_error(what + ": " + readstat_error_message(e));
}

}  // namespace

// Variables, label sets, weight and format version are all declared before the begin call, because
// the file's metadata is written from them. Each row needs a cell for each variable, in the order
// of vars, and a weight of 0 or more must be an index into vars.
void make_file(const std::string& path, readers::StatKind kind, const std::vector<Var>& vars,
               const std::vector<std::vector<Cell>>& rows, int weight) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) throw std::runtime_error("cannot write " + path);
  // Declared before the writer, so it is destroyed after it: the writer is freed first and the
  // file closed last, also when check() throws.
  std::unique_ptr<FILE, int (*)(FILE*)> closer(f, std::fclose);
  std::unique_ptr<readstat_writer_t, void (*)(readstat_writer_t*)> w(readstat_writer_init(), readstat_writer_free);
  readstat_set_data_writer(w.get(), put);
  std::vector<readstat_variable_t*> rv;
  for (size_t k = 0; k < vars.size(); ++k) {
    const Var& v = vars[k];
    // A text column is as wide as its longest cell in bytes, and at least 1 when all cells are
    // empty: "ab", "" and "abcde" give 5.
    size_t width = 1;
    if (v.text)
      for (const auto& r : rows) width = std::max(width, r[k].t.size());
    readstat_variable_t* x =
        readstat_add_variable(w.get(), v.name.c_str(), v.text ? READSTAT_TYPE_STRING : READSTAT_TYPE_DOUBLE,
                              v.text ? width : (kind == readers::StatKind::Xpt ? 8 : 0));
    if (!v.label.empty()) readstat_variable_set_label(x, v.label.c_str());
    if (!v.format.empty()) readstat_variable_set_format(x, v.format.c_str());
    if (v.level != Measure::Unknown)
      readstat_variable_set_measure(x, v.level == Measure::Nominal   ? READSTAT_MEASURE_NOMINAL
                                       : v.level == Measure::Ordinal ? READSTAT_MEASURE_ORDINAL
                                                                   : READSTAT_MEASURE_SCALE);
    // Equal bounds declare a single value, others a range: {9, 9} is the value 9, {97, 99} covers
    // 97 to 99.
    for (const auto& [lo, hi] : v.missing)
      check(lo == hi ? readstat_variable_add_missing_double_value(x, lo)
                     : readstat_variable_add_missing_double_range(x, lo, hi),
            "missing value of " + v.name);
    // Each labelled variable gets a set of its own, named by its index ("L0", "L3"), so names
    // never collide even when two variables carry the same labels.
    if (!v.labels.empty() || !v.tag_labels.empty() || !v.text_labels.empty()) {
      const std::string set = "L" + std::to_string(k);
      readstat_label_set_t* ls = readstat_add_label_set(w.get(), v.text ? READSTAT_TYPE_STRING : READSTAT_TYPE_DOUBLE,
                                                         set.c_str());
      for (const auto& [x2, l] : v.labels) readstat_label_double_value(ls, x2, l.c_str());
      for (const auto& [t, l] : v.tag_labels) readstat_label_tagged_value(ls, t, l.c_str());
      for (const auto& [t, l] : v.text_labels) readstat_label_string_value(ls, t.c_str(), l.c_str());
      readstat_variable_set_label_set(x, ls);
    }
    // Keeps rv[k] in step with vars[k]; the weight and the cells are looked up by that index.
    rv.push_back(x);
  }
  if (weight >= 0) check(readstat_writer_set_fweight_variable(w.get(), rv[static_cast<size_t>(weight)]), "weight");
  const long n = static_cast<long>(rows.size());
  switch (kind) {
    // The path must be longer than the 5-character suffix, which also keeps size() - 5 from
    // wrapping: "a.zsav" is compressed, a bare ".zsav" is not.
    case readers::StatKind::Sav:
      // A .zsav file is an SPSS file compressed with zlib.
      if (path.size() > 5 && path.substr(path.size() - 5) == ".zsav")
        check(readstat_writer_set_compression(w.get(), READSTAT_COMPRESS_BINARY), "compression");
      check(readstat_begin_writing_sav(w.get(), f, n), "begin");
      break;
    case readers::StatKind::Por: check(readstat_begin_writing_por(w.get(), f, n), "begin"); break;
    case readers::StatKind::Dta:
      readstat_writer_set_file_format_version(w.get(), 118);
      check(readstat_begin_writing_dta(w.get(), f, n), "begin");
      break;
    case readers::StatKind::Sas7bdat: check(readstat_begin_writing_sas7bdat(w.get(), f, n), "begin"); break;
    case readers::StatKind::Xpt:
      readstat_writer_set_file_format_version(w.get(), 8);
      check(readstat_begin_writing_xport(w.get(), f, n), "begin");
      break;
  }
  for (const auto& r : rows) {
    check(readstat_begin_row(w.get()), "row");
    for (size_t k = 0; k < vars.size(); ++k) {
      const Cell& c = r[k];
      // The kind decides which field of the cell is read; the others are ignored. A text is passed
      // as a C string and so ends at its first zero byte.
      switch (c.kind) {
        case Cell::Number: check(readstat_insert_double_value(w.get(), rv[k], c.x), "value"); break;
        case Cell::Text: check(readstat_insert_string_value(w.get(), rv[k], c.t.c_str()), "text"); break;
        case Cell::Missing: check(readstat_insert_missing_value(w.get(), rv[k]), "missing"); break;
        case Cell::Tagged: check(readstat_insert_tagged_missing_value(w.get(), rv[k], c.tag), "tagged"); break;
      }
    }
    check(readstat_end_row(w.get()), "end row");
  }
  // Completes the file's contents through put(), so it has to run while the file is still open.
  check(readstat_end_writing(w.get()), "end");
}

// A catalog has neither variables nor rows, so writing ends right after it begins; the label sets
// must be added before that.
void make_catalog(const std::string& path, const std::vector<LabelSet>& sets) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) throw std::runtime_error("cannot write " + path);
  std::unique_ptr<FILE, int (*)(FILE*)> closer(f, std::fclose);
  std::unique_ptr<readstat_writer_t, void (*)(readstat_writer_t*)> w(readstat_writer_init(), readstat_writer_free);
  readstat_set_data_writer(w.get(), put);
  for (const auto& [name, labels] : sets) {
    readstat_label_set_t* ls = readstat_add_label_set(w.get(), READSTAT_TYPE_DOUBLE, name.c_str());
    for (const auto& [x, l] : labels) readstat_label_double_value(ls, x, l.c_str());
  }
  check(readstat_begin_writing_sas7bcat(w.get(), f), "begin");
  check(readstat_end_writing(w.get()), "end");
}

}  // namespace stat_test

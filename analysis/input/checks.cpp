// The scale of numerical items, the room the report program needs for a
// result file, the notes on items, and the message for a record that a
// layout cannot read.
#include <algorithm>
#include <cctype>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>

#include "analysis/input/checks.h"
#include "layout/layout.h"
#include "store/store.h"

namespace analysis {

namespace {

std::string str(int64_t v) { return std::to_string(v); }

// A real in a message: "1.000E+40".
std::string real_text(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3E", v);
  return buf;
}

// The shortest text that reads back as the 32-bit value: "2.5".
std::string code_text(float v) {
  char buf[32];
  const auto res = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, res.ptr);
}

// Words of an array object of n elements (five header words).
int64_t array_words(int64_t n) { return 5 + n; }

}  // namespace

std::string bad_formatted_record(const std::string& file, const std::string& format, int32_t nitem,
                                 int64_t record) {
  const std::string plain = "BAD RECORD " + str(record) + " IN DATA FILE " + file;
  const auto layout = layout::Format::try_compile(format);
  if (!layout || nitem < 1 || record < 1) return plain;
  std::vector<float> values(static_cast<size_t>(nitem));
  const layout::Want want{.error = true, .end = true};
  const auto reads = [&](std::string_view text, int32_t count) {
    const layout::Dest dest = layout::RealsOut(reinterpret_cast<unsigned char*>(values.data()), count);
    return layout::read(text, *layout, std::span<const layout::Dest>(&dest, 1), want);
  };
  // The lines a record takes: the fewest empty lines the layout reads a
  // whole record from (an empty field reads as 0).
  int64_t span = 0;
  std::string empty;
  for (int64_t k = 1; k <= 64 && span == 0; ++k) {
    empty.push_back('\n');
    const layout::Status st = reads(empty, nitem);
    if (st == layout::Status::Ok) span = k;
    if (st == layout::Status::Error) break;
  }
  if (span == 0) return plain;
  std::ifstream in(file, std::ios::binary);
  std::string line, text;
  const int64_t first = (record - 1) * span + 1, last = record * span;
  for (int64_t l = 1; l <= last && std::getline(in, line); ++l)
    if (l >= first) text += line + "\n";
  if (text.empty()) return plain;
  std::string shown = text.substr(0, text.size() - 1);
  for (char& c : shown)
    if (c == '\n' || c == '\r') c = ' ';
  if (shown.size() > 60) shown = shown.substr(0, 60) + "...";
  const std::string lines = first == last ? "LINE " + str(first) : "LINES " + str(first) + " TO " + str(last);
  for (int32_t j = 1; j <= nitem; ++j)
    if (reads(text, j) != layout::Status::Ok)
      return plain + ": ITEM " + str(j) + " CANNOT BE READ WITH THE LAYOUT " + format + " FROM " + lines + " '" +
             shown + "': CORRECT THE VALUE OR THE FORMAT";
  return plain + ": " + lines + " '" + shown + "' CANNOT BE READ WITH THE LAYOUT " + format +
         ": CORRECT THE RECORD OR THE FORMAT";
}

void check_numeric_scale(int32_t item, double mean, double variance) {
  const std::string head = "NUMERICAL ITEM " + str(item) + " IS OUT OF SCALE: ITS ";
  const std::string down = "; RESCALE THE ITEM (DIVIDE ITS VALUES BY A POWER OF TEN) AND ANALYSE AGAIN";
  const std::string up = "; RESCALE THE ITEM (MULTIPLY ITS VALUES BY A POWER OF TEN) AND ANALYSE AGAIN";
  const auto stored = [](double v) { return static_cast<float>(v); };
  if (!std::isfinite(stored(mean)))
    throw Error(head + "MEAN " + real_text(mean) + " IS BEYOND THE LARGEST 32-BIT REAL " + real_text(FLT_MAX) + down);
  if (mean != 0 && !std::isnormal(stored(mean)))
    throw Error(head + "MEAN " + real_text(mean) + " IS BELOW THE SMALLEST FULL-PRECISION 32-BIT REAL " +
                real_text(FLT_MIN) + up);
  if (!std::isfinite(stored(variance)))
    throw Error(head + "VARIANCE " + real_text(variance) + " IS BEYOND THE LARGEST 32-BIT REAL " +
                real_text(FLT_MAX) + down);
  if (!std::isnormal(stored(variance)))
    throw Error(head + "VARIANCE " + real_text(variance) + " IS BELOW THE SMALLEST FULL-PRECISION 32-BIT REAL " +
                real_text(FLT_MIN) + up);
}

int64_t report_words_needed(int32_t n, int32_t nitem, int32_t nvar, int32_t ncat, int32_t nitmp, int32_t nr) {
  return report_words_needed(words_needed(nitem, nvar, ncat, nitmp, nr), n, nitem, nvar, ncat, nitmp, nr);
}

int64_t report_words_needed(int64_t results, int32_t n, int32_t nitem, int32_t nvar, int32_t ncat, int32_t nitmp,
                            int32_t nr) {
  const int64_t ni = nitem, nv = nvar, nc = ncat, np = nitmp, r = nr;
  // The report's run objects: PRCOL, AXIS (2), IRNG (4), OUTFMT (72
  // characters) and OUTFL (128 characters).
  const int64_t run = 5 + array_words(2) + array_words(4) + array_words(18) + array_words(32);
  // The components that stay: eigenvalues GVE, vectors GVX, item scores GVXW.
  const int64_t components = array_words(nv) + array_words(nv * r) + array_words(ni * r);
  // While the solver runs: the copy GVV of the correlations and its eight
  // work arrays (the seventh two longer), deleted again afterwards.
  const int64_t solver = array_words(nv * nv) + 7 * array_words(nv) + 2 + array_words(nv);
  // Made later and kept: the category configuration CATX, the score step's
  // IPRD and RSSX, and the sample scores SCOR.
  const int64_t later = array_words(nc * r) + array_words(ni) + array_words(np) + array_words(int64_t{n} * r);
  return run + results + components + std::max(solver, later);
}

std::string work_advice(int64_t words_needed) {
  // An object may end one word below the end of the work area.
  const int64_t size = words_needed + 1;
  if (size > store::kMaxWorkWords)
    return "NO WORK AREA IS THAT LARGE: ANALYSE FEWER SAMPLES OR A SMALLER DIMENSION";
  return "RUN TAVEX3 AND SCALEREP WITH --work " + str(size);
}

void check_report_room(int32_t n, int32_t nitem, int32_t nvar, int64_t ncat, int32_t nitmp, int32_t nr) {
  if (ncat > std::numeric_limits<int32_t>::max()) return;  // refused as too many categories already
  check_report_room_of(words_needed(nitem, nvar, static_cast<int32_t>(ncat), nitmp, nr), n, nitem, nvar,
                       static_cast<int32_t>(ncat), nitmp, nr);
}

void check_report_room_of(int64_t results, int32_t n, int32_t nitem, int32_t nvar, int32_t ncat, int32_t nitmp,
                          int32_t nr) {
  const int64_t need = report_words_needed(results, n, nitem, nvar, ncat, nitmp, nr);
  const int64_t room = work_capacity();
  if (need <= room - 1) return;
  throw Error("THE REPORT OF THE RESULT FILE NEEDS " + str(need) + " WORDS OF WORK AREA FOR " + str(n) +
              " SAMPLES, " + str(ncat) + " CATEGORIES AND DIMENSION " + str(nr) + ", THE WORK AREA HOLDS " +
              str(room - 1) + ": " + work_advice(need));
}

std::vector<std::string> far_value_notes(int32_t item, const std::vector<float>& x, const std::vector<float>& w,
                                         const std::vector<int32_t>& sample) {
  std::vector<std::string> notes;
  const size_t m = x.size();
  if (m < 3) return notes;
  const auto weight = [&](size_t i) { return w.empty() ? 1.0 : static_cast<double>(w[i]); };
  // The item's weighted mean and sum of squares about it, in two passes.
  double total = 0, sum = 0;
  for (size_t i = 0; i < m; ++i) {
    total += weight(i);
    sum += weight(i) * x[i];
  }
  const double mean = sum / total;
  double m2 = 0;
  for (size_t i = 0; i < m; ++i) m2 += weight(i) * (x[i] - mean) * (x[i] - mean);
  int64_t more = 0;
  for (size_t i = 0; i < m; ++i) {
    const double wi = weight(i), rest = total - wi;
    if (!(rest > 0)) continue;
    const double dev = x[i] - mean;
    // Leaving value i out: the others' mean and sum of squares follow from
    // the item's by the one-value update. Where value i holds most of the
    // sum of squares the update would cancel away the others' own spread,
    // so they are summed again without it (at most a few values an item).
    double mean_rest = mean - wi * dev / rest;
    double m2_rest = m2 - wi * dev * dev * total / rest;
    if (wi * dev * dev * total / rest > 0.5 * m2) {
      double s = 0;
      for (size_t k = 0; k < m; ++k)
        if (k != i) s += weight(k) * x[k];
      mean_rest = s / rest;
      m2_rest = 0;
      for (size_t k = 0; k < m; ++k)
        if (k != i) m2_rest += weight(k) * (x[k] - mean_rest) * (x[k] - mean_rest);
    }
    const double sd_rest = std::sqrt(std::max(0.0, m2_rest) / rest);
    const double far = std::fabs(x[i] - mean_rest);
    const bool noted = sd_rest > 0 ? far > 10 * sd_rest : far > 0;
    if (!noted) continue;
    if (notes.size() >= static_cast<size_t>(kFarNotes)) {
      ++more;
      continue;
    }
    std::string value = code_text(x[i]);
    for (char& c : value) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string head = "NUMERICAL ITEM " + str(item) + " HOLDS " + value + " IN SAMPLE " + str(sample[i]) + ", ";
    const std::string check = ": CHECK THE VALUE, OR DECLARE IT A MISSING CODE";
    if (sd_rest > 0)
      notes.push_back(head + real_text(far / sd_rest) + " STANDARD DEVIATIONS FROM THE MEAN " + real_text(mean_rest) +
                      " OF THE ITEM'S OTHER VALUES" + check);
    else
      notes.push_back(head + "WHILE EVERY OTHER VALUE OF THE ITEM IS " + real_text(mean_rest) + check);
  }
  if (more > 0)
    notes.push_back("NUMERICAL ITEM " + str(item) + " HOLDS " + str(more) + " MORE VALUE" + (more == 1 ? "" : "S") +
                    " AS FAR FROM ITS OTHER VALUES");
  return notes;
}

std::vector<std::string> item_notes(const Result& r) {
  std::vector<std::string> notes;
  for (int32_t j = 1; j <= r.nitem; ++j) {
    if (r.idvb[static_cast<size_t>(j - 1)] == static_cast<int32_t>(Level::Numeric)) continue;
    const int32_t first = j > 1 ? r.idi[static_cast<size_t>(j - 2)] : 0;
    const int32_t last = r.idi[static_cast<size_t>(j - 1)];
    const std::string declare =
        ": IF IT IS A MEASUREMENT, DECLARE IT WITH LEVEL " + str(j) + " " + str(j) + " NUMERIC";
    for (int32_t c = first; c < last; ++c) {
      const float v = r.val[static_cast<size_t>(c)];
      if (v != std::trunc(v)) {
        notes.push_back("ITEM " + str(j) + " IS CATEGORICAL BUT HAS CODES THAT ARE NOT WHOLE NUMBERS (" +
                        code_text(v) + ")" + declare);
        break;
      }
    }
    if (last - first > 50)
      notes.push_back("ITEM " + str(j) + " HAS " + str(last - first) + " CATEGORIES" + declare);
  }
  return notes;
}

}  // namespace analysis

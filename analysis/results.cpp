// The result objects of an analysis in the store, and the saved-object file
// made from them.
//
// Objects (types and sizes as the report program reads them):
//   VERSION, DATE, TITLE, INFILE, FORMAT   texts of 8, 8, 72, 128, 72
//   N NITEM NCAT KFUNC NR NVEC NN NDH NVAR NITMP NITMC   integer scalars
//   VDET                                   real scalar
//   IDVA IDVB IDI IDJ (NITEM), ITEM IDX2 (NCAT), IDXVL (NITMP)  integer arrays
//   V (NITEM x NVAR), RVFL PRD (NITEM), VAL C S TI T (NCAT), B (NCAT x NCAT),
//   RMX RSX (NITMP), E (NVAR), X (NVAR x NR), RDV (NVAR x NVAR)  real arrays
//   and those of the optional commands, of CSV data (csvdata.cpp) and of
//   spline levels (model/spline.cpp)
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "analysis/analysis.h"
#include "store/store.h"

namespace analysis {

namespace {

void text(std::string_view name, int32_t nchar, std::string_view value) {
  std::string field(value.substr(0, std::min<size_t>(value.size(), static_cast<size_t>(nchar))));
  field.resize(static_cast<size_t>((nchar - 1) / 4 + 1) * 4, ' ');
  store::mxalch(name, nchar, field);
  check_stored(name);
}

void integer(std::string_view name, int32_t value) {
  store::mxalis(name, value);
  check_stored(name);
}

// A real array of n elements whose element i (1-based) is value(i).
template <class F>
void reals(std::string_view name, int64_t n64, F value) {
  int32_t adr = 0;
  const auto n = static_cast<int32_t>(n64);
  store::mxalsa(name, n, adr);
  if (adr == 0) throw Error("CANNOT STORE OBJECT " + std::string(name) + " IN THE WORK AREA");
  const store::RealView view = store::real_view(adr, n);
  for (int32_t i = 1; i <= n; ++i) view.set(i, static_cast<float>(value(i)));
}

template <class T>
void reals(std::string_view name, const std::vector<T>& values) {
  reals(name, static_cast<int64_t>(values.size()),
        [&](int32_t i) { return values[static_cast<size_t>(i - 1)]; });
}

}  // namespace

void store_results(const Settings& s, const Result& r, std::string_view date) {
  const int64_t need = words_needed(r.nitem, r.nvar, r.ncat, r.nitmp, r.nr) + survey_words(s, r) + weight_words(s) +
                       supplementary_words(r) + bootstrap_words(r) + permutation_words(r) + csv_words(s) +
                       spline_words(s, r) + multiple_words(s);
  const int32_t capacity = work_capacity();
  if (need > int64_t{capacity} - 1)
    throw Error("TOO MANY CATEGORIES FOR THE WORK AREA: " + std::to_string(r.ncat) + " CATEGORIES NEED " +
                std::to_string(need) + " WORDS");
  store::mxtclr(capacity);
  text("VERSION", 8, "TAVEX3-2");
  text("DATE", 8, date);
  text("TITLE", 72, s.title);
  text("INFILE", 128, s.data_file);
  text("FORMAT", 72, s.format);
  integer("N", r.n);
  integer("NITEM", r.nitem);
  integer("NCAT", r.ncat);
  integer("KFUNC", static_cast<int32_t>(r.criterion));
  integer("NR", r.nr);
  integer("NVEC", r.nvec);
  integer("NN", r.nn);
  integer("NDH", r.ndh);
  integer("NVAR", r.nvar);
  integer("NITMP", r.nitmp);
  integer("NITMC", r.nitmc);
  store::mxalss("VDET", static_cast<float>(r.vdet));
  check_stored("VDET");

  store_ints("IDVA", r.idva);
  store_ints("IDVB", r.idvb);
  store_ints("IDI", r.idi);
  store_ints("IDJ", r.idj);
  store_ints("ITEM", r.cat_item);
  std::vector<int32_t> order(static_cast<size_t>(r.ncat));
  for (int32_t c = 0; c < r.ncat; ++c) order[static_cast<size_t>(c)] = c + 1;
  store_ints("IDX2", order);
  store_ints("IDXVL", r.idxvl);

  const int64_t ni = r.nitem, nv = r.nvar, nc = r.ncat;
  // V: leading dimension NITEM; rows and columns 1..NVAR hold the matrix.
  reals("V", ni * nv, [&](int32_t k) {
    const int64_t i = (k - 1) % ni, j = (k - 1) / ni;
    return i < nv ? r.v[static_cast<size_t>(j * nv + i)] : 0.0;
  });
  reals("RVFL", ni, [](int32_t) { return 1.0; });
  reals("PRD", ni, [](int32_t) { return 0.0; });
  reals("VAL", r.val);
  reals("C", r.freq);
  reals("S", r.s);
  reals("TI", r.ti);
  reals("T", r.t);
  reals("B", nc * nc, [&](int32_t k) { return r.burt[static_cast<size_t>(k - 1)]; });
  reals("RMX", r.rmx);
  reals("RSX", r.rsx);
  reals("E", r.e);
  reals("X", r.x);
  reals("RDV", r.rdv);
  store_survey(s, r);
  store_weight(s, r);
  store_supplementary(r);
  store_bootstrap(r);
  store_permutation(r);
  store_csv(s);
  store_splines(s, r);
  store_multiple(s);
}

int32_t save_file(const std::string& path) {
  if (path.empty()) throw Error("SAVE NEEDS A FILE NAME");
  std::vector<unsigned char> image;
  store::mxsave(image);
  // Records are framed by their length; every object is three records.
  int64_t records = 0;
  for (size_t pos = 0; pos + 4 <= image.size(); ++records) {
    uint32_t len = 0;
    std::memcpy(&len, image.data() + pos, 4);
    pos += 8 + static_cast<size_t>(len);
  }
  // A name that is a link or no plain file (a device, a pipe) is written
  // where it points: putting a new file in its place would replace the
  // link or the device itself.
  std::error_code ec;
  const auto link = std::filesystem::symlink_status(path, ec);
  const bool in_place = std::filesystem::exists(link) && !std::filesystem::is_regular_file(link);
  const std::string tmp = in_place ? path : path + ".tmp" + std::to_string(static_cast<long>(::getpid()));
  std::FILE* f = std::fopen(tmp.c_str(), "wb");
  if (f == nullptr) throw Error("CANNOT WRITE RESULT FILE " + path + ": " + std::strerror(errno));
  int err = 0;
  const bool written = std::fwrite(image.data(), 1, image.size(), f) == image.size();
  if (!written) err = errno;
  const bool flushed = std::fflush(f) == 0;
  if (!flushed && err == 0) err = errno;
  const bool closed = std::fclose(f) == 0;
  if (!closed && err == 0) err = errno;
  if (!written || !flushed || !closed) {
    if (!in_place) std::filesystem::remove(tmp, ec);
    throw Error("CANNOT WRITE RESULT FILE " + path + (err != 0 ? ": " + std::string(std::strerror(err)) : ""));
  }
  if (in_place) return static_cast<int32_t>(records / 3);
  std::filesystem::rename(tmp, path, ec);
  if (ec) {
    std::error_code ignored;
    std::filesystem::remove(tmp, ignored);
    throw Error("CANNOT WRITE RESULT FILE " + path + ": " + ec.message());
  }
  return static_cast<int32_t>(records / 3);
}

std::string today() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%d/%m/%y", &tm);
  return std::string(buf, 8);
}

}  // namespace analysis

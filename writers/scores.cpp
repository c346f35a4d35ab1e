// Sample scores and the output-file writer.
//
// dssscr reads the raw data file one record per sample (list-directed when
// the raw data layout is "*", otherwise with that layout), finds the category
// of every categorical item's value, standardises every numerical item's
// value, and sums the weighted contributions of the items into one score per
// principal dimension. Header lines named by the result file are skipped
// first, and a PASSIVE missing code of an item adds nothing. dssetx makes the item weights from the variables'
// component vectors and the reversal flags; dsdout writes a matrix as rows in
// the user's layout.
#include <array>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

#include "writers/writers.h"

namespace writers {
namespace {

// The raw data layout selects list-directed reading when it is "*" followed
// by nothing but blanks.
bool is_list_directed(std::string_view text) {
  if (text.empty() || text[0] != '*') return false;
  return text.find_first_not_of(' ', 1) == std::string_view::npos;
}

// Whether value is a PASSIVE missing code of item j.
bool passive_missing(const RawCodes& codes, int32_t j, float value) {
  if (codes.mist.size() < j || codes.mist.get(j) != 1) return false;
  const int32_t from = j == 1 ? 1 : codes.misk.get(j - 1) + 1;
  for (int32_t k = from; k <= codes.misk.get(j); ++k)
    if (codes.misc.get(k) == value) return true;
  return false;
}

// Index of the first category of item j: 1 for the first item, else one
// past the last category of the item before.
int64_t first_category(IntView last, int32_t j) {
  return j == 1 ? 1 : static_cast<int64_t>(last.get(j - 1)) + 1;
}

}  // namespace

// Precondition: lev, last, numx, x and cat hold nitem values, w nitem x ndim
// (leading dimension nitem), mean, vr and sd nnum, sc n x ndim (leading
// dimension n); the category ranges index val and s, numx indexes mean and sd.
void dssscr(int32_t rawunit, int32_t msgunit, const layout::UserFormat& layout, int32_t n, int32_t nitem,
            int32_t /*ncat*/, int32_t nnum, int32_t ndim, IntView lev, IntView last, IntView numx, RealView val,
            RealView s, RealView w, RealView x, IntView cat, RealView mean, RealView vr, RealView sd,
            RealView sc, const RawCodes& codes) {
  layout::rewind(rawunit);
  for (int32_t m = 1; m <= nnum; ++m) sd.set(m, std::sqrt(vr.get(m)));
  // The header lines before the first record.
  static const layout::Format kHeaderLine("(A1)");
  for (int32_t h = 1; h <= codes.nhead; ++h) {
    std::array<char, 1> field{};
    const layout::Dest line[] = {layout::AOut(field)};
    if (layout::read(rawunit, kHeaderLine, line, layout::Want{.error = true, .end = false}) != layout::Status::Ok) {
      layout::write_list(msgunit, {layout::A("DSSSCR: READ ERROR SAMPLE="), layout::I(1)});
      layout::rewind(rawunit);
      return;
    }
  }

  const bool list_directed = is_list_directed(layout.text());
  const RealView sample = x.sub(1, nitem);
  const layout::Dest dest[] = {layout::RealsOut(sample.mutable_bytes(), sample.size())};
  constexpr layout::Want kWant{.error = true, .end = false};

  for (int32_t t = 1; t <= n; ++t) {
    const layout::Status status = list_directed ? layout::read_list(rawunit, dest, kWant)
                                                : layout::read(rawunit, layout, dest, kWant);
    if (status != layout::Status::Ok) {
      layout::write_list(msgunit, {layout::A("DSSSCR: READ ERROR SAMPLE="), layout::I(t)});
      layout::rewind(rawunit);
      return;
    }

    // The category of every categorical item; the last matching one wins.
    for (int32_t j = 1; j <= nitem; ++j) {
      if (lev.get(j) > 1 || codes.skipped(j)) continue;
      const float value = x.get(j);
      if (passive_missing(codes, j, value)) {
        cat.set(j, 0);  // in no category: adds nothing
        continue;
      }
      int32_t found = 0;
      for (int64_t c = first_category(last, j), kb = last.get(j); c <= kb; ++c) {
        if (val.get(static_cast<int32_t>(c)) == value) found = static_cast<int32_t>(c);
      }
      cat.set(j, found);
      if (found == 0) {
        layout::write_list(msgunit, {layout::A("DSSSCR: CATEGORY DEFINITION ERROR SAMPLE="), layout::I(t),
                                     layout::A(" ITEM="), layout::I(j), layout::A(" VALUE="), layout::R(value)});
        return;
      }
    }

    // Terms and sums in double, the score rounded once to a 32-bit real. A
    // numerical item of variance 0 is constant and carries no information:
    // it adds nothing (its standard deviation would divide by zero).
    for (int32_t d = 1; d <= ndim; ++d) {
      double sum = 0.0;
      for (int32_t j = 1; j <= nitem; ++j) {
        if (codes.skipped(j)) continue;  // a case weight or a supplementary item: weight 0
        const double weight = w.at(j, d, nitem);
        if (lev.get(j) <= 1) {
          if (cat.get(j) == 0) continue;  // a PASSIVE missing code
          sum += weight * static_cast<double>(s.get(cat.get(j)));
        } else {
          const int32_t k = numx.get(j);
          if (vr.get(k) == 0.0f || passive_missing(codes, j, x.get(j))) continue;
          sum += (static_cast<double>(x.get(j)) - static_cast<double>(mean.get(k))) * weight /
                 static_cast<double>(sd.get(k));
        }
      }
      sc.put(t, d, n, static_cast<float>(sum));
    }
  }
  layout::rewind(rawunit);
}

// Precondition: var and rev hold nitem values, g nvar x ndim (leading
// dimension nvar), w nitem x ndim (leading dimension nitem).
void dssetx(int32_t nvar, int32_t ndim, int32_t nitem, IntView var, RealView g, RealView w, RealView rev) {
  for (int32_t v = 1; v <= nvar; ++v) {
    int32_t count = 0;
    for (int32_t i = 1; i <= nitem; ++i) {
      if (var.get(i) == v) ++count;
    }
    if (count == 0) continue;
    const float r = std::sqrt(static_cast<float>(count));
    for (int32_t i = 1; i <= nitem; ++i) {
      if (var.get(i) != v) continue;
      const double flag = rev.get(i);
      for (int32_t d = 1; d <= ndim; ++d) {
        const double weight = static_cast<double>(g.at(v, d, nvar)) * flag / static_cast<double>(r);
        w.put(i, d, nitem, static_cast<float>(weight));
      }
    }
  }
}

// Precondition: a holds the elements the option writes (rows 1..nrow, columns
// 1..ncol or 1..i) with leading dimension ld.
void dsdout(int32_t msgunit, int32_t unit, const layout::UserFormat& layout, int32_t ld, int32_t nrow,
            int32_t ncol, RealView a, int32_t option) {
  if (option != 1 && option != 2) {
    layout::write_list(msgunit, {layout::A("DSDOUT: OPTION ERROR. WRITE NOTHING.")});
    return;
  }
  std::vector<layout::Arg> args;
  for (int32_t i = 1; i <= nrow; ++i) {
    const int32_t cols = option == 1 ? ncol : i;
    args.clear();
    for (int32_t j = 1; j <= cols; ++j) args.push_back(cells::real_cell(a, a.index(i, j, ld)));
    layout::write(unit, layout, std::span<const layout::Arg>(args));
  }
}

}  // namespace writers

// Category listings and displays: the category configuration (every
// category's coordinates on the principal dimensions) and the estimated
// category scores, each as a listing for reading and as plain rows for an
// output file. Categories appear in the listing order of the index vector:
// the k-th line shows category order(k).
#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "writers/writers.h"

namespace writers {
namespace {

// The numbers 1..n, for the dimension headings.
std::vector<int32_t> one_to(int32_t n) {
  std::vector<int32_t> v(static_cast<size_t>(std::max(0, n)));
  for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<int32_t>(i + 1);
  return v;
}

layout::Arg int_values(const std::vector<int32_t>& v) {
  return layout::Ints(reinterpret_cast<const unsigned char*>(v.data()), static_cast<int32_t>(v.size()));
}

// One row of the configuration: position k, item and value of category
// order(k), then x(k, 1..ndim), all in place.
void config_row(std::vector<layout::Arg>& args, const int32_t& k, int32_t ncat, int32_t ndim, IntView itm,
                RealView val, RealView x, IntView order) {
  const int32_t c = order.get(k);
  args.clear();
  args.push_back(layout::I(k));
  args.push_back(cells::int_cell(itm, c));
  args.push_back(cells::real_cell(val, c));
  for (int32_t j = 1; j <= ndim; ++j) args.push_back(cells::real_cell(x, x.index(k, j, ncat)));
}

}  // namespace

// Precondition: g holds nitem x ndim values (leading dimension nitem), x
// ncat x ndim (leading dimension ncat); order(i) indexes itm and s, and
// itm(order(i)) indexes the rows of g.
void dsmkct(int32_t nitem, int32_t ndim, RealView g, int32_t ncat, IntView itm, RealView s, RealView x,
            IntView order) {
  for (int32_t i = 1; i <= ncat; ++i) {
    const int32_t c = order.get(i);
    const float score = s.get(c);
    const int32_t item = itm.get(c);
    if (item < 1 || item > nitem) {
      store::view_index_error(item, nitem);  // a row outside the item coordinates
    }
    for (int32_t j = 1; j <= ndim; ++j) {
      const float product = score * g.at(item, j, nitem);
      x.put(i, j, ncat, product);
    }
  }
}

void dslcat(int32_t unit, int32_t ncat, int32_t ndim, IntView itm, RealView val, RealView x, IntView order,
            std::string_view title) {
  static const layout::Format kTitle("(1H ,A72)");
  static const layout::Format kHeading("(1H ,' NO. ITEM     VALUE  ',(8(:,'     DIM',I4)))");
  static const layout::Format kRow("(1H ,I4,I5,G12.3,(8F12.5))");
  const auto separator = [unit] { layout::write_list(unit, {layout::A(" ")}); };

  separator();
  layout::write(unit, kTitle, {layout::A(title)});
  const std::vector<int32_t> dims = one_to(ndim);
  layout::write(unit, kHeading, {int_values(dims)});
  separator();

  std::vector<layout::Arg> args;
  args.reserve(static_cast<size_t>(3 + std::clamp(ndim, 0, x.size())));
  for (int32_t k = 1; k <= ncat; ++k) {
    config_row(args, k, ncat, ndim, itm, val, x, order);
    layout::write(unit, kRow, std::span<const layout::Arg>(args));
    if (k % 5 == 0) separator();
  }
}

void dsdcat(int32_t unit, int32_t ncat, int32_t ndim, IntView itm, RealView val, RealView x, IntView order) {
  static const layout::Format kHeading("('  no  item   value',(8(:,'       V',I2.2,'  ')))");
  static const layout::Format kRow("(I5,I5,F8.3,(8F12.5))");

  const std::vector<int32_t> dims = one_to(ndim);
  layout::write(unit, kHeading, {int_values(dims)});

  std::vector<layout::Arg> args;
  args.reserve(static_cast<size_t>(3 + std::clamp(ndim, 0, x.size())));
  for (int32_t k = 1; k <= ncat; ++k) {
    config_row(args, k, ncat, ndim, itm, val, x, order);
    layout::write(unit, kRow, std::span<const layout::Arg>(args));
  }
}

void dslsca(int32_t unit, int32_t ncat, IntView itm, RealView val, RealView /*ti*/, RealView s, IntView order) {
  static const layout::Format kBlank("(1H )");
  static const layout::Format kTitle("(1H ,'== ESTIMATED SCORES FOR CATEGORIES ==')");
  static const layout::Format kNo("(1H ,'NO.      ',12I10)");
  static const layout::Format kItem("(1H ,'ITEM     ',12I10)");
  static const layout::Format kValue("(1H ,'VALUE    ',12F10.3)");
  static const layout::Format kScore("(1H ,'SCORE    ',12F10.3)");
  constexpr int kFields = 12;

  const int32_t per = cells::per_block(cells::prcol(), 10, 10, kFields);
  layout::write(unit, kBlank, {});
  layout::write(unit, kTitle, {});

  std::array<int32_t, kFields> positions{};
  std::array<int32_t, kFields> listed{};
  std::array<layout::Arg, kFields> args{};
  const int64_t blocks = (static_cast<int64_t>(ncat) - 1) / per + 1;
  for (int64_t b = 1; b <= blocks; ++b) {
    const int64_t first = (b - 1) * per + 1;
    const int32_t n = static_cast<int32_t>(std::max<int64_t>(0, std::min<int64_t>(b * per, ncat) - first + 1));
    for (int32_t e = 0; e < n; ++e) {
      positions[e] = static_cast<int32_t>(first + e);
      listed[e] = order.get(positions[e]);
    }
    const std::span<const layout::Arg> values(args.data(), static_cast<size_t>(n));
    layout::write(unit, kBlank, {});
    layout::write(unit, kNo, {layout::Ints(reinterpret_cast<const unsigned char*>(positions.data()), n)});
    for (int32_t e = 0; e < n; ++e) args[e] = cells::int_cell(itm, listed[e]);
    layout::write(unit, kItem, values);
    for (int32_t e = 0; e < n; ++e) args[e] = cells::real_cell(val, listed[e]);
    layout::write(unit, kValue, values);
    for (int32_t e = 0; e < n; ++e) args[e] = cells::real_cell(s, listed[e]);
    layout::write(unit, kScore, values);
  }
  layout::write(unit, kBlank, {});
}

void dsdsca(int32_t unit, int32_t ncat, IntView itm, RealView val, RealView /*ti*/, RealView s, IntView order) {
  static const layout::Format kHeading("('        item    value         scale  ')");
  static const layout::Format kRow("(I12,G12.3,F12.5)");

  layout::write(unit, kHeading, {});
  for (int32_t k = 1; k <= ncat; ++k) {
    const int32_t c = order.get(k);
    layout::write(unit, kRow, {cells::int_cell(itm, c), cells::real_cell(val, c), cells::real_cell(s, c)});
  }
}

}  // namespace writers

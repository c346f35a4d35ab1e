// The paged table writer and the table of cross-category frequencies.
//
// A table is cut into blocks of at most 50 rows by as many columns as the
// print width PRCOL allows; the blocks run down all rows of one column block
// before the next column block, and every block is a page of its own: page
// header, column heading, a blank line, then the rows with a blank line after
// every fifth row number.
#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "writers/writers.h"

namespace writers {
namespace {

constexpr int64_t kRowsPerPage = 50;
constexpr int kMaxFields = 20;  // fields of the widest row layout

struct TypeLayout {
  const layout::Format* heading;
  const layout::Format* row;  // nullptr: no row lines
  int32_t divisor;            // print columns per cell when cutting blocks
  int32_t fields;             // fields of the row (or heading) layout
  bool integers;              // values truncated toward zero to integers
};

TypeLayout type_layout(int32_t type) {
  static const layout::Format kHead1("(1H ,/,1H ,10X,20(:,'(',I4,')'))");
  static const layout::Format kHead2("(1H ,/,1H ,10X,15(:,' (',I4,' )'))");
  static const layout::Format kHead3("(1H ,/,1H ,10X,10(:,' (  ',I4,'   )'))");
  static const layout::Format kRow1("(1H ,'( ',I5,'  )',20F6.1)");
  static const layout::Format kRow2("(1H ,'( ',I5,'  )',15F8.2)");
  static const layout::Format kRow3("(1H ,'( ',I5,'  )',10F12.5)");
  static const layout::Format kRow4("(1H ,'( ',I5,'  )',10F12.2)");
  static const layout::Format kRow5("(1H ,'( ',I5,'  )',10G12.4)");
  static const layout::Format kRow6("(1H ,'( ',I5,'  )',20I6)");
  switch (type) {
    case 1: return {&kHead1, &kRow1, 6, 20, false};
    case 2: return {&kHead2, &kRow2, 8, 15, false};
    case 3: return {&kHead3, &kRow3, 10, 10, false};
    case 4: return {&kHead3, &kRow4, 10, 10, false};
    case 5: return {&kHead3, &kRow5, 10, 10, false};
    case 6: return {&kHead1, &kRow6, 6, 20, true};
    default: return {&kHead1, nullptr, 10, 20, false};
  }
}

}  // namespace

// Precondition: a holds a(i, j) for i <= nrow, j <= ncol with leading
// dimension ld (the view throws otherwise).
void wrtabx(int32_t unit, int32_t ld, int32_t nrow, int32_t ncol, RealView a, std::string_view title,
            int32_t type) {
  static const layout::Format kPage("(1H ,/,1H ,'  PAGE',I5,2X,A72)");
  static const layout::Format kBlank("(1H )");

  const TypeLayout t = type_layout(type);
  const int32_t per = cells::per_block(cells::prcol(), 11, t.divisor, t.fields);

  std::array<int32_t, kMaxFields> numbers{};
  std::array<layout::Arg, 1 + kMaxFields> args{};

  int32_t page = 0;
  int64_t r1 = 1, r2 = kRowsPerPage, c1 = 1, c2 = per;
  for (;;) {
    ++page;
    r2 = std::min<int64_t>(r2, nrow);
    c2 = std::min<int64_t>(c2, ncol);
    const int32_t ncells = static_cast<int32_t>(std::max<int64_t>(0, c2 - c1 + 1));

    layout::write(unit, kPage, {layout::I(page), layout::A(title)});
    for (int32_t k = 0; k < ncells; ++k) numbers[k] = static_cast<int32_t>(c1 + k);
    layout::write(unit, *t.heading, {layout::Ints(reinterpret_cast<const unsigned char*>(numbers.data()), ncells)});
    layout::write(unit, kBlank, {});

    for (int64_t i = r1; i <= r2; ++i) {
      if (t.row != nullptr) {
        const int32_t label = static_cast<int32_t>(i);
        args[0] = layout::I(label);
        for (int32_t k = 0; k < ncells; ++k) {
          const int32_t row = static_cast<int32_t>(i), col = static_cast<int32_t>(c1 + k);
          if (t.integers) {
            numbers[k] = cells::trunc_int(a.at(row, col, ld));
            args[1 + k] = layout::I(numbers[k]);
          } else {
            args[1 + k] = cells::real_cell(a, a.index(row, col, ld));
          }
        }
        layout::write(unit, *t.row, std::span<const layout::Arg>(args.data(), 1 + ncells));
      }
      if (i % 5 == 0) layout::write(unit, kBlank, {});
    }

    if (r2 >= nrow) {
      if (c2 >= ncol) return;
      const int64_t width = c2 - c1 + 1;
      c1 = c2 + 1;
      c2 = c2 + width;
      r1 = 1;
      r2 = kRowsPerPage;
    } else {
      const int64_t height = r2 - r1 + 1;
      r1 = r2 + 1;
      r2 = r2 + height;
    }
  }
}

// Precondition: d holds n values and b n x n values with leading dimension n.
void dslpcr(int32_t unit, int32_t n, RealView d, RealView b) {
  std::string title(72, ' ');
  constexpr std::string_view kTitle = "FREQUENCIES OF THE CROSS CATEGORIES";
  title.replace(0, kTitle.size(), kTitle);

  for (int32_t i = 1; i <= n; ++i) b.put(i, i, n, d.get(i));
  // The lower triangle receives the upper one word for word.
  const store::IntView words(b.words(), b.size());
  for (int32_t j = 2; j <= n; ++j) {
    for (int32_t k = 1; k <= j - 1; ++k) words.put(j, k, n, words.at(k, j, n));
  }
  wrtabx(unit, n, n, n, b, title, 6);
}

}  // namespace writers

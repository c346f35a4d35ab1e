// The overview of the analysed input data: the items with their measurement
// level and reversal, the categories of the categorical items, and the
// numerical items with mean, variance and standard deviation, each table cut
// into blocks that fit the print width.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <span>
#include <string_view>

#include "writers/writers.h"

namespace writers {
namespace {

constexpr int kFields = 10;  // fields of every line layout of the overview

// Level names by level code 0..3, reversal names by flag -1..1; any other
// code or flag shows as eight blanks.
constexpr std::array<std::string_view, 4> kLevelNames = {" NOMINAL", " ORDINAL", " NUMERIC", "  UNDEFI"};
constexpr std::array<std::string_view, 3> kReversalNames = {" REVERSE", " UNKNOWN", "  NORMAL"};
constexpr std::string_view kNoName = "        ";

std::string_view level_name(int32_t code) {
  return code >= 0 && code <= 3 ? kLevelNames[static_cast<size_t>(code)] : kNoName;
}
std::string_view reversal_name(float flag) {
  const int32_t t = cells::trunc_int(flag);
  return t >= -1 && t <= 1 ? kReversalNames[static_cast<size_t>(t + 1)] : kNoName;
}

// Blocks of per entries over 1..count: (count - 1) / per + 1 of them, so a
// count of 0 (or less) still gives one empty block.
struct Block {
  int64_t first, last;
};
int64_t block_count(int32_t count, int32_t per) { return (static_cast<int64_t>(count) - 1) / per + 1; }
Block block(int64_t b, int32_t count, int32_t per) {
  return {(b - 1) * per + 1, std::min<int64_t>(b * per, count)};
}

void section_heading(int32_t unit, std::string_view text) {
  static const layout::Format kBlank("(1H )");
  layout::write(unit, kBlank, {});
  layout::write_list(unit, {layout::A(text)});
  layout::write(unit, kBlank, {});
}

}  // namespace

// Precondition: lev and rev hold nitem values; itm, val, freq and order ncat;
// mean, var and numid nnum; order(k) indexes itm, val and freq.
void dslp21(int32_t unit, int32_t nitem, int32_t ncat, IntView /*a4*/, IntView /*a5*/, IntView lev,
            IntView itm, RealView val, RealView freq, int32_t nnum, IntView /*a11*/, RealView mean,
            RealView var, IntView numid, RealView rev, IntView order) {
  static const layout::Format kBlank("(1H )");
  static const layout::Format kItemNo("(1H ,'ITEM      ',10I8)");
  static const layout::Format kLevel("(1H ,'LEVEL     ',10A8)");
  static const layout::Format kReverse("(1H ,'REVERSE   ',10A8)");
  static const layout::Format kCatNo("(1H ,'NO.       ',10I10)");
  static const layout::Format kCatItem("(1H ,'ITEM      ',10I10)");
  static const layout::Format kCatValue("(1H ,'VALUE     ',10F10.4)");
  static const layout::Format kCatFreq("(1H ,'FREQENCY  ',10I10)");
  static const layout::Format kNumItem("(1H ,'ITEM      ',10I10)");
  static const layout::Format kNumMean("(1H ,'MEAN      ',10F10.4)");
  static const layout::Format kNumVar("(1H ,'VARIANCE  ',10F10.4)");
  static const layout::Format kNumSd("(1H ,'S.D.      ',10F10.4)");

  const int32_t width = cells::prcol();
  std::array<int32_t, kFields> ints{};
  std::array<float, kFields> reals{};
  std::array<layout::Arg, kFields> args{};
  const auto int_run = [&](int32_t n) { return layout::Ints(reinterpret_cast<const unsigned char*>(ints.data()), n); };

  // Items.
  section_heading(unit, "=== OVERVIEW OF INPUT DATA ===");
  const int32_t per_item = cells::per_block(width, 11, 8, kFields);
  for (int64_t b = 1, nb = block_count(nitem, per_item); b <= nb; ++b) {
    const Block k = block(b, nitem, per_item);
    const int32_t n = static_cast<int32_t>(std::max<int64_t>(0, k.last - k.first + 1));
    layout::write(unit, kBlank, {});
    for (int32_t e = 0; e < n; ++e) ints[e] = static_cast<int32_t>(k.first + e);
    layout::write(unit, kItemNo, {int_run(n)});
    for (int32_t e = 0; e < n; ++e) args[e] = layout::A(level_name(lev.get(static_cast<int32_t>(k.first + e))));
    layout::write(unit, kLevel, std::span<const layout::Arg>(args.data(), n));
    for (int32_t e = 0; e < n; ++e) args[e] = layout::A(reversal_name(rev.get(static_cast<int32_t>(k.first + e))));
    layout::write(unit, kReverse, std::span<const layout::Arg>(args.data(), n));
  }

  // Categories, in listing order.
  section_heading(unit, "=== SUMMARY OF CATEGORICAL ITEMS ===");
  const int32_t per = cells::per_block(width, 11, 10, kFields);
  for (int64_t b = 1, nb = block_count(ncat, per); b <= nb; ++b) {
    const Block k = block(b, ncat, per);
    const int32_t n = static_cast<int32_t>(std::max<int64_t>(0, k.last - k.first + 1));
    std::array<int32_t, kFields> listed{};
    for (int32_t e = 0; e < n; ++e) listed[e] = order.get(static_cast<int32_t>(k.first + e));
    layout::write(unit, kBlank, {});
    for (int32_t e = 0; e < n; ++e) ints[e] = static_cast<int32_t>(k.first + e);
    layout::write(unit, kCatNo, {int_run(n)});
    for (int32_t e = 0; e < n; ++e) args[e] = cells::int_cell(itm, listed[e]);
    layout::write(unit, kCatItem, std::span<const layout::Arg>(args.data(), n));
    for (int32_t e = 0; e < n; ++e) args[e] = cells::real_cell(val, listed[e]);
    layout::write(unit, kCatValue, std::span<const layout::Arg>(args.data(), n));
    for (int32_t e = 0; e < n; ++e) ints[e] = cells::trunc_int(freq.get(listed[e]));
    layout::write(unit, kCatFreq, {int_run(n)});
  }

  // Numerical items.
  section_heading(unit, "=== SUMMARY OF NUMERICAL ITEMS ===");
  for (int64_t b = 1, nb = block_count(nnum, per); b <= nb; ++b) {
    const Block k = block(b, nnum, per);
    const int32_t n = static_cast<int32_t>(std::max<int64_t>(0, k.last - k.first + 1));
    layout::write(unit, kBlank, {});
    layout::write(unit, kNumItem, {cells::int_run(numid, k.first, n)});
    layout::write(unit, kNumMean, {cells::real_run(mean, k.first, n)});
    layout::write(unit, kNumVar, {cells::real_run(var, k.first, n)});
    for (int32_t e = 0; e < n; ++e) reals[e] = std::sqrt(var.get(static_cast<int32_t>(k.first + e)));
    layout::write(unit, kNumSd, {layout::Reals(reinterpret_cast<const unsigned char*>(reals.data()), n)});
  }

  layout::write(unit, kBlank, {});
}

}  // namespace writers

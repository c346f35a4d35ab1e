// The supplementary items in one table: a line per item (number, name,
// level, number of categories), its correlations with the variables, its
// loadings on the components, and a line per category (value, weighted
// frequency, quantification and, where it has one, label).
#include <cstdint>
#include <string>
#include <string_view>

#include "writers/writers.h"

namespace writers {
namespace {

constexpr size_t kNameChars = 16;
constexpr size_t kLabelChars = 24;

std::string_view sup_level_name(int32_t level) {
  if (level == 0) return "NOMINAL ";
  if (level == 1) return "ORDINAL ";
  if (level == 2) return "NUMERIC ";
  return "UNKNOWN ";
}

}  // namespace

// Precondition: item, lev and cum hold nsup values, cum non-decreasing from
// 0 and indexing val, freq and s; corr holds nsup x nvar values and load
// nsup x nr (leading dimension nsup), in the orientation of the components
// shown (`oriented` false when none are computed yet); names holds 16
// characters for each item number of `item`, or none; labels 24 characters
// for each category of val, or none.
void dslsup(int32_t unit, int32_t nsup, int32_t nvar, int32_t nr, bool oriented, std::string_view names,
            std::string_view labels, IntView item, IntView lev, IntView cum, RealView val, RealView freq, RealView s,
            RealView corr, RealView load) {
  static const layout::Format kTitle("(1H ,'SUPPLEMENTARY ITEMS: QUANTIFICATIONS, CORRELATIONS AND LOADINGS')");
  static const layout::Format kItem("(1H ,'ITEM',I6,2X,A16,2X,A8,'CATEGORIES',I6)");
  static const layout::Format kCorr("(1H ,2X,'CORRELATIONS WITH THE VARIABLES')");
  static const layout::Format kLoad("(1H ,2X,'LOADINGS ON THE COMPONENTS')");
  static const layout::Format kRow("(1H ,2X,8F9.5,:,/,(1H ,2X,8F9.5))");
  static const layout::Format kCatHead("(1H ,2X,'         VALUE     FREQUENCY  QUANTIFICATION')");
  static const layout::Format kCat("(1H ,2X,G14.6,G14.6,F16.5,:,2X,A)");
  static const layout::Format kUnturned(
      "(1H ,'NOTE: LOADINGS IN THE SIGNS OF THE ANALYSIS; AFTER PCADIM THEY TAKE ITS SIGNS')");
  const auto separator = [unit] { layout::write_list(unit, {layout::A(" ")}); };
  std::vector<float> row;
  const auto write_row = [&](RealView m, int32_t i, int32_t ncol) {
    row.clear();
    for (int32_t k = 1; k <= ncol; ++k) row.push_back(m.at(i, k, nsup));
    layout::write(unit, kRow, {layout::Reals(reinterpret_cast<const unsigned char*>(row.data()), ncol)});
  };

  separator();
  layout::write(unit, kTitle, {});
  if (!oriented && nr >= 1) layout::write(unit, kUnturned, {});
  for (int32_t i = 1; i <= nsup; ++i) {
    separator();
    const int32_t j = item.get(i);
    std::string name = names.empty() ? "ITEM" + std::to_string(j)
                                     : std::string(names.substr(static_cast<size_t>(j - 1) * kNameChars, kNameChars));
    name.resize(kNameChars, ' ');
    const int32_t first = i == 1 ? 1 : cum.get(i - 1) + 1, last = cum.get(i);
    const int32_t ncat = last - first + 1;
    layout::write(unit, kItem, {layout::I(j), layout::A(name), layout::A(sup_level_name(lev.get(i))), layout::I(ncat)});
    layout::write(unit, kCorr, {});
    write_row(corr, i, nvar);
    layout::write(unit, kLoad, {});
    write_row(load, i, nr);
    if (ncat > 0) layout::write(unit, kCatHead, {});
    for (int32_t c = first; c <= last; ++c) {
      std::string label;
      if (!labels.empty()) label = std::string(labels.substr(static_cast<size_t>(c - 1) * kLabelChars, kLabelChars));
      while (!label.empty() && label.back() == ' ') label.pop_back();
      if (label.empty()) {
        layout::write(unit, kCat, {layout::R(val.get(c)), layout::R(freq.get(c)), layout::R(s.get(c))});
      } else {
        layout::write(unit, kCat, {layout::R(val.get(c)), layout::R(freq.get(c)), layout::R(s.get(c)), layout::A(label)});
      }
    }
  }
}

}  // namespace writers

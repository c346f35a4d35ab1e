// The names, labels and quantifications of the items in one table: a line
// per item (number, name, level, variable, number of samples missing) and
// under it a line per category (number, value, label, quantification). The
// weight item shows WEIGHT as its level, a supplementary item its own level
// and its own categories (without a number: they are not categories of the
// analysis).
#include <cstdint>
#include <string>
#include <string_view>

#include "writers/writers.h"

namespace writers {
namespace {

constexpr size_t kNameChars = 16;
constexpr size_t kLabelChars = 24;
constexpr size_t kQuestionChars = 120;  // what a line of the listing holds after its indent

// The text cut to at most n bytes at a character boundary.
std::string cut_at(const std::string& t, size_t n) {
  if (t.size() <= n) return t;
  while (n > 0 && (static_cast<unsigned char>(t[n]) & 0xc0) == 0x80) --n;
  return t.substr(0, n);
}

std::string_view level_name(int32_t level) {
  if (level == 0) return "NOMINAL ";
  if (level == 1) return "ORDINAL ";
  if (level > 1) return "NUMERIC ";
  return "UNKNOWN ";
}

}  // namespace

// Precondition: lev, var and last hold nitem values, missing nitem or none;
// the category ranges of last index val and s; names holds 16 x nitem
// characters or none, labels 24 for every category or none.
void dslnam(int32_t unit, int32_t nitem, std::string_view names, IntView lev, IntView var, IntView missing,
            IntView last, RealView val, std::string_view labels, RealView s, const NamOutside& outside) {
  static const layout::Format kTitle("(1H ,'ITEMS: NAMES, LABELS AND QUANTIFICATIONS')");
  static const layout::Format kItemHead("(1H ,'ITEM  NAME              LEVEL     VARIABLE   MISSING')");
  static const layout::Format kCatHead(
      "(1H ,8X,'CATEGORY     VALUE      LABEL                     QUANTIFICATION')");
  static const layout::Format kItem("(1H ,I4,2X,A16,2X,A8,I10,I10)");
  static const layout::Format kCat("(1H ,8X,I8,G14.6,2X,A24,F16.5)");
  static const layout::Format kExtra("(1H ,16X,G14.6,2X,A24,F16.5)");
  static const layout::Format kQuestion("(1H ,6X,A)");
  static const layout::Format kGroup("(1H ,6X,A)");
  const auto k_group = [](const NamOutside& o, int32_t j) {
    return static_cast<size_t>(j - 1) < o.groups.size() && !o.groups[static_cast<size_t>(j - 1)].empty();
  };
  const auto separator = [unit] { layout::write_list(unit, {layout::A(" ")}); };

  separator();
  layout::write(unit, kTitle, {});
  layout::write(unit, kItemHead, {});
  layout::write(unit, kCatHead, {});
  int32_t first = 1;
  for (int32_t j = 1; j <= nitem; ++j) {
    separator();
    if (k_group(outside, j)) layout::write(unit, kGroup, {layout::A(outside.groups[static_cast<size_t>(j - 1)])});
    std::string name = names.empty() ? "ITEM" + std::to_string(j)
                                     : std::string(names.substr((j - 1) * kNameChars, kNameChars));
    name.resize(kNameChars, ' ');  // left-aligned in its field
    const int32_t none = 0;
    const auto k = static_cast<size_t>(j - 1);
    const std::string_view level =
        k < outside.levels.size() && !outside.levels[k].empty() ? std::string_view(outside.levels[k])
                                                                : level_name(lev.get(j));
    layout::write(unit, kItem, {layout::I(j), layout::A(name), layout::A(level),
                                layout::I(var.get(j)), missing.size() == 0 ? layout::I(none) : layout::I(missing.get(j))});
    if (k < outside.questions.size() && !outside.questions[k].empty())
      layout::write(unit, kQuestion, {layout::A(cut_at(outside.questions[k], kQuestionChars))});
    const int32_t to = last.get(j);
    for (int32_t c = first; c <= to; ++c) {
      const std::string_view label =
          labels.empty() ? std::string_view("") : labels.substr(static_cast<size_t>(c - 1) * kLabelChars, kLabelChars);
      layout::write(unit, kCat, {layout::I(c), layout::R(val.get(c)), layout::A(label), layout::R(s.get(c))});
    }
    if (k < outside.extra.size()) {
      for (const NamCategory& c : outside.extra[k]) {
        std::string label = c.label;
        label.resize(kLabelChars, ' ');
        layout::write(unit, kExtra, {layout::R(c.value), layout::A(label), layout::R(c.score)});
      }
    }
    if (to >= first) first = to + 1;
  }
}

}  // namespace writers

// Paged tables of the fit commands (LLOD, LFIT, LCEN): see fit_table.h.
#include "writers/fit_table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "layout/layout.h"

namespace writers {

std::string fit_field(std::optional<float> v, bool mark) {
  if (!v) return std::string(kFitField, ' ');
  char buf[64];
  const double x = *v;
  // A NaN or infinity gets n = 0 and so prints as asterisks; "%10.5f" would pad its text to ten
  // characters and pass the length test.
  int n = std::isfinite(x) ? std::snprintf(buf, sizeof buf, "%10.5f", x) : 0;
  // The width is a minimum, so a longer number shows as n > 10: 9999.5 fits as 9999.50000, -1234.5
  // needs eleven characters.
  std::string s = n == 10 ? std::string(buf, 10) : std::string(10, '*');
  s += mark && std::fabs(x) > kFitMark ? '*' : ' ';
  return s;
}

void dsltfit(int32_t unit, int32_t width, std::string_view title, const std::vector<std::string>& heads,
             const std::vector<FitRow>& rows, bool mark, const std::vector<std::string>& notes) {
  static const layout::Format kLine("(1H ,A)");
  const auto line = [unit](const std::string& s) {
    std::string t = s;
    while (!t.empty() && t.back() == ' ') t.pop_back();
    layout::write(unit, kLine, {layout::A(t.empty() ? std::string(" ") : t)});
  };
  const int64_t room = static_cast<int64_t>(width) - 1 - static_cast<int64_t>(kFitLabel);
  // At width 79, room is 52 and a block holds 4 columns; the floor of 1 keeps the block loop
  // advancing on narrow widths.
  const size_t per = static_cast<size_t>(std::max<int64_t>(1, room / static_cast<int64_t>(kFitField)));
  line(" ");
  line(std::string(title));
  // The test for 0 gives a table without heads one pass, so its row labels still print.
  for (size_t first = 0; first < heads.size() || first == 0; first += per) {
    const size_t last = std::min(heads.size(), first + per);
    line(" ");
    std::string head(kFitLabel, ' ');
    for (size_t c = first; c < last; ++c) {
      // Right-aligned over the digits, with a blank above the mark.
      std::string h = heads[c].substr(0, kFitField - 1);
      head += std::string(kFitField - 1 - h.size(), ' ') + h + ' ';
    }
    line(head);
    for (const FitRow& r : rows) {
      std::string s = r.label.substr(0, kFitLabel);
      s.resize(kFitLabel, ' ');
      for (size_t c = first; c < last; ++c) s += fit_field(c < r.values.size() ? r.values[c] : std::nullopt, mark);
      line(s);
    }
    if (heads.empty()) break;
  }
  for (const std::string& n : notes) line(n);
}

}  // namespace writers

// The tables of the loadings, the variance accounted for and the category
// centroids on the listing: a title, a head naming the columns, and one line
// per row, its label (item number and name) first. The columns come in
// blocks that fit the print width; a value a row does not have leaves its
// field blank, and with marking on a value above 0.4 in absolute value is
// followed by "*".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace writers {

struct FitRow {
  std::string label;                       // at most kFitLabel characters are shown
  std::vector<std::optional<float>> values;  // one per column; nothing: a blank field
};

inline constexpr size_t kFitLabel = 26;  // columns of a row's label
inline constexpr size_t kFitField = 11;  // columns of a value, its mark included
inline constexpr float kFitMark = 0.4f;  // marked: above this in absolute value

// The text of one field: the value in F10.5 (asterisks when it does not
// fit), then "*" when marked, else a blank; an absent value is all blanks.
std::string fit_field(std::optional<float> v, bool mark);

// Writes the table on `unit` at the print width `width`. `notes` follow the
// table, one line each.
void dsltfit(int32_t unit, int32_t width, std::string_view title, const std::vector<std::string>& heads,
             const std::vector<FitRow>& rows, bool mark, const std::vector<std::string>& notes);

}  // namespace writers

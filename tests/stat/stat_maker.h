// Files of the statistics packages made for the tests with ReadStat's
// writer, from data and metadata the test chooses.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "readers/stat.h"

namespace stat_test {

enum class Measure : uint8_t { Unknown, Nominal, Ordinal, Scale };

struct Var {
  explicit Var(std::string n, bool is_text = false) : name(std::move(n)), text(is_text) {}
  std::string name;
  bool text = false;
  std::string label;
  std::string format;  // a display format ("" for the writer's own)
  Measure level = Measure::Unknown;
  std::vector<std::pair<double, double>> missing;             // user-missing values (lo == hi) and ranges
  std::vector<std::pair<double, std::string>> labels;         // value labels of numbers
  std::vector<std::pair<char, std::string>> tag_labels;       // labels of special missing values
  std::vector<std::pair<std::string, std::string>> text_labels;  // labels of texts
};

// A cell: a number, a text, a system-missing value or a special missing one.
struct Cell {
  enum Kind : uint8_t { Number, Text, Missing, Tagged } kind = Number;
  double x = 0;
  std::string t;
  char tag = 0;
};
inline Cell num(double x) { return {Cell::Number, x, {}, 0}; }
inline Cell txt(std::string t) { return {Cell::Text, 0, std::move(t), 0}; }
inline Cell sysmis() { return {Cell::Missing, 0, {}, 0}; }
inline Cell tagged(char tag) { return {Cell::Tagged, 0, {}, tag}; }

// Writes the file; `weight` is the case weight variable (0-based; -1 none;
// SPSS files only). Throws std::runtime_error with ReadStat's reason.
void make_file(const std::string& path, readers::StatKind kind, const std::vector<Var>& vars,
               const std::vector<std::vector<Cell>>& rows, int weight = -1);

// A SAS catalog (.sas7bcat) of sets of value labels, each named as the
// format of the variables it labels.
using LabelSet = std::pair<std::string, std::vector<std::pair<double, std::string>>>;
void make_catalog(const std::string& path, const std::vector<LabelSet>& sets);

}  // namespace stat_test

// The rotation of the component loadings (ROTATE) as the other commands
// use it: the rotated loadings of a row, the rotated sample scores, and the
// words that say a rotated solution is shown.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "driver/commands.h"
#include "graphics/figure.h"
#include "graphics/plots.h"
#include "store/view.h"

namespace driver {

using LoadingRow = std::vector<std::optional<float>>;

// A row of dim unrotated loadings turned by the rotation in force: the
// pattern (the row times L) and the structure (the pattern times Phi; the
// same as the pattern for an orthogonal rotation). A row that lacks a
// loading on any dimension has no rotated loadings at all.
struct RotatedRow {
  LoadingRow pattern;
  LoadingRow structure;
};
RotatedRow rotate_row(const RunState& st, const LoadingRow& row);

// The rotation as the listings name it: "VARIMAX", "PROMAX (POWER 4)".
std::string rotation_name(const RunState& st);
// The same for pictures and the page: "varimax", "promax (power 4)".
std::string rotation_words(const RunState& st);

// The rotated sample scores, N by dim: the sample scores of LSCR (computed
// when absent), each divided by the square root of its eigenvalue, times
// L Phi. `abort` as for the score step; nothing, after the report, when
// they cannot be had.
std::optional<store::RealBuffer> rotated_scores(RunState& st, bool& abort);

// The rotated sample scores on dimensions a and b, for GSCR and GBIP; as
// sample_points, the command counted as failed when they cannot be had.
std::optional<graphics::SampleScores> rotated_sample_points(RunState& st, const graphics::Axes& ax, bool& abort);

// A picture of rotated dimensions says so: its title names the rotation and
// each axis title the rotated dimension with the variance it accounts for
// (the sum of its squared structure loadings over the variables) instead
// of an eigenvalue. False, after the report, when the loadings cannot serve.
bool label_rotated(RunState& st, graphics::Figure& f, const graphics::Axes& ax);

}  // namespace driver

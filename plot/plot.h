// Character scatter plot of two columns of a real matrix on a grid of
// 56 lines by 111 cells, with rulers, borders, zero lines and axis values.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "store/view.h"

namespace plot {

// lbl holds n fields of 2 characters (read only in mark modes 0 and 3; may be
// a single field otherwise). irng holds 4 range flags. The four bounds and
// the mark mode ltr are in and out. With n = 0 the header, the frame and a
// summary line of zero counts are written, no point is read and the four
// bounds are returned as given. A column outside x, or labels too few for
// mark modes 0 and 3, throw std::out_of_range before anything is written.
void plotx(int32_t lp, int32_t nd, int32_t n, int32_t nc, store::RealView x, std::string_view lbl,
           int32_t ix, int32_t iy, int32_t izero, int32_t& ltr, int32_t iasp, store::IntView irng,
           float& xmin, float& xmax, float& ymin, float& ymax, std::string_view title, int32_t ntw);

}  // namespace plot

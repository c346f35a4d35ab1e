// Small pieces shared by the report writers: the print width, block sizes,
// truncation of reals for integer fields, and single elements or runs of a
// view handed to the layout engine in place.
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "store/store.h"
#include "writers/writers.h"

namespace writers::cells {

int32_t prcol() {
  int32_t width = 79;
  store::mxgtis("PRCOL", width);
  return width;
}

int32_t per_block(int32_t width, int32_t margin, int32_t divisor, int32_t fields) {
  const int64_t per = (static_cast<int64_t>(width) - margin) / divisor;
  if (per < 1) return 1;
  if (per > fields) return fields;
  return static_cast<int32_t>(per);
}

int32_t trunc_int(float v) {
  // 2^31 is exactly representable; every float in [-2^31, 2^31) converts
  // without overflow.
  constexpr float kLimit = 2147483648.0f;
  if (!(v >= -kLimit && v < kLimit)) return INT32_MIN;
  return static_cast<int32_t>(v);
}

namespace {
template <class T>
const unsigned char* at(store::View<T> v, int64_t first, int64_t count) {
  if (count <= 0) return v.bytes();
  if (first < 1 || first > v.size() || count > v.size() - first + 1) {
    throw std::out_of_range("array elements " + std::to_string(first) + " to " +
                            std::to_string(first + count - 1) + " outside 1.." + std::to_string(v.size()));
  }
  return v.sub(static_cast<int32_t>(first), static_cast<int32_t>(count)).bytes();
}
}  // namespace

layout::Arg real_cell(RealView v, int64_t k) { return layout::Reals(at(v, k, 1), 1); }
layout::Arg int_cell(IntView v, int64_t k) { return layout::Ints(at(v, k, 1), 1); }
layout::Arg real_run(RealView v, int64_t first, int64_t count) {
  return layout::Reals(at(v, first, count), count <= 0 ? 0 : static_cast<int32_t>(count));
}
layout::Arg int_run(IntView v, int64_t first, int64_t count) {
  return layout::Ints(at(v, first, count), count <= 0 ? 0 : static_cast<int32_t>(count));
}

}  // namespace writers::cells

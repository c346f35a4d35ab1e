// Case weights in the report: a result file of an analysis with WEIGHT
// names its weight item in WITEM. That item is no variable (IDVA 0) and
// owns no categories; the score step reads its value with each record but
// gives it no contribution, and its item weights are 0. A result file
// without WITEM reports exactly as before.
#include "driver/commands.h"
#include "store/store.h"

namespace driver {

int32_t weight_item(int32_t nitem) {
  const store::ObjectInfo info = store::object_info("WITEM");
  if (!info.found) return 0;
  int32_t value = -1;
  if (info.type == store::kIscl) store::mxgtis("WITEM", value);
  return value < 1 || value > nitem ? -1 : value;
}

void Checks::variables(const store::IntView& v, int64_t n, int64_t nvar, int32_t witem) {
  if (!ok()) return;
  if (witem < 0 || n > v.size()) {
    fail(witem < 0 ? "WITEM" : "IDVA");
    return;
  }
  for (int32_t i = 1; i <= n; ++i) {
    const int32_t x = v.get(i);
    const bool good = i == witem ? x == 0 : x >= 1 && x <= nvar;
    if (!good) {
      fail("IDVA");
      return;
    }
  }
}

void clear_weight_row(const store::RealView& w, int32_t nitem, int32_t dim, int32_t witem) {
  if (witem < 1 || witem > nitem) return;
  for (int32_t d = 1; d <= dim; ++d) w.put(witem, d, nitem, 0.0f);
}

}  // namespace driver

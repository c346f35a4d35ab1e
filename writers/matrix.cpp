// Matrix utilities and item reversal: completing a symmetric matrix, copying
// a block between leading dimensions, the contribution ratio of leading
// eigenvalues, and the category ranges of items with the reversal of an
// item's category scores and values. Nothing here writes a line.
//
// Category ranges: item k owns the categories first(k)..last(k), where
// first(1) = 1 and first(k) = last(k - 1) + 1.
#include <algorithm>
#include <cstdint>

#include "writers/writers.h"

namespace writers {
namespace {

int32_t saturate(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Range of the categories of item k, wide enough for any stored bounds.
struct Range {
  int64_t first, last;
};
Range categories_of(IntView last, int32_t k) {
  return {k == 1 ? 1 : static_cast<int64_t>(last.get(k - 1)) + 1, last.get(k)};
}

// The words of a real matrix, so that copies move 32-bit patterns unchanged.
store::IntView words_of(RealView a) { return store::IntView(a.words(), a.size()); }

}  // namespace

// Precondition: a holds n x n values with leading dimension ld.
void dsscov(int32_t ld, int32_t n, RealView a) {
  const store::IntView w = words_of(a);
  for (int32_t j = 2; j <= n; ++j) {
    for (int32_t i = 1; i <= j - 1; ++i) w.put(i, j, ld, w.at(j, i, ld));
  }
}

// Precondition: a holds ldb x n values with leading dimension lda, b with
// leading dimension ldb.
void dsmcpy(int32_t lda, int32_t ldb, int32_t n, RealView a, RealView b) {
  const store::IntView from = words_of(a), to = words_of(b);
  for (int32_t j = 1; j <= n; ++j) {
    for (int32_t i = 1; i <= ldb; ++i) to.put(i, j, ldb, from.at(i, j, lda));
  }
}

void dsseiv(int32_t n, int32_t m, RealView ev, float& ratio) {
  ratio = 0.0f;
  for (int32_t i = 1; i <= m; ++i) ratio = ratio + ev.get(i);
  ratio = ratio / static_cast<float>(n);
}

void dfkakb(int32_t k, int32_t /*unused1*/, int32_t /*unused2*/, IntView last, int32_t& ka, int32_t& kb) {
  const Range r = categories_of(last, k);
  ka = saturate(r.first);
  kb = saturate(r.last);
}

void dsrvss(int32_t k, int32_t /*nitem*/, int32_t /*ncat*/, IntView last, RealView s) {
  const store::IntView w = words_of(s);
  const Range r = categories_of(last, k);
  for (int64_t c = r.first; c <= r.last; ++c) {
    const int32_t at = static_cast<int32_t>(c);
    w.set(at, static_cast<int32_t>(static_cast<uint32_t>(w.get(at)) ^ 0x80000000u));
  }
}

void dsrvti(int32_t k, int32_t /*nitem*/, int32_t /*ncat*/, IntView last, RealView t) {
  const Range r = categories_of(last, k);
  for (int64_t c = r.first; c <= r.last; ++c) {
    const int32_t at = static_cast<int32_t>(c);
    t.set(at, 1.0f - t.get(at));
  }
}

void dfndim(int32_t n, int32_t /*unused*/, IntView last, IntView flag, int32_t& total, int32_t& ncatitems) {
  int64_t columns = 0, items = 0;
  for (int32_t i = 1; i <= n; ++i) {
    if (flag.get(i) != 0) {
      columns += 1;
    } else {
      const Range r = categories_of(last, i);
      items += 1;
      columns += r.last - r.first + 1;
    }
  }
  total = saturate(columns);
  ncatitems = saturate(items);
}

void dfkmax(int32_t n, int32_t /*unused*/, IntView last, int32_t& kmax) {
  int64_t largest = 0;
  for (int32_t i = 1; i <= n; ++i) {
    const Range r = categories_of(last, i);
    largest = std::max(largest, r.last - r.first + 1);
  }
  kmax = saturate(largest);
}

}  // namespace writers

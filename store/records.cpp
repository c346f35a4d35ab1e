// The store's global records and word-level access to the work area.
#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include "store/store.h"

namespace store {

WorkArea mxcwrk{};
HashRecord mxchsh{};
CharRecord mxcchr{};
ErrorRecord mxcert{};
StackRecord mxcstk{};

namespace {

[[noreturn]] void address_error(int64_t a, int64_t n) {
  throw std::out_of_range("work words " + std::to_string(a) + ".." + std::to_string(a + n - 1) +
                          " outside the work area");
}

void check_range(int32_t a, int32_t n) {
  const int64_t last = static_cast<int64_t>(a) + (n > 0 ? n : 1) - 1;
  if (a < 1 || last > kWorkWords) address_error(a, n > 0 ? n : 1);
}

}  // namespace

int32_t word_i(int32_t a) {
  check_range(a, 1);
  return mxcwrk.words[static_cast<size_t>(a - 1)];
}

float word_f(int32_t a) {
  check_range(a, 1);
  float v;
  std::memcpy(&v, &mxcwrk.words[static_cast<size_t>(a - 1)], 4);
  return v;
}

void set_word_i(int32_t a, int32_t v) {
  check_range(a, 1);
  mxcwrk.words[static_cast<size_t>(a - 1)] = v;
}

void set_word_f(int32_t a, float v) {
  check_range(a, 1);
  std::memcpy(&mxcwrk.words[static_cast<size_t>(a - 1)], &v, 4);
}

// A view of zero elements may sit just above the last word (an empty array
// allocated at the top of the work area).
IntView int_view(int32_t a, int32_t n) {
  if (n <= 0) {
    if (a < 1 || a > kWorkWords + 1) address_error(a, 1);
    return IntView(mxcwrk.words.data() + (a - 1), 0);
  }
  check_range(a, n);
  return IntView(mxcwrk.words.data() + (a - 1), n);
}

RealView real_view(int32_t a, int32_t n) {
  if (n <= 0) {
    if (a < 1 || a > kWorkWords + 1) address_error(a, 1);
    return RealView(mxcwrk.words.data() + (a - 1), 0);
  }
  check_range(a, n);
  return RealView(mxcwrk.words.data() + (a - 1), n);
}

Name8 name8(std::string_view name) {
  Name8 n;
  n.fill(' ');
  std::copy_n(name.begin(), std::min<size_t>(name.size(), 8), n.begin());
  return n;
}

std::string_view as_view(const Name8& n) { return std::string_view(n.data(), n.size()); }

}  // namespace store

// Exact reals made from the sums of the tables: schoolbook products, sums
// aligned to the smaller power of two, and one rounding to a double.
#include "analysis/model/exact.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace analysis::exact {

namespace {

// a - b of magnitudes, a >= b.
std::vector<uint64_t> subtract(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b) {
  std::vector<uint64_t> r(a.size());
  uint64_t borrow = 0;
  for (size_t k = 0; k < a.size(); ++k) {
    const uint64_t s = k < b.size() ? b[k] : 0;
    const uint64_t d1 = a[k] - s;
    const uint64_t b1 = a[k] < s ? 1 : 0;
    const uint64_t d2 = d1 - borrow;
    const uint64_t b2 = d1 < borrow ? 1 : 0;
    r[k] = d2;
    borrow = b1 | b2;
  }
  return r;
}

std::vector<uint64_t> add_mag(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b) {
  std::vector<uint64_t> r(std::max(a.size(), b.size()) + 1, 0);
  uint64_t carry = 0;
  for (size_t k = 0; k + 1 < r.size(); ++k) {
    const uint64_t x = k < a.size() ? a[k] : 0, y = k < b.size() ? b[k] : 0;
    const uint64_t s1 = x + y;
    const uint64_t c1 = s1 < y ? 1 : 0;
    const uint64_t s2 = s1 + carry;
    const uint64_t c2 = s2 < carry ? 1 : 0;
    r[k] = s2;
    carry = c1 | c2;
  }
  r.back() = carry;
  return r;
}

// -1, 0, 1 as a is below, equal to or above b (magnitudes, trimmed).
int compare(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (size_t k = a.size(); k-- > 0;)
    if (a[k] != b[k]) return a[k] < b[k] ? -1 : 1;
  return 0;
}

// The magnitude shifted left by `bits`.
std::vector<uint64_t> shifted(const std::vector<uint64_t>& a, int64_t bits) {
  const auto words = static_cast<size_t>(bits / 64);
  const auto bit = static_cast<uint32_t>(bits % 64);
  std::vector<uint64_t> r(a.size() + words + 1, 0);
  for (size_t k = 0; k < a.size(); ++k) {
    r[k + words] |= a[k] << bit;
    if (bit != 0) r[k + words + 1] |= a[k] >> (64 - bit);
  }
  return r;
}

}  // namespace

Exact::Exact(int64_t v) {
  if (v == 0) return;
  neg_ = v < 0;
  mag_.push_back(neg_ ? uint64_t{0} - static_cast<uint64_t>(v) : static_cast<uint64_t>(v));
}

void Exact::from_twos(const uint64_t* limbs, int n, int32_t exp) {
  neg_ = (limbs[n - 1] >> 63) != 0;
  mag_.assign(limbs, limbs + n);
  if (neg_) {
    // The magnitude of a negative two's complement number: invert, add 1.
    uint64_t carry = 1;
    for (uint64_t& l : mag_) {
      l = ~l + carry;
      carry = (carry != 0 && l == 0) ? 1 : 0;
    }
  }
  exp_ = exp;
  trim();
}

void Exact::trim() {
  while (!mag_.empty() && mag_.back() == 0) mag_.pop_back();
  if (mag_.empty()) {
    neg_ = false;
    exp_ = 0;
    return;
  }
  // Whole zero words at the bottom move into the exponent.
  size_t low = 0;
  while (mag_[low] == 0) ++low;
  if (low > 0) {
    mag_.erase(mag_.begin(), mag_.begin() + static_cast<std::ptrdiff_t>(low));
    exp_ += 64 * static_cast<int64_t>(low);
  }
}

Exact operator*(const Exact& a, const Exact& b) {
  Exact r;
  if (a.zero() || b.zero()) return r;
  r.mag_.assign(a.mag_.size() + b.mag_.size(), 0);
  for (size_t i = 0; i < a.mag_.size(); ++i) {
    uint64_t carry = 0;
    for (size_t j = 0; j < b.mag_.size(); ++j) {
      const unsigned __int128 t = static_cast<unsigned __int128>(a.mag_[i]) * b.mag_[j] + r.mag_[i + j] + carry;
      r.mag_[i + j] = static_cast<uint64_t>(t);
      carry = static_cast<uint64_t>(t >> 64);
    }
    r.mag_[i + b.mag_.size()] = carry;
  }
  r.neg_ = a.neg_ != b.neg_;
  r.exp_ = a.exp_ + b.exp_;
  r.trim();
  return r;
}

Exact operator+(const Exact& a, const Exact& b) {
  if (a.zero()) return b;
  if (b.zero()) return a;
  // Both at the smaller power of two.
  const int64_t e = std::min(a.exp_, b.exp_);
  const std::vector<uint64_t> x = a.exp_ > e ? shifted(a.mag_, a.exp_ - e) : a.mag_;
  const std::vector<uint64_t> y = b.exp_ > e ? shifted(b.mag_, b.exp_ - e) : b.mag_;
  Exact r;
  r.exp_ = e;
  if (a.neg_ == b.neg_) {
    r.mag_ = add_mag(x, y);
    r.neg_ = a.neg_;
  } else {
    std::vector<uint64_t> ux = x, uy = y;
    while (!ux.empty() && ux.back() == 0) ux.pop_back();
    while (!uy.empty() && uy.back() == 0) uy.pop_back();
    const int c = compare(ux, uy);
    if (c == 0) return Exact();
    r.mag_ = c > 0 ? subtract(ux, uy) : subtract(uy, ux);
    r.neg_ = c > 0 ? a.neg_ : b.neg_;
  }
  r.trim();
  return r;
}

Exact operator-(const Exact& a, const Exact& b) {
  Exact nb = b;
  if (!nb.zero()) nb.neg_ = !nb.neg_;
  return a + nb;
}

double Exact::value() const {
  if (mag_.empty()) return 0.0;
  // The highest bit, then 53 bits below and including it, the next bit
  // (round) and whether anything below is set (sticky).
  const size_t top_word = mag_.size() - 1;
  const int top_bit = 63 - std::countl_zero(mag_[top_word]);
  const int64_t top = static_cast<int64_t>(top_word) * 64 + top_bit;  // bit index of the leading 1
  const auto bit_at = [&](int64_t i) -> uint64_t {
    if (i < 0) return 0;
    return (mag_[static_cast<size_t>(i / 64)] >> (i % 64)) & 1u;
  };
  int64_t lowest = top - 52;  // the last bit kept
  // Below the smallest normal double the kept bits end at 2^-1074.
  const int64_t scale_low = exp_ + lowest;
  if (scale_low < -1074) lowest += -1074 - scale_low;
  uint64_t mant = 0;
  for (int64_t i = top; i >= lowest; --i) mant = (mant << 1) | bit_at(i);
  const uint64_t round = bit_at(lowest - 1);
  bool sticky = false;
  for (int64_t i = lowest - 2; i >= 0 && !sticky; --i) {
    if (i % 64 == 63 && mag_[static_cast<size_t>(i / 64)] == 0) {
      i -= 63;
      continue;
    }
    sticky = bit_at(i) != 0;
  }
  if (round != 0 && (sticky || (mant & 1u) != 0)) ++mant;
  const int64_t e = exp_ + lowest;
  double v;
  if (e > 2000) v = std::numeric_limits<double>::infinity();
  else v = std::ldexp(static_cast<double>(mant), static_cast<int>(std::max<int64_t>(e, -2000)));
  return neg_ ? -v : v;
}

}  // namespace analysis::exact

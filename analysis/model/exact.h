// Exact sums for the tables of the analysis. A sum of weights, values or
// products of up to three 32-bit reals is held exactly, as a fixed-point
// integer wide enough for every such term and 2^63 of them, so that the
// sum does not depend on the order of its terms or on how the records are
// split into parts: the tables of the parts add up to the tables of the
// whole, bit for bit. A sum is rounded once, to the nearest double, when
// the optimisation reads it; the statistics made of several sums (means,
// variances, standardised sums) are computed exactly from them first and
// rounded once too (Exact).
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <vector>

namespace analysis::exact {

// A finite 32-bit real as a whole mantissa and a power of two, x = m 2^e,
// |m| < 2^24 (subnormals included; 0 is m = 0).
struct Parts {
  int64_t m = 0;
  int32_t e = 0;
};
inline Parts parts(float x) {
  const auto b = std::bit_cast<uint32_t>(x);
  const auto be = static_cast<int32_t>((b >> 23) & 0xffu);
  auto m = static_cast<int64_t>(b & 0x7fffffu);
  int32_t e = -149;
  if (be != 0) {
    m |= 0x800000;
    e = be - 150;
  }
  return {(b >> 31) != 0 ? -m : m, e};
}

// A fixed-point sum: a two's complement integer of `Limbs` 64-bit words
// whose lowest bit is worth 2^-Lsb. WeightSum holds sums of 32-bit reals
// (weights: lowest bit 2^-149, highest 2^128 times 2^63 terms), ValueSum
// sums of products of up to three of them (2^-447 to 2^384 times 2^63).
template <int Limbs, int Lsb>
class FixedSum {
 public:
  static constexpr int kLimbs = Limbs;
  static constexpr int kLsb = Lsb;

  // Adds m 2^e, |m| < 2^100, e >= -Lsb (every term of the sums above).
  void add(__int128 m, int32_t e) {
    if (m == 0) return;
    const bool neg = m < 0;
    const auto mag = static_cast<unsigned __int128>(neg ? -m : m);
    const auto shift = static_cast<uint32_t>(e + Lsb);
    const uint32_t at = shift / 64, bit = shift % 64;
    const auto lo = static_cast<uint64_t>(mag), hi = static_cast<uint64_t>(mag >> 64);
    uint64_t w[3] = {lo << bit, bit != 0 ? (lo >> (64 - bit)) | (hi << bit) : hi, bit != 0 ? hi >> (64 - bit) : 0};
    if (!neg) {
      uint64_t carry = 0;
      for (uint32_t k = at; k < static_cast<uint32_t>(Limbs); ++k) {
        const uint64_t add = k - at < 3 ? w[k - at] : 0;
        if (add == 0 && carry == 0 && k - at >= 3) break;
        const uint64_t s1 = limbs_[k] + add;
        const uint64_t c1 = s1 < add ? 1 : 0;
        const uint64_t s2 = s1 + carry;
        const uint64_t c2 = s2 < carry ? 1 : 0;
        limbs_[k] = s2;
        carry = c1 | c2;
      }
    } else {
      uint64_t borrow = 0;
      for (uint32_t k = at; k < static_cast<uint32_t>(Limbs); ++k) {
        const uint64_t sub = k - at < 3 ? w[k - at] : 0;
        if (sub == 0 && borrow == 0 && k - at >= 3) break;
        const uint64_t d1 = limbs_[k] - sub;
        const uint64_t b1 = limbs_[k] < sub ? 1 : 0;
        const uint64_t d2 = d1 - borrow;
        const uint64_t b2 = d1 < borrow ? 1 : 0;
        limbs_[k] = d2;
        borrow = b1 | b2;
      }
    }
  }
  // Adds a 32-bit real, the product of two, or of three (all finite).
  void add(float a) {
    const Parts p = parts(a);
    add(p.m, p.e);
  }
  void add(float a, float b) {
    const Parts p = parts(a), q = parts(b);
    add(static_cast<__int128>(p.m) * q.m, p.e + q.e);
  }
  void add(float a, float b, float c) {
    const Parts p = parts(a), q = parts(b), r = parts(c);
    add(static_cast<__int128>(p.m) * q.m * r.m, p.e + q.e + r.e);
  }
  FixedSum& operator+=(const FixedSum& o) {
    uint64_t carry = 0;
    for (int k = 0; k < Limbs; ++k) {
      const uint64_t s1 = limbs_[k] + o.limbs_[k];
      const uint64_t c1 = s1 < o.limbs_[k] ? 1 : 0;
      const uint64_t s2 = s1 + carry;
      const uint64_t c2 = s2 < carry ? 1 : 0;
      limbs_[k] = s2;
      carry = c1 | c2;
    }
    return *this;
  }
  bool operator==(const FixedSum&) const = default;
  bool negative() const { return (limbs_[Limbs - 1] >> 63) != 0; }
  bool zero() const {
    for (uint64_t l : limbs_)
      if (l != 0) return false;
    return true;
  }

  std::array<uint64_t, Limbs>& limbs() { return limbs_; }
  const std::array<uint64_t, Limbs>& limbs() const { return limbs_; }

 private:
  std::array<uint64_t, Limbs> limbs_{};
};

using WeightSum = FixedSum<6, 149>;
using ValueSum = FixedSum<15, 447>;

// An exact real: sign, whole magnitude (64-bit words, lowest first) and a
// power of two. Made from the sums; products and sums of them stay exact.
class Exact {
 public:
  Exact() = default;
  explicit Exact(int64_t v);
  template <int Limbs, int Lsb>
  explicit Exact(const FixedSum<Limbs, Lsb>& s) {
    from_twos(s.limbs().data(), Limbs, -Lsb);
  }

  friend Exact operator*(const Exact& a, const Exact& b);
  friend Exact operator+(const Exact& a, const Exact& b);
  friend Exact operator-(const Exact& a, const Exact& b);
  // The nearest double (ties to even); +-infinity beyond its range.
  double value() const;
  bool zero() const { return mag_.empty(); }
  bool negative() const { return neg_; }

 private:
  void from_twos(const uint64_t* limbs, int n, int32_t exp);
  void trim();

  bool neg_ = false;
  std::vector<uint64_t> mag_;  // empty for 0
  int64_t exp_ = 0;
};

// The nearest double of a sum.
template <int Limbs, int Lsb>
double value(const FixedSum<Limbs, Lsb>& s) {
  return Exact(s).value();
}

}  // namespace analysis::exact

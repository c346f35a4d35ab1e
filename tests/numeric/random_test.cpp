// Tests of the uniform generator urand and the polar-method normals.
#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "numeric/numeric.h"
#include "numeric/polar.h"

namespace {

using numeric::urand;

// The generator's step as modular arithmetic, in 64 bits where nothing wraps.
int32_t next_seed(int32_t seed) {
  const int64_t s = seed;
  const int64_t m = int64_t{1} << 31;
  int64_t r = (843314861 * s + 453816693) % m;
  if (r < 0) r += m;
  return static_cast<int32_t>(r);
}

TEST(Urand, SequenceFromTheReportSeed) {
  struct Step {
    int32_t seed;
    float value;
  };
  // Seeds from the modular step by hand; values are seed / 2^31 rounded.
  const Step steps[] = {{292775678, 0.1363343f}, {1534811931, 0.7147025f}, {618719412, 0.2881137f}};
  int32_t seed = 98765;
  for (const Step& s : steps) {
    const float v = urand(seed);
    EXPECT_EQ(seed, s.seed);
    EXPECT_NEAR(v, s.value, 5e-8f);
    EXPECT_EQ(v, static_cast<float>(s.seed) * 0x1p-31f);
  }
}

TEST(Urand, SpecialSeeds) {
  struct Case {
    int32_t before;
    int32_t after;
  };
  const Case cases[] = {
      {0, 453816693},
      {-1, 1757985480},
      {2147483647, 1757985480},
      {-2147483648, 453816693},  // the product wraps to 0
      {1693666955, 1431525220},  // equal to mic: no correction
      {1693666956, 127356433},   // one above: corrected
      {1, 1297131554},           // 843314861 + 453816693
  };
  for (const Case& c : cases) {
    int32_t seed = c.before;
    urand(seed);
    EXPECT_EQ(seed, c.after) << "from " << c.before;
  }
}

TEST(Urand, FollowsTheModularStepAndStaysInTheUnitInterval) {
  // Seeds spread over the whole 32-bit range, negative ones included.
  for (int64_t s = -2147483648LL; s <= 2147483647LL; s += 16777259) {
    int32_t seed = static_cast<int32_t>(s);
    const int32_t expected = next_seed(seed);
    const float v = urand(seed);
    ASSERT_EQ(seed, expected) << "from " << s;
    ASSERT_GE(v, 0.0f);
    ASSERT_LE(v, 1.0f);
  }
}

TEST(Urand, TopSeedsRoundToOne) {
  // New seeds from 2147483584 upward scale to exactly 1.0; one below does not.
  struct Case {
    int32_t target;
    float value;
  };
  const Case cases[] = {{2147483647, 1.0f}, {2147483584, 1.0f}, {2147483583, 0x1.fffffep-1f}};
  for (const Case& c : cases) {
    // The step is a bijection; find the seed leading to the target by
    // inverting it: seed = (target - ic) * ia^-1 mod 2^31.
    const uint64_t m = uint64_t{1} << 31;
    uint64_t inv = 1;  // Newton iteration for the inverse of ia modulo 2^31
    for (int i = 0; i < 5; ++i) inv = (inv * (2 + m - (843314861ULL * inv) % m)) % m;
    ASSERT_EQ((843314861ULL * inv) % m, 1u);
    const uint64_t diff = (static_cast<uint64_t>(c.target) + m - 453816693ULL) % m;
    int32_t seed = static_cast<int32_t>((diff * inv) % m);
    const float v = urand(seed);
    EXPECT_EQ(seed, c.target);
    EXPECT_EQ(v, c.value);
  }
}

TEST(Urand, RestoringTheSeedRepeatsTheStream) {
  int32_t a = 424242;
  int32_t b = 424242;
  for (int i = 0; i < 100; ++i) ASSERT_EQ(urand(a), urand(b));
  EXPECT_EQ(a, b);
}

// One polar trial on chosen uniform values.
struct PolarCase {
  const char* what;
  float u1, u2;
  bool accepted;
  float g1, g2;  // expected when accepted
};

TEST(Polar, AcceptanceAndResults) {
  const PolarCase cases[] = {
      // w = 1 exactly is accepted and gives 0, 0 (ln 1 = 0).
      {"w = 1 on the first axis", 1.0f, 0.5f, true, 0.0f, 0.0f},
      {"w = 1 on the second axis", 0.5f, 0.0f, true, 0.0f, 0.0f},
      {"corner", 1.0f, 1.0f, false, 0, 0},
      // g1 = 1 - 2^-23, d = 2^-11: w = 1 + 2^-46 > 1, though w rounded to
      // single precision is 1. The comparison is on the unrounded w.
      {"just outside", 0x1.fffffep-1f, 0.5f + 0x1p-12f, false, 0, 0},
      // g1 = 2^-23; d = -1 + 2^-30 rounds to g2 = -1. With the unrounded d,
      // w = 1 - 2^-29 + 2^-46 + 2^-60 < 1 is accepted (with g2 it would be
      // 1 + 2^-46, rejected); w kept in single precision is 1, so f = 0.
      {"unrounded second difference", 0.5f + 0x1p-24f, 0x1p-31f, true, 0.0f, 0.0f},
      // w = 0 (both 0.5) has no factor: drawn again.
      {"centre", 0.5f, 0.5f, false, 0, 0},
      // g1 = 0.5, g2 = 0: w = 0.25, f = sqrt(-2 ln 0.25 / 0.25) = sqrt(16 ln 2).
      {"quarter", 0.75f, 0.5f, true, 0.5f * std::sqrt(16.0f * std::log(2.0f)), 0.0f},
  };
  for (const PolarCase& c : cases) {
    float g1 = -99.0f, g2 = -99.0f;
    const bool ok = numeric::polar_pair(c.u1, c.u2, g1, g2);
    EXPECT_EQ(ok, c.accepted) << c.what;
    if (!ok) {
      EXPECT_EQ(g1, -99.0f) << c.what;  // untouched
      continue;
    }
    EXPECT_NEAR(g1, c.g1, 2e-6f) << c.what;
    EXPECT_NEAR(g2, c.g2, 2e-6f) << c.what;
  }
}

TEST(Norand, ConsumesPairsAndNeverReturnsFromOutsideTheCircle) {
  // Replays the uniform stream beside norand: each trial takes two values;
  // norand must return on the first pair inside the circle, and its values
  // are that pair scaled by f = sqrt(-2 ln w / w).
  int32_t seed = 98765;
  int32_t shadow = 98765;
  int rejected = 0;
  double sum = 0.0, sumsq = 0.0;
  const int kPairs = 20000;
  for (int i = 0; i < kPairs; ++i) {
    float g1 = 0.0f, g2 = 0.0f;
    numeric::norand(seed, g1, g2);
    double w;
    float h1, h2;
    for (;;) {
      h1 = 2.0f * urand(shadow) - 1.0f;
      const float u2 = urand(shadow);
      h2 = 2.0f * u2 - 1.0f;
      const double d = 2.0 * u2 - 1.0;
      w = static_cast<double>(h1) * h1 + d * d;
      if (w <= 1.0 && w > 0.0) break;
      ++rejected;
    }
    ASSERT_EQ(seed, shadow) << "pair " << i;
    const double f = std::sqrt(-2.0 * std::log(w) / w);
    ASSERT_NEAR(g1, f * h1, 1e-5 * (1.0 + f)) << "pair " << i;
    ASSERT_NEAR(g2, f * h2, 1e-5 * (1.0 + f)) << "pair " << i;
    sum += g1 + g2;
    sumsq += static_cast<double>(g1) * g1 + static_cast<double>(g2) * g2;
  }
  // About 1 - pi/4 = 21.5 % of pairs are rejected.
  EXPECT_NEAR(static_cast<double>(rejected) / (kPairs + rejected), 1.0 - M_PI / 4.0, 0.01);
  // Standard normal: mean 0, variance 1.
  EXPECT_NEAR(sum / (2 * kPairs), 0.0, 0.02);
  EXPECT_NEAR(sumsq / (2 * kPairs), 1.0, 0.03);
}

}  // namespace

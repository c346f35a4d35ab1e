// Bit-for-bit regression of the eigen solver: eigenvalues, eigenvectors and
// the seed after the call, for fixed matrices made by an integer generator,
// compared with the words the solver gave before its loops were moved onto
// raw spans. Any change of operation order shows up as a changed word.
#include <bit>
#include <cinttypes>
#include <cmath>
#include <stdexcept>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "numeric/numeric.h"
#include "store/view.h"

namespace {

// Symmetric matrix of order n with entries k/65536 - 0.5 (exact in single
// precision) from a 32-bit linear congruential generator; `shift` is added
// to the diagonal.
std::vector<float> generated(int32_t n, uint32_t state, float shift) {
  std::vector<float> m(static_cast<size_t>(n) * n);
  for (int32_t j = 0; j < n; ++j)
    for (int32_t i = 0; i <= j; ++i) {
      state = state * 1664525u + 1013904223u;
      float v = static_cast<float>((state >> 16) & 0xffffu) / 65536.0f - 0.5f;
      if (i == j) v += shift;
      m[static_cast<size_t>(j) * n + i] = v;
      m[static_cast<size_t>(i) * n + j] = v;
    }
  return m;
}

// Two copies of one generated block of order h on the diagonal, coupled by
// a single element 2^-22 between their first rows: every eigenvalue of the
// block appears as a pair closer than 1e-6 times the bound, so the second of
// each pair starts from a random vector.
std::vector<float> close_pairs(int32_t h) {
  const std::vector<float> b = generated(h, 4242u, 1.0f);
  const int32_t n = 2 * h;
  std::vector<float> m(static_cast<size_t>(n) * n, 0.0f);
  for (int32_t j = 0; j < h; ++j)
    for (int32_t i = 0; i < h; ++i) {
      const float v = b[static_cast<size_t>(j) * h + i];
      m[static_cast<size_t>(j) * n + i] = v;
      m[static_cast<size_t>(j + h) * n + (i + h)] = v;
    }
  m[static_cast<size_t>(h) * n + 0] = 0x1p-22f;
  m[static_cast<size_t>(0) * n + h] = 0x1p-22f;
  return m;
}

struct Outcome {
  std::vector<uint32_t> ev;   // nr words
  std::vector<uint32_t> vec;  // rows 1..n of columns 1..nv, column after column
  int32_t seed = 0;
};

// givho1 on the matrix m (order n) stored with leading dimension nm.
Outcome solve(const std::vector<float>& m, int32_t n, int32_t nm, int32_t nr, int32_t nv, int32_t seed) {
  store::RealBuffer a(nm * n), ev(nr), vec(nm * (nv > 0 ? nv : 1)), w1(n), w2(n), w3(n), w4(n), w5(n), w6(n),
      w7(n + 2);
  store::IntBuffer iw8(n);
  for (int32_t j = 1; j <= n; ++j)
    for (int32_t i = 1; i <= n; ++i) a.view().put(i, j, nm, m[static_cast<size_t>(j - 1) * n + (i - 1)]);
  numeric::givho1(nm, n, a.view(), nr, ev.view(), nv, vec.view(), seed, w1.view(), w2.view(), w3.view(),
                  w4.view(), w5.view(), w6.view(), w7.view(), iw8.view());
  Outcome o;
  for (int32_t k = 1; k <= nr; ++k) o.ev.push_back(std::bit_cast<uint32_t>(ev.get(k)));
  for (int32_t k = 1; k <= nv; ++k)
    for (int32_t i = 1; i <= n; ++i) o.vec.push_back(std::bit_cast<uint32_t>(vec.view().at(i, k, nm)));
  o.seed = seed;
  return o;
}

// 64-bit FNV-1a over the words, for vectors too long to list.
uint64_t fnv1a(const std::vector<uint32_t>& words) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (uint32_t w : words)
    for (int b = 0; b < 4; ++b) {
      h ^= (w >> (8 * b)) & 0xffu;
      h *= 0x100000001b3ull;
    }
  return h;
}

std::string hex_list(const std::vector<uint32_t>& words) {
  std::string s;
  char buf[16];
  for (size_t i = 0; i < words.size(); ++i) {
    std::snprintf(buf, sizeof buf, "0x%08" PRIx32 "u,", words[i]);
    s += (i % 6 == 0 ? "\n    " : " ");
    s += buf;
  }
  return s;
}

struct Case {
  const char* name;
  std::vector<float> matrix;
  int32_t n, nm, nr, nv, seed;
  std::vector<uint32_t> ev;
  std::vector<uint32_t> vec;  // listed in full, or empty when only the hash is kept
  uint64_t vec_hash;
  int32_t seed_after;
};

std::vector<Case> cases() {
  return {
      {"order 3, all pairs", generated(3, 1u, 1.0f), 3, 3, 3, 3, 98765,
       {
        0x3fbba9c8u, 0x3f2f2034u, 0x3eeb8472u},
       {
        0x3e9c8887u, 0xbf350189u, 0x3f233d55u, 0x3f66f85eu, 0x3edbb1c3u, 0x3d30fd76u,
        0xbe9bbb5au, 0x3f0fe5b4u, 0x3f44e45du},
       0x96b33d52d94fb8bbull, 98765},
      {"order 50, leading dimension 53, all pairs", generated(50, 7u, 0.0f), 50, 53, 50, 50, 98765,
       {
        0x406525f0u, 0x405ddee4u, 0x404de98au, 0x403e2742u, 0x402f3458u, 0x40299960u,
        0x402540a2u, 0x401ac00cu, 0x400d98e8u, 0x40059876u, 0x40052fc0u, 0x3fe436e0u,
        0x3fd7699eu, 0x3fc25df0u, 0x3fb1feccu, 0x3f984bf6u, 0x3f8ab812u, 0x3f7cd5c6u,
        0x3f46a1d0u, 0x3f36fe54u, 0x3f1c6094u, 0x3f053498u, 0x3eab818au, 0x3e58ed12u,
        0x3e25a926u, 0xbc1ff2dcu, 0xbe5953e6u, 0xbeb9158au, 0xbef39b62u, 0xbf08fd6eu,
        0xbf1cd668u, 0xbf35d55au, 0xbf4b44a0u, 0xbf95e924u, 0xbf9d5c4au, 0xbfbc2cd2u,
        0xbfc4bc82u, 0xbfdf2bd0u, 0xbffb63e6u, 0xc0029e9eu, 0xc007edb2u, 0xc00a3aceu,
        0xc01da2e0u, 0xc02044d0u, 0xc02f4ba2u, 0xc033c8b8u, 0xc047939au, 0xc068559eu,
        0xc06d764eu, 0xc07c632cu},
       {},
       0xc06e3941f9b9894dull, 98765},
      {"order 300, ten pairs", generated(300, 11u, 2.0f), 300, 300, 10, 10, 98765,
       {
        0x413e15beu, 0x413cf1d0u, 0x413a35dcu, 0x41359938u, 0x413088fcu, 0x412f8022u,
        0x412df702u, 0x412cc4a6u, 0x412b9e58u, 0x41291b72u},
       {},
       0x4501193ffb03a6bbull, 98765},
      {"order 16, close pairs", close_pairs(8), 16, 16, 6, 6, 12345,
       {
        0x400a6a68u, 0x400a6a66u, 0x3ffd6234u, 0x3ffd6230u, 0x3fbec5d4u, 0x3fbec5d2u},
       {
        0xbe01e3e4u, 0x3c9a4a6au, 0xbd6e57c6u, 0xbd3be565u, 0xbbc7a259u, 0xbd6ca1b7u,
        0x3d979684u, 0xbd820aa5u, 0xbf2af6e4u, 0x3dcb14b9u, 0xbe9cdb39u, 0xbe77501fu,
        0xbd0361d5u, 0xbe9bbae7u, 0x3ec78602u, 0xbeab29ffu, 0xbec1ad69u, 0x3d660f76u,
        0xbe31b1edu, 0xbe0c15acu, 0xbc94d60eu, 0xbe306b53u, 0x3e6207dfu, 0xbe41e742u,
        0xbf10966cu, 0x3dabbfc8u, 0xbe84a7f8u, 0xbe512829u, 0xbcde3969u, 0xbe83b421u,
        0x3ea8bd8eu, 0xbe90c1a2u, 0x3b379185u, 0xbb532580u, 0xbc28ae24u, 0x3c8eb188u,
        0xbbedd68eu, 0x3b45fc8du, 0xbc6c6e98u, 0xbcea14e7u, 0x3d934fc5u, 0xbda970acu,
        0xbe875c89u, 0x3ee50437u, 0xbe3edc08u, 0x3d9ee185u, 0xbebdbb4au, 0xbf3bd840u,
        0x3d936c0eu, 0xbda9915eu, 0xbe8776aeu, 0x3ee53068u, 0xbe3f00d4u, 0x3d9f0023u,
        0xbebddfd9u, 0xbf3bfc81u, 0xb95a9d35u, 0x397b69e3u, 0x3a48d72au, 0xbaa9e869u,
        0x3a0d9889u, 0xb96bc516u, 0x3a8cc391u, 0x3b0b5bcdu, 0x3e9ed47du, 0xbf317f9eu,
        0xbd76c750u, 0xbed843fau, 0xbed11a70u, 0xbdc5e05eu, 0x3e3a78b2u, 0xbe00a5d9u,
        0xbd218c35u, 0x3db48913u, 0x3bfaffc2u, 0x3d5bf733u, 0x3d54ae74u, 0x3c4942e1u,
        0xbcbda98fu, 0x3c82d949u, 0xbd6f01c4u, 0x3e058cb1u, 0x3c39acc2u, 0x3da2b7bfu,
        0x3d9d5439u, 0x3c94e1a8u, 0xbd0c4cfcu, 0x3cc196aau, 0x3e9d4be8u, 0xbf2fc8dfu,
        0xbd746544u, 0xbed62d68u, 0xbecf15aau, 0xbdc3f744u, 0x3e38abf8u, 0xbdfecfb3u},
       0x2194bc21d9e1fea0ull, 645255753},
      // Its eigenvalue 3 makes the shifted matrix exactly singular, so the
      // second vector is found with the wide iterate.
      {"order 3, exactly singular shift", {4, 1, 0, 1, 3, 1, 0, 1, 2}, 3, 3, 3, 3, 98765,
       {
        0x40976cf6u, 0x40400000u, 0x3fa24c2au},
       {
        0x3f49e69cu, 0x3f13cd39u, 0x3e58658bu, 0xbf13cd3au, 0x3f13cd3au, 0x3f13cd3au,
        0x3e58658au, 0xbf13cd3au, 0x3f49e69du},
       0x1ee6a81cab141345ull, 98765},
  };
}

TEST(Givho1Regression, WordsAndSeedAsBefore) {
  // TAVEX_EIGEN_CAPTURE=1 prints the words of every case instead of
  // comparing them (and fails, so that it never passes for a check).
  const bool capture = std::getenv("TAVEX_EIGEN_CAPTURE") != nullptr;
  if (capture) ADD_FAILURE() << "capture mode: words printed, nothing compared";
  for (const Case& c : cases()) {
    const Outcome o = solve(c.matrix, c.n, c.nm, c.nr, c.nv, c.seed);
    if (capture) {
      std::printf("%s\n  ev:%s\n  vec:%s\n  hash 0x%016" PRIx64 "ull seed %" PRId32 "\n", c.name,
                  hex_list(o.ev).c_str(), o.vec.size() <= 100 ? hex_list(o.vec).c_str() : " (hash only)",
                  fnv1a(o.vec), o.seed);
      continue;
    }
    EXPECT_EQ(o.ev, c.ev) << c.name;
    if (!c.vec.empty()) {
      EXPECT_EQ(o.vec, c.vec) << c.name;
    }
    EXPECT_EQ(fnv1a(o.vec), c.vec_hash) << c.name;
    EXPECT_EQ(o.seed, c.seed_after) << c.name;
  }
}

}  // namespace

namespace {

// Each array one element shorter than the solver uses is refused, before
// any element is read or written, with the view's out-of-range error.
TEST(Givho1Regression, ShortArrayRefusedBeforeAnyWork) {
  constexpr int32_t n = 5, nm = 6, nr = 3, nv = 2;
  // Elements used: a and vec up to (cols - 1) * nm + n; w7 n + 2; iw8 the
  // n - 1 interchange flags; the rest n (ev nr).
  const int32_t used[] = {(n - 1) * nm + n, nr, (nv - 1) * nm + n, n, n, n, n, n, n, n + 2, n - 1};
  const char* names[] = {"a", "ev", "vec", "w1", "w2", "w3", "w4", "w5", "w6", "w7", "iw8"};
  for (int32_t shortened = 0; shortened < 11; ++shortened) {
    std::vector<store::RealBuffer> reals;
    for (int32_t k = 0; k < 10; ++k) reals.emplace_back(used[k] - (k == shortened ? 1 : 0));
    store::IntBuffer iw8(used[10] - (shortened == 10 ? 1 : 0));
    for (int32_t i = 1; i <= reals[0].size(); ++i) reals[0].set(i, 1.0f);
    std::vector<store::RealBuffer> before = reals;
    int32_t seed = 98765;
    EXPECT_THROW(numeric::givho1(nm, n, reals[0].view(), nr, reals[1].view(), nv, reals[2].view(), seed,
                                 reals[3].view(), reals[4].view(), reals[5].view(), reals[6].view(),
                                 reals[7].view(), reals[8].view(), reals[9].view(), iw8.view()),
                 std::out_of_range)
        << names[shortened];
    for (int32_t k = 0; k < 10; ++k)
      for (int32_t i = 1; i <= reals[k].size(); ++i)
        ASSERT_EQ(std::bit_cast<uint32_t>(reals[k].get(i)), std::bit_cast<uint32_t>(before[k].get(i)))
            << names[shortened] << " short, " << names[k] << " element " << i << " changed";
  }
}

// With exactly the elements it uses, the solver runs and fills ev and vec.
TEST(Givho1Regression, ExactArraysSuffice) {
  constexpr int32_t n = 5, nm = 6, nr = 3, nv = 2;
  store::RealBuffer a((n - 1) * nm + n), ev(nr), vec((nv - 1) * nm + n), w1(n), w2(n), w3(n), w4(n), w5(n),
      w6(n), w7(n + 2);
  store::IntBuffer iw8(n - 1);
  for (int32_t j = 1; j <= n; ++j) a.view().put(j, j, nm, static_cast<float>(j));
  int32_t seed = 98765;
  numeric::givho1(nm, n, a.view(), nr, ev.view(), nv, vec.view(), seed, w1.view(), w2.view(), w3.view(),
                  w4.view(), w5.view(), w6.view(), w7.view(), iw8.view());
  EXPECT_EQ(ev.get(1), 5.0f);
  EXPECT_EQ(ev.get(2), 4.0f);
  EXPECT_EQ(ev.get(3), 3.0f);
  EXPECT_EQ(std::fabs(vec.view().at(5, 1, nm)), 1.0f);
  EXPECT_EQ(std::fabs(vec.view().at(4, 2, nm)), 1.0f);
}

}  // namespace

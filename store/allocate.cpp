// Object allocation: the header layout, the word copy, the bump allocator,
// the seven typed allocators and compaction of the work area.
//
// An object at header address A occupies words A .. A+NH+ND-1:
//   A, A+1  type code (8 characters)     A+2  NH     A+3  ND
//   A+4     NCHAR or N (5-word headers)  A+NH ...    the ND data words
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "store/index_sort.h"
#include "store/store.h"

namespace store {

namespace {

// The header of a typed allocator: type code, NH, ND and (for 5-word
// headers) the element or character count.
std::array<int32_t, 5> header(std::string_view type, int32_t nh, int32_t nd, int32_t count) {
  std::array<int32_t, 5> h{};
  mxencd(type.data(), h.data(), 2);
  h[2] = nh;
  h[3] = nd;
  h[4] = count;
  return h;
}

// Allocates an array object of n elements of `words_per` words; returns the
// data address or 0. A negative count or one whose words do not fit 32 bits
// is refused as a work area overflow before anything is entered.
int32_t allocate_array(std::string_view routine, std::string_view name, std::string_view type, int32_t n,
                       int32_t words_per) {
  mxstps(routine);
  int32_t iadr = 0;
  const int64_t nd = static_cast<int64_t>(n) * words_per;
  if (n < 0 || nd > mxcwrk.capacity) {
    if (n >= 0) note_refused(mxcwrk.top, nd + 5);
    mxerst(16);
  } else {
    const auto h = header(type, 5, static_cast<int32_t>(nd), n);
    int32_t ia = 0;
    mxwalc(name, 5, h, ia);
    iadr = ia != 0 ? ia + 5 : 0;
  }
  mxexit();
  return iadr;
}

// Allocates a scalar object of the value's one or two words and stores the
// value in its data words.
template <class T>
void allocate_scalar(std::string_view routine, std::string_view name, std::string_view type, const T& value) {
  constexpr int32_t nd = sizeof(T) / 4;
  mxstps(routine);
  const auto h = header(type, 4, nd, 0);
  int32_t ia = 0;
  mxwalc(name, 4, std::span<const int32_t>(h.data(), 4), ia);
  if (ia != 0) mxencd(&value, &mxcwrk.words[static_cast<size_t>(ia + 4 - 1)], nd);
  mxexit();
}

}  // namespace

void mxencd(const void* src, void* dst, int32_t n) {
  if (n > 0) std::memmove(dst, src, static_cast<size_t>(n) * 4);
}

void mxwalc(std::string_view name, int32_t nh, std::span<const int32_t> hdr, int32_t& ia) {
  mxstps("MXWALC");
  ia = 0;
  const int64_t nd = hdr.size() >= 4 ? hdr[3] : -1;
  const int64_t top = mxcwrk.top;
  if (nh < 4 || nd < 0 || static_cast<int64_t>(hdr.size()) < nh || top + nh + nd >= mxcwrk.capacity) {
    if (nh >= 4 && nd >= 0 && static_cast<int64_t>(hdr.size()) >= nh) note_refused(top, nh + nd);
    mxerst(16);
  } else {
    int32_t ih = 0;
    mxtins(name, ih);
    if (ih > 0) {
      for (int32_t k = 0; k < nh; ++k) set_word_i(static_cast<int32_t>(top) + 1 + k, hdr[static_cast<size_t>(k)]);
      set_word_i(static_cast<int32_t>(top) + 3, nh);
      ia = static_cast<int32_t>(top) + 1;
      mxchsh.address[static_cast<size_t>(ih - 1)] = ia;
      mxcwrk.top = static_cast<int32_t>(top + nh + nd);
    }
  }
  mxexit();
}

void mxalch(std::string_view name, int32_t nchar, std::string_view text) {
  mxstps("MXALCH");
  if (nchar < 0) {
    mxerst(16);
  } else {
    const int32_t nd = (nchar - 1) / 4 + 1;
    const auto h = header(kChar, 5, nd, nchar);
    int32_t ia = 0;
    mxwalc(name, 5, h, ia);
    if (ia != 0) {
      // The data words hold 4*ND characters; where the text is shorter the
      // rest are blanks.
      std::string chars(text.substr(0, static_cast<size_t>(nd) * 4));
      chars.resize(static_cast<size_t>(nd) * 4, ' ');
      mxencd(chars.data(), &mxcwrk.words[static_cast<size_t>(ia + 5 - 1)], nd);
    }
  }
  mxexit();
}

void mxalis(std::string_view name, int32_t ival) { allocate_scalar("MXALIS", name, kIscl, ival); }
void mxalss(std::string_view name, float sval) { allocate_scalar("MXALSS", name, kSscl, sval); }
void mxalls(std::string_view name, double dval) { allocate_scalar("MXALLS", name, kLscl, dval); }
void mxalia(std::string_view name, int32_t n, int32_t& iadr) { iadr = allocate_array("MXALIA", name, kIary, n, 1); }
void mxalsa(std::string_view name, int32_t n, int32_t& iadr) { iadr = allocate_array("MXALSA", name, kSary, n, 1); }
void mxalla(std::string_view name, int32_t n, int32_t& iadr) { iadr = allocate_array("MXALLA", name, kLary, n, 2); }

void mxwcnd() {
  mxstps("MXWCND");
  // Slot addresses below 2^24 keep their order as reals; a larger work
  // area orders the slots by their integer addresses.
  std::array<float, kSlots> keys;
  std::array<int32_t, kSlots> indx;
  if (mxcwrk.top < (int32_t{1} << 24)) {
    for (size_t s = 0; s < keys.size(); ++s) keys[s] = static_cast<float>(mxchsh.address[s]);
    numeric::indexx(kSlots, keys, indx);
  } else {
    for (int32_t s = 0; s < kSlots; ++s) indx[static_cast<size_t>(s)] = s + 1;
    std::stable_sort(indx.begin(), indx.end(), [](int32_t x, int32_t y) {
      return mxchsh.address[static_cast<size_t>(x - 1)] < mxchsh.address[static_cast<size_t>(y - 1)];
    });
  }
  int32_t fresh = 0;
  for (int32_t j = 0; j < kSlots; ++j) {
    const size_t k = static_cast<size_t>(indx[static_cast<size_t>(j)] - 1);
    if (mxchsh.state[k] != 1) continue;
    const int32_t a = mxchsh.address[k];
    const int32_t len = word_i(a + 2) + word_i(a + 3);
    mxchsh.address[k] = fresh + 1;
    // Live objects are taken in ascending address order, so the target
    // never lies above the source.
    std::memmove(&mxcwrk.words[static_cast<size_t>(fresh)], &mxcwrk.words[static_cast<size_t>(a - 1)],
                 static_cast<size_t>(len) * 4);
    fresh += len;
  }
  mxcwrk.top = fresh;
  mxexit();
}

}  // namespace store

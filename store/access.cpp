// Typed element access by name: scalars, array elements, strings, and the
// data-address look-ups that let callers use arrays in place.
#include <algorithm>
#include <cstring>
#include <string>

#include "store/store.h"
#include "layout/layout.h"

namespace store {

namespace {

// Reads the two type-code words at the start of a header as 8 characters. The string gets its full
// length first, because mxencd copies raw words into it and cannot grow it.
std::string type_at(int32_t a) {
  std::string t(8, ' ');
  mxencd(&mxcwrk.words[static_cast<size_t>(a - 1)], t.data(), 2);
  return t;
}

// Finds NAME and checks its type. Returns the header address, or 0 when
// the name is absent (error 14). A type mismatch sets error 15 and still
// returns the address.
int32_t find_typed(std::string_view name, std::string_view type) {
  // A mismatch still hands back a nonzero address, so callers must test mxcert.code as well as the
  // address before they touch any data.
  const int32_t a = mxtgad(name);
  if (a == 0) {
    mxerst(14);
    return 0;
  }
  if (type_at(a) != type) mxerst(15);
  return a;
}

// Word address of element i (words_per words each) of the array at header
// address a, or 0 with error 19 when i lies outside 1..N or outside the data
// words the header gives.
int32_t element(int32_t a, int32_t i, int32_t words_per) {
  // These reads assume a 5-word header. A scalar's header has only four words, so a + 4 would be
  // its first data word; callers rule that out by matching an array type first.
  const int32_t nh = word_i(a + 2), nd = word_i(a + 3), n = word_i(a + 4);
  // The offset is worked out in 64 bits, so a wild subscript cannot wrap round and pass the range
  // test below.
  const int64_t off = (static_cast<int64_t>(i) - 1) * words_per;
  // The count test and the word test are separate: the second keeps the access within ND even if N
  // disagrees with it. For a two-word array with N = 10 and ND = 20, i = 10 gives off = 18 and 18
  // + 2 = 20 still fits, while i = 11 fails on N.
  if (i < 1 || i > n || off + words_per > nd) {
    mxerst(19);
    return 0;
  }
  // With a header at 101, NH = 5, two-word elements and i = 3, the offset is 4 and the element
  // starts at word 110.
  return a + nh + static_cast<int32_t>(off);
}

// Scalar get/put: the value's words move only when the type matched.
template <class T>
void get_scalar(const char* routine, std::string_view name, std::string_view type, T& out) {
  // The routine name goes on the stack before the look-up so that a stack dump made by mxexit
  // shows it; every mxstps here is paired with one mxexit.
  mxstps(routine);
  const int32_t a = find_typed(name, type);
  // NH leads from the header to the data, and the -1 turns a 1-based word address into an index:
  // header 101 with NH = 4 puts the value at word 105, index 104. On any error `out` keeps the
  // value the caller gave it.
  if (a != 0 && mxcert.code == 0) mxencd(&mxcwrk.words[static_cast<size_t>(a + word_i(a + 2) - 1)], &out, sizeof(T) / 4);
  mxexit();
}

template <class T>
void put_scalar(const char* routine, std::string_view name, std::string_view type, const T& in) {
  // Same steps as get_scalar with the copy reversed. The object must exist already, since a put
  // never allocates.
  mxstps(routine);
  const int32_t a = find_typed(name, type);
  if (a != 0 && mxcert.code == 0) mxencd(&in, &mxcwrk.words[static_cast<size_t>(a + word_i(a + 2) - 1)], sizeof(T) / 4);
  mxexit();
}

template <class T>
void get_element(const char* routine, std::string_view name, std::string_view type, int32_t i, T& out) {
  mxstps(routine);
  const int32_t a = find_typed(name, type);
  if (a != 0 && mxcert.code == 0) {
    // Called only after the type matched, so sizeof(T) / 4 agrees with the element size of the
    // array: 1 word for int32_t and float, 2 for double.
    const int32_t w = element(a, i, sizeof(T) / 4);
    if (w != 0) mxencd(&mxcwrk.words[static_cast<size_t>(w - 1)], &out, sizeof(T) / 4);
  }
  mxexit();
}

template <class T>
void put_element(const char* routine, std::string_view name, std::string_view type, int32_t i, const T& in) {
  mxstps(routine);
  const int32_t a = find_typed(name, type);
  if (a != 0 && mxcert.code == 0) {
    const int32_t w = element(a, i, sizeof(T) / 4);
    // A zero address means error 19 is pending; nothing is written and mxexit reports it.
    if (w != 0) mxencd(&in, &mxcwrk.words[static_cast<size_t>(w - 1)], sizeof(T) / 4);
  }
  mxexit();
}

}  // namespace

// The type of the argument picks T, and so the number of words moved; it has to agree with the
// type code passed beside it. Failures reach the caller only as a printed report, because mxexit
// clears the code.
void mxgtis(std::string_view name, int32_t& ival) { get_scalar("MXGTIS", name, kIscl, ival); }
void mxgtss(std::string_view name, float& sval) { get_scalar("MXGTSS", name, kSscl, sval); }
void mxgtls(std::string_view name, double& dval) { get_scalar("MXGTLS", name, kLscl, dval); }
void mxptis(std::string_view name, int32_t ival) { put_scalar("MXPTIS", name, kIscl, ival); }
void mxptss(std::string_view name, float sval) { put_scalar("MXPTSS", name, kSscl, sval); }
void mxptls(std::string_view name, double dval) { put_scalar("MXPTLS", name, kLscl, dval); }
void mxgtie(std::string_view name, int32_t i, int32_t& ival) { get_element("MXGTIE", name, kIary, i, ival); }
void mxgtse(std::string_view name, int32_t i, float& sval) { get_element("MXGTSE", name, kSary, i, sval); }
void mxgtle(std::string_view name, int32_t i, double& dval) { get_element("MXGTLE", name, kLary, i, dval); }
void mxptie(std::string_view name, int32_t i, int32_t ival) { put_element("MXPTIE", name, kIary, i, ival); }
void mxptse(std::string_view name, int32_t i, float sval) { put_element("MXPTSE", name, kSary, i, sval); }
void mxptle(std::string_view name, int32_t i, double dval) { put_element("MXPTLE", name, kLary, i, dval); }

// Copies whole data words, so `text` must have room for 4*ND characters and not just NCHAR: a
// 5-character object has ND = 2 and needs 8.
void mxgtch(std::string_view name, std::span<char> text) {
  mxstps("MXGTCH");
  const int32_t a = find_typed(name, kChar);
  if (a != 0 && mxcert.code == 0) {
    // Blanking comes before the size test, so a buffer that is too short comes back blank along
    // with error 18, and one that is longer than the object has a blank tail.
    std::fill(text.begin(), text.end(), ' ');
    const int64_t nd = word_i(a + 3);
    if (static_cast<int64_t>(text.size()) < 4 * nd) {
      mxerst(18);
    } else {
      mxencd(&mxcwrk.words[static_cast<size_t>(a + word_i(a + 2) - 1)], text.data(), static_cast<int32_t>(nd));
    }
  }
  mxexit();
}

void mxptch(std::string_view name, std::string_view text) {
  mxstps("MXPTCH");
  const int32_t a = find_typed(name, kChar);
  if (a != 0 && mxcert.code == 0) {
    const int32_t nchar = word_i(a + 4);
    const int32_t nd = word_i(a + 3);
    // Longer text is cut to the object's length and shorter text is padded, without an error in
    // either case.
    const int32_t m = std::min(static_cast<int32_t>(text.size()), nchar);
    // Never more than the object's own data words.
    const int32_t k = std::min((nchar - 1) / 4 + 1, nd);
    // Lengths are rounded up to whole words: m = 5 gives (5 - 1) / 4 + 1 = 2 words.
    const int32_t km = std::min((m - 1) / 4 + 1, k);
    const int32_t d = a + word_i(a + 2);
    // The buffer covers all k words and starts out blank, so a short new text also wipes what is
    // left of a longer old one.
    std::string chars(static_cast<size_t>(std::max(k, 0)) * 4, ' ');
    std::copy_n(text.begin(), std::min<size_t>(text.size(), static_cast<size_t>(std::max(km, 0)) * 4), chars.begin());
    if (k > 0) mxencd(chars.data(), &mxcwrk.words[static_cast<size_t>(d - 1)], k);
  }
  mxexit();
}

// Accepts an object of any type. For anything but the three array types n is -1; for an absent
// name n is also -1, and iadr and type keep their old values.
void mxgtar(std::string_view name, int32_t& iadr, int32_t& n, std::string& type) {
  mxstps("MXGTAR");
  const int32_t a = mxtgad(name);
  if (a == 0) {
    mxerst(14);
    n = -1;
  } else {
    type = type_at(a);
    iadr = a + word_i(a + 2);
    n = (type == kIary || type == kSary || type == kLary) ? word_i(a + 4) : -1;
  }
  mxexit();
}

// Like mxgtar but for the address alone. When the name is absent iadr is left unchanged, so the
// caller should set it beforehand to recognise a failure.
void mxgtad(std::string_view name, int32_t& iadr) {
  mxstps("MXGTAD");
  const int32_t a = mxtgad(name);
  if (a != 0) {
    iadr = a + word_i(a + 2);
  } else {
    mxerst(14);
    // This line with the name is printed at once, ahead of the numbered error report that mxexit
    // makes.
    layout::write_list(layout::kStdout, {layout::A("THE NAME IS UNDEFINED.:"), layout::A(name)});
  }
  mxexit();
}

// A silent look-up: it uses neither the error register nor the routine stack, and an absent name
// simply returns the default ObjectInfo.
ObjectInfo object_info(std::string_view name) {
  ObjectInfo info;
  int32_t ih = 0;
  const int32_t a = mxtgad(name, ih);
  if (a == 0) return info;
  info.found = true;
  info.header = a;
  info.type = type_at(a);
  info.nh = word_i(a + 2);
  info.nd = word_i(a + 3);
  info.data = a + info.nh;
  // Word a + 4 is a count only in a header of five or more words; behind a 4-word header it is
  // already data.
  if (info.nh >= 5 && (info.type == kIary || info.type == kSary || info.type == kLary || info.type == kChar))
    info.n = word_i(a + 4);
  return info;
}

}  // namespace store

// The store's global records and word-level access to the work area.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "store/store.h"

namespace store {

WorkWords::WorkWords(size_t n) {
  if (!resize(n)) throw std::bad_alloc();
}

namespace {

bool g_huge_pages = false;

// Under prefer_huge_work_pages(), a room of at least 1 MB: a mapping of its
// own on a 2 MB boundary with a request for huge pages. Fresh mappings hold
// zeros, as calloc's words do; words never written stay untouched either
// way. Null (calloc then) otherwise, or where the system has no such
// mappings.
int32_t* map_words(size_t n, size_t& mapped) {
  mapped = 0;
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr size_t kHuge = size_t{1} << 21;
  const size_t bytes = n * sizeof(int32_t);
  if (!g_huge_pages || bytes < (size_t{1} << 20)) return nullptr;
  const size_t len = (bytes + kHuge - 1) & ~(kHuge - 1);
  void* raw = mmap(nullptr, len + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto base = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (base + kHuge - 1) & ~(kHuge - 1);
  if (aligned > base) munmap(raw, aligned - base);
  const uintptr_t tail = base + len + kHuge - (aligned + len);
  if (tail > 0) munmap(reinterpret_cast<void*>(aligned + len), tail);
  (void)madvise(reinterpret_cast<void*>(aligned), len, MADV_HUGEPAGE);
  mapped = len;
  return reinterpret_cast<int32_t*>(aligned);
#else
  (void)n;
  return nullptr;
#endif
}

// n zero words, mapped or from calloc (which hands out zero words without
// touching them, so a large room costs memory only where words are used);
// null when neither can be had.
int32_t* zero_words(size_t n, size_t& mapped) {
  int32_t* p = map_words(n, mapped);
  return p != nullptr ? p : static_cast<int32_t*>(std::calloc(n > 0 ? n : 1, sizeof(int32_t)));
}

void release_words(int32_t* p, size_t mapped) {
#if defined(__linux__)
  if (mapped > 0) {
    munmap(p, mapped);
    return;
  }
#endif
  std::free(p);
}

}  // namespace

WorkWords::~WorkWords() { release_words(p_, mapped_); }

// The kept words are copied a block at a time, and only the blocks that
// hold a word other than zero: the fresh words are zero already, and
// writing zeros would make the whole kept room resident.
bool WorkWords::resize(size_t n) {
  if (n == n_ && huge_ == g_huge_pages) return true;
  size_t mapped = 0;
  int32_t* fresh = zero_words(n, mapped);
  if (fresh == nullptr) return false;
  if (p_ != nullptr) {
    constexpr size_t kBlock = 1024;  // words: a page
    const size_t kept = std::min(n, n_);
    for (size_t b = 0; b < kept; b += kBlock) {
      const size_t len = std::min(kBlock, kept - b);
      const int32_t* from = p_ + b;
      if (std::any_of(from, from + len, [](int32_t w) { return w != 0; }))
        std::memcpy(fresh + b, from, len * sizeof(int32_t));
    }
  }
  adopt(fresh, n, mapped);
  return true;
}

bool WorkWords::renew() {
  size_t mapped = 0;
  int32_t* fresh = zero_words(n_, mapped);
  if (fresh == nullptr) return false;
  adopt(fresh, n_, mapped);
  return true;
}

void WorkWords::adopt(int32_t* fresh, size_t n, size_t mapped) {
  release_words(p_, mapped_);
  p_ = fresh;
  n_ = n;
  mapped_ = mapped;
  huge_ = g_huge_pages;
}

void prefer_huge_work_pages() {
  g_huge_pages = true;
  (void)mxcwrk.words.renew();  // without the memory the heap's area stays
}

WorkArea mxcwrk{0, 0, WorkWords(kWorkWords)};
HashRecord mxchsh{};
CharRecord mxcchr{};
ErrorRecord mxcert{};
StackRecord mxcstk{};

namespace {

// Words that refused allocations would have needed, and the words of the
// objects refused so far (see room_needed).
int64_t needed_words = 0;
int64_t refused_words = 0;

[[noreturn]] void address_error(int64_t a, int64_t n) {
  throw std::out_of_range("work words " + std::to_string(a) + ".." + std::to_string(a + n - 1) +
                          " outside the work area");
}

void check_range(int32_t a, int32_t n) {
  const int64_t last = static_cast<int64_t>(a) + (n > 0 ? n : 1) - 1;
  if (a < 1 || last > static_cast<int64_t>(mxcwrk.words.size())) address_error(a, n > 0 ? n : 1);
}

int64_t room_end() { return static_cast<int64_t>(mxcwrk.words.size()) + 1; }

}  // namespace

int32_t work_room() { return static_cast<int32_t>(mxcwrk.words.size()); }

bool set_work_room(int64_t words) {
  if (words < kMinWorkWords || words > kMaxWorkWords) return false;
  if (!mxcwrk.words.resize(static_cast<size_t>(words))) return false;
  mxcwrk.capacity = std::min<int32_t>(mxcwrk.capacity, static_cast<int32_t>(words));
  mxcwrk.top = std::min(mxcwrk.top, mxcwrk.capacity);
  return true;
}

// Objects made after a refusal take room too: the need is at least what is
// in use now plus the words of every refused object.
int64_t room_needed() {
  if (needed_words == 0) return 0;
  return std::max(needed_words, int64_t{mxcwrk.top} + refused_words + 1);
}

void note_room_needed(int64_t more_words) {
  if (needed_words > 0 && more_words > 0) needed_words += more_words;
}

void reset_room_needed() {
  needed_words = 0;
  refused_words = 0;
}

// Called by mxwalc when an object of nh + nd words does not fit above top.
void note_refused(int64_t top, int64_t words) {
  needed_words = std::max(needed_words, top + refused_words + words + 1);
  refused_words += words;
}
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
    if (a < 1 || a > room_end()) address_error(a, 1);
    return IntView(mxcwrk.words.data() + (a - 1), 0);
  }
  check_range(a, n);
  return IntView(mxcwrk.words.data() + (a - 1), n);
}

RealView real_view(int32_t a, int32_t n) {
  if (n <= 0) {
    if (a < 1 || a > room_end()) address_error(a, 1);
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

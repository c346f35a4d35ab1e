// Bounds-carrying views of arrays that live in 32-bit words: an object of the
// work area used in place, or a local buffer of words.
//
// A view holds the address of its first word and its element count. Elements
// are 1-based, as the data addresses of the store; every element access is
// checked against the count, so an index outside the object throws instead of
// touching a neighbour. Words are read and written as float or int32 through
// std::memcpy, never through a pointer of another type.
#pragma once

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace store {

[[noreturn]] inline void view_index_error(int32_t i, int32_t n) {
  throw std::out_of_range("array element " + std::to_string(i) +
                          " outside 1.." + std::to_string(n));
}

// View of n elements of type T (int32_t or float), one word each.
template <class T>
class View {
  static_assert(sizeof(T) == 4, "one element per 32-bit word");

 public:
  // Proxy for one element, so that v[i] = x and x = v[i] read naturally.
  class Ref {
   public:
    Ref(int32_t* w) : w_(w) {}
    operator T() const { T v; std::memcpy(&v, w_, 4); return v; }
    Ref& operator=(T v) { std::memcpy(w_, &v, 4); return *this; }
    Ref& operator=(const Ref& o) { return *this = static_cast<T>(o); }
    Ref& operator+=(T v) { return *this = static_cast<T>(static_cast<T>(*this) + v); }
    Ref& operator-=(T v) { return *this = static_cast<T>(static_cast<T>(*this) - v); }
    Ref& operator*=(T v) { return *this = static_cast<T>(static_cast<T>(*this) * v); }
    Ref& operator/=(T v) { return *this = static_cast<T>(static_cast<T>(*this) / v); }

   private:
    int32_t* w_;
  };

  View() = default;
  View(int32_t* first_word, int32_t n) : w_(first_word), n_(n < 0 ? 0 : n) {}

  int32_t size() const { return n_; }
  bool empty() const { return n_ == 0; }

  // Element i, 1 <= i <= size().
  T get(int32_t i) const { check(i); T v; std::memcpy(&v, w_ + (i - 1), 4); return v; }
  void set(int32_t i, T v) const { check(i); std::memcpy(w_ + (i - 1), &v, 4); }
  Ref operator[](int32_t i) const { check(i); return Ref(w_ + (i - 1)); }

  // Element (i, j) of a column-major matrix with leading dimension ld.
  int64_t index(int32_t i, int32_t j, int32_t ld) const {
    return static_cast<int64_t>(j - 1) * ld + i;
  }
  T at(int32_t i, int32_t j, int32_t ld) const { return get(checked(index(i, j, ld))); }
  void put(int32_t i, int32_t j, int32_t ld, T v) const { set(checked(index(i, j, ld)), v); }
  Ref operator()(int32_t i, int32_t j, int32_t ld) const { return (*this)[checked(index(i, j, ld))]; }

  // The view of elements first..first+count-1 of this one.
  View sub(int32_t first, int32_t count) const {
    if (count <= 0) return View(w_, 0);
    const int64_t last = static_cast<int64_t>(first) + count - 1;
    if (first < 1 || last > n_) view_index_error(first < 1 ? first : n_ + 1, n_);
    return View(w_ + (first - 1), count);
  }

  // Raw bytes of the elements, for handing a run of values to the layout
  // engine in place (bytes may alias any object).
  const unsigned char* bytes() const { return reinterpret_cast<const unsigned char*>(w_); }
  unsigned char* mutable_bytes() const { return reinterpret_cast<unsigned char*>(w_); }
  int32_t* words() const { return w_; }

 private:
  void check(int32_t i) const {
    if (i < 1 || i > n_) view_index_error(i, n_);
  }
  int32_t checked(int64_t k) const {
    if (k < 1 || k > n_) view_index_error(static_cast<int32_t>(k < INT32_MIN ? INT32_MIN : k > INT32_MAX ? INT32_MAX : k), n_);
    return static_cast<int32_t>(k);
  }

  int32_t* w_ = nullptr;
  int32_t n_ = 0;
};

using IntView = View<int32_t>;
using RealView = View<float>;

// A local array of words with its view: work arrays of tests and of callers
// that keep data outside the work area.
template <class T>
class Buffer {
 public:
  explicit Buffer(int32_t n = 0) : words_(n < 0 ? 0 : static_cast<size_t>(n), 0) {}
  Buffer(std::initializer_list<T> values) : words_(values.size(), 0) {
    int32_t i = 1;
    for (T v : values) view().set(i++, v);
  }
  View<T> view() { return View<T>(words_.data(), static_cast<int32_t>(words_.size())); }
  T get(int32_t i) { return view().get(i); }
  void set(int32_t i, T v) { view().set(i, v); }
  int32_t size() const { return static_cast<int32_t>(words_.size()); }

 private:
  std::vector<int32_t> words_;
};

using IntBuffer = Buffer<int32_t>;
using RealBuffer = Buffer<float>;

}  // namespace store

// Result files for the report program's tests: a tiny fixture analysis
// written as a saved-object file image by the store's own writer, the raw
// data of its samples, and hand-made record streams for the restore cases.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fixture {

// One object of a result file.
struct Object {
  enum class Kind { Chars, Int, Real, Ints, Reals };
  std::string name;
  Kind kind = Kind::Int;
  std::string text;  // Chars: the string, its length is NCHAR
  int32_t ival = 0;
  float rval = 0.0f;
  std::vector<int32_t> ints;
  std::vector<float> reals;
};

// The objects of a result file, in file order.
struct ResultFile {
  std::vector<Object> objects;

  Object& at(std::string_view name);
  void erase(std::string_view name);
  // Keeps only the first n elements of an array.
  void truncate(std::string_view name, size_t n);
  void set_int(std::string_view name, int32_t v) { at(name).ival = v; }
  void set_text(std::string_view name, std::string_view text) { at(name).text = std::string(text); }
};

// Four items (ordinal, nominal, numeric, ordinal; items 1 and 4 share
// variable 1) on three variables, eight
// categories, six samples; criterion MTV, dimension 2. The correlation
// matrix has rows (1, 0.6, 0.3), (0.6, 1, 0.2), (0.3, 0.2, 1) in its lower
// triangle; its upper triangle and its fourth row hold other values.
ResultFile basic();
// Twelve items on twelve variables (six nominal items of two categories,
// six numerical items), twelve categories, four samples; the "correlation"
// matrix is diag(12, 11, ..., 1).
ResultFile wide();

// The raw data files of the two fixtures, one list-directed record per
// sample.
std::string basic_raw_data();
std::string wide_raw_data();

// The saved-object file image of the objects, written by store::mxsave.
// Clears the store before and after.
std::vector<unsigned char> image(const ResultFile& file);

// One framed record: the length, the payload, the length again.
std::vector<unsigned char> record(const std::vector<unsigned char>& payload);
// A name record of an object with a name, NH and ND; `extra` bytes of
// padding make the payload longer than 16.
std::vector<unsigned char> name_record(std::string_view name, int32_t nh, int32_t nd, size_t extra = 0);

// Builds a named file for a test: "basic", "wide", "empty", "raw-basic",
// "raw-wide", "name20" (an integer N = 300 whose name record has 20
// bytes), "nh300" (the objects NITEM = 4 then one whose name record gives
// NH = 300, then N = 6); followed by modifiers: "omit=NAME",
// "short=NAME:COUNT", "int=NAME:VALUE", "text=NAME:TEXT" (underscores
// stand for blanks), "cut=BYTES" (the image without its last BYTES bytes),
// "ints=NAME:I:V" (element I of an integer array set to V), "twice" (the
// image written twice in a row).
std::vector<unsigned char> build(const std::vector<std::string>& recipe);

}  // namespace fixture

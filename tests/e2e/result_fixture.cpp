// Result files for the report program's tests (see result_fixture.h).
#include "result_fixture.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "store/store.h"

namespace fixture {

namespace {

// Builds the byte images of result files that the report program's tests read. Small factories
// fill one `Object` each, `basic()` and `wide()` list them in file order, and `image()` allocates
// them in that order in the global store and has the store write itself out. `build()` takes a
// recipe of strings, edits the object list by name, then serialises it and works on the finished
// bytes. Streams the store's writer is not used for are framed by hand through `record()`,
// `name_record()` and `int_scalar()`. Since `image()` clears the shared store, nothing kept there
// survives a call.
Object chars(std::string name, std::string text) {
  Object o;
  o.name = std::move(name);
  o.kind = Object::Kind::Chars;
  o.text = std::move(text);
  return o;
}
Object integer(std::string name, int32_t v) {
  Object o;
  o.name = std::move(name);
  o.kind = Object::Kind::Int;
  o.ival = v;
  return o;
}
Object real(std::string name, float v) {
  Object o;
  o.name = std::move(name);
  o.kind = Object::Kind::Real;
  o.rval = v;
  return o;
}
Object ints(std::string name, std::vector<int32_t> v) {
  Object o;
  o.name = std::move(name);
  o.kind = Object::Kind::Ints;
  o.ints = std::move(v);
  return o;
}
Object reals(std::string name, std::vector<float> v) {
  Object o;
  o.name = std::move(name);
  o.kind = Object::Kind::Reals;
  o.reals = std::move(v);
  return o;
}

// Cuts or fills with blanks on the right, so the result is exactly n characters: "raw.dat" at 128
// becomes 7 characters and 121 blanks.
std::string pad(std::string_view s, size_t n) {
  std::string out(s.substr(0, std::min(s.size(), n)));
  out.resize(n, ' ');
  return out;
}

// Copies the value in the machine's own byte order, with no conversion.
void put32(std::vector<unsigned char>& out, int32_t v) {
  unsigned char b[4];
  std::memcpy(b, &v, 4);
  out.insert(out.end(), b, b + 4);
}

// The raw data of the basic fixture: item 1, item 2, item 3 (numeric),
// item 4 for each sample.
constexpr int32_t kBasicRaw[6][4] = {{1, 1, 10, 1}, {1, 2, 14, 2}, {2, 1, 10, 2},
                                     {2, 1, 14, 3}, {3, 2, 10, 3}, {3, 2, 14, 3}};

}  // namespace

// Returns the first object with exactly this name. The reference points into `objects`, so erasing
// or adding objects can invalidate it. A missing name throws, which stops a mistyped recipe from
// passing unnoticed.
Object& ResultFile::at(std::string_view name) {
  for (auto& o : objects)
    if (o.name == name) return o;
  throw std::invalid_argument("no object " + std::string(name));
}

// Removes every object of the name; unlike `at()`, it accepts a name that is not there and changes
// nothing.
void ResultFile::erase(std::string_view name) {
  objects.erase(std::remove_if(objects.begin(), objects.end(), [&](const Object& o) { return o.name == name; }),
                objects.end());
}

// Only shortens, never grows. The array the object's kind does not use is empty and stays so.
// Counts held in other objects, such as NCAT, keep their old values and then disagree with the
// array.
void ResultFile::truncate(std::string_view name, size_t n) {
  Object& o = at(name);
  if (o.ints.size() > n) o.ints.resize(n);
  if (o.reals.size() > n) o.reals.resize(n);
}

// The tables describe the samples in `kBasicRaw` and have to change with them. C holds how often
// each category occurs: item 4 takes the values 1, 2, 2, 3, 3, 3, hence the final 1, 2, 3.
ResultFile basic() {
  ResultFile f;
  auto& o = f.objects;
  o.push_back(chars("VERSION", "TAVEX3-2"));
  o.push_back(chars("DATE", "12/06/26"));
  o.push_back(chars("TITLE", pad("FIXTURE ANALYSIS OF SIX SAMPLES", 72)));
  o.push_back(chars("INFILE", pad("raw.dat", 128)));
  o.push_back(chars("FORMAT", pad("*", 72)));
  o.push_back(integer("N", 6));
  o.push_back(integer("NITEM", 4));
  o.push_back(integer("NCAT", 8));
  o.push_back(integer("KFUNC", 1));
  o.push_back(integer("NR", 2));
  o.push_back(integer("NVEC", 3));
  o.push_back(integer("NN", 5));
  o.push_back(integer("NDH", 2));
  o.push_back(integer("NVAR", 3));
  o.push_back(integer("NITMP", 1));
  o.push_back(integer("NITMC", 3));
  // V: NITEM = 4 rows by NVAR = 3 columns; only the lower triangle of the
  // leading 3 by 3 block is valid.
  o.push_back(reals("V", {1.0f, 0.6f, 0.3f, 9.0f, 0.0f, 1.0f, 0.2f, 9.0f, 0.0f, 0.0f, 1.0f, 9.0f}));
  o.push_back(ints("IDVA", {1, 2, 3, 1}));
  o.push_back(ints("IDVB", {1, 0, 2, 1}));
  // Last category number of each item, running on across items: 3, 2, 0 and 3 categories give 3,
  // 5, 5, 8. The numeric item adds none and repeats the 5.
  o.push_back(ints("IDI", {3, 5, 5, 8}));
  o.push_back(ints("IDJ", {0, 0, 1, 0}));
  o.push_back(ints("ITEM", {1, 1, 1, 2, 2, 4, 4, 4}));
  o.push_back(reals("VAL", {1, 2, 3, 1, 2, 1, 2, 3}));
  o.push_back(reals("C", {2, 2, 2, 3, 3, 1, 2, 3}));
  // Cross frequencies of the raw data: the upper triangle; the diagonal and
  // the lower triangle are left 0.
  const int32_t ncat = 8;
  std::vector<float> b(ncat * ncat, 0.0f);
  // Number of each item's first category, with 0 for the numeric item, which has none. These
  // starts must fit IDI: items 1, 2 and 4 cover 1-3, 4-5 and 6-8.
  const std::vector<int32_t> first = {1, 4, 0, 6};
  for (const auto& s : kBasicRaw) {
    std::vector<int32_t> cats;
    for (int j = 0; j < 4; ++j)
      if (first[j] != 0) cats.push_back(first[j] + s[j] - 1);
    for (int32_t k : cats)
      for (int32_t l : cats)
        if (k < l) b[(l - 1) * ncat + (k - 1)] += 1.0f;
  }
  o.push_back(reals("B", b));
  // A permutation that stays within each item's own categories: 1-3 unchanged, 4-5 swapped, 6-8
  // reversed.
  o.push_back(ints("IDX2", {1, 2, 3, 5, 4, 8, 7, 6}));
  o.push_back(reals("S", {-1.25f, 0.0f, 1.25f, -1.0f, 0.875f, -1.5f, -0.25f, 0.75f}));
  o.push_back(reals("TI", {0.25f, 0.5f, 0.75f, 0.5f, 0.5f, 0.125f, 0.375f, 0.875f}));
  o.push_back(reals("T", std::vector<float>(8, 0.0f)));
  // Mean of item 3, whose values are three 10s and three 14s; RSX is their variance with divisor
  // 6, which is 4.
  o.push_back(reals("RMX", {12.0f}));
  o.push_back(reals("RSX", {4.0f}));
  o.push_back(ints("IDXVL", {3}));
  o.push_back(reals("PRD", std::vector<float>(4, 0.0f)));
  // Minus the natural logarithm of the determinant of the correlation matrix: 1 + 0.072 - 0.49 =
  // 0.582, giving 0.5413. It has to follow any change to V.
  o.push_back(real("VDET", 0.5413f));
  o.push_back(reals("E", {0.0f}));
  o.push_back(reals("X", {0.0f}));
  o.push_back(reals("RDV", {0.0f}));
  return f;
}

ResultFile wide() {
  ResultFile f;
  auto& o = f.objects;
  o.push_back(chars("VERSION", "TAVEX3-2"));
  o.push_back(chars("DATE", "01/02/26"));
  o.push_back(chars("TITLE", pad("WIDE FIXTURE: TWELVE VARIABLES", 72)));
  o.push_back(chars("INFILE", pad("wide.dat", 128)));
  o.push_back(chars("FORMAT", pad("(12F4.0)", 72)));
  o.push_back(integer("N", 4));
  o.push_back(integer("NITEM", 12));
  o.push_back(integer("NCAT", 12));
  o.push_back(integer("KFUNC", 2));
  o.push_back(integer("NR", 3));
  o.push_back(integer("NVEC", 3));
  o.push_back(integer("NN", 10));
  o.push_back(integer("NDH", 4));
  o.push_back(integer("NVAR", 12));
  o.push_back(integer("NITMP", 6));
  o.push_back(integer("NITMC", 6));
  std::vector<float> v(144, 0.0f);
  // The diagonal runs from 12 at k = 0 down to 1 at k = 11; its distinct values show which
  // variable a printed number came from.
  for (int k = 0; k < 12; ++k) v[k * 12 + k] = static_cast<float>(12 - k);
  o.push_back(reals("V", v));
  std::vector<int32_t> idva, idvb, idi, idj;
  for (int j = 1; j <= 12; ++j) {
    idva.push_back(j);
    idvb.push_back(j <= 6 ? 0 : 2);
    // Each nominal item ends two categories after the one before, up to 12; the numerical items
    // add none and stay at 12. IDJ numbers those numerical items 1 to 6.
    idi.push_back(j <= 6 ? 2 * j : 12);
    idj.push_back(j <= 6 ? 0 : j - 6);
  }
  o.push_back(ints("IDVA", idva));
  o.push_back(ints("IDVB", idvb));
  o.push_back(ints("IDI", idi));
  o.push_back(ints("IDJ", idj));
  o.push_back(ints("ITEM", {1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6}));
  o.push_back(reals("VAL", {1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2}));
  o.push_back(reals("C", std::vector<float>(12, 2.0f)));
  o.push_back(reals("B", std::vector<float>(144, 1.0f)));
  o.push_back(ints("IDX2", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  o.push_back(reals("S", {-1.0f, 1.0f, -0.5f, 0.5f, -2.0f, 2.0f, -0.25f, 0.25f, -1.5f, 1.5f, -0.75f, 0.75f}));
  o.push_back(reals("TI", std::vector<float>(12, 0.5f)));
  o.push_back(reals("T", std::vector<float>(12, 0.0f)));
  o.push_back(reals("RMX", {10, 20, 30, 40, 50, 60}));
  o.push_back(reals("RSX", {1, 4, 9, 16, 25, 36}));
  o.push_back(ints("IDXVL", {7, 8, 9, 10, 11, 12}));
  o.push_back(reals("PRD", std::vector<float>(12, 0.0f)));
  // Minus the natural logarithm of the determinant of V, which is 12 * 11 * ... * 1 = 479001600.
  o.push_back(real("VDET", -19.987214f));
  o.push_back(reals("E", {0.0f}));
  o.push_back(reals("X", {0.0f}));
  o.push_back(reals("RDV", {0.0f}));
  return f;
}

// Shares `kBasicRaw` with the B table of `basic()`, so those two stay in step; C, RMX and RSX are
// typed in by hand.
std::string basic_raw_data() {
  std::string s;
  for (const auto& r : kBasicRaw) {
    s += std::to_string(r[0]) + " " + std::to_string(r[1]) + " " + std::to_string(r[2]) + " " +
         std::to_string(r[3]) + "\n";
  }
  return s;
}

// The column layout must match the FORMAT object of `wide()`, (12F4.0).
std::string wide_raw_data() {
  // Twelve fields of four columns: six nominal codes, six numerical values.
  return "   1   1   1   1   1   1  11  22  33  44  55  66\n"
         "   2   2   2   2   2   2   9  18  27  36  45  54\n"
         "   1   2   1   2   1   2  10  20  30  40  50  60\n"
         "   2   1   2   1   2   1  10  20  30  40  50  60\n";
}

std::vector<unsigned char> image(const ResultFile& file) {
  store::mxtclr(500000);
  for (const Object& o : file.objects) {
    int32_t iadr = 0;
    switch (o.kind) {
      case Object::Kind::Chars: {
        const int32_t nchar = static_cast<int32_t>(o.text.size());
        // Number of four-byte words that hold the text, rounded up and at least 1: 8 characters
        // need 2, 9 need 3. The true length is passed separately, so the blanks filling the last
        // word do not count as text.
        const int32_t nd = nchar == 0 ? 1 : (nchar - 1) / 4 + 1;
        store::mxalch(o.name, nchar, pad(o.text, static_cast<size_t>(4 * nd)));
        break;
      }
      case Object::Kind::Int:
        store::mxalis(o.name, o.ival);
        break;
      case Object::Kind::Real:
        store::mxalss(o.name, o.rval);
        break;
      case Object::Kind::Ints: {
        store::mxalia(o.name, static_cast<int32_t>(o.ints.size()), iadr);
        const store::IntView v = store::int_view(iadr, static_cast<int32_t>(o.ints.size()));
        // Store views count elements from 1, the vectors from 0.
        for (size_t i = 0; i < o.ints.size(); ++i) v.set(static_cast<int32_t>(i + 1), o.ints[i]);
        break;
      }
      case Object::Kind::Reals: {
        store::mxalsa(o.name, static_cast<int32_t>(o.reals.size()), iadr);
        const store::RealView v = store::real_view(iadr, static_cast<int32_t>(o.reals.size()));
        for (size_t i = 0; i < o.reals.size(); ++i) v.set(static_cast<int32_t>(i + 1), o.reals[i]);
        break;
      }
    }
  }
  std::vector<unsigned char> out;
  // The image must be taken before the store is cleared again.
  store::mxsave(out);
  store::mxtclr(500000);
  return out;
}

// Both counts cover the payload alone, not the 8 bytes of framing: a 16-byte payload makes a
// 24-byte record.
std::vector<unsigned char> record(const std::vector<unsigned char>& payload) {
  std::vector<unsigned char> out;
  put32(out, static_cast<int32_t>(payload.size()));
  out.insert(out.end(), payload.begin(), payload.end());
  put32(out, static_cast<int32_t>(payload.size()));
  return out;
}

// Eight name bytes and two four-byte integers make the 16-byte payload; longer names are cut. NH
// and ND are written as given, without checking them against the records that follow.
std::vector<unsigned char> name_record(std::string_view name, int32_t nh, int32_t nd, size_t extra) {
  std::vector<unsigned char> p;
  const std::string n = pad(name, 8);
  p.insert(p.end(), n.begin(), n.end());
  put32(p, nh);
  put32(p, nd);
  p.insert(p.end(), extra, 0);
  return record(p);
}

namespace {

// The three records of an integer scalar.
std::vector<unsigned char> int_scalar(std::string_view name, int32_t v, size_t extra_name_bytes = 0) {
  // NH = 4 and ND = 1 agree with the four-word header and the one-word value below. Without extra
  // bytes the three records take 24 + 24 + 12 = 60 bytes.
  std::vector<unsigned char> out = name_record(name, 4, 1, extra_name_bytes);
  std::vector<unsigned char> hdr;
  const std::string type = "ISCL    ";
  hdr.insert(hdr.end(), type.begin(), type.end());
  put32(hdr, 4);
  put32(hdr, 1);
  const auto h = record(hdr);
  out.insert(out.end(), h.begin(), h.end());
  std::vector<unsigned char> data;
  put32(data, v);
  const auto d = record(data);
  out.insert(out.end(), d.begin(), d.end());
  return out;
}

std::string unblank(std::string s) {
  std::replace(s.begin(), s.end(), '_', ' ');
  return s;
}

}  // namespace

// The raw, empty and hand-made kinds return before the modifiers are read, so modifiers act on
// "basic" and "wide" only.
std::vector<unsigned char> build(const std::vector<std::string>& recipe) {
  if (recipe.empty()) throw std::invalid_argument("empty file recipe");
  const std::string& kind = recipe[0];
  if (kind == "raw-basic" || kind == "raw-wide") {
    const std::string s = kind == "raw-basic" ? basic_raw_data() : wide_raw_data();
    return std::vector<unsigned char>(s.begin(), s.end());
  }
  if (kind == "empty") return {};
  // Four extra bytes bring the name record's payload from 16 to 20.
  if (kind == "name20") return int_scalar("N", 300, 4);
  if (kind == "nh300") {
    std::vector<unsigned char> out = int_scalar("NITEM", 4);
    // Only the name record of BIG is written; the records of N come directly after it.
    const auto bad = name_record("BIG", 300, 1);
    out.insert(out.end(), bad.begin(), bad.end());
    const auto after = int_scalar("N", 6);
    out.insert(out.end(), after.begin(), after.end());
    return out;
  }
  if (kind != "basic" && kind != "wide") throw std::invalid_argument("unknown file kind " + kind);

  ResultFile f = kind == "basic" ? basic() : wide();
  size_t cut = 0;
  bool twice = false;
  // Object edits take effect in recipe order, while "cut" and "twice" are just noted here, because
  // they work on the finished image.
  for (size_t i = 1; i < recipe.size(); ++i) {
    const std::string& m = recipe[i];
    const size_t eq = m.find('=');
    const std::string key = m.substr(0, eq);
    const std::string arg = eq == std::string::npos ? "" : m.substr(eq + 1);
    // Splits at the first colon only, so a text value may itself contain colons. A modifier
    // without "=" or ":" leaves the missing part empty.
    const size_t colon = arg.find(':');
    const std::string name = arg.substr(0, colon);
    const std::string value = colon == std::string::npos ? "" : arg.substr(colon + 1);
    if (key == "omit") {
      f.erase(name);
    } else if (key == "short") {
      f.truncate(name, std::stoul(value));
    } else if (key == "int") {
      // Sets the integer field only, which `image()` writes just for objects of kind Int.
      f.set_int(name, std::stoi(value));
    } else if (key == "text") {
      // The text is not padded again, so the stored length follows it: "text=TITLE:A_B" gives a
      // title of 3 characters instead of 72.
      f.set_text(name, unblank(value));
    } else if (key == "ints") {
      // ints=NAME:I:V sets element I (1-based) of an integer array.
      const size_t c2 = value.find(':');
      f.at(name).ints.at(std::stoul(value.substr(0, c2)) - 1) = std::stoi(value.substr(c2 + 1));
    } else if (key == "cut") {
      cut = std::stoul(arg);
    } else if (key == "twice") {
      twice = true;
    } else {
      throw std::invalid_argument("unknown modifier " + m);
    }
  }
  std::vector<unsigned char> out = image(f);
  if (twice) {
    // A separate copy is needed because inserting a vector's own range into itself is not allowed.
    const std::vector<unsigned char> again = out;
    out.insert(out.end(), again.begin(), again.end());
  }
  // Comes after the doubling wherever "cut" stands in the recipe, so the bytes are taken from the
  // end of the second copy. A cut as long as the image or longer leaves an empty file.
  out.resize(out.size() > cut ? out.size() - cut : 0);
  return out;
}

}  // namespace fixture

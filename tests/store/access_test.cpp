// Typed access by name: values, type and subscript errors, strings and
// address look-ups.
#include <bit>
#include <functional>
#include <string>

#include "tests/store/store_fixture.h"

using namespace store;

namespace {

// Checks reads and writes of stored objects by name, and what a refused call leaves behind. A test
// allocates objects, calls a get, a put or a look-up, then compares the results and the error
// lines. take_lines hands over the lines gathered so far and empties them, so those of one step
// must be taken before the next is judged. report builds the four lines expected of one failing
// routine: the error line, then the dump with that routine as its only entry.
class AccessTest : public StoreTest {
 protected:
  std::vector<std::string> report(int code, const std::string& msg, const std::string& routine) {
    std::vector<std::string> lines{error_line("    " + std::to_string(code), msg)};
    for (auto& l : dump({"      1 " + routine})) lines.push_back(l);
    return lines;
  }
};

TEST_F(AccessTest, ScalarGetWritesNothing) {
  mxalis("N", 300);
  int32_t v = 0;
  mxgtis("N", v);
  EXPECT_EQ(v, 300);
  EXPECT_TRUE(take_lines().empty());
}

TEST_F(AccessTest, ErrorsLeaveResultsAndStoreUntouched) {
  mxalis("ISC", 5);
  int32_t a = 0;
  mxalia("ARR", 3, a);
  for (int i = 0; i < 3; ++i) set_word_i(a + i, 10 + i);
  // NEXT lies directly behind ARR, so a put to ARR element 4 that got past the range check would
  // hit the header of NEXT, and one to element 0 the last header word of ARR, its N.
  mxalsa("NEXT", 1, a);
  set_word_f(a, 9.0f);

  struct Case {
    const char* what;
    std::function<void(int32_t&)> call;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"absent", [](int32_t& v) { mxgtis("NONE", v); }, report(14, "NOT FOUND IN NAME TABLE", "MXGTIS  ")},
      {"type", [](int32_t& v) { mxgtie("ISC", 1, v); }, report(15, "ILLEGAL USAGE (TYPE MISMATCH)", "MXGTIE  ")},
      {"above", [](int32_t& v) { mxgtie("ARR", 4, v); }, report(19, "THE SUBSCRIPT IS OUT OF RANGE", "MXGTIE  ")},
      {"zero", [](int32_t& v) { mxgtie("ARR", 0, v); }, report(19, "THE SUBSCRIPT IS OUT OF RANGE", "MXGTIE  ")},
      {"negative", [](int32_t& v) { mxgtie("ARR", -1000, v); },
       report(19, "THE SUBSCRIPT IS OUT OF RANGE", "MXGTIE  ")},
  };
  for (const Case& c : cases) {
    // No object here holds -7, so finding it afterwards shows that the failing get did not touch
    // its result.
    int32_t v = -7;
    c.call(v);
    EXPECT_EQ(v, -7) << c.what;
    EXPECT_EQ(take_lines(), c.lines) << c.what;
  }

  // Puts after the same errors store nothing.
  mxptie("ARR", 4, 99);
  mxptie("ARR", 0, 99);
  mxptie("ISC", 1, 99);
  mxptis("ARR", 99);
  EXPECT_EQ(take_lines().size(), 16u);
  int32_t v = 0;
  mxgtis("ISC", v);
  EXPECT_EQ(v, 5);
  for (int i = 1; i <= 3; ++i) {
    mxgtie("ARR", i, v);
    EXPECT_EQ(v, 9 + i);
  }
  float f = 0;
  mxgtse("NEXT", 1, f);
  EXPECT_EQ(f, 9.0f);
  EXPECT_TRUE(take_lines().empty());
}

TEST_F(AccessTest, LastElementAndBitPatterns) {
  int32_t a = 0;
  mxalia("I", 4, a);
  mxptie("I", 4, -123);
  int32_t iv = 0;
  mxgtie("I", 4, iv);
  EXPECT_EQ(iv, -123);

  mxalsa("S", 2, a);
  // A NaN with its quiet bit clear: arithmetic or a conversion on the way could set that bit, and
  // a NaN never equals itself, so the bits are compared.
  const float nan_bits = std::bit_cast<float>(0x7fa00001u);
  mxptse("S", 2, nan_bits);
  float sv = 0;
  mxgtse("S", 2, sv);
  EXPECT_EQ(std::bit_cast<uint32_t>(sv), 0x7fa00001u);

  mxalla("L", 3, a);
  // The next double above 1.0; a detour through a 32-bit real would round it to 1.0.
  const double d = std::bit_cast<double>(0x3ff0000000000001ull);
  mxptle("L", 3, d);
  double dv = 0;
  mxgtle("L", 3, dv);
  EXPECT_EQ(std::bit_cast<uint64_t>(dv), 0x3ff0000000000001ull);
  mxgtle("L", 4, dv);
  EXPECT_EQ(take_lines().size(), 4u);  // element 4 of 3: error 19
  EXPECT_EQ(std::bit_cast<uint64_t>(dv), 0x3ff0000000000001ull);
}

TEST_F(AccessTest, StringGet) {
  mxalch("T72", 72, std::string(72, 'Q'));
  struct Case {
    size_t len;
    std::string expect;
    size_t lines;
  };
  const Case cases[] = {
      {72, std::string(72, 'Q'), 0},
      {71, std::string(71, ' '), 4},
      {80, std::string(72, 'Q') + std::string(8, ' '), 0},
  };
  for (const Case& c : cases) {
    // The # fill shows which characters the get writes: a longer text is padded with blanks, while
    // one that is too short is blanked whole, not left as it was as with the numbers.
    std::string text(c.len, '#');
    mxgtch("T72", text);
    EXPECT_EQ(text, c.expect) << c.len;
    const auto lines = take_lines();
    EXPECT_EQ(lines.size(), c.lines) << c.len;
    if (c.lines) {
      EXPECT_EQ(lines[0], error_line("    18", "TOO SHORT CHARACTER AREA"));
    }
  }
}

TEST_F(AccessTest, StringPut) {
  mxalch("S8", 8, "12345678");
  std::string text(8, '#');
  mxptch("S8", "AB  ");
  mxgtch("S8", text);
  EXPECT_EQ(text, "AB      ");
  // Twelve characters into eight: the tail is dropped without an error line.
  mxptch("S8", "ABCDEFGHIJKL");
  mxgtch("S8", text);
  EXPECT_EQ(text, "ABCDEFGH");
  // A text whose length is not a multiple of 4: the rest of its word is blank.
  mxptch("S8", "XYZWV");
  mxgtch("S8", text);
  EXPECT_EQ(text, "XYZWV   ");
  EXPECT_TRUE(take_lines().empty());
}

TEST_F(AccessTest, ArrayLookUp) {
  mxalis("ISC", 1);
  int32_t a = 0;
  mxalsa("SA", 10, a);
  int32_t iadr = 0, n = 0;
  std::string type;
  mxgtar("ISC", iadr, n, type);
  EXPECT_EQ(n, -1);
  EXPECT_EQ(type, "ISCL    ");
  mxgtar("SA", iadr, n, type);
  EXPECT_EQ(n, 10);
  EXPECT_EQ(iadr, mxtgad("SA") + 5);
  EXPECT_EQ(type, "SARY    ");
  EXPECT_TRUE(take_lines().empty());
  // A count of -1 comes back for a scalar and for an absent name alike; the error lines tell the
  // two apart.
  mxgtar("NONE", iadr, n, type);
  EXPECT_EQ(n, -1);
  EXPECT_EQ(take_lines(), report(14, "NOT FOUND IN NAME TABLE", "MXGTAR  "));
}

TEST_F(AccessTest, AddressLookUpOfAbsentNameNamesIt) {
  int32_t iadr = 0;
  mxalch("C", 3, "ABC ");
  mxgtad("C", iadr);
  EXPECT_EQ(iadr, mxtgad("C") + 5);
  EXPECT_TRUE(take_lines().empty());
  mxgtad("XVL", iadr);
  std::vector<std::string> expected{" THE NAME IS UNDEFINED.:XVL"};
  for (auto& l : report(14, "NOT FOUND IN NAME TABLE", "MXGTAD  ")) expected.push_back(l);
  EXPECT_EQ(take_lines(), expected);
}

}  // namespace

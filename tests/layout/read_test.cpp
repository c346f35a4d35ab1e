// Formatted and list-directed reading: field rules, short lines, implied
// decimals, repeat counts, empty values, slashes, statuses and the integer
// rules of the command words.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "layout/internal.h"
#include "layout/layout.h"

namespace {

using layout::Status;
using layout::Want;

// Feeds short texts through the formatted and list-directed readers and checks the status, the
// stored values and, for fatal cases, the exact report. A read takes its text either directly or
// from a unit filled by feed, where successive reads continue at the next line. The Want argument
// decides what comes back as a status: a condition the caller did not ask for becomes a fatal
// report, which the fixture turns into an exception. Most tests ask for both conditions, and
// destinations are often preset to a marker so that an untouched value can be told from a stored
// one.
constexpr Want kBoth{true, true};

class ReadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    layout::reset_units();
    layout::set_fatal_mode(layout::FatalMode::Throw);
  }
  void TearDown() override { layout::reset_units(); }
};

struct IntsCase {
  const char* fmt;
  const char* text;
  std::vector<int32_t> want;
};

TEST_F(ReadTest, FormattedIntegers) {
  const IntsCase cases[] = {
      {"(I4)", "  -7", {-7}},
      {"(I4)", "1 2 ", {12}},
      {"(I4)", "12", {12}},
      {"(BZ,I4)", "12  ", {1200}},
      {"(BZ,I4)", " 1 2", {102}},
      {"(BZ,I4)", "12", {12}},  // the end of the line is no blank of the field
      {"(I4,I4)", "   5", {5, 0}},
      {"(2I5)", "1,2", {1, 2}},
      {"(I2/I2)", "1\n2\n", {1, 2}},
      {"(2I2)", " 1 2\n 3 4\n", {1, 2, 3, 4}},
      {"(T3,I2,1X,I1)", "ab12 7", {12, 7}},
      {"(I12)", "-2147483648", {INT32_MIN}},
      {"(I3)", "+5", {5}},
      {"(L2)", " T", {1}},
      {"(L3)", " .F", {0}},
      {"(Z4)", "  FF", {255}},
      {"(O4)", "  17", {15}},
      {"('xx',I2)", "ab12", {12}},
  };
  for (const auto& c : cases) {
    // The marker is not zero because zero is a proper result here: a field beyond the end of the
    // line stores 0, as the second I4 of "   5" does.
    std::vector<int32_t> got(c.want.size(), -99);
    const layout::Format f(c.fmt);
    EXPECT_EQ(layout::read(c.text, f, {layout::IntsOut(reinterpret_cast<unsigned char*>(got.data()),
                                                       static_cast<int32_t>(got.size()))},
                           kBoth),
              Status::Ok)
        << c.fmt << " '" << c.text << "'";
    EXPECT_EQ(got, c.want) << c.fmt << " '" << c.text << "'";
  }
}

struct RealsCase {
  const char* fmt;
  const char* text;
  std::vector<float> want;
};

// Digits without a point get d implied decimals: 1234 under F8.3 is 1.234, and a point in the text
// overrides d. An exponent is applied on top, so "15D1" under F8.2 is 0.15 times 10, or 1.5. A
// scale factor divides only a value without an exponent: under 2P, "123" is 1.23 / 100 = 0.0123,
// but "1.5E1" stays 15. In "1.5,2" the comma ends the first field, and F4.1 makes 0.2 of the rest.
TEST_F(ReadTest, FormattedReals) {
  const RealsCase cases[] = {
      {"(F8.3)", "1234", {1.234f}},
      {"(F8.3)", "    1234", {1.234f}},
      {"(F8.3)", "12.5", {12.5f}},
      {"(5F2.0)", "1 2 3", {1, 2, 3, 0, 0}},
      {"(F6.2)", "-1.5e2", {-150}},
      {"(F8.2)", "1.5+2", {150}},
      {"(F8.2)", "15D1", {1.5f}},
      {"(E10.3)", " 0.125E+01", {1.25f}},
      {"(G10.3)", "   7", {0.007f}},
      {"(F8.2)", "", {0}},
      {"(F8.2)", "  -  1.5", {-1.5f}},
      {"(2P,F8.2)", "123", {0.0123f}},
      {"(2P,F8.2)", "1.5E1", {15}},
      {"(F8.2,F4.1)", "1.5,2", {1.5f, 0.2f}},
  };
  for (const auto& c : cases) {
    std::vector<float> got(c.want.size(), -99);
    const layout::Format f(c.fmt);
    EXPECT_EQ(layout::read(c.text, f, {layout::RealsOut(reinterpret_cast<unsigned char*>(got.data()),
                                                        static_cast<int32_t>(got.size()))},
                           kBoth),
              Status::Ok)
        << c.fmt << " '" << c.text << "'";
    EXPECT_EQ(got, c.want) << c.fmt << " '" << c.text << "'";
  }
}

// The decimal text must round once, straight to the type of its destination, and give the same
// value as the compiler's literal. The float is compared by its bits, so a result one step away
// fails.
TEST_F(ReadTest, RealsAreCorrectlyRounded) {
  float f = 0;
  double d = 0;
  const layout::Format fmt("(F20.0)");
  ASSERT_EQ(layout::read("0.1", fmt, {layout::ROut(f)}, kBoth), Status::Ok);
  EXPECT_EQ(std::bit_cast<uint32_t>(f), std::bit_cast<uint32_t>(0.1f));
  ASSERT_EQ(layout::read("0.1", fmt, {layout::DOut(d)}, kBoth), Status::Ok);
  EXPECT_EQ(d, 0.1);
  ASSERT_EQ(layout::read_list("3.14159265358979", {layout::DOut(d)}, kBoth), Status::Ok);
  EXPECT_EQ(d, 3.14159265358979);
}

TEST_F(ReadTest, FormattedReadErrors) {
  struct Case {
    const char* fmt;
    const char* text;
  };
  // The integer cases cover a stray character and values past 32 bits; 2147483648 is the first
  // that no longer fits. 1E999 is beyond the range of a double as well as a float.
  const Case cases[] = {
      {"(I4)", "1.5"},  {"(I4)", "12x"},        {"(I12)", "99999999999"}, {"(I12)", "2147483648"},
      {"(F5.1)", "1..5"}, {"(F5.1)", "1.5x"},   {"(L2)", " X"},           {"(F8.0)", "1E999"},
  };
  for (const auto& c : cases) {
    int32_t i = 0;
    const layout::Format f(c.fmt);
    EXPECT_EQ(layout::read(c.text, f, {layout::IOut(i)}, kBoth), Status::Error) << c.fmt << " " << c.text;
  }
}

// The destination has four characters. A without a width takes that length; A2 stores two and pads
// with blanks on the right; A6 is wider than the destination and keeps the rightmost four of its
// columns, so "ABCDEF" gives "CDEF". A comma is ordinary text here and does not end the field,
// unlike in a numeric one.
TEST_F(ReadTest, CharacterFields) {
  struct Case {
    const char* fmt;
    const char* text;
    const char* want;
  };
  const Case cases[] = {
      {"(A)", "ABCDEF", "ABCD"}, {"(A2)", "ABCD", "AB  "}, {"(A6)", "ABCDEF", "CDEF"},
      {"(A)", "AB", "AB  "},     {"(A)", "", "    "},      {"(A4)", "A,B,", "A,B,"},
  };
  for (const auto& c : cases) {
    // The buffer has no terminator, so the comparison below builds its string from an explicit
    // length of 4. The question marks show any column the read fails to fill.
    char buf[4] = {'?', '?', '?', '?'};
    const layout::Format f(c.fmt);
    EXPECT_EQ(layout::read(c.text, f, {layout::AOut(buf)}, kBoth), Status::Ok) << c.fmt;
    EXPECT_EQ(std::string(buf, 4), c.want) << c.fmt << " '" << c.text << "'";
  }
}

// The line ends with the first field. The fields after it must still be stored, as zero and
// blanks, rather than keep their old contents, and the read counts as successful.
TEST_F(ReadTest, ShortRecordReadsZerosAndBlanks) {
  int32_t n = -1;
  float x = -1;
  char a[4] = {'?', '?', '?', '?'};
  const layout::Format f("(I5,F8.3,A4)");
  EXPECT_EQ(layout::read("   12", f, {layout::IOut(n), layout::ROut(x), layout::AOut(a)}, kBoth), Status::Ok);
  EXPECT_EQ(n, 12);
  EXPECT_EQ(x, 0.0f);
  EXPECT_EQ(std::string(a, 4), "    ");
}

// An empty value leaves its destination alone, which shows as the preset 9. "1.5,,2" has one
// between the commas, "2* 5" has two before the 5, and a slash leaves everything after it
// untouched. A sign after the digits starts an exponent without a letter, so "1.5-2" is 0.015.
// Copies or values beyond the list are dropped: "4*1" fills three places and still succeeds.
TEST_F(ReadTest, ListDirectedReals) {
  struct Case {
    const char* text;
    std::vector<float> want;
  };
  const Case cases[] = {
      {"1.5,,2", {1.5f, 9, 2}},
      {"1 2 /", {1, 2, 9}},
      {"1 / 5", {1, 9, 9}},
      {"3*7", {7, 7, 7}},
      {"2* 5", {9, 9, 5}},
      {"2*,5", {9, 9, 5}},
      {",5 6", {9, 5, 6}},
      {"1\n2\n3", {1, 2, 3}},
      {"1.5-2\t2e3 1.5D2", {0.015f, 2000, 150}},
      {"  1 ,  2 , 3 ", {1, 2, 3}},
      {"-.5 +2. 1e-1", {-0.5f, 2, 0.1f}},
      {"1 2 3 4 5", {1, 2, 3}},
      {"4*1", {1, 1, 1}},
  };
  for (const auto& c : cases) {
    std::vector<float> got(c.want.size(), 9);
    EXPECT_EQ(layout::read_list(c.text,
                                {layout::RealsOut(reinterpret_cast<unsigned char*>(got.data()),
                                                  static_cast<int32_t>(got.size()))},
                                kBoth),
              Status::Ok)
        << c.text;
    EXPECT_EQ(got, c.want) << c.text;
  }
}

TEST_F(ReadTest, ListDirectedErrors) {
  const char* bad_reals[] = {"abc", "1.5E", "1.5E+", "+3*7", "0*3", "1.5x 2", "'a'", "1e999"};
  for (const char* t : bad_reals) {
    // Two destinations keep the first value from being the last one. Characters after the number
    // of a last value are accepted, as in "1 2 3abc" further down, so "1.5x 2" is an error only
    // because another value is still wanted.
    float a = 9, b = 9;
    EXPECT_EQ(layout::read_list(t, {layout::ROut(a), layout::ROut(b)}, kBoth), Status::Error) << t;
  }
  float a = 9, b = 9;
  // Running out of text between values is the end, not an error, even when some destinations have
  // already been filled.
  EXPECT_EQ(layout::read_list("1 2", {layout::ROut(a), layout::ROut(b), layout::ROut(b)}, kBoth), Status::End);
  EXPECT_EQ(layout::read_list("", {layout::ROut(a)}, kBoth), Status::End);
}

// An integer may carry an exponent without a letter: "12+3" is 12 times 1000, "5-1" is 0.5 cut to
// 0, and "1+10" is too large. The letters E and D are refused, as is a point, though other letters
// after the digits of this single value are ignored, so "12ABC" gives 12. A repeat count must be
// unsigned and not zero; "5*" repeats an empty value and keeps the old one.
TEST_F(ReadTest, CommandWordIntegers) {
  struct Case {
    const char* text;
    Status status;
    int32_t value;  // the value after the read (old value 77 kept on error)
  };
  const Case cases[] = {
      {"12", Status::Ok, 12},
      {"+7", Status::Ok, 7},
      {"-3", Status::Ok, -3},
      {"007", Status::Ok, 7},
      {"3*7", Status::Ok, 7},
      {"  42", Status::Ok, 42},
      {"12+3", Status::Ok, 12000},
      {"5-1", Status::Ok, 0},
      {"-5-1", Status::Ok, 0},
      {"12ABC", Status::Ok, 12},
      {"5*", Status::Ok, 77},
      {",5", Status::Ok, 77},
      {"/", Status::Ok, 77},
      {"2147483647", Status::Ok, INT32_MAX},
      {"-2147483648", Status::Ok, INT32_MIN},
      {"1.5", Status::Error, 77},
      {"2E3", Status::Error, 77},
      {"2d3", Status::Error, 77},
      {"A", Status::Error, 77},
      {"-", Status::Error, 77},
      {"0*3", Status::Error, 77},
      {"00*3", Status::Error, 77},
      {"-2*3", Status::Error, 77},
      {"+2*3", Status::Error, 77},
      {"12+", Status::Error, 77},
      {"2147483648", Status::Error, 77},
      {"99999999999", Status::Error, 77},
      {"1+10", Status::Error, 77},
      {"", Status::End, 77},
      {"   ", Status::End, 77},
  };
  for (const auto& c : cases) {
    int32_t v = 77;
    EXPECT_EQ(layout::read_list(c.text, {layout::IOut(v)}, kBoth), c.status) << "'" << c.text << "'";
    // The value is checked after failures too: neither an error nor the end may change the
    // destination.
    EXPECT_EQ(v, c.value) << "'" << c.text << "'";
  }
}

// A read ends on the line where its last value stood and drops the rest of that line: the 3 after
// "1 2" is never seen, and the next read starts at 4. List-directed and formatted reads share the
// unit's position, so they can be mixed.
TEST_F(ReadTest, UnitReadsConsumeWholeLines) {
  layout::feed(8, "1 2 3\n4\n 5 6\n");
  int32_t a = 0, b = 0;
  EXPECT_EQ(layout::read_list(8, {layout::IOut(a), layout::IOut(b)}, kBoth), Status::Ok);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  EXPECT_EQ(layout::read_list(8, {layout::IOut(a)}, kBoth), Status::Ok);
  EXPECT_EQ(a, 4);
  const layout::Format f("(I3)");
  // I3 takes the first three columns of " 5 6", a blank, the 5 and a blank. The 6 in column 4 is
  // dropped with its line, so the next read finds the end.
  EXPECT_EQ(layout::read(8, f, {layout::IOut(a)}, kBoth), Status::Ok);
  EXPECT_EQ(a, 5);
  EXPECT_EQ(layout::read(8, f, {layout::IOut(a)}, kBoth), Status::End);
}

// An empty line adds no value, and the line end after "2," does not turn that comma into an empty
// value: the 3 on the next line is simply the third value. The 9 that follows it is dropped, so
// the next read gets 7.
TEST_F(ReadTest, ListReadSpansLines) {
  layout::feed(8, "1\n\n2,\n3 9\n7\n");
  std::vector<int32_t> v(3, 0);
  EXPECT_EQ(layout::read_list(8, {layout::IntsOut(reinterpret_cast<unsigned char*>(v.data()), 3)}, kBoth),
            Status::Ok);
  EXPECT_EQ(v, (std::vector<int32_t>{1, 2, 3}));
  int32_t a = 0;
  EXPECT_EQ(layout::read_list(8, {layout::IOut(a)}, kBoth), Status::Ok);
  EXPECT_EQ(a, 7);
}

// A list-directed read of three reals that also looks at what the record
// leaves on its last line: the flag by hand for each shape of that rest,
// and everything else (status, values, where the next read starts) as the
// plain read has it, with the short paths on and off. Each text is one
// record and a next line "9".
TEST_F(ReadTest, ListReadTellsWhatTheRecordLeavesOnItsLastLine) {
  constexpr float K = -5.0f;  // a value the read left alone
  const std::string pad(30, ' ');
  const std::string x5000(5000, 'x');
  struct Case {
    const char* name;
    std::string text;
    Status status;
    bool left;
    std::vector<float> values;
  };
  // The comma cases turn on which value a comma closes. In "1 2 ,," the first comma ends the 2 and
  // the second ends an empty third value, so the record is complete and nothing is left. One more
  // comma stands for a further empty value and sets the flag. Copies count in the same way: "1
  // 3*3" has two places for three copies, so one is left over. A slash ends the record, and
  // whatever follows it is not counted.
  const std::vector<Case> cases = {
      {"the line ends with the record", "1 2 3\n", Status::Ok, false, {1, 2, 3}},
      {"one more value", "1 2 3 4\n", Status::Ok, true, {1, 2, 3}},
      {"blanks, tabs and carriage returns", "1 2 3 \t\r \r\n", Status::Ok, false, {1, 2, 3}},
      {"blanks past a whole window", "1 2 3" + pad + "\n", Status::Ok, false, {1, 2, 3}},
      {"a value past a whole window of blanks", "1 2 3" + pad + "4\n", Status::Ok, true, {1, 2, 3}},
      {"codes of the next record in the same window", "1 2 3 4 5 6 7 8 9 1 2 3\n", Status::Ok, true, {1, 2, 3}},
      {"any character", "1 2 3 x\n", Status::Ok, true, {1, 2, 3}},
      {"the comma that ends the last value", "1 2 3,\n", Status::Ok, false, {1, 2, 3}},
      {"that comma after blanks", "1 2 3 , \n", Status::Ok, false, {1, 2, 3}},
      {"a second comma is an empty value", "1 2 3,,\n", Status::Ok, true, {1, 2, 3}},
      {"a record ended by an empty value", "1 2 ,,\n", Status::Ok, false, {1, 2, K}},
      {"a comma after that empty value", "1 2 ,,,\n", Status::Ok, true, {1, 2, K}},
      {"three empty values", ",,,\n", Status::Ok, false, {K, K, K}},
      {"four empty values", ",,,,\n", Status::Ok, true, {K, K, K}},
      {"a slash and a note", "1 2 3 / 4 5\n", Status::Ok, false, {1, 2, 3}},
      {"a comma then a slash", "1 2 3, / 4\n", Status::Ok, false, {1, 2, 3}},
      {"a slash ends the record early", "1 2 / 4 5\n", Status::Ok, false, {1, 2, K}},
      {"a repeat that fills the record", "1 2*3\n", Status::Ok, false, {1, 3, 3}},
      {"a repeat beyond the record", "1 3*3\n", Status::Ok, true, {1, 3, 3}},
      {"empty copies beyond the record", "1 2 3*\n", Status::Ok, true, {1, 2, K}},
      {"a record over three lines", "1\n\n2\n3\n", Status::Ok, false, {1, 2, 3}},
      {"values over on its last line", "1\n2\n3 4\n", Status::Ok, true, {1, 2, 3}},
      {"a short value last", "1 2 -3.25\n", Status::Ok, false, {1, 2, -3.25f}},
      {"a short value then another", "1 2 3.5 7\n", Status::Ok, true, {1, 2, 3.5f}},
      {"an exponent last", "1 2 3e0\n", Status::Ok, false, {1, 2, 3}},
      {"an exponent then another", "1 2 3e0 7\n", Status::Ok, true, {1, 2, 3}},
      // The reader takes the characters after a last value's number as
      // part of it; a carriage return ends the value for the look.
      {"CR LF line end", "1 2 3\r\n", Status::Ok, false, {1, 2, 3}},
      {"a character after a carriage return", "1 2 3\r5\n", Status::Ok, true, {1, 2, 3}},
      {"characters after the number", "1 2 3abc\n", Status::Ok, false, {1, 2, 3}},
      {"a long last value ending CR", "1 2 3" + x5000 + "\r\n", Status::Ok, false, {1, 2, 3}},
      {"a long last value, a character after CR", "1 2 3" + x5000 + "\r5\n", Status::Ok, true, {1, 2, 3}},
      {"CR early in a long last value", "1 2 3\r" + x5000 + "\n", Status::Ok, true, {1, 2, 3}},
      {"a repeat's last copy with a character after CR", "1 2*3\r5\n", Status::Ok, true, {1, 3, 3}},
      // Nothing is told without a whole record.
      {"a read error", "1 2 x 4\n", Status::Error, false, {1, 2, K}},
      {"the end of the file inside the record", "1 2\n", Status::End, false, {1, 2, K}},
  };
  for (const bool fast : {true, false}) {
    // The switch outlives a single read, so it is turned back on after the loop for the tests that
    // run later in the same process.
    layout::set_read_fast_paths(fast);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (fast ? "" : ", general path"));
      const bool whole = c.status != Status::End;
      // The end-of-file case gets no next line: a list-directed read continues over line ends, so
      // the 9 would be taken as its missing third value.
      const std::string text = c.text + (whole ? "9\n" : "");
      struct Got {
        Status status, next_status;
        std::vector<float> values;
        float next;
      } got[2];
      // Starts as the opposite of the expected flag, so a read that never sets it fails the check.
      bool left = !c.left;
      for (int look = 0; look < 2; ++look) {
        // Both rounds start from the same text: round 0 is the plain read and round 1 the one that
        // also reports the flag. Feeding again also removes whatever the round before left unread.
        layout::feed(8, text);
        std::vector<float> v(3, K);
        const layout::Dest dest[] = {layout::RealsOut(reinterpret_cast<unsigned char*>(v.data()), 3)};
        got[look].status = look ? layout::read_list(8, dest, kBoth, left) : layout::read_list(8, dest, kBoth);
        got[look].values = v;
        // Preset so that the two rounds also compare equal when the next read stores nothing, as
        // at the end of the file.
        got[look].next = 0;
        // Shows where the read before it stopped. Looking at the rest of the line must not move
        // the start of the next read, so a 9 is expected here even after a failed read.
        got[look].next_status = layout::read_list(8, {layout::ROut(got[look].next)}, kBoth);
      }
      EXPECT_EQ(got[1].status, c.status);
      EXPECT_EQ(left, c.left);
      EXPECT_EQ(got[1].values, c.values);
      if (whole) {
        EXPECT_EQ(got[1].next_status, Status::Ok);
        EXPECT_EQ(got[1].next, 9.0f);
      }
      // The plain read is compared with the read checked above, not with the table, so any effect
      // of the look on status, values or position shows up.
      EXPECT_EQ(got[0].status, got[1].status);
      EXPECT_EQ(got[0].values, got[1].values);
      EXPECT_EQ(got[0].next_status, got[1].next_status);
      EXPECT_EQ(got[0].next, got[1].next);
    }
  }
  layout::set_read_fast_paths(true);
  // The last line without a line feed: no whole record, whatever is left.
  layout::feed(8, "1 2 3 4");
  float v[3];
  const layout::Dest dest[] = {layout::RealsOut(reinterpret_cast<unsigned char*>(v), 3)};
  // Starts true although a 4 does remain: without a whole record the read must clear the flag
  // rather than leave it alone.
  bool left = true;
  EXPECT_EQ(layout::read_list(8, dest, kBoth, left), Status::End);
  EXPECT_FALSE(left);
}

// The same unfinished last line gives three outcomes, chosen by the Want argument, whose members
// are error and then end. A caller that asked for the end gets End, one that asked only for errors
// gets Error, and one that asked for neither gets the fatal report. This holds even when the text
// would satisfy the whole list, as "3 4" does for two reals.
TEST_F(ReadTest, LastRecordWithoutLineFeed) {
  const layout::Format line("(A)");
  char buf[8];
  // The command reader asks for end of file: the unfinished line is the end.
  layout::feed(5, "ONE\nTWO");
  EXPECT_EQ(layout::read(5, line, {layout::AOut(buf)}, Want{false, true}), Status::Ok);
  EXPECT_EQ(std::string(buf, 8), "ONE     ");
  EXPECT_EQ(layout::read(5, line, {layout::AOut(buf)}, Want{false, true}), Status::End);

  // The raw data reader asks for read errors only: the record is an error.
  layout::feed(8, "1 2\n3 4");
  float x[2];
  EXPECT_EQ(layout::read_list(8, {layout::RealsOut(reinterpret_cast<unsigned char*>(x), 2)}, Want{true, false}),
            Status::Ok);
  EXPECT_EQ(layout::read_list(8, {layout::RealsOut(reinterpret_cast<unsigned char*>(x), 2)}, Want{true, false}),
            Status::Error);
  layout::feed(8, "  1.5  2.5");
  const layout::Format f("(2F5.1)");
  EXPECT_EQ(layout::read(8, f, {layout::RealsOut(reinterpret_cast<unsigned char*>(x), 2)}, Want{true, false}),
            Status::Error);

  // Nobody asked: the fatal end-of-file report.
  layout::feed(8, "7");
  int32_t n = 0;
  try {
    layout::read_list(8, {layout::IOut(n)}, Want{});
    FAIL() << "no fatal report";
  } catch (const layout::FatalError& e) {
    EXPECT_STREQ(e.what(),
                 "list in: end of file\n"
                 "apparent state: unit 8 (unnamed)\n"
                 "lately reading sequential formatted external IO\n");
  }
}

// Each call leaves out the condition that its input causes, so the report is thrown instead of a
// status returned. The reports differ in three ways: the first line names the formatted or the
// list-directed reader, the state names a unit or internal I/O, and only a formatted read adds its
// last format.
TEST_F(ReadTest, FatalReportsOfReads) {
  layout::feed(5, "");
  int32_t n = 0;
  const layout::Format f("(I5)");
  try {
    // Asking for errors does not cover this case: with no characters at all there is no unfinished
    // record to call an error, so the end of the file stays fatal.
    layout::read(5, f, {layout::IOut(n)}, Want{true, false});
    FAIL() << "no fatal report";
  } catch (const layout::FatalError& e) {
    EXPECT_STREQ(e.what(),
                 "fmt: end of file\n"
                 "apparent state: unit 5 (unnamed)\n"
                 "last format: (I5)\n"
                 "lately reading sequential formatted external IO\n");
  }
  try {
    layout::read_list("1.5", {layout::IOut(n)}, Want{false, true});
    FAIL() << "no fatal report";
  } catch (const layout::FatalError& e) {
    EXPECT_STREQ(e.what(),
                 "list in: invalid integer\n"
                 "apparent state: internal I/O\n"
                 "lately reading sequential formatted internal IO\n");
  }
  layout::feed(8, "12x\n");
  try {
    layout::read(8, f, {layout::IOut(n)}, Want{false, true});
    FAIL() << "no fatal report";
  } catch (const layout::FatalError& e) {
    EXPECT_STREQ(e.what(),
                 "fmt: read unexpected character\n"
                 "apparent state: unit 8 (unnamed)\n"
                 "last format: (I5)\n"
                 "lately reading sequential formatted external IO\n");
  }
}

// The closing parenthesis is missing, yet constructing the object reports nothing; the error
// appears when the layout is first used in a read. It is fatal even with kBoth, since that
// argument covers conditions of the input and not of the format.
TEST_F(ReadTest, UserLayoutIsCompiledWhenUsed) {
  layout::UserFormat bad("(F8.3");  // no error yet
  layout::feed(8, "1\n");
  float x = 0;
  try {
    layout::read(8, bad, {layout::ROut(x)}, kBoth);
    FAIL() << "no fatal report";
  } catch (const layout::FatalError& e) {
    EXPECT_STREQ(e.what(),
                 "startio: error in format\n"
                 "apparent state: unit 8 (unnamed)\n"
                 "last format: (F8.3\n"
                 "lately reading sequential formatted external IO\n");
  }
  // The trailing blanks of a layout are accepted. The failed read did not use up its line: this
  // one still finds the "1", which three implied decimals turn into 0.001.
  layout::UserFormat good("(F8.3)                      ");
  EXPECT_EQ(layout::read(8, good, {layout::ROut(x)}, kBoth), Status::Ok);
  EXPECT_EQ(x, 0.001f);
}

// F8.3 needs the first eight columns, and the rest of the line has to be skipped up to its line
// feed. The second read proves that the skip stops there: it must get 2.5 and not some of the
// sevens.
TEST_F(ReadTest, HugeLineCostsNoMemory) {
  // A line of 50 million characters: the read keeps only its 8 columns.
  std::string text = "   1.250";
  text.append(50'000'000, '7');
  text += "\n   2.500\n";
  layout::feed(8, std::move(text));
  const layout::Format f("(F8.3)");
  float x = 0;
  EXPECT_EQ(layout::read(8, f, {layout::ROut(x)}, kBoth), Status::Ok);
  EXPECT_EQ(x, 1.25f);
  EXPECT_EQ(layout::read(8, f, {layout::ROut(x)}, kBoth), Status::Ok);
  EXPECT_EQ(x, 2.5f);
  // A list-directed value that long is an error, not an allocation.
  std::string digits(10'000'000, '1');
  EXPECT_EQ(layout::read_list(digits, {layout::ROut(x), layout::ROut(x)}, kBoth), Status::Error);
}

}  // namespace

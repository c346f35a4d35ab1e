// Saved-object file: the writer's exact bytes, restore, and refusal of
// short, cut and inconsistent files.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "tests/store/store_fixture.h"

using namespace store;
using Bytes = std::vector<unsigned char>;

namespace {

// Builds saved-object files byte by byte, loads them through unit 1 and checks the directory, the
// work words and the listing. An object is three framed records: a name record with the header and
// data word counts, a header record and a data record. The helpers build a payload first and frame
// it afterwards, so a test can damage one count or length and leave the rest consistent.
// Inconsistent counts or types end a restore with error 16, short or cut records with a fatal
// exception. Numbers are written in the machine's own byte order.
void put32(Bytes& b, int32_t v) {
  unsigned char x[4];
  std::memcpy(x, &v, 4);
  b.insert(b.end(), x, x + 4);
}

// Adds no terminator and no padding, so a type code is passed with its blanks, eight characters in
// all.
void put_text(Bytes& b, std::string_view s) { b.insert(b.end(), s.begin(), s.end()); }

// One framed record around a payload.
Bytes record(const Bytes& payload) {
  // The byte count stands before and after the payload and does not include itself: a payload of 4
  // bytes makes a record of 12.
  Bytes r;
  put32(r, static_cast<int32_t>(payload.size()));
  r.insert(r.end(), payload.begin(), payload.end());
  put32(r, static_cast<int32_t>(payload.size()));
  return r;
}

// A payload of 16 bytes: the name filled up to eight characters, then the two counts. The name
// must not be longer than eight, since 8 - name.size() is unsigned and would wrap to a huge
// length.
Bytes name_payload(std::string_view name, int32_t nh, int32_t nd) {
  Bytes p;
  put_text(p, std::string(name) + std::string(8 - name.size(), ' '));
  put32(p, nh);
  put32(p, nd);
  return p;
}

// The three records of an integer scalar.
Bytes iscl(std::string_view name, int32_t v) {
  // The header is 4 words, two of text and two counts, so the records take 24, 24 and 12 bytes, 60
  // in all.
  Bytes out = record(name_payload(name, 4, 1));
  Bytes h;
  put_text(h, "ISCL    ");
  put32(h, 4);
  put32(h, 1);
  Bytes d;
  put32(d, v);
  for (const Bytes& r : {record(h), record(d)}) out.insert(out.end(), r.begin(), r.end());
  return out;
}

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class RestoreTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // The process id keeps test processes that run at the same time out of each other's directory.
    dir = std::filesystem::temp_directory_path() / ("store_restore_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
  }
  void TearDown() override {
    // The units are reset before the files go, because a restore that ends in an exception does
    // not reach its close.
    StoreTest::TearDown();
    std::filesystem::remove_all(dir);
  }

  // Writes the bytes to a file and restores it from unit 1.
  void restore(const Bytes& bytes) {
    path = (dir / "result.dat").string();
    // The temporary stream is destroyed at the end of this statement, which writes out and closes
    // the file before it is opened for reading.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    std::string why;
    ASSERT_TRUE(layout::open(1, path, layout::Access::Binary, &why)) << why;
    mxrstr(1);
    layout::close(1);
  }

  static std::string count_line(int n) {
    std::string digits = std::to_string(n);
    return " MXRSTR: INPUT " + std::string(9 - digits.size(), ' ') + digits + " OBJECTS";
  }

  std::filesystem::path dir;
  std::string path;
};

TEST_F(RestoreTest, WriterProducesTheSixtyByteExample) {
  mxalis("N", 300);
  Bytes image;
  mxsave(image);
  const Bytes expected = iscl("N", 300);
  EXPECT_EQ(expected.size(), 60u);
  EXPECT_EQ(image, expected);
}

TEST_F(RestoreTest, RestoresTheExampleAndCountsIt) {
  restore(iscl("N", 300));
  EXPECT_EQ(take_lines(), std::vector<std::string>{count_line(1)});
  int32_t v = 0;
  mxgtis("N", v);
  EXPECT_EQ(v, 300);
  EXPECT_EQ(mxcstk.depth, 0);
}

TEST_F(RestoreTest, EmptyFileHasNoObjects) {
  restore({});
  EXPECT_EQ(take_lines(), std::vector<std::string>{" MXRSTR: INPUT         0 OBJECTS"});
}

TEST_F(RestoreTest, LongerNameRecordIsSkippedToItsEnd) {
  // The reader needs only the first 16 bytes. Finding M afterwards shows that it moved on by the
  // record length, not by the bytes it used.
  Bytes p = name_payload("N", 4, 1);
  put32(p, 0x12345678);  // 20 bytes
  Bytes h;
  put_text(h, "ISCL    ");
  put32(h, 4);
  put32(h, 1);
  Bytes d;
  put32(d, 300);
  restore(record(p) + record(h) + record(d) + iscl("M", 7));
  EXPECT_EQ(take_lines(), std::vector<std::string>{count_line(2)});
  int32_t v = 0;
  mxgtis("N", v);
  EXPECT_EQ(v, 300);
  mxgtis("M", v);
  EXPECT_EQ(v, 7);
}

TEST_F(RestoreTest, RefusedHeadersStopReadingWithError16) {
  Bytes bad_type_h;
  put_text(bad_type_h, "XXXX    ");
  put32(bad_type_h, 4);
  put32(bad_type_h, 1);
  Bytes sary_h;  // N = 10 but ND = 2
  put_text(sary_h, "SARY    ");
  put32(sary_h, 5);
  put32(sary_h, 2);
  put32(sary_h, 10);
  Bytes nd_h;  // header word 4 says 2, name record says 1
  put_text(nd_h, "ISCL    ");
  put32(nd_h, 4);
  put32(nd_h, 2);
  Bytes d1;
  put32(d1, 1);
  // Two data words match the ND of 2, so the count of 10 in the header is the only thing wrong in
  // that case.
  Bytes d2 = d1 + d1;
  // The object A takes records 1 to 3: the damage lies in the name record
  // (4) or the header record (5) of the object after it.
  struct Case {
    const char* what;
    Bytes tail;
    int64_t damaged_from;
  };
  const Case cases[] = {
      {"NH 300", record(name_payload("X", 300, 1)), 4},
      {"NH 3", record(name_payload("X", 3, 1)), 4},
      {"negative ND", record(name_payload("X", 4, -1)), 4},
      {"unknown type", record(name_payload("X", 4, 1)) + record(bad_type_h) + record(d1), 5},
      {"count disagrees", record(name_payload("X", 5, 2)) + record(sary_h) + record(d2), 5},
      {"ND disagrees", record(name_payload("X", 4, 1)) + record(nd_h) + record(d1), 5},
  };
  for (const Case& c : cases) {
    mxtclr(500000);
    restore(iscl("A", 1) + c.tail + iscl("B", 2));
    // The object before the damage stays loaded and is counted; X and the intact B behind it are
    // not entered.
    std::vector<std::string> expected{count_line(1), error_line("    16", "WORK AREA OVERFLOW")};
    for (auto& l : dump({"      1 MXRSTR  "})) expected.push_back(l);
    EXPECT_EQ(take_lines(), expected) << c.what;
    EXPECT_NE(mxtgad("A"), 0) << c.what;
    EXPECT_EQ(mxtgad("X"), 0) << c.what;
    EXPECT_EQ(mxtgad("B"), 0) << c.what;
    EXPECT_EQ(restore_damaged_record(), c.damaged_from) << c.what;
    // The next restore starts afresh: a whole file is damaged nowhere.
    mxtclr(500000);
    restore(iscl("A", 1) + iscl("B", 2));
    take_lines();
    EXPECT_EQ(restore_damaged_record(), 0) << c.what;
  }
}

TEST(MessageText, ControlCharactersOfUserInputAreShownInCaretForm) {
  struct Case {
    std::string input, shown;
  };
  // A control character is shown as a caret and the character 64 places up: carriage return is 13,
  // and 13 + 64 = 77 is M. The delete character, 127, goes down by 64 instead, to 63, the question
  // mark.
  const Case cases[] = {
      {"raw.dat", "raw.dat"},
      {"60000\r", "60000^M"},
      {"a\tb", "a^Ib"},
      {std::string("x\0y", 3), "x^@y"},
      {"\x1b[2J", "^[[2J"},
      {"del\x7f", "del^?"},
      {"caf\xc3\xa9 ^ ok", "caf\xc3\xa9 ^ ok"},  // other bytes and a caret itself stay as they are
  };
  for (const Case& c : cases) EXPECT_EQ(visible_text(c.input), c.shown) << c.shown;
}

TEST_F(RestoreTest, LoadingTwiceRefusesEveryObjectOnce) {
  const Bytes file = iscl("A", 1) + iscl("B", 2);
  restore(file);
  take_lines();
  const int32_t top = mxcwrk.top;
  restore(file);
  std::vector<std::string> one{error_line("    13", "DUPLICATE NAME")};
  for (auto& l : dump({"      3 MXTINS  ", "      2 MXWALC  ", "      1 MXRSTR  "})) one.push_back(l);
  std::vector<std::string> expected = one;
  expected.insert(expected.end(), one.begin(), one.end());
  // Refused objects are counted as well: the number tells how many were read, not how many were
  // entered.
  expected.push_back(count_line(2));
  EXPECT_EQ(take_lines(), expected);
  EXPECT_EQ(mxcwrk.top, top);
  int32_t v = 0;
  mxgtis("B", v);
  EXPECT_EQ(v, 2);
}

TEST_F(RestoreTest, RoundTripKeepsEveryWord) {
  int32_t a = 0;
  mxalsa("V", 5, a);
  for (int i = 0; i < 5; ++i) set_word_f(a + i, 0.25f * static_cast<float>(i) - 1.0f);
  mxalch("TITLE", 11, "HELLO WORLD!");
  mxalls("D", 2.5);
  mxalia("IDX", 0, a);
  Bytes image;
  mxsave(image);
  // Comparing the words as integers avoids rounding and covers headers as well as data; it also
  // needs the objects to come back in their old order.
  const std::vector<int32_t> before(mxcwrk.words.begin(), mxcwrk.words.begin() + mxcwrk.top);
  mxtclr(500000);
  restore(image);
  EXPECT_EQ(take_lines(), std::vector<std::string>{count_line(4)});
  const std::vector<int32_t> after(mxcwrk.words.begin(), mxcwrk.words.begin() + mxcwrk.top);
  EXPECT_EQ(after, before);
}

// Short or cut records end the program with the fatal report.
TEST_F(RestoreTest, ShortAndCutRecordsAreFatal) {
  const Bytes good = iscl("N", 300);
  Bytes short_header = record(name_payload("X", 5, 1));
  Bytes h12;
  put_text(h12, "SARY    ");
  put32(h12, 5);
  short_header = short_header + record(h12);
  Bytes huge_data = record(name_payload("X", 5, 1000));
  Bytes hh;
  put_text(hh, "SARY    ");
  put32(hh, 5);
  put32(hh, 1000);
  put32(hh, 1000);
  huge_data = huge_data + record(hh);
  put32(huge_data, 4000);
  put32(huge_data, 1);
  // The data record's length says 8 bytes; the 4 that ND needs follow, then
  // the file ends.
  Bytes promising(good.begin(), good.end() - 12);
  put32(promising, 8);
  put32(promising, 300);
  struct Case {
    const char* what;
    Bytes bytes;
    std::string first_line;
  };
  // The data record of the 60-byte image starts at byte 48. Ending exactly there leaves no record
  // to begin, hence the "start" report; ending later, at 54, 56 or 59, breaks a record already
  // begun.
  const Case cases[] = {
      {"name record of 8 bytes", record(Bytes(8, ' ')), "do_us: off end of record"},
      {"header shorter than NH words", short_header, "do_us: off end of record"},
      {"cut inside the data record", Bytes(good.begin(), good.end() - 6), "do_us: end of file"},
      {"data record missing", Bytes(good.begin(), good.begin() + 48), "start: end of file"},
      {"data longer than the file", huge_data, "do_us: end of file"},
      {"last trailing length word missing", Bytes(good.begin(), good.end() - 4), "do_us: end of file"},
      {"last trailing length word cut", Bytes(good.begin(), good.end() - 1), "do_us: end of file"},
      {"last record promising more than follows", promising, "do_us: end of file"},
  };
  for (const Case& c : cases) {
    mxtclr(500000);
    try {
      restore(c.bytes);
      ADD_FAILURE() << c.what << ": no fatal report";
    } catch (const layout::FatalError& e) {
      const std::string report = e.what();
      EXPECT_EQ(report.substr(0, report.find('\n')), c.first_line) << c.what;
      EXPECT_NE(report.find("apparent state: unit 1 named " + path), std::string::npos) << report;
      EXPECT_NE(report.find("lately reading sequential unformatted external IO"), std::string::npos) << report;
    }
    EXPECT_EQ(mxtgad("X"), 0) << c.what;
    // The exception skipped both the close and the normal way out of the restore. So the units are
    // reset, the capture is set up again as in SetUp, and the stack is emptied by hand before the
    // next case.
    layout::reset_units();
    layout::capture(layout::kStdout, &out);
    out.clear();
    mxcstk.depth = 0;
  }
}

// Whether a file can begin a saved-object file, judged on its first record:
// the report program's INFILE refuses any other file before restoring it.
TEST_F(RestoreTest, FirstRecordDecidesWhetherAFileCanBeASavedObjectFile) {
  const Bytes good = iscl("N", 300);
  Bytes bad_type = record(name_payload("N", 4, 1));
  Bytes h;
  put_text(h, "JUNK    ");
  put32(h, 4);
  put32(h, 1);
  bad_type = bad_type + record(h);
  Bytes bad_tail = good;
  // Bytes 0 to 3 hold the leading length and 4 to 19 the payload, so this changes the low byte of
  // the trailing 16.
  bad_tail[20] = 17;  // the name record's trailing length word
  struct Case {
    const char* what;
    Bytes bytes;
    bool can_be;
  };
  // The cut file of 30 bytes holds a whole name record of 24 and only part of the header record,
  // and passes; 20 bytes fall short of the name record and fail. The text has 24 bytes, the size
  // of a name record, so its length cannot be what refuses it.
  const Case cases[] = {
      {"empty file", {}, true},
      {"one object", good, true},
      {"name record of 20 bytes", record(name_payload("N", 4, 1) + Bytes(4, 0)), true},
      {"cut inside the first header record", Bytes(good.begin(), good.begin() + 30), true},
      {"text", Bytes{'1', ' ', '2', '\n', '3', ' ', '4', '\n', '5', ' ', '6', '\n',
                     '7', ' ', '8', '\n', '9', ' ', '9', '\n', '0', ' ', '0', '\n'}, false},
      {"fewer bytes than a name record", Bytes(good.begin(), good.begin() + 20), false},
      {"name record of 8 bytes", record(Bytes(8, ' ')), false},
      {"trailing length word differs", bad_tail, false},
      {"NH of 300", record(name_payload("N", 300, 1)), false},
      {"NH of 3", record(name_payload("N", 3, 1)), false},
      {"negative ND", record(name_payload("N", 4, -1)), false},
      {"unknown type code", bad_type, false},
  };
  for (const Case& c : cases) {
    path = (dir / "probe.dat").string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(c.bytes.data()),
                                                static_cast<std::streamsize>(c.bytes.size()));
    std::string why;
    ASSERT_TRUE(layout::open(1, path, layout::Access::Binary, &why)) << why;
    EXPECT_EQ(starts_saved_object_file(1), c.can_be) << c.what;
    // The unit is left at the start: a restore of a good file still loads it.
    if (c.can_be && !c.bytes.empty() && c.bytes.size() == good.size()) {
      mxrstr(1);
      int32_t v = 0;
      mxgtis("N", v);
      EXPECT_EQ(v, 300) << c.what;
    }
    layout::close(1);
    take_lines();
    mxtclr(500000);
  }
}

// The room of the work area is a run-time value: mxtclr holds the capacity
// to it, and words beyond it are outside the work area.
TEST_F(RestoreTest, WorkRoomSetForTheRun) {
  struct Case {
    int64_t room;
    bool accepted;
    int32_t request;
    int32_t capacity;
  };
  // The refused rooms come first: their rows expect 500000, the room still in force from before,
  // and would fail after a row that had set another one. The last row puts 500000 back.
  const Case cases[] = {
      {49999, false, 500000, 500000},      {2147483647, false, 500000, 500000},
      {50000, true, 500000, 50000},        {1000000, true, 900000, 900000},
      {1000000, true, 2000000, 1000000},   {500000, true, 500000, 500000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(set_work_room(c.room), c.accepted) << c.room;
    mxtclr(c.request);
    EXPECT_EQ(mxcwrk.capacity, c.capacity) << c.room;
    EXPECT_EQ(work_room(), c.accepted ? c.room : 500000) << c.room;
    EXPECT_NO_THROW(word_i(work_room()));
    EXPECT_THROW(word_i(work_room() + 1), std::out_of_range);
  }
  // An object larger than the capacity is refused, and the refusal tells
  // how large a work area would have held it.
  ASSERT_TRUE(set_work_room(600000));
  mxtclr(600000);
  reset_room_needed();
  int32_t a = 0;
  mxalsa("BIG", 600000, a);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(room_needed(), 600006);  // 600000 data words, a 5-word header, one word to spare
  mxalsa("SMALL", 10, a);
  EXPECT_NE(a, 0);
  EXPECT_EQ(room_needed(), 600006 + 15);  // the object made afterwards counts too
  reset_room_needed();
  EXPECT_EQ(room_needed(), 0);
  take_lines();
  // The room outlives the test, and the fixture's clearing with 500000 would be held to whatever
  // room was left.
  ASSERT_TRUE(set_work_room(500000));
  mxtclr(500000);
}

}  // namespace

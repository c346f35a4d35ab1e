// Units: files opened by name and on first use, truncation of written
// files, rewind, binary access, write failures, the open line of "$", the
// fatal report and the exit status.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <algorithm>
#include <vector>

#include "layout/layout.h"

namespace {

namespace fs = std::filesystem;
using layout::I;

// Reads in binary, so line ends are compared byte for byte. A file that cannot be opened also
// gives "", which is why a test that cares whether an empty file exists asks fs::exists as well.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Replaces whatever the file held. The stream closes when the function returns, so a unit opened
// afterwards sees the complete text.
void put_file(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

// Units are state shared by the whole process and names like fort.12 are relative, so each test
// starts from reset units in an empty working directory of its own.
class UnitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    layout::reset_units();
    layout::set_fatal_mode(layout::FatalMode::Throw);
    old_ = fs::current_path();
    // The process id and the test name keep test processes running side by side out of each
    // other's files; remove_all then clears leftovers under the same name.
    dir_ = fs::temp_directory_path() / ("layout_units_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::current_path(dir_);
  }
  // The working directory goes back to old_ before dir_ is deleted, so the process never stands in
  // a directory that is gone.
  void TearDown() override {
    layout::reset_units();
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  // Relies on the Throw mode set in SetUp, which turns the fatal report into an exception. If f
  // returns normally the result is a fixed text that equals no real report, so a missing failure
  // shows up in the comparison. Other exceptions pass through.
  static std::string fatal_text(const std::function<void()>& f) {
    try {
      f();
    } catch (const layout::FatalError& e) {
      return e.what();
    }
    return "(no fatal report)";
  }
  fs::path old_, dir_;
};

TEST_F(UnitTest, UnopenedUnitIsConnectedToFortFile) {
  const layout::Format f("(1H ,I3)");
  const int32_t v = 42;
  layout::write(12, f, {I(v)});
  EXPECT_TRUE(layout::is_open(12));
  EXPECT_EQ(layout::unit_name(12), "fort.12");
  // Unit 12 is still open here, so its line has to be flushed before the file is read from
  // outside.
  layout::flush_all();
  EXPECT_EQ(slurp("fort.12"), "  42\n");
  // An existing fort file is rewritten from its start.
  layout::close(12);
  // The old text is longer than the new line, so anything left of it would show after "  42".
  put_file("fort.13", "OLD CONTENT THAT IS LONGER\nSECOND\n");
  layout::write(13, f, {I(v)});
  layout::close(13);
  EXPECT_EQ(slurp("fort.13"), "  42\n");
}

// Opening and closing alone keeps all 16 bytes. One write makes the file end after that write: "
// X" and its newline, 3 bytes, with nothing of the old second line.
TEST_F(UnitTest, OpenDoesNotEmptyAndWrittenFilesEndAtTheirLastLine) {
  put_file("data.txt", "AAAAAAAAAA\nBBBB\n");
  std::string why;
  ASSERT_TRUE(layout::open(20, "data.txt", layout::Access::Text, &why)) << why;
  layout::close(20);
  EXPECT_EQ(slurp("data.txt"), "AAAAAAAAAA\nBBBB\n");

  ASSERT_TRUE(layout::open(20, "data.txt", layout::Access::Text, &why)) << why;
  layout::write_list(20, {layout::A("X")});
  layout::close(20);
  EXPECT_EQ(slurp("data.txt"), " X\n");

  ASSERT_TRUE(layout::open(21, "new.txt", layout::Access::Text, &why)) << why;
  EXPECT_TRUE(fs::exists("new.txt"));
  layout::close(21);
  EXPECT_EQ(slurp("new.txt"), "");
}

TEST_F(UnitTest, OpenFailuresAreReported) {
  fs::create_directory("adir");
  std::string why;
  EXPECT_FALSE(layout::open(20, "adir", layout::Access::Text, &why));
  EXPECT_FALSE(why.empty());
  EXPECT_FALSE(layout::open(20, "missing/dir/file", layout::Access::Text, &why));
  // The explicit length 3 carries the zero byte into the name; a plain literal would be cut to "a"
  // and could be opened.
  EXPECT_FALSE(layout::open(20, std::string_view("a\0b", 3), layout::Access::Text, &why));
  EXPECT_FALSE(layout::open(6, "x", layout::Access::Text, &why));
}

// After two writes the rewind puts the unit back at the first line, so reading gives 1, then 2,
// then End. A second rewind makes the unit readable again after End.
TEST_F(UnitTest, RewindReadsBackWhatWasWritten) {
  std::string why;
  ASSERT_TRUE(layout::open(8, "rw.txt", layout::Access::Text, &why));
  const layout::Format f("(I4)");
  const int32_t a = 1, b = 2;
  layout::write(8, f, {I(a)});
  layout::write(8, f, {I(b)});
  layout::rewind(8);
  int32_t x = 0;
  EXPECT_EQ(layout::read(8, f, {layout::IOut(x)}, {}), layout::Status::Ok);
  EXPECT_EQ(x, 1);
  EXPECT_EQ(layout::read(8, f, {layout::IOut(x)}, {}), layout::Status::Ok);
  EXPECT_EQ(x, 2);
  EXPECT_EQ(layout::read(8, f, {layout::IOut(x)}, {false, true}), layout::Status::End);
  layout::rewind(8);
  EXPECT_EQ(layout::read(8, f, {layout::IOut(x)}, {}), layout::Status::Ok);
  EXPECT_EQ(x, 1);
}

// Position traced: read 3 (at 3), skip 4 (at 7), 3 left. Asking for 4 then returns the last 3
// bytes, 8 9 10, and a skip at the end moves 0. Short counts are results here, not errors.
TEST_F(UnitTest, BinaryRecords) {
  std::string why;
  ASSERT_TRUE(layout::open(1, "obj.bin", layout::Access::Binary, &why));
  const unsigned char bytes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  layout::write_bytes(1, bytes, sizeof bytes);
  layout::close(1);
  ASSERT_TRUE(layout::open(1, "obj.bin", layout::Access::Binary, &why));
  EXPECT_EQ(layout::bytes_remaining(1), 10u);
  unsigned char b[4] = {};
  EXPECT_EQ(layout::read_bytes(1, b, 3), 3u);
  EXPECT_EQ(b[2], 3);
  EXPECT_EQ(layout::skip_bytes(1, 4), 4u);
  EXPECT_EQ(layout::bytes_remaining(1), 3u);
  EXPECT_EQ(layout::read_bytes(1, b, 4), 3u);
  EXPECT_EQ(b[0], 8);
  EXPECT_EQ(layout::bytes_remaining(1), 0u);
  EXPECT_EQ(layout::skip_bytes(1, 4), 0u);
  layout::rewind(1);
  EXPECT_EQ(layout::bytes_remaining(1), 10u);
}

// Small binary reads are served from read-ahead: the position seen by
// later reads, skips, writes and the bytes left must stay the logical one.
TEST_F(UnitTest, BinaryReadAheadKeepsTheLogicalPosition) {
  std::string why;
  std::vector<unsigned char> bytes(70000);
  // The period 251 does not divide a power of two, so data taken from the wrong block is noticed:
  // byte 65536 holds 25, not 0.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i % 251);
  ASSERT_TRUE(layout::open(1, "big.bin", layout::Access::Binary, &why));
  layout::write_bytes(1, bytes.data(), bytes.size());
  layout::close(1);
  ASSERT_TRUE(layout::open(1, "big.bin", layout::Access::Binary, &why));
  std::vector<unsigned char> b(70000);
  ASSERT_EQ(layout::read_bytes(1, b.data(), 4), 4u);
  ASSERT_EQ(layout::read_bytes(1, b.data() + 4, 65536), 65536u);  // crosses the read-ahead
  // The reads have consumed 4 + 65536 = 65540 bytes, so this skip leads to 65550.
  ASSERT_EQ(layout::skip_bytes(1, 10), 10u);
  EXPECT_EQ(layout::bytes_remaining(1), 70000u - 65550u);
  // Stored at its own file offset in b. Bytes 65540 to 65549 were skipped and never filled, hence
  // two comparisons around the gap.
  ASSERT_EQ(layout::read_bytes(1, b.data() + 65550, 100), 100u);
  EXPECT_TRUE(std::equal(b.begin(), b.begin() + 65540, bytes.begin()));
  EXPECT_TRUE(std::equal(b.begin() + 65550, b.begin() + 65650, bytes.begin() + 65550));
  // A write goes where the reads stopped, and the bytes left follow it.
  const unsigned char two[] = {'Z', 'Z'};
  // The reads stopped at 65650, so the two bytes land at 65650 and 65651. The old tail of 70000 -
  // 65652 = 4348 bytes still counts as remaining until the unit is closed.
  layout::write_bytes(1, two, 2);
  EXPECT_EQ(layout::bytes_remaining(1), 70000u - 65652u);
  // As with every sequential file, the file ends after the last write.
  layout::close(1);
  ASSERT_TRUE(layout::open(1, "big.bin", layout::Access::Binary, &why));
  // Asks for the old length and gets 65652, which shows the tail was cut off.
  ASSERT_EQ(layout::read_bytes(1, b.data(), 70000), 65652u);
  EXPECT_EQ(b[65650], 'Z');
  EXPECT_EQ(b[65651], 'Z');
  EXPECT_EQ(b[65649], bytes[65649]);
}

// The captured text stays empty until a write completes the line; then " 1" and "  2" arrive
// together with one newline.
TEST_F(UnitTest, DollarLeavesTheLineOpen) {
  std::string out;
  layout::capture(6, &out);
  const layout::Format open_line("(I2,$)");
  const layout::Format next("(I3)");
  const int32_t a = 1, b = 2;
  layout::write(6, open_line, {I(a)});
  EXPECT_EQ(out, "");
  layout::write(6, next, {I(b)});
  EXPECT_EQ(out, " 1  2\n");
}

// Lines written to a file are built in the unit's own buffer: writes of
// every kind, lines left open by "$", writes that run away, and more output
// than the buffer holds, give the file exactly the lines made one by one.
TEST_F(UnitTest, LinesBuiltInTheUnitBufferReachTheFileWhole) {
  std::string reason;
  ASSERT_TRUE(layout::open(12, "lines.txt", layout::Access::Text, &reason)) << reason;
  const layout::Format row("(I6,2X,F8.2,3I4)");
  const layout::Format open_line("('[',I3,$)");
  const layout::Format wide("(1H ,10I10)");
  const layout::Format runaway("(I3,2147483647X,'A')");
  std::string want;
  // The expected text is built beside the file with the to-string functions, one write at a time.
  // A row has 6 + 2 + 8 + 12 = 28 characters and a newline, so 9000 of them come to about 261000
  // bytes.
  for (int32_t i = 0; i < 9000; ++i) {
    const float x = static_cast<float>(i) / 4.0f;
    // The minus applies before the remainder, so the middle value runs from -10 to 0 and fits I4.
    const int32_t k[3] = {i % 7, -i % 11, i % 13};
    const layout::Arg args[] = {I(i), layout::R(x), layout::Ints(reinterpret_cast<const unsigned char*>(k), 3)};
    if (i % 1000 == 3) {
      // An open line: the next write goes on in it.
      layout::write(12, open_line, {I(i)});
      want += "[" + layout::format_to_string(layout::Format("(I3)"), {I(i)});
      // format_to_string ends its line; dropping that newline lets the following row continue
      // behind the number, as "$" does in the file.
      want.pop_back();
    }
    if (i % 777 == 5) {
      layout::write_list(12, {I(i), layout::R(x)});
      want += layout::list_to_string({I(i), layout::R(x)});
    } else if (i % 500 == 9) {
      // 25 values against 10 per line make the layout start over twice, giving lines of 10, 10 and
      // 5 values from one write.
      std::vector<int32_t> many(25, i);
      layout::write(12, wide, {layout::Ints(reinterpret_cast<const unsigned char*>(many.data()), 25)});
      want += layout::format_to_string(wide, {layout::Ints(reinterpret_cast<const unsigned char*>(many.data()), 25)});
    } else {
      layout::write(12, row, std::span<const layout::Arg>(args));
      want += layout::format_to_string(row, std::span<const layout::Arg>(args));
    }
    // Nothing is added to want for this write, so a stray "321" or padding in the file would fail
    // the final comparison.
    if (i == 4321) {
      // A write that runs away leaves nothing of its line behind.
      EXPECT_NE(fatal_text([&] { layout::write(12, runaway, {I(i)}); }), "(no fatal report)");
      layout::set_fatal_mode(layout::FatalMode::Throw);
    }
  }
  // Guards the test itself: the text must exceed 196608 bytes, or the case of output outgrowing
  // the buffer might go untested.
  ASSERT_GT(want.size(), size_t{3} << 16);
  layout::close(12);
  EXPECT_EQ(slurp("lines.txt"), want);
}

TEST_F(UnitTest, IllegalUnitAndBadUserLayout) {
  const layout::Format f("(I5)");
  const int32_t v = 1;
  EXPECT_EQ(fatal_text([&] { layout::write(100, f, {I(v)}); }),
            "startio: illegal unit number\n"
            "apparent state: unit 100 (unnamed)\n"
            "last format: (I5)\n"
            "lately writing sequential formatted external IO\n");
  // A list-directed write has no layout, so its report lacks the "last format" line.
  EXPECT_EQ(fatal_text([&] { layout::write_list(-1, {I(v)}); }),
            "startio: illegal unit number\n"
            "apparent state: unit -1 (unnamed)\n"
            "lately writing sequential formatted external IO\n");
  std::string out;
  layout::capture(6, &out);
  // The malformed text is accepted on construction; the error comes from the write that uses it,
  // and the captured output stays empty.
  const layout::UserFormat bad("(10F12.5");
  const float x = 1;
  EXPECT_EQ(fatal_text([&] { layout::write(6, bad, {layout::R(x)}); }),
            "startio: error in format\n"
            "apparent state: unit 6 (unnamed)\n"
            "last format: (10F12.5\n"
            "lately writing sequential formatted external IO\n");
  EXPECT_EQ(out, "");
  // A file unit is named in the report.
  layout::write(12, f, {I(v)});
  layout::UserFormat bad2("(Q)");
  EXPECT_EQ(fatal_text([&] { layout::write(12, bad2, {I(v)}); }),
            "startio: error in format\n"
            "apparent state: unit 12 named fort.12\n"
            "last format: (Q)\n"
            "lately writing sequential formatted external IO\n");
  // The unit's earlier output was flushed by the report.
  EXPECT_EQ(slurp("fort.12"), "    1\n");
}

// 150 descriptors of 2 steps plus 2 for the outer parentheses make 302, over the limit of 300.
// This report consists of the message and the layout, without the state lines.
TEST_F(UnitTest, TooComplicatedLayout) {
  std::string text = "(";
  for (int k = 0; k < 150; ++k) text += k ? ",I2" : "I2";
  text += ")";
  layout::UserFormat u(text);
  const int32_t v = 1;
  EXPECT_EQ(fatal_text([&] { layout::write(6, u, {I(v)}); }), "format too complicated:\n" + text + "\n");
}

// Nesting deeper than the step limit is refused as too complicated before
// it is parsed; runaway user layouts end in the fatal report instead of
// building lines of gigabytes or walking steps for hours.
TEST_F(UnitTest, RunawayLayoutsEndInTheFatalReport) {
  const std::string deep = std::string(5000, '(') + "I2" + std::string(5000, ')');
  layout::UserFormat nested(deep);
  const int32_t v = 1;
  EXPECT_EQ(fatal_text([&] { layout::write(6, nested, {I(v)}); }), "format too complicated:\n" + deep + "\n");

  struct Case {
    const char* layout;
    const char* message;
  };
  // The first layout needs the 'A' behind the move, since blanks are filled in only when a later
  // character is written. The last one asks for 30000 * 30000 * 30000 moves before it reaches a
  // value.
  for (const Case& c : {Case{"(2147483647X,'A')", "fmt: line too long"},
                        Case{"(A777777774)", "fmt: line too long"},
                        Case{"(30000(30000(30000X)),I2)", "fmt: format loop without values"}}) {
    layout::UserFormat u(c.layout);
    // Each case writes to unit 12 again, so a fatal report must leave the unit usable for the next
    // write.
    const std::string report = fatal_text([&] { layout::write(12, u, {I(v)}); });
    EXPECT_EQ(report.substr(0, report.find('\n')), c.message) << c.layout;
    EXPECT_NE(report.find(std::string("last format: ") + c.layout), std::string::npos) << report;
  }

  // The same runaway read is a read error the caller is told of.
  put_file("in.txt", "1 2 3\n");
  std::string why;
  ASSERT_TRUE(layout::open(8, "in.txt", layout::Access::Text, &why)) << why;
  int32_t got = 0;
  layout::UserFormat r("(30000(30000(30000X)),I2)");
  // With the first Want flag set, the layout that was fatal for a write comes back as
  // Status::Error.
  EXPECT_EQ(layout::read(8, r, std::initializer_list<layout::Dest>{layout::IOut(got)}, layout::Want{true, false}),
            layout::Status::Error);
}

TEST_F(UnitTest, WriteFailureIsFatal) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  std::string why;
  ASSERT_TRUE(layout::open(20, "/dev/full", layout::Access::Text, &why)) << why;
  const layout::Format f("(I5)");
  const int32_t v = 1;
  // This write succeeds because the line is only buffered; the full device is noticed when
  // flush_all hands it over.
  layout::write(20, f, {I(v)});
  EXPECT_EQ(fatal_text([] { layout::flush_all(); }),
            "sfe: write error: No space left on device\n"
            "apparent state: unit 20 named /dev/full\n"
            "lately writing sequential formatted external IO\n");
}

using UnitDeathTest = UnitTest;

TEST_F(UnitDeathTest, FatalReportEndsTheProgramWithStatusTwo) {
  const layout::Format f("(I5)");
  const int32_t v = 1;
  // The statement runs in a child process, so switching to Exit mode there leaves the Throw mode
  // of the other tests alone. The expected text is a regular expression, hence the escaped
  // parentheses.
  EXPECT_EXIT(
      {
        layout::set_fatal_mode(layout::FatalMode::Exit);
        layout::write(100, f, {I(v)});
      },
      ::testing::ExitedWithCode(2),
      "startio: illegal unit number\napparent state: unit 100 \\(unnamed\\)\nlast format: \\(I5\\)\n"
      "lately writing sequential formatted external IO\n");
}

TEST_F(UnitDeathTest, OutputReachesFilesAtProgramEnd) {
  const layout::Format f("(I5)");
  const int32_t v = 7;
  // The child neither closes nor flushes unit 12; ending through std::exit has to bring the line
  // to the file. The child shares the working directory, so the parent can read fort.12
  // afterwards.
  EXPECT_EXIT(
      {
        layout::write(12, f, {I(v)});
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(slurp("fort.12"), "    7\n");
  if (fs::exists("/dev/full")) {
    // A failure in that last flush must not be lost: the program asks for status 0 but ends with 2
    // and the write error report.
    EXPECT_EXIT(
        {
          std::string why;
          layout::open(20, "/dev/full", layout::Access::Text, &why);
          layout::write(20, f, {I(v)});
          std::exit(0);
        },
        ::testing::ExitedWithCode(2), "write error");
  }
}

}  // namespace

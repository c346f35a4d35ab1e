// Results of an analysis of CSV data in the report: the score step reads
// the CSV raw data file as the result file records it and gives the same
// scores as the same values in a list-directed file; IDs head DSCR's CSV
// file; full texts label the categories where the output allows; items are
// named by their names in RVITEM, GTRN and GSCR.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/report_scratch.h"
#include "tests/e2e/result_fixture.h"

namespace fs = std::filesystem;

namespace {

using fixture::Object;
using Kind = fixture::Object::Kind;

Object ints(const std::string& name, std::vector<int32_t> v) { return Object{name, Kind::Ints, "", 0, 0, v, {}}; }
Object reals(const std::string& name, std::vector<float> v) { return Object{name, Kind::Reals, "", 0, 0, {}, v}; }
Object text(const std::string& name, const std::string& t) { return Object{name, Kind::Chars, t, 0, 0, {}, {}}; }
Object integer(const std::string& name, int32_t v) { return Object{name, Kind::Int, "", v, 0, {}, {}}; }

std::string pad(std::string s, size_t n) {
  s.resize(n, ' ');
  return s;
}

const std::string kLong = "yes, with a very long explanation";  // 33 bytes, cut to 24 in CLAB

// The basic fixture's four items named q1..q4, item 2 a text item ("no" is
// value 1, kLong value 2), item 3 with the extra missing text "refused" and
// the missing-cell code 15, item 4 with the missing-cell code 4 (both
// PASSIVE). The CSV file has the columns resp;q4;q2;q1;extra;q3 with
// semicolons, a decimal comma and a header; resp is the ID.
std::vector<Object> csv_objects() {
  std::string clab;
  for (const char* l : {"", "", "", "no", kLong.c_str(), "", "", ""}) clab += pad(l, 24);
  return {text("INAME", pad("q1", 16) + pad("q2", 16) + pad("q3", 16) + pad("q4", 16)),
          text("CLAB", clab),
          integer("CSVS", ';'),
          integer("CSVD", 1),
          integer("CSVH", 1),
          integer("CSVN", 6),
          ints("CSVC", {4, 3, 6, 2}),
          integer("CSVI", 1),
          ints("CTXK", {0, 2, 2, 2}),
          ints("CTXL", {2, static_cast<int32_t>(kLong.size())}),
          text("CTXS", "no" + kLong),
          reals("CMCD", {0, 0, 15, 4}),
          ints("CMSK", {0, 0, 1, 1}),
          ints("CMSL", {7}),
          text("CMSS", "refused"),
          ints("MIST", {0, 0, 1, 1}),
          ints("MISK", {0, 0, 1, 2}),
          reals("MISC", {15, 4}),
          ints("MISN", {0, 0, 1, 1})};
}

// The six samples of the basic fixture; sample 2 has item 4 missing, sample
// 5 item 3 refused.
const std::string kStarRaw = "1 1 10 1\n1 2 14 4\n2 1 10 2\n2 1 14 3\n3 2 15 3\n3 2 14 3\n";
std::string csv_raw(const std::string& q1_of_1 = "1", const std::string& q2_of_3 = "no",
                    const std::string& q3_of_4 = "14") {
  return "resp;q4;q2;q1;extra;q3\r\n"
         "r1;1;no;" + q1_of_1 + ";x;10\r\n"
         "r2;NA;\"" + kLong + "\";1;x;14\r\n"
         "\"r,3\";2;" + q2_of_3 + ";2;x;10,0\r\n"
         "r4;3;no;2;x;" + q3_of_4 + "\r\n"
         "r5;3; \"" + kLong + "\" ;3;x;refused\r\n"
         "r6;3;" + kLong + ";3;x;1,4e1\r\n";
}

const std::string kNoScores =
    " ERROR: NO SAMPLE SCORES ARE KEPT OR SHOWN; CORRECT THE RAW DATA FILE, GIVE RAWDATA OR USERAW AND THE "
    "COMMAND AGAIN.\n";

class CsvReport : public fixture::ReportScratch {
 protected:
  CsvReport() : ReportScratch("csv") {}
  std::string path(const std::string& name) const { return (dir / name).string(); }
  // The result file: the basic fixture with the CSV objects, its FORMAT
  // the given one; `change` replaces objects of the same name.
  void write_result(const std::string& format, const std::vector<Object>& change = {}) {
    fixture::ResultFile f = fixture::basic();
    f.set_text("FORMAT", pad(format, 72));
    for (const Object& o : csv_objects()) f.objects.push_back(o);
    for (const Object& o : change) {
      f.erase(o.name);
      f.objects.push_back(o);
    }
    write_bytes("res.dat", fixture::image(f));
  }
  void write_text(const std::string& name, const std::string& t) {
    std::ofstream(dir / name, std::ios::binary) << t;
  }
  std::string read_text(const std::string& name) {
    std::ifstream in(dir / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void run(const std::vector<std::string>& lines) {
    std::string script;
    for (const auto& l : lines) script += l + "\n";
    run_report(script);
  }
};

// An SVG file without the number cairo gives each drawing surface.
std::string drawing(const std::string& svg) { return std::regex_replace(svg, std::regex("surface[0-9]+"), "surface"); }

// The rows of a CSV file, each split at its first comma outside quotes.
std::vector<std::pair<std::string, std::string>> first_and_rest(const std::string& csv) {
  std::vector<std::pair<std::string, std::string>> rows;
  std::istringstream in(csv);
  for (std::string line; std::getline(in, line);) {
    bool quoted = false;
    size_t cut = 0;
    for (; cut < line.size(); ++cut) {
      if (line[cut] == '"') quoted = !quoted;
      if (line[cut] == ',' && !quoted) break;
    }
    rows.emplace_back(line.substr(0, cut), line.substr(cut));
  }
  return rows;
}

TEST_F(CsvReport, ScoresOfCsvDataAreThoseOfTheSameValuesListDirected) {
  const std::vector<std::string> script = {"INFILE " + path("res.dat"), "PCADIM 2", "RAWDATA " + path("raw"),
                                           "OUTFMT CSV", "DSCR " + path("s.csv"), "GSCR 1 2 " + path("g.svg") + " q2",
                                           "GSCR 1 2 " + path("h.svg") + " 4"};
  write_result("*");
  write_text("raw", kStarRaw);
  run(script);
  ASSERT_EQ(log.find("ERROR"), std::string::npos) << log;
  const std::string star = read_text("s.csv");
  const std::string star_g = drawing(read_text("g.svg")), star_h = drawing(read_text("h.svg"));

  write_result("CSV");
  write_text("raw", csv_raw());
  run(script);
  ASSERT_EQ(log.find("ERROR"), std::string::npos) << log;
  const auto a = first_and_rest(star), b = first_and_rest(read_text("s.csv"));
  ASSERT_EQ(a.size(), 7u);
  ASSERT_EQ(b.size(), 7u);
  // The same scores, bit for bit (the shortest text that reads back to the
  // same 32-bit real); the ID in place of the sample number.
  const std::vector<std::string> first = {"resp", "r1", "r2", "\"r,3\"", "r4", "r5", "r6"};
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].first, i == 0 ? "sample" : std::to_string(i));
    EXPECT_EQ(b[i].first, first[i]);
    EXPECT_EQ(b[i].second, a[i].second) << i;
  }
  // GSCR colours by the same categories: by the text item, and by item 4
  // whose missing cell is no category.
  EXPECT_FALSE(star_g.empty());
  EXPECT_TRUE(drawing(read_text("g.svg")) == star_g);
  EXPECT_TRUE(drawing(read_text("h.svg")) == star_h);
  EXPECT_TRUE(star_g != star_h);
}

TEST_F(CsvReport, FieldsAndObjectsThatCannotServeStopTheScores) {
  struct Case {
    const char* name;
    std::string raw;
    std::vector<Object> change;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"a text the item never held", csv_raw("1", "maybe"), {},
       " DSSSCR: CATEGORY DEFINITION ERROR SAMPLE= 3 ITEM= 2 'q2' VALUE= 'maybe'\n" + kNoScores},
      {"a missing cell where the analysis had none", csv_raw(""), {},
       " DSSSCR: CATEGORY DEFINITION ERROR SAMPLE= 1 ITEM= 1 'q1' VALUE= (MISSING)\n" + kNoScores},
      {"a text in a numerical item", csv_raw("1", "no", "many"), {}, " DSSSCR: READ ERROR SAMPLE= 4\n" + kNoScores},
      {"a header that names other items", "resp;q4;q2;q1;extra;q5\n" + csv_raw().substr(24), {},
       "IS NAMED 'q5', BUT ITEM 3 OF THE RESULTS IS 'q3'\n" + kNoScores},
      {"a column outside the file", csv_raw(), {ints("CSVC", {4, 3, 7, 2})},
       " ERROR: RESULT OBJECT CSVC IS MISSING OR INVALID.\n"},
      {"an item in the ID column", csv_raw(), {ints("CSVC", {4, 3, 1, 2})},
       " ERROR: RESULT OBJECT CSVC IS MISSING OR INVALID.\n"},
      {"a blank as separator", csv_raw(), {integer("CSVS", ' ')}, " ERROR: RESULT OBJECT CSVS IS MISSING OR INVALID.\n"},
      {"no column count", csv_raw(), {ints("CSVN", {6})}, " ERROR: RESULT OBJECT CSVN IS MISSING OR INVALID.\n"},
      {"text lengths too few", csv_raw(), {ints("CTXL", {2})}, " ERROR: RESULT OBJECT CTXL IS MISSING OR INVALID.\n"},
      {"text bytes too few", csv_raw(), {text("CTXS", "no")}, " ERROR: RESULT OBJECT CTXS IS MISSING OR INVALID.\n"},
      {"text counts falling", csv_raw(), {ints("CTXK", {0, 2, 1, 2})},
       " ERROR: RESULT OBJECT CTXK IS MISSING OR INVALID.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_result("CSV", c.change);
    write_text("raw", c.raw);
    run({"INFILE " + path("res.dat"), "PCADIM 2", "RAWDATA " + path("raw"), "DSCR " + path("s.txt")});
    EXPECT_NE(log.find(c.message), std::string::npos) << log;
    EXPECT_FALSE(fs::exists(dir / "s.txt"));
  }
  // A list-directed file of results that name their items: the category
  // error gives the name after the number.
  write_result("*");
  write_text("raw", "1 1 10 1\n1 2 14 4\n9 1 10 2\n2 1 14 3\n3 2 15 3\n3 2 14 3\n");
  run({"INFILE " + path("res.dat"), "PCADIM 2", "RAWDATA " + path("raw"), "LSCR"});
  EXPECT_NE(log.find(" DSSSCR: CATEGORY DEFINITION ERROR SAMPLE= 3 ITEM= 1 'q1' VALUE=  9.\n" + kNoScores),
            std::string::npos)
      << log;
}

TEST_F(CsvReport, FullTextsLabelPageAndCsvFilesWhileListingsKeepTheirWidth) {
  write_result("CSV");
  write_text("raw", csv_raw());
  run({"INFILE " + path("res.dat"), "PCADIM 2", "LNAM", "OUTFMT CSV", "DSCA " + path("a.csv"),
       "HTML " + path("p.html")});
  ASSERT_EQ(log.find("ERROR"), std::string::npos) << log;
  EXPECT_NE(listing.find("yes, with a very long ex"), std::string::npos) << listing;
  EXPECT_EQ(listing.find(kLong), std::string::npos) << listing;
  EXPECT_NE(read_text("a.csv").find(",\"" + kLong + "\","), std::string::npos) << read_text("a.csv");
  EXPECT_NE(read_text("p.html").find(kLong), std::string::npos);
}

TEST_F(CsvReport, ItemsAreNamedByTheirNames) {
  write_result("CSV");
  write_text("raw", csv_raw());
  const std::vector<std::string> head = {"INFILE " + path("res.dat"), "PCADIM 2"};
  std::vector<std::string> s = head;
  for (const std::string& l : {std::string("RVITEM 4"), std::string("LITM"), "GTRN 2 " + path("n.svg")}) s.push_back(l);
  run(s);
  ASSERT_EQ(log.find("ERROR"), std::string::npos) << log;
  const std::string by_number = listing;
  const std::string svg_number = drawing(read_text("n.svg"));
  fs::remove(dir / "n.svg");
  s = head;
  for (const std::string& l : {std::string("RVITEM q4"), std::string("LITM"), "GTRN q2 " + path("n.svg")}) s.push_back(l);
  run(s);
  ASSERT_EQ(log.find("ERROR"), std::string::npos) << log;
  EXPECT_EQ(listing, by_number);
  EXPECT_FALSE(svg_number.empty());
  EXPECT_TRUE(drawing(read_text("n.svg")) == svg_number);
  fs::remove(dir / "n.svg");

  // A word that is neither a number nor a name aborts; so does a name that
  // stands for two items, after its line.
  const std::string aborted = " ----- ERROR : THE PROGRAM IS ABORTED --\n";
  for (const std::string& line : {std::string("RVITEM q9"), "GTRN Q2 " + path("n.svg"), "GSCR 1 2 " + path("n.svg") + " q7"}) {
    SCOPED_TRACE(line);
    s = head;
    s.push_back(line);
    s.push_back("LITM");
    run(s);
    EXPECT_NE(log.find(aborted), std::string::npos) << log;
    EXPECT_EQ(listing.find("ITEM SCORE"), std::string::npos);
  }
  write_result("CSV", {text("INAME", pad("q1", 16) + pad("q2", 16) + pad("q3", 16) + pad("q1", 16))});
  run({"INFILE " + path("res.dat"), "PCADIM 2", "RVITEM q1"});
  EXPECT_NE(log.find(" ERROR: THE NAME 'q1' STANDS FOR ITEMS 1 AND 4; GIVE THE ITEM NUMBER.\n" + aborted),
            std::string::npos)
      << log;
}

}  // namespace

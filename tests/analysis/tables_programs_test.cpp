// SAVE TABLES and DATA TABLES: the tables of parts of a data file, written
// and added up, give the result file of the whole file, every object but
// the name of the data file bit for bit, whatever the split and the order
// of the parts; what cannot be analysed from tables is refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "tests/analysis/analysis_fixture.h"

namespace {

namespace fs = std::filesystem;
using analysis_test::parse_saved;
using analysis_test::read_file;
using analysis_test::write_file;

class TablesRun : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = analysis_test::temp_dir("tables");
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  // Runs a script whose lines name files of the scratch folder as @name.
  void run(std::string text) {
    for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at)) text.replace(at, 1, dir_.string() + "/");
    analysis::run_script(text);
  }
  // The data lines of a file (its first `head` lines kept apart) split into
  // parts: record r goes to part part_of(r).
  std::vector<std::string> split(const std::string& file, int head, int parts, const std::function<int(int)>& part_of) {
    std::ifstream in(file, std::ios::binary);
    std::string line, header;
    std::vector<std::string> out(static_cast<size_t>(parts));
    for (int k = 0; k < head && std::getline(in, line); ++k) header += line + "\n";
    for (std::string& p : out) p = header;
    for (int r = 0; std::getline(in, line); ++r)
      if (!line.empty()) out[static_cast<size_t>(part_of(r))] += line + "\n";
    return out;
  }
  // Every object of two result files, the data file's name (INFILE) left out.
  void expect_same_results(const std::string& a, const std::string& b) {
    std::string ea, eb;
    const auto x = parse_saved(a, &ea), y = parse_saved(b, &eb);
    ASSERT_EQ(ea, "");
    ASSERT_EQ(eb, "");
    std::string xs, ys;
    for (const auto& [name, o] : x) xs += name + " ";
    for (const auto& [name, o] : y) ys += name + " ";
    ASSERT_EQ(xs, ys);
    for (const auto& [name, o] : x) {
      if (name == "INFILE") continue;
      ASSERT_TRUE(y.count(name)) << name;
      EXPECT_EQ(o.data, y.at(name).data) << name;
    }
  }
  fs::path dir_;
};

struct SplitCase {
  const char* what;
  std::string data;     // the data file, from the project's examples
  int head;             // its lines before the first record
  std::string script;   // the settings, without DATA and SAVE
  int parts;
  std::function<int(int)> part_of;
};

// The tables of parts, summed, give the result file of the whole.
TEST_F(TablesRun, PartsGiveTheResultFileOfTheWhole) {
  const std::string src = PROJECT_SOURCE_DIR;
  const std::string csv_settings =
      "SEPARATOR ';'\nDECIMAL COMMA\nID resp\nUSE popul TO vote\nLEVEL popul NUMERIC\nLEVEL age NUMERIC\n"
      "LEVEL vote NOMINAL\nORDER PID 'strong Democrat' 'weak Democrat' 'independent-Democrat'\n"
      "ORDER PID 'independent' 'independent-Republican' 'weak Republican'\nORDER PID 'strong Republican'\n"
      "MISSING PID 'refused'\n";
  const std::vector<SplitCase> cases = {
      {"CSV, text answers, missing cells, three interleaved parts", src + "/examples/anes96_csv/anes96.csv", 1,
       csv_settings, 3, [](int r) { return r % 3; }},
      {"CSV, missing cells a category of their own, uneven parts", src + "/examples/anes96_csv/anes96.csv", 1,
       csv_settings + "TREATMENT PID EXTRA\nTREATMENT income EXTRA\n", 3, [](int r) { return r < 50 ? 0 : r < 600 ? 1 : 2; }},
      {"list-directed, weights, a header line, numerical items, MGV", src + "/examples/anes96_weighted/anes96w.txt", 1,
       "FORMAT *\nHEADER 1\nITEMS 11\nLEVEL 1 1 NUMERIC\nLEVEL 7 7 NUMERIC\nLEVEL 10 10 NOMINAL\nWEIGHT 11\n"
       "CRITERION MGV\nDIMENSION 3\n",
       2, [](int r) { return r % 7 == 0 ? 0 : 1; }},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string ext = c.data.ends_with(".csv") ? ".csv" : ".txt";
    write_file(dir_ / ("whole" + ext), read_file(c.data));
    run("DATA @whole" + ext + "\n" + c.script + "SAVE @whole.tvx\n");
    const std::vector<std::string> parts = split(c.data, c.head, c.parts, c.part_of);
    std::string files, reversed;
    for (size_t k = 0; k < parts.size(); ++k) {
      const std::string name = "p" + std::to_string(k) + ext;
      write_file(dir_ / name, parts[k]);
      run("DATA @" + name + "\n" + c.script + "SAVE TABLES @p" + std::to_string(k) + ".tab\n");
      files += " @p" + std::to_string(k) + ".tab";
      reversed = " @p" + std::to_string(k) + ".tab" + reversed;
    }
    run("DATA TABLES" + files + "\n" + c.script + "SAVE @parts.tvx\n");
    expect_same_results(path("whole.tvx"), path("parts.tvx"));
    // In another order, and added up in two steps, with only the run's
    // settings in the script: the same.
    run("DATA TABLES" + reversed + "\n" + c.script + "SAVE @back.tvx\n");
    expect_same_results(path("whole.tvx"), path("back.tvx"));
    run("DATA TABLES @p0.tab @p1.tab\nSAVE TABLES @p01.tab\n");
    std::string rest;
    for (size_t k = 2; k < parts.size(); ++k) rest += " @p" + std::to_string(k) + ".tab";
    const std::string run_settings = c.script.find("MGV") != std::string::npos ? "CRITERION MGV\nDIMENSION 3\n" : "";
    run("DATA TABLES @p01.tab" + rest + "\n" + run_settings + "SAVE @tree.tvx\n");
    expect_same_results(path("whole.tvx"), path("tree.tvx"));
  }
}

// The missing cells of a number item take the smallest whole number above
// the item's values in the file; in parts with other largest values the
// parts' codes differ, and their sum takes the code of the whole.
TEST_F(TablesRun, MissingCellCodesOfPartsBecomeThatOfTheWhole) {
  std::string a = "q,r,s\n", b = "q,r,s\n";
  for (int k = 0; k < 60; ++k) {
    // Part a holds q from 1 to 3, part b up to 7; both have missing cells.
    a += (k % 9 == 0 ? std::string() : std::to_string(1 + k % 3)) + "," + std::to_string(1 + k % 4) + "," +
         std::to_string(1 + (k / 2) % 3) + "\n";
    b += (k % 11 == 0 ? std::string() : std::to_string(1 + k % 7)) + "," + std::to_string(1 + (k + k / 7) % 4) +
         "," + std::to_string(1 + (k / 3) % 3) + "\n";
  }
  write_file(dir_ / "a.csv", a);
  write_file(dir_ / "b.csv", b);
  write_file(dir_ / "whole.csv", a + b.substr(b.find('\n') + 1));
  const std::string settings = "TREATMENT q EXTRA\nLEVEL q NOMINAL\n";
  run("DATA @whole.csv\n" + settings + "SAVE @whole.tvx\n");
  run("DATA @a.csv\n" + settings + "SAVE TABLES @a.tab\n");
  run("DATA @b.csv\n" + settings + "SAVE TABLES @b.tab\n");
  run("DATA TABLES @a.tab @b.tab\n" + settings + "SAVE @parts.tvx\n");
  expect_same_results(path("whole.tvx"), path("parts.tvx"));
  // The code of the whole: 8, above b's 7, a category of its own.
  std::string e;
  const auto objs = parse_saved(path("parts.tvx"), &e);
  bool eight = false;
  for (size_t k = 0; k < objs.at("VAL").data.size(); ++k) eight = eight || objs.at("VAL").f(k) == 8.0f;
  EXPECT_TRUE(eight);
}

// What the tables cannot give is refused with what to do.
TEST_F(TablesRun, RefusalsSayWhatToDo) {
  std::string csv = "a,b,c\n";
  for (int k = 0; k < 40; ++k) csv += std::to_string(1 + k % 3) + "," + std::to_string(1 + k % 4) + "," + std::to_string(1 + k % 5) + "\n";
  write_file(dir_ / "d.csv", csv);
  run("DATA @d.csv\nSAVE TABLES @d.tab\n");
  run("DATA @d.csv\nLEVEL a NOMINAL\nSAVE TABLES @n.tab\n");
  run("DATA @d.csv\nSUPPLEMENTARY 3 3\nSAVE TABLES @s.tab\n");
  struct Refusal {
    std::string script;
    std::string words;
  };
  const std::vector<Refusal> cases = {
      {"DATA TABLES @d.tab\nBOOTSTRAP 50\nSAVE @r.tvx\n", "BOOTSTRAP DRAWS FROM THE RECORDS, AND DATA TABLES HOLDS NONE"},
      {"DATA TABLES @d.tab\nPERMUTE 50\nSAVE @r.tvx\n", "PERMUTE DRAWS FROM THE RECORDS"},
      {"DATA TABLES @d.tab @n.tab\nSAVE @r.tvx\n", "THE LEVEL OF ITEM 1 'a' IS ORDINAL IN ONE, NOMINAL IN THE OTHER"},
      {"DATA TABLES @d.tab\nLEVEL b NOMINAL\nSAVE @r.tvx\n", "THE TABLES WERE MADE WITH OTHER SETTINGS: ITEM 2 IS ORDINAL IN THEM"},
      {"DATA TABLES @s.tab\nSAVE @r.tvx\n", "SUPPLEMENTARY ITEMS ARE QUANTIFIED FROM THE RECORDS"},
      {"DATA TABLES @d.csv\nSAVE @r.tvx\n", "IS NOT A TABLES FILE OF TAVEX3"},
      {"DATA TABLES @d.tab\nSAVE @d.tab\n", "WOULD OVERWRITE TABLES FILE"},
      {"DATA @d.csv\nSAVE TABLES @d.csv\n", "WOULD OVERWRITE"},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.script);
    try {
      run(c.script);
      ADD_FAILURE() << "not refused";
    } catch (const analysis::Error& e) {
      EXPECT_NE(std::string(e.what()).find(c.words), std::string::npos) << e.what();
    }
  }
  EXPECT_FALSE(fs::exists(dir_ / "r.tvx"));
  // The data file is untouched.
  EXPECT_EQ(read_file(dir_ / "d.csv"), csv);
}

}  // namespace

// SPSS, Stata and SAS files through both programs. Each file is made here
// with ReadStat's writer; the same data are written as a CSV file (numbers
// as the shortest decimals of their 32-bit reals, special missing values as
// the codes the reader gives them) and analysed with the file's metadata
// typed in as commands. The analyses must agree bit for bit, and so must
// the sample scores the report program makes from either file.
#include <gtest/gtest.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <map>
#include <set>
#include <sstream>

#include "readers/stat.h"
#include "tests/analysis/analysis_fixture.h"
#include "tests/stat/stat_maker.h"

namespace {

using namespace analysis_test;
using namespace stat_test;
using readers::StatKind;

std::string shortest(double x) {
  char buf[48];
  const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<float>(x));
  return std::string(buf, r.ptr);
}

// The CSV text of the same data: `tag_code` gives the number written for
// each special missing value of a variable.
std::string as_csv(const std::vector<Var>& vars, const std::vector<std::vector<Cell>>& rows,
                   const std::map<std::pair<size_t, char>, std::string>& tag_code = {}) {
  std::string out;
  for (size_t k = 0; k < vars.size(); ++k) out += (k ? "," : "") + vars[k].name;
  out += "\n";
  for (const auto& r : rows) {
    for (size_t k = 0; k < r.size(); ++k) {
      if (k) out += ",";
      const Cell& c = r[k];
      if (c.kind == Cell::Number) out += shortest(c.x);
      else if (c.kind == Cell::Text) out += "\"" + c.t + "\"";
      else if (c.kind == Cell::Tagged) out += tag_code.at({k, c.tag});
    }
    out += "\n";
  }
  return out;
}

// Objects whose contents differ by design between the two files: the data
// file's kind, the labels (a file keeps them whole) and the question texts.
const std::set<std::string> kDiffer = {"FORMAT", "INFILE", "CLAB", "CLLN", "CLLS", "ILBL", "ILBS", "TITLE"};

class StatPrograms : public ProgramRun {
 protected:
  StatPrograms() : ProgramRun("stat-programs") {}

  // Both result files hold the same analysis: every object but those that
  // differ by design is the same, and the file of the package holds no
  // object the CSV file lacks beyond those.
  void expect_same_results(const std::string& a, const std::string& b) {
    std::string err;
    const auto x = parse_saved((dir_ / a).string(), &err);
    ASSERT_EQ(err, "");
    const auto y = parse_saved((dir_ / b).string(), &err);
    ASSERT_EQ(err, "");
    for (const auto& [name, o] : y) {
      if (kDiffer.count(name)) continue;
      ASSERT_TRUE(x.count(name)) << name << " only in " << b;
      EXPECT_EQ(x.at(name).type, o.type) << name;
      EXPECT_EQ(x.at(name).data, o.data) << name;
    }
    for (const auto& [name, o] : x) {
      if (kDiffer.count(name)) continue;
      EXPECT_TRUE(y.count(name)) << name << " only in " << a;
    }
  }

  // The sample scores of a result file, from its raw data file (USERAW).
  std::string scores(const std::string& result) {
    write_file(dir_ / "r.script", "INFILE " + result + "\nPCADIM 2\nOUTFMT (2E17.9)\nUSERAW\nDSCR " + result +
                                      ".scr\n");
    EXPECT_EQ(run(SCALEREP_PATH, "r.script", result + ".listing"), 0) << text("fort.7");
    return text(result + ".scr");
  }
};

// An SPSS file with all it can say: question texts, value labels (one
// longer than a script's LABEL may be), a user-missing value and a range, a
// system-missing value, levels, a case weight, a text variable, an ID, a
// name longer than 16 characters and a date the selection leaves out.
struct SpssSurvey {
  std::vector<Var> vars;
  std::vector<std::vector<Cell>> rows;
  SpssSurvey() {
    Var id("id", true);
    Var q1("q1");
    q1.label = "Agree or disagree: people like me have a say";
    q1.level = Measure::Nominal;
    q1.missing = {{9, 9}};
    q1.labels = {{1, "strongly agree with the statement as read"}, {2, "agree"}, {3, "disagree"},
                 {4, "strongly disagree"}, {9, "no answer"}, {7, "never given"}};
    Var trust("trust_in_government_in_washington");
    trust.label = "How much of the time do you think you can trust the government in Washington?";
    trust.level = Measure::Ordinal;
    trust.missing = {{97, 99}};
    Var q3("q3");
    q3.level = Measure::Scale;
    Var colour("colour", true);
    colour.level = Measure::Nominal;
    colour.text_labels = {{"red", "the colour red"}};
    Var wt("wt");
    wt.level = Measure::Scale;
    Var when("when");
    when.format = "DATE11";
    when.level = Measure::Scale;
    vars = {id, q1, trust, q3, colour, wt, when};
    const char* colours[] = {"red", "green", "blue"};
    for (int t = 1; t <= 60; ++t) {
      std::vector<Cell> r;
      r.push_back(txt("R" + std::to_string(t)));
      r.push_back(num(t % 11 == 0 ? 9 : (t * 7) % 4 + 1));
      r.push_back(num(t % 13 == 0 ? 97 : t % 17 == 0 ? 98 : (t * 3) % 5 + 1));
      r.push_back(t % 9 == 0 ? sysmis() : num(10 + ((t * 37) % 50) * 0.5 + 0.1));
      r.push_back(txt(t % 10 == 0 ? "" : colours[t % 3]));
      r.push_back(num(0.5 + (t % 4) * 0.5));
      r.push_back(num(13000000000.0 + t * 86400.0));
      rows.push_back(std::move(r));
    }
  }
};

TEST_F(StatPrograms, AnSpssFileIsAnalysedAsItsDataTypedInAsCsv) {
  const SpssSurvey f;
  make_file((dir_ / "t.sav").string(), StatKind::Sav, f.vars, f.rows, 5);
  write_file(dir_ / "t.csv", as_csv(f.vars, f.rows));
  write_file(dir_ / "a.script", "DATA t.sav\nUSE q1 TO wt\nID id\nSAVE s.tvx\n");
  write_file(dir_ / "b.script",
             "DATA t.csv\nUSE q1 TO wt\nID id\nLEVEL q1 NOMINAL\n"
             "LEVEL trust_in_government_in_washington ORDINAL\nLEVEL q3 NUMERIC\nLEVEL colour NOMINAL\n"
             "MISSING q1 9\nMISSING trust_in_government_in_washington RANGE 97 99\nWEIGHT wt\nSAVE c.tvx\n");
  ASSERT_EQ(run(TAVEX3_PATH, "a.script", "a.log"), 0) << text("a.log");
  ASSERT_EQ(run(TAVEX3_PATH, "b.script", "b.log"), 0) << text("b.log");
  expect_same_results("s.tvx", "c.tvx");
  const std::string log = text("a.log");
  // The summary says what came from the file (checked by hand against the
  // file made above: item 1 q1 has a question text, labels of values the
  // data hold and code 9; item 2 its range; items 1 to 4 their levels; the
  // file weights by wt, item 5).
  EXPECT_NE(log.find(" NOTE: FROM SPSS FILE t.sav: ITEM NAMES; QUESTION TEXTS OF ITEMS 1, 2; VALUE LABELS OF ITEMS 1, "
                     "4; MISSING CODES OF ITEMS 1, 2; LEVELS OF ITEMS 1-4; THE WEIGHT ITEM 5 'wt' (WEIGHT NONE LEAVES "
                     "THE SAMPLES UNWEIGHTED)\n"),
            std::string::npos)
      << log;
  // The long name stands cut in the summary's column, whole in INML; the
  // long label whole in CLLS, cut at 24 characters in CLAB.
  EXPECT_NE(log.find("       2  trust_in_governm  ORDINAL "), std::string::npos) << log;
  EXPECT_NE(log.find("  strongly agree with the statement as read\n"), std::string::npos) << log;
  std::string err;
  const auto o = parse_saved((dir_ / "s.tvx").string(), &err);
  ASSERT_TRUE(o.count("INML"));
  EXPECT_EQ(o.at("INML").text().substr(64, 64), "trust_in_government_in_washington" + std::string(31, ' '));
  ASSERT_TRUE(o.count("CLLS"));
  EXPECT_NE(o.at("CLLS").text().find("strongly agree with the statement as read"), std::string::npos);
  EXPECT_NE(o.at("CLAB").text().find("strongly agree with the "), std::string::npos);
  EXPECT_NE(o.at("ILBS").text().find("How much of the time do you think you can trust the government in Washington?"),
            std::string::npos);
  EXPECT_EQ(o.at("FORMAT").text().substr(0, 4), "SAV ");

  // The names whole and the question texts: DNAM's CSV file and LNAM's
  // line under each item (q1 misses in samples 11, 22, ..., 55; the long
  // name's item in 13, 26, 39, 52 (code 97) and 17, 34, 51 (98); wt is the
  // weight, of no variable).
  write_file(dir_ / "n.script", "INFILE s.tvx\nDNAM n.csv\nLNAM\n");
  ASSERT_EQ(run(SCALEREP_PATH, "n.script", "n.listing"), 0) << text("fort.7");
  const std::string names = text("n.csv");
  EXPECT_EQ(names.substr(0, names.find("4,colour")),
            "item,name,level,variable,missing,question\r\n"
            "1,q1,nominal,1,5,Agree or disagree: people like me have a say\r\n"
            "2,trust_in_government_in_washington,ordinal,2,7,How much of the time do you think you can trust the "
            "government in Washington?\r\n"
            "3,q3,numeric,3,6,\r\n");
  EXPECT_NE(names.find("\r\n5,wt,weight,0,0,\r\n"), std::string::npos) << names;
  EXPECT_NE(text("n.listing").find("    2  trust_in_governm  ORDINAL          2         7\n"
                                   "       How much of the time do you think you can trust the government in "
                                   "Washington?\n"),
            std::string::npos)
      << text("n.listing");

  // The report program reads the package's file for the scores exactly as
  // the CSV file.
  const std::string s = scores("s.tvx");
  EXPECT_EQ(std::count(s.begin(), s.end(), '\n'), 60);
  EXPECT_EQ(s, scores("c.tvx"));
}

TEST_F(StatPrograms, TheScriptWinsOverTheFile) {
  const SpssSurvey f;
  make_file((dir_ / "t.sav").string(), StatKind::Sav, f.vars, f.rows, 5);
  write_file(dir_ / "t.csv", as_csv(f.vars, f.rows));
  // LEVEL, MISSING and WEIGHT NONE of the script take the place of the
  // file's level, codes and weight; the rest still comes from the file.
  write_file(dir_ / "a.script",
             "DATA t.sav\nUSE q1 TO wt\nID id\nLEVEL q1 ORDINAL\nMISSING q1 4\nWEIGHT NONE\nSAVE s.tvx\n");
  write_file(dir_ / "b.script",
             "DATA t.csv\nUSE q1 TO wt\nID id\nLEVEL q1 ORDINAL\n"
             "LEVEL trust_in_government_in_washington ORDINAL\nLEVEL q3 NUMERIC\nLEVEL colour NOMINAL\n"
             "LEVEL wt NUMERIC\nMISSING q1 4\nMISSING trust_in_government_in_washington RANGE 97 99\nSAVE c.tvx\n");
  ASSERT_EQ(run(TAVEX3_PATH, "a.script", "a.log"), 0) << text("a.log");
  ASSERT_EQ(run(TAVEX3_PATH, "b.script", "b.log"), 0) << text("b.log");
  expect_same_results("s.tvx", "c.tvx");
  EXPECT_NE(text("a.log").find(" NOTE: THE SCRIPT GAVE, OVER THE FILE'S: MISSING CODES OF ITEM 1; LEVELS OF ITEM 1; "
                               "WEIGHT NONE (THE FILE WEIGHTS BY 'wt')\n"),
            std::string::npos)
      << text("a.log");
}

TEST_F(StatPrograms, StataAndSasSpecialMissingValuesAreCodesAboveTheValues) {
  // Variable a holds 1 to 3 and .a/.b (labelled): codes 5 and 6 (the
  // smallest whole number above 3 is 4, so .a is 5 and .b is 6); c holds
  // 1.5 to 4.5 and the last special value (.z or ._): 5 + 1 = 6.
  for (const StatKind kind : {StatKind::Dta, StatKind::Sas7bdat, StatKind::Xpt}) {
    SCOPED_TRACE(readers::stat_format_word(kind));
    const bool sas = kind != StatKind::Dta;
    const char ta = sas ? 'A' : 'a', tb = sas ? 'B' : 'b', tz = sas ? '_' : 'z';
    Var a("a");
    if (!sas) {
      a.labels = {{1, "low"}, {2, "middle"}, {3, "high"}};
      a.tag_labels = {{ta, "refused"}, {tb, "don't know"}};
    }
    std::vector<Var> vars{Var("id"), a, Var("b"), Var("c")};
    std::vector<std::vector<Cell>> rows;
    for (int t = 1; t <= 50; ++t)
      rows.push_back({num(100 + t), t % 7 == 0 ? tagged(ta) : t % 11 == 0 ? tagged(tb) : num(t % 3 + 1),
                      num((t * 5) % 4 + 1), t % 8 == 0 ? tagged(tz) : num((t % 4) + 1.5)});
    const std::string ext = kind == StatKind::Dta ? "dta" : kind == StatKind::Xpt ? "xpt" : "sas7bdat";
    make_file((dir_ / ("t." + ext)).string(), kind, vars, rows);
    write_file(dir_ / "t.csv", as_csv(vars, rows, {{{1, ta}, "5"}, {{1, tb}, "6"}, {{3, tz}, "6"}}));
    write_file(dir_ / "a.script", "DATA t." + ext + "\nID id\nSAVE s.tvx\n");
    write_file(dir_ / "b.script", "DATA t.csv\nID id\nMISSING a 5 6\nMISSING c 6\nSAVE c.tvx\n");
    ASSERT_EQ(run(TAVEX3_PATH, "a.script", "a.log"), 0) << text("a.log");
    ASSERT_EQ(run(TAVEX3_PATH, "b.script", "b.log"), 0) << text("b.log");
    expect_same_results("s.tvx", "c.tvx");
    EXPECT_EQ(scores("s.tvx"), scores("c.tvx"));
  }
}

TEST_F(StatPrograms, ASasCatalogGivesTheValueLabels) {
  // Variable a has the format YESNO, whose labels the catalog holds (set
  // named yesno.: names compare without case and the trailing point); b's
  // format NOPE is in no set. Only the values the data hold are labelled.
  Var a("a");
  a.format = "YESNO";
  Var b("b");
  b.format = "NOPE";
  std::vector<std::vector<Cell>> rows;
  for (int t = 1; t <= 12; ++t) rows.push_back({num(t % 2 + 1), num(t % 3 + 1)});
  make_file((dir_ / "t.sas7bdat").string(), StatKind::Sas7bdat, {a, b}, rows);
  make_catalog((dir_ / "formats.sas7bcat").string(), {{"yesno.", {{1, "yes"}, {2, "no"}, {3, "maybe"}}}});
  write_file(dir_ / "a.script", "DATA t.sas7bdat\nLABELS formats.sas7bcat\nSAVE s.tvx\n");
  ASSERT_EQ(run(TAVEX3_PATH, "a.script", "a.log"), 0) << text("a.log");
  EXPECT_NE(text("a.log").find(" NOTE: FROM SAS FILE t.sas7bdat: ITEM NAMES; VALUE LABELS (OF formats.sas7bcat) OF "
                               "ITEM 1\n"),
            std::string::npos)
      << text("a.log");
  std::string err;
  const auto o = parse_saved((dir_ / "s.tvx").string(), &err);
  ASSERT_TRUE(o.count("CLAB"));
  EXPECT_EQ(o.at("CLAB").text().substr(0, 48), "yes" + std::string(21, ' ') + "no" + std::string(22, ' '));
  EXPECT_EQ(o.at("CLAB").text().substr(48), std::string(3 * 24, ' '));
}

TEST_F(StatPrograms, ScoresGoBackIntoSpssAndStataFiles) {
  const SpssSurvey f;
  make_file((dir_ / "t.sav").string(), StatKind::Sav, f.vars, f.rows, 5);
  write_file(dir_ / "a.script", "DATA t.sav\nUSE q1 TO wt\nID id\nSAVE s.tvx\n");
  ASSERT_EQ(run(TAVEX3_PATH, "a.script", "a.log"), 0) << text("a.log");
  write_file(dir_ / "r.script",
             "INFILE s.tvx\nPCADIM 2\nUSERAW\nDSCR o.sav\nDSCR o.dta\nOUTFMT CSV\nDSCR o.csv\n");
  ASSERT_EQ(run(SCALEREP_PATH, "r.script", "r.listing"), 0) << text("fort.7");
  // Read back: the ID first, then dim1 and dim2, the same numbers as the
  // CSV file's (the CSV file's header and its ID column set aside).
  const std::string csv = text("o.csv");
  for (const auto& [file, kind] : {std::pair{"o.sav", StatKind::Sav}, std::pair{"o.dta", StatKind::Dta}}) {
    SCOPED_TRACE(file);
    const readers::StatMeta meta = readers::read_stat_meta((dir_ / file).string(), kind);
    ASSERT_EQ(meta.variables.size(), 3u);
    EXPECT_EQ(meta.variables[0].name, "id");
    EXPECT_TRUE(meta.variables[0].text);
    EXPECT_EQ(meta.variables[1].name, "dim1");
    EXPECT_EQ(meta.variables[2].label, "Sample score, dimension 2");
    std::vector<std::vector<readers::TagCode>> tags;
    const std::vector<int32_t> all{0, 1, 2};
    std::string back = readers::stat_as_csv((dir_ / file).string(), meta, all, tags);
    // As the report's CSV: CRLF line ends, the ID without quotes.
    std::string expect;
    std::istringstream in(back);
    for (std::string l; std::getline(in, l);) {
      std::string row;
      for (char c : l)
        if (c != '"') row += c;
      expect += row + "\r\n";
    }
    EXPECT_EQ(expect, csv);
  }
}

// DNEW of a new SPSS file of the same variables: its first records are
// those of the analysed file and score as USERAW's do, with their IDs; a
// record with a code and a text never seen scores under UNSEEN PASSIVE
// without them, and the scores go into an SPSS file as DSCR's do.
TEST_F(StatPrograms, DnewScoresANewSpssFile) {
  const SpssSurvey f;
  make_file((dir_ / "t.sav").string(), StatKind::Sav, f.vars, f.rows, 5);
  std::vector<std::vector<Cell>> rows(f.rows.begin(), f.rows.begin() + 25);
  std::vector<Cell> unseen = f.rows[0];
  unseen[0] = txt("X1");
  unseen[1] = num(5);          // q1: 1 to 4 and the missing 9 were seen
  unseen[4] = txt("purple");   // colour: red, green, blue and empty were seen
  rows.push_back(unseen);
  make_file((dir_ / "new.sav").string(), StatKind::Sav, f.vars, rows, 5);
  write_file(dir_ / "a.script", "DATA t.sav\nUSE q1 TO wt\nID id\nSAVE s.tvx\n");
  ASSERT_EQ(run(TAVEX3_PATH, "a.script", "a.log"), 0) << text("a.log");
  write_file(dir_ / "r.script",
             "INFILE s.tvx\nPCADIM 2\nUNSEEN PASSIVE\nOUTFMT CSV\nUSERAW\nDSCR o.csv\nDNEW new.sav n.csv\n"
             "DNEW new.sav n.sav\n");
  ASSERT_EQ(run(SCALEREP_PATH, "r.script", "r.listing"), 0) << text("fort.7");
  std::istringstream held(text("o.csv")), fresh(text("n.csv"));
  std::string a, b;
  for (int k = 0; k <= 25; ++k) {
    ASSERT_TRUE(std::getline(held, a));
    ASSERT_TRUE(std::getline(fresh, b));
    EXPECT_EQ(a, b) << k;
  }
  ASSERT_TRUE(std::getline(fresh, b));
  EXPECT_EQ(b.substr(0, 3), "X1,");
  EXPECT_FALSE(std::getline(fresh, b));
  const std::string log = text("fort.7");
  EXPECT_NE(log.find(" NOTE: UNSEEN PASSIVE: ITEM 1 'q1': 1 ANSWER THAT IS NO CATEGORY ADDS NOTHING TO THE SCORES.\n"
                     " NOTE: UNSEEN PASSIVE: ITEM 4 'colour': 1 ANSWER THAT IS NO CATEGORY ADDS NOTHING TO THE SCORES.\n"),
            std::string::npos)
      << log;
  const readers::StatMeta meta = readers::read_stat_meta((dir_ / "n.sav").string(), StatKind::Sav);
  ASSERT_EQ(meta.variables.size(), 3u);
  EXPECT_EQ(meta.variables[0].name, "id");
  std::vector<std::vector<readers::TagCode>> tags;
  const std::vector<int32_t> all{0, 1, 2};
  std::string back = readers::stat_as_csv((dir_ / "n.sav").string(), meta, all, tags);
  std::string expect;
  std::istringstream in(back);
  for (std::string l; std::getline(in, l);) {
    for (char c : l)
      if (c != '"') expect += c;
    expect += "\r\n";
  }
  EXPECT_EQ(expect, text("n.csv"));
}

TEST_F(StatPrograms, CompressedAndPortableSpssFilesReadAsTheSavFile) {
  // The same survey as .zsav (the whole file compressed) and as .por (the
  // portable form, whose names are upper case and which keeps no levels or
  // weight: the script gives those).
  const SpssSurvey f;
  make_file((dir_ / "t.sav").string(), StatKind::Sav, f.vars, f.rows, 5);
  make_file((dir_ / "t.zsav").string(), StatKind::Sav, f.vars, f.rows, 5);
  std::vector<Var> upper = f.vars;
  for (Var& v : upper) {
    for (char& c : v.name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    v.name = v.name.substr(0, 8);
  }
  make_file((dir_ / "t.por").string(), StatKind::Por, upper, f.rows);
  write_file(dir_ / "a.script", "DATA t.sav\nUSE q1 TO wt\nID id\nSAVE s.tvx\n");
  write_file(dir_ / "z.script", "DATA t.zsav\nUSE q1 TO wt\nID id\nSAVE z.tvx\n");
  write_file(dir_ / "p.script", "DATA t.por\nUSE Q1 TO WT\nID ID\nLEVEL Q1 NOMINAL\nLEVEL Q3 NUMERIC\n"
                                "LEVEL COLOUR NOMINAL\nWEIGHT WT\nSAVE p.tvx\n");
  for (const char* s : {"a", "z", "p"}) {
    ASSERT_EQ(run(TAVEX3_PATH, std::string(s) + ".script", std::string(s) + ".log"), 0) << text(std::string(s) + ".log");
  }
  expect_same_results("s.tvx", "z.tvx");
  std::string err;
  const auto a = parse_saved((dir_ / "s.tvx").string(), &err);
  const auto p = parse_saved((dir_ / "p.tvx").string(), &err);
  for (const char* name : {"NCAT", "VAL", "S", "V", "E", "X", "MISC", "WTOT"}) {
    ASSERT_TRUE(p.count(name)) << name;
    EXPECT_EQ(a.at(name).data, p.at(name).data) << name;
  }
  EXPECT_EQ(scores("z.tvx"), scores("s.tvx"));
  EXPECT_EQ(scores("p.tvx"), scores("s.tvx"));
}

// Refusals: each ends the run with status 1 and a message naming the file
// and what to do.
TEST_F(StatPrograms, BadFilesAndSelectionsAreRefused) {
  const SpssSurvey f;
  make_file((dir_ / "t.sav").string(), StatKind::Sav, f.vars, f.rows, 5);
  const std::string whole = text("t.sav");
  write_file(dir_ / "cut.sav", whole.substr(0, whole.size() / 3));
  write_file(dir_ / "text.sav", "id,q1\n1,2\n");
  std::vector<Var> odd{Var("q@1"), Var("b")};
  make_file((dir_ / "t.sas7bdat").string(), StatKind::Sas7bdat, {Var("a"), Var("b")},
            {{num(1), num(2)}, {num(2), num(1)}, {num(1), num(1)}});
  make_file((dir_ / "far.sav").string(), StatKind::Sav, {Var("a"), Var("b")},
            {{num(1), num(2)}, {num(1e39), num(1)}, {num(1), num(1)}});
  make_file((dir_ / "odd.sav").string(), StatKind::Sav, odd, {{num(1), num(2)}, {num(2), num(1)}, {num(1), num(1)}});
  struct Case {
    const char* name;
    std::string script;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"date among the items", "DATA t.sav\nUSE q1 TO when\nID id\nSAVE s.tvx\n",
       "VARIABLE 'when' (ITEM 6) OF DATA FILE t.sav IS A DATE OR TIME (FORMAT DATE11), WHICH NO LEVEL OF AN ITEM "
       "FITS: LEAVE IT OUT OF THE ITEMS (USE), OR GIVE IT AS ID"},
      {"cut file", "DATA cut.sav\nUSE q1 TO wt\nID id\nSAVE s.tvx\n", "CANNOT READ SPSS FILE cut.sav: "},
      {"not an SPSS file", "DATA text.sav\nSAVE s.tvx\n", "CANNOT READ SPSS FILE text.sav: "},
      {"no such file", "DATA none.dta\nSAVE s.tvx\n", "none.dta"},
      {"a name no item can take", "DATA odd.sav\nSAVE s.tvx\n",
       "VARIABLE 1 'q@1' OF DATA FILE odd.sav (ITEM 1) HAS NO NAME AN ITEM CAN TAKE (UP TO 64 LETTERS, DIGITS, _ AND "
       "."
       "): GIVE IT ONE WITH NAMES 1 name, FOR EXAMPLE NAMES 1 q_1"},
      {"a value beyond the reals", "DATA far.sav\nSAVE s.tvx\n",
       "FILE far.sav, CASE 2: VARIABLE 'a' HOLDS 1.000000E+39, BEYOND THE LARGEST 32-BIT REAL 3.40282E+38: RESCALE THE "
       "VARIABLE"},
      {"a catalog for an SPSS file", "DATA t.sav\nLABELS f.sas7bcat\nUSE q1 TO wt\nID id\nSAVE s.tvx\n",
       "LABELS f.sas7bcat NAMES A SAS CATALOG OF VALUE LABELS, AND DATA FILE t.sav IS AN SPSS FILE, WHICH HOLDS ITS "
       "OWN: LEAVE LABELS OUT, OR GIVE THE LABELS WITH LABEL"},
      {"a catalog that is none", "DATA t.sas7bdat\nLABELS t.sav\nSAVE s.tvx\n", "CANNOT READ SAS CATALOG t.sav: "},
      {"CSV options", "DATA t.sav\nSEPARATOR ';'\nID id\nUSE q1 TO wt\nSAVE s.tvx\n",
       "SEPARATOR, DECIMAL AND HEADER ARE FOR CSV FILES, AND DATA FILE t.sav IS AN SPSS FILE: LEAVE THEM OUT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(dir_ / "a.script", c.script);
    EXPECT_EQ(run(TAVEX3_PATH, "a.script", "a.log"), 1) << text("a.log");
    EXPECT_NE((text("a.log") + text("a.log.err")).find(c.message), std::string::npos)
        << text("a.log") << text("a.log.err");
  }
}

}  // namespace

// CSV data in the analysis script: the analysis of a CSV file equals that of
// the same data as a list-directed file with the same settings; items by
// name equal items by number; the result objects of CSV data; the rules of
// the file (format, header, ITEMS) and the refusals with their messages.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>

#include "analysis/analysis.h"
#include "tests/analysis/analysis_fixture.h"
#include "tests/analysis/script_fixture.h"

namespace {

using namespace analysis_test;
namespace fs = std::filesystem;

// Shared fixture of the CSV tests. A test writes its data under dir_ and hands a whole script to
// run, whose result is compared with "" for success or with the text of a refusal; the objects a
// script stored with SAVE are then read back through saved. Two analyses count as equal when
// expect_same finds the same objects in both result files.
class CsvScript : public ScriptFixture {
 protected:
  CsvScript() : ScriptFixture("csv") {}

  // The objects of a result file; the test fails when it cannot be read.
  std::map<std::string, SavedObject> saved(const std::string& name) {
    // EXPECT is used because this function returns a value, and the ASSERT macros only work in
    // functions returning void. After a failed read the test therefore goes on with whatever
    // objects were parsed, and a later at() on an absent name throws.
    std::string error;
    auto o = parse_saved(path(name), &error);
    EXPECT_EQ(error, "") << name;
    return o;
  }

  // Every object of a that is not in `skip` is in b with the same type and
  // the same bytes, and b has no object beyond them.
  static void expect_same(const std::map<std::string, SavedObject>& a, const std::map<std::string, SavedObject>& b,
                          const std::set<std::string>& skip) {
    // The contents are compared as stored words, so reals must agree bit for bit, without a
    // tolerance. The ASSERT guards the at() calls after it, but it leaves only this function: a
    // caller continues with its next statement.
    for (const auto& [name, o] : a) {
      if (skip.count(name)) continue;
      ASSERT_EQ(b.count(name), 1u) << name;
      EXPECT_EQ(o.type, b.at(name).type) << name;
      EXPECT_EQ(o.n, b.at(name).n) << name;
      EXPECT_EQ(o.data, b.at(name).data) << name;
    }
    // The first loop has already compared the contents of the shared objects, so only the names
    // are left to check in this direction. An object that exists in b alone would otherwise go
    // unnoticed.
    for (const auto& [name, o] : b) {
      if (!skip.count(name)) {
        EXPECT_EQ(a.count(name), 1u) << name;
      }
    }
  }
};

// The objects that say where and how the raw data file is read.
const std::set<std::string> kFileObjects = {"DATE", "INFILE", "FORMAT", "CSVS", "CSVD", "CSVH", "CSVN",
                                            "CSVC", "CSVI", "CTXK", "CTXL", "CTXS", "CMCD", "CMSK",
                                            "CMSL", "CMSS"};

// Each case runs the same data twice and compares the result files. In the PASSIVE case, b holds
// 2, 3, 1 and 3, so its empty and N/A cells are written as 4 in the list-directed data; c has 4 as
// its largest value, so NA and the point become 5. In the text case the bytes order blue, green,
// red as 1, 2, 3, and the quoted ' green' with its leading blank still counts as green.
TEST_F(CsvScript, TheAnalysisOfACsvFileIsThatOfTheSameDataListDirected) {
  struct Case {
    const char* what;
    std::string csv, csv_script;    // the CSV file and its commands
    std::string star, star_script;  // the same data list-directed, and its commands
  };
  // The list-directed twins are written by hand: missing cells hold the
  // code the rules give (the smallest whole number above the item's
  // values), texts their positions in the category order.
  const Case cases[] = {
      {"numbers, names from the header",
       "a,b,c\n1,2,0.5\n2,1,1.5\n3,3,2.5\n1,1,4\n2,3,0.25\n", "LEVEL c NUMERIC\n",
       "1 2 0.5\n2 1 1.5\n3 3 2.5\n1 1 4\n2 3 0.25\n", "NAMES 1 a b c\nLEVEL 3 3 NUMERIC\n"},
      {"semicolons, a decimal comma, quoted fields, CRLF",
       "a;b;c\r\n1;2;\"0,5\"\r\n2;1;1,5\r\n3;3;2,5\r\n1;\"1\";4\r\n2;3;0,25\r\n", "DECIMAL COMMA\nLEVEL c NUMERIC\n",
       "1 2 0.5\n2 1 1.5\n3 3 2.5\n1 1 4\n2 3 0.25\n", "NAMES 1 a b c\nLEVEL 3 3 NUMERIC\n"},
      {"texts: nominal by their bytes, ordinal by ORDER",
       "x,colour,freq\n1,red,never\n2,blue,often\n3,green,sometimes\n1,blue,never\n2,red,sometimes\n3,\" green\",often\n",
       "LEVEL colour NOMINAL\nORDER freq 'never' 'sometimes' 'often'\n",
       "1 3 1\n2 1 3\n3 2 2\n1 1 1\n2 3 2\n3 2 3\n",
       "NAMES 1 x colour freq\nLEVEL 2 2 NOMINAL\nLABEL 2 1 'blue'\nLABEL 2 2 'green'\nLABEL 2 3 'red'\n"
       "LABEL 3 1 'never'\nLABEL 3 2 'sometimes'\nLABEL 3 3 'often'\n"},
      {"missing cells, PASSIVE",
       "a,b,c\n1,2,0.5\n2,,1.5\n3,3,NA\n1,1,4\n2,3,.\n3,N/A,2\n", "LEVEL c NUMERIC\n",
       "1 2 0.5\n2 4 1.5\n3 3 5\n1 1 4\n2 3 5\n3 4 2\n",
       "NAMES 1 a b c\nLEVEL 3 3 NUMERIC\nMISSING 2 2 4\nMISSING 3 3 5\n"},
      {"missing cells, EXTRA",
       "a,b,c\n1,2,0.5\n2,,1.5\n3,3,NA\n1,1,4\n2,3,.\n3,nan,2\n", "LEVEL c NUMERIC\nTREATMENT b EXTRA\n",
       "1 2 0.5\n2 4 1.5\n3 3 5\n1 1 4\n2 3 5\n3 4 2\n",
       "NAMES 1 a b c\nLEVEL 3 3 NUMERIC\nMISSING 2 2 4\nMISSING 3 3 5\nTREATMENT 2 2 EXTRA\nLABEL 2 4 '(MISSING)'\n"},
      {"a missing text and cells of a text item under EXTRA",
       "a,b,t\n1,2,yes\n2,1,no\n3,3,dunno\n1,1,\n2,3,yes\n3,2,no\n",
       "MISSING t 'dunno'\nLEVEL t NOMINAL\nTREATMENT t EXTRA\n",
       "1 2 2\n2 1 1\n3 3 3\n1 1 3\n2 3 2\n3 2 1\n",
       "NAMES 1 a b t\nLEVEL 3 3 NOMINAL\nMISSING 3 3 3\nTREATMENT 3 3 EXTRA\nLABEL 3 1 'no'\nLABEL 3 2 'yes'\n"
       "LABEL 3 3 '(MISSING)'\n"},
      {"USE in another order and an ID of texts",
       "resp,junk,q2,q1,w\n\"Smith, A.\",x,1,2,1\nBob,y,2,2,2\nCy,z,3,1,1\nDi,w,1,3,2\nEd,v,2,1,1\n",
       "ID resp\nUSE q1 q2 w\nWEIGHT w\n", "2 1 1\n2 2 2\n1 3 1\n3 1 2\n1 2 1\n", "NAMES 1 q1 q2 w\nWEIGHT 3\n"},
      {"a file without names keeps its first record",
       "1,2,3\n2,1,1\n3,3,2\n1,1,1\n", "", "1 2 3\n2 1 1\n3 3 2\n1 1 1\n", "NAMES 1 ITEM1\n"},
  };
  // Both data files are written anew for each case under the same names, so a new case needs only
  // its four texts and a title.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(dir_ / "d.csv", c.csv);
    write_file(dir_ / "d.txt", c.star);
    // No FORMAT or ITEMS is given here: the name ending in .csv selects the format, and the
    // columns give the item count. The list-directed run below has to state both.
    ASSERT_EQ(run("DATA " + path("d.csv") + "\n" + c.csv_script + "SAVE " + path("c.tvx") + "\n"), "");
    ASSERT_EQ(run("DATA " + path("d.txt") + "\nFORMAT *\nITEMS 3\n" + c.star_script + "SAVE " + path("s.tvx") + "\n"),
              "");
    // Only the objects describing the reading of the raw file may differ. Anything else the
    // analysis stores, names and labels included, has to match, which is why the list-directed
    // scripts spell out NAMES, LABEL and MISSING where the CSV run derives them.
    const auto a = saved("c.tvx"), b = saved("s.tvx");
    expect_same(a, b, kFileObjects);
    EXPECT_EQ(a.at("FORMAT").text(), "CSV" + std::string(69, ' '));
  }
}

// Every case runs one setup with two sets of commands, once naming the items and once numbering
// them. Numbers count the selected items, not the file's columns: with ID id, inc is item 5, and
// after USE q1 TO q3 inc it is item 4. A name given by NAMES holds for the commands after it, as
// LABEL third shows.
TEST_F(CsvScript, ItemsByNameAreTheItemsByNumber) {
  write_file(dir_ / "n.csv",
             "id,q1,q2,q3,wt,inc\na,1,2,1,1,10\nb,2,1,9,2,20\nc,1,1,2,1,15\nd,2,2,3,1,30\ne,1,2,9,2,25\nf,2,1,1,1,12\n"
             "g,1,1,3,1,18\n");
  // The first line serves as the source of names under HEADER 1. In the last case NAMES replaces
  // x, y, z by p, q, r, so that r must then find item 3.
  write_file(dir_ / "h.txt", "x y z\n1 2 0.5\n2 1 1.5\n3 3 2.5\n1 1 4\n2 3 0.25\n");
  struct Case {
    std::string file, setup, by_name, by_number;
  };
  const Case cases[] = {
      {"n.csv", "ID id\n",
       "LEVEL inc NUMERIC\nLEVEL q1 TO q2 NOMINAL\nMISSING q3 9\nTREATMENT q3 EXTRA\nLABEL q1 TO q2 1 'one'\n"
       "WEIGHT wt\nNAMES q3 third\nLABEL third 2 'two'\n",
       "LEVEL 5 5 NUMERIC\nLEVEL 1 2 NOMINAL\nMISSING 3 3 9\nTREATMENT 3 3 EXTRA\nLABEL 1 1 'one'\nLABEL 2 1 'one'\n"
       "WEIGHT 4\nNAMES 3 third\nLABEL 3 2 'two'\n"},
      {"n.csv", "ID id\nUSE q1 TO q3 inc\n", "LEVEL inc NUMERIC\nSUPPLEMENTARY q2\nMISSING inc 30 25\n",
       "LEVEL 4 4 NUMERIC\nSUPPLEMENTARY 2 2\nMISSING 4 4 30 25\n"},
      // Names from the header line of a list-directed file, and from NAMES.
      {"h.txt", "FORMAT *\nITEMS 3\nHEADER 1\n", "LEVEL z NUMERIC\nLEVEL x TO y NOMINAL\n",
       "LEVEL 3 3 NUMERIC\nLEVEL 1 2 NOMINAL\n"},
      {"h.txt", "FORMAT *\nITEMS 3\nHEADER 1\nNAMES 1 p q r\n", "LEVEL r NUMERIC\n", "LEVEL 3 3 NUMERIC\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.by_name);
    ASSERT_EQ(run("DATA " + path(c.file) + "\n" + c.setup + c.by_name + "SAVE " + path("a.tvx") + "\n"), "");
    ASSERT_EQ(run("DATA " + path(c.file) + "\n" + c.setup + c.by_number + "SAVE " + path("b.tvx") + "\n"), "");
    // Both runs read the same file with the same setup, so even the objects about the file must
    // agree and DATE alone is left out. This is stricter than the comparison with list-directed
    // data.
    expect_same(saved("a.tvx"), saved("b.tvx"), {"DATE"});
  }
}

TEST_F(CsvScript, TheResultObjectsOfCsvData) {
  // Items age (numerical, 2 cells missing), colour (nominal texts, 'refused'
  // missing) and income (numerical, 1 cell missing); id is the ID column,
  // extra is read past.
  write_file(dir_ / "t.csv",
             "id,age,colour,income,extra\n1,30,red,2.5,9\n2,,blue,-1,9\n3,45,\"red\",NA,9\n4,50,refused,3,9\n"
             "5,NA,blue,2.5,9\n");
  ASSERT_EQ(run("DATA " + path("t.csv") + "\nID id\nUSE age TO income\nLEVEL age NUMERIC\nLEVEL colour NOMINAL\n"
                "MISSING colour 'refused'\nLEVEL income NUMERIC\nSAVE " + path("r.tvx") + "\n"),
            "");
  // The expected values follow from the five records above. Objects such as CTXK, CMSK and MISK
  // hold running totals by item, so the entries of one item are found between the total before it
  // and its own.
  const auto o = saved("r.tvx");
  EXPECT_EQ(o.at("FORMAT").text(), "CSV" + std::string(69, ' '));
  EXPECT_EQ(o.at("N").i(0), 5);
  EXPECT_EQ(o.at("NITEM").i(0), 3);
  // 44 is the character code of the comma, which separates the cells of this file.
  EXPECT_EQ(o.at("CSVS").i(0), 44);
  EXPECT_EQ(o.at("CSVD").i(0), 0);
  EXPECT_EQ(o.at("CSVH").i(0), 1);
  // The file has 5 columns although only 3 become items. Columns are counted from 1 and include
  // the ID column, so age, colour and income are columns 2, 3 and 4.
  EXPECT_EQ(o.at("CSVN").i(0), 5);
  EXPECT_EQ(o.at("CSVC").data, (std::vector<uint32_t>{2, 3, 4}));
  EXPECT_EQ(o.at("CSVI").i(0), 1);
  // Running totals of the category texts: age adds none, colour adds 'blue' and 'red', income adds
  // none, giving 0, 2, 2. The missing text 'refused' is not counted here.
  EXPECT_EQ(o.at("CTXK").data, (std::vector<uint32_t>{0, 2, 2}));
  // The lengths in bytes cut the joined texts apart again: 4 for 'blue' and 3 for 'red', which add
  // up to the 7 bytes of CTXS.
  EXPECT_EQ(o.at("CTXL").data, (std::vector<uint32_t>{4, 3}));
  EXPECT_EQ(o.at("CTXS").type, "CHAR    ");
  EXPECT_EQ(o.at("CTXS").n, 7);
  EXPECT_EQ(o.at("CTXS").text().substr(0, 7), "bluered");
  // The codes: age above 50, colour's 2 texts + 1, income above 3.
  ASSERT_EQ(o.at("CMCD").type, "SARY    ");
  ASSERT_EQ(o.at("CMCD").data.size(), 3u);
  EXPECT_EQ(o.at("CMCD").f(0), 51.0f);
  EXPECT_EQ(o.at("CMCD").f(1), 3.0f);
  EXPECT_EQ(o.at("CMCD").f(2), 4.0f);
  // The texts declared missing are stored like the category texts: running totals, then lengths,
  // then the joined bytes. The only one is 'refused' of item 2, with 7 bytes.
  EXPECT_EQ(o.at("CMSK").data, (std::vector<uint32_t>{0, 1, 1}));
  EXPECT_EQ(o.at("CMSL").data, (std::vector<uint32_t>{7}));
  EXPECT_EQ(o.at("CMSS").text().substr(0, 7), "refused");
  // The codes are missing codes of their items.
  EXPECT_EQ(o.at("MIST").data, (std::vector<uint32_t>{1, 1, 1}));
  // One code for each item makes the running totals 1, 2, 3. MISC holds the same codes as CMCD,
  // and MISN counts the missing cells: two for age, one for colour, where 'refused' counts, and
  // one for income.
  EXPECT_EQ(o.at("MISK").data, (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_EQ(o.at("MISC").f(0), 51.0f);
  EXPECT_EQ(o.at("MISC").f(1), 3.0f);
  EXPECT_EQ(o.at("MISC").f(2), 4.0f);
  EXPECT_EQ(o.at("MISN").data, (std::vector<uint32_t>{2, 1, 1}));
  // Names are padded with blanks to 16 characters and labels to 24. Only colour has categories, as
  // the other two items are numerical, so CLAB holds just its two labels.
  EXPECT_EQ(o.at("INAME").text(), "age             colour          income          ");
  EXPECT_EQ(o.at("CLAB").text(), "blue" + std::string(20, ' ') + "red" + std::string(21, ' '));
  EXPECT_EQ(o.count("NHEAD"), 0u);
  // The summary: missing counts, and the note on age (2 of 5).
  for (const char* line : {"        1  age               NUMERIC          1           0         2  PASSIVE\n",
                           "        2  colour            NOMINAL          2           2         1  PASSIVE\n",
                           " NOTE: ITEM 1 'age' IS MISSING IN 2 OF 5 RECORDS, MORE THAN 20%\n"})
    EXPECT_NE(out_.find(line), std::string::npos) << line << out_;
  EXPECT_EQ(out_.find("ITEM 2 'colour' IS MISSING"), std::string::npos) << out_;  // 1 of 5 is 20%
}

TEST_F(CsvScript, TheMissingCellCodeIsTheSmallestWholeNumberAboveTheValues) {
  struct Case {
    std::string column;  // the values of item b, one a record
    float code;
  };
  const Case cases[] = {
      {"2.5 -1 ", 3.0f}, {"-3.5 -7 ", -3.0f}, {"-0.5 -2 ", 0.0f}, {"4 1 ", 5.0f}, {"1e7 2 ", 10000001.0f},
      // Every real from 2^24 on is whole: the next one above.
      {"3e8 1 ", 300000032.0f},
  };
  // Builds a two-column file from the values of b. Each value in column, the last one too, must be
  // followed by a blank: without it find returns npos, e + 1 wraps to 0 and the loop starts over
  // without end.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    std::string csv = "a,b\n";
    size_t pos = 0;
    int row = 0;
    while (pos < c.column.size()) {
      const size_t e = c.column.find(' ', pos);
      // Item a alternates between 1 and 2 because a categorical item with a single category is
      // refused. For "2.5 -1 " the records are 1,2.5 and 2,-1.
      csv += std::to_string(row++ % 2 + 1) + "," + c.column.substr(pos, e - pos) + "\n";
      pos = e + 1;
    }
    // This last record has an empty cell for b, which is what makes a code necessary.
    csv += "1,\n";
    write_file(dir_ / "m.csv", csv);
    // b numerical when its values are not whole.
    ASSERT_EQ(run("DATA " + path("m.csv") + "\nLEVEL b NUMERIC\nSAVE " + path("m.tvx") + "\n"), "");
    const auto o = saved("m.tvx");
    ASSERT_EQ(o.count("CMCD"), 1u);
    // Item a has no missing cell, and its entry is 0.
    EXPECT_EQ(o.at("CMCD").f(0), 0.0f);
    EXPECT_EQ(o.at("CMCD").f(1), c.code);
  }
}

// Checks how the name, FORMAT, HEADER and ITEMS together decide the reading. A .csv or .TSV ending
// selects CSV in either case of letters, an explicit FORMAT overrides the ending and may stand
// before DATA, and the first line counts as names or as data. plain.csv thus gives 4 records by
// itself but 3 with HEADER 1.
TEST_F(CsvScript, TheFormatTheHeaderAndTheItemCount) {
  write_file(dir_ / "plain.csv", "1,2,3\n2,1,1\n3,3,2\n1,1,1\n");
  write_file(dir_ / "tabs.TSV", "a\tb\tc\n1\t2\t3\n2\t1\t1\n3\t3\t2\n");
  write_file(dir_ / "list.csv", "1 2 3\n2 1 1\n3 3 2\n1 1 1\n");
  write_file(dir_ / "list.txt", "1,2,3\n2,1,1\n3,3,2\n1,1,1\n");
  struct Case {
    std::string script;
    int32_t n, nitem;
    bool csv, header;
  };
  const Case cases[] = {
      {"DATA plain.csv\n", 4, 3, true, false},              // numbers first: no names
      {"DATA plain.csv\nHEADER 1\n", 3, 3, true, true},     // its first line named
      {"DATA plain.csv\nITEMS 3\n", 4, 3, true, false},      // ITEMS agrees
      {"DATA plain.csv\nUSE 2 TO 3\n", 4, 2, true, false},  // columns named by their numbers
      {"DATA tabs.TSV\n", 3, 3, true, true},
      {"DATA list.csv\nFORMAT *\nITEMS 3\n", 4, 3, false, false},  // FORMAT * as ever
      {"DATA list.txt\nFORMAT CSV\n", 4, 3, true, false},
      {"FORMAT csv\nDATA list.txt\nHEADER 0\n", 4, 3, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    std::string script = c.script;
    // The table uses bare file names to stay readable; here the name is replaced by its full path
    // in the test's directory. A file added to the table has to be added to this list as well.
    for (const char* f : {"plain.csv", "tabs.TSV", "list.csv", "list.txt"})
      if (const size_t at = script.find(f); at != std::string::npos) script.replace(at, strlen(f), path(f));
    ASSERT_EQ(run(script + "SAVE " + path("f.tvx") + "\n"), "");
    const auto o = saved("f.tvx");
    EXPECT_EQ(o.at("N").i(0), c.n);
    EXPECT_EQ(o.at("NITEM").i(0), c.nitem);
    // CSVH exists for CSV data only, so its absence proves the list-directed reading. Its value is
    // read further down only for CSV cases, since at() would throw for the others.
    EXPECT_EQ(o.count("CSVH"), c.csv ? 1u : 0u);
    EXPECT_EQ(o.at("FORMAT").text().substr(0, 3), c.csv ? "CSV" : "*  ");
    if (c.csv) {
      EXPECT_EQ(o.at("CSVH").i(0), c.header ? 1 : 0);
    }
  }
}

TEST_F(CsvScript, RefusalsSayWhatWentWrongAndWhatToDo) {
  write_file(dir_ / "t.csv",
             "id,age,colour,income,extra\n1,30,red,2.5,9\n2,,blue,-1,9\n3,45,\"red\",NA,9\n4,50,refused,3,9\n"
             "5,NA,blue,2.5,9\n");
  // Column b is 1 in every record, for the refusal of an item with one category. gap.csv has the
  // same columns but an empty cell in a, so the numerical item only meets a missing cell once the
  // second DATA replaces the first.
  write_file(dir_ / "one.csv", "a,b,c\n1,1,1\n2,1,2\n3,1,3\n");
  write_file(dir_ / "gap.csv", "a,b,c\n1,1,1\n,2,2\n3,1,3\n");
  // The extra column x lies between colour and income, so USE age TO income selects four items
  // here and three in t.csv. Commands given for the first file could then mean other items, and
  // the change is refused.
  write_file(dir_ / "other.csv", "id,age,colour,x,income\n1,30,red,1,2.5\n2,40,blue,2,3\n");
  write_file(dir_ / "badname.csv", "my age,b\n1,1\n2,2\n3,1\n");
  write_file(dir_ / "d.txt", "1 2 3\n2 1 1\n3 3 2\n");
  const std::string t = path("t.csv");
  const std::string data = "DATA " + t + "\nID id\nUSE age TO income\n";
  const std::string levels = "LEVEL age NUMERIC\nLEVEL income NUMERIC\n";
  const std::string save = "SAVE " + path("r.tvx") + "\n";
  struct Case {
    std::string script, message;
  };
  const Case cases[] = {
      {data + levels + save,
       "ITEM 2 'colour' IS ORDINAL AND HOLDS TEXTS WHOSE ORDER IS NOT GIVEN: GIVE IT AS ORDER colour 'first' 'second' "
       "...; THE 3 TEXTS FOUND ARE 'blue' 'red' 'refused'"},
      {data + levels + "LEVEL colour NUMERIC\n" + save,
       "DATA FILE " + t + ", LINE 2: 'red' IN ITEM 2 'colour' IS NOT A NUMBER, AND THE ITEM IS NUMERICAL: CORRECT IT, "
       "DECLARE IT MISSING (MISSING colour 'red') OR MAKE THE ITEM CATEGORICAL"},
      {data + levels + "ORDER colour 'red' 'blue'\n" + save,
       "DATA FILE " + t + ", LINE 5: ITEM 2 'colour' HOLDS 'refused', WHICH ITS ORDER DOES NOT LIST"},
      {data + levels + "LEVEL colour NOMINAL\nMISSING colour 9\n" + save,
       "MISSING CODES OF ITEM 2 'colour' ARE NUMBERS, BUT THE ITEM HOLDS TEXTS: GIVE ITS MISSING ANSWERS AS TEXTS "
       "(MISSING colour 'text')"},
      {data + levels + "LEVEL colour NOMINAL\nWEIGHT age\n" + save,
       "DATA FILE " + t + ", LINE 3: ITEM 1 'age' IS THE WEIGHT ITEM, AND ITS CELL IS MISSING: GIVE EVERY RECORD ITS "
       "WEIGHT"},
      {data + "HEADER 2\n" + levels + save, "HEADER 2 DOES NOT FIT A CSV FILE"},
      {data + "LINES 2\nLEVEL colour NOMINAL\n" + levels + save, "LINES 2 IS FOR LIST-DIRECTED RECORDS (FORMAT *)"},
      {"ITEMS 4\n" + data + levels + save, "ITEMS 4 DOES NOT AGREE WITH DATA FILE " + t},
      {"ITEMS 4\n" + data + save, "ITEMS 4 DOES NOT AGREE WITH DATA FILE " + t + ", WHOSE SELECTION (USE) GIVES 3 ITEMS"},
      {data + "LEVEL 1 1 NOMINAL\nITEMS 4\n", "ITEMS 4 DOES NOT AGREE WITH DATA FILE " + t + ", WHOSE ITEMS ARE 'age' 'colour' 'income' (3)"},
      {data + "LEVEL agee NUMERIC\n",
       "BAD VALUE FOR LEVEL: agee IS NEITHER AN ITEM NUMBER NOR THE NAME OF AN ITEM: THE ITEMS ARE 'age' 'colour' "
       "'income'"},
      {"FORMAT CSV\nLEVEL age NUMERIC\n",
       "BAD VALUE FOR LEVEL: age IS NO ITEM NUMBER, AND THE NAMES OF THE ITEMS ARE KNOWN ONLY FROM THE DATA FILE: GIVE "
       "DATA (AND USE, ID) BEFORE LEVEL"},
      {data + "LEVEL income TO age NUMERIC\n",
       "BAD VALUE FOR LEVEL: income TO age RUNS BACKWARDS (ITEM 3 TO ITEM 1): GIVE THE FIRST ITEM FIRST"},
      {data + "LEVEL age TO NUMERIC\n", "BAD VALUE FOR LEVEL: NUMERIC IS NEITHER AN ITEM NUMBER"},
      {data + "WEIGHT age TO income\n", "BAD VALUE FOR WEIGHT: WEIGHT TAKES ONE ITEM, age TO income NAMES 3"},
      {data + "LEVEL age NUMERIC\nUSE extra\n", "USE MUST COME BEFORE THE COMMANDS THAT TAKE THE ITEMS"},
      {data + "LEVEL 1 1 NUMERIC\nID extra\n", "ID MUST COME BEFORE THE COMMANDS THAT TAKE THE ITEMS"},
      {data + levels + "DATA " + path("other.csv") + "\n" + save,
       "DATA FILE " + path("other.csv") + " NOW GIVES THE ITEMS 'age' 'colour' 'x' 'income', THE COMMANDS ABOVE TOOK THE "
       "ITEMS 'age' 'colour' 'income'"},
      {"DATA " + path("one.csv") + "\nLEVEL 1 3 NOMINAL\n" + save, "ITEM 2 'b' HAS ONE CATEGORY ONLY"},
      {"DATA " + path("one.csv") + "\nLEVEL a NUMERIC\nTREATMENT a EXTRA\nDATA " + path("gap.csv") + "\n" + save,
       "TREATMENT EXTRA IS NOT ALLOWED FOR NUMERICAL ITEM 1 'a'"},
      {"DATA " + path("badname.csv") + "\n" + save,
       "COLUMN 1 'my age' OF DATA FILE " + path("badname.csv") +
           " (ITEM 1) HAS NO NAME AN ITEM CAN TAKE (UP TO 64 LETTERS, DIGITS, _ AND .): GIVE IT ONE WITH NAMES 1 name, "
           "FOR EXAMPLE NAMES 1 my_age"},
      // For other data a quoted word of MISSING is a code, as it always was.
      {"DATA " + path("d.txt") + "\nITEMS 3\nMISSING 1 1 'x'\n" + save, "BAD VALUE FOR MISSING: x IS NOT A NUMBER"},
      {"FORMAT CSV\nITEMS 3\nMISSING 1 1 'x'\nDATA " + path("d.txt") + "\nFORMAT *\n" + save,
       "MISSING item 'text' IS FOR THE TEXTS OF A CSV DATA FILE, AND DATA FILE " + path("d.txt") + " IS READ AS FORMAT *"},
      {"DATA " + path("d.txt") + "\nITEMS 3\nORDER 1 'a' 'b'\n" + save, "ORDER IS FOR THE TEXTS OF A CSV DATA FILE"},
      {"SEPARATOR ab\n", "BAD VALUE FOR SEPARATOR: ab IS NOT ONE CHARACTER"},
      {"DECIMAL X\n", "BAD VALUE FOR DECIMAL: X IS NOT COMMA OR POINT"},
      {"ORDER 1 'a'\n", "ITEMS MUST BE GIVEN BEFORE ORDER"},
      {"DATA " + path("nosuch.csv") + "\nLEVEL 1 1 NOMINAL\n", "CANNOT READ DATA FILE " + path("nosuch.csv") + ": NO SUCH FILE"},
      {"DATA " + path("d.txt") + "\nFORMAT CSV\n" + save, "DATA FILE " + path("d.txt") + ": NO SEPARATOR SPLITS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const std::string e = run(c.script);
    // Only the beginning is compared, so the table may leave off the end of a long message. The
    // full text is printed when they differ.
    EXPECT_EQ(e.substr(0, c.message.size()), c.message) << e;
    // No script in the table may leave a result file behind. The name is shared by all of them, so
    // a file written by one case would also fail the cases after it.
    EXPECT_FALSE(fs::exists(dir_ / "r.tvx"));
  }
  // With its name given by NAMES, the column of a bad name is an item.
  EXPECT_EQ(run("DATA " + path("badname.csv") + "\nNAMES 1 age\nSAVE " + path("ok.tvx") + "\n"), "");
  EXPECT_EQ(saved("ok.tvx").at("INAME").text(), "age             b               ");
}

// The long text has 25 bytes: an x and twelve characters of two bytes each. A label has room for
// 24, which would split the last character, so the cut falls after 23 bytes and a blank fills the
// label.
TEST_F(CsvScript, TextsAreCutToLabelsAtACharacterBoundary) {
  std::string long_text = "x";
  for (int k = 0; k < 12; ++k) long_text += "\xc3\xa9";
  write_file(dir_ / "u.csv", "a,b\n1," + long_text + "\n2,short\n1,short\n2," + long_text + "\n");
  ASSERT_EQ(run("DATA " + path("u.csv") + "\nLEVEL b NOMINAL\nSAVE " + path("u.tvx") + "\n"), "");
  const auto o = saved("u.tvx");
  // Byte order: 'short' before 'x...'; 24 bytes would end inside the 12th 'é'.
  EXPECT_EQ(o.at("CLAB").text().substr(48, 24), "short" + std::string(19, ' '));
  // Item a has the two categories 1 and 2, whose labels take the first 48 bytes. The labels of b
  // follow at 48 for 'short' and at 72 for the long text.
  EXPECT_EQ(o.at("CLAB").text().substr(72, 24), long_text.substr(0, 23) + " ");
  // The full text stays in CTXS.
  EXPECT_EQ(o.at("CTXS").text().substr(0, 5 + 25), "short" + long_text);
}

}  // namespace

namespace {

// CSV data held in memory (set_memory_data) are read as the file of their
// name would be; only that name is served from memory, and only until
// clear_memory_data.
class MemoryData : public CsvScript {
 protected:
  // The memory data outlive a script run, so they are cleared here even when a failed ASSERT left
  // the test early. Otherwise a later test in the same process could still be served from them.
  void TearDown() override {
    analysis::clear_memory_data();
    CsvScript::TearDown();
  }
};

TEST_F(MemoryData, TheTextIsReadAsTheFileOfItsName) {
  struct Case {
    std::string csv, script;
  };
  // Items by name read the names before the data (the first pass), USE and
  // ID select, texts and missing cells take their codes.
  const Case cases[] = {
      {"a,b,c\n1,2,0.5\n2,,1.5\n3,3,NA\n1,1,4\n2,3,.\n", "LEVEL c NUMERIC\n"},
      {"resp,q2,q1,t\n\"Smith, A.\",1,2,yes\nBob,2,2,no\nCy,3,1,\nDi,1,3,yes\nEd,2,1,no\n",
       "ID resp\nUSE q1 q2 t\nLEVEL t NOMINAL\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    // Both runs use the same path, because the name of the data file is part of what is compared
    // at the end: only DATE is skipped.
    const std::string data = path("d.csv");
    write_file(dir_ / "d.csv", c.csv);
    ASSERT_EQ(run("DATA " + data + "\n" + c.script + "SAVE " + path("file.tvx") + "\n"), "");
    // With the file gone from disk, the second run can succeed only if the text comes from memory.
    fs::remove(dir_ / "d.csv");
    analysis::set_memory_data(data, c.csv);
    ASSERT_EQ(run("DATA " + data + "\n" + c.script + "SAVE " + path("memory.tvx") + "\n"), "");
    // Clearing inside the loop matters for the next case, which uses the same name and must read
    // its first run from the file just written.
    analysis::clear_memory_data();
    expect_same(saved("file.tvx"), saved("memory.tvx"), {"DATE"});
  }
}

// m.csv is never written to disk. It can be read while its text is held in memory and is reported
// as missing after the clearing, while other.csv is looked for on disk even though memory data are
// set.
TEST_F(MemoryData, OtherNamesAreReadFromDisk) {
  analysis::set_memory_data(path("m.csv"), "a,b\n1,2\n2,1\n1,1\n");
  EXPECT_EQ(run("DATA " + path("other.csv") + "\nSAVE " + path("r.tvx") + "\n"),
            "CANNOT READ DATA FILE " + path("other.csv") + ": NO SUCH FILE");
  ASSERT_EQ(run("DATA " + path("m.csv") + "\nSAVE " + path("r.tvx") + "\n"), "");
  analysis::clear_memory_data();
  EXPECT_EQ(run("DATA " + path("m.csv") + "\nSAVE " + path("r.tvx") + "\n"),
            "CANNOT READ DATA FILE " + path("m.csv") + ": NO SUCH FILE");
}

}  // namespace

// The CSV reader: the dialect, the records, missing cells, texts, the
// selection, every refusal (its message), round trips and truncated files.
#include "readers/csv.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace readers {
namespace {

// Everything a whole read gives: the table, the values (missing as NaN),
// the missing flags and the ID texts.
struct Read {
  // What scan returned: dialect, column names, record count, notes and one entry per selected
  // item, with its texts and missing count.
  CsvTable table;
  // One inner vector per record, in file order; inside it the items stand in the order of the
  // selection, not of the file. A text is held as its 1-based code.
  std::vector<std::vector<float>> rows;
  // Parallel to rows: 1 marks a missing cell. These flags let a test compare missing cells with
  // ==, which fails on the NaN held in rows.
  std::vector<std::vector<uint8_t>> missing;
  // One entry per record, parallel to rows; meaningful when an ID column was selected.
  std::vector<std::string> ids;
};

// The choices a test makes before a read. By default the dialect is detected, every column is an
// item and no item has a rule. The rules go by item position, so a rule for the second item needs
// a placeholder before it.
struct Given {
  CsvOptions options;
  std::vector<std::string> use;
  std::string id;
  std::vector<ItemRule> rules;
};

// Runs the calls in the order the reader needs: select fixes the items, scan settles the types and
// text codes, then rows gives values. The scan has to cover the whole file before the first value
// is handed out, since a text's code is its place in the sorted list of all texts of its column,
// and a text on the last line can still turn a column of numbers into texts.
Read read_all(ByteSource& src, const Given& s = {}) {
  CsvReader r(src, "f.csv", s.options);
  r.select(s.use, s.id);
  Read out;
  out.table = r.scan(s.rules);
  // Counts the selected items without the ID column, so the two buffers below fit exactly what
  // next fills in.
  const size_t ni = out.table.columns.size();
  auto rows = r.rows(std::nanf(""));
  std::vector<float> v(ni);
  std::vector<uint8_t> m(ni);
  std::string id;
  // The same three buffers are filled again for each record, so each pass stores copies of them.
  while (rows.next(v, m, &id)) {
    out.rows.push_back(v);
    out.missing.push_back(m);
    out.ids.push_back(id);
  }
  return out;
}

// Taking a string_view keeps the length of the text, so a NUL byte inside it reaches the reader. A
// test has to build such a text as std::string with an explicit length, because a plain literal
// would end at the first NUL.
Read read_all(std::string_view text, const Given& s = {}) {
  MemorySource src(text);
  return read_all(src, s);
}

// The message of the refusal, or "" when the file is read.
std::string error_of(std::string_view text, const Given& s = {}) {
  // The whole read is run, values included, so a refusal raised by either the scan or the rows is
  // caught. An exception of another type passes through and fails the test.
  try {
    read_all(text, s);
  } catch (const CsvError& e) {
    return e.what();
  }
  return "";
}

Given sep(char c) {
  Given s;
  s.options.separator = c;
  return s;
}

using Rows = std::vector<std::vector<float>>;

// ------------------------------------------------------------ the dialect

TEST(CsvDialect, SeparatorHeaderAndValuesOfSmallFiles) {
  struct Case {
    const char* name;
    std::string text;
    CsvOptions options;
    char separator;
    bool header;
    std::vector<std::string> names;
    // NAN here means that the value is not compared, either because the cell is missing or because
    // it is a text.
    Rows rows;
  };
  const CsvOptions plain;
  CsvOptions comma_decimal;
  comma_decimal.decimal_comma = true;
  CsvOptions header0;
  // With the header switched off, "1,x" stays a data record although it holds a text; x and y then
  // become codes 1 and 2 of the second column.
  header0.header = HeaderMode::No;
  CsvOptions header1;
  // Forces the first record to be names even when its fields are all numbers, which detection
  // would take as data.
  header1.header = HeaderMode::Yes;
  // Without a HEADER choice, a first record is taken as names when it holds a text that is not a
  // missing text: "a,b" is a header, while "NA,1" is data and the columns are named 1 and 2. In
  // the tab case both tab and semicolon give two fields on each line, and tab wins. The byte order
  // mark is a literal of its own because a hex escape takes in all hex digits after it, so a
  // directly following a would become part of the escape.
  const std::vector<Case> cases = {
      {"comma, LF", "a,b\n1,2\n3,4\n", plain, ',', true, {"a", "b"}, {{1, 2}, {3, 4}}},
      {"CRLF", "a,b\r\n1,2\r\n", plain, ',', true, {"a", "b"}, {{1, 2}}},
      {"last line without its end", "a\tb\n1\t2", plain, '\t', true, {"a", "b"}, {{1, 2}}},
      {"tab before semicolon", "a\tb;c\n1\t2;3\n", plain, '\t', true, {"a", "b;c"}, {{1, NAN}}},
      {"semicolon before comma", "x;y\n1,5;2\n", comma_decimal, ';', true, {"x", "y"}, {{1.5f, 2}}},
      {"vertical bar", "a|b\n1|2\n", plain, '|', true, {"a", "b"}, {{1, 2}}},
      // Under ';' the first record is "a;b",c: text after a closing quote.
      {"quotes respected", "\"a;b\",c\n\"1;2\",3\n", plain, ',', true, {"a;b", "c"}, {{NAN, 3}}},
      // ';' splits the records into 2 and 1 fields: not alike.
      {"same count in each record", "a;b,c\nd,e\n", plain, ',', true, {"a;b", "c"}, {{NAN, NAN}}},
      {"byte order mark", "\xEF\xBB\xBF" "a,b\n1,2\n", plain, ',', true, {"a", "b"}, {{1, 2}}},
      {"empty lines skipped", "\na,b\n\n1,2\r\n\r\n3,4\n\n", plain, ',', true, {"a", "b"}, {{1, 2}, {3, 4}}},
      {"headerless numbers", "1,2\n3,4\n", plain, ',', false, {"1", "2"}, {{1, 2}, {3, 4}}},
      {"a missing text is no name", "NA,1\n2,.\n", plain, ',', false, {"1", "2"}, {{NAN, 1}, {2, NAN}}},
      {"HEADER 0 keeps the first record", "1,x\n2,y\n", header0, ',', false, {"1", "2"}, {{1, 1}, {2, 2}}},
      {"HEADER 1 takes numbers as names", "1,2\n3,4\n", header1, ',', true, {"1", "2"}, {{3, 4}}},
      {"names trimmed, quoted names", " a ,\"b c\"\n1,2\n", plain, ',', true, {"a", "b c"}, {{1, 2}}},
      {"separator ends the file", "a,b\n1,", plain, ',', true, {"a", "b"}, {{1, NAN}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Given s;
    s.options = c.options;
    const Read r = read_all(c.text, s);
    EXPECT_EQ(r.table.dialect.separator, c.separator);
    EXPECT_EQ(r.table.dialect.header, c.header);
    EXPECT_EQ(r.table.names, c.names);
    // Guards the indexing of r.rows below. A failure here leaves the whole test, so later cases
    // are not run.
    ASSERT_EQ(r.rows.size(), c.rows.size());
    // The header record and empty lines are not counted as records.
    EXPECT_EQ(r.table.records, static_cast<int64_t>(c.rows.size()));
    for (size_t i = 0; i < c.rows.size(); ++i)
      for (size_t j = 0; j < c.rows[i].size(); ++j) {
        // NaN in the expected rows: missing, or a text (its code checked elsewhere).
        if (std::isnan(c.rows[i][j])) continue;
        EXPECT_EQ(r.rows[i][j], c.rows[i][j]) << "row " << i << " column " << j;
      }
  }
}

// Blanks outside the quotes are allowed, and blanks inside them are trimmed too, so the last field
// becomes "pad". A line break inside quotes is kept byte for byte: CRLF does not turn into LF.
TEST(CsvDialect, QuotedFieldsHoldSeparatorsLineBreaksAndDoubledQuotes) {
  const Given s = [] {
    Given x;
    x.id = "who";
    return x;
  }();
  const Read r = read_all("who,v\n\"a,b\",1\n\"two\r\nlines\",2\n\"say \"\"hi\"\"\",3\n \"  pad \" ,4\n", s);
  EXPECT_EQ(r.ids, (std::vector<std::string>{"a,b", "two\r\nlines", "say \"hi\"", "pad"}));
  EXPECT_EQ(r.rows, (Rows{{1}, {2}, {3}, {4}}));
}

TEST(CsvDialect, LinesInMessagesCountLineBreaksInsideQuotes) {
  // The record on line 5 (after a field of three lines) has 3 fields.
  EXPECT_EQ(error_of("a,b\n\"x\ny\nz\",1\n1,2,3\n", sep(',')),
            "DATA FILE f.csv, LINE 5: HOLDS 3 FIELDS, THE FIRST RECORD HOLDS 2: GIVE EVERY RECORD AS MANY FIELDS "
            "(A FIELD HOLDING THE SEPARATOR COMMA MUST BE QUOTED)");
}

// ------------------------------------------------------------ refusals

TEST(CsvRefusals, EachNamesWhatIsWrongAndWhatToDo) {
  struct Case {
    const char* name;
    std::string text;
    Given setup;
    std::string message;
  };
  CsvOptions dc;
  dc.decimal_comma = true;
  Given numeric2;
  // The first rule is an empty placeholder; the second makes item b numerical. A text in b is then
  // refused instead of turning b into a text column.
  numeric2.rules = {ItemRule{}, ItemRule{Level::Numerical, {}, {}}};
  Given semicolon_numeric = numeric2;
  const std::string ff = "DATA FILE f.csv";
  // Messages are compared whole, so a change of wording in the reader must be repeated here.
  // 3.5e38 is just above the largest 32-bit float, about 3.403e38. The hint about DECIMAL COMMA
  // appears for '2,5', which would be a number under that option, but not for 'many'. Refusals of
  // the options themselves carry no file name, since the fault is not in the file.
  const std::vector<Case> cases = {
      {"no separator", "abc\ndef\n", {}, ff + ": NO SEPARATOR SPLITS EACH OF ITS FIRST RECORDS (UP TO 100) INTO THE SAME NUMBER OF FIELDS, AT LEAST 2 (TRIED TAB, SEMICOLON, VERTICAL BAR AND COMMA): NAME IT, FOR EXAMPLE SEPARATOR ';'"},
      {"no separator, one row off", "a,b\n1,2\n1,2,3\n", {}, ff + ": NO SEPARATOR SPLITS EACH OF ITS FIRST RECORDS (UP TO 100) INTO THE SAME NUMBER OF FIELDS, AT LEAST 2 (TRIED TAB, SEMICOLON, VERTICAL BAR AND COMMA; COMMA SPLITS LINE 1 INTO 2 FIELDS BUT LINE 3 INTO 3): NAME IT, FOR EXAMPLE SEPARATOR ';'"},
      {"row with another count", "a,b\n1,2\n3\n", sep(','), ff + ", LINE 3: HOLDS 1 FIELD, THE FIRST RECORD HOLDS 2: GIVE EVERY RECORD AS MANY FIELDS (A FIELD HOLDING THE SEPARATOR COMMA MUST BE QUOTED)"},
      {"empty file", "", {}, ff + " IS EMPTY: IT HOLDS NO RECORD"},
      {"only empty lines", "\xEF\xBB\xBF\r\n\n", {}, ff + " IS EMPTY: IT HOLDS NO RECORD"},
      {"unclosed quote", "a,b\n1,\"2\n3,4\n", {}, ff + ", LINE 2: THE QUOTED FIELD BEGUN ON THIS LINE IS NOT CLOSED BEFORE THE END OF THE FILE: CLOSE IT WITH A DOUBLE QUOTE (A QUOTE INSIDE A FIELD IS WRITTEN TWICE)"},
      {"text after closing quote", "a,b\n\"1\"x,2\n", sep(','), ff + ", LINE 2: TEXT AFTER THE CLOSING QUOTE OF A FIELD: QUOTE THE WHOLE FIELD AND WRITE EACH QUOTE INSIDE IT TWICE"},
      {"quote in unquoted field", "a,b\n1,2\"\n", sep(','), ff + ", LINE 2: A DOUBLE QUOTE INSIDE AN UNQUOTED FIELD: QUOTE THE WHOLE FIELD AND WRITE EACH QUOTE INSIDE IT TWICE"},
      {"carriage return alone", "a,b\r1,2\r", sep(','), ff + ", LINE 1: A CARRIAGE RETURN WITHOUT A LINE FEED: END THE LINES WITH CRLF OR LF"},
      {"NUL byte", std::string("a,b\n1,2\n3,\0\n", 12), {}, ff + ", LINE 3: A NUL BYTE: THIS IS NO TEXT FILE; SAVE THE DATA AS CSV TEXT"},
      {"NUL byte quoted", std::string("a,b\n1,\"\0\"\n", 11), sep(','), ff + ", LINE 2: A NUL BYTE: THIS IS NO TEXT FILE; SAVE THE DATA AS CSV TEXT"},
      {"field of a million bytes", "a,b\n1," + std::string(1000000, 'x') + "\n", sep(','), ff + ", LINE 2: A FIELD LONGER THAN 65536 BYTES: CHECK THE SEPARATOR, OR SHORTEN THE FIELD"},
      {"quoted field of a million bytes", "a,b\n1,\"" + std::string(1000000, 'x') + "\n", sep(','), ff + ", LINE 2: A FIELD LONGER THAN 65536 BYTES: CHECK THAT ITS QUOTE IS CLOSED WHERE THE FIELD ENDS"},
      {"too many fields", "a,b\n" + std::string(70000, ',') + "\n", sep(','), ff + ", LINE 2: MORE THAN 65536 FIELDS IN ONE RECORD: CHECK THE SEPARATOR AND THE QUOTES"},
      {"name not UTF-8", "a\xff,b\n1,2\n", {}, ff + ", LINE 1: THE NAME OF COLUMN 1 IS NOT VALID UTF-8: SAVE THE FILE AS UTF-8"},
      {"text not UTF-8", "a,b\n1,x\xc3\n", {}, ff + ", LINE 2: COLUMN 2 (b) HOLDS A TEXT THAT IS NOT VALID UTF-8: SAVE THE FILE AS UTF-8"},
      {"number too large", "a,b\n1,2\n1,3.5e38\n", {}, ff + ", LINE 3: '3.5e38' IN ITEM 2 'b' IS TOO LARGE FOR A 32-BIT REAL: RESCALE THE ITEM"},
      {"text in a numerical item", "a,b\n1,2\n1,many\n", numeric2, ff + ", LINE 3: 'many' IN ITEM 2 'b' IS NOT A NUMBER, AND THE ITEM IS NUMERICAL: CORRECT IT, DECLARE IT MISSING (MISSING b 'many') OR MAKE THE ITEM CATEGORICAL"},
      {"decimal comma in a numerical item", "a;b\n1;2\n1;2,5\n", semicolon_numeric, ff + ", LINE 3: '2,5' IN ITEM 2 'b' IS NOT A NUMBER, AND THE ITEM IS NUMERICAL: CORRECT IT, DECLARE IT MISSING (MISSING b '2,5') OR MAKE THE ITEM CATEGORICAL; FOR NUMBERS WITH A DECIMAL COMMA GIVE DECIMAL COMMA"},
      {"decimal comma with comma separator", "a;b\n1;2\n", Given{CsvOptions{',', true, HeaderMode::Auto}, {}, {}, {}}, "DECIMAL COMMA NEEDS ANOTHER SEPARATOR THAN THE COMMA: GIVE SEPARATOR ';' (OR THE ONE THE FILE USES)"},
      {"quote as separator", "a,b\n", sep('"'), "SEPARATOR '\"' CANNOT SEPARATE FIELDS: GIVE ONE OF TAB, ';', '|' AND ','"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(error_of(c.text, c.setup), c.message);
  }
}

TEST(CsvRefusals, AFaultOfTheFormatIsNamedEvenWhenTheSeparatorIsToBeFound) {
  // Under ',' the first record splits in two and line 2 holds a NUL byte:
  // that is named rather than the separator asked for.
  EXPECT_EQ(error_of(std::string("a,b\n1,\0\n", 8)),
            "DATA FILE f.csv, LINE 2: A NUL BYTE: THIS IS NO TEXT FILE; SAVE THE DATA AS CSV TEXT");
}

TEST(CsvRefusals, ABillionSeparatorsEndAtTheFieldLimit) {
  // Long before the line ends: memory stays bounded by the limits.
  std::string text = "a,b\n";
  // 3 * 2^20 = 3145728 commas, 48 times the limit of 65536 fields, and no line end after them: the
  // reader must give up inside the record rather than wait for its end.
  text.append(size_t{3} << 20, ',');
  EXPECT_EQ(error_of(text, sep(',')),
            "DATA FILE f.csv, LINE 2: MORE THAN 65536 FIELDS IN ONE RECORD: CHECK THE SEPARATOR AND THE QUOTES");
}

// ------------------------------------------------------------ missing cells and texts

TEST(CsvValues, MissingCellsAndTheirCounts) {
  Given s;
  // The first item keeps a default rule and so knows just the built-in missing texts; the second
  // gets two more, written with and without blanks around them.
  s.rules.resize(2);
  s.rules[1].missing = {"refused", " -9 "};
  const Read r = read_all("a,b\n,1\nNA,-9\nn/a,refused\n.,2\nnan,x\nNaN,\" \"\n5,REFUSED\n", s);
  ASSERT_EQ(r.table.columns.size(), 2u);
  EXPECT_EQ(r.table.columns[0].missing, 6);  // every field but the last
  EXPECT_FALSE(r.table.columns[0].text);
  // b: -9 and refused are its own missing texts (exact, trimmed); x and
  // REFUSED make it a text column, "1" and "2" then texts too.
  EXPECT_EQ(r.table.columns[1].missing, 3);
  ASSERT_TRUE(r.table.columns[1].text);
  // Byte order puts digits before capitals and capitals before small letters, which gives the
  // codes 1, 2, 3 and 4.
  EXPECT_EQ(r.table.columns[1].texts, (std::vector<std::string>{"1", "2", "REFUSED", "x"}));
  const std::vector<std::vector<uint8_t>> miss = {{1, 0}, {1, 1}, {1, 1}, {1, 0}, {1, 0}, {1, 1}, {0, 0}};
  EXPECT_EQ(r.missing, miss);
  // For "1" and "2" the code happens to equal the number; "x" and "REFUSED" below are the cells
  // that show codes being returned.
  EXPECT_EQ(r.rows[0][1], 1.0f);  // "1"
  EXPECT_EQ(r.rows[3][1], 2.0f);  // "2"
  EXPECT_EQ(r.rows[4][1], 4.0f);  // "x"
  EXPECT_EQ(r.rows[6][0], 5.0f);
  EXPECT_EQ(r.rows[6][1], 3.0f);  // "REFUSED"
  EXPECT_TRUE(std::isnan(r.rows[1][0]));
}

TEST(CsvValues, MissingCodeIsTheCallersChoice) {
  MemorySource src("a,b\n1,\n");
  CsvReader r(src, "f.csv", {});
  // Without a call of select all columns are items, hence the buffer of two values.
  r.scan({});
  auto rows = r.rows(-99.0f);
  std::vector<float> v(2);
  // The flags and the ID text are optional: an empty span and a null pointer leave them out. The
  // empty second field then shows just as the code given to rows.
  ASSERT_TRUE(rows.next(v, {}, nullptr));
  EXPECT_EQ(v, (std::vector<float>{1.0f, -99.0f}));
  // After the last record next returns false; this is what ends the loop in read_all.
  EXPECT_FALSE(rows.next(v, {}, nullptr));
}

TEST(CsvValues, NominalTextsInByteOrderOrdinalInTheGivenOrder) {
  const std::string text = "q,r\nsometimes,b\nnever,\xc3\xa9t\xc3\xa9\noften,B\n never ,a\n";
  Given s;
  // The order is trimmed before it is matched, so " sometimes" fits the data, and "always" keeps
  // its place as code 4 although no record holds it.
  s.rules = {ItemRule{Level::Ordinal, {}, {"never", " sometimes", "often", "always"}}, ItemRule{}};
  const Read r = read_all(text, s);
  EXPECT_EQ(r.table.columns[0].texts, (std::vector<std::string>{"never", "sometimes", "often", "always"}));
  // Bytes compare as unsigned: the capital B comes first and the text starting with 0xC3 last. No
  // locale takes part.
  EXPECT_EQ(r.table.columns[1].texts, (std::vector<std::string>{"B", "a", "b", "\xc3\xa9t\xc3\xa9"}));
  // First record: "sometimes" is 2nd in the given order and "b" 3rd in byte order, so {2, 3}. The
  // last record's " never " is trimmed and gets 1.
  EXPECT_EQ(r.rows, (Rows{{2, 3}, {1, 4}, {3, 1}, {1, 2}}));
}

TEST(CsvValues, OrdinalTextRefusals) {
  Given s;
  s.rules = {ItemRule{Level::Ordinal, {}, {}}, ItemRule{}};
  // The texts are listed in byte order, not in the order of the file, where "sometimes" comes
  // first.
  EXPECT_EQ(error_of("q,r\nsometimes,1\nnever,2\noften,3\n", s),
            "ITEM 1 'q' IS ORDINAL AND HOLDS TEXTS WHOSE ORDER IS NOT GIVEN: GIVE IT AS ORDER q 'first' 'second' ...; "
            "THE 3 TEXTS FOUND ARE 'never' 'often' 'sometimes'");
  // Up to 20 texts listed, then how many more.
  std::string many = "q,r\n";
  // t100 to t124 have equal length, so byte order equals number order: the list ends at t119 and 5
  // remain.
  for (int k = 0; k < 25; ++k) many += "t" + std::to_string(100 + k) + ",1\n";
  std::string list;
  for (int k = 0; k < 20; ++k) list += (k ? " 't" : "'t") + std::to_string(100 + k) + "'";
  EXPECT_EQ(error_of(many, s), "ITEM 1 'q' IS ORDINAL AND HOLDS TEXTS WHOSE ORDER IS NOT GIVEN: GIVE IT AS ORDER q "
                               "'first' 'second' ...; THE 25 TEXTS FOUND ARE " + list + " AND 5 MORE");
  s.rules[0].order = {"never", "often"};
  EXPECT_EQ(error_of("q,r\nnever,1\nsometimes,2\nrarely,1\n", s),
            "DATA FILE f.csv, LINE 3: ITEM 1 'q' HOLDS 'sometimes', WHICH ITS ORDER DOES NOT LIST: ADD IT TO ORDER q OR "
            "DECLARE IT MISSING");
  // The third text equals the first once trimmed, so duplicates are looked for after trimming. The
  // data hold nothing wrong here, and the message names no file.
  s.rules[0].order = {"never", "often", "never "};
  EXPECT_EQ(error_of("q,r\nnever,1\n", s), "ORDER OF ITEM 1 'q' LISTS 'never' TWICE: LIST EACH TEXT ONCE");
  // An ordinal column of numbers needs no order.
  s.rules[0].order.clear();
  EXPECT_EQ(error_of("q,r\n1,1\n3,2\n", s), "");
}

TEST(CsvValues, TooManyDifferentTexts) {
  std::string text = "q,r\n";
  for (size_t k = 0; k <= kMaxTexts; ++k) text += "t" + std::to_string(k) + ",1\n";
  EXPECT_EQ(error_of(text), "DATA FILE f.csv, LINE " + std::to_string(kMaxTexts + 2) +
                                ": ITEM 1 'q' HOLDS MORE THAN 10000 DIFFERENT TEXTS: USE ONLY CATEGORICAL COLUMNS AS "
                                "ITEMS (A COLUMN THAT NAMES THE RESPONDENT IS GIVEN WITH ID)");
}

TEST(CsvValues, DecimalComma) {
  Given s;
  s.options.decimal_comma = true;
  const Read r = read_all("a;b\n1,5;-0,25\n2;1e3\n", s);
  EXPECT_EQ(r.rows, (Rows{{1.5f, -0.25f}, {2.0f, 1000.0f}}));
  // With a decimal comma a point is no mark: "1.5" is a text.
  EXPECT_TRUE(read_all("a;b\n1.5;2\n", s).table.columns[0].text);
  // Without it, a semicolon file of such numbers reads them as texts, with a note.
  const Read t = read_all("a;b\n1,5;2\nNA;3\n2,5;4\n");
  // The whole column becomes texts, while the NA in it stays missing and does not hold back the
  // note.
  EXPECT_TRUE(t.table.columns[0].text);
  // The note quotes the first such number and its line as an example; one note stands for the
  // column, not one per cell.
  EXPECT_EQ(t.table.notes, (std::vector<std::string>{
                               "ITEM 1 'a' HOLDS NUMBERS WITH A DECIMAL COMMA SUCH AS '1,5' (LINE 2), READ AS TEXTS: "
                               "GIVE DECIMAL COMMA TO READ THEM AS NUMBERS"}));
  // Other texts among them: no note.
  EXPECT_TRUE(read_all("a;b\n1,5;2\nx;3\n").table.notes.empty());
}

TEST(CsvValues, QuotedNumbersAreNumbersAndBlanksAroundAreTrimmed) {
  // The tab before the 4 counts as a blank to trim: tab cannot be the separator here, as it leaves
  // the first record in one field.
  const Read r = read_all("a,b\n\"1\", 2 \n\" -3.5 \",\t4\n");
  EXPECT_FALSE(r.table.columns[0].text);
  EXPECT_EQ(r.rows, (Rows{{1, 2}, {-3.5f, 4}}));
}

// ------------------------------------------------------------ selection

TEST(CsvSelect, UseWordsRangesAndTheIdColumn) {
  const std::vector<std::string> names = {"id", "q1", "q2", "q3", "age", "income"};
  struct Case {
    std::vector<std::string> use;
    std::string id;
    // Positions in the file counted from 0, in the order of USE, while the messages of the
    // refusals count columns from 1.
    std::vector<int32_t> columns;
    // Position of the ID column, or -1 when none is asked for.
    int32_t idc;
  };
  // An empty USE takes every column but the ID. TO is recognised in any mix of capitals, includes
  // both ends, and may span a single column, as in q2 to q2. Groups keep the order written: age,
  // then q1 To q2, gives 4, 1, 2.
  const std::vector<Case> cases = {
      {{}, "", {0, 1, 2, 3, 4, 5}, -1},
      {{}, "id", {1, 2, 3, 4, 5}, 0},
      {{"q1", "TO", "q3", "income"}, "id", {1, 2, 3, 5}, 0},
      {{"income", "q2", "to", "q2"}, "", {5, 2}, -1},
      {{"age", "q1", "To", "q2"}, "income", {4, 1, 2}, 5},
  };
  for (const Case& c : cases) {
    const CsvSelection s = select_columns(names, c.use, c.id);
    EXPECT_EQ(s.columns, c.columns);
    EXPECT_EQ(s.id, c.idc);
  }
}

TEST(CsvSelect, Refusals) {
  // q1 stands twice on purpose, over columns 2 and 4. A doubled name is refused when USE asks for
  // it; the cases that do not name it get as far as their own faults.
  const std::vector<std::string> names = {"id", "q1", "q2", "q1", "x"};
  struct Case {
    std::vector<std::string> use;
    std::string id;
    std::string message;
  };
  // An ID column that falls inside a range is refused, unlike with an empty USE, where it is left
  // out silently.
  const std::vector<Case> cases = {
      {{"q9"}, "", "USE: NO COLUMN OF THE DATA FILE IS NAMED 'q9': ITS COLUMNS ARE 'id' 'q1' 'q2' 'q1' 'x'"},
      {{"x"}, "who", "ID: NO COLUMN OF THE DATA FILE IS NAMED 'who': ITS COLUMNS ARE 'id' 'q1' 'q2' 'q1' 'x'"},
      {{"q1"}, "", "USE: THE NAME 'q1' STANDS OVER COLUMNS 2 AND 4: RENAME ONE OF THEM IN THE HEADER LINE"},
      {{"x", "TO", "q2"}, "", "USE: 'x' TO 'q2' RUNS BACKWARDS (COLUMN 5 TO COLUMN 3): GIVE THE RANGE IN THE ORDER OF THE FILE"},
      {{"TO", "x"}, "", "USE: TO NEEDS A NAME BEFORE AND AFTER IT, AS IN USE q1 TO q9"},
      {{"x", "to"}, "", "USE: TO NEEDS A NAME BEFORE AND AFTER IT, AS IN USE q1 TO q9"},
      {{"q2", "x", "q2"}, "", "USE: COLUMN 3 'q2' IS SELECTED TWICE: NAME EACH COLUMN ONCE"},
      {{"id", "TO", "q2"}, "id", "USE: COLUMN 1 'id' IS THE ID COLUMN, WHICH IS NO ITEM: LEAVE IT OUT OF USE"},
  };
  for (const Case& c : cases) {
    try {
      select_columns(names, c.use, c.id);
      // Reached when no refusal came; without it such a case would pass unnoticed.
      ADD_FAILURE() << c.message;
    } catch (const CsvError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

TEST(CsvSelect, UnselectedColumnsAreReadPastUnchecked) {
  // Column b holds a text that is no UTF-8 and numbers too large: not an
  // item, it refuses nothing.
  Given s;
  s.use = {"c", "a"};
  s.id = "d";
  const Read r = read_all("a,b,c,d\n1,\xff,3,r1\n4,9e99,6,\"r,2\"\n", s);
  // The items follow USE, c before a, so the first record gives {3, 1} and not {1, 3}.
  EXPECT_EQ(r.rows, (Rows{{3, 1}, {6, 4}}));
  EXPECT_EQ(r.ids, (std::vector<std::string>{"r1", "r,2"}));
  EXPECT_EQ(r.table.columns[0].name, "c");
  // The member column is the place in the file counted from 0: the second item is a, the file's
  // first column.
  EXPECT_EQ(r.table.columns[1].column, 0);
}

TEST(CsvSelect, HeaderlessColumnsAreNamedByNumber) {
  Given s;
  // The names "2" and "3" are the columns' numbers counted from 1, so the range leaves out the
  // first column.
  s.use = {"2", "TO", "3"};
  const Read r = read_all("1,2,3\n4,5,6\n", s);
  EXPECT_EQ(r.rows, (Rows{{2, 3}, {5, 6}}));
}

// ------------------------------------------------------------ round trips and pieces

// A field written as RFC 4180 has it: quoted when it holds the separator,
// a quote or a line break.
std::string csv_field(const std::string& t) {
  if (t.find_first_of(",\"\r\n") == std::string::npos) return t;
  std::string out = "\"";
  for (const char c : t) {
    out += c;
    // A quote inside the field is written twice: with "quote" becomes "with ""quote""".
    if (c == '"') out += '"';
  }
  return out + "\"";
}

TEST(CsvRoundTrip, ValuesAndTextsComeBackAcrossChunkBoundaries) {
  // Enough records that records, quoted fields and line ends straddle the
  // reads of the file; every float written with 9 digits reads back to its bits.
  const std::vector<std::string> words = {"plain", "with,comma", "with \"quote\"", "two\nlines", "cr\r\nlf", "\xc3\xa9"};
  std::string text = "x,t,y\r\n";
  std::vector<float> xs, ys;
  std::vector<size_t> ws;
  // A fixed seed makes each run build the same text, so a failing record can be found again.
  uint32_t seed = 12345;
  auto next = [&] {
    // The unsigned arithmetic wraps modulo 2^32, which is defined and wanted here.
    seed = seed * 1664525u + 1013904223u;
    return seed;
  };
  for (int i = 0; i < 40000; ++i) {
    float x;
    // Any bit pattern may come up, tiny subnormal values included. Infinities and NaNs are drawn
    // again, because they would not be written as digits and a NaN would be read as a missing
    // cell.
    do x = std::bit_cast<float>(next()); while (!std::isfinite(x));
    // Gives multiples of 1/8 from -125 to 125. These are exact in a float and need at most six
    // digits, as in -124.875, so the %g below loses nothing.
    const float y = static_cast<float>(static_cast<int32_t>(next() % 2001) - 1000) / 8.0f;
    const size_t w = next() % words.size();
    char bx[40], by[40];
    std::snprintf(bx, sizeof bx, "%.9g", static_cast<double>(x));
    std::snprintf(by, sizeof by, "%g", static_cast<double>(y));
    // LF and CRLF alternate, so both line ends get the chance to fall across a read boundary.
    text += std::string(bx) + "," + csv_field(words[w]) + "," + by + (i % 2 ? "\n" : "\r\n");
    xs.push_back(x);
    ys.push_back(y);
    ws.push_back(w);
  }
  // If the chunk size grows until the text no longer spans several reads, this fails instead of
  // letting the test lose its point.
  ASSERT_GT(text.size(), 3 * kChunkBytes);
  const Read r = read_all(text);
  ASSERT_EQ(r.rows.size(), xs.size());
  std::vector<std::string> sorted = words;
  std::sort(sorted.begin(), sorted.end());
  // Holds as long as each of the words was drawn at least once, since the list has just the texts
  // found in the file.
  EXPECT_EQ(r.table.columns[1].texts, sorted);
  for (size_t i = 0; i < xs.size(); ++i) {
    // Comparing bits also tells -0 from 0, which == on floats would not.
    ASSERT_EQ(std::bit_cast<uint32_t>(r.rows[i][0]), std::bit_cast<uint32_t>(xs[i])) << "record " << i;
    ASSERT_EQ(r.rows[i][2], ys[i]);
    const size_t code = static_cast<size_t>(r.rows[i][1]);
    // Codes start at 1, hence the - 1.
    ASSERT_EQ(sorted[code - 1], words[ws[i]]);
  }
}

TEST(CsvRoundTrip, LongQuotedFieldsAcrossReads) {
  std::string text = "id,v\n";
  std::vector<std::string> ids;
  for (int i = 0; i < 30; ++i) {
    // 60000 bytes is close below the field limit of 65536. Written out, the field takes 60003: two
    // enclosing quotes and one doubled quote.
    std::string id(60000, static_cast<char>('a' + i % 26));
    id[100] = '\n';
    id[200] = '"';
    ids.push_back(id);
    text += csv_field(id) + "," + std::to_string(i) + "\n";
  }
  Given s;
  // As the ID, the long column is not an item; v is then item 0, which the last check reads.
  s.id = "id";
  const Read r = read_all(text, s);
  EXPECT_EQ(r.ids, ids);
  ASSERT_EQ(r.rows.size(), 30u);
  EXPECT_EQ(r.rows[29][0], 29.0f);
}

TEST(CsvRoundTrip, FileSourceReadsAFileAndRefusesAMissingOne) {
  // The process number in the name keeps test programs running at the same time from using one
  // another's file.
  const std::filesystem::path p = std::filesystem::temp_directory_path() / ("csv_reader_test_" + std::to_string(::getpid()) + ".csv");
  {
    // Binary mode keeps the line ends as written. The enclosing block closes the stream, so the
    // content is in the file before it is opened for reading.
    std::ofstream out(p, std::ios::binary);
    out << "a;b\n1;x\n2;y\n";
  }
  FileSource src(p.string());
  const Read r = read_all(src);
  EXPECT_EQ(r.rows, (Rows{{1, 1}, {2, 2}}));
  std::filesystem::remove(p);
  try {
    // The constructor itself must refuse the missing file, before any read.
    FileSource gone(p.string());
    ADD_FAILURE();
  } catch (const CsvError& e) {
    EXPECT_EQ(std::string(e.what()), "CANNOT READ DATA FILE " + p.string() + ": No such file or directory");
  }
}

TEST(CsvTruncation, EveryPrefixIsReadOrRefusedAndWholeRecordsAgree) {
  const std::string text =
      "\xEF\xBB\xBFid;q1;\"q 2\";age\r\n"
      "r1;yes;\"a;b\";34\r\n"
      "r2;no;\"multi\nline\";NA\r\n"
      "\"r\"\"3\";yes;\"x\";1e3\r\n"
      "r4;;plain;-2,5\r\n";
  Given s;
  s.id = "id";
  s.options.decimal_comma = true;
  const Read whole = read_all(text, s);
  ASSERT_EQ(whole.rows.size(), 4u);
  // Cuts after every byte, from the empty text to the whole one, so the cut also falls inside the
  // byte order mark, a quoted field and a CRLF pair.
  for (size_t n = 0; n <= text.size(); ++n) {
    SCOPED_TRACE(n);
    const std::string prefix = text.substr(0, n);
    try {
      const Read r = read_all(prefix, s);
      // Whatever is read of a prefix agrees with the whole file where the
      // columns are numbers in both.
      ASSERT_LE(r.rows.size(), whole.rows.size());
      // The last record is left out because the cut may have shortened it, such as 34 to 3.
      // Written as i + 1 < size, the test also holds for no rows, where size - 1 would wrap.
      // Values are not compared, since codes depend on the texts seen: "yes" is 1 while it stands
      // alone and 2 once "no" is read.
      for (size_t i = 0; i + 1 < r.rows.size(); ++i) {
        EXPECT_EQ(r.ids[i], whole.ids[i]);
        EXPECT_EQ(r.missing[i], whole.missing[i]);
      }
    } catch (const CsvError& e) {
      // A cut may lead to a refusal, but it has to be a CsvError with a message; another exception
      // fails the test.
      EXPECT_NE(std::string(e.what()), "");
    }
  }
}

}  // namespace
}  // namespace readers

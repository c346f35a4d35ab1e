// The tables file: the tables of parts of the records add up to the tables
// of the whole bit for bit (any split, any order of the parts), a written
// file reads back the same, and damaged files and parts that do not belong
// together are refused with a message naming the file and the fault.
#include "analysis/input/tables_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "analysis/model/tables.h"
#include "tests/analysis/tables_reference.h"
#include "tests/analysis/analysis_fixture.h"

namespace {

using analysis::Error;
using analysis::Level;
using analysis::TableItem;
using analysis_test::TableMaker;
using analysis::Tables;
using analysis::Treatment;
namespace fs = std::filesystem;

// A record of the hand-made data: two categorical items with numerical
// codes, two numerical items, a CSV text item without ORDER and one with
// ORDER (-1: a missing cell), and a case weight.
struct Rec {
  // Cells read as numbers. The codes of a and b are whole numbers but kept as float, since make()
  // lays the six cells of a record side by side in one float row.
  float a, b, x, y;
  // Indexes from 0 into kText and kOrder, not the codes of the tables: make() turns them into
  // codes from 1, and for t the code depends on which texts the chosen records hold.
  int t, o;
  float w;
};
// The array is not in byte order: sorted, it reads "maybe", "no", "yes", "ünï", since the first
// byte of "ü", 0xc3, is above every ASCII letter. So index 0, "yes", becomes code 3 when all four
// texts are present. The tests refer to these texts by index.
const char* const kText[] = {"yes", "no", "maybe", "\xc3\xbcn\xc3\xaf"};  // the last: "ünï"
const std::vector<std::string> kOrder = {"low", "mid", "high"};

// a: ORDINAL, 9 a PASSIVE code; b: NOMINAL, 8 an EXTRA code; x: NUMERIC,
// -1 a PASSIVE code; y: NUMERIC, supplementary; t: NOMINAL text, EXTRA; o:
// ORDINAL text with its ORDER, PASSIVE. Weights that are not whole numbers.
const std::vector<Rec> kRecs = {
    {1, 1, 2.5f, 0.1f, 0, 0, 0.5f},    {2, 2, -1.25f, 1, 1, 1, 1.25f}, {3, 4, 0.1f, 2, 2, 2, 0.1f},
    {9, 1, 3, -3.5f, -1, 0, 2},        {1, 8, -1, 0.25f, 3, -1, 0.75f}, {2, 2, 7.75f, 1e3f, 0, 1, 3},
    {3, 1, 0.3f, -0.1f, 1, 2, 0.2f},   {1, 4, -2, 5, -1, -1, 1},        {2, 8, 1.5f, 0, 2, 0, 0.5f},
    {9, 2, -1, 7, 0, 1, 1.5f},         {3, 1, 4.25f, -2, 3, 2, 0.3f},   {2, 4, 0.5f, 0.5f, 1, 0, 2.5f},
    {1, 2, 6, 1.5f, 0, 1, 0.6f},       {3, 8, -0.75f, 3.25f, 2, 2, 1.1f},
};

// Builds an item without its categories and texts; the caller fills these in from the records.
// `number` is the item's own number, which messages quote, and need not be its place in the list.
TableItem item(int32_t number, const char* name, Level level, int32_t variable, Treatment treatment,
               std::vector<float> missing, bool supplementary = false) {
  TableItem it;
  it.number = number;
  it.name = name;
  it.level = level;
  it.variable = variable;
  it.treatment = treatment;
  it.missing = std::move(missing);
  it.supplementary = supplementary;
  return it;
}

// The tables of the records `idx`, made as a run on those records alone
// makes them: each categorical item's categories are the values found (less
// PASSIVE codes); a text item's texts are those found, in byte order (with
// ORDER: the order given), coded 1, 2, ..., its missing cells coded one past
// them, and a column without any text is read as numbers (its missing
// cells then code 1).
Tables make(const std::vector<size_t>& idx, bool weighted) {
  Tables t;
  t.weighted = weighted;
  // Number 4 is left out, so y stands in place 4 but is item 5. The refusal test for item numbers
  // relies on this gap to tell a place from a number. The order here is also the order of the
  // cells in a row of `values` below.
  t.items = {item(1, "a", Level::Ordinal, 1, Treatment::Passive, {9}),
             item(2, "b", Level::Nominal, 2, Treatment::Extra, {8}),
             item(3, "x", Level::Numeric, 3, Treatment::Passive, {-1}),
             item(5, "y", Level::Numeric, 4, Treatment::Passive, {}, true),
             item(6, "t", Level::Nominal, 5, Treatment::Extra, {}),
             item(7, "o", Level::Ordinal, 6, Treatment::Passive, {})};
  // The set gives both rules for the texts of t at once: no text twice, and byte order.
  std::set<std::string> found;
  bool tmiss = false, omiss = false, otext = false;
  for (size_t i : idx) {
    if (kRecs[i].t >= 0) found.insert(kText[kRecs[i].t]);
    tmiss = tmiss || kRecs[i].t < 0;
    omiss = omiss || kRecs[i].o < 0;
    otext = otext || kRecs[i].o >= 0;
  }
  // A reference into t.items, as is `oi` below: no item may be added to or removed from the list
  // while they are in use.
  TableItem& ti = t.items[4];
  ti.texts.assign(found.begin(), found.end());
  // One past the last text: 5 with all four texts found, 3 with two, and 1 for a column without
  // any text. The code thus differs between parts, and summing them has to bring it to that of the
  // whole.
  const float tcell = static_cast<float>(ti.texts.size() + 1);
  if (tmiss) ti.missing = {tcell};
  TableItem& oi = t.items[5];
  // One text found is enough for the full ORDER list, so the codes of o are the same in all parts
  // that hold a text of o, and its missing cells are 4 there. With missing cells alone the list
  // stays empty and their code is 1.
  if (otext) oi.texts = kOrder;
  const float ocell = static_cast<float>(oi.texts.size() + 1);
  if (omiss) oi.missing = {ocell};

  std::vector<float> values, weights;
  for (size_t i : idx) {
    const Rec& r = kRecs[i];
    // The code of a text is its place among the texts of these records. Records 0, 4 and 12 hold
    // "yes" and "ünï", coded 1 and 2, while in the whole they are 3 and 4. The search always finds
    // the text, because `found` was filled from the same records.
    const auto code = [&](int k) {
      return static_cast<float>(std::find(ti.texts.begin(), ti.texts.end(), kText[k]) - ti.texts.begin() + 1);
    };
    // Adds one row of six cells in item order. The sign of t and o is tested first, so a missing
    // cell never becomes an index into kText.
    values.insert(values.end(), {r.a, r.b, r.x, r.y, r.t < 0 ? tcell : code(r.t),
                                 r.o < 0 ? ocell : static_cast<float>(r.o + 1)});
    weights.push_back(r.w);
  }
  // Collects the categories of the categorical items, ascending and without repeats. Numerical
  // items are passed over and keep an empty list.
  for (size_t j = 0; j < t.items.size(); ++j) {
    TableItem& it = t.items[j];
    if (it.level == Level::Numeric) continue;
    std::set<float> vals;
    for (size_t r = 0; r < idx.size(); ++r) {
      // Row r is the r-th chosen record, not record r of kRecs, and each row is six cells wide.
      const float v = values[r * 6 + j];
      // Only PASSIVE codes are held back: 9 is no category of a, but the EXTRA code 8 is one of b,
      // and so is the missing-cell code of t.
      const bool passive = it.treatment == Treatment::Passive &&
                           std::find(it.missing.begin(), it.missing.end(), v) != it.missing.end();
      if (!passive) vals.insert(v);
    }
    it.val.assign(vals.begin(), vals.end());
  }
  // Shaping follows the category lists and comes before the maker is built, the same order as in
  // the signed-zero test below. The category lists must be complete by now.
  t.shape();
  // The list names the column of each item in a row, the 6 is the width of a row. The maker works
  // on t itself, which is why t can be returned after add().
  TableMaker maker(t, {0, 1, 2, 3, 4, 5}, 6);
  maker.add(values.data(), static_cast<int32_t>(idx.size()), weighted ? weights.data() : nullptr);
  return t;
}

std::vector<size_t> all_records() {
  std::vector<size_t> v(kRecs.size());
  std::iota(v.begin(), v.end(), size_t{0});
  return v;
}

std::vector<std::string> names(size_t k) {
  std::vector<std::string> f;
  for (size_t p = 0; p < k; ++p) f.push_back("P" + std::to_string(p + 1));
  return f;
}

// Rounded float sums depend on the order of adding, so equality bit for bit holds only if the sums
// lose nothing on the way. The records serve this with values such as 0.1f beside 1e3f and weights
// such as 0.6f that binary cannot hold exactly.
TEST(TablesSum, PartsAddUpToTheWholeBitForBitInAnyOrder) {
  struct Split {
    const char* name;
    std::vector<std::vector<size_t>> parts;
  };
  // Each split must hold every index from 0 to 13 exactly once; a record left out or repeated
  // would make the sum differ from the whole through the test data alone.
  const Split splits[] = {
      {"halves", {{0, 1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12, 13}}},
      {"three interleaved", {{0, 3, 6, 9, 12}, {1, 4, 7, 10, 13}, {2, 5, 8, 11}}},
      // The first part lacks categories of a, b and t (and a text of t).
      {"categories missing", {{0, 4, 12}, {1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 13}}},
      // t holds no text in the first part, o none in the second; an empty part.
      {"columns without text", {{3, 7}, {4}, {}, {0, 1, 2, 5, 6, 8, 9, 10, 11, 12, 13}}},
      {"one record each", {{0}, {1}, {2}, {3}, {4}, {5}, {6}, {7}, {8}, {9}, {10}, {11}, {12}, {13}}},
  };
  for (bool weighted : {false, true}) {
    const Tables whole = make(all_records(), weighted);
    for (const Split& s : splits) {
      std::vector<Tables> parts;
      // Each part is made on its own records, so its categories and text codes are its own. An
      // empty index list is a valid part too: it has no categories and no texts.
      for (const auto& idx : s.parts) parts.push_back(make(idx, weighted));
      // Every order of up to four parts; longer splits forwards and backwards.
      std::vector<std::vector<size_t>> orders;
      std::vector<size_t> order(parts.size());
      // next_permutation returns false once it wraps round to ascending order, so the loop must
      // start from ascending order to visit every permutation.
      std::iota(order.begin(), order.end(), size_t{0});
      // Four parts give 24 orders; the split into fourteen single records would give 14!, far too
      // many to run.
      if (parts.size() <= 4) {
        do orders.push_back(order);
        while (std::next_permutation(order.begin(), order.end()));
      } else {
        orders.push_back(order);
        orders.emplace_back(order.rbegin(), order.rend());
      }
      for (const auto& o : orders) {
        std::vector<Tables> ordered;
        for (size_t p : o) ordered.push_back(parts[p]);
        const Tables sum = analysis::sum_tables(ordered, names(ordered.size()));
        // `o[0]` is the index within the split of the part that came first, counted from 0, so it
        // is not the number in the names P1, P2 and so on.
        EXPECT_TRUE(analysis::same_tables(sum, whole)) << s.name << (weighted ? " weighted" : "") << " from part " << o[0];
      }
    }
  }
}

TEST(TablesSum, HandCounts) {
  const Tables t = make(all_records(), true);
  // a: 1, 2 and 3 four times each, the PASSIVE code 9 twice.
  EXPECT_EQ(t.items[0].val, (std::vector<float>{1, 2, 3}));
  // a is the first item, so its three categories take places 0 to 2 of `count`, and the four of b
  // take 3 to 6.
  EXPECT_EQ(std::vector<int64_t>(t.count.begin(), t.count.begin() + 3), (std::vector<int64_t>{4, 4, 4}));
  EXPECT_EQ(t.items[0].nmiss, 2);
  // nobs counts records, not weight, although these tables are weighted: 14 less the two PASSIVE
  // entries.
  EXPECT_EQ(t.items[0].nobs, 12);
  // b: the EXTRA code 8 is its fourth category (records 5, 9, 14).
  EXPECT_EQ(t.items[1].val, (std::vector<float>{1, 2, 4, 8}));
  // Place 6 is the three categories of a plus index 3 within b.
  EXPECT_EQ(t.count[6], 3);
  // a = 1 and b = 2: record 13 only; a = 2 and b = 8: record 9 only.
  const auto nc = static_cast<size_t>(t.ncat);
  // `cross` is a square of ncat by ncat, row by row. The row is a category of the later item and
  // the column one of the earlier: b = 2 is row 3 + 1, a = 1 is column 0.
  EXPECT_EQ(t.cross[(3 + 1) * nc + 0], 1);
  EXPECT_EQ(t.cross[(3 + 3) * nc + 1], 1);
  // The weight of a = 1: 0.5 + 0.75 + 1 + 0.6.
  EXPECT_EQ(analysis::exact::value(t.weight[0]), 2.25 + static_cast<double>(0.6f));
  // t: texts in byte order ("ünï" last), "yes" four times, two missing
  // cells coded 5 (EXTRA: a category).
  EXPECT_EQ(t.items[4].texts, (std::vector<std::string>{"maybe", "no", "yes", kText[3]}));
  EXPECT_EQ(t.items[4].val, (std::vector<float>{1, 2, 3, 4, 5}));
  // Places of t are taken from its first category, so code c stands at t0 + c - 1: "yes", code 3,
  // at t0 + 2, and the missing cells, code 5, at t0 + 4.
  const auto t0 = static_cast<size_t>(t.first[4]);
  EXPECT_EQ(t.count[t0 + 2], 4);
  EXPECT_EQ(t.count[t0 + 4], 2);
  // x: -1 twice (PASSIVE); the unweighted sum of the other twelve values.
  const Tables u = make(all_records(), false);
  EXPECT_EQ(u.items[2].nobs, 12);
  // The twelve values without 0.1f and 0.3f are exact in binary and add up to 21.5; those two are
  // widened from float for the same reason as the weight above.
  EXPECT_EQ(analysis::exact::value(u.items[2].sum), 21.5 + static_cast<double>(0.1f) + static_cast<double>(0.3f));
}

TEST(TablesSum, ZeroOfEitherSignIsOneCategoryAndPositiveInTheSum) {
  Tables p[2];
  for (int k = 0; k < 2; ++k) {
    p[k].items = {item(1, "z", Level::Nominal, 1, Treatment::Passive, {})};
    // The first part holds the negative zero, the second the positive one. Each also holds a 1, so
    // there is a second category that must stay apart.
    p[k].items[0].val = {k == 0 ? -0.0f : 0.0f, 1};
    p[k].shape();
    const float v[] = {k == 0 ? -0.0f : 0.0f, 1};
    TableMaker(p[k], {0}, 1).add(v, 2, nullptr);
  }
  // Both orders are tried, so a sum that just kept the zero of its first part would fail in one of
  // them.
  for (bool swap : {false, true}) {
    const Tables s = analysis::sum_tables({p[swap ? 1 : 0], p[swap ? 0 : 1]}, names(2));
    ASSERT_EQ(s.items[0].val.size(), 2u);
    // -0.0f == 0.0f is true, so comparing values could not tell the signs apart; signbit can. The
    // size is asserted first, as the element is read here.
    EXPECT_FALSE(std::signbit(s.items[0].val[0]));
    // Each part counts one zero and one 1. Zeros kept apart would give three categories, with
    // counts 1, 1 and 2.
    EXPECT_EQ(s.count, (std::vector<int64_t>{2, 2}));
  }
}

TEST(TablesSum, PartsThatDoNotBelongTogetherAreRefused) {
  struct Case {
    const char* name;
    // Changes the parts in place. The lambdas of the table capture nothing, so they convert to
    // this plain function pointer.
    void (*change)(std::vector<Tables>&);
    // Pieces that must all occur in the message; their order is not checked.
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"item count", [](std::vector<Tables>& p) { p[1].items.pop_back(); }, {"P1 AND P2", "6 AND 5 ITEMS"}},
      {"number", [](std::vector<Tables>& p) { p[1].items[3].number = 4; },
       {"THE ITEM IN PLACE 4 IS ITEM 5 'y' IN ONE, ITEM 4 'y' IN THE OTHER"}},
      {"name", [](std::vector<Tables>& p) { p[1].items[0].name = "aa"; }, {"ITEM 1 'a'", "ITEM 1 'aa'"}},
      {"level", [](std::vector<Tables>& p) { p[1].items[0].level = Level::Nominal; },
       {"LEVEL OF ITEM 1 'a'", "ORDINAL", "NOMINAL"}},
      {"variable", [](std::vector<Tables>& p) { p[1].items[1].variable = 7; }, {"VARIABLE OF ITEM 2 'b'", "2", "7"}},
      {"supplementary", [](std::vector<Tables>& p) { p[1].items[3].supplementary = false; },
       {"ITEM 5 'y' IS SUPPLEMENTARY IN ONE ONLY"}},
      {"treatment", [](std::vector<Tables>& p) { p[1].items[1].treatment = Treatment::Passive; },
       {"TREATMENT OF ITEM 2 'b'", "EXTRA", "PASSIVE"}},
      {"missing codes", [](std::vector<Tables>& p) { p[1].items[0].missing = {9, 99}; },
       {"MISSING CODES OF ITEM 1 'a'"}},
      {"weighted", [](std::vector<Tables>& p) { p[1] = make({7, 8, 9, 10, 11, 12, 13}, true); },
       {"THE FIRST IS NOT WEIGHTED"}},
      {"text order", [](std::vector<Tables>& p) { p[1].items[5].texts = {"high", "mid", "low"}; },
       {"TEXTS OF ITEM 7 'o'", "ORDER IS GIVEN"}},
      {"nominal texts not in byte order", [](std::vector<Tables>& p) { p[1].items[4].texts = {"yes", "no", "maybe"}; },
       {"TEXTS OF ITEM 6 't'"}},
      {"texts and numbers", [](std::vector<Tables>& p) { p[1].items[4].texts.clear(); },
       {"ITEM 6 't' HOLDS TEXTS IN ONE, NUMBERS IN THE OTHER"}},
  };
  for (const Case& c : cases) {
    // Made anew for each case, so no change carries over to the next. Unchanged, these halves add
    // up, as the first split above shows, so a refusal comes from the change.
    std::vector<Tables> parts = {make({0, 1, 2, 3, 4, 5, 6}, false), make({7, 8, 9, 10, 11, 12, 13}, false)};
    c.change(parts);
    try {
      (void)analysis::sum_tables(parts, names(2));
      ADD_FAILURE() << c.name << ": not refused";
    } catch (const Error& e) {
      const std::string m = e.what();
      // The message must name both parts by the names passed in, first part first, whatever the
      // fault is.
      EXPECT_NE(m.find("TABLES FILES P1 AND P2 DIFFER"), std::string::npos) << c.name << ": " << m;
      for (const std::string& w : c.words) EXPECT_NE(m.find(w), std::string::npos) << c.name << ": " << m;
    }
  }
}

class TablesFile : public ::testing::Test {
 protected:
  // If no folder could be made, the assertion ends SetUp and GoogleTest skips the test body, so no
  // test writes to paths relative to the working directory.
  void SetUp() override {
    dir_ = analysis_test::temp_dir("tables");
    ASSERT_FALSE(dir_.empty());
  }
  // With the error_code form, a file system error while removing the folder does not throw out of
  // the teardown.
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string path(const char* name) const { return (dir_ / name).string(); }
  // Gives the bytes the real writer produces for t. The damage test passes wrong tables through
  // here, outside its try block, so it needs write_tables to write them as they are; checking is
  // left to the reader.
  std::vector<uint8_t> bytes_of(const Tables& t) {
    analysis::write_tables(path("b.tab"), t);
    const std::string s = analysis_test::read_file(path("b.tab"));
    fs::remove(path("b.tab"));
    return std::vector<uint8_t>(s.begin(), s.end());
  }
  fs::path dir_;
};

TEST_F(TablesFile, RoundTrip) {
  // Three sets of records for each setting: all of them, none, and records 3 and 7, in which t
  // holds missing cells alone.
  for (bool weighted : {false, true})
    for (const auto& idx : {all_records(), std::vector<size_t>{}, std::vector<size_t>{3, 7}}) {
      const Tables t = make(idx, weighted);
      analysis::write_tables(path("t.tab"), t);
      const Tables back = analysis::read_tables(path("t.tab"));
      EXPECT_TRUE(analysis::same_tables(back, t)) << weighted << " " << idx.size();
      // The sum of the parts read back is the whole.
      analysis::write_tables(path("p1.tab"), make({0, 2, 4, 6, 8, 10, 12}, weighted));
      analysis::write_tables(path("p2.tab"), make({1, 3, 5, 7, 9, 11, 13}, weighted));
      // The paths serve as the names of the parts, as they would in a message about files.
      const Tables sum = analysis::sum_tables({analysis::read_tables(path("p1.tab")), analysis::read_tables(path("p2.tab"))},
                                              {path("p1.tab"), path("p2.tab")});
      EXPECT_TRUE(analysis::same_tables(sum, make(all_records(), weighted)));
    }
  // Only the files written are left: no temporary file.
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(dir_)) files += e.is_regular_file() ? 1 : 0;
  // t.tab, p1.tab and p2.tab. Every pass writes the same three names, so the later passes also
  // replace existing tables files.
  EXPECT_EQ(files, 3u);
}

TEST_F(TablesFile, EveryPrefixIsRefused) {
  const std::vector<uint8_t> b = bytes_of(make(all_records(), true));
  // The split at 12 bytes below rests on this: a prefix shorter than the magic cannot be known as
  // a tables file, one of 12 bytes or more is a damaged one.
  ASSERT_EQ(std::memcmp(b.data(), "TAVEX3TABLES", 12), 0);
  // k stops one short of the full length, since the complete file is valid. k = 0 is the empty
  // file.
  for (size_t k = 0; k < b.size(); ++k) {
    try {
      (void)analysis::read_tables_bytes(std::span<const uint8_t>(b.data(), k), "F");
      ADD_FAILURE() << "prefix of " << k << " bytes read";
    } catch (const Error& e) {
      // A cut file ends inside a field, or before the lists or tables its
      // sizes announce.
      const std::string m = e.what();
      if (k < 12) {
        EXPECT_EQ(m, "F IS NOT A TABLES FILE OF TAVEX3: WRITE IT WITH SAVE TABLES");
      } else {
        // rfind with position 0 can match only at the start, so this asks that the message begins
        // with these words.
        EXPECT_EQ(m.rfind("TABLES FILE F IS DAMAGED: ", 0), 0u) << k << ": " << m;
        EXPECT_TRUE(m.find("IT ENDS INSIDE") != std::string::npos || m.find("THAN ITS LENGTH HOLDS") != std::string::npos)
            << k << ": " << m;
      }
    }
  }
}

TEST_F(TablesFile, DamagedFilesAreRefused) {
  struct Case {
    const char* name;
    void (*change)(Tables&);                  // the tables written (may be null)
    // Works on the finished bytes, for faults of the header that are simplest to set by hand. Each
    // case gives either this or `change` and leaves the other null.
    void (*patch)(std::vector<uint8_t>&);    // the bytes (may be null)
    std::vector<std::string> words;
  };
  // Byte offsets of the header: magic 0, version 12, n 16, weighted 24,
  // items 25.
  const Case cases[] = {
      {"magic", nullptr, [](std::vector<uint8_t>& b) { b[0] = 't'; }, {"F IS NOT A TABLES FILE OF TAVEX3"}},
      {"newer version", nullptr, [](std::vector<uint8_t>& b) { b[12] = 2; },
       {"TABLES FILE F IS OF VERSION 2, BUT THIS TAVEX3 READS VERSION 1", "NEWER TAVEX3"}},
      {"version 0", nullptr, [](std::vector<uint8_t>& b) { b[12] = 0; }, {"IS DAMAGED: ITS VERSION IS 0"}},
      {"negative n", nullptr, [](std::vector<uint8_t>& b) { b[23] = 0x80; }, {"NUMBER OF SAMPLES IS -"}},
      {"weighted flag", nullptr, [](std::vector<uint8_t>& b) { b[24] = 2; }, {"WEIGHTED FLAG IS 2"}},
      {"too many items", nullptr, [](std::vector<uint8_t>& b) { b[27] = 0x10; }, {"ITEMS (AT MOST 100000)"}},
      {"items beyond the length", nullptr, [](std::vector<uint8_t>& b) { b[26] = 0x10; },
       {"4102 ITEMS, MORE THAN ITS LENGTH HOLDS"}},
      {"trailing byte", nullptr, [](std::vector<uint8_t>& b) { b.push_back(0); }, {"1 BYTE FOLLOWS ITS END"}},
      {"count beyond n", [](Tables& t) { t.count[0] = t.n + 1; }, nullptr, {"A COUNT OF CATEGORIES IS 15"}},
      {"categories not ascending", [](Tables& t) { std::swap(t.items[0].val[0], t.items[0].val[1]); }, nullptr,
       {"CATEGORIES OF ITEM 1 ARE NOT IN ASCENDING ORDER"}},
      {"NaN category", [](Tables& t) { t.items[1].val[3] = std::nanf(""); }, nullptr,
       {"CATEGORIES OF ITEM 2 ARE NOT IN ASCENDING ORDER"}},
      {"missing codes not ascending", [](Tables& t) { t.items[0].missing = {9, 9}; }, nullptr,
       {"MISSING CODES OF ITEM 1 ARE NOT IN ASCENDING ORDER"}},
      {"level", [](Tables& t) { t.items[0].level = static_cast<Level>(7); }, nullptr, {"LEVEL OF ITEM 1 IS 7"}},
      {"missing cells without their code", [](Tables& t) { t.items[0].cells = 2; }, nullptr,
       {"THE MISSING-CELL CODE OF ITEM 1 DOES NOT FIT ITS MISSING CELLS"}},
      {"missing-cell code no missing code", [](Tables& t) { t.items[0].cells = 2, t.items[0].cell = 77; }, nullptr,
       {"THE MISSING-CELL CODE OF ITEM 1 IS NONE OF ITS MISSING CODES"}},
      {"a column of no CSV file", [](Tables& t) { t.items[0].column = 3; }, nullptr, {"THE COLUMN OF ITEM 1 IS 3 OF 0"}},
      {"no format", [](Tables& t) { t.format.clear(); }, nullptr, {"ITS FORMAT IS 0 BYTES LONG (1 TO 72)"}},
      {"treatment", [](Tables& t) { t.items[1].treatment = static_cast<Treatment>(0); }, nullptr,
       {"TREATMENT OF ITEM 2 IS 0"}},
      {"long name", [](Tables& t) { t.items[0].name.assign(65, 'n'); }, nullptr, {"65 BYTES LONG (AT MOST 64)"}},
      {"text not UTF-8", [](Tables& t) { t.items[4].texts[0] = "\xff"; }, nullptr,
       {"A TEXT OF ITEM 6 IS NOT VALID UTF-8"}},
      {"text twice", [](Tables& t) { t.items[4].texts[1] = t.items[4].texts[0]; }, nullptr,
       {"ITEM 6 HOLDS A TEXT TWICE"}},
      {"text code beyond the texts", [](Tables& t) { t.items[4].texts.pop_back(); }, nullptr,
       {"A VALUE OF ITEM 6 IS NO CODE OF ONE OF ITS 3 TEXTS"}},
      {"PASSIVE code a category", [](Tables& t) { t.items[0].missing = {3}; }, nullptr,
       {"A PASSIVE MISSING CODE OF ITEM 1 IS ONE OF ITS CATEGORIES"}},
      {"missing entries beyond n", [](Tables& t) { t.items[0].nmiss = 15; }, nullptr,
       {"ITEM 1 HAS 15 MISSING ENTRIES IN 14 SAMPLES"}},
      {"observed samples", [](Tables& t) { t.items[1].nobs = 13; }, nullptr,
       {"ITEM 2 HAS 13 OBSERVED SAMPLES, NOT 14"}},
      {"category counts against nobs", [](Tables& t) { --t.count[0]; }, nullptr,
       {"THE CATEGORIES OF ITEM 1 'a' COUNT 11 SAMPLES, NOT ITS 12"}},
      {"cross above a count", [](Tables& t) { t.cross[static_cast<size_t>(t.first[1]) * t.ncat + 0] = 5; }, nullptr,
       {"A CROSS OF TWO CATEGORIES IS ABOVE THE COUNT OF ONE"}},
      {"crosses of a row above its count",
       [](Tables& t) {
         // Sets the crosses of a = 1 with all four categories of b to 3. No single one is above a
         // count, as a = 1 counts 4 and those of b count 4, 4, 3 and 3, but together they make 12
         // against 4. So the check of the row's sum is what must catch it.
         for (int32_t c = 0; c < t.kcat[1]; ++c) t.cross[static_cast<size_t>(t.first[1] + c) * t.ncat + 0] = 3;
       },
       nullptr, {"THE CROSSES OF A CATEGORY OF ITEM 1 'a' WITH ITEM 2 'b' ARE ABOVE ITS COUNT"}},
      {"cross inside an item", [](Tables& t) { t.cross[1 * static_cast<size_t>(t.ncat) + 0] = 1; }, nullptr,
       {"A CROSS OF CATEGORIES OF ONE ITEM"}},
      {"cross of a later item", [](Tables& t) { t.cross[0 * static_cast<size_t>(t.ncat) + 3] = 1; }, nullptr,
       {"A CROSS OF CATEGORIES OF ONE ITEM, OR OF A LATER ITEM"}},
      {"numerical pair below the diagonal", [](Tables& t) { t.nn_count[1] = 1; }, nullptr,
       {"WITH ITSELF OR AN EARLIER ONE IS NOT 0"}},
      {"category by numerical item", [](Tables& t) { t.cn_count[0] = 13; }, nullptr,
       {"A COUNT OF A CATEGORY BY ITEM 3 'x' IS ABOVE THE COUNT OF EITHER"}},
      {"categories by a numerical item above its count",
       [](Tables& t) {
         // Same idea for item x: each category of b gets its full count, which is allowed singly,
         // but 4 + 4 + 3 + 3 = 14 is above the 12 observed values of x.
         for (int32_t c = 0; c < t.kcat[1]; ++c)
           t.cn_count[static_cast<size_t>(t.first[1] + c)] = t.count[static_cast<size_t>(t.first[1] + c)];
       },
       nullptr, {"THE COUNTS OF THE CATEGORIES OF ITEM 2 'b' BY ITEM 3 'x' ARE ABOVE ITS COUNT"}},
      {"negative total weight", [](Tables& t) { t.wn = {}; t.wn.add(-1.0f); }, nullptr,
       {"A SUM OF WEIGHTS IS NEGATIVE"}},
      {"negative category weight", [](Tables& t) { t.weight[0].add(-100.0f); }, nullptr,
       {"A SUM OF CATEGORY WEIGHTS IS NEGATIVE"}},
      {"category weights against the item's", [](Tables& t) { t.weight[0].add(0.5f); }, nullptr,
       {"THE CATEGORY WEIGHTS OF ITEM 1 'a' DO NOT ADD UP TO ITS WEIGHT"}},
  };
  for (const Case& c : cases) {
    // Weighted, so that the cases on sums of weights have weights to damage, and fresh for each
    // case.
    Tables t = make(all_records(), true);
    // The tables are changed before they are written, so the file is well formed as bytes and
    // wrong only in what it says.
    if (c.change != nullptr) c.change(t);
    std::vector<uint8_t> b = bytes_of(t);
    // The header's numbers are stored low byte first. With 6 items, 0x10 in byte 26 gives 6 + 16 *
    // 256 = 4102 items, and in byte 27 it gives 1048582, above the limit of 100000. Byte 23 is the
    // top byte of n, so 0x80 there makes n negative.
    if (c.patch != nullptr) c.patch(b);
    try {
      (void)analysis::read_tables_bytes(b, "F");
      ADD_FAILURE() << c.name << ": read";
    } catch (const Error& e) {
      const std::string m = e.what();
      // A wrong magic and a newer version are not called damage: such a file may be sound but of
      // another kind or from a later program. These two cases are known by their first expected
      // words and skip the general checks.
      if (c.words.front().find("NOT A TABLES FILE") == std::string::npos &&
          c.words.front().find("VERSION 2") == std::string::npos) {
        EXPECT_NE(m.find("TABLES FILE F IS DAMAGED: "), std::string::npos) << c.name << ": " << m;
        EXPECT_NE(m.find("WRITE IT AGAIN WITH SAVE TABLES"), std::string::npos) << c.name << ": " << m;
      }
      for (const std::string& w : c.words) EXPECT_NE(m.find(w), std::string::npos) << c.name << ": " << m;
    }
  }
}

TEST_F(TablesFile, ReplacesOnlyATablesFile) {
  const Tables t = make(all_records(), false);
  // A file that is no tables file stays as it was.
  analysis_test::write_file(path("data.csv"), "a,b\n1,2\n");
  try {
    analysis::write_tables(path("data.csv"), t);
    ADD_FAILURE() << "a data file replaced";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("EXISTS AND IS NO TABLES FILE"), std::string::npos) << e.what();
  }
  // The refusal must come before anything is written: the content is compared after the failed
  // call, not just the error.
  EXPECT_EQ(analysis_test::read_file(path("data.csv")), "a,b\n1,2\n");
  // A tables file and an empty file are replaced; a link keeps pointing
  // at the file it named.
  analysis::write_tables(path("t.tab"), make({0, 1}, false));
  // The first write holds two records and this one fourteen, so a write that left the old file in
  // place would be noticed when it is read back.
  analysis::write_tables(path("t.tab"), t);
  EXPECT_TRUE(analysis::same_tables(analysis::read_tables(path("t.tab")), t));
  analysis_test::write_file(path("empty.tab"), "");
  analysis::write_tables(path("empty.tab"), t);
  fs::create_symlink(path("empty.tab"), path("link.tab"));
  // The target holds the tables of all records at this point, so reading two records from
  // empty.tab below proves that the write went through the link.
  analysis::write_tables(path("link.tab"), make({0, 1}, false));
  // Renaming a new file onto the link's own path would replace the link by a regular file and
  // leave the target as it was; this line and the next tell that apart.
  EXPECT_TRUE(fs::is_symlink(path("link.tab")));
  EXPECT_TRUE(analysis::same_tables(analysis::read_tables(path("empty.tab")), make({0, 1}, false)));
  // A file that cannot be opened.
  try {
    (void)analysis::read_tables(path("none.tab"));
    ADD_FAILURE() << "a missing file read";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("CANNOT READ TABLES FILE"), std::string::npos) << e.what();
  }
}

}  // namespace

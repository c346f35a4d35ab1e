// The picture, report and CSV commands run inside the test program on the
// small fixture result file, with and without item names, category labels
// and missing counts: what they refuse, what they write, and that names and
// labels are used where the file has them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "driver/graphics_data.h"
#include "layout/layout.h"
#include "store/store.h"
#include "tests/e2e/report_scratch.h"
#include "tests/e2e/result_fixture.h"

namespace fs = std::filesystem;

namespace {

std::string padded(std::string s, size_t n) {
  s.resize(n, ' ');
  return s;
}

// The basic fixture with names of its four items, labels of its eight
// categories (one holding a comma, one blank) and missing counts.
fixture::ResultFile named() {
  fixture::ResultFile f = fixture::basic();
  fixture::Object iname;
  iname.name = "INAME";
  iname.kind = fixture::Object::Kind::Chars;
  for (const char* n : {"sweetness", "colour", "age", "bitterness"}) iname.text += padded(n, 16);
  fixture::Object clab;
  clab.name = "CLAB";
  clab.kind = fixture::Object::Kind::Chars;
  for (const char* l : {"low", "middle", "high", "red, dark", "blue", "", "some", "much"}) clab.text += padded(l, 24);
  fixture::Object misn;
  misn.name = "MISN";
  misn.kind = fixture::Object::Kind::Ints;
  misn.ints = {0, 3, 0, 1};
  f.objects.push_back(iname);
  f.objects.push_back(clab);
  f.objects.push_back(misn);
  return f;
}

class GraphicsRun : public fixture::ReportScratch {
 protected:
  GraphicsRun() : ReportScratch("gr") {}

  void write_result(const fixture::ResultFile& f) {
    write_bytes("res.dat", fixture::image(f));
    std::ofstream(dir / "raw.dat") << fixture::basic_raw_data();
  }
  std::string path(const std::string& name) const { return (dir / name).string(); }
  std::string read(const std::string& name) const {
    std::ifstream in(dir / name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  // Runs exout2 on INFILE of the fixture followed by the lines; the log
  // lines after the echo of the last INFILE line, without command echoes.
  std::vector<std::string> run(const std::vector<std::string>& lines) {
    std::string script = "INFILE " + path("res.dat") + "\n";
    std::vector<std::string> echoes;
    for (const auto& l : lines) {
      script += l + "\n";
      std::string echo = " " + l;
      echo.resize(81, ' ');
      echoes.push_back(echo);
    }
    run_report(script);
    std::vector<std::string> out;
    std::istringstream in(log);
    std::string l;
    int n = 0;
    while (std::getline(in, l)) {
      if (++n <= 3) continue;  // banner, ruler, INFILE echo
      if (std::find(echoes.begin(), echoes.end(), l) == echoes.end()) out.push_back(l);
    }
    return out;
  }

  // Every picture command in every format on the loaded fixture.
  void pictures();

};

const std::string kRuler = " ----+----1----+----2----+----3----+----4----+----5----+----6----+----7----+----8";
const std::string kAborted = " ----- ERROR : THE PROGRAM IS ABORTED --";

TEST_F(GraphicsRun, RefusalsFollowThePlotCommands) {
  write_result(fixture::basic());
  struct Case {
    std::vector<std::string> commands;
    std::vector<std::string> log;  // before the closing ruler
    std::string absent;            // a file that must not exist afterwards
  };
  const std::string pcadim = "PCADIM 2";
  const std::vector<Case> cases = {
      {{"GCAT 1 2 " + path("a.svg")}, {" ERROR: PCADIM SHOULD BE SET BEFORE THIS.", kAborted}, "a.svg"},
      {{"HTML " + path("r.html")}, {" ERROR: PCADIM SHOULD BE SET BEFORE THIS.", kAborted}, "r.html"},
      {{pcadim, "GCAT 1 3 " + path("a.svg"), "GEIV " + path("e.svg")}, {" ERROR: AXIS NUMBER OUT OF RANGE."}, "a.svg"},
      {{pcadim, "GITM 0 1 " + path("a.svg")}, {" ERROR: AXIS NUMBER OUT OF RANGE."}, "a.svg"},
      {{pcadim, "GBIP 2 3 " + path("a.svg")}, {" ERROR: AXIS NUMBER OUT OF RANGE."}, "a.svg"},
      {{pcadim, "GCAT 1 2 " + path("a.txt")},
       {" ERROR: A PICTURE FILE NAME MUST END IN .svg, .pdf OR .png: " + path("a.txt")},
       "a.txt"},
      {{pcadim, "GTRN 3 " + path("t.svg")}, {" ERROR: THE ITEM IS NOT CATEGORICAL; IT HAS NO CATEGORIES."}, "t.svg"},
      {{pcadim, "GTRN 5 " + path("t.svg")}, {" ERROR: ITEM NUMBER OUT OF RANGE."}, "t.svg"},
      {{pcadim, "GTRN 0 " + path("t.svg")}, {" ERROR: ITEM NUMBER OUT OF RANGE."}, "t.svg"},
      {{pcadim, "RAWDATA " + path("raw.dat"), "GSCR 1 2 " + path("s.svg") + " 3"},
       {" ERROR: THE ITEM IS NOT CATEGORICAL; IT HAS NO CATEGORIES."},
       "s.svg"},
      {{pcadim, "GITM 1 2 " + path("none/x.svg")},
       {" ERROR: CANNOT OPEN FILE " + path("none/x.svg") + " (No such file or directory)", kAborted},
       ""},
      {{pcadim, "GCAT 1 x " + path("a.svg")}, {kAborted}, "a.svg"},
      {{pcadim, "GSCR 1 2 " + path("s.svg") + " x"}, {kAborted}, "s.svg"},
  };
  for (const Case& c : cases) {
    std::string what;
    for (const auto& s : c.commands) what += s + " | ";
    fs::remove(dir / "a.svg");
    fs::remove(dir / "e.svg");
    std::vector<std::string> want = c.log;
    want.push_back(kRuler);
    EXPECT_EQ(run(c.commands), want) << what;
    if (!c.absent.empty()) {
      EXPECT_FALSE(fs::exists(dir / c.absent)) << what;
    }
    // A refusal that lets the run go on: the next command still runs.
    if (c.commands.size() == 3 && c.commands[2].rfind("GEIV", 0) == 0) {
      EXPECT_TRUE(fs::exists(dir / "e.svg")) << what;
    }
  }
}

// Every picture command opens with the same checks in the same order:
// PCADIM (refused, the run aborted), the words (a number that cannot be read
// aborts the run, GSCR's item after the file name too), the picture file
// name (the command fails), the axes (the command fails), and only then
// what the picture itself needs (GTRN's and GSCR's item). Each case breaks
// two of them: the earlier one must be the one told.
TEST_F(GraphicsRun, EveryPictureCommandOpensWithTheSameChecksInTheSameOrder) {
  write_result(fixture::basic());
  const std::vector<std::string> need_pcadim = {" ERROR: PCADIM SHOULD BE SET BEFORE THIS.", kAborted};
  const std::vector<std::string> bad_name = {" ERROR: A PICTURE FILE NAME MUST END IN .svg, .pdf OR .png: " +
                                             path("p.txt")};
  const std::vector<std::string> bad_axis = {" ERROR: AXIS NUMBER OUT OF RANGE."};
  const std::vector<std::string> aborted = {kAborted};
  struct Case {
    bool pcadim;
    std::string command;  // p.txt or p.svg stand for the paths in the scratch folder
    std::vector<std::string> log;
  };
  const std::vector<Case> cases = {
      // The precondition before the file name.
      {false, "GCAT 1 2 p.txt", need_pcadim},
      {false, "GITM 1 2 p.txt", need_pcadim},
      {false, "GSCR 1 2 p.txt 9", need_pcadim},
      {false, "GBIP 1 2 p.txt", need_pcadim},
      {false, "GTRN 9 p.txt", need_pcadim},
      {false, "GEIV p.txt", need_pcadim},
      // The numbers before the file name.
      {true, "GITM 1 x p.txt", aborted},
      {true, "GBIP x 2 p.txt", aborted},
      {true, "GTRN x p.txt", aborted},
      {true, "GSCR 1 2 p.txt x", aborted},
      // The file name before the axes and the item.
      {true, "GCAT 1 3 p.txt", bad_name},
      {true, "GITM 0 1 p.txt", bad_name},
      {true, "GBIP 3 1 p.txt", bad_name},
      {true, "GSCR 1 3 p.txt 9", bad_name},
      {true, "GTRN 9 p.txt", bad_name},
      {true, "GEIV p.txt", bad_name},
      // The axes before GSCR's item.
      {true, "GSCR 1 3 p.svg 9", bad_axis},
  };
  for (const Case& c : cases) {
    std::string command = c.command;
    for (const char* f : {"p.txt", "p.svg"})
      if (const size_t at = command.find(f); at != std::string::npos) command.replace(at, 5, path(f));
    std::vector<std::string> commands;
    if (c.pcadim) commands.push_back("PCADIM 2");
    commands.push_back(command);
    std::vector<std::string> want = c.log;
    want.push_back(kRuler);
    EXPECT_EQ(run(commands), want) << c.command;
    EXPECT_FALSE(fs::exists(dir / "p.txt")) << c.command;
    EXPECT_FALSE(fs::exists(dir / "p.svg")) << c.command;
  }
}

TEST_F(GraphicsRun, EveryPictureCommandWritesEveryFormat) {
  for (const bool names : {false, true}) {
    SCOPED_TRACE(names ? "with names" : "without names");
    write_result(names ? named() : fixture::basic());
    pictures();
  }
}

void GraphicsRun::pictures() {
  std::vector<std::string> script = {"PCADIM 2", "RAWDATA " + path("raw.dat")};
  std::vector<std::string> files;
  for (const char* ext : {"svg", "pdf", "png"}) {
    const std::string e = ext;
    for (const std::string& cmd :
         {"GCAT 1 2 cat." + e, "GITM 2 1 itm." + e, "GSCR 1 2 scr." + e, "GSCR 1 2 scr1." + e + " 1",
          "GBIP 1 2 bip." + e, "GTRN 2 trn." + e, "GEIV eiv." + e}) {
      script.push_back(cmd);
    }
  }
  // Run in the fixture's directory so that the plain file names land there.
  const fs::path here = fs::current_path();
  fs::current_path(dir);
  const std::vector<std::string> log = run(script);
  fs::current_path(here);
  EXPECT_EQ(log, std::vector<std::string>{kRuler});
  for (const char* base : {"cat", "itm", "scr", "scr1", "bip", "trn", "eiv"}) {
    const std::string svg = read(std::string(base) + ".svg");
    const std::string pdf = read(std::string(base) + ".pdf");
    const std::string png = read(std::string(base) + ".png");
    EXPECT_NE(svg.find("<svg"), std::string::npos) << base;
    EXPECT_EQ(pdf.rfind("%PDF-", 0), 0u) << base;
    EXPECT_EQ(png.rfind("\x89PNG\r\n\x1a\n", 0), 0u) << base;
  }

  // Sample scores coloured by item 1: its values in the six records are
  // 1, 1, 2, 2, 3, 3, so two marks in each of the first three colours.
  const std::string svg = read("scr1.svg");
  // Point marks are the filled paths drawn with curves (circles).
  const auto count = [&](const std::string& fill) {
    int n = 0;
    for (size_t at = svg.find("<path "); at != std::string::npos; at = svg.find("<path ", at + 1)) {
      const std::string tag = svg.substr(at, svg.find("/>", at) - at);
      if (tag.find("fill:" + fill + ";") != std::string::npos && tag.find(" C ") != std::string::npos) ++n;
    }
    return n;
  };
  EXPECT_EQ(count("rgb(0%,44.7%,69.8%)"), 2);
  EXPECT_EQ(count("rgb(83.5%,36.9%,0%)"), 2);
  EXPECT_EQ(count("rgb(0%,62%,45.1%)"), 2);
}

// The CSV files of DSCA and DCOV on the fixture, by hand from its objects:
// IDX2 lists the categories 1, 2, 3, 5, 4, 8, 7, 6; IDVA puts items 1 and 4
// on variable 1.
TEST_F(GraphicsRun, CsvFilesNameTheirColumns) {
  struct Case {
    bool names;
    std::string sca;
    std::string cov;
  };
  const std::vector<Case> cases = {
      {false,
       "no,item,name,value,label,score\r\n"
       "1,1,ITEM1,1,,-1.25\r\n2,1,ITEM1,2,,0\r\n3,1,ITEM1,3,,1.25\r\n"
       "4,2,ITEM2,2,,0.875\r\n5,2,ITEM2,1,,-1\r\n"
       "6,4,ITEM4,3,,0.75\r\n7,4,ITEM4,2,,-0.25\r\n8,4,ITEM4,1,,-1.5\r\n",
       "variable,ITEM1/ITEM4,ITEM2,ITEM3\r\n"
       "ITEM1/ITEM4,1,0.6,0.3\r\nITEM2,0.6,1,0.2\r\nITEM3,0.3,0.2,1\r\n"},
      {true,
       "no,item,name,value,label,score\r\n"
       "1,1,sweetness,1,low,-1.25\r\n2,1,sweetness,2,middle,0\r\n3,1,sweetness,3,high,1.25\r\n"
       "4,2,colour,2,blue,0.875\r\n5,2,colour,1,\"red, dark\",-1\r\n"
       "6,4,bitterness,3,much,0.75\r\n7,4,bitterness,2,some,-0.25\r\n8,4,bitterness,1,,-1.5\r\n",
       "variable,sweetness/bitterness,colour,age\r\n"
       "sweetness/bitterness,1,0.6,0.3\r\ncolour,0.6,1,0.2\r\nage,0.3,0.2,1\r\n"},
  };
  for (const Case& c : cases) {
    write_result(c.names ? named() : fixture::basic());
    const auto log = run({"OUTFMT CSV", "DSCA " + path("sca.csv"), "DCOV " + path("cov.csv"), "OUTFMT (3F6.2)",
                          "DCOV " + path("cov.txt"), "outfmt csv", "DCOV " + path("cov2.csv")});
    EXPECT_EQ(log, std::vector<std::string>{kRuler});
    EXPECT_EQ(read("sca.csv"), c.sca) << c.names;
    EXPECT_EQ(read("cov.csv"), c.cov) << c.names;
    EXPECT_EQ(read("cov2.csv"), c.cov) << "lower-case csv";
    // A layout after CSV gives back the rows of the layout.
    EXPECT_EQ(read("cov.txt"), "  1.00\n  0.60  1.00\n  0.30  0.20  1.00\n");
  }
}

TEST_F(GraphicsRun, NamesAndLabelsLabelThePlotsAndTheReport) {
  write_result(named());
  const auto log = run({"PCADIM 2", "HTML " + path("r.html")});
  EXPECT_EQ(log, std::vector<std::string>{kRuler});

  // The store still holds the run's objects: build the category plot again.
  driver::RunState st;
  st.n = 6;
  st.nitem = 4;
  st.ncat = 8;
  st.dim = 2;
  const auto ax = driver::plot_axes(st, 1, 2);
  ASSERT_TRUE(ax);
  const auto f = driver::category_plot(st, *ax);
  ASSERT_TRUE(f);
  std::vector<std::string> labels;
  for (const auto& m : f->marks) labels.push_back(m.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"sweetness: low", "sweetness: middle", "sweetness: high",
                                              "colour: blue", "colour: red, dark", "bitterness: much",
                                              "bitterness: some", "bitterness: 1"}));
  // Each point is its category's score times its item's score: category 5
  // (listed 4th) of item 2 has score 0.875.
  int32_t gvxw = 0;
  store::mxgtad("GVXW", gvxw);
  const store::RealView w = store::real_view(gvxw, 8);
  EXPECT_FLOAT_EQ(static_cast<float>(f->marks[3].x), 0.875f * w.at(2, 1, 4));
  EXPECT_FLOAT_EQ(static_cast<float>(f->marks[3].y), 0.875f * w.at(2, 2, 4));
  // Ordinal items 1 and 4 are joined; item 2 is nominal.
  EXPECT_EQ(f->lines.size(), 2u);

  const std::string html = read("r.html");
  for (const char* want :
       {"<td class=\"t\">colour</td><td class=\"t\">nominal</td><td>3</td><td class=\"t cats\">1: red, dark (3); 2: blue (3)</td>",
        "<td class=\"t\">bitterness</td><td class=\"t\">ordinal</td><td>1</td>",
        "<td class=\"t\">age</td><td class=\"t\">numeric</td><td>0</td>", "<h1>FIXTURE ANALYSIS OF SIX SAMPLES</h1>",
        "Transformation of sweetness", "Transformation of bitterness"}) {
    EXPECT_NE(html.find(want), std::string::npos) << want;
  }
  EXPECT_EQ(html.find("Transformation of age"), std::string::npos);
  // The correlations of the three variables have the off-diagonal values
  // 0.6, 0.3, 0.2: the eigenvalues are 1 + v for the roots v of
  // v^3 - 0.49 v - 0.072, the least of which is -0.60987. The two largest
  // hold (3 - 0.39013) / 3 = 0.86996 of the trace 3 (the number of
  // variables; items 1 and 4 share variable 1).
  EXPECT_NE(html.find("<p>Contribution ratio: 0.86996</p>"), std::string::npos);
  // Valid HTML5 with names and labels in it, where an HTML checker is
  // installed (tidy exits 0 on neither errors nor warnings).
  if (std::system("tidy -v > /dev/null 2>&1") == 0) {
    EXPECT_EQ(std::system(("tidy -e -q " + path("r.html") + " > /dev/null 2>&1").c_str()), 0);
  }
}

TEST_F(GraphicsRun, WithoutNamesItemsAreNumberedAndCategoriesShowValues) {
  write_result(fixture::basic());
  run({"PCADIM 2"});
  const driver::Names n = driver::read_names(4, 8);
  EXPECT_EQ(n.item, (std::vector<std::string>{"ITEM1", "ITEM2", "ITEM3", "ITEM4"}));
  EXPECT_EQ(n.category_text(2, 2.0f), "2");
  EXPECT_EQ(n.category_text(8, 2.5f), "2.5");
}

TEST_F(GraphicsRun, NamesOfTheWrongSizeAreIgnored) {
  fixture::ResultFile f = named();
  f.at("INAME").text.resize(16 * 3);  // three names for four items
  f.at("CLAB").text.resize(24 * 9, ' ');  // nine labels for eight categories
  write_result(f);
  run({"PCADIM 2"});
  const driver::Names n = driver::read_names(4, 8);
  EXPECT_EQ(n.item_name(1), "ITEM1");
  EXPECT_EQ(n.category_text(4, 1.0f), "1");
}

}  // namespace

namespace {

fixture::Object real_array(const char* name, std::vector<float> v) {
  fixture::Object o;
  o.name = name;
  o.kind = fixture::Object::Kind::Reals;
  o.reals = std::move(v);
  return o;
}

// The basic fixture after a bootstrap: NBOOT, the eigenvalues E of V and
// the loadings X (3 variables by 2 dimensions) with their statistics, and
// the statistics of the eight quantifications S (each interval holds its
// estimate).
fixture::ResultFile bootstrapped() {
  fixture::ResultFile f = fixture::basic();
  fixture::Object nboot;
  nboot.name = "NBOOT";
  nboot.ival = 200;
  f.objects.push_back(nboot);
  f.at("E").reals = {1.7f, 0.85f, 0.45f};
  f.at("X").reals = {0.8f, 0.75f, 0.5f, -0.25f, 0.375f, 0.875f};
  f.objects.push_back(real_array("BESE", {0.125f, 0.0625f, 0.03125f}));
  f.objects.push_back(real_array("BELO", {1.5f, 0.75f, 0.25f}));
  f.objects.push_back(real_array("BEHI", {2.0f, 1.25f, 0.5f}));
  f.objects.push_back(real_array("BXSE", {0.0625f, 0.125f, 0.25f, 0.5f, 0.5f, 0.25f}));
  f.objects.push_back(real_array("BXLO", {0.5f, 0.5f, 0.25f, -0.5f, 0.0f, 0.5f}));
  f.objects.push_back(real_array("BXHI", {1.0f, 1.0f, 0.75f, 0.0f, 0.75f, 1.0f}));
  f.objects.push_back(real_array("BSSE", std::vector<float>(8, 0.25f)));
  f.objects.push_back(real_array("BSLO", {-1.5f, -0.5f, 1.0f, -1.25f, 0.5f, -2.0f, -0.5f, 0.5f}));
  f.objects.push_back(real_array("BSHI", {-1.0f, 0.5f, 1.5f, -0.5f, 1.0f, -1.0f, 0.0f, 1.0f}));
  return f;
}

// An SVG file without the number cairo gives each drawing surface, which
// counts the surfaces of the process.
std::string unnumbered(const std::string& svg) { return std::regex_replace(svg, std::regex("surface[0-9]+"), "surface"); }

// The upright of every interval bar of an SVG file: x, the page y of the
// low end and the page y of the high end.
struct Upright {
  double x, ylo, yhi;
};
std::vector<Upright> uprights(const std::string& svg) {
  const std::string n = "([-0-9.]+)";
  const std::string pair = "M " + n + " " + n + " L " + n + " " + n + " ";
  const std::regex path("fill:none;[^\"]*\" d=\"" + pair + pair + pair + "\"");
  std::vector<Upright> out;
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), path); it != std::sregex_iterator(); ++it) {
    out.push_back({std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[4])});
  }
  return out;
}

// The centre of every point mark (circles start at their rightmost point).
std::vector<std::pair<double, double>> mark_centres(const std::string& svg) {
  const std::regex path(R"re(<path style="[^"]*stroke:none;[^"]*" d="M ([-0-9.]+) ([-0-9.]+) C )re");
  const std::string body = svg.substr(std::min(svg.size(), svg.find("</defs>")));
  std::vector<std::pair<double, double>> out;
  for (auto it = std::sregex_iterator(body.begin(), body.end(), path); it != std::sregex_iterator(); ++it) {
    out.emplace_back(std::stod((*it)[1]) - graphics::kMarkRadius, std::stod((*it)[2]));
  }
  return out;
}

}  // namespace

TEST_F(GraphicsRun, BootstrapIntervalsAreDrawnAsBarsWhereTheResultFileHasThem) {
  const std::vector<std::string> script = {"PCADIM 2",           "GEIV " + path("e.svg"), "GTRN 2 " + path("t.svg"),
                                           "GTRN 1 " + path("o.svg"), "HTML " + path("r.html")};
  write_result(fixture::basic());
  ASSERT_EQ(run(script), std::vector<std::string>{kRuler});
  const std::string plain_e = read("e.svg"), plain_t = read("t.svg"), plain_html = read("r.html");
  EXPECT_TRUE(uprights(plain_e).empty());
  EXPECT_TRUE(uprights(plain_t).empty());
  EXPECT_EQ(plain_html.find("Bootstrap"), std::string::npos);

  write_result(bootstrapped());
  ASSERT_EQ(run(script), std::vector<std::string>{kRuler});
  // Scree: one bar per eigenvalue; the page is linear in the value, so the
  // bars' lengths stand as the widths of the intervals, 0.5 : 0.5 : 0.25.
  const auto e = uprights(read("e.svg"));
  ASSERT_EQ(e.size(), 3u);
  const double unit = (e[0].ylo - e[0].yhi) / 0.5;
  EXPECT_GT(unit, 0.0);
  EXPECT_NEAR(e[1].ylo - e[1].yhi, 0.5 * unit, 0.02);
  EXPECT_NEAR(e[2].ylo - e[2].yhi, 0.25 * unit, 0.02);
  // The ends as values: the high end of eigenvalue 2 lies 0.75 below that
  // of eigenvalue 1 (2.0 - 1.25).
  EXPECT_NEAR(e[1].yhi - e[0].yhi, 0.75 * unit, 0.02);
  // Transformations: one bar per category, each around its mark.
  for (const auto& [file, count] : {std::pair{"t.svg", 2u}, std::pair{"o.svg", 3u}}) {
    SCOPED_TRACE(file);
    const auto bars = uprights(read(file));
    const auto marks = mark_centres(read(file));
    ASSERT_EQ(bars.size(), count);
    ASSERT_EQ(marks.size(), count);
    for (size_t i = 0; i < count; ++i) {
      EXPECT_NEAR(bars[i].x, marks[i].first, 0.01);
      EXPECT_GT(bars[i].ylo, marks[i].second);
      EXPECT_LT(bars[i].yhi, marks[i].second);
    }
  }
  // The report: a bootstrap section with both tables, estimates beside
  // their standard errors and intervals.
  const std::string html = read("r.html");
  EXPECT_NE(html.find("<h2>Bootstrap</h2>\n<p>Resamples: 200 (0 failed); the figures rest on 200."), std::string::npos);
  EXPECT_NE(html.find("<tr><td>2</td><td>0.85000</td><td>0.06250</td><td>0.75000</td><td>1.25000</td></tr>"),
            std::string::npos);
  EXPECT_NE(html.find("<tr><td>1</td><td>2</td><td>-0.25000</td><td>0.50000</td><td>-0.50000</td><td>0.00000</td></tr>"),
            std::string::npos);
  EXPECT_EQ(uprights(html).size(), 3u + 3u + 2u + 3u);  // scree, items 1, 2 and 4
}

TEST_F(GraphicsRun, AReversedItemHasItsIntervalReversedToo) {
  // After RVITEM on item 2 its scores are negated and its flag is -1: the
  // stored interval (of the unreversed score) must be turned round too to
  // hold the mark.
  fixture::ResultFile f = bootstrapped();
  f.at("S").reals[3] = 1.0f;
  f.at("S").reals[4] = -0.875f;
  f.objects.push_back(real_array("RVFL", {1.0f, -1.0f, 1.0f, 1.0f}));
  write_result(f);
  ASSERT_EQ(run({"PCADIM 2", "GTRN 2 " + path("t.svg")}), std::vector<std::string>{kRuler});
  const auto bars = uprights(read("t.svg"));
  const auto marks = mark_centres(read("t.svg"));
  ASSERT_EQ(bars.size(), 2u);
  ASSERT_EQ(marks.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_GT(bars[i].ylo, marks[i].second);
    EXPECT_LT(bars[i].yhi, marks[i].second);
  }
}

TEST_F(GraphicsRun, BootstrapObjectsOfTheWrongSizeAreIgnored) {
  const std::vector<std::string> script = {"PCADIM 2", "GEIV " + path("e.svg"), "GTRN 2 " + path("t.svg"),
                                           "HTML " + path("r.html")};
  write_result(fixture::basic());
  ASSERT_EQ(run(script), std::vector<std::string>{kRuler});
  const std::string plain_e = unnumbered(read("e.svg")), plain_t = unnumbered(read("t.svg"));
  fixture::ResultFile f = bootstrapped();
  f.truncate("BEHI", 2);  // two of three eigenvalues
  f.truncate("BSLO", 7);  // seven of eight categories
  write_result(f);
  ASSERT_EQ(run(script), std::vector<std::string>{kRuler});
  EXPECT_TRUE(unnumbered(read("e.svg")) == plain_e);
  EXPECT_TRUE(unnumbered(read("t.svg")) == plain_t);
  // The loadings table stays; the eigenvalue table goes.
  std::string html = read("r.html");
  EXPECT_EQ(html.find("<h3>Eigenvalues</h3>"), std::string::npos);
  EXPECT_NE(html.find("<h3>Loadings</h3>"), std::string::npos);
  // With neither table there is no section.
  f.truncate("BXSE", 5);  // five of six loadings
  write_result(f);
  ASSERT_EQ(run(script), std::vector<std::string>{kRuler});
  html = read("r.html");
  EXPECT_EQ(html.find("Bootstrap"), std::string::npos);
}

// The picture, report and CSV commands on the ANES example, run as the
// programs: tavex3 analyses the data, scalerep draws every plot in every
// format, writes the HTML report and the CSV files. Each file is then read
// by a reader of its format: the SVG by an XML parser (and rsvg-convert
// where installed), the PNG by cairo, the PDF for its pages, the CSV by
// Python's csv module and numpy, the HTML page by headless Chromium. Tests
// whose tool is missing are skipped with a note saying which, or fail where
// the run asks for every tool (TAVEX_REQUIRE_TOOLS=1: make test and CI,
// whose .ci/deps installs them).
#include <cairo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/plots.h"
#include "tests/graphics/label_geometry.h"
#include "tests/shell_fixture.h"

namespace fs = std::filesystem;

namespace {

using shell_test::Shell;
using shell_test::shell;
using shell_test::read_file;

bool have(const std::string& cmd) { return shell(cmd).status == 0; }

// Whether a missing checking tool fails its test instead of skipping it.
bool tools_required() {
  const char* v = std::getenv("TAVEX_REQUIRE_TOOLS");
  return v != nullptr && std::string(v) == "1";
}

// Leaves the test for a missing checking tool: a skip with the note, or a
// failure with it where every tool is required.
#define TOOL_MISSING(note)                                                                      \
  do {                                                                                          \
    if (tools_required()) FAIL() << note << " (TAVEX_REQUIRE_TOOLS=1: .ci/deps test installs it)"; \
    GTEST_SKIP() << note;                                                                       \
  } while (false)

// The plots of the run: file base name, command, marks and arrows drawn.
struct Plot {
  std::string base;
  std::string command;
  int marks;
  int arrows;
};

// ANES: 944 samples, 10 items on 10 variables, 69 categories; item 2 is
// ordinal with the values 0 to 7, item 10 nominal with 0 and 1.
const std::vector<Plot> kPlots = {
    {"cat", "GCAT 1 2", 69, 0},     {"itm", "GITM 1 2", 0, 10},   {"scr", "GSCR 1 2", 944, 0},
    {"scr10", "GSCR 2 1", 944, 0},  {"bip", "GBIP 1 2", 944, 10}, {"trn2", "GTRN 2", 8, 0},
    {"trn10", "GTRN 10", 2, 0},     {"eiv", "GEIV", 10, 0},
};
const std::vector<std::string> kCsv = {"cov", "sca", "itm", "cat", "eiv", "scr"};

class Anes : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char tmpl[] = "/tmp/scalerep-anes-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    const fs::path ex = fs::path(PROJECT_SOURCE_DIR) / "examples" / "anes96";
    fs::copy_file(ex / "anes96.txt", dir / "anes96.txt");
    const Shell a = shell("cd " + dir.string() + " && " + TAVEX3_PATH + " < " + (ex / "analysis.script").string() +
                          " > analysis.txt");
    ASSERT_EQ(a.status, 0) << a.out;

    std::string script = "INFILE anes96_mtv.tvx\nPCADIM 2\nUSERAW\n";
    for (const Plot& p : kPlots) {
      for (const char* ext : {"svg", "pdf", "png"}) {
        std::string cmd = p.command + " " + p.base + "." + ext;
        if (p.base == "scr10") cmd += " 10";  // coloured by item 10
        script += cmd + "\n";
      }
    }
    script += "HTML report.html\nOUTFMT CSV\n";
    const auto dcmds = [&](const std::string& ext) {
      script += "DCOV cov." + ext + "\nDSCA sca." + ext + "\nDITM itm." + ext + "\nDCAT cat." + ext +
                "\nDEIV eiv." + ext + "\nDSCR scr." + ext + "\n";
    };
    dcmds("csv");
    script += "OUTFMT (10F12.5)\n";
    dcmds("txt");
    std::ofstream(dir / "report.cmd") << script;
    const Shell r = shell("cd " + dir.string() + " && " + SCALEREP_PATH + " < report.cmd > listing.txt");
    ASSERT_EQ(r.status, 0) << r.out;
  }
  static void TearDownTestSuite() { fs::remove_all(dir); }

  static fs::path dir;
};

fs::path Anes::dir;

TEST_F(Anes, TheRunLogHoldsNoError) {
  const std::string log = read_file(dir / "fort.7");
  EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
}

TEST_F(Anes, SvgFilesParseAndHoldEveryPoint) {
  if (!have("python3 -c 'import xml.etree.ElementTree'")) TOOL_MISSING("NOTE: no python3: SVG files not parsed");
  const std::string checker = std::string(TEST_SOURCE_DIR) + "/graphics/check_svg.py";
  for (const Plot& p : kPlots) {
    const Shell s = shell("python3 " + checker + " " + (dir / (p.base + ".svg")).string());
    EXPECT_EQ(s.status, 0) << p.base << ": " << s.out;
    EXPECT_EQ(s.out, "marks=" + std::to_string(p.marks) + " arrows=" + std::to_string(p.arrows) + "\n") << p.base;
  }
}

TEST_F(Anes, SvgFilesRenderWithRsvg) {
  if (!have("rsvg-convert --version")) TOOL_MISSING("NOTE: rsvg-convert (librsvg2-bin) not installed");
  for (const Plot& p : kPlots) {
    const fs::path out = dir / (p.base + "-rsvg.png");
    const Shell s = shell("rsvg-convert " + (dir / (p.base + ".svg")).string() + " -o " + out.string());
    EXPECT_EQ(s.status, 0) << p.base << ": " << s.out;
    EXPECT_EQ(read_file(out).rfind("\x89PNG", 0), 0u) << p.base;
  }
}

TEST_F(Anes, PngFilesDecode) {
  for (const Plot& p : kPlots) {
    cairo_surface_t* s = cairo_image_surface_create_from_png((dir / (p.base + ".png")).c_str());
    EXPECT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS) << p.base;
    EXPECT_EQ(cairo_image_surface_get_width(s), 800) << p.base;
    EXPECT_EQ(cairo_image_surface_get_height(s), 640) << p.base;
    cairo_surface_destroy(s);
  }
}

TEST_F(Anes, PdfFilesHaveOnePage) {
  const std::regex page(R"(/Type\s*/Page[^s])");
  for (const Plot& p : kPlots) {
    const std::string pdf = read_file(dir / (p.base + ".pdf"));
    EXPECT_EQ(pdf.rfind("%PDF-", 0), 0u) << p.base;
    EXPECT_NE(pdf.find("%%EOF"), std::string::npos) << p.base;
    EXPECT_EQ(std::distance(std::sregex_iterator(pdf.begin(), pdf.end(), page), std::sregex_iterator()), 1)
        << p.base;
  }
}

TEST_F(Anes, CsvFilesLoadToTheLayoutValues) {
  std::string python;
  for (const char* py : {"python3", "/usr/bin/python3"}) {
    if (have(std::string(py) + " -c 'import csv, numpy'")) {
      python = py;
      break;
    }
  }
  if (python.empty()) TOOL_MISSING("NOTE: no python3 with numpy (python3-numpy): CSV files not loaded");
  const std::string checker = std::string(TEST_SOURCE_DIR) + "/graphics/check_csv.py";
  const std::vector<std::pair<std::string, int>> rows = {{"cov", 10}, {"sca", 69}, {"itm", 10},
                                                         {"cat", 69}, {"eiv", 2},  {"scr", 944}};
  for (const auto& [kind, n] : rows) {
    const Shell s = shell(python + " " + checker + " " + kind + " " + (dir / (kind + ".csv")).string() + " " +
                          (dir / (kind + ".txt")).string());
    EXPECT_EQ(s.status, 0) << kind << ": " << s.out;
    EXPECT_EQ(s.out, "rows=" + std::to_string(n) + "\n") << kind;
  }
}

std::string chromium() {
  for (const char* c : {"chromium", "chromium-browser"}) {
    if (have(std::string("command -v ") + c)) return c;
  }
  return {};
}

TEST_F(Anes, HtmlReportRendersInAHeadlessBrowser) {
  const std::string browser = chromium();
  if (browser.empty()) TOOL_MISSING("NOTE: no Chromium installed (Debian package chromium): HTML not rendered");
  const std::string flags = " --headless --no-sandbox --disable-gpu --hide-scrollbars --user-data-dir=" +
                            (dir / "profile").string() + " ";
  const std::string url = "file://" + (dir / "report.html").string();

  // The page as the browser parsed it: every section and every plot.
  const Shell dom = shell("timeout 120 " + browser + flags + "--dump-dom " + url + " 2>/dev/null");
  ASSERT_EQ(dom.status, 0) << dom.out;
  for (const char* id : {"summary", "items", "eigenvalues", "item-scores", "categories", "plots"}) {
    EXPECT_NE(dom.out.find(std::string("<section id=\"") + id + "\">"), std::string::npos) << id;
  }
  // Scree, categories, items, samples, biplot, and the eight categorical items.
  const std::regex svg("<svg[ >]");
  EXPECT_EQ(std::distance(std::sregex_iterator(dom.out.begin(), dom.out.end(), svg), std::sregex_iterator()), 13);
  EXPECT_NE(dom.out.find("ANES 1996: POLITICAL ATTITUDES OF 944 RESPONDENTS"), std::string::npos);

  // Rendered at a phone's and a desktop's width.
  for (const char* size : {"390,844", "1280,1024"}) {
    const fs::path shot = dir / (std::string("shot-") + size[0] + ".png");
    const Shell s = shell("timeout 120 " + browser + flags + "--enable-logging=stderr --v=0 --screenshot=" +
                          shot.string() + " --window-size=" + size + " " + url);
    EXPECT_EQ(s.status, 0) << s.out;
    // The page logs nothing on the browser's console (no script errors).
    EXPECT_EQ(s.out.find("CONSOLE"), std::string::npos) << s.out;
    EXPECT_NE(s.out.find("bytes written to file"), std::string::npos) << s.out;
    cairo_surface_t* img = cairo_image_surface_create_from_png(shot.c_str());
    EXPECT_EQ(cairo_surface_status(img), CAIRO_STATUS_SUCCESS) << size;
    cairo_surface_destroy(img);
  }
}

TEST_F(Anes, HtmlReportIsValidHtml5) {
  if (!have("tidy -v")) TOOL_MISSING("NOTE: no HTML checker (Debian package tidy): HTML not validated");
  // tidy exits 0 when it finds neither errors nor warnings.
  const Shell s = shell("tidy -e -q " + (dir / "report.html").string());
  EXPECT_EQ(s.status, 0) << s.out;
  EXPECT_EQ(s.out, "");
}

TEST_F(Anes, HtmlReportNeedsNoNetwork) {
  const std::string html = read_file(dir / "report.html");
  EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u);
  // Nothing is fetched: no scripts, style sheets, images or fonts from
  // elsewhere (the SVG namespace names are names, not addresses).
  for (const char* bad : {"<script", "<link", "@import", "src=", "url(http", "href=\"http"}) {
    EXPECT_EQ(html.find(bad), std::string::npos) << bad;
  }
}


TEST_F(Anes, CategoryLabelsNeverOverprint) {
  // The 69 categories from DCAT's CSV file (no,item,name,value,label,dim1,
  // dim2), labelled as GCAT labels them.
  std::istringstream csv(read_file(dir / "cat.csv"));
  std::string line;
  std::getline(csv, line);
  std::vector<graphics::CategoryPoint> cats;
  while (std::getline(csv, line)) {
    std::vector<std::string> f;
    std::stringstream row(line);
    for (std::string field; std::getline(row, field, ',');) f.push_back(field);
    ASSERT_EQ(f.size(), 7u) << line;
    cats.push_back({std::stoi(f[1]), std::stod(f[3]), f[2] + ": " + (f[4].empty() ? f[3] : f[4]), std::stod(f[5]),
                    std::stod(f[6])});
  }
  ASSERT_EQ(cats.size(), 69u);
  const size_t left = label_geometry::expect_no_overprint(graphics::category_figure({1, 2, 1.0, 1.0}, cats, {}));
  EXPECT_GT(left, 0u);  // the categories crowd near the origin
}

TEST_F(Anes, ThePageCountsAndNamesTheLabelsLeftOut) {
  const std::string html = read_file(dir / "report.html");
  const std::regex caption(
      "<figcaption>Category quantifications, dimensions 1 and 2; ([0-9]+) labels? left out \\(see the tables "
      "above\\): ([^<]*)</figcaption>");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(html, m, caption));
  const std::string names = m[2];
  EXPECT_EQ(std::stoul(m[1]), static_cast<size_t>(std::count(names.begin(), names.end(), ';')) + 1) << names;
}

}  // namespace

// The drawing library loaded at the first picture: the loader's table and
// its reasons, a scalerep program that is not linked with cairo and loads
// it only for a picture, and a run on a machine where cairo cannot be
// loaded, in which every other command does its work as before.
#include "graphics/cairo_library.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/figure.h"
#include "tests/e2e/report_scratch.h"
#include "tests/e2e/result_fixture.h"

namespace fs = std::filesystem;

namespace {

const std::string kInstall = "; install the cairo library, Debian package libcairo2";

// Whether every function of the table is set (all) or none is.
bool every_entry(const graphics::CairoLibrary& lib, bool set) {
  bool ok = true;
#define TAVEX_CAIRO_CHECK(name) ok = ok && ((lib.name != nullptr) == set);
  TAVEX_CAIRO_FUNCTIONS(TAVEX_CAIRO_CHECK)
#undef TAVEX_CAIRO_CHECK
  return ok;
}

TEST(CairoLibrary, TheLoaderGivesTheWholeTableOrSaysWhatIsMissing) {
  struct Case {
    const char* file;
    bool ok;
    std::string reason;  // a regular expression for the whole reason
  };
  const std::vector<Case> cases = {
      {"libcairo.so.2", true, ""},
      {"libtavex-no-such-cairo.so.2", false,
       "the drawing library libtavex-no-such-cairo\\.so\\.2 cannot be loaded: "
       "libtavex-no-such-cairo\\.so\\.2: cannot open shared object file: No such file or directory" +
           std::regex_replace(kInstall, std::regex("[.]"), "\\.")},
      // A library that loads but is no cairo: the first function of the
      // table is missing, and the table is left empty.
      {"libm.so.6", false,
       "the drawing library libm\\.so\\.6 has no function cairo_arc" +
           std::regex_replace(kInstall, std::regex("[.]"), "\\.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    graphics::CairoLibrary lib;
    std::string reason;
    EXPECT_EQ(graphics::load_cairo(c.file, lib, reason), c.ok);
    EXPECT_TRUE(every_entry(lib, c.ok));
    if (c.ok) {
      EXPECT_TRUE(reason.empty()) << reason;
      EXPECT_NE(lib.fc_fini, nullptr);  // Debian's cairo draws its text through fontconfig
    } else {
      EXPECT_TRUE(std::regex_match(reason, std::regex(c.reason))) << reason;
    }
  }
}

TEST(CairoLibrary, TheLoadedTableDrawsAndThePicturesUseIt) {
  std::string reason;
  const graphics::CairoLibrary* lib = graphics::cairo_library(reason);
  ASSERT_NE(lib, nullptr) << reason;
  EXPECT_TRUE(every_entry(*lib, true));
  EXPECT_EQ(graphics::cairo_library(reason), lib);  // loaded once
  EXPECT_TRUE(graphics::drawing_ready(reason));
  cairo_surface_t* s = lib->image_surface_create(CAIRO_FORMAT_ARGB32, 8, 4);
  EXPECT_EQ(lib->surface_status(s), CAIRO_STATUS_SUCCESS);
  EXPECT_STREQ(lib->status_to_string(CAIRO_STATUS_NO_MEMORY), "out of memory");
  lib->surface_destroy(s);
}

// ------------------------------------------------------------ the program

struct Shell {
  int status;
  std::string out;
};

// Runs a shell line; its standard error is the text given back.
Shell shell(const std::string& cmd) {
  Shell r{-1, {}};
  FILE* p = popen(("(" + cmd + ") 2>&1").c_str(), "r");
  if (p == nullptr) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The libraries a dynamic program is linked with: none of cairo's chain.
TEST(CairoLibrary, ScalerepIsNotLinkedWithCairoOrItsChain) {
  const Shell r = shell(std::string("LD_TRACE_LOADED_OBJECTS=1 ") + SCALEREP_PATH);
  ASSERT_EQ(r.status, 0) << r.out;
  ASSERT_NE(r.out.find("libc.so"), std::string::npos) << r.out;  // the listing is there
  for (const char* lib : {"libcairo", "libfontconfig", "libfreetype", "libpixman", "libpng", "libX11", "libxcb"}) {
    EXPECT_EQ(r.out.find(lib), std::string::npos) << lib << "\n" << r.out;
  }
}

class NoCairo : public fixture::ReportScratch {
 protected:
  NoCairo() : ReportScratch("nocairo") {}
  void SetUp() override {
    ReportScratch::SetUp();
    write_bytes("res.dat", fixture::image(fixture::basic()));
  }

  // Runs `program` (scalerep, or a shell line that runs it) in `sub`, made
  // here, on the script; the listing goes to listing.txt.
  Shell run(const std::string& sub, const std::string& script, const std::string& program = SCALEREP_PATH) {
    fs::create_directory(dir / sub);
    fs::copy_file(dir / "res.dat", dir / sub / "res.dat");
    std::ofstream(dir / sub / "s.cmd") << script;
    return shell("cd " + (dir / sub).string() + " && " + program + " < s.cmd > listing.txt");
  }

};

// A run without pictures never loads cairo; the first picture does.
TEST_F(NoCairo, CairoIsLoadedOnlyByAPicture) {
  const std::string debug = std::string("LD_DEBUG=files ") + SCALEREP_PATH;
  const Shell without = run("plain", "INFILE res.dat\nPCADIM 2\nLEIV\nLITM\nLCAT\nDITM itm.txt\n", debug);
  EXPECT_EQ(without.status, 0) << without.out;
  EXPECT_NE(without.out.find("libc.so.6"), std::string::npos) << "no loader trace:\n" << without.out;
  EXPECT_EQ(without.out.find("libcairo"), std::string::npos) << without.out;
  const Shell with = run("picture", "INFILE res.dat\nPCADIM 2\nLEIV\nGEIV e.svg\n", debug);
  EXPECT_EQ(with.status, 0) << with.out;
  EXPECT_NE(with.out.find("libcairo.so.2"), std::string::npos) << with.out;
  EXPECT_NE(read_file(dir / "picture" / "e.svg").find("<svg"), std::string::npos);
}

// The library file made unreadable in a mount namespace of this process's
// own: the picture commands fail with the reason, the rest runs as with it.
TEST_F(NoCairo, PicturesFailWithTheReasonAndEverythingElseRuns) {
  graphics::CairoLibrary lib;
  std::string reason;
  ASSERT_TRUE(graphics::load_cairo(graphics::kCairoFile, lib, reason)) << reason;
  Dl_info info{};
  ASSERT_NE(dladdr(reinterpret_cast<void*>(lib.create), &info), 0);
  const std::string file = info.dli_fname;
  if (shell("unshare -rm true").status != 0) {
    GTEST_SKIP() << "unshare -rm (a user and mount namespace) is not available here; the run without cairo is not tried";
  }

  const std::string script =
      "INFILE res.dat\nPCADIM 2\nLEIV\nGEIV e.svg\nLITM\nGCAT 1 2 c.png\nHTML r.html\nDITM itm.txt\nGITM 1 2\n";
  const Shell with = run("with", script);
  const Shell without =
      run("without", script, "unshare -rm sh -c 'mount --bind /dev/null " + file + " && exec " + SCALEREP_PATH + "'");
  // With cairo: every file, and only the open failure of the nameless GITM.
  EXPECT_EQ(with.status, 1) << with.out;
  EXPECT_NE(with.out.find("command line 9 \"GITM 1 2\" failed"), std::string::npos) << with.out;
  for (const char* f : {"e.svg", "c.png", "r.html", "itm.txt"}) EXPECT_TRUE(fs::exists(dir / "with" / f)) << f;

  // Without: the first picture is the first failing line and the run goes
  // on to the nameless GITM as before; no picture file.
  EXPECT_EQ(without.status, 1) << without.out;
  EXPECT_EQ(without.out,
            "scalerep: command line 4 \"GEIV e.svg\" failed; the run was aborted at line 9; the run log fort.7 "
            "tells what went wrong\n");
  for (const char* f : {"e.svg", "c.png", "r.html"}) EXPECT_FALSE(fs::exists(dir / "without" / f)) << f;
  EXPECT_EQ(read_file(dir / "without" / "itm.txt"), read_file(dir / "with" / "itm.txt"));
  EXPECT_EQ(read_file(dir / "without" / "listing.txt"), read_file(dir / "with" / "listing.txt"));

  // The log: each picture command's echo followed by its reason; the rest
  // as with cairo.
  const std::string why = "(the drawing library libcairo.so.2 cannot be loaded: " + file + ": file too short" +
                          kInstall + ")";
  const std::vector<std::pair<std::string, std::string>> pictures = {
      {"GEIV e.svg", "e.svg"}, {"GCAT 1 2 c.png", "c.png"}, {"HTML r.html", "r.html"}};
  std::istringstream with_log(read_file(dir / "with" / "fort.7"));
  std::vector<std::string> want;
  for (std::string l; std::getline(with_log, l);) {
    want.push_back(l);
    for (const auto& [command, name] : pictures) {
      std::string echo = " " + command;
      echo.resize(81, ' ');
      if (l == echo) want.push_back(" ERROR: CANNOT DRAW " + name + " " + why);
    }
  }
  // Banner, ruler, 9 echoes, the open failure, the abort, ruler; 3 reasons.
  ASSERT_EQ(want.size(), 17u);
  std::istringstream without_log(read_file(dir / "without" / "fort.7"));
  std::vector<std::string> got;
  for (std::string l; std::getline(without_log, l);) got.push_back(l);
  EXPECT_EQ(got, want);
}

}  // namespace

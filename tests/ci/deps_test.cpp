// What a fresh machine meets: the packages .ci/deps chooses for each make
// target (the demo asks for nothing of the test suite, the tests for every
// tool they check with), and a plain configure without the packages of the
// tests, the benchmarks and the pictures, which still makes both programs
// and says what to install for the parts it leaves out.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/shell_fixture.h"

namespace fs = std::filesystem;

namespace {

using shell_test::Shell;
using shell_test::shell;

const std::string kDeps = std::string(PROJECT_SOURCE_DIR) + "/.ci/deps";

// The packages a dry run would install on a machine that has only
// `installed`: the words after "install -y " of its line (the same whether
// it would run apt-get as root, through sudo, or tells the user to), or
// "nothing" when it has nothing to install.
std::string would_install(const std::string& installed, const std::string& targets) {
  const Shell s = shell("TAVEX_DEPS_INSTALLED='" + installed + "' " + kDeps + " --dry-run " + targets);
  if (s.out.find("nothing to install") != std::string::npos) return s.status == 0 ? "nothing" : s.out;
  const size_t at = s.out.rfind("install -y ");
  if (at == std::string::npos) return "no install line: " + s.out;
  std::string pkgs = s.out.substr(at + 11);
  while (!pkgs.empty() && pkgs.back() == '\n') pkgs.pop_back();
  return pkgs;
}

// What a machine of the project's kind has when new.
const std::string kFresh = "g++ cmake make gfortran clang";
const std::string kPictures = "pkg-config libcairo2-dev fonts-dejavu-core";
const std::string kTests = "libgtest-dev libgmock-dev chromium librsvg2-bin python3 python3-numpy tidy";
const std::string kStat = "libreadstat-dev";
// The Python package's, beyond python3-numpy of the tests.
const std::string kPython = "pybind11-dev python3-dev python3-venv python3-setuptools python3-wheel python3-pandas "
                            "python3-dask python3-distributed";

TEST(Deps, EachTargetGetsWhatItNeedsAndNothingElse) {
  struct Case {
    std::string installed, targets, expected;
  };
  const std::vector<Case> cases = {
      // The demo needs the pictures and the statistics-package files,
      // nothing of the tests or benchmarks.
      {kFresh, "demo", kPictures + " " + kStat},
      {kFresh, "build", "nothing"},
      {"", "build", "g++ cmake make"},
      // The tests need every checking tool, so none of them is skipped.
      {kFresh, "test", kPictures + " " + kTests + " libbenchmark-dev " + kStat + " " + kPython},
      {kFresh, "sanitize", kPictures + " " + kTests + " " + kStat},
      {kFresh, "bench", kPictures + " libbenchmark-dev " + kStat},
      {"g++ cmake make", "compare", kPictures + " libbenchmark-dev gfortran liblapack-dev readstat " + kStat},
      // Several targets: one install, each package once.
      {kFresh, "demo test sanitize", kPictures + " " + kStat + " " + kTests + " libbenchmark-dev " + kPython},
      // Only what is missing.
      {kFresh + " libcairo2-dev chromium tidy libreadstat-dev", "test",
       "pkg-config fonts-dejavu-core libgtest-dev libgmock-dev librsvg2-bin python3 python3-numpy libbenchmark-dev " +
           kPython},
      {kFresh + " " + kPictures + " " + kTests + " libbenchmark-dev " + kStat + " " + kPython, "test demo", "nothing"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(would_install(c.installed, c.targets), c.expected) << c.targets << " on: " << c.installed;
  }
}

TEST(Deps, AWordThatIsNoTargetIsRefused) {
  const Shell s = shell(kDeps + " --dry-run demo tests");
  EXPECT_EQ(s.status, 2);
  EXPECT_EQ(s.out,
            "deps: unknown target tests; the targets are build demo test sanitize bench compare fuzz fuzz-smoke\n");
}

// A configure in a fresh folder with the packages of the tests, the
// benchmarks and the pictures hidden from CMake.
class FreshConfigure : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tavex-configure-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }

  Shell configure(const std::string& options) {
    return shell("cmake -S " + std::string(PROJECT_SOURCE_DIR) + " -B " + dir_.string() + " " + options);
  }

  fs::path dir_;
};

// What a fresh machine lacks, hidden from CMake.
const std::string kHidden =
    "-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON "
    "-DCMAKE_DISABLE_FIND_PACKAGE_PkgConfig=ON -DCMAKE_DISABLE_FIND_PACKAGE_ReadStat=ON";

TEST_F(FreshConfigure, MakesBothProgramsAndSaysWhatIsLeftOut) {
  const Shell s = configure(kHidden);
  ASSERT_EQ(s.status, 0) << s.out;
  for (const char* note : {
           "The pictures (drawn through cairo's headers): left out, since the Debian packages pkg-config "
           "libcairo2-dev are missing",
           "The test suite: left out, since the Debian packages libgtest-dev libgmock-dev are missing",
           "The benchmarks: left out, since the Debian packages libbenchmark-dev are missing",
           "SPSS, Stata and SAS files (read through ReadStat): left out, since the Debian packages libreadstat-dev "
           "are missing",
       }) {
    EXPECT_NE(s.out.find(note), std::string::npos) << note << "\n" << s.out;
  }
  const Shell targets = shell("cmake --build " + dir_.string() + " --target help");
  ASSERT_EQ(targets.status, 0) << targets.out;
  for (const char* t : {"scalerep", "tavex3", "tavex_graphics"}) {
    EXPECT_NE(targets.out.find(std::string("... ") + t + "\n"), std::string::npos) << t << "\n" << targets.out;
  }
  for (const char* t : {"store_tests", "bench_layout"}) {
    EXPECT_EQ(targets.out.find(std::string("... ") + t + "\n"), std::string::npos) << t;
  }
  // A test run there fails and says why, instead of passing on no tests.
  const Shell ctest = shell("cd " + dir_.string() + " && ctest --output-on-failure");
  EXPECT_NE(ctest.status, 0);
  EXPECT_NE(ctest.out.find("The test suite is not built in this folder (TAVEX_TESTS=AUTO): make test installs what "
                           "it needs, builds it and runs it."),
            std::string::npos)
      << ctest.out;
}

TEST_F(FreshConfigure, APartAskedForStopsTheConfigureAndNamesItsPackages) {
  struct Case {
    std::string options, message;
  };
  const std::vector<Case> cases = {
      {kHidden + " -DTAVEX_TESTS=ON -DTAVEX_CAIRO=AUTO -DTAVEX_BENCH=AUTO",
       "The test suite: the Debian packages libgtest-dev libgmock-dev are missing; install them (sudo apt-get "
       "install -y libgtest-dev libgmock-dev), then configure again, or leave the part out with -DTAVEX_TESTS=OFF."},
      {kHidden + " -DTAVEX_TESTS=AUTO -DTAVEX_CAIRO=AUTO -DTAVEX_BENCH=ON",
       "The benchmarks: the Debian packages libbenchmark-dev are missing; install them (sudo apt-get install -y "
       "libbenchmark-dev), then configure again, or leave the part out with -DTAVEX_BENCH=OFF."},
      {kHidden + " -DTAVEX_TESTS=AUTO -DTAVEX_CAIRO=ON -DTAVEX_BENCH=AUTO", "The pictures (drawn through cairo's headers): the Debian packages pkg-config libcairo2-dev "
                           "are missing; install them (sudo apt-get install -y pkg-config libcairo2-dev), then "
                           "configure again, or leave the part out with -DTAVEX_CAIRO=OFF."},
      // With GoogleTest at hand (this suite was built with it).
      {"-DTAVEX_TESTS=ON -DTAVEX_CAIRO=OFF -DTAVEX_BENCH=OFF",
       "The test suite draws pictures: it cannot be built with TAVEX_CAIRO=OFF."},
      {"-DTAVEX_TESTS=maybe -DTAVEX_CAIRO=AUTO -DTAVEX_BENCH=AUTO", "TAVEX_TESTS is \"maybe\"; it takes ON, OFF or AUTO."},
  };
  for (const Case& c : cases) {
    fs::remove_all(dir_);
    const Shell s = configure(c.options);
    EXPECT_NE(s.status, 0) << c.options;
    // CMake folds long messages; the words are compared with the folds undone.
    std::string flat;
    for (char ch : s.out) {
      if (ch == '\n') ch = ' ';
      if (ch == ' ' && !flat.empty() && flat.back() == ' ') continue;
      flat.push_back(ch);
    }
    EXPECT_NE(flat.find(c.message), std::string::npos) << c.options << "\n" << s.out;
  }
}

}  // namespace

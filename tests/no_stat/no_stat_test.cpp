// The statistics-package files of a build without ReadStat's headers
// (readers/no_stat.cpp): such a file is still known by its name, and every
// reading or writing of one is refused with the package to install and the
// advice to build again.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "readers/csv.h"
#include "readers/stat.h"

namespace {

TEST(NoStat, EveryFileIsRefusedNamingThePackage) {
  EXPECT_FALSE(readers::stat_files_supported());
  EXPECT_EQ(readers::stat_kind_of_name("survey.SAV"), readers::StatKind::Sav);
  EXPECT_EQ(readers::stat_kind_of_name("dir.sav/data.csv"), std::nullopt);
  const std::pair<const char*, std::function<void()>> cases[] = {
      {"meta", [] { readers::read_stat_meta("survey.sav", readers::StatKind::Sav); }},
      {"values",
       [] {
         std::vector<std::vector<readers::TagCode>> tags;
         readers::stat_as_csv("survey.dta", {}, {}, tags);
       }},
      {"scores", [] { readers::write_stat_scores("scores.sav", readers::StatKind::Sav, "", {}, {}); }},
  };
  for (const auto& [what, run] : cases) {
    try {
      run();
      ADD_FAILURE() << what << " did not refuse";
    } catch (const readers::CsvError& e) {
      const std::string m = e.what();
      EXPECT_NE(m.find("INSTALL THE DEBIAN PACKAGE libreadstat-dev"), std::string::npos) << what << ": " << m;
      EXPECT_NE(m.find("THEN BUILD AGAIN"), std::string::npos) << what << ": " << m;
    }
  }
}

}  // namespace

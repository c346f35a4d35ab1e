// Statistics-package files in a build without ReadStat's headers: the kinds
// are still known by their names, so that such a file is refused with a
// message naming the package to install rather than read as text.
#include "readers/csv.h"
#include "readers/stat.h"

namespace readers {

namespace {

[[noreturn]] void not_built(const std::string& path) {
  throw CsvError("DATA FILE " + path +
                 " IS A FILE OF A STATISTICS PACKAGE, AND THIS BUILD READS NONE: INSTALL THE DEBIAN PACKAGE "
                 "libreadstat-dev (sudo apt-get install -y libreadstat-dev), THEN BUILD AGAIN; OR SAVE THE DATA AS CSV");
}

}  // namespace

bool stat_files_supported() { return false; }

StatMeta read_stat_meta(const std::string& path, StatKind) { not_built(path); }

void read_stat_catalog(const std::string& path, StatMeta&) { not_built(path); }

std::string stat_as_csv(const std::string& path, const StatMeta&, std::span<const int32_t>,
                        std::vector<std::vector<TagCode>>&, int64_t) {
  not_built(path);
}

void write_stat_scores(const std::string& path, StatKind, const std::string&, const std::vector<std::string>&,
                       const std::vector<ScoreColumn>&) {
  throw CsvError("CANNOT WRITE " + path +
                 ": THIS BUILD WRITES NO STATISTICS-PACKAGE FILES: INSTALL THE DEBIAN PACKAGE libreadstat-dev "
                 "(sudo apt-get install -y libreadstat-dev), THEN BUILD AGAIN; OR NAME THE FILE .csv");
}

}  // namespace readers

// CSV files of the D-commands after OUTFMT CSV: RFC 4180 (comma separated,
// CRLF line ends, fields with commas, quotes or line breaks quoted with
// doubled quotes), a header row naming the columns, and every value as the
// shortest decimal text that reads back to the same 32-bit real.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "driver/commands.h"
#include "readers/stat.h"

namespace driver {

// One field, quoted when it holds a comma, a quote, CR or LF.
std::string csv_field(std::string_view text);
// A 32-bit real as the shortest text that reads back to it.
std::string csv_number(float v);

// The files of DCOV (the whole symmetric matrix of the variables), DSCA,
// DITM, DCAT, DEIV and DSCR, written on the output unit.
void csv_dcov(RunState& st, const store::RealView& v);
void csv_dsca(RunState& st, const store::IntView& itm, const store::RealView& val, const store::RealView& s,
              const store::IntView& order);
void csv_ditm(RunState& st, const store::RealView& w);
void csv_dcat(RunState& st, const CategoryConfiguration& c);
void csv_deiv(RunState& st, const store::RealView& ev);
void csv_dscr(RunState& st, const store::RealView& sc);
// Sample scores of n samples (n by dim, leading dimension n), the ID of
// each first when `ids` holds n of them, else its number.
void csv_scores(int32_t n, int32_t dim, const store::RealView& sc, const std::vector<std::string>& ids,
                const std::string& id_name);
// Rows of texts, each field quoted where it must be, on the output unit.
void csv_table(const std::vector<std::vector<std::string>>& rows);

// DSCR into an SPSS (.sav) or Stata (.dta) file, the one open on the output
// unit: the ID column first (else the sample number), then one variable per
// dimension, labelled. A file that cannot be written is told on the run log
// and the command fails.
void stat_dscr(RunState& st, const store::RealView& sc, readers::StatKind kind);
// The same for n samples with their own IDs; `command` opens the log line
// of a file that cannot be written.
void stat_scores(RunState& st, int32_t n, const store::RealView& sc, readers::StatKind kind,
                 const std::vector<std::string>& ids, const std::string& id_name, std::string_view command);

}  // namespace driver

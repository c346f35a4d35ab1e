// The bootstrap intervals beside the estimates: eigenvalues, loadings and
// category quantifications, each with its standard error and the 2.5% and
// 97.5% points of its bootstrap distribution. A figure that no resample
// produced is saved as NaN and shown as "n/a", never as a number.
#include <cmath>
#include <cstdint>
#include <string>

#include "writers/writers.h"

namespace writers {

namespace {

// One statistic in an 11-character column: F11.5, or "n/a" right-aligned
// where the value is no number.
std::string stat_field(float v) {
  static const layout::Format kField("(F11.5)");
  if (std::isnan(v)) return "        n/a";
  return layout::format_to_string(kField, {layout::R(v)});
}

}  // namespace

// Precondition: e, ese, elo, ehi hold nvar values; x, xse, xlo, xhi nvar x nr
// (leading dimension nvar), already in the orientation of the components
// shown (`oriented` false when no components are computed yet); itm, val,
// s, sse, slo, shi ncat; rev holds a reversal flag for each item number of itm.
void dslboot(int32_t unit, int32_t b, int32_t failed, int32_t seed, bool oriented, int32_t nvar, int32_t nr,
             int32_t ncat, RealView e, RealView ese, RealView elo, RealView ehi, RealView x, RealView xse,
             RealView xlo, RealView xhi, IntView itm, RealView val, RealView s, RealView sse, RealView slo,
             RealView shi, RealView rev) {
  static const layout::Format kTitle("(1H ,'BOOTSTRAP:',I7,' RESAMPLES (',I6,' FAILED), SEED',I11)");
  static const layout::Format kBasis("(1H ,'THE FIGURES REST ON',I7,' SUCCESSFUL RESAMPLES')");
  static const layout::Format kFew(
      "(1H ,'NOTE: UNDER 100 RESAMPLES THE INTERVALS ARE ROUGH; GIVE BOOTSTRAP 1000 OR MORE')");
  static const layout::Format kUnturned(
      "(1H ,'NOTE: LOADINGS IN THE SIGNS OF THE ANALYSIS; AFTER PCADIM THEY TAKE ITS SIGNS')");
  static const layout::Format kNote("(1H ,'95% PERCENTILE INTERVALS: LOWER AND UPPER ARE THE 2.5% AND 97.5% POINTS')");
  static const layout::Format kEHead("(1H ,'EIGENVALUE   ESTIMATE   STD.ERR.      LOWER      UPPER')");
  static const layout::Format kE("(1H ,I10,F11.5,3A11)");
  static const layout::Format kXHead("(1H ,'VARIABLE DIM   ESTIMATE   STD.ERR.      LOWER      UPPER')");
  static const layout::Format kX("(1H ,I8,I4,F11.5,3A11)");
  static const layout::Format kSHead("(1H ,'CATEGORY ITEM     VALUE   ESTIMATE   STD.ERR.      LOWER      UPPER')");
  static const layout::Format kS("(1H ,I8,I5,F10.4,F11.5,3A11)");
  const auto separator = [unit] { layout::write_list(unit, {layout::A(" ")}); };

  separator();
  layout::write(unit, kTitle, {layout::I(b), layout::I(failed), layout::I(seed)});
  const int32_t done = b - failed;
  layout::write(unit, kBasis, {layout::I(done)});
  if (done < 100) layout::write(unit, kFew, {});
  if (!oriented && nr >= 1) layout::write(unit, kUnturned, {});
  layout::write(unit, kNote, {});
  separator();
  layout::write(unit, kEHead, {});
  for (int32_t k = 1; k <= nvar; ++k) {
    const std::string se = stat_field(ese.get(k)), lo = stat_field(elo.get(k)), hi = stat_field(ehi.get(k));
    layout::write(unit, kE, {layout::I(k), layout::R(e.get(k)), layout::A(se), layout::A(lo), layout::A(hi)});
  }
  separator();
  layout::write(unit, kXHead, {});
  for (int32_t v = 1; v <= nvar; ++v)
    for (int32_t d = 1; d <= nr; ++d) {
      const std::string se = stat_field(xse.at(v, d, nvar)), lo = stat_field(xlo.at(v, d, nvar)),
                        hi = stat_field(xhi.at(v, d, nvar));
      layout::write(unit, kX, {layout::I(v), layout::I(d), layout::R(x.at(v, d, nvar)), layout::A(se), layout::A(lo),
                               layout::A(hi)});
    }
  separator();
  layout::write(unit, kSHead, {});
  for (int32_t c = 1; c <= ncat; ++c) {
    // After RVITEM the estimate is reversed: so is its interval.
    const bool reversed = rev.get(itm.get(c)) < 0;
    const float lo = reversed ? -shi.get(c) : slo.get(c);
    const float hi = reversed ? -slo.get(c) : shi.get(c);
    const std::string fse = stat_field(sse.get(c)), flo = stat_field(lo), fhi = stat_field(hi);
    layout::write(unit, kS, {layout::I(c), layout::I(itm.get(c)), layout::R(val.get(c)), layout::R(s.get(c)),
                             layout::A(fse), layout::A(flo), layout::A(fhi)});
  }
}

}  // namespace writers

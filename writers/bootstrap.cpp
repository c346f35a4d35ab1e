// The bootstrap intervals beside the estimates: eigenvalues, loadings and
// category quantifications, each with its standard error and the 2.5% and
// 97.5% points of its bootstrap distribution.
#include <cstdint>

#include "writers/writers.h"

namespace writers {

// Precondition: e, ese, elo, ehi hold nvar values; x, xse, xlo, xhi nvar x nr
// (leading dimension nvar); itm, val, s, sse, slo, shi ncat; rev holds a
// reversal flag for each item number of itm.
void dslboot(int32_t unit, int32_t b, int32_t failed, int32_t seed, int32_t nvar, int32_t nr, int32_t ncat,
             RealView e, RealView ese, RealView elo, RealView ehi, RealView x, RealView xse, RealView xlo,
             RealView xhi, IntView itm, RealView val, RealView s, RealView sse, RealView slo, RealView shi,
             RealView rev) {
  static const layout::Format kTitle("(1H ,'BOOTSTRAP:',I7,' RESAMPLES (',I6,' FAILED), SEED',I11)");
  static const layout::Format kNote("(1H ,'95% PERCENTILE INTERVALS: LOWER AND UPPER ARE THE 2.5% AND 97.5% POINTS')");
  static const layout::Format kEHead("(1H ,'EIGENVALUE   ESTIMATE   STD.ERR.      LOWER      UPPER')");
  static const layout::Format kE("(1H ,I10,4F11.5)");
  static const layout::Format kXHead("(1H ,'VARIABLE DIM   ESTIMATE   STD.ERR.      LOWER      UPPER')");
  static const layout::Format kX("(1H ,I8,I4,4F11.5)");
  static const layout::Format kSHead("(1H ,'CATEGORY ITEM     VALUE   ESTIMATE   STD.ERR.      LOWER      UPPER')");
  static const layout::Format kS("(1H ,I8,I5,F10.4,4F11.5)");
  const auto separator = [unit] { layout::write_list(unit, {layout::A(" ")}); };

  separator();
  layout::write(unit, kTitle, {layout::I(b), layout::I(failed), layout::I(seed)});
  layout::write(unit, kNote, {});
  separator();
  layout::write(unit, kEHead, {});
  for (int32_t k = 1; k <= nvar; ++k)
    layout::write(unit, kE, {layout::I(k), layout::R(e.get(k)), layout::R(ese.get(k)), layout::R(elo.get(k)),
                             layout::R(ehi.get(k))});
  separator();
  layout::write(unit, kXHead, {});
  for (int32_t v = 1; v <= nvar; ++v)
    for (int32_t d = 1; d <= nr; ++d)
      layout::write(unit, kX, {layout::I(v), layout::I(d), layout::R(x.at(v, d, nvar)), layout::R(xse.at(v, d, nvar)),
                               layout::R(xlo.at(v, d, nvar)), layout::R(xhi.at(v, d, nvar))});
  separator();
  layout::write(unit, kSHead, {});
  for (int32_t c = 1; c <= ncat; ++c) {
    // After RVITEM the estimate is reversed: so is its interval.
    const bool reversed = rev.get(itm.get(c)) < 0;
    const float lo = reversed ? -shi.get(c) : slo.get(c);
    const float hi = reversed ? -slo.get(c) : shi.get(c);
    layout::write(unit, kS, {layout::I(c), layout::I(itm.get(c)), layout::R(val.get(c)), layout::R(s.get(c)),
                             layout::R(sse.get(c)), layout::R(lo), layout::R(hi)});
  }
}

}  // namespace writers

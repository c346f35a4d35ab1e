// The orientation of the dimensions. tavex3 saves its loadings X with the
// largest element of each component positive; PCADIM takes each
// eigenvector's sign as the solver gives it, and the item scores, the
// category configuration and the sample scores follow PCADIM. Every saved
// array over the dimensions (the loadings X with their bootstrap intervals,
// the supplementary items' loadings SUPX) is therefore shown turned by the
// sign that brings component d of X onto component d of PCADIM's
// eigenvectors GVX.
#include <vector>

#include "driver/commands.h"
#include "store/store.h"

namespace driver {

Orientation dimension_signs(RunState& st, int32_t nr) {
  Orientation o;
  o.sign.assign(static_cast<size_t>(nr > 0 ? nr : 0), 1.0f);
  if (st.iagve == 0 || st.computed_dim < 1 || nr < 1) return o;
  read_count("NVAR", st.nvar);
  const int64_t nvar = st.nvar;
  const int32_t dims = nr < st.computed_dim ? nr : st.computed_dim;
  const store::RealView gvx = reals_or_empty(look_up_quiet("GVX"));
  const store::RealView x = reals_or_empty(look_up_quiet("X"));
  if (nvar < 1 || gvx.size() < times(nvar, st.computed_dim) || x.size() < times(nvar, nr)) return o;
  o.known = true;
  for (int32_t d = 1; d <= dims; ++d) {
    double dot = 0.0;
    for (int32_t v = 1; v <= nvar; ++v)
      dot += static_cast<double>(gvx.at(v, d, static_cast<int32_t>(nvar))) * x.at(v, d, static_cast<int32_t>(nvar));
    if (dot < 0.0) o.sign[static_cast<size_t>(d - 1)] = -1.0f;
  }
  return o;
}

}  // namespace driver

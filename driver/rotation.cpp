// ROTATE VARIMAX | QUARTIMAX | EQUAMAX | PROMAX [k] | NONE: the rotation of
// the loadings of PCADIM's dimensions (at least two), with Kaiser
// normalisation, that LLOD/DLOD, LFIT/DFIT, GLOD, GSCR, GBIP and the page
// then show; LRSC and DRSC list and write the rotated sample scores. The
// listings of the components themselves (LITM, LCAT, LEIV, LSCR, PSCR and
// the rest) stay unrotated. The rotation is computed once, from the
// loadings of the variables, and kept as the transformation L and the
// correlations Phi of the rotated dimensions (see numeric/rotation.h).
#include "driver/rotation.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "driver/csv.h"
#include "driver/fit.h"
#include "layout/layout.h"
#include "numeric/rotation.h"
#include "store/store.h"
#include "writers/writers.h"

namespace driver {

namespace {

constexpr std::string_view kMsgMethod =
    "ERROR: ROTATE TAKES VARIMAX, QUARTIMAX, EQUAMAX, PROMAX [k] OR NONE; GIVE ONE OF THEM.";
constexpr std::string_view kMsgOneDimension =
    "ERROR: ROTATE NEEDS AT LEAST 2 DIMENSIONS; GIVE PCADIM 2 OR MORE BEFORE ROTATE.";
constexpr std::string_view kMsgPower = "ERROR: THE PROMAX POWER k MUST BE 2 OR MORE; GIVE PROMAX 2, 3 OR 4.";
constexpr std::string_view kMsgEigenvalue =
    "ERROR: ROTATE NEEDS POSITIVE EIGENVALUES ON EVERY DIMENSION; GIVE PCADIM WITH FEWER DIMENSIONS.";
constexpr std::string_view kMsgConvergence =
    "ERROR: THE ROTATION DID NOT CONVERGE IN 1000 SWEEPS; TRY ANOTHER METHOD OR FEWER DIMENSIONS.";
constexpr std::string_view kMsgSingular =
    "ERROR: PROMAX CANNOT SOLVE FOR THESE LOADINGS (A SINGULAR SYSTEM); TRY A SMALLER POWER OR VARIMAX.";
constexpr std::string_view kMsgNeedRotate = "ERROR: ROTATE SHOULD BE SET BEFORE THIS.";
constexpr std::string_view kMsgEnded = "NOTE: PCADIM ENDS THE ROTATION; GIVE ROTATE AGAIN TO ROTATE THESE DIMENSIONS.";

// The method word in upper case when it is one of the five, in the exact
// upper- or lower-case form as the command words; empty otherwise.
std::string method_word(std::string_view w) {
  while (!w.empty() && w.back() == ' ') w.remove_suffix(1);
  // The word must match a whole candidate, so an abbreviation such as VARI or a mixed form such as
  // Varimax gives the empty string, which cmd_rotate refuses.
  for (std::string_view m : {"VARIMAX", "QUARTIMAX", "EQUAMAX", "PROMAX", "NONE"}) {
    std::string lower(m);
    // Shifting by a fixed offset needs no test here because the candidates hold only the letters A
    // to Z.
    for (char& c : lower) c = static_cast<char>(c - 'A' + 'a');
    if (w == m || w == lower) return std::string(m);
  }
  return {};
}

// The unrotated loadings of the NVAR variables on the dim components
// (NVAR by dim, in double) and the eigenvalues; nothing, after the report,
// when the result objects cannot serve.
struct Unrotated {
  int32_t nvar = 0;
  // Column by column: variable v on component d, both from 0, is at d * nvar + v. With 10
  // variables, the third variable on the second component is at 1 * 10 + 2 = 12.
  std::vector<std::optional<float>> load;
  std::vector<float> ev;
};

// Only the first st.dim columns of GVX and values of GVE are used; longer objects pass the check.
// A negative eigenvalue is no failure here but leaves its column of load empty, so a caller must
// test before it dereferences an element.
std::optional<Unrotated> unrotated(RunState& st) {
  read_count("NVAR", st.nvar);
  Checks chk;
  chk.count("NVAR", st.nvar);
  const auto ev = chk.reals(look_up_quiet("GVE"), st.dim);
  const auto vec = chk.reals(look_up_quiet("GVX"), times(st.nvar, st.dim));
  if (!chk.ok()) {
    report_invalid(st, chk.failed());
    return std::nullopt;
  }
  Unrotated u;
  u.nvar = st.nvar;
  std::vector<float> v(static_cast<size_t>(times(st.nvar, st.dim)));
  // The view counts from 1 and the vector from 0.
  for (int32_t k = 1; k <= static_cast<int32_t>(v.size()); ++k) v[static_cast<size_t>(k - 1)] = vec.get(k);
  for (int32_t d = 1; d <= st.dim; ++d) u.ev.push_back(ev.get(d));
  u.load = variable_loadings(st.nvar, st.dim, v, u.ev);
  return u;
}

// L Phi, dim by dim in double: the rotated standardised scores are the
// standardised scores times it.
std::vector<double> score_weights(const RunState& st) {
  // Sized by the dimension the rotation was made for, not st.dim; rotated_scores indexes the
  // result with st.dim, so the two must agree.
  const int32_t m = st.rotation.dim;
  const std::vector<double> l(st.rotation.l.begin(), st.rotation.l.end());
  const std::vector<double> phi(st.rotation.phi.begin(), st.rotation.phi.end());
  return numeric::matmul(m, m, m, l, phi);
}

}  // namespace

// Computes pattern = row times L, then structure = pattern times Phi. When the row is too short or
// one of its first m loadings is missing, every element of both results stays nothing, since each
// rotated loading mixes all m dimensions.
RotatedRow rotate_row(const RunState& st, const LoadingRow& row) {
  const int32_t m = st.rotation.dim;
  RotatedRow out;
  out.pattern.assign(static_cast<size_t>(m), std::nullopt);
  out.structure.assign(static_cast<size_t>(m), std::nullopt);
  if (static_cast<int32_t>(row.size()) < m) return out;
  for (int32_t d = 0; d < m; ++d)
    if (!row[static_cast<size_t>(d)]) return out;
  std::vector<double> p(static_cast<size_t>(m), 0.0);
  for (int32_t d = 0; d < m; ++d) {
    // L is held column by column: the weight of component k in rotated dimension d is at d * m +
    // k.
    for (int32_t k = 0; k < m; ++k)
      p[static_cast<size_t>(d)] += static_cast<double>(*row[static_cast<size_t>(k)]) *
                                   st.rotation.l[static_cast<size_t>(d * m + k)];
    out.pattern[static_cast<size_t>(d)] = static_cast<float>(p[static_cast<size_t>(d)]);
  }
  for (int32_t d = 0; d < m; ++d) {
    double s = 0.0;
    // Summed from the pattern already rounded to 32 bits, so the structure agrees with the pattern
    // as handed out. With a correlation of 0.5 between two dimensions, the pattern 0.6, 0.2 gives
    // the structure 0.6 + 0.5 * 0.2 = 0.7 and 0.5 * 0.6 + 0.2 = 0.5.
    for (int32_t k = 0; k < m; ++k)
      s += static_cast<double>(*out.pattern[static_cast<size_t>(k)]) * st.rotation.phi[static_cast<size_t>(d * m + k)];
    out.structure[static_cast<size_t>(d)] = static_cast<float>(s);
  }
  return out;
}

std::string rotation_name(const RunState& st) {
  if (!st.rotation.oblique()) return st.rotation.method;
  return st.rotation.method + " (POWER " + std::to_string(st.rotation.power) + ")";
}

std::string rotation_words(const RunState& st) {
  std::string s = rotation_name(st);
  // The range test leaves the blanks, brackets and digits of the power suffix as they are.
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// L and Phi fit only the number of dimensions they were computed for, so they are dropped whole.
// Without a rotation in force nothing is logged.
void end_rotation(RunState& st) {
  if (!st.rotation.active()) return;
  st.rotation = RotationInForce{};
  log_line(kMsgEnded);
}

// st.rotation is replaced only in the NONE branch and at the very end, so a refused or failed
// ROTATE leaves the earlier rotation in force.
Outcome cmd_rotate(RunState& st) {
  if (st.dim == 0) return refuse(kMsgNeedPcadim);
  const int32_t words = word_count(st);
  if (words < 2) return refuse(kMsgMethod);
  st.split(2);
  const std::string method = method_word(st.word(2));
  if (method.empty()) return refuse(kMsgMethod);
  // Handled before the test for two dimensions, so NONE is also accepted after a PCADIM of 1.
  if (method == "NONE") {
    st.rotation = RotationInForce{};
    return Outcome::Done;
  }
  if (st.dim < 2) return refuse(kMsgOneDimension);
  int32_t power = 0;
  if (method == "PROMAX") {
    // The power when PROMAX stands alone. For the other methods power stays 0 and a third word is
    // not looked at.
    power = 4;
    if (words > 2) {
      st.split(3);
      if (!read_int(st, 3, power)) return Outcome::Abort;
    }
    if (power < 2) return refuse(kMsgPower);
  }

  const auto u = unrotated(st);
  // The bad object has been reported and the command marked as failed; unlike the refusals, this
  // does not return Abort.
  if (!u) return Outcome::Done;
  const int32_t p = u->nvar, m = st.dim;
  // Written as a negated comparison so that a value that is no number is refused too. Zero must go
  // as well: rotated_scores divides by the square root of each eigenvalue.
  for (float e : u->ev)
    if (!(e > 0.0f)) return refuse(kMsgEigenvalue);
  std::vector<double> a(u->load.size());
  for (size_t k = 0; k < a.size(); ++k) a[k] = *u->load[k];  // present: every eigenvalue is positive

  numeric::Rotation r;
  if (method == "PROMAX") {
    r = numeric::promax(p, m, a, power);
  } else {
    // The orthomax weight of each method. EQUAMAX takes half the number of dimensions, 1.5 for
    // three; for two it is 1.0, the same criterion as VARIMAX. The divisor 2.0 keeps the half that
    // integer division would lose.
    const double gamma = method == "QUARTIMAX" ? 0.0 : method == "VARIMAX" ? 1.0 : m / 2.0;
    r = numeric::orthomax(p, m, a, gamma);
  }
  // Both failures are turned away before r.l and r.phi are read.
  if (r.status == numeric::RotationStatus::NoConvergence) return refuse(kMsgConvergence);
  if (r.status == numeric::RotationStatus::Singular) return refuse(kMsgSingular);

  RotationInForce rot;
  rot.method = method;
  rot.power = power;
  rot.dim = m;
  for (double x : r.l) rot.l.push_back(static_cast<float>(x));
  for (double x : r.phi) rot.phi.push_back(static_cast<float>(x));
  st.rotation = std::move(rot);
  return Outcome::Done;
}

// Divides each sample score by the square root of its component's eigenvalue, then multiplies the
// row by L Phi. The caller must have made sure that a rotation is in force. An empty result with
// abort false ends only the command, with abort true the run.
std::optional<store::RealBuffer> rotated_scores(RunState& st, bool& abort) {
  abort = false;
  const auto sc = sample_score_array(st, abort);
  if (!sc) return std::nullopt;
  Checks chk;
  const auto ev = chk.reals(look_up_quiet("GVE"), st.dim);
  if (!chk.ok()) {
    report_invalid(st, chk.failed());
    return std::nullopt;
  }
  const int32_t n = st.n, m = st.dim;
  const std::vector<double> w = score_weights(st);
  std::vector<double> root(static_cast<size_t>(m));
  // A score of 3 on a component of eigenvalue 4 is standardised to 3 / 2 = 1.5.
  for (int32_t d = 1; d <= m; ++d) root[static_cast<size_t>(d - 1)] = std::sqrt(static_cast<double>(ev.get(d)));
  store::RealBuffer out(static_cast<int32_t>(times(n, m)));
  const store::RealView o = out.view();
  std::vector<double> z(static_cast<size_t>(m));
  for (int32_t t = 1; t <= n; ++t) {
    for (int32_t k = 1; k <= m; ++k)
      z[static_cast<size_t>(k - 1)] = static_cast<double>(sc->at(t, k, n)) / root[static_cast<size_t>(k - 1)];
    for (int32_t d = 1; d <= m; ++d) {
      double f = 0.0;
      // Column d of the weights starts at (d - 1) * m; for two dimensions, d = 2 and k = 1 reads
      // element 2.
      for (int32_t k = 1; k <= m; ++k) f += z[static_cast<size_t>(k - 1)] * w[static_cast<size_t>((d - 1) * m + k - 1)];
      o.put(t, d, n, static_cast<float>(f));
    }
  }
  return out;
}

// Rotates every dimension but keeps only the two of the axes, which must lie in 1 to st.dim.
std::optional<graphics::SampleScores> rotated_sample_points(RunState& st, const graphics::Axes& ax, bool& abort) {
  const auto f = rotated_scores(st, abort);
  if (!f) {
    if (!abort) command_failed(st);
    return std::nullopt;
  }
  store::RealBuffer scores = *f;
  const store::RealView v = scores.view();
  graphics::SampleScores s;
  for (int32_t t = 1; t <= st.n; ++t) {
    s.x.push_back(v.at(t, ax.a, st.n));
    s.y.push_back(v.at(t, ax.b, st.n));
  }
  return s;
}

// The variances in the axis titles are the sums of squared structure loadings over the variables,
// as in the rotated fit table. The figure is changed only after the loadings have been read, so on
// false it keeps its titles.
bool label_rotated(RunState& st, graphics::Figure& f, const graphics::Axes& ax) {
  const auto u = unrotated(st);
  if (!u) {
    command_failed(st);
    return false;
  }
  std::vector<double> var(static_cast<size_t>(st.dim), 0.0);
  for (int32_t v = 0; v < u->nvar; ++v) {
    LoadingRow row;
    for (int32_t d = 0; d < st.dim; ++d)
      row.push_back(u->load[static_cast<size_t>(d) * static_cast<size_t>(u->nvar) + static_cast<size_t>(v)]);
    const RotatedRow r = rotate_row(st, row);
    for (int32_t d = 0; d < st.dim; ++d) {
      const auto& x = r.structure[static_cast<size_t>(d)];
      if (x) var[static_cast<size_t>(d)] += static_cast<double>(*x) * static_cast<double>(*x);
    }
  }
  // "(varimax rotation)", "(promax rotation, power 4)"; the axes name the
  // method alone: "Promax dimension 1 (...)".
  std::string words = st.rotation.method;
  // Starts at 1 to keep the capital that opens the axis titles; the figure title uses the copy
  // with a small first letter.
  for (size_t k = 1; k < words.size(); ++k) words[k] = static_cast<char>(words[k] - 'A' + 'a');
  std::string lower = words;
  lower[0] = static_cast<char>(lower[0] - 'A' + 'a');
  f.title += " (" + lower + " rotation" +
             (st.rotation.oblique() ? ", power " + std::to_string(st.rotation.power) : std::string()) + ")";
  const auto title = [&](int32_t d) {
    char buf[120];
    // Narrowed to a 32-bit real before printing, the precision in which the fit table keeps its
    // sums.
    std::snprintf(buf, sizeof buf, "%s dimension %d (variance accounted for %.5f)", words.c_str(), d,
                  static_cast<double>(static_cast<float>(var[static_cast<size_t>(d - 1)])));
    return std::string(buf);
  };
  f.xlabel = title(ax.a);
  f.ylabel = title(ax.b);
  return true;
}

namespace {

// The rotated sample scores for LRSC and DRSC: the preconditions, then the
// scores; the outcome when the command ends here.
std::optional<Outcome> rotated_score_step(RunState& st, std::optional<store::RealBuffer>& out) {
  // An empty return means go on, with out filled; a value is the outcome the command must return
  // at once.
  if (st.dim == 0) return refuse(kMsgNeedPcadim);
  if (!st.rotation.active()) return refuse(kMsgNeedRotate);
  bool abort = false;
  out = rotated_scores(st, abort);
  if (abort) return Outcome::Abort;
  if (!out) return Outcome::Done;
  // Set only once the scores exist, so a command that ends early leaves the title alone.
  st.set_title("ROTATED SAMPLE SCORE (" + rotation_name(st) + ")");
  return std::nullopt;
}

}  // namespace

Outcome cmd_lrsc(RunState& st) {
  std::optional<store::RealBuffer> f;
  if (const auto ended = rotated_score_step(st, f)) return *ended;
  writers::wrtabx(kLpdd, st.n, st.n, st.dim, f->view(), st.title_text(), 3);
  return Outcome::Done;
}

Outcome cmd_drsc(RunState& st) {
  std::optional<store::RealBuffer> f;
  if (const auto ended = rotated_score_step(st, f)) return *ended;
  // Comes after the scores are computed, so a command that fails on them never reaches the output
  // file.
  if (!output_file_step(st)) return Outcome::Abort;
  if (st.csv) {
    csv_dscr(st, f->view());
    return Outcome::Done;
  }
  writers::dsdout(kErdd, kOutdd, st.outfm, st.n, st.n, st.dim, f->view(), 1);
  return Outcome::Done;
}

}  // namespace driver

// The principal components of the correlations (PCADIM, IRAND) and the
// commands that show them: item scores (LITM, DITM, PITM), the category
// configuration (LCAT, DCAT, PCAT), the eigenvalues (LEIV, DEIV), and the
// plot settings (AXIS, IRNG).
#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "driver/commands.h"
#include "driver/csv.h"
#include "numeric/numeric.h"
#include "plot/plot.h"
#include "store/store.h"
#include "layout/layout.h"
#include "writers/writers.h"

namespace driver {

namespace {

constexpr int64_t kArrayHeader = 5;  // header words of an array object

constexpr std::string_view kItemTitle = "ITEM SCORE (EIGENVECTORS) ( ITEM,DIM )";
constexpr std::string_view kCatTitle = "CATEGORY CONFIGURATION ( CATEGORY,DIM )";
constexpr std::string_view kCatPlotTitle = "CATEGORY CONFIGURATION (MARKS SHOW THE SEQUENCE ID.)";

// Real arrays made for the solver, deleted again in reverse order.
class Created {
 public:
  ~Created() {
    for (auto it = names_.rbegin(); it != names_.rend(); ++it) store::mxtdel(*it);
  }
  // Allocates a real (or integer) array; false when the store refused it.
  bool make(std::string_view name, int64_t n, bool integer, int32_t& iadr) {
    iadr = 0;
    if (n < 0) return false;
    if (n > store::mxcwrk.capacity) {
      store::note_refused(store::mxcwrk.top, n + kArrayHeader);
      return false;
    }
    if (integer) {
      store::mxalia(name, static_cast<int32_t>(n), iadr);
    } else {
      store::mxalsa(name, static_cast<int32_t>(n), iadr);
    }
    if (iadr == 0) return false;
    names_.emplace_back(name);
    return true;
  }
  // Keeps the objects made so far (they live for the whole run).
  void keep() { names_.clear(); }

 private:
  std::vector<std::string> names_;
};

}  // namespace

Outcome cmd_pcadim(RunState& st) {
  if (st.n == 0) return refuse(kMsgNeedInfile);
  st.split(2);
  int32_t dim = st.dim;
  if (!read_int(st, 2, dim)) return Outcome::Abort;
  read_count("NVAR", st.nvar);
  {
    Checks chk;
    chk.count("NVAR", st.nvar);
    if (!chk.ok()) {
      report_invalid(st, chk.failed());
      return Outcome::Done;
    }
  }
  // The arrays of the components hold the dimension of their computation:
  // a larger one later is refused like one outside 0..NVAR.
  const auto beyond = [&](int32_t d) { return st.iagve != 0 && d > st.computed_dim; };
  if (dim < 0 || dim > st.nvar || beyond(dim)) return refuse(kMsgDimension);
  if (dim == 0) {
    layout::write_list(kLpdd, {layout::A("*** USE DEFAULT DIMENSION")});
    dim = st.nr;
    if (dim < 1 || dim > st.nvar || beyond(dim)) return refuse(kMsgDimension);
  } else if (st.kfunc == 1 && dim > st.nr) {
    log_line(kMsgMtv);
  }

  read_count("NITEM", st.nitem);
  const Found v = look_up("V");
  const Found idva = look_up("IDVA");
  const Found rvfl = look_up("RVFL");
  Checks chk;
  chk.count("NITEM", st.nitem);
  if (chk.ok()) chk.require(st.nvar <= st.nitem, "V");
  const auto corr = chk.reals(v, times(st.nitem, st.nvar));
  const auto var = chk.ints(idva, st.nitem);
  std::vector<char> out;
  std::string bad;
  if (chk.ok() && !excluded_items(st.nitem, out, bad)) chk.fail(bad);
  chk.variables(var, st.nitem, st.nvar, out);
  const auto rev = chk.reals(rvfl, st.nitem);
  if (!chk.ok()) {
    report_invalid(st, chk.failed());
    return Outcome::Done;
  }
  writers::dsscov(st.nitem, st.nvar, corr);

  end_rotation(st);
  if (st.iagve != 0) {
    // The components exist: only the dimension changes.
    st.dim = dim;
    return Outcome::Done;
  }

  const int32_t nvar = st.nvar;
  Created made;
  std::array<int32_t, 4> adr{};
  const std::array<std::string_view, 4> names = {"GVE", "GVX", "GVXW", "GVV"};
  const std::array<int64_t, 4> sizes = {nvar, times(nvar, dim), times(st.nitem, dim), times(nvar, nvar)};
  // The solver's work arrays, all made at once above the components.
  const int64_t work_words = 6 * (int64_t{nvar} + kArrayHeader) + (int64_t{nvar} + 2 + kArrayHeader) +
                             (int64_t{nvar} + kArrayHeader);
  for (size_t k = 0; k < names.size(); ++k) {
    if (!made.make(names[k], sizes[k], false, adr[k])) {
      // The room the command needs counts the arrays it did not come to.
      int64_t rest = work_words;
      for (size_t j = k + 1; j < names.size(); ++j) rest += sizes[j] + kArrayHeader;
      store::note_room_needed(rest);
      report_invalid(st, names[k]);
      return Outcome::Done;
    }
  }
  const store::RealView gve = store::real_view(adr[0], nvar);
  const store::RealView gvx = store::real_view(adr[1], static_cast<int32_t>(sizes[1]));
  const store::RealView gvxw = store::real_view(adr[2], static_cast<int32_t>(sizes[2]));
  const store::RealView gvv = store::real_view(adr[3], static_cast<int32_t>(sizes[3]));
  writers::dsmcpy(st.nitem, nvar, nvar, corr, gvv);

  {
    Created work;
    std::array<int32_t, 8> w{};
    const std::array<std::string_view, 8> wnames = {"GVW1", "GVW2", "GVW3", "GVW4",
                                                    "GVW5", "GVW6", "GVW7", "GVW8"};
    for (size_t k = 0; k < wnames.size(); ++k) {
      const int64_t n = k == 6 ? int64_t{nvar} + 2 : int64_t{nvar};
      if (!work.make(wnames[k], n, k == 7, w[k])) {
        int64_t rest = 0;
        for (size_t j = k + 1; j < wnames.size(); ++j)
          rest += (j == 6 ? int64_t{nvar} + 2 : int64_t{nvar}) + kArrayHeader;
        store::note_room_needed(rest);
        report_invalid(st, wnames[k]);
        return Outcome::Done;
      }
    }
    const auto rv = [&](size_t k) { return store::real_view(w[k], nvar); };
    numeric::givho1(nvar, nvar, gvv, dim, gve, dim, gvx, st.irand, rv(0), rv(1), rv(2), rv(3), rv(4), rv(5),
                    store::real_view(w[6], nvar + 2), store::int_view(w[7], nvar));
    // Leaving this block deletes GVW8 down to GVW1.
  }
  store::mxtdel("GVV");
  made.keep();

  writers::dssetx(nvar, dim, st.nitem, var, gvx, gvxw, rev);
  clear_excluded_rows(gvxw, st.nitem, dim, out);
  st.iagve = adr[0];
  st.dim = dim;
  st.computed_dim = dim;
  return Outcome::Done;
}

Outcome cmd_irand(RunState& st) {
  st.split(2);
  return read_int(st, 2, st.irand) ? Outcome::Done : Outcome::Abort;
}

Outcome cmd_axis(RunState& st) {
  st.split(3);
  int32_t first = 0;
  int32_t second = 0;
  if (!read_int(st, 2, first) || !read_int(st, 3, second)) return Outcome::Abort;
  store::mxptie("AXIS", 1, first);
  store::mxptie("AXIS", 2, second);
  return Outcome::Done;
}

Outcome cmd_irng(RunState& st) {
  st.split(5);
  for (int32_t k = 1; k <= 4; ++k) {
    int32_t flag = 0;
    if (!read_int(st, k + 1, flag)) return Outcome::Abort;
    store::mxptie("IRNG", k, flag);
  }
  return Outcome::Done;
}

void plot_call(RunState& st, int32_t ld, const store::RealView& matrix, const store::IntView& irng) {
  const auto inside = [&](int32_t axis) { return axis >= 1 && axis <= st.dim; };
  if (!inside(st.xaxis) || !inside(st.yaxis)) {
    log_line(kMsgAxisRange);
    command_failed(st);
    return;
  }
  st.mode = 4;
  plot::plotx(kLpdd, ld, ld, st.dim, matrix, "  ", st.xaxis, st.yaxis, 1, st.mode, 2, irng, st.bounds[0],
              st.bounds[1], st.bounds[2], st.bounds[3], st.title_text(), 18);
}

namespace {

// The item scores GVXW, NITEM by dim; nothing when they cannot serve.
std::optional<store::RealView> item_scores(RunState& st) {
  const Found gvxw = look_up("GVXW");
  Checks chk;
  chk.require(st.nitem >= 0, "NITEM");
  const auto w = chk.reals(gvxw, times(st.nitem, st.dim));
  if (!chk.ok()) {
    report_invalid(st, chk.failed());
    return std::nullopt;
  }
  return w;
}

// The IRNG flags, four integers.
std::optional<store::IntView> range_flags(RunState& st) {
  const Found irng = look_up("IRNG");
  Checks chk;
  const auto flags = chk.ints(irng, 4);
  if (!chk.ok()) {
    report_invalid(st, chk.failed());
    return std::nullopt;
  }
  return flags;
}

// Reads the two axis numbers of a plot command (words 2 and 3).
bool read_axes(RunState& st) {
  st.split(3);
  return read_int(st, 2, st.xaxis) && read_int(st, 3, st.yaxis);
}

}  // namespace

Outcome cmd_litm(RunState& st) {
  if (st.dim == 0) return refuse(kMsgNeedPcadim);
  st.set_title(kItemTitle);
  const auto w = item_scores(st);
  if (!w) return Outcome::Done;
  writers::wrtabx(kLpdd, st.nitem, st.nitem, st.dim, *w, st.title_text(), 3);
  return Outcome::Done;
}

Outcome cmd_ditm(RunState& st) {
  if (st.dim == 0) return refuse(kMsgNeedPcadim);
  st.set_title(kItemTitle);
  const auto w = item_scores(st);
  if (!w) return Outcome::Done;
  if (!output_file_step(st)) return Outcome::Abort;
  if (st.csv) {
    csv_ditm(st, *w);
    return Outcome::Done;
  }
  writers::dsdout(kErdd, kOutdd, st.outfm, st.nitem, st.nitem, st.dim, *w, 1);
  return Outcome::Done;
}

Outcome cmd_pitm(RunState& st) {
  if (st.dim == 0) return refuse(kMsgNeedPcadim);
  st.set_title(kItemTitle);
  const auto w = item_scores(st);
  if (!read_axes(st)) return Outcome::Abort;
  if (!w) return Outcome::Done;
  const auto irng = range_flags(st);
  if (!irng) return Outcome::Done;
  plot_call(st, st.nitem, *w, *irng);
  return Outcome::Done;
}

namespace {

// The category configuration and the arrays that list it.
struct Configuration {
  store::RealView x;
  store::IntView itm;
  store::RealView val;
  store::IntView order;
};

// Fills the category configuration CATX (NCAT by dim; made, or made again
// when it is too small for the current dimension); nothing when the result
// objects cannot serve.
std::optional<Configuration> configuration(RunState& st) {
  const Found item = look_up("ITEM");
  const Found v = look_up("VAL");
  const Found s = look_up("S");
  const Found idx2 = look_up("IDX2");
  const Found gvxw = look_up_quiet("GVXW");
  Configuration c;
  Checks chk;
  chk.require(st.nitem >= 0, "NITEM");
  chk.require(st.ncat >= 0, "NCAT");
  const auto g = chk.reals(gvxw, times(st.nitem, st.dim));
  c.itm = chk.ints(item, st.ncat);
  chk.in_range(c.itm, st.ncat, 1, st.nitem, "ITEM");
  c.val = chk.reals(v, st.ncat);
  const auto score = chk.reals(s, st.ncat);
  c.order = chk.ints(idx2, st.ncat);
  chk.in_range(c.order, st.ncat, 1, st.ncat, "IDX2");
  const int64_t need = times(st.ncat, st.dim);
  if (chk.ok() && need > store::mxcwrk.capacity) {
    store::note_refused(store::mxcwrk.top, need + kArrayHeader);
    chk.fail("CATX");
  }
  if (!chk.ok()) {
    report_invalid(st, chk.failed());
    return std::nullopt;
  }

  store::ObjectInfo catx = store::object_info("CATX");
  if (catx.found && (catx.type != store::kSary || catx.n < need || catx.nd < need)) {
    store::mxtdel("CATX");
    catx.found = false;
  }
  int32_t iadr = catx.data;
  if (!catx.found) {
    store::mxalsa("CATX", static_cast<int32_t>(need), iadr);
    if (iadr == 0) {
      report_invalid(st, "CATX");
      return std::nullopt;
    }
  }
  c.x = store::real_view(iadr, static_cast<int32_t>(need));
  writers::dsmkct(st.nitem, st.dim, g, st.ncat, c.itm, score, c.x, c.order);
  return c;
}

}  // namespace

Outcome cmd_lcat(RunState& st) {
  if (st.dim == 0) return refuse(kMsgNeedPcadim);
  const auto c = configuration(st);
  if (!c) return Outcome::Done;
  st.set_title(kCatTitle);
  writers::dslcat(kLpdd, st.ncat, st.dim, c->itm, c->val, c->x, c->order, st.title_text());
  return Outcome::Done;
}

Outcome cmd_dcat(RunState& st) {
  if (st.dim == 0) return refuse(kMsgNeedPcadim);
  const auto c = configuration(st);
  if (!c) return Outcome::Done;
  st.set_title(kCatTitle);
  if (!output_file_step(st)) return Outcome::Abort;
  if (st.csv) {
    csv_dcat(st, CategoryConfiguration{c->x, c->itm, c->val, c->order});
    return Outcome::Done;
  }
  writers::dsdcat(kOutdd, st.ncat, st.dim, c->itm, c->val, c->x, c->order);
  return Outcome::Done;
}

Outcome cmd_pcat(RunState& st) {
  if (st.dim == 0) return refuse(kMsgNeedPcadim);
  const auto c = configuration(st);
  st.set_title(kCatTitle);
  if (!read_axes(st)) return Outcome::Abort;
  if (!c) return Outcome::Done;
  const auto irng = range_flags(st);
  if (!irng) return Outcome::Done;
  st.set_title(kCatPlotTitle);
  plot_call(st, st.ncat, c->x, *irng);
  return Outcome::Done;
}

namespace {

// The eigenvalues GVE, at least dim of them; nothing when they cannot serve.
std::optional<store::RealView> eigenvalues(RunState& st, const Found& gve, int32_t dim) {
  Checks chk;
  const auto ev = chk.reals(gve, dim);
  if (!chk.ok()) {
    report_invalid(st, chk.failed());
    return std::nullopt;
  }
  return ev;
}

}  // namespace

Outcome cmd_deiv(RunState& st) {
  if (st.dim == 0) return refuse(kMsgNeedPcadim);
  const Found gve = look_up("GVE");
  if (gve.info.found) st.iagve = gve.info.data;
  const auto ev = eigenvalues(st, gve, st.dim);
  if (!ev) return Outcome::Done;
  if (!output_file_step(st)) return Outcome::Abort;
  if (st.csv) {
    csv_deiv(st, *ev);
    return Outcome::Done;
  }
  writers::dsdout(kErdd, kOutdd, st.outfm, st.dim, st.dim, 1, *ev, 1);
  return Outcome::Done;
}

Outcome cmd_leiv(RunState& st) {
  if (st.dim == 0) return refuse(kMsgNeedPcadim);
  read_count("NR", st.nr);
  read_count("NITEM", st.nitem);
  read_count("KFUNC", st.kfunc);
  look_up("E");
  const Found gve = look_up_quiet("GVE");
  const auto ev = eigenvalues(st, gve, st.dim);
  if (!ev) return Outcome::Done;
  float ratio = 0.0f;
  // The eigenvalues are those of the NVAR by NVAR correlation matrix, whose
  // trace is NVAR: the share of the leading ones is taken of NVAR (NITEM
  // when every item is its own variable). GVE holds one element per
  // variable of the matrix the components were computed from.
  writers::dsseiv(element_count(gve.info), st.dim, *ev, ratio);
  static const layout::Format kCriterion("(1H ,/,1H ,'OPTIMIZATION CRITERION      =   ',5X,A4)");
  static const layout::Format kRatio("(1H ,'CONTRIBUTION RATIO          =   ',F10.5)");
  layout::write(kLpdd, kCriterion, {layout::A(st.criterion())});
  layout::write(kLpdd, kRatio, {layout::R(ratio)});
  if (st.kfunc == 2) {
    float vdet = 0.0f;
    store::mxgtss("VDET", vdet);
    const float logdet = -vdet;
    static const layout::Format kDet("(1H ,'LOG OF DET(CORRELATION MAT.)= ',G12.4)");
    layout::write(kLpdd, kDet, {layout::R(logdet)});
  }
  st.set_title("EIGENVALUES");
  writers::wrtabx(kLpdd, 1, 1, st.dim, *ev, st.title_text(), 3);
  return Outcome::Done;
}

}  // namespace driver

namespace driver {

// The category configuration for the picture and report commands.
std::optional<CategoryConfiguration> category_configuration(RunState& st) {
  const auto c = configuration(st);
  if (!c) return std::nullopt;
  return CategoryConfiguration{c->x, c->itm, c->val, c->order};
}

std::optional<store::RealView> item_score_array(RunState& st) { return item_scores(st); }

}  // namespace driver

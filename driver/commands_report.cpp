// HTML file: the browsable report of the loaded results and their principal
// components, one self-contained page with the plots inline.
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "driver/commands.h"
#include "driver/csv_data.h"
#include "driver/graphics_data.h"
#include "driver/permutation.h"
#include "driver/rotation.h"
#include "graphics/figure.h"
#include "graphics/html.h"
#include "graphics/plots.h"
#include "store/store.h"
#include "writers/writers.h"

namespace driver {

namespace {

std::string level_name(int32_t level) {
  switch (level) {
    case 0: return "nominal";
    case 1: return "ordinal";
    case 2: return "numeric";
    default: return "undefined";
  }
}

std::string chars(std::string_view name, size_t n) {
  std::string s(n, ' ');
  if (store::object_info(name).found) store::mxgtch(name, std::span<char>(s.data(), s.size()));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// A plot of the page; its caption counts and names the labels left out for
// want of room, whose rows stand in the tables above.
void add_plot(graphics::Report& r, const std::string& caption, const graphics::Figure& f) {
  std::string svg, reason;
  std::vector<std::string> left_out;
  const std::string prefix = "p" + std::to_string(r.plots.size() + 1) + "-";
  if (graphics::render_inline_svg(f, prefix, svg, reason, &left_out)) {
    std::string text = caption;
    if (!left_out.empty()) {
      text += "; " + graphics::left_out_note(left_out.size()) + " (see the tables above):";
      for (size_t i = 0; i < left_out.size(); ++i) text += (i == 0 ? " " : "; ") + left_out[i];
    }
    r.plots.push_back({text, svg});
  } else {
    r.notes.push_back("The plot \"" + caption + "\" could not be drawn (" + reason + ").");
  }
}

// The bootstrap tables, when the result file has NBOOT and, for each table,
// the estimates with their three statistics at the sizes NVAR (eigenvalues
// E) and NVAR x NR (loadings X, in the orientation of PCADIM's components);
// nothing when it has neither table.
std::optional<graphics::ReportBootstrap> bootstrap_tables(RunState& st) {
  const store::ObjectInfo nboot = store::object_info("NBOOT");
  if (!nboot.found || nboot.type != store::kIscl) return std::nullopt;
  graphics::ReportBootstrap b;
  int32_t resamples = 0;
  store::mxgtis("NBOOT", resamples);
  if (resamples < 1) return std::nullopt;
  b.resamples = resamples;
  read_count("NVAR", st.nvar);
  read_count("NR", st.nr);
  const auto table = [](const char* e, const char* se, const char* lo, const char* hi, int64_t n, int32_t ld,
                        std::vector<graphics::ReportEstimate>& out) {
    const store::RealView ve = exact_reals(e, n), vse = exact_reals(se, n), vlo = exact_reals(lo, n),
                          vhi = exact_reals(hi, n);
    if (ve.empty() || vse.empty() || vlo.empty() || vhi.empty()) return;
    for (int32_t i = 1; i <= static_cast<int32_t>(n); ++i) {
      out.push_back({(i - 1) % ld + 1, (i - 1) / ld + 1, ve.get(i), vse.get(i), vlo.get(i), vhi.get(i)});
    }
  };
  if (const store::ObjectInfo bfail = store::object_info("BFAIL"); bfail.found && bfail.type == store::kIscl) {
    int32_t failed = 0;
    store::mxgtis("BFAIL", failed);
    if (failed < 0 || failed > resamples) return std::nullopt;
    b.failed = failed;
  }
  if (st.nvar >= 1) {
    table("E", "BESE", "BELO", "BEHI", st.nvar, st.nvar, b.eigenvalues);
    if (st.nr >= 1) table("X", "BXSE", "BXLO", "BXHI", times(st.nvar, st.nr), st.nvar, b.loadings);
  }
  // The loadings in the orientation of the components shown: a turned
  // dimension turns the estimate and exchanges the ends of its interval.
  const Orientation o = dimension_signs(st, st.nr);
  for (graphics::ReportEstimate& e : b.loadings) {
    if (e.dim < 1 || e.dim > static_cast<int>(o.sign.size()) || o.sign[static_cast<size_t>(e.dim - 1)] > 0) continue;
    const double lo = e.lo;
    e.estimate = -e.estimate;
    e.lo = -e.hi;
    e.hi = -lo;
  }
  if (b.eigenvalues.empty() && b.loadings.empty()) return std::nullopt;
  if (st.rotation.active() && !b.loadings.empty())
    b.notes.push_back("The loadings and their intervals here are those of the unrotated components: the " +
                      rotation_words(st) + " rotation is not applied to the bootstrap results.");
  return b;
}

// The permutation test's section, when the result file has usable
// permutation objects; nothing otherwise (the page is made without it).
std::optional<graphics::ReportPermutation> permutation_section(RunState& st) {
  std::string bad;
  const auto p = permutation_results(st, bad);
  if (!p) return std::nullopt;
  graphics::ReportPermutation s;
  s.permutations = p->b;
  s.seed = p->seed;
  s.nr = p->nr;
  for (size_t k = 0; k < p->e_obs.size(); ++k)
    s.eigenvalues.push_back({static_cast<int>(k + 1), "", p->e_obs[k], p->e_p[k], p->e_q95[k], p->analysed(0)});
  for (size_t v = 0; v < p->v_obs.size(); ++v)
    s.variables.push_back({static_cast<int>(v + 1), p->items[v], p->v_obs[v], p->v_p[v],
                           std::numeric_limits<double>::quiet_NaN(), p->analysed(v + 1)});
  return s;
}

}  // namespace

Outcome cmd_html(RunState& st) {
  if (st.dim == 0) return refuse(kMsgNeedPcadim);
  st.split(2);
  const std::string name = st.file_name(2);

  const auto t = item_table(st);
  if (!t) return Outcome::Done;
  const auto w = item_score_array(st);
  if (!w) {
    command_failed(st);
    return Outcome::Done;
  }
  Checks chk;
  const auto ev = chk.reals(look_up_quiet("GVE"), st.dim);
  const auto freq = chk.reals(look_up("C"), st.ncat);
  const auto itm = chk.ints(look_up("ITEM"), st.ncat);
  chk.in_range(itm, st.ncat, 1, st.nitem, "ITEM");
  if (!chk.ok()) {
    report_invalid(st, chk.failed());
    return Outcome::Done;
  }
  const auto conf = category_configuration(st);
  if (!conf) {
    command_failed(st);
    return Outcome::Done;
  }

  // Without the drawing library the page's plots cannot be drawn: no page.
  if (std::string why; !name.empty() && !graphics::drawing_ready(why)) {
    log_line("ERROR: CANNOT DRAW " + store::visible_text(name) + " (" + why + ")");
    command_failed(st);
    return Outcome::Done;
  }
  graphics::Report r;
  r.title = chars("TITLE", kTitleLen);
  if (r.title.empty()) r.title = "TAVEX3 report";
  r.summary.push_back({"File date", chars("DATE", 8)});
  r.summary.push_back({"Original data", chars("INFILE", kNameLen)});
  r.summary.push_back({"Number of samples", std::to_string(st.n)});
  r.summary.push_back({"Number of items", std::to_string(st.nitem)});
  r.summary.push_back({"Number of categories", std::to_string(st.ncat)});
  r.summary.push_back({"Optimization criterion", std::string(st.criterion())});
  r.summary.push_back({"Dimension of analysis", std::to_string(st.nr)});
  r.summary.push_back({"Dimensions shown", std::to_string(st.dim)});
  if (st.rotation.active()) r.summary.push_back({"Rotation of the loadings", rotation_words(st)});

  // Missing counts, when the result file has them for every item.
  const Found misn = look_up_quiet("MISN");
  const store::IntView missing = ints_or_empty(misn);
  const bool has_missing = missing.size() == st.nitem && misn.info.n == st.nitem;

  // The weight item and the supplementary items with their own levels and
  // categories.
  OutsideItems outside;
  if (std::string bad; !outside_items(st.nitem, outside, bad)) {
    report_invalid(st, bad);
    return Outcome::Done;
  }
  const std::vector<std::string> questions = question_texts(st.nitem);
  std::vector<std::string> splines;
  if (std::string bad; !spline_levels(st.nitem, splines, bad)) {
    report_invalid(st, bad);
    return Outcome::Done;
  }
  const std::vector<std::string> copies = copies_of(st.nitem);
  for (int32_t j = 1; j <= st.nitem; ++j) {
    graphics::ReportItem it;
    it.number = j;
    it.name = t->names.item_name(j);
    if (static_cast<size_t>(j) <= questions.size()) it.question = questions[static_cast<size_t>(j - 1)];
    it.level = static_cast<size_t>(j) <= splines.size() && !splines[static_cast<size_t>(j - 1)].empty()
                   ? splines[static_cast<size_t>(j - 1)]
                   : level_name(t->levels.get(j));
    it.missing = has_missing ? missing.get(j) : 0;
    const auto k = static_cast<size_t>(j - 1);
    // A copy of a multiple nominal item names its item.
    if (k < copies.size() && !copies[k].empty()) it.level = "multiple nominal: a copy of " + copies[k];
    if (j == outside.weight) {
      it.level = "weight";
    } else if (k < outside.sup_level.size() && outside.sup_level[k] >= 0) {
      it.level = level_name(outside.sup_level[k]) + " (supplementary)";
      for (const OutsideCategory& c : outside.sup_categories[k])
        it.categories.push_back({graphics::value_text(c.value), c.label, c.frequency, c.score});
      r.items.push_back(std::move(it));
      continue;
    }
    if (t->levels.get(j) <= 1) {
      const int32_t first = j == 1 ? 1 : t->last.get(j - 1) + 1;
      for (int32_t k = first; k <= t->last.get(j); ++k) {
        const std::string label = static_cast<size_t>(k) <= t->names.label.size()
                                      ? t->names.label[static_cast<size_t>(k - 1)]
                                      : std::string();
        it.categories.push_back({graphics::value_text(t->values.get(k)), label, freq.get(k), t->scores.get(k)});
      }
    }
    r.items.push_back(std::move(it));
  }

  for (int32_t d = 1; d <= st.dim; ++d) r.eigenvalues.push_back(ev.get(d));
  // The share of the shown eigenvalues in the trace of the correlation
  // matrix, which is the number of variables (items may share a variable).
  read_count("NVAR", st.nvar);
  float ratio = 0.0f;
  writers::dsseiv(st.nvar > 0 ? st.nvar : st.nitem, st.dim, ev, ratio);
  r.ratio = ratio;
  for (int32_t j = 1; j <= st.nitem; ++j) {
    std::vector<double> row;
    for (int32_t d = 1; d <= st.dim; ++d) row.push_back(w->at(j, d, st.nitem));
    r.item_scores.push_back(std::move(row));
  }
  for (int32_t i = 1; i <= st.ncat; ++i) {
    const int32_t k = conf->order.get(i);
    const int32_t item = conf->itm.get(k);
    graphics::ReportCategoryRow row;
    row.item = item;
    row.name = t->names.item_name(item);
    row.value = graphics::value_text(conf->val.get(k));
    row.label = static_cast<size_t>(k) <= t->names.label.size() ? t->names.label[static_cast<size_t>(k - 1)] : "";
    for (int32_t d = 1; d <= st.dim; ++d) row.coordinates.push_back(conf->x.at(i, d, st.ncat));
    r.categories.push_back(std::move(row));
  }

  r.bootstrap = bootstrap_tables(st);
  r.permutation = permutation_section(st);
  r.fit = report_fit(st);
  if (!r.fit) {
    command_failed(st);
    return Outcome::Done;
  }

  // The plots: the scree plot, then those of dimensions 1 and 2, then the
  // transformation of every categorical item.
  if (const auto all = all_eigenvalues(st)) {
    const auto n = static_cast<int64_t>(all->size());
    add_plot(r, "Eigenvalues (scree plot)",
             graphics::scree_figure(*all, st.dim, bootstrap_intervals("BELO", "BEHI", n), permutation_percentiles(n)));
  }
  if (st.dim >= 2) {
    const auto ax = plot_axes(st, 1, 2);
    if (!ax) return Outcome::Done;
    if (const auto f = category_plot(st, *ax)) add_plot(r, "Category quantifications, dimensions 1 and 2", *f);
    const auto v = item_vectors(st, *ax);
    if (v) add_plot(r, "Item scores, dimensions 1 and 2", graphics::item_figure(*ax, *v));
    // Sample scores only when a score command has computed them: the report
    // does not read the raw data file.
    const store::ObjectInfo scor = store::object_info("SCOR");
    if (v && scor.found && element_count(scor) >= times(st.n, st.dim)) {
      bool abort = false;  // the scores exist: the raw data file is not read
      if (auto s = sample_points(st, *ax, abort)) {
        // A density above the threshold is weighted by the case weights
        // when the file the scores were made from can be read again.
        if (int32_t bad = 0; !sample_weights(st, s->weight, bad)) {
          s->weight.clear();
          r.notes.push_back("The sample densities count every sample once: the case weights could not be read "
                            "again from the raw data file.");
        }
        add_plot(r, "Sample scores, dimensions 1 and 2", graphics::sample_figure(*ax, *s));
        add_plot(r, "Biplot, dimensions 1 and 2", graphics::biplot_figure(*ax, std::move(*s), *v));
      }
    } else {
      r.notes.push_back("Sample scores are not shown: give LSCR, DSCR or PSCR (with RAWDATA or USERAW) before HTML.");
    }
  } else {
    r.notes.push_back("Plots of two dimensions need PCADIM 2 or more.");
  }
  for (int32_t j = 1; j <= st.nitem; ++j) {
    if (t->levels.get(j) > 1) continue;
    if (const auto f = transformation_plot(st, j)) add_plot(r, "Transformation of " + t->names.item_name(j), *f);
  }
  return write_file(st, name, graphics::html_page(r));
}

}  // namespace driver

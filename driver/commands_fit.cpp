// Loadings and fit of the principal components of PCADIM: the loadings
// (LLOD, DLOD), the variance accounted for with the communalities and
// Cronbach's alpha (LFIT, DFIT), and the centroid of every category, the
// mean sample score of its samples (LCEN, DCEN). An item's row shows the
// loading of its variable in the orientation of the item scores (LITM),
// a reversed item's sign turned; the sums run over the NVAR variables, each
// counted once. Supplementary items' rows show their saved loadings SUPX in
// the same orientation and stay outside every sum. Under ROTATE the rows
// show the rotated loadings (for PROMAX the pattern, and the structure and
// the correlations of the dimensions beside it) and the titles and notes
// say so; the communalities and the alpha of the total stay those of the
// unrotated components, which a rotation does not change.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "driver/commands.h"
#include "driver/csv.h"
#include "driver/fit.h"
#include "driver/graphics_data.h"
#include "driver/rotation.h"
#include "layout/layout.h"
#include "store/store.h"
#include "writers/fit_table.h"
#include "writers/writers.h"

namespace driver {

namespace {

constexpr std::string_view kLoadTitle = "COMPONENT LOADINGS ( ITEM,DIM )";
constexpr std::string_view kFitTitle = "VARIANCE ACCOUNTED FOR ( ITEM,DIM )";
constexpr std::string_view kCenTitle = "CATEGORY CENTROIDS ( CATEGORY,DIM )";
constexpr std::string_view kNoteMark = "*: LOADING ABOVE 0.4 IN ABSOLUTE VALUE";
constexpr std::string_view kNoteSup = "SUP: SUPPLEMENTARY ITEM, OUTSIDE EVERY SUM";

using Row = std::vector<std::optional<float>>;

// One row of the tables: an item of the analysis or a supplementary item.
struct ItemRow {
  // The item number is 1-based, as IDVA, SUPI and the name lookups use it. It is not the row's
  // position: items without a usable variable get no row, and supplementary rows follow the others
  // with numbers of their own.
  int32_t item = 0;
  bool supplementary = false;
  Row load;  // dim values; under ROTATE the rotated ones (the pattern)
  Row unrotated;  // under ROTATE: the loadings before rotation
  Row structure;  // under ROTATE: the structure (the pattern when orthogonal)
};

// The loadings are held dimension after dimension: variable k on dimension d, both counted from 1,
// sits at (d - 1) * nvar + (k - 1). With nvar 5, variable 2 on dimension 3 is element 2 * 5 + 1 =
// 11. vload keeps the unrotated values even under ROTATE, because the fit sums need them beside
// vstructure; only the rows are switched to the rotated solution.
struct FitData {
  int32_t nvar = 0;
  int32_t dim = 0;
  std::vector<std::optional<float>> vload;  // nvar by dim
  std::vector<float> ev;                    // dim
  std::vector<ItemRow> rows;
  Names names;
  bool rotated = false;
  std::vector<std::optional<float>> vstructure;  // under ROTATE: nvar by dim
};

// The loadings of the variables, the items and the supplementary items;
// nothing when an object cannot serve (reported).
std::optional<FitData> fit_data(RunState& st) {
  // The counts are read afresh from the store on every call, since the sizes of the arrays checked
  // below are derived from them.
  read_count("NVAR", st.nvar);
  read_count("NITEM", st.nitem);
  read_count("NR", st.nr);
  const Found gve = look_up("GVE");
  const Found gvx = look_up("GVX");
  const Found idva = look_up("IDVA");
  const Found rvfl = look_up("RVFL");
  // The checks gather their verdict in chk, and the loadings are computed only after the chk.ok()
  // test further down. A new object belongs above that test, with its size given by counts that
  // have been checked first.
  Checks chk;
  chk.count("NVAR", st.nvar);
  chk.count("NITEM", st.nitem);
  const auto ev = chk.reals(gve, st.dim);
  const auto vec = chk.reals(gvx, times(st.nvar, st.dim));
  const auto var = chk.ints(idva, st.nitem);
  const auto rev = chk.reals(rvfl, st.nitem);
  // The supplementary items, when the result file has them.
  int32_t nsup = 0;
  store::IntView supi;
  store::RealView supx;
  const store::ObjectInfo nsup_info = store::object_info("NSUP");
  // NSUP is looked at only when the checks so far have passed, because NITEM bounds the item
  // numbers in SUPI. A result file without NSUP is no error: nsup stays 0 and no supplementary row
  // is made.
  if (chk.ok() && nsup_info.found) {
    chk.count("NR", st.nr);
    // An NSUP of another type is not read, so nsup keeps its 0 and the next check refuses the
    // object.
    if (nsup_info.type == store::kIscl) store::mxgtis("NSUP", nsup);
    chk.require(nsup >= 1, "NSUP");
    supi = chk.ints(look_up("SUPI"), nsup);
    // Item numbers outside 1 to NITEM are refused here, because they are later used to look up the
    // item's name.
    chk.in_range(supi, nsup, 1, st.nitem, "SUPI");
    // SUPX is sized by NR, the number of dimensions of the analysis, and not by the PCADIM
    // dimension, which may be larger; the row loop below has to allow for that.
    supx = chk.reals(look_up("SUPX"), times(nsup, st.nr));
  }
  if (!chk.ok()) {
    report_invalid(st, chk.failed());
    return std::nullopt;
  }
  FitData f;
  f.nvar = st.nvar;
  f.dim = st.dim;
  // The view counts from 1 and the vector from 0, hence the k - 1 in the copy.
  std::vector<float> v(static_cast<size_t>(times(st.nvar, st.dim)));
  for (int32_t k = 1; k <= static_cast<int32_t>(v.size()); ++k) v[static_cast<size_t>(k - 1)] = vec.get(k);
  for (int32_t d = 1; d <= st.dim; ++d) f.ev.push_back(ev.get(d));
  f.vload = variable_loadings(st.nvar, st.dim, v, f.ev);
  for (int32_t j = 1; j <= st.nitem; ++j) {
    const int32_t k = var.get(j);
    // An item whose IDVA entry is not a variable number from 1 to NVAR gets no row. This does not
    // alter the sums, which are taken from vload and not from the rows. Two items that name the
    // same variable each get a row with the same loading, apart from the sign.
    if (k < 1 || k > st.nvar) continue;
    ItemRow r{j, false, {}, {}, {}};
    // The flag is used directly as a factor: a loading of 0.6 shows as 0.6 under a flag of 1 and
    // as -0.6 under -1. A missing loading stays missing. INFILE fills RVFL with ones when the file
    // has none.
    const double flag = rev.get(j);
    for (int32_t d = 1; d <= st.dim; ++d) {
      const auto& x = f.vload[static_cast<size_t>(d - 1) * static_cast<size_t>(st.nvar) + static_cast<size_t>(k - 1)];
      r.load.push_back(x ? std::optional<float>(static_cast<float>(*x * flag)) : std::nullopt);
    }
    f.rows.push_back(std::move(r));
  }
  if (nsup > 0) {
    // Supplementary rows take their sign per dimension from dimension_signs and not from RVFL.
    // With NR 2 and PCADIM 3, a row gets two values and one empty cell, so each row still has dim
    // cells.
    const Orientation o = dimension_signs(st, st.nr);
    for (int32_t i = 1; i <= nsup; ++i) {
      ItemRow r{supi.get(i), true, {}, {}, {}};
      for (int32_t d = 1; d <= st.dim; ++d) {
        if (d > st.nr) {
          r.load.emplace_back();  // the analysis saved no loading on this component
          continue;
        }
        const float x = supx.at(i, d, nsup);
        r.load.emplace_back(o.sign[static_cast<size_t>(d - 1)] < 0 ? -x : x);
      }
      f.rows.push_back(std::move(r));
    }
  }
  // Rotation comes last, when the rows already have their final signs and the supplementary rows
  // have been added, so one loop rotates both kinds. The variables are rotated separately from
  // vload, because the sums need a structure for each variable and not for each row.
  if (st.rotation.active()) {
    f.rotated = true;
    f.vstructure.assign(f.vload.size(), std::nullopt);
    for (int32_t v = 0; v < st.nvar; ++v) {
      Row row;
      for (int32_t d = 0; d < st.dim; ++d)
        row.push_back(f.vload[static_cast<size_t>(d) * static_cast<size_t>(st.nvar) + static_cast<size_t>(v)]);
      const RotatedRow r = rotate_row(st, row);
      for (int32_t d = 0; d < st.dim; ++d)
        f.vstructure[static_cast<size_t>(d) * static_cast<size_t>(st.nvar) + static_cast<size_t>(v)] =
            r.structure[static_cast<size_t>(d)];
    }
    for (ItemRow& r : f.rows) {
      // The order matters: rotate_row must read r.load before it is moved to unrotated, and only
      // then may the pattern take its place. Afterwards code that reads load gets the rotated
      // values without asking whether ROTATE is active.
      RotatedRow rr = rotate_row(st, r.load);
      r.unrotated = std::move(r.load);
      r.load = std::move(rr.pattern);
      r.structure = std::move(rr.structure);
    }
  }
  f.names = read_names(st.nitem, 0);
  return f;
}

// The note under every table of a rotated solution.
std::string rotation_note(const RunState& st) {
  return rotation_name(st) + " ROTATION (KAISER NORMALISED); ROTATE NONE UNDOES IT";
}

// The correlations of the rotated dimensions, one row per dimension.
std::vector<Row> dimension_correlations(const RunState& st) {
  // phi is stored column after column, so row i, column j, counted from 0, is element j * m + i;
  // with m = 2, row 1 of column 0 is element 1. LLOD indexes the result by the PCADIM dimension,
  // so rotation.dim must not be smaller than that.
  std::vector<Row> out;
  const int32_t m = st.rotation.dim;
  for (int32_t i = 0; i < m; ++i) {
    Row r;
    for (int32_t j = 0; j < m; ++j) r.emplace_back(st.rotation.phi[static_cast<size_t>(j * m + i)]);
    out.push_back(std::move(r));
  }
  return out;
}

// Under ROTATE a D-command says on the run log which solution it wrote.
void note_rotated_file(const RunState& st) {
  if (st.rotation.active()) log_line("NOTE: THE FILE HOLDS THE " + rotation_name(st) + " ROTATED SOLUTION.");
}

std::string row_label(const FitData& f, const ItemRow& r) {
  char buf[64];
  // The name is cut or padded to 16 characters to keep the table columns aligned. Even the longest
  // 32-bit number gives 11 + 1 + 16 + 4 = 32 characters, well inside the buffer.
  std::snprintf(buf, sizeof buf, "%5d %-16.16s%s", r.item, f.names.item_name(r.item).c_str(),
                r.supplementary ? " SUP" : "");
  return buf;
}

std::vector<std::string> dim_heads(int32_t dim) {
  std::vector<std::string> h;
  for (int32_t d = 1; d <= dim; ++d) h.push_back("DIM" + std::to_string(d));
  return h;
}

// One line of the output file in the OUTFMT layout; a row that lacks a
// value is left out (the CSV form keeps it, with empty fields).
void layout_row(RunState& st, const Row& values) {
  // The whole row is gathered before dsdout is called, so a missing value found late leaves no
  // partial line behind. The lines therefore need not match the items one to one: when PCADIM
  // exceeds NR, no supplementary row appears in this form at all.
  store::RealBuffer b(static_cast<int32_t>(values.size()));
  for (size_t k = 0; k < values.size(); ++k) {
    if (!values[k]) return;
    b.view().set(static_cast<int32_t>(k + 1), *values[k]);
  }
  writers::dsdout(kErdd, kOutdd, st.outfm, 1, 1, static_cast<int32_t>(values.size()), b.view(), 1);
}

// CSV rows gathered and written on the output unit at once.
struct Csv {
  std::string text;
  void row(const std::vector<std::string>& fields) {
    // The fields are joined as they come, without quoting, so a text that may hold a comma has to
    // pass through csv_field before it gets here.
    for (size_t i = 0; i < fields.size(); ++i) text += (i ? "," : "") + fields[i];
    text += "\r\n";
  }
  // A missing value becomes an empty field and is not skipped; otherwise the values after it would
  // slide into the wrong column.
  void add(std::vector<std::string>& fields, const Row& values) {
    for (const auto& v : values) fields.push_back(v ? csv_number(*v) : std::string());
  }
  // The bytes go out when the object leaves scope, that is, when the command returns. It must
  // therefore be created after output_file_step has opened the unit, and the unit must stay open
  // until the return. Copying a Csv would write its rows twice.
  ~Csv() {
    if (!text.empty()) layout::write_bytes(kOutdd, text.data(), text.size());
  }
};

std::vector<std::string> csv_heads(std::vector<std::string> first, int32_t dim) {
  for (int32_t d = 1; d <= dim; ++d) first.push_back("dim" + std::to_string(d));
  return first;
}

// The fit table: squared loadings and sums per item row, then the sums.
struct FitRows {
  // These rows run parallel to FitData::rows, and the callers pair the two by index, so fit_rows
  // must add exactly one entry for each item row, in the same order. Each row here and in the
  // three below has dim + 1 cells, the last one being the total.
  std::vector<Row> item;  // dim squared loadings and their sum
  Row accounted, percent, alpha;
};

FitRows fit_rows(const FitData& f) {
  FitRows out;
  if (f.rotated) {
    // A dimension's squared structure loadings; the communality beside them.
    for (const ItemRow& r : f.rows) {
      // The last cell comes from the unrotated loadings and not from the squares beside it. Under
      // PROMAX the dimensions are correlated, so the squared structure loadings of a row need not
      // add up to its communality.
      Row q = squared(r.structure);
      std::optional<float> h;
      squared(r.unrotated, &h);
      q.push_back(h);
      out.item.push_back(std::move(q));
    }
    // The sums are built from the arrays of the variables and not from the rows just made. That is
    // what keeps supplementary items out and counts a variable shared by several items once.
    const FitSums s = rotated_fit_sums(f.nvar, f.dim, f.vload, f.vstructure, f.ev);
    out.accounted = s.accounted;
    out.accounted.push_back(s.total);
    out.percent = s.percent;
    out.percent.push_back(s.total_percent);
    out.alpha = s.alpha;
    out.alpha.push_back(s.alpha_total);
    return out;
  }
  for (const ItemRow& r : f.rows) {
    std::optional<float> sum;
    // Without rotation the total is simply the sum of the row: loadings of 0.6 and 0.3 give 0.36,
    // 0.09 and a total of 0.45.
    Row q = squared(r.load, &sum);
    q.push_back(sum);
    out.item.push_back(std::move(q));
  }
  const FitSums s = fit_sums(f.nvar, f.dim, f.vload, f.ev);
  out.accounted = s.accounted;
  out.accounted.push_back(s.total);
  out.percent = s.percent;
  out.percent.push_back(s.total_percent);
  out.alpha = s.alpha;
  out.alpha.push_back(s.alpha_total);
  return out;
}

}  // namespace

Outcome cmd_llod(RunState& st) {
  // PCADIM has to come first, because st.dim sizes every array and row that fit_data builds. When
  // fit_data returns nothing it has already reported the reason, so the command just ends and the
  // run goes on.
  if (st.dim == 0) return refuse(kMsgNeedPcadim);
  const auto f = fit_data(st);
  if (!f) return Outcome::Done;
  std::vector<writers::FitRow> rows;
  bool sup = false;
  for (const ItemRow& r : f->rows) {
    rows.push_back({row_label(*f, r), r.load});
    sup = sup || r.supplementary;
  }
  std::vector<std::string> notes{std::string(kNoteMark)};
  if (sup) notes.emplace_back(kNoteSup);
  if (!f->rotated) {
    writers::dsltfit(kLpdd, writers::cells::prcol(), kLoadTitle, dim_heads(st.dim), rows, true, notes);
    return Outcome::Done;
  }
  if (!st.rotation.oblique()) {
    notes.push_back(rotation_note(st));
    writers::dsltfit(kLpdd, writers::cells::prcol(), rotation_name(st) + " ROTATED LOADINGS ( ITEM,DIM )",
                     dim_heads(st.dim), rows, true, notes);
    return Outcome::Done;
  }
  // PROMAX: the pattern, the structure, and the correlations of the dimensions.
  writers::dsltfit(kLpdd, writers::cells::prcol(), "PROMAX PATTERN LOADINGS ( ITEM,DIM )", dim_heads(st.dim), rows,
                   true, {});
  std::vector<writers::FitRow> srows;
  for (const ItemRow& r : f->rows) srows.push_back({row_label(*f, r), r.structure});
  writers::dsltfit(kLpdd, writers::cells::prcol(), "PROMAX STRUCTURE LOADINGS ( ITEM,DIM )", dim_heads(st.dim), srows,
                   true, notes);
  // The notes on loadings belong under the structure table, which closes the pair of loading
  // tables. They are cleared here because the correlations carry their own notes and are printed
  // without the mark flag.
  notes.clear();
  std::vector<writers::FitRow> crows;
  const std::vector<Row> c = dimension_correlations(st);
  for (int32_t d = 1; d <= st.dim; ++d) crows.push_back({"DIM" + std::to_string(d), c[static_cast<size_t>(d - 1)]});
  notes.emplace_back("PATTERN: WEIGHTS OF THE DIMENSIONS; STRUCTURE: CORRELATIONS WITH THEM");
  notes.push_back(rotation_note(st));
  writers::dsltfit(kLpdd, writers::cells::prcol(), "CORRELATIONS OF THE PROMAX DIMENSIONS ( DIM,DIM )",
                   dim_heads(st.dim), crows, false, notes);
  return Outcome::Done;
}

Outcome cmd_dlod(RunState& st) {
  if (st.dim == 0) return refuse(kMsgNeedPcadim);
  const auto f = fit_data(st);
  if (!f) return Outcome::Done;
  // The file step comes after fit_data: it closes the output unit and opens the new name, so
  // results that fail the checks leave the current output file alone. A failed open ends the run,
  // unlike failed checks.
  if (!output_file_step(st)) return Outcome::Abort;
  note_rotated_file(st);
  const bool oblique = f->rotated && st.rotation.oblique();
  const std::vector<Row> corr = oblique ? dimension_correlations(st) : std::vector<Row>{};
  // The layout form has nothing to separate its blocks. Under PROMAX the pattern rows come first,
  // then as many structure rows, then the correlations: 10 complete item rows on 3 dimensions give
  // 10 + 10 + 3 = 23 lines. In the CSV form the first field names the block.
  if (!st.csv) {
    for (const ItemRow& r : f->rows) layout_row(st, r.load);
    if (oblique) {
      for (const ItemRow& r : f->rows) layout_row(st, r.structure);
      for (const Row& r : corr) layout_row(st, r);
    }
    return Outcome::Done;
  }
  Csv out;
  out.row(csv_heads({"row", "item", "name"}, st.dim));
  for (const ItemRow& r : f->rows) {
    std::vector<std::string> fields{r.supplementary ? "supplementary" : "item", std::to_string(r.item),
                                    csv_field(f->names.item_name(r.item))};
    out.add(fields, r.load);
    out.row(fields);
  }
  if (oblique) {
    for (const ItemRow& r : f->rows) {
      std::vector<std::string> fields{r.supplementary ? "supplementary structure" : "item structure",
                                      std::to_string(r.item), csv_field(f->names.item_name(r.item))};
      out.add(fields, r.structure);
      out.row(fields);
    }
    for (size_t d = 0; d < corr.size(); ++d) {
      std::vector<std::string> fields{"correlation", std::to_string(d + 1), "dim" + std::to_string(d + 1)};
      out.add(fields, corr[d]);
      out.row(fields);
    }
  }
  return Outcome::Done;
}

Outcome cmd_lfit(RunState& st) {
  if (st.dim == 0) return refuse(kMsgNeedPcadim);
  const auto f = fit_data(st);
  if (!f) return Outcome::Done;
  const FitRows t = fit_rows(*f);
  std::vector<writers::FitRow> rows;
  bool sup = false;
  for (size_t i = 0; i < f->rows.size(); ++i) {
    rows.push_back({row_label(*f, f->rows[i]), t.item[i]});
    sup = sup || f->rows[i].supplementary;
  }
  rows.push_back({"VARIANCE ACCOUNTED FOR", t.accounted});
  rows.push_back({"PERCENT OF NVAR", t.percent});
  rows.push_back({"CRONBACH ALPHA", t.alpha});
  std::vector<std::string> heads = dim_heads(st.dim);
  // The extra heading matches the total that fit_rows puts at the end of each row.
  heads.emplace_back("TOTAL");
  std::vector<std::string> notes;
  if (sup) notes.emplace_back(kNoteSup);
  if (!f->rotated) {
    writers::dsltfit(kLpdd, writers::cells::prcol(), kFitTitle, heads, rows, false, notes);
    return Outcome::Done;
  }
  notes.push_back(rotation_note(st));
  if (st.rotation.oblique()) {
    notes.emplace_back("DIMk: SQUARED STRUCTURE LOADINGS, WHAT DIMENSION k ACCOUNTS FOR ON ITS OWN;");
    notes.emplace_back("THE DIMENSIONS OVERLAP: A TOTAL IS THE COMMON VARIANCE, NOT THE ROW'S SUM");
  }
  notes.emplace_back("CRONBACH ALPHA IN TOTAL: FROM THE SUM OF THE UNROTATED EIGENVALUES");
  writers::dsltfit(kLpdd, writers::cells::prcol(), "VARIANCE ACCOUNTED FOR, " + rotation_name(st) + " ROTATED ( ITEM,DIM )",
                   heads, rows, false, notes);
  return Outcome::Done;
}

Outcome cmd_dfit(RunState& st) {
  if (st.dim == 0) return refuse(kMsgNeedPcadim);
  const auto f = fit_data(st);
  if (!f) return Outcome::Done;
  if (!output_file_step(st)) return Outcome::Abort;
  note_rotated_file(st);
  const FitRows t = fit_rows(*f);
  if (!st.csv) {
    for (const Row& r : t.item) layout_row(st, r);
    // The three sum rows pass through layout_row too, so one with a missing cell is left out. A
    // reader of the file cannot take it for granted that the last three lines are these.
    layout_row(st, t.accounted);
    layout_row(st, t.percent);
    layout_row(st, t.alpha);
    return Outcome::Done;
  }
  Csv out;
  std::vector<std::string> head = csv_heads({"row", "item", "name"}, st.dim);
  head.emplace_back("total");
  out.row(head);
  for (size_t i = 0; i < f->rows.size(); ++i) {
    const ItemRow& r = f->rows[i];
    std::vector<std::string> fields{r.supplementary ? "supplementary" : "item", std::to_string(r.item),
                                    csv_field(f->names.item_name(r.item))};
    out.add(fields, t.item[i]);
    out.row(fields);
  }
  // The pairs hold pointers into t, which outlives the loop, so the rows are not copied. The item
  // and name fields stay empty to keep the values under their dim columns.
  for (const auto& [name, r] : {std::pair{"variance", &t.accounted}, std::pair{"percent", &t.percent},
                                std::pair{"alpha", &t.alpha}}) {
    std::vector<std::string> fields{name, "", ""};
    out.add(fields, *r);
    out.row(fields);
  }
  return Outcome::Done;
}

namespace {

// One category of a categorical item with its quantification, the number
// of its samples and its centroid (nothing where it has no sample).
struct Centroid {
  // The category number is the 1-based position in the table that covers all items, not a position
  // within this item; value, score and label are looked up with it.
  int32_t item = 0;
  int32_t category = 0;
  float value = 0.0f;
  float score = 0.0f;
  int64_t samples = 0;
  Row x;
};

// The centroids of the categories of every categorical item, item after
// item, each item's categories in ascending value order. `abort` as for the
// score step.
std::optional<std::vector<Centroid>> centroids(RunState& st, bool& abort, Names& names) {
  // The sample scores are fetched once for all items, but the raw categories are read per item. If
  // one item fails, the centroids already gathered are dropped with it, so the callers get either
  // the full set or nothing.
  const auto t = item_table(st);
  if (!t) return std::nullopt;
  const auto sc = sample_score_array(st, abort);
  if (!sc) return std::nullopt;
  std::vector<Centroid> out;
  for (int32_t j = 1; j <= st.nitem; ++j) {
    if (t->levels.get(j) > 1) continue;
    const auto cats = item_categories(st, *t, j);
    if (!cats) return std::nullopt;
    if (cats->empty()) continue;
    std::vector<int> group;
    int32_t bad = 0;
    // group gives each sample the 0-based position of its category in cats, negative when it has
    // none. A positive bad is the record that could not be read; otherwise the failure concerns
    // the file as a whole.
    if (!sample_categories(st, *t, j, *cats, group, bad)) {
      log_line(bad > 0 ? "ERROR: RAW DATA RECORD " + std::to_string(bad) + " CANNOT BE READ; NO CENTROIDS SHOWN."
                       : std::string("ERROR: THE RAW DATA FILE CANNOT BE READ; NO CENTROIDS SHOWN."));
      command_failed(st);
      return std::nullopt;
    }
    std::vector<std::vector<double>> sum(cats->size(), std::vector<double>(static_cast<size_t>(st.dim), 0.0));
    std::vector<int64_t> count(cats->size(), 0);
    // The loop stops at the shorter of group and N, because the score array is addressed with N
    // samples per dimension. Samples without a category enter neither the sum nor the count, so
    // they do not pull a mean towards zero.
    for (size_t s = 0; s < group.size() && s < static_cast<size_t>(st.n); ++s) {
      if (group[s] < 0) continue;
      const size_t g = static_cast<size_t>(group[s]);
      ++count[g];
      for (int32_t d = 1; d <= st.dim; ++d) sum[g][static_cast<size_t>(d - 1)] += sc->at(static_cast<int32_t>(s + 1), d, st.n);
    }
    for (size_t g = 0; g < cats->size(); ++g) {
      const int32_t k = (*cats)[g];
      Centroid c{j, k, t->values.get(k), t->scores.get(k), count[g], {}};
      for (int32_t d = 1; d <= st.dim; ++d) {
        // A category without samples keeps its row but gets empty cells, which avoids a division
        // by zero. Otherwise the cell is the plain mean: scores of 0.5, -0.2 and 0.9 give 1.2 / 3
        // = 0.4.
        if (count[g] == 0) {
          c.x.emplace_back();
        } else {
          c.x.emplace_back(static_cast<float>(sum[g][static_cast<size_t>(d - 1)] / static_cast<double>(count[g])));
        }
      }
      out.push_back(std::move(c));
    }
  }
  names = t->names;
  return out;
}

}  // namespace

Outcome cmd_lcen(RunState& st) {
  if (st.dim == 0) return refuse(kMsgNeedPcadim);
  bool abort = false;
  Names names;
  const auto c = centroids(st, abort, names);
  // This test must precede the one for an empty result: both cases come back without centroids,
  // and only the flag tells a stop of the run from an ordinary refusal.
  if (abort) return Outcome::Abort;
  if (!c) return Outcome::Done;
  std::vector<writers::FitRow> rows;
  for (const Centroid& e : *c) {
    std::string label = names.item_name(e.item).substr(0, 12) + ": " + names.category_text(e.category, e.value);
    // The braces make a row of one cell holding the quantification; the centroid cells follow,
    // which matches the QUANTIF. heading in front of the dimensions.
    Row v{e.score};
    v.insert(v.end(), e.x.begin(), e.x.end());
    rows.push_back({label, v});
  }
  std::vector<std::string> heads{"QUANTIF."};
  for (const std::string& h : dim_heads(st.dim)) heads.push_back(h);
  writers::dsltfit(kLpdd, writers::cells::prcol(), kCenTitle, heads, rows, false,
                   {"QUANTIF.: QUANTIFICATION; DIMd: MEAN SAMPLE SCORE OF ITS SAMPLES ON DIMENSION d"});
  return Outcome::Done;
}

Outcome cmd_dcen(RunState& st) {
  if (st.dim == 0) return refuse(kMsgNeedPcadim);
  bool abort = false;
  Names names;
  const auto c = centroids(st, abort, names);
  if (abort) return Outcome::Abort;
  if (!c) return Outcome::Done;
  if (!output_file_step(st)) return Outcome::Abort;
  if (!st.csv) {
    // Categories without samples have empty cells, so layout_row leaves them out here, while the
    // CSV form lists them with a sample count of 0.
    for (const Centroid& e : *c) {
      Row v{e.score};
      v.insert(v.end(), e.x.begin(), e.x.end());
      layout_row(st, v);
    }
    return Outcome::Done;
  }
  Csv out;
  out.row(csv_heads({"item", "name", "value", "label", "quantification", "samples"}, st.dim));
  for (const Centroid& e : *c) {
    // Category k has its label at position k - 1. The list may be shorter than the number of
    // categories, and a category beyond its end gets an empty label.
    const std::string label = static_cast<size_t>(e.category) <= names.label.size()
                                  ? names.label[static_cast<size_t>(e.category - 1)]
                                  : std::string();
    std::vector<std::string> fields{std::to_string(e.item), csv_field(names.item_name(e.item)), csv_number(e.value),
                                    csv_field(label), csv_number(e.score), std::to_string(e.samples)};
    out.add(fields, e.x);
    out.row(fields);
  }
  return Outcome::Done;
}

}  // namespace driver

namespace driver {

// The axes are dimension numbers counted from 1 and are not checked here, so the caller must keep
// both within PCADIM. Under ROTATE the vectors are the rotated loadings, since load then holds the
// pattern.
std::optional<std::vector<graphics::ItemVector>> loading_vectors(RunState& st, const graphics::Axes& ax) {
  const auto f = fit_data(st);
  if (!f) {
    command_failed(st);
    return std::nullopt;
  }
  std::vector<graphics::ItemVector> v;
  for (const ItemRow& r : f->rows) {
    const auto& x = r.load[static_cast<size_t>(ax.a - 1)];
    const auto& y = r.load[static_cast<size_t>(ax.b - 1)];
    if (!x || !y) continue;  // no loading saved on one of the two dimensions
    v.push_back(graphics::ItemVector{f->names.item_name(r.item) + (r.supplementary ? " (supplementary)" : ""), *x, *y});
  }
  return v;
}

}  // namespace driver

namespace driver {

std::optional<graphics::ReportFit> report_fit(RunState& st) {
  const auto f = fit_data(st);
  if (!f) return std::nullopt;
  const FitRows t = fit_rows(*f);
  const auto wide = [](const Row& r) {
    std::vector<std::optional<double>> out;
    for (const auto& v : r) out.push_back(v ? std::optional<double>(*v) : std::nullopt);
    return out;
  };
  graphics::ReportFit out;
  for (size_t i = 0; i < f->rows.size(); ++i) {
    const ItemRow& r = f->rows[i];
    const std::string name = f->names.item_name(r.item);
    out.loadings.push_back({r.item, name, r.supplementary, wide(r.load)});
    out.fit.push_back({r.item, name, r.supplementary, wide(t.item[i])});
  }
  // The sum rows share the list with the items and carry item number 0, which no real item has.
  out.fit.push_back({0, "Variance accounted for", false, wide(t.accounted)});
  out.fit.push_back({0, "Percent of NVAR", false, wide(t.percent)});
  out.fit.push_back({0, "Cronbach's alpha", false, wide(t.alpha)});
  if (f->rotated) {
    const std::string words = rotation_words(st);
    out.loading_notes.push_back("These are the loadings after the " + words +
                                " rotation (Kaiser normalisation) of the components; the item scores, the category "
                                "quantifications and the plots of this page are those of the unrotated components.");
    out.fit_notes.push_back("Of the " + words + " rotated dimensions. The communalities (Total) are those of the "
                            "unrotated components, which a rotation keeps; Cronbach's alpha in Total is computed "
                            "from the sum of the unrotated eigenvalues.");
    if (st.rotation.oblique()) {
      out.loading_notes.push_back("Promax gives correlated dimensions: the table above is the pattern (the weights "
                                  "of the dimensions), the structure below holds the items' correlations with "
                                  "them.");
      out.fit_notes.push_back("A dimension's figures are its squared structure loadings, what it accounts for on "
                              "its own; the dimensions overlap, so Total is not the sum of a row.");
      for (const ItemRow& r : f->rows)
        out.structure.push_back({r.item, f->names.item_name(r.item), r.supplementary, wide(r.structure)});
      const std::vector<Row> c = dimension_correlations(st);
      for (size_t d = 0; d < c.size(); ++d)
        out.correlations.push_back({static_cast<int>(d + 1), "Dim " + std::to_string(d + 1), false, wide(c[d])});
    }
  }
  return out;
}

}  // namespace driver

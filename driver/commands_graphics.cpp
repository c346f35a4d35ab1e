// The picture commands: GCAT, GITM, GSCR, GBIP, GTRN and GEIV draw the
// results as vector plots into SVG, PDF or PNG files (the format chosen by
// the file's extension), with item names and category labels where the
// result file has them. Every one of them opens alike (components first, its
// words, the file name and its picture format, the axes): open_picture().
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "driver/commands.h"
#include "driver/csv_data.h"
#include "driver/graphics_data.h"
#include "driver/rotation.h"
#include "graphics/figure.h"
#include "graphics/plots.h"
#include "layout/layout.h"
#include "numeric/numeric.h"
#include "store/store.h"
#include "writers/writers.h"

namespace driver {

// ------------------------------------------------------------ names and labels

namespace {

std::string trim(std::string_view s) {
  const size_t a = s.find_first_not_of(' ');
  if (a == std::string_view::npos) return {};
  const size_t b = s.find_last_not_of(' ');
  return std::string(s.substr(a, b - a + 1));
}

// The characters of a text object of exactly `nchar` characters; empty when
// the object is absent, of another type or of another length.
std::string text_object(std::string_view name, int64_t nchar) {
  const store::ObjectInfo info = store::object_info(name);
  if (!info.found || info.type != store::kChar || info.n != nchar || nchar <= 0) return {};
  if (static_cast<int64_t>(info.nd) * 4 < nchar) return {};
  std::string buf(static_cast<size_t>(info.nd) * 4, ' ');
  store::mxgtch(name, std::span<char>(buf.data(), buf.size()));
  buf.resize(static_cast<size_t>(nchar));
  return buf;
}

}  // namespace

Names read_names(int32_t nitem, int32_t ncat) {
  Names n;
  // The names whole (INML where a name is longer than INAME keeps).
  const std::vector<std::string> names = item_names(nitem);
  for (int32_t j = 1; j <= std::max(nitem, 0); ++j) {
    const std::string name = static_cast<size_t>(j) <= names.size() ? names[static_cast<size_t>(j - 1)] : "";
    n.item.push_back(name.empty() ? "ITEM" + std::to_string(j) : name);
  }
  const std::string clab = ncat > 0 ? text_object("CLAB", int64_t{24} * ncat) : std::string();
  for (int32_t k = 1; k <= std::max(ncat, 0); ++k) {
    n.label.push_back(clab.empty() ? std::string()
                                   : trim(std::string_view(clab).substr(static_cast<size_t>(k - 1) * 24, 24)));
  }
  full_texts(nitem, ncat, n.label);  // the texts of text items in full
  return n;
}

std::string Names::item_name(int32_t j) const {
  if (j >= 1 && static_cast<size_t>(j) <= item.size()) return item[static_cast<size_t>(j - 1)];
  return "ITEM" + std::to_string(j);
}

std::string Names::category_text(int32_t k, float value) const {
  if (k >= 1 && static_cast<size_t>(k) <= label.size() && !label[static_cast<size_t>(k - 1)].empty()) {
    return label[static_cast<size_t>(k - 1)];
  }
  return graphics::value_text(value);
}

// ------------------------------------------------------------ gathering

namespace {

constexpr std::string_view kMsgPictureName = "ERROR: A PICTURE FILE NAME MUST END IN .svg, .pdf OR .png: ";
constexpr std::string_view kMsgItemRange = "ERROR: ITEM NUMBER OUT OF RANGE.";
constexpr std::string_view kMsgNotCategorical = "ERROR: THE ITEM IS NOT CATEGORICAL; IT HAS NO CATEGORIES.";

// A failure after which the run goes on.
void fail(RunState& st, std::string_view text) {
  log_line(text);
  command_failed(st);
}

}  // namespace

std::optional<graphics::Axes> plot_axes(RunState& st, int32_t a, int32_t b) {
  const auto inside = [&](int32_t axis) { return axis >= 1 && axis <= st.dim; };
  if (!inside(a) || !inside(b)) {
    fail(st, kMsgAxisRange);
    return std::nullopt;
  }
  Checks chk;
  const auto ev = chk.reals(look_up_quiet("GVE"), st.dim);
  if (!chk.ok()) {
    report_invalid(st, chk.failed());
    return std::nullopt;
  }
  return graphics::Axes{a, b, ev.get(a), ev.get(b)};
}

std::optional<ItemTable> item_table(RunState& st) {
  read_count("NITEM", st.nitem);
  read_count("NCAT", st.ncat);
  Checks chk;
  chk.count("NITEM", st.nitem);
  chk.count("NCAT", st.ncat);
  ItemTable t;
  t.levels = chk.ints(look_up("IDVB"), st.nitem);
  t.last = chk.ints(look_up("IDI"), st.nitem);
  chk.last_categories(t.last, st.nitem, st.ncat, "IDI");
  t.values = chk.reals(look_up("VAL"), st.ncat);
  t.scores = chk.reals(look_up("S"), st.ncat);
  if (!chk.ok()) {
    report_invalid(st, chk.failed());
    return std::nullopt;
  }
  t.names = read_names(st.nitem, st.ncat);
  return t;
}

std::optional<graphics::Figure> category_plot(RunState& st, const graphics::Axes& ax) {
  const auto c = category_configuration(st);
  if (!c) {
    command_failed(st);
    return std::nullopt;
  }
  const Found idvb = look_up_quiet("IDVB");
  const store::IntView lev = ints_or_empty(idvb);
  const Names names = read_names(st.nitem, st.ncat);
  std::vector<bool> ordinal(static_cast<size_t>(st.nitem), false);
  for (int32_t j = 1; j <= st.nitem && j <= lev.size(); ++j) ordinal[static_cast<size_t>(j - 1)] = lev.get(j) == 1;
  std::vector<graphics::CategoryPoint> pts;
  for (int32_t i = 1; i <= st.ncat; ++i) {
    const int32_t k = c->order.get(i);
    const int32_t item = c->itm.get(k);
    const float value = c->val.get(k);
    pts.push_back(graphics::CategoryPoint{item, value, names.item_name(item) + ": " + names.category_text(k, value),
                                          c->x.at(i, ax.a, st.ncat), c->x.at(i, ax.b, st.ncat)});
  }
  return graphics::category_figure(ax, pts, ordinal);
}

std::optional<std::vector<graphics::ItemVector>> item_vectors(RunState& st, const graphics::Axes& ax) {
  const auto w = item_score_array(st);
  if (!w) {
    command_failed(st);
    return std::nullopt;
  }
  const Names names = read_names(st.nitem, 0);
  std::vector<graphics::ItemVector> v;
  for (int32_t j = 1; j <= st.nitem; ++j) {
    v.push_back(graphics::ItemVector{names.item_name(j), w->at(j, ax.a, st.nitem), w->at(j, ax.b, st.nitem)});
  }
  return v;
}

std::optional<graphics::SampleScores> sample_points(RunState& st, const graphics::Axes& ax, bool& abort) {
  const auto sc = sample_score_array(st, abort);
  if (!sc) {
    if (!abort) command_failed(st);
    return std::nullopt;
  }
  graphics::SampleScores s;
  // The two columns are checked once, then copied in one run each.
  const auto column = [&](int32_t d, std::vector<double>& out) {
    const store::RealView c = sc->sub(static_cast<int32_t>(sc->index(1, d, st.n)), st.n);
    const unsigned char* bytes = c.bytes();
    out.clear();
    out.reserve(static_cast<size_t>(c.size()));
    for (size_t t = 0; t < static_cast<size_t>(c.size()); ++t) {
      float v;
      std::memcpy(&v, bytes + 4 * t, 4);
      out.push_back(v);
    }
  };
  column(ax.a, s.x);
  column(ax.b, s.y);
  return s;
}

namespace {

bool list_directed(std::string_view layout_text) {
  return !layout_text.empty() && layout_text[0] == '*' &&
         layout_text.find_first_not_of(' ', 1) == std::string_view::npos;
}

}  // namespace

// The category of `item` of every sample, read again from the raw data file
// the held scores were made from (kept open with them; the file open on the
// raw data unit when the scores came otherwise): the index of the category
// among the item's categories in ascending value order, -1 for a value that
// is no category (a missing code). False, with the record number, when a
// record cannot be read.
bool sample_categories(RunState& st, const ItemTable& t, int32_t item, const std::vector<int32_t>& cats,
                       std::vector<int>& group, int32_t& bad) {
  std::vector<std::vector<float>> v;
  const int32_t items[] = {item};
  if (!sample_values(st, items, v, bad)) return false;
  categories_of(t, cats, v[0], group);
  return true;
}

void categories_of(const ItemTable& t, const std::vector<int32_t>& cats, const std::vector<float>& values,
                   std::vector<int>& group) {
  std::vector<float> value(cats.size());
  for (size_t g = 0; g < cats.size(); ++g) value[g] = t.values.get(cats[g]);
  group.assign(values.size(), -1);
  for (size_t s = 0; s < values.size(); ++s)
    for (size_t g = 0; g < cats.size(); ++g)
      if (value[g] == values[s]) group[s] = static_cast<int>(g);
}

bool sample_values(RunState& st, std::span<const int32_t> items, std::vector<std::vector<float>>& values,
                   int32_t& bad) {
  values.assign(items.size(), {});
  std::array<char, kTitleLen> format;
  format.fill(' ');
  if (store::object_info("FORMAT").found) store::mxgtch("FORMAT", format);
  layout::UserFormat fmt;
  fmt.set(std::string_view(format.data(), format.size()));
  const bool free_form = list_directed(fmt.text());
  if (is_csv_format(fmt.text())) {
    for (size_t i = 0; i < items.size(); ++i)
      if (!csv_item_values(st, layout::is_open(kScoredd) ? kScoredd : kRawdd, items[i], values[i], bad)) return false;
    return true;
  }
  int32_t nhead = 0;
  const store::ObjectInfo h = store::object_info("NHEAD");
  if (h.found && h.type == store::kIscl) store::mxgtis("NHEAD", nhead);

  constexpr layout::Want kWant{.error = true, .end = true};
  const int32_t unit = layout::is_open(kScoredd) ? kScoredd : kRawdd;
  layout::rewind(unit);
  static const layout::Format kSkip("(A1)");
  for (int32_t r = 1; r <= nhead; ++r) {
    std::array<char, 1> c{};
    if (layout::read(unit, kSkip, {layout::AOut(c)}, kWant) != layout::Status::Ok) {
      bad = r;
      layout::rewind(unit);
      return false;
    }
  }
  store::RealBuffer rec(st.nitem);
  const store::RealView x = rec.view();
  const layout::Dest dest[] = {layout::RealsOut(x.mutable_bytes(), x.size())};
  for (std::vector<float>& v : values) v.reserve(static_cast<size_t>(st.n));
  for (int32_t s = 1; s <= st.n; ++s) {
    const layout::Status status = free_form ? layout::read_list(unit, dest, kWant)
                                            : layout::read(unit, fmt, dest, kWant);
    if (status != layout::Status::Ok) {
      bad = s;
      layout::rewind(unit);
      return false;
    }
    for (size_t i = 0; i < items.size(); ++i) values[i].push_back(x.get(items[i]));
  }
  layout::rewind(unit);
  return true;
}

int32_t density_weight_item(RunState& st) {
  if (static_cast<size_t>(std::max(st.n, 0)) <= graphics::kDensityThreshold) return 0;
  OutsideItems outside;
  if (std::string why; !outside_items(st.nitem, outside, why)) return 0;
  return outside.weight;
}

std::vector<float> case_weights(std::vector<float> values) {
  for (float& v : values)
    if (!(std::isfinite(v) && v > 0.0f)) v = 0.0f;
  return values;
}

bool sample_weights(RunState& st, std::vector<float>& weights, int32_t& bad) {
  weights.clear();
  bad = 0;
  const int32_t item = density_weight_item(st);
  if (item == 0) return true;
  if (st.score_weights.size() != static_cast<size_t>(st.n)) {
    std::vector<std::vector<float>> v;
    const int32_t items[] = {item};
    if (!sample_values(st, items, v, bad)) return false;
    st.score_weights = case_weights(std::move(v[0]));
  }
  weights = st.score_weights;
  return true;
}

std::optional<std::vector<int32_t>> item_categories(RunState& st, const ItemTable& t, int32_t item) {
  if (item < 1 || item > st.nitem) {
    fail(st, kMsgItemRange);
    return std::nullopt;
  }
  if (t.levels.get(item) > 1) {
    fail(st, kMsgNotCategorical);
    return std::nullopt;
  }
  const int32_t first = item == 1 ? 1 : t.last.get(item - 1) + 1;
  std::vector<int32_t> cats(static_cast<size_t>(std::max(0, t.last.get(item) - first + 1)));
  std::iota(cats.begin(), cats.end(), first);
  std::stable_sort(cats.begin(), cats.end(),
                   [&](int32_t p, int32_t q) { return t.values.get(p) < t.values.get(q); });
  return cats;
}

store::RealView exact_reals(std::string_view name, int64_t n) {
  const Found f = look_up_quiet(name);
  if (n <= 0 || f.info.type != store::kSary || f.info.n != n || element_count(f.info) != n) return {};
  const store::RealView v = reals_or_empty(f);
  return v.size() == n ? v : store::RealView{};
}

std::vector<graphics::Interval> bootstrap_intervals(std::string_view lo, std::string_view hi, int64_t n) {
  const store::RealView vlo = exact_reals(lo, n), vhi = exact_reals(hi, n);
  std::vector<graphics::Interval> out;
  if (vlo.empty() || vhi.empty()) return out;
  for (int32_t i = 1; i <= static_cast<int32_t>(n); ++i) out.push_back(graphics::Interval{vlo.get(i), vhi.get(i)});
  return out;
}

std::optional<graphics::Figure> transformation_plot(RunState& st, int32_t item) {
  const auto t = item_table(st);
  if (!t) return std::nullopt;
  const auto cats = item_categories(st, *t, item);
  if (!cats) return std::nullopt;
  graphics::Transformation tr;
  tr.item = t->names.item_name(item);
  tr.ordinal = t->levels.get(item) == 1;
  for (int32_t k : *cats) {
    tr.values.push_back(t->values.get(k));
    tr.scores.push_back(t->scores.get(k));
    tr.labels.push_back(static_cast<size_t>(k) <= t->names.label.size() ? t->names.label[static_cast<size_t>(k - 1)]
                                                                         : std::string());
  }
  // The bootstrap interval of each quantification S; after RVITEM (a
  // negative reversal flag) S is reversed, and so is its interval.
  const std::vector<graphics::Interval> all = bootstrap_intervals("BSLO", "BSHI", st.ncat);
  if (!all.empty()) {
    const store::RealView rev = reals_or_empty(look_up_quiet("RVFL"));
    const bool reversed = rev.size() >= st.nitem && item <= rev.size() && rev.get(item) < 0;
    for (int32_t k : *cats) {
      const graphics::Interval i = all[static_cast<size_t>(k - 1)];
      tr.intervals.push_back(reversed ? graphics::Interval{-i.hi, -i.lo} : i);
    }
  }
  return graphics::transformation_figure(tr);
}

std::optional<std::vector<double>> all_eigenvalues(RunState& st) {
  read_count("NVAR", st.nvar);
  read_count("NITEM", st.nitem);
  Checks chk;
  chk.count("NVAR", st.nvar);
  chk.count("NITEM", st.nitem);
  if (chk.ok()) chk.require(st.nvar >= 1 && st.nvar <= st.nitem, "V");
  const auto corr = chk.reals(look_up("V"), times(st.nitem, st.nvar));
  if (chk.ok() && times(st.nvar, st.nvar) > store::mxcwrk.capacity) chk.fail("V");
  if (!chk.ok()) {
    report_invalid(st, chk.failed());
    return std::nullopt;
  }
  writers::dsscov(st.nitem, st.nvar, corr);
  const int32_t n = st.nvar;
  std::vector<double> out;
  if (n == 1) {
    out.push_back(corr.get(1));
    return out;
  }
  // Every eigenvalue of the matrix, from a copy: the run's seed and the
  // components stay as they are.
  store::RealBuffer a(n * n), ev(n), vec(n), w1(n), w2(n), w3(n), w4(n), w5(n), w6(n), w7(n + 2);
  store::IntBuffer w8(n);
  writers::dsmcpy(st.nitem, n, n, corr, a.view());
  int32_t seed = kDefaultSeed;
  numeric::givho1(n, n, a.view(), n, ev.view(), 1, vec.view(), seed, w1.view(), w2.view(), w3.view(), w4.view(),
                  w5.view(), w6.view(), w7.view(), w8.view());
  for (int32_t k = 1; k <= n; ++k) out.push_back(ev.get(k));
  return out;
}

// ------------------------------------------------------------ commands

namespace {

constexpr int32_t kGrdd = 13;  // picture and report files, one at a time

// Whether the word of a picture file names a known format; the failure is
// told on the run log and the run goes on. An empty name is left to the open
// failure path.
bool picture_name(RunState& st, const std::string& name) {
  if (name.empty() || graphics::format_of(name)) return true;
  fail(st, std::string(kMsgPictureName) + store::visible_text(name));
  return false;
}

}  // namespace

// A file the run has open on another unit (the run log, the result file,
// the raw data file, the command input, a redirected listing) is refused as
// by the D-commands: writing it would destroy it.
Outcome write_file(RunState& st, const std::string& name, std::string_view bytes) {
  (void)st;
  if (!check_not_in_use(kGrdd, name)) return Outcome::Abort;
  if (!open_or_report(kGrdd, name, layout::Access::Binary)) return Outcome::Abort;
  layout::write_bytes(kGrdd, bytes.data(), bytes.size());
  layout::close(kGrdd);
  return Outcome::Done;
}

namespace {

Outcome write_picture(RunState& st, const std::string& name, const graphics::Figure& f) {
  if (name.empty()) return write_file(st, name, {});
  std::string bytes, reason;
  if (!graphics::render(f, *graphics::format_of(name), bytes, reason)) {
    fail(st, "ERROR: CANNOT DRAW " + store::visible_text(name) + " (" + reason + ")");
    return Outcome::Done;
  }
  return write_file(st, name, bytes);
}

// The words of a picture command: whole numbers from word 2 on (the two
// dimensions a b, or an item, given by number or by name), then the file
// name, then, where the command takes one, an optional item (GSCR's
// colouring, by number or by name).
struct PictureWords {
  int32_t numbers = 0;      // whole numbers before the file name: 0 to 2
  bool axes = false;        // the two numbers are dimensions, drawn as axes
  bool item_after = false;  // an item number may follow the file name
};

constexpr PictureWords kAxesWords{2, true, false};  // GCAT, GITM, GBIP: a b file
constexpr PictureWords kScoreWords{2, true, true};  // GSCR: a b file [item]
constexpr PictureWords kItemWords{1, false, false}; // GTRN: item file
constexpr PictureWords kFileWords{0, false, false}; // GEIV: file

// What the opening of a picture command found.
struct PictureStart {
  std::array<int32_t, 2> number{};    // the numbers before the file name
  std::string name;                   // the file name
  std::optional<int32_t> item;        // the item after the file name, when given
  std::optional<graphics::Axes> axes; // the two dimensions with their eigenvalues
};

// The opening every picture command shares, in this order: components
// first (PCADIM, else the command is refused and the run aborted), the
// words (a number that cannot be read aborts the run), a picture file name
// (else the command fails), the axes in range (else it fails). Gives the
// outcome when the command ends there, nothing when the picture may be
// drawn.
std::optional<Outcome> open_picture(RunState& st, const PictureWords& words, PictureStart& p) {
  if (st.dim == 0) return refuse(kMsgNeedPcadim);
  const int32_t file_word = words.numbers + 2;
  st.split(file_word);
  // Dimensions are numbers; an item (GTRN's) is a number or an item name.
  for (int32_t k = 0; k < words.numbers; ++k) {
    int32_t& v = p.number[static_cast<size_t>(k)];
    if (!(words.axes ? read_int(st, k + 2, v) : read_item(st, k + 2, v))) return Outcome::Abort;
  }
  p.name = st.file_name(file_word);
  if (words.item_after && word_count(st) > file_word) {
    st.split(file_word + 1);
    int32_t item = 0;
    if (!read_item(st, file_word + 1, item)) return Outcome::Abort;
    p.item = item;
  }
  if (!picture_name(st, p.name)) return Outcome::Done;
  if (words.axes) {
    p.axes = plot_axes(st, p.number[0], p.number[1]);
    if (!p.axes) return Outcome::Done;
  }
  return std::nullopt;
}

// The case weights of the samples of a density picture (none below the
// threshold or without a weight item); false, told on the run log, when the
// file the scores were made from cannot be read again.
// The failure of a picture whose raw data record `bad` (0: the file) cannot
// be read again.
void unreadable(RunState& st, int32_t bad) {
  fail(st, bad > 0 ? "ERROR: RAW DATA RECORD " + std::to_string(bad) + " CANNOT BE READ; NO PICTURE WRITTEN."
                   : std::string("ERROR: THE RAW DATA FILE CANNOT BE READ; NO PICTURE WRITTEN."));
}

bool weigh_samples(RunState& st, graphics::SampleScores& s) {
  int32_t bad = 0;
  if (sample_weights(st, s.weight, bad)) return true;
  unreadable(st, bad);
  return false;
}

}  // namespace

Outcome cmd_gcat(RunState& st) {
  PictureStart p;
  if (const auto ended = open_picture(st, kAxesWords, p)) return *ended;
  const auto f = category_plot(st, *p.axes);
  if (!f) return Outcome::Done;
  return write_picture(st, p.name, *f);
}

Outcome cmd_gitm(RunState& st) {
  PictureStart p;
  if (const auto ended = open_picture(st, kAxesWords, p)) return *ended;
  const auto v = item_vectors(st, *p.axes);
  if (!v) return Outcome::Done;
  return write_picture(st, p.name, graphics::item_figure(*p.axes, *v));
}

Outcome cmd_glod(RunState& st) {
  // GLOD file draws dimensions 1 and 2; GLOD a b file the two given.
  PictureStart p;
  const bool file_only = word_count(st) <= 2;
  if (file_only) {
    if (const auto ended = open_picture(st, kFileWords, p)) return *ended;
    p.axes = plot_axes(st, 1, 2);
    if (!p.axes) return Outcome::Done;
  } else if (const auto ended = open_picture(st, kAxesWords, p)) {
    return *ended;
  }
  const auto v = loading_vectors(st, *p.axes);
  if (!v) return Outcome::Done;
  graphics::Figure f = graphics::loading_figure(*p.axes, *v);
  if (st.rotation.active() && !label_rotated(st, f, *p.axes)) return Outcome::Done;
  return write_picture(st, p.name, f);
}

Outcome cmd_gscr(RunState& st) {
  PictureStart p;
  if (const auto ended = open_picture(st, kScoreWords, p)) return *ended;
  const graphics::Axes& ax = *p.axes;
  std::optional<ItemTable> t;
  std::optional<std::vector<int32_t>> cats;
  if (p.item) {
    t = item_table(st);
    if (!t) return Outcome::Done;
    cats = item_categories(st, *t, *p.item);
    if (!cats) return Outcome::Done;
  }
  bool abort = false;
  // Under ROTATE the rotated sample scores (those of LRSC).
  auto s = st.rotation.active() ? rotated_sample_points(st, ax, abort) : sample_points(st, ax, abort);
  if (abort) return Outcome::Abort;
  if (!s) return Outcome::Done;
  if (!p.item) {
    if (!weigh_samples(st, *s)) return Outcome::Done;
  } else {
    // The colouring item and the case weights (unless kept) in one reading
    // of the file.
    const int32_t weight = density_weight_item(st);
    const bool kept = weight == 0 || st.score_weights.size() == static_cast<size_t>(st.n);
    std::vector<int32_t> items{*p.item};
    if (!kept) items.push_back(weight);
    std::vector<std::vector<float>> values;
    if (int32_t bad = 0; !sample_values(st, items, values, bad)) {
      unreadable(st, bad);
      return Outcome::Done;
    }
    categories_of(*t, *cats, values[0], s->group);
    if (!kept) st.score_weights = case_weights(std::move(values[1]));
    if (weight != 0) s->weight = st.score_weights;
    s->item = t->names.item_name(*p.item);
    for (int32_t k : *cats) s->legend.push_back(t->names.category_text(k, t->values.get(k)));
  }
  graphics::Figure f = graphics::sample_figure(ax, std::move(*s));
  if (st.rotation.active() && !label_rotated(st, f, ax)) return Outcome::Done;
  return write_picture(st, p.name, f);
}

Outcome cmd_gbip(RunState& st) {
  PictureStart p;
  if (const auto ended = open_picture(st, kAxesWords, p)) return *ended;
  // Under ROTATE the rotated sample scores (LRSC) with the rotated loadings
  // (GLOD's vectors), which together give back the scaled items.
  const bool rotated = st.rotation.active();
  const auto v = rotated ? loading_vectors(st, *p.axes) : item_vectors(st, *p.axes);
  if (!v) return Outcome::Done;
  bool abort = false;
  auto s = rotated ? rotated_sample_points(st, *p.axes, abort) : sample_points(st, *p.axes, abort);
  if (abort) return Outcome::Abort;
  if (!s) return Outcome::Done;
  if (!weigh_samples(st, *s)) return Outcome::Done;
  graphics::Figure f = graphics::biplot_figure(*p.axes, std::move(*s), *v);
  if (rotated && !label_rotated(st, f, *p.axes)) return Outcome::Done;
  return write_picture(st, p.name, f);
}

Outcome cmd_gtrn(RunState& st) {
  PictureStart p;
  if (const auto ended = open_picture(st, kItemWords, p)) return *ended;
  const auto f = transformation_plot(st, p.number[0]);
  if (!f) return Outcome::Done;
  return write_picture(st, p.name, *f);
}

Outcome cmd_geiv(RunState& st) {
  PictureStart p;
  if (const auto ended = open_picture(st, kFileWords, p)) return *ended;
  const auto ev = all_eigenvalues(st);
  if (!ev) return Outcome::Done;
  const auto n = static_cast<int64_t>(ev->size());
  return write_picture(st, p.name,
                       graphics::scree_figure(*ev, st.dim, bootstrap_intervals("BELO", "BEHI", n),
                                              permutation_percentiles(n)));
}

}  // namespace driver

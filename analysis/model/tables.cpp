// The tables of the analysis made from records as they come, and the
// tables of some of their items.
#include "analysis/model/tables.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>
#include <type_traits>


namespace analysis {

void Tables::shape() {
  first.clear();
  kcat.clear();
  numpos.clear();
  int64_t nc = 0;
  nnum = 0;
  for (size_t j = 0; j < items.size(); ++j) {
    first.push_back(static_cast<int32_t>(nc));
    if (categorical(j)) {
      kcat.push_back(static_cast<int32_t>(items[j].val.size()));
      numpos.push_back(-1);
      nc += static_cast<int64_t>(items[j].val.size());
    } else {
      kcat.push_back(0);
      numpos.push_back(numerical(j) ? nnum++ : -1);
    }
  }
  ncat = static_cast<int32_t>(nc);
  const auto c = static_cast<size_t>(ncat), k = static_cast<size_t>(nnum);
  count.assign(c, 0);
  cross.assign(c * c, 0);
  cn_count.assign(c * k, 0);
  nn_count.assign(k * k, 0);
  cn_sum.assign(c * k, {});
  nn_sum_k.assign(k * k, {});
  nn_sum_l.assign(k * k, {});
  nn_sum_kl.assign(k * k, {});
  weight.assign(weighted ? c : 0, {});
  wcross.assign(weighted ? c * c : 0, {});
  cn_weight.assign(weighted ? c * k : 0, {});
  nn_weight.assign(weighted ? k * k : 0, {});
}


}  // namespace analysis

namespace analysis {

namespace {

// No finite value has this pattern (it is a NaN): an empty slot.
constexpr uint32_t kNoKey = 0xffffffffu;

// The codes of one item's distinct values in the order they came: small
// whole numbers (the usual codes) by a table, other values by open
// addressing on their bit patterns (+0 for both zeros).
class CodeBook {
 public:
  // The code of the value, a new one when it is new (fresh set then).
  int32_t code(float v, bool& fresh) {
    fresh = false;
    if (v >= static_cast<float>(kLowest) && v < static_cast<float>(kLowest + kWhole)) {
      const auto whole = static_cast<int32_t>(v);
      if (static_cast<float>(whole) == v) {
        int32_t& c = table_[static_cast<size_t>(whole - kLowest)];
        if (c < 0) {
          c = static_cast<int32_t>(values_.size());
          values_.push_back(v);
          fresh = true;
        }
        return c;
      }
    }
    const uint32_t key = std::bit_cast<uint32_t>(v == 0.0f ? 0.0f : v);
    size_t slot = (key * 0x9E3779B1u) & mask_;
    while (keys_[slot] != kNoKey) {
      if (keys_[slot] == key) return codes_[slot];
      slot = (slot + 1) & mask_;
    }
    keys_[slot] = key;
    codes_[slot] = static_cast<int32_t>(values_.size());
    values_.push_back(v);
    fresh = true;
    if (++used_ * 2 > keys_.size()) grow();
    return codes_[slot];
  }
  const std::vector<float>& values() const { return values_; }
  // The value of the pattern `bits`, if it came, becomes v.
  void replace(uint32_t bits, float v) {
    for (float& x : values_)
      if (std::bit_cast<uint32_t>(x) == bits) x = v;
  }

 private:
  void grow() {
    std::vector<uint32_t> keys(keys_.size() * 2, kNoKey);
    std::vector<int32_t> codes(keys_.size() * 2);
    keys.swap(keys_);
    codes.swap(codes_);
    mask_ = keys_.size() - 1;
    for (size_t i = 0; i < keys.size(); ++i) {
      if (keys[i] == kNoKey) continue;
      size_t s = (keys[i] * 0x9E3779B1u) & mask_;
      while (keys_[s] != kNoKey) s = (s + 1) & mask_;
      keys_[s] = keys[i];
      codes_[s] = codes[i];
    }
  }

  static constexpr int32_t kLowest = -128;
  static constexpr int32_t kWhole = 1152;  // whole numbers -128 to 1023
  std::vector<int32_t> table_ = std::vector<int32_t>(kWhole, -1);
  std::vector<uint32_t> keys_ = std::vector<uint32_t>(16, kNoKey);
  std::vector<int32_t> codes_ = std::vector<int32_t>(16);
  size_t mask_ = 15;
  size_t used_ = 0;
  std::vector<float> values_;  // by code, each as it first came
};

}  // namespace

// The tables while they grow: every categorical item q holds `cap[q]`
// places from `off[q]` in one numbering of cap_total places, so that a new
// category costs nothing until an item's places are used up; then its
// places double and every table is laid out again.
struct TableStream::State {
  std::vector<TableItem> items;
  std::vector<int32_t> columns;
  int32_t stride = 0;
  bool weighted = false;
  std::function<bool(int64_t)> too_many;
  std::function<void(int64_t)> all_missing;
  bool complete = true;
  int64_t n = 0;
  exact::WeightSum wn;

  std::vector<int32_t> catitems, numitems;  // items by kind
  std::vector<CodeBook> books;               // per categorical item
  std::vector<int32_t> cap, off;
  int32_t places = 0;                        // sum of cap
  int64_t found = 0;                         // categories found
  std::vector<char> coded, passive;          // per item: has missing codes; they are PASSIVE
  size_t active = 0;                         // items neither weight nor supplementary
  bool marked = false;                       // values of the pattern `marker` are missing codes too
  uint32_t marker = 0;

  // Indexed by place (and numerical item).
  std::vector<int64_t> count, cross, cn_count;
  std::vector<exact::WeightSum> weight, wcross, cn_weight;
  std::vector<exact::ValueSum> cn_sum;
  std::vector<int64_t> nn_count;
  std::vector<exact::WeightSum> nn_weight;
  std::vector<exact::ValueSum> nn_sum_k, nn_sum_l, nn_sum_kl;

  std::vector<int32_t> codes;  // a block's codes per item (-1: PASSIVE missing)
  std::vector<float> xs;
  std::vector<char> obs;

  // Whether v is a missing code of item j (a marked cell among them),
  // counted for the item and, unless it is supplementary, the record.
  bool take_code(size_t j, float v, size_t& missing) {
    const auto& c = items[j].missing;
    const bool code = (coded[j] != 0 && std::binary_search(c.begin(), c.end(), v)) ||
                      (marked && std::bit_cast<uint32_t>(v) == marker);
    if (code) {
      ++items[j].nmiss;
      missing += items[j].supplementary ? 0 : 1;
    }
    return code;
  }

  // Lays the tables out for the places `ncap` (each item keeping its codes).
  void layout(const std::vector<int32_t>& ncap) {
    const size_t nci = catitems.size(), nn = numitems.size();
    std::vector<int32_t> noff(nci);
    int32_t total = 0;
    for (size_t q = 0; q < nci; ++q) {
      noff[q] = total;
      total += ncap[q];
    }
    const auto P = static_cast<size_t>(total), oldP = static_cast<size_t>(places);
    // Old place p of item q, code k -> new place.
    std::vector<int32_t> move(oldP, -1);
    for (size_t q = 0; q < nci; ++q)
      for (int32_t k = 0; k < cap[q]; ++k) move[static_cast<size_t>(off[q] + k)] = noff[q] + k;
    const auto relay = [&](auto& v, size_t width) {
      using T = typename std::remove_reference_t<decltype(v)>::value_type;
      std::vector<T> w(P * width);
      for (size_t p = 0; p < oldP; ++p)
        for (size_t k = 0; k < width; ++k) w[static_cast<size_t>(move[p]) * width + k] = v[p * width + k];
      v.swap(w);
    };
    // Per-place tables, the (place x numerical item) ones place-major here.
    relay(count, 1);
    if (weighted) relay(weight, 1);
    relay(cn_count, nn);
    relay(cn_sum, nn);
    if (weighted) relay(cn_weight, nn);
    const auto relay2 = [&](auto& v) {
      using T = typename std::remove_reference_t<decltype(v)>::value_type;
      std::vector<T> w(P * P);
      for (size_t a = 0; a < oldP; ++a)
        for (size_t b = 0; b < oldP; ++b)
          w[static_cast<size_t>(move[b]) * P + static_cast<size_t>(move[a])] = v[b * oldP + a];
      v.swap(w);
    };
    relay2(cross);
    if (weighted) relay2(wcross);
    cap = ncap;
    off = noff;
    places = total;
  }

  // A new category of categorical item q (its code `k`).
  void fresh(size_t q, int32_t k) {
    ++found;
    if (complete && too_many && too_many(found)) {
      // Beyond what the tables may hold: only the categories are counted.
      complete = false;
      std::vector<int64_t>().swap(cross);
      std::vector<exact::WeightSum>().swap(wcross);
      return;
    }
    if (!complete || k < cap[q]) return;
    std::vector<int32_t> ncap = cap;
    ncap[q] = std::max(4, cap[q] * 2);
    layout(ncap);
  }
};

TableStream::TableStream(std::vector<TableItem> items, std::vector<int32_t> columns, int32_t stride, bool weighted,
                         std::function<bool(int64_t)> too_many, std::function<void(int64_t)> all_missing)
    : st_(std::make_unique<State>()) {
  State& s = *st_;
  s.items = std::move(items);
  s.columns = std::move(columns);
  s.stride = stride;
  s.weighted = weighted;
  s.too_many = std::move(too_many);
  s.all_missing = std::move(all_missing);
  for (size_t j = 0; j < s.items.size(); ++j) {
    if (!s.items[j].weight)
      (s.items[j].level != Level::Numeric ? s.catitems : s.numitems).push_back(static_cast<int32_t>(j));
    // A record missing in every item: in every item that is analysed.
    if (!s.items[j].weight && !s.items[j].supplementary) ++s.active;
    s.coded.push_back(s.items[j].missing.empty() ? 0 : 1);
    s.passive.push_back(s.items[j].treatment == Treatment::Passive ? 1 : 0);
  }
  s.books.resize(s.catitems.size());
  s.cap.assign(s.catitems.size(), 0);
  s.off.assign(s.catitems.size(), 0);
  const size_t nn = s.numitems.size();
  s.nn_count.assign(nn * nn, 0);
  s.nn_sum_k.assign(nn * nn, {});
  s.nn_sum_l.assign(nn * nn, {});
  s.nn_sum_kl.assign(nn * nn, {});
  if (weighted) s.nn_weight.assign(nn * nn, {});
  std::vector<int32_t> ncap(s.catitems.size(), 8);
  s.layout(ncap);
}

TableStream::~TableStream() = default;

bool TableStream::complete() const { return st_->complete; }

void TableStream::mark_cells(uint32_t bits) {
  st_->marked = true;
  st_->marker = bits;
}

void TableStream::add(const float* values, int32_t m, const float* weights) {
  State& s = *st_;
  constexpr int32_t kBlock = 1024;  // records
  const size_t nci = s.catitems.size(), nni = s.numitems.size();
  s.codes.resize(nci * kBlock);
  s.xs.resize(nni * kBlock);
  s.obs.resize(nni * kBlock);
  for (int32_t t0 = 0; t0 < m; t0 += kBlock) {
    const int32_t mb = std::min(kBlock, m - t0);
    // The block's places (-1 for a PASSIVE missing entry) and numerical
    // values with whether each is observed; the counts of the items alone.
    for (int32_t i = 0; i < mb; ++i) {
      const float* row = values + static_cast<size_t>(t0 + i) * static_cast<size_t>(s.stride);
      const float w = weights != nullptr ? weights[t0 + i] : 1.0f;
      ++s.n;
      if (s.weighted) s.wn.add(w);
      size_t missing = 0;
      int32_t* cs = s.codes.data() + static_cast<size_t>(i) * nci;
      for (size_t q = 0; q < nci; ++q) {
        const auto j = static_cast<size_t>(s.catitems[q]);
        const float v = row[s.columns[j]];
        TableItem& it = s.items[j];
        const bool code = s.take_code(j, v, missing);
        if (code && s.passive[j] != 0) {
          cs[q] = -1;
          continue;
        }
        ++it.nobs;
        if (s.weighted) it.wobs.add(w);
        bool fresh = false;
        const int32_t k = s.books[q].code(v, fresh);
        if (fresh) s.fresh(q, k);
        if (!s.complete) {
          cs[q] = -1;
          continue;
        }
        // The item's own code: a later category of the block may lay the
        // places out again before the crosses are added.
        cs[q] = k;
        const int32_t c = s.off[q] + k;
        ++s.count[static_cast<size_t>(c)];
        if (s.weighted) s.weight[static_cast<size_t>(c)].add(w);
      }
      float* x = s.xs.data() + static_cast<size_t>(i) * nni;
      char* o = s.obs.data() + static_cast<size_t>(i) * nni;
      for (size_t q = 0; q < nni; ++q) {
        const auto j = static_cast<size_t>(s.numitems[q]);
        const float v = row[s.columns[j]];
        TableItem& it = s.items[j];
        const bool code = s.take_code(j, v, missing);
        // A marked cell is never a value of a numerical item (whose
        // codes cannot be EXTRA: that is refused once the file is read).
        o[q] = code && (s.passive[j] != 0 || std::isnan(v)) ? 0 : 1;
        x[q] = v;
        if (o[q] == 0) continue;
        if (!std::isfinite(v))
          throw Error("NUMERICAL ITEM " + std::to_string(it.number) + " HOLDS A VALUE THAT IS NO FINITE NUMBER (" +
                      std::to_string(v) + "): RECODE IT OR MAKE IT A MISSING CODE");
        ++it.nobs;
        if (s.weighted) {
          it.wobs.add(w);
          it.sum.add(w, v);
          it.sum2.add(w, v, v);
        } else {
          it.sum.add(v);
          it.sum2.add(v, v);
        }
      }
      if (missing == s.active && s.all_missing) s.all_missing(s.n);
    }
    if (!s.complete) continue;
    // The crosses, item by item over the block, so that the columns being
    // added to stay in the cache.
    const float* wblock = weights != nullptr ? weights + t0 : nullptr;
    const auto P = static_cast<size_t>(s.places);
    const int32_t* off = s.off.data();
    for (size_t q = 0; q < nci; ++q)
      for (int32_t i = 0; i < mb; ++i) {
        const int32_t* cs = s.codes.data() + static_cast<size_t>(i) * nci;
        if (cs[q] < 0) continue;
        const auto row = static_cast<size_t>(off[q] + cs[q]);
        for (size_t q2 = q + 1; q2 < nci; ++q2) {
          if (cs[q2] < 0) continue;
          const size_t cell = static_cast<size_t>(off[q2] + cs[q2]) * P + row;
          ++s.cross[cell];
          if (s.weighted) s.wcross[cell].add(wblock[i]);
        }
        const float* x = s.xs.data() + static_cast<size_t>(i) * nni;
        const char* o = s.obs.data() + static_cast<size_t>(i) * nni;
        for (size_t k = 0; k < nni; ++k) {
          if (o[k] == 0) continue;
          const size_t cell = row * nni + k;
          ++s.cn_count[cell];
          if (s.weighted) {
            s.cn_weight[cell].add(wblock[i]);
            s.cn_sum[cell].add(wblock[i], x[k]);
          } else {
            s.cn_sum[cell].add(x[k]);
          }
        }
      }
    for (int32_t i = 0; i < mb && nni > 1; ++i) {
      const float* x = s.xs.data() + static_cast<size_t>(i) * nni;
      const char* o = s.obs.data() + static_cast<size_t>(i) * nni;
      for (size_t k = 0; k < nni; ++k) {
        if (o[k] == 0) continue;
        for (size_t l = k + 1; l < nni; ++l) {
          if (o[l] == 0) continue;
          const size_t cell = l * nni + k;
          ++s.nn_count[cell];
          if (s.weighted) {
            const float w = wblock[i];
            s.nn_weight[cell].add(w);
            s.nn_sum_k[cell].add(w, x[k]);
            s.nn_sum_l[cell].add(w, x[l]);
            s.nn_sum_kl[cell].add(w, x[k], x[l]);
          } else {
            s.nn_sum_k[cell].add(x[k]);
            s.nn_sum_l[cell].add(x[l]);
            s.nn_sum_kl[cell].add(x[k], x[l]);
          }
        }
      }
    }
  }
}

Tables TableStream::finish(const std::vector<float>& cell_codes) {
  State& s = *st_;
  // The marked values become their item's code, one of its missing codes.
  for (size_t j = 0; s.marked && j < cell_codes.size() && j < s.items.size(); ++j) {
    if (cell_codes[j] == 0) continue;
    auto& m = s.items[j].missing;
    m.push_back(cell_codes[j]);
    std::sort(m.begin(), m.end());
    m.erase(std::unique(m.begin(), m.end()), m.end());
  }
  for (size_t q = 0; s.marked && q < s.catitems.size(); ++q) {
    const auto j = static_cast<size_t>(s.catitems[q]);
    if (j < cell_codes.size()) s.books[q].replace(s.marker, cell_codes[j]);
  }
  Tables t;
  t.n = s.n;
  t.weighted = s.weighted;
  t.wn = s.wn;
  t.items = std::move(s.items);
  const size_t nci = s.catitems.size(), nni = s.numitems.size();
  // Each item's categories ascending: rank[place] is the category's place
  // among its item's.
  std::vector<int32_t> rank(static_cast<size_t>(s.places), -1);
  for (size_t q = 0; q < nci; ++q) {
    const std::vector<float>& v = s.books[q].values();
    std::vector<int32_t> order(v.size());
    for (size_t k = 0; k < v.size(); ++k) order[k] = static_cast<int32_t>(k);
    for (float x : v)
      if (std::isnan(x))
        throw Error("ITEM " + std::to_string(t.items[static_cast<size_t>(s.catitems[q])].number) +
                    " HOLDS A VALUE THAT IS NO NUMBER: RECODE IT");
    std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return v[static_cast<size_t>(a)] < v[static_cast<size_t>(b)]; });
    std::vector<float>& val = t.items[static_cast<size_t>(s.catitems[q])].val;
    val.clear();
    for (size_t r = 0; r < order.size(); ++r) {
      val.push_back(v[static_cast<size_t>(order[r])]);
      if (s.complete) rank[static_cast<size_t>(s.off[q] + order[r])] = static_cast<int32_t>(r);
    }
  }
  if (!s.complete) return t;
  t.shape();
  // place -> category of the tables.
  std::vector<int32_t> cat(static_cast<size_t>(s.places), -1);
  for (size_t q = 0; q < nci; ++q) {
    const size_t j = static_cast<size_t>(s.catitems[q]);
    for (int32_t k = 0; k < static_cast<int32_t>(s.books[q].values().size()); ++k) {
      const auto p = static_cast<size_t>(s.off[q] + k);
      cat[p] = t.first[j] + rank[p];
    }
  }
  const auto P = static_cast<size_t>(s.places), nc = static_cast<size_t>(t.ncat);
  for (size_t p = 0; p < P; ++p) {
    if (cat[p] < 0) continue;
    const auto c = static_cast<size_t>(cat[p]);
    t.count[c] = s.count[p];
    if (s.weighted) t.weight[c] = s.weight[p];
    for (size_t k = 0; k < nni; ++k) {
      t.cn_count[k * nc + c] = s.cn_count[p * nni + k];
      t.cn_sum[k * nc + c] = s.cn_sum[p * nni + k];
      if (s.weighted) t.cn_weight[k * nc + c] = s.cn_weight[p * nni + k];
    }
    for (size_t p2 = 0; p2 < P; ++p2) {
      if (cat[p2] < 0) continue;
      const auto c2 = static_cast<size_t>(cat[p2]);
      // (p, p2) with p of the earlier item: (c, c2) keeps that order.
      t.cross[c2 * nc + c] = s.cross[p2 * P + p];
      if (s.weighted) t.wcross[c2 * nc + c] = s.wcross[p2 * P + p];
    }
  }
  t.nn_count = std::move(s.nn_count);
  t.nn_weight = std::move(s.nn_weight);
  t.nn_sum_k = std::move(s.nn_sum_k);
  t.nn_sum_l = std::move(s.nn_sum_l);
  t.nn_sum_kl = std::move(s.nn_sum_kl);
  return t;
}

std::vector<TableItem> table_items(const Settings& s, const std::vector<int32_t>& itemno) {
  std::vector<TableItem> items(static_cast<size_t>(s.nitem));
  for (int32_t j = 0; j < s.nitem; ++j) {
    const auto ju = static_cast<size_t>(j);
    TableItem& it = items[ju];
    it.number = itemno.empty() ? j + 1 : itemno[ju];
    if (ju < s.names.size()) it.name = s.names[ju];
    it.level = s.level[ju];
    it.variable = s.variable[ju];
    if (ju < s.missing.size()) it.missing = s.missing[ju];
    if (ju < s.treatment.size()) it.treatment = s.treatment[ju];
    if (ju < s.supplementary.size()) it.supplementary = s.supplementary[ju] != 0;
  }
  return items;
}

namespace {

// The words the result objects of ncat categories of the items of s take
// (beyond any work area for more than 2^31 - 1 categories).
int64_t category_words(const Settings& s, int64_t ncat) {
  int32_t nvar = 0, nnum = 0;
  for (int32_t j = 0; j < s.nitem; ++j) {
    nvar = std::max(nvar, s.variable[static_cast<size_t>(j)]);
    nnum += s.level[static_cast<size_t>(j)] == Level::Numeric ? 1 : 0;
  }
  return ncat > INT32_MAX ? INT64_MAX : words_needed(s.nitem, nvar, static_cast<int32_t>(ncat), nnum, s.nr);
}

}  // namespace

std::function<bool(int64_t)> too_many_categories(const Settings& s) {
  const int64_t room = int64_t{work_capacity()} - 1;
  return [s, room](int64_t ncat) { return category_words(s, ncat) > room; };
}

void check_category_room(const Settings& s, int64_t ncat) {
  const int64_t room = int64_t{work_capacity()} - 1;
  const int64_t need = category_words(s, ncat);
  if (need > room)
    throw Error("TOO MANY CATEGORIES FOR THE WORK AREA: " + std::to_string(ncat) + " CATEGORIES NEED " +
                std::to_string(need) + " WORDS, THE WORK AREA HOLDS " + std::to_string(room));
}

std::function<void(int64_t)> all_missing_refusal(const Settings& s) {
  return [file = s.data_file](int64_t t) {
    throw Error("RECORD " + std::to_string(t) + " OF DATA FILE " + file +
                " HOLDS A MISSING CODE IN EVERY ITEM: LEAVE IT OUT OR CHECK THE MISSING CODES");
  };
}

void Tables::take_form(const Tables& o) {
  weighted = o.weighted;
  format = o.format;
  header = o.header;
  lines = o.lines;
  csv = o.csv;
  separator = o.separator;
  decimal_comma = o.decimal_comma;
  csv_header = o.csv_header;
  ncol = o.ncol;
  id = o.id;
}

Tables select_items(const Tables& t, const std::vector<size_t>& keep) {
  Tables r;
  r.take_form(t);
  r.n = t.n;
  r.wn = t.wn;
  for (size_t j : keep) r.items.push_back(t.items[j]);
  r.shape();
  // Each kept category and numerical item, at its place in t.
  std::vector<size_t> cat, num;
  for (size_t j : keep) {
    for (int32_t k = 0; k < t.kcat[j]; ++k) cat.push_back(static_cast<size_t>(t.first[j] + k));
    if (t.numpos[j] >= 0) num.push_back(static_cast<size_t>(t.numpos[j]));
  }
  const size_t nc = cat.size(), nn = num.size(), tc = static_cast<size_t>(t.ncat), tn = static_cast<size_t>(t.nnum);
  for (size_t c = 0; c < nc; ++c) {
    r.count[c] = t.count[cat[c]];
    if (t.weighted) r.weight[c] = t.weight[cat[c]];
    for (size_t c2 = 0; c2 < nc; ++c2) {
      r.cross[c2 * nc + c] = t.cross[cat[c2] * tc + cat[c]];
      if (t.weighted) r.wcross[c2 * nc + c] = t.wcross[cat[c2] * tc + cat[c]];
    }
    for (size_t k = 0; k < nn; ++k) {
      r.cn_count[k * nc + c] = t.cn_count[num[k] * tc + cat[c]];
      r.cn_sum[k * nc + c] = t.cn_sum[num[k] * tc + cat[c]];
      if (t.weighted) r.cn_weight[k * nc + c] = t.cn_weight[num[k] * tc + cat[c]];
    }
  }
  for (size_t k = 0; k < nn; ++k)
    for (size_t l = 0; l < nn; ++l) {
      const size_t to = l * nn + k, from = num[l] * tn + num[k];
      r.nn_count[to] = t.nn_count[from];
      r.nn_sum_k[to] = t.nn_sum_k[from];
      r.nn_sum_l[to] = t.nn_sum_l[from];
      r.nn_sum_kl[to] = t.nn_sum_kl[from];
      if (t.weighted) r.nn_weight[to] = t.nn_weight[from];
    }
  return r;
}

}  // namespace analysis

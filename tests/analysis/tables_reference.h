// A reference maker of the tables for the tests: the categories of every
// item are given beforehand (ascending, PASSIVE codes left out), and each
// record is added by its categories' places, item pair by item pair. The
// program finds the categories as the records come (TableStream); the
// tests check the two against each other and build tables of known
// categories with this one.
#pragma once

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "analysis/input/categories.h"
#include "analysis/model/tables.h"

namespace analysis_test {

using analysis::Error;
using analysis::Level;
using analysis::TableItem;
using analysis::Tables;
using analysis::Treatment;
using analysis::CategoryLookup;

inline size_t at2(int32_t i, int32_t j, int32_t ld) {
  return static_cast<size_t>(j) * static_cast<size_t>(ld) + static_cast<size_t>(i);
}

// Makes the tables of records. The items' categories and settings are set
// first (tables.items, then shape()); then blocks of records are added.
class TableMaker {
 public:
  // `columns` gives, per item of the tables, its 0-based place in a record
  // of `stride` values.
  TableMaker(Tables& t, std::vector<int32_t> columns, int32_t stride);
  // Adds m records (values record after record) with their weights (empty:
  // every weight 1; the tables must then be unweighted).
  void add(const float* values, int32_t m, const float* weights);

 private:
  Tables& t_;
  std::vector<int32_t> columns_;
  int32_t stride_;
  std::vector<int32_t> catitems_, numitems_;
  std::vector<int32_t> codes_;
};

inline TableMaker::TableMaker(Tables& t, std::vector<int32_t> columns, int32_t stride)
    : t_(t), columns_(std::move(columns)), stride_(stride) {
  for (size_t j = 0; j < t_.items.size(); ++j)
    if (!t_.items[j].weight) (t_.categorical(j) ? catitems_ : numitems_).push_back(static_cast<int32_t>(j));
}

inline void TableMaker::add(const float* values, int32_t m, const float* weights) {
  constexpr int32_t kBlock = 1024;  // records
  const size_t nci = catitems_.size(), nni = numitems_.size();
  const int32_t nc = t_.ncat, nn = t_.nnum;
  const bool weighted = t_.weighted;
  std::vector<CategoryLookup> lookup;
  lookup.reserve(nci);
  for (int32_t j : catitems_) lookup.emplace_back(t_.items[static_cast<size_t>(j)].val);
  // Per item: its missing codes and whether they are PASSIVE.
  std::vector<char> passive(t_.items.size(), 0), coded(t_.items.size(), 0);
  for (size_t j = 0; j < t_.items.size(); ++j) {
    coded[j] = t_.items[j].missing.empty() ? 0 : 1;
    passive[j] = coded[j] != 0 && t_.items[j].treatment == Treatment::Passive ? 1 : 0;
  }
  const auto is_code = [&](size_t j, float v) {
    const auto& c = t_.items[j].missing;
    return std::binary_search(c.begin(), c.end(), v);
  };
  codes_.resize(nci * kBlock);
  std::vector<float> xs(nni * kBlock);
  std::vector<char> obs(nni * kBlock);
  for (int32_t t0 = 0; t0 < m; t0 += kBlock) {
    const int32_t mb = std::min(kBlock, m - t0);
    // The block's category codes (-1: a PASSIVE missing entry) and its
    // numerical values with whether each is observed; the counts of the
    // items alone.
    for (int32_t i = 0; i < mb; ++i) {
      const float* row = values + static_cast<size_t>(t0 + i) * static_cast<size_t>(stride_);
      const float w = weights != nullptr ? weights[t0 + i] : 1.0f;
      ++t_.n;
      if (weighted) t_.wn.add(w);
      int32_t* cs = codes_.data() + static_cast<size_t>(i) * nci;
      for (size_t q = 0; q < nci; ++q) {
        const auto j = static_cast<size_t>(catitems_[q]);
        const float v = row[columns_[j]];
        TableItem& it = t_.items[j];
        const bool code = coded[j] != 0 && is_code(j, v);
        if (code) ++it.nmiss;
        if (code && passive[j] != 0) {
          cs[q] = -1;
          continue;
        }
        ++it.nobs;
        if (weighted) it.wobs.add(w);
        const int32_t c = t_.first[j] + lookup[q].position(v);
        cs[q] = c;
        ++t_.count[static_cast<size_t>(c)];
        if (weighted) t_.weight[static_cast<size_t>(c)].add(w);
      }
      float* x = xs.data() + static_cast<size_t>(i) * nni;
      char* o = obs.data() + static_cast<size_t>(i) * nni;
      for (size_t q = 0; q < nni; ++q) {
        const auto j = static_cast<size_t>(numitems_[q]);
        const float v = row[columns_[j]];
        TableItem& it = t_.items[j];
        const bool code = coded[j] != 0 && is_code(j, v);
        if (code) ++it.nmiss;
        o[q] = code && passive[j] != 0 ? 0 : 1;
        x[q] = v;
        if (o[q] == 0) continue;
        if (!std::isfinite(v))
          throw Error("NUMERICAL ITEM " + std::to_string(it.number) + " HOLDS A VALUE THAT IS NO FINITE NUMBER (" +
                      std::to_string(v) + "): RECODE IT OR MAKE IT A MISSING CODE");
        ++it.nobs;
        if (weighted) {
          it.wobs.add(w);
          it.sum.add(w, v);
          it.sum2.add(w, v, v);
        } else {
          it.sum.add(v);
          it.sum2.add(v, v);
        }
      }
    }
    // The crosses, item by item over the block, so that the columns being
    // added to stay in the cache.
    const float* wblock = weights != nullptr ? weights + t0 : nullptr;
    for (size_t q = 0; q < nci; ++q)
      for (int32_t i = 0; i < mb; ++i) {
        const int32_t* cs = codes_.data() + static_cast<size_t>(i) * nci;
        if (cs[q] < 0) continue;
        const auto row = static_cast<size_t>(cs[q]);
        for (size_t q2 = q + 1; q2 < nci; ++q2) {
          if (cs[q2] < 0) continue;
          const size_t cell = static_cast<size_t>(cs[q2]) * static_cast<size_t>(nc) + row;
          ++t_.cross[cell];
          if (weighted) t_.wcross[cell].add(wblock[i]);
        }
        const float* x = xs.data() + static_cast<size_t>(i) * nni;
        const char* o = obs.data() + static_cast<size_t>(i) * nni;
        for (size_t k = 0; k < nni; ++k) {
          if (o[k] == 0) continue;
          const size_t cell = at2(static_cast<int32_t>(row), static_cast<int32_t>(k), nc);
          ++t_.cn_count[cell];
          if (weighted) {
            t_.cn_weight[cell].add(wblock[i]);
            t_.cn_sum[cell].add(wblock[i], x[k]);
          } else {
            t_.cn_sum[cell].add(x[k]);
          }
        }
      }
    for (int32_t i = 0; i < mb && nni > 1; ++i) {
      const float* x = xs.data() + static_cast<size_t>(i) * nni;
      const char* o = obs.data() + static_cast<size_t>(i) * nni;
      for (size_t k = 0; k < nni; ++k) {
        if (o[k] == 0) continue;
        for (size_t l = k + 1; l < nni; ++l) {
          if (o[l] == 0) continue;
          const size_t cell = at2(static_cast<int32_t>(k), static_cast<int32_t>(l), nn);
          ++t_.nn_count[cell];
          if (weighted) {
            const float w = wblock[i];
            t_.nn_weight[cell].add(w);
            t_.nn_sum_k[cell].add(w, x[k]);
            t_.nn_sum_l[cell].add(w, x[l]);
            t_.nn_sum_kl[cell].add(w, x[k], x[l]);
          } else {
            t_.nn_sum_k[cell].add(x[k]);
            t_.nn_sum_l[cell].add(x[l]);
            t_.nn_sum_kl[cell].add(x[k], x[l]);
          }
        }
      }
    }
  }
}

}  // namespace analysis_test

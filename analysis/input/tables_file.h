// The tables file of the analysis (SAVE TABLES writes it, DATA TABLES reads
// and adds up several): everything the optimisation reads of the data, as
// the Tables of analysis/model/tables.h hold it, and nothing per sample.
// docs/tables.md describes the format byte by byte; in short, all numbers
// little-endian:
//
//   "TAVEX3TABLES"  i32 version  i64 n  u8 weighted  u32 items  [wn]
//   per item: i32 number, name, u8 level, i32 variable, u8 supplementary,
//             u8 treatment, missing codes, texts, categories, i64 nmiss,
//             i64 nobs, [wobs], [sum, sum2]
//   count (ncat i64) [weight], cross (ncat x ncat i64) [wcross],
//   cn_count (ncat x nnum i64) [cn_weight] [cn_sum],
//   nn_count (nnum x nnum i64) [nn_weight] [nn_sum_k, nn_sum_l, nn_sum_kl]
//
// An exact sum is written only where its count is not 0 (the sums of an
// empty cell are 0), as u8 first limb, u8 number of limbs, then those limbs
// (u64): the limbs below are 0, those above repeat the sign of the last.
//
// The reader checks every byte before it is used (sizes against the bytes
// left, enums, order of the categories, every count against what it counts)
// and refuses a file with a message naming it and saying what to do.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "analysis/model/tables.h"

namespace analysis {

// The first bytes of every tables file.
inline constexpr char kTablesMagic[] = "TAVEX3TABLES";
inline constexpr size_t kTablesMagicBytes = sizeof kTablesMagic - 1;
// Limits the reader holds a file to.
inline constexpr uint32_t kMaxTableItems = 100000;
inline constexpr uint32_t kMaxTableNameBytes = 64;
inline constexpr uint32_t kMaxTableTexts = 10000;       // texts of one item (as the CSV reader)
inline constexpr uint32_t kMaxTableTextBytes = 65536;   // one text (a CSV field at most)

// The word of a level, as the script gives it.
const char* level_word(Level l);

// Writes the tables to `path` through a temporary file beside it, renamed
// over `path` only when complete. An existing file is replaced only when it
// is a tables file or empty (a link is followed, and a device or pipe is
// written in place). Throws Error when the file cannot be written.
void write_tables(const std::string& path, const Tables& t);

// The tables of a file, checked in full; throws Error naming the file.
Tables read_tables(const std::string& path);
// The same from the bytes of a file; `name` names it in messages.
Tables read_tables_bytes(std::span<const uint8_t> bytes, const std::string& name);

// The sum of the tables of parts of the records (files[i] names parts[i] in
// messages): the union of each categorical item's categories (a CSV text
// item's by text, in the order the CSV reader gives them), every table
// added exactly. The result is the tables of all the records at once, bit
// for bit, whatever the order of the parts. Throws Error naming two files
// and the item when the parts were not made with the same settings.
Tables sum_tables(const std::vector<Tables>& parts, const std::vector<std::string>& files);

// Whether two tables are the same in every field (reals bit for bit).
bool same_tables(const Tables& a, const Tables& b);

}  // namespace analysis

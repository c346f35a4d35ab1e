// Reading the raw data file: one record per sample, nitem values a record,
// with the FORMAT layout or list-directed. The values are read exactly as
// the report program reads them again for the sample scores, so that every
// value of a categorical item finds its category there.
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <span>

#include "analysis/analysis.h"
#include "analysis/input/checks.h"
#include "layout/layout.h"

namespace analysis {

namespace {

constexpr int kRawUnit = 8;

// A bit pattern no read produces: marks the values a record did not set.
constexpr uint32_t kUnsetBits = 0x7fc0dea1u;

bool unset(float v) { return std::bit_cast<uint32_t>(v) == kUnsetBits; }

// Closes the raw data unit on every way out.
struct UnitGuard {
  ~UnitGuard() { layout::close(kRawUnit); }
};

// Skips the header lines before the first record, one line each.
void skip_header(const std::string& file, int32_t header) {
  static const layout::Format kLine("(A1)");
  for (int32_t h = 1; h <= header; ++h) {
    std::array<char, 1> field{};
    const layout::Dest dest = layout::AOut(field);
    if (layout::read(kRawUnit, kLine, {dest}, layout::Want{.error = true, .end = true}) != layout::Status::Ok)
      throw Error("DATA FILE " + file + " ENDS INSIDE ITS " + std::to_string(header) + " HEADER LINES");
  }
}

}  // namespace

RawData read_data(const std::string& file, const std::string& format, int32_t nitem, int32_t header,
                  int32_t lines, const RecordSink* sink) {
  if (nitem < 1) throw Error("ITEMS MUST BE GIVEN BEFORE SAVE");
  if (format != "*" && lines != 1)
    throw Error("LINES " + std::to_string(lines) + " IS FOR LIST-DIRECTED RECORDS (FORMAT *): THE LAYOUT " + format +
                " SETS THE LINES OF A RECORD ITSELF (A / BEGINS THE NEXT); GIVE LINES 1 OR FORMAT *");
  std::error_code ec;
  if (file.empty()) throw Error("NO DATA FILE: GIVE THE DATA COMMAND BEFORE SAVE");
  if (!std::filesystem::is_regular_file(file, ec))
    throw Error("CANNOT READ DATA FILE " + file + ": NO SUCH FILE");
  long long size = 0;
  {
    // Opening a missing file would create it, so readability is checked
    // first; and a last record without its line end would be refused by
    // the report program's reader, so it is refused here too.
    std::ifstream in(file, std::ios::binary);
    if (!in) throw Error("CANNOT READ DATA FILE " + file);
    in.seekg(0, std::ios::end);
    size = static_cast<long long>(in.tellg());
    if (size > 0) {
      in.seekg(size - 1);
      char last = 0;
      in.get(last);
      if (!in || last != '\n')
        throw Error("DATA FILE " + file + ": THE LAST RECORD HAS NO LINE END");
    }
  }
  const bool list = format == "*";
  if (list) return read_list_records(file, nitem, header, size, lines, sink);
  layout::UserFormat layout_text;
  if (!list) {
    if (!layout::Format::try_compile(format))
      throw Error("BAD LAYOUT IN FORMAT: " + format);
    layout_text.set(format);
  }
  std::string reason;
  if (!layout::open(kRawUnit, file, layout::Access::Text, &reason))
    throw Error("CANNOT OPEN DATA FILE " + file + ": " + reason);
  UnitGuard guard;
  skip_header(file, header);

  RawData d;
  d.nitem = nitem;
  if (sink == nullptr) reserve_for_file(d.values, size);
  const auto flush = [&] {
    if (sink == nullptr || d.values.empty()) return;
    (*sink)(d.values.data(), static_cast<int32_t>(d.values.size() / static_cast<size_t>(nitem)));
    d.values.clear();
  };
  // The record buffer keeps the previous record's values where a record
  // leaves values unset, as the report program's buffer does; it starts as
  // zeros like the saved PRD. (List-directed records, read above, must give
  // every value.)
  std::vector<float> previous(static_cast<size_t>(nitem), 0.0f);
  std::vector<float> record(static_cast<size_t>(nitem));
  const float unset_value = std::bit_cast<float>(kUnsetBits);
  const layout::Want want{.error = true, .end = true};
  for (int64_t t = 1;; ++t) {
    std::fill(record.begin(), record.end(), unset_value);
    const layout::Dest dest =
        layout::RealsOut(reinterpret_cast<unsigned char*>(record.data()), nitem);
    const std::span<const layout::Dest> dests(&dest, 1);
    const layout::Status st = list ? layout::read_list(kRawUnit, dests, want)
                                   : layout::read(kRawUnit, layout_text, dests, want);
    if (st == layout::Status::End) {
      for (float v : record)
        if (!unset(v))
          throw Error("DATA FILE " + file + ": RECORD " + std::to_string(t) +
                      " ENDS BEFORE ITS " + std::to_string(nitem) + " VALUES");
      break;
    }
    if (st == layout::Status::Error) throw Error(bad_formatted_record(file, format, nitem, t));
    if (t > std::numeric_limits<int32_t>::max() ||
        d.values.size() + record.size() > d.values.max_size() / 2)
      throw Error("DATA FILE " + file + ": TOO MANY RECORDS");
    for (int32_t j = 0; j < nitem; ++j) {
      float& v = record[static_cast<size_t>(j)];
      if (unset(v)) v = previous[static_cast<size_t>(j)];
      if (!std::isfinite(v))
        throw Error("BAD VALUE IN RECORD " + std::to_string(t) + ", ITEM " + std::to_string(j + 1) +
                    " OF DATA FILE " + file);
    }
    d.values.insert(d.values.end(), record.begin(), record.end());
    previous.swap(record);  // record is filled afresh before the next read
    d.n = static_cast<int32_t>(t);
    if (sink != nullptr && d.values.size() >= static_cast<size_t>(kSinkRecords) * static_cast<size_t>(nitem)) flush();
  }
  flush();
  return d;
}

}  // namespace analysis

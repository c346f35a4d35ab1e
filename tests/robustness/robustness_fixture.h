// Helpers of the robustness tests: a private directory per test, the two
// programs run as processes with their streams sent to chosen files, and
// result files edited at the level of their framed records.
//
// Result file: records of a 32-bit little-endian length L, L payload bytes
// and L again; three records per object (name, header, data). The name
// record is the 8-character name, NH and ND; the header holds the
// 8-character type code, NH, ND and, for arrays and texts, N or NCHAR.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace robust {

namespace fs = std::filesystem;

inline std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_file(const fs::path& p, std::string_view bytes) {
  std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A fresh directory under the system's temporary folder, removed at the end.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "tavex-robust-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp");
    path_ = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }
  fs::path operator/(std::string_view name) const { return path_ / name; }

 private:
  fs::path path_;
};

// Runs `program` in `dir` with standard input from the file `in` (a name in
// dir), standard output to `out` and standard error to `err` (names in dir,
// or absolute paths such as /dev/full). Returns the exit status, or -1 when
// the program did not exit normally.
inline int run(const char* program, const fs::path& dir, const std::string& in, const std::string& out,
               const std::string& err) {
  const std::string cmd = "cd '" + dir.string() + "' && '" + program + "' < '" + in + "' > '" + out + "' 2> '" +
                          err + "'";
  const int status = std::system(cmd.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The one line of a report run in which a command failed, on standard
// error: the first failing line's number and text, and what became of the
// run ("the run went on to the end of its input", "the run was aborted
// there", "the run was aborted at line N").
inline std::string failed_run(int line, const std::string& text, const std::string& how) {
  return "scalerep: command line " + std::to_string(line) + " \"" + text + "\" failed; " + how +
         "; the run log fort.7 tells what went wrong\n";
}
inline const std::string kWentOn = "the run went on to the end of its input";
inline const std::string kAbortedThere = "the run was aborted there";

// ------------------------------------------------------------ result files

struct Object {
  std::string name;              // up to 8 characters
  std::vector<int32_t> header;   // NH words
  std::vector<unsigned char> data;  // 4 * ND bytes
};

inline void put32(std::string& out, int32_t v) {
  char b[4];
  std::memcpy(b, &v, 4);
  out.append(b, 4);
}

inline int32_t get32(std::string_view in, size_t at) {
  if (at + 4 > in.size()) throw std::runtime_error("short result file");
  int32_t v;
  std::memcpy(&v, in.data() + at, 4);
  return v;
}

inline std::string record(std::string_view payload) {
  std::string r;
  put32(r, static_cast<int32_t>(payload.size()));
  r.append(payload);
  put32(r, static_cast<int32_t>(payload.size()));
  return r;
}

inline int32_t type_word(std::string_view code, int k) {
  char b[4];
  std::memcpy(b, code.data() + 4 * k, 4);
  int32_t v;
  std::memcpy(&v, b, 4);
  return v;
}

inline std::vector<Object> parse(std::string_view file) {
  std::vector<Object> out;
  size_t at = 0;
  auto next = [&]() {
    const int32_t len = get32(file, at);
    if (len < 0 || at + 8 + static_cast<size_t>(len) > file.size()) throw std::runtime_error("bad record");
    std::string_view payload = file.substr(at + 4, static_cast<size_t>(len));
    at += 8 + static_cast<size_t>(len);
    return payload;
  };
  while (at < file.size()) {
    Object o;
    const std::string_view name = next();
    o.name = std::string(name.substr(0, 8));
    while (!o.name.empty() && o.name.back() == ' ') o.name.pop_back();
    const std::string_view hdr = next();
    for (size_t k = 0; k + 4 <= hdr.size(); k += 4) o.header.push_back(get32(hdr, k));
    const std::string_view data = next();
    o.data.assign(data.begin(), data.end());
    out.push_back(std::move(o));
  }
  return out;
}

inline std::string serialize(const std::vector<Object>& objects) {
  std::string out;
  for (const Object& o : objects) {
    std::string name = o.name;
    name.resize(8, ' ');
    put32(name, static_cast<int32_t>(o.header.size()));
    put32(name, static_cast<int32_t>(o.data.size() / 4));
    out += record(name);
    std::string hdr;
    for (int32_t w : o.header) put32(hdr, w);
    out += record(hdr);
    out += record(std::string_view(reinterpret_cast<const char*>(o.data.data()), o.data.size()));
  }
  return out;
}

inline Object int_scalar(std::string name, int32_t v) {
  Object o{std::move(name), {type_word("ISCL    ", 0), type_word("ISCL    ", 1), 4, 1}, {}};
  o.data.resize(4);
  std::memcpy(o.data.data(), &v, 4);
  return o;
}

inline Object real_array(std::string name, const std::vector<float>& v) {
  const int32_t n = static_cast<int32_t>(v.size());
  Object o{std::move(name), {type_word("SARY    ", 0), type_word("SARY    ", 1), 5, n, n}, {}};
  o.data.resize(4 * v.size());
  if (!v.empty()) std::memcpy(o.data.data(), v.data(), 4 * v.size());
  return o;
}

// Replaces the object of that name (or appends it).
inline void replace(std::vector<Object>& objects, Object o) {
  for (Object& x : objects) {
    if (x.name == o.name) {
      x = std::move(o);
      return;
    }
  }
  objects.push_back(std::move(o));
}

// Raw data of a small analysis: 12 samples of an ordinal, a nominal and a
// numerical item.
inline constexpr std::string_view kRawData =
    "1 1 2.5\n2 2 3.0\n3 1 1.0\n1 2 4.5\n2 1 2.0\n3 2 3.5\n"
    "1 1 1.5\n2 2 2.5\n3 1 4.0\n1 2 3.0\n2 1 2.0\n3 2 1.0\n";

inline constexpr std::string_view kAnalysis =
    "TITLE 'ROBUSTNESS FIXTURE'\nDATA raw.txt\nITEMS 3\nLEVEL 2 2 NOMINAL\nLEVEL 3 3 NUMERIC\n"
    "DIMENSION 2\nSAVE result.tvx\n";

// Writes raw.txt and the result file result.tvx of its analysis (made by
// tavex3) into dir; returns the result file's bytes ("" on failure).
inline std::string make_result(const fs::path& dir) {
  write_file(dir / "raw.txt", kRawData);
  write_file(dir / "analysis.in", kAnalysis);
  if (run(TAVEX3_PATH, dir, "analysis.in", "analysis.out", "analysis.err") != 0) return {};
  return read_file(dir / "result.tvx");
}

}  // namespace robust

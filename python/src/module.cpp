// tavex._tavex: the pybind11 layer of the Python package. It turns the
// columns of a frame into the text of a CSV file, runs the analysis and the
// report of the suite in this process (entry.h) and hands their results to
// Python. The object store and the units are one per process: every call
// into them holds one lock, taken with the interpreter lock released, so
// other Python threads run while an analysis does.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "python/src/entry.h"
#include "readers/stat.h"

namespace py = pybind11;

namespace {

std::mutex& store_lock() {
  static std::mutex lock;
  return lock;
}

// A field of text, always between double quotes (doubled inside), so that
// a separator, quote or line break in it stays part of it.
void put_text(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    out += c;
    if (c == '"') out += '"';
  }
  out += '"';
}

// One column of the frame: 32-bit reals (a NaN for a missing value) or
// texts (none for a missing value).
struct Column {
  std::optional<py::array_t<float, py::array::c_style | py::array::forcecast>> reals;
  std::vector<std::optional<std::string>> texts;
  py::ssize_t size() const { return reals ? reals->size() : static_cast<py::ssize_t>(texts.size()); }
};

// The text of a CSV file with a header line of the names and one record per
// row: numbers as the shortest decimal that reads back as the same 32-bit
// real, texts quoted, a missing value as an empty field.
std::string csv_text(const std::vector<std::string>& names, const std::vector<py::object>& columns) {
  if (names.size() != columns.size()) throw py::value_error("csv_text: as many names as columns are needed");
  std::vector<Column> cols(columns.size());
  py::ssize_t rows = -1;
  for (size_t j = 0; j < columns.size(); ++j) {
    if (py::isinstance<py::array>(columns[j])) {
      cols[j].reals = py::array_t<float, py::array::c_style | py::array::forcecast>::ensure(columns[j]);
      if (!cols[j].reals || cols[j].reals->ndim() != 1)
        throw py::value_error("csv_text: column " + names[j] + " is no 1-D array of numbers");
    } else {
      for (const py::handle v : columns[j]) {
        if (v.is_none()) cols[j].texts.emplace_back(std::nullopt);
        else cols[j].texts.emplace_back(v.cast<std::string>());
      }
    }
    if (rows >= 0 && cols[j].size() != rows) throw py::value_error("csv_text: the columns differ in length");
    rows = cols[j].size();
  }
  std::string out;
  for (size_t j = 0; j < names.size(); ++j) {
    if (j) out += ',';
    put_text(out, names[j]);
  }
  out += '\n';
  for (py::ssize_t t = 0; t < rows; ++t) {
    for (size_t j = 0; j < cols.size(); ++j) {
      if (j) out += ',';
      const Column& c = cols[j];
      if (c.reals) {
        const float v = c.reals->at(t);
        if (std::isnan(v)) continue;
        if (std::isinf(v))
          throw tavex_python::RunError("COLUMN '" + names[j] + "', ROW " + std::to_string(t + 1) +
                                       " HOLDS AN INFINITE VALUE, WHICH NO DATA FILE HOLDS: GIVE A FINITE VALUE "
                                       "OR A MISSING ONE (NaN)");
        out += readers::shortest_decimal(v);
      } else if (const auto& x = c.texts[static_cast<size_t>(t)]) {
        put_text(out, *x);
      }
    }
    out += '\n';
  }
  return out;
}

template <typename T>
py::array_t<T> array_of(const std::vector<T>& v) {
  return py::array_t<T>(static_cast<py::ssize_t>(v.size()), v.data());
}

// The result objects of an analysis into d.
void put_result(py::dict& d, const analysis::Result& r) {
  d["n"] = r.n;
  d["nitem"] = r.nitem;
  d["nvar"] = r.nvar;
  d["ncat"] = r.ncat;
  d["nr"] = r.nr;
  d["wn"] = r.wn;
  d["weight_item"] = r.weight_item;
  d["cat_item"] = array_of(r.cat_item);
  d["val"] = array_of(r.val);
  d["freq"] = array_of(r.freq);
  d["s"] = array_of(r.s);
  d["e"] = array_of(r.e);
  d["x"] = array_of(r.x);
  d["idva"] = array_of(r.idva);
  d["idvb"] = array_of(r.idvb);
  d["nmiss"] = array_of(r.nmiss);
  d["value"] = r.value;
  d["iterations"] = r.iterations;
  d["converged"] = r.converged;
  py::list history;
  for (const analysis::Step& s : r.history) history.append(py::make_tuple(s.iteration, s.criterion, s.change));
  d["history"] = history;
}

py::dict run_analysis(const std::string& script, const std::string& data_name, std::string csv, int32_t work) {
  tavex_python::AnalysisRun run;
  {
    py::gil_scoped_release free;
    const std::lock_guard<std::mutex> hold(store_lock());
    run = tavex_python::run_analysis(script, data_name, std::move(csv), work);
  }
  py::dict d;
  d["result_file"] = py::bytes(run.result_file);
  d["listing"] = py::bytes(run.listing);
  put_result(d, run.result);
  return d;
}

py::dict run_script(const std::string& script, const std::map<std::string, std::string>& inputs,
                    const std::vector<std::string>& outputs, const std::string& data_name, std::string csv,
                    int32_t work) {
  tavex_python::ScriptRun run;
  {
    py::gil_scoped_release free;
    const std::lock_guard<std::mutex> hold(store_lock());
    run = tavex_python::run_script(script, inputs, outputs, data_name, std::move(csv), work);
  }
  py::dict d;
  d["listing"] = py::bytes(run.listing);
  py::dict files;
  for (const auto& [name, bytes] : run.files) files[py::str(name)] = py::bytes(bytes);
  d["files"] = files;
  if (run.saved) put_result(d, run.result);
  return d;
}

py::dict run_report(const std::string& result_file, const std::map<std::string, std::string>& inputs,
                    const std::vector<std::string>& commands, const std::vector<std::string>& outputs,
                    int32_t work) {
  tavex_python::ReportRun run;
  {
    py::gil_scoped_release free;
    const std::lock_guard<std::mutex> hold(store_lock());
    run = tavex_python::run_report(result_file, inputs, commands, outputs, work);
  }
  py::dict d;
  d["status"] = run.status;
  d["listing"] = py::bytes(run.listing);
  d["log"] = py::bytes(run.log);
  py::dict files;
  for (const auto& [name, bytes] : run.files) files[py::str(name)] = py::bytes(bytes);
  d["files"] = files;
  return d;
}

py::array_t<float> score_csv(const std::string& result_file, std::string csv, int32_t dim, bool unseen_passive,
                             int32_t work) {
  tavex_python::Scores s;
  {
    py::gil_scoped_release free;
    const std::lock_guard<std::mutex> hold(store_lock());
    s = tavex_python::score_csv(result_file, std::move(csv), dim, unseen_passive, work);
  }
  py::array_t<float> out({static_cast<py::ssize_t>(s.n), static_cast<py::ssize_t>(s.dim)});
  std::copy(s.values.begin(), s.values.end(), out.mutable_data());
  return out;
}

}  // namespace

PYBIND11_MODULE(_tavex, m) {
  m.doc() = "The analysis (tavex3) and the report (scalerep) of the TAVEX3 suite, run in this process.";
  py::register_exception<tavex_python::RunError>(m, "TavexError", PyExc_ValueError);
  m.attr("DEFAULT_WORK") = tavex_python::kDefaultWork;
  m.def("csv_text", &csv_text, py::arg("names"), py::arg("columns"),
        "The text of a CSV file of the columns (1-D arrays of numbers, NaN missing, or sequences of str or None) "
        "under a header line of the names: numbers as the shortest decimal of their 32-bit real, texts quoted.");
  m.def("shortest_decimal", &readers::shortest_decimal, py::arg("value"),
        "The shortest decimal that reads back as the same 32-bit real.");
  m.def("run_analysis", &run_analysis, py::arg("script"), py::arg("data_name"), py::arg("csv"),
        py::arg("work") = tavex_python::kDefaultWork,
        "Runs the analysis script (without SAVE) on the CSV text standing for its DATA file data_name; returns a "
        "dict of the result file's bytes, the listing and the result objects. Raises TavexError with the "
        "program's message.");
  m.def("run_script", &run_script, py::arg("script"), py::arg("inputs"), py::arg("outputs"),
        py::arg("data_name") = std::string(), py::arg("csv") = std::string(),
        py::arg("work") = tavex_python::kDefaultWork,
        "Runs an analysis script in a private directory %D (written inside quotes: '%D/t.tab') holding the "
        "inputs (name: bytes); a data_name makes the CSV text stand for that data file. Returns a dict of the "
        "listing, the outputs' bytes and, after a SAVE, the result objects. Raises TavexError with the "
        "program's message.");
  m.def("run_report", &run_report, py::arg("result_file"), py::arg("inputs"), py::arg("commands"),
        py::arg("outputs"), py::arg("work") = tavex_python::kDefaultWork,
        "Runs scalerep's commands on the result file (as %D/r.tvx) in a private directory %D holding the inputs; "
        "returns a dict of the status, the listing, the run log and the outputs' bytes.");
  m.def("score_csv", &score_csv, py::arg("result_file"), py::arg("csv"), py::arg("dim"),
        py::arg("unseen_passive") = false, py::arg("work") = tavex_python::kDefaultWork,
        "The sample scores (records by dim, 32-bit reals) of every record of the CSV text, as scalerep's DNEW "
        "writes them after PCADIM dim. Raises TavexError with the score step's messages.");
}

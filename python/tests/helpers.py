"""What the tests share: the suite's folders, the programs tavex3 and
scalerep run as processes, and the ANES 1996 example as a frame."""
import os
import re
import subprocess
import tempfile
import unittest
from pathlib import Path

import numpy as np
import pandas as pd

SOURCE = Path(__file__).resolve().parents[2]
EXAMPLE = SOURCE / "examples" / "anes96_csv"

# A date of the result file ("dd/mm/yy"): the one byte range in which two
# result files of the same data and script may differ.
_DATE = re.compile(rb"\d\d/\d\d/\d\d")


def without_date(result_file):
    return _DATE.sub(b"DD/MM/YY", result_file)


def program(name):
    """The path of tavex3 or scalerep (environment TAVEX3, SCALEREP); a test
    that needs one skips without it, and fails under TAVEX_REQUIRE_TOOLS=1."""
    path = os.environ.get(name.upper())
    if not path or not Path(path).is_file():
        for build in ("build",):
            candidate = SOURCE / build / name
            if candidate.is_file():
                return str(candidate)
        if os.environ.get("TAVEX_REQUIRE_TOOLS") == "1":
            raise AssertionError(f"{name} is not built: set {name.upper()} to its path")
        raise unittest.SkipTest(f"{name} is not built")
    return path


def run_program(name, script, cwd):
    """Runs tavex3 or scalerep on the script in cwd; (status, stdout)."""
    done = subprocess.run([program(name)], input=script.encode(), cwd=cwd, capture_output=True, timeout=600)
    return done.returncode, done.stdout.decode("utf-8", "replace") + done.stderr.decode("utf-8", "replace")


def anes_frame():
    """The items of the ANES 1996 CSV example as a frame: the numbers with
    their decimal comma read, PID an ordered categorical in the example's
    ORDER, 'refused' and empty cells missing."""
    raw = pd.read_csv(EXAMPLE / "anes96.csv", sep=";", decimal=",", keep_default_na=False,
                      na_values=["", "NA"], dtype={"PID": object, "vote": object})
    frame = raw.loc[:, "popul":"vote"].copy()
    order = ["strong Democrat", "weak Democrat", "independent-Democrat", "independent",
             "independent-Republican", "weak Republican", "strong Republican"]
    frame["PID"] = pd.Categorical(frame["PID"].where(frame["PID"] != "refused"), categories=order,
                                  ordered=True)
    return frame


ANES_LEVELS = {"popul": "numeric", "age": "numeric", "vote": "nominal"}


class TempDirCase(unittest.TestCase):
    """A test case with a private directory of its own."""

    def setUp(self):
        self._tmp = tempfile.TemporaryDirectory()
        self.dir = Path(self._tmp.name)

    def tearDown(self):
        self._tmp.cleanup()


def report_tables(result_file, dim, tables=("DSCA", "DLOD")):
    """The CSV files of scalerep's commands on a result file (read in this
    process through the package's report entry), as frames."""
    import io
    from tavex import _tavex
    files = [f"{t.lower()}.csv" for t in tables]
    run = _tavex.run_report(result_file, {}, ["INFILE %D/r.tvx", f"PCADIM {dim}", "OUTFMT CSV"]
                            + [f"{t} %D/{f}" for t, f in zip(tables, files)], files)
    assert run["status"] == 0, run["log"].decode()
    return {t: pd.read_csv(io.BytesIO(run["files"][f]), keep_default_na=False, na_values=[""])
            for t, f in zip(tables, files)}


def f32(values):
    return np.asarray(values, dtype=np.float32)

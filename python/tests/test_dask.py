"""tavex.dask on a local cluster of two worker processes: the tables of
partitions (of a dask frame, or data files read on the workers) added in a
tree give the result file of the single-process analysis of all the data,
every object but the data file's name bit for bit; the scores, made
partition by partition, are the single-process transform's."""
import os
import struct
import unittest

import numpy as np
import pandas as pd

try:
    import dask.dataframe as dd
    import distributed
except ImportError:  # pragma: no cover - the suite installs python3-dask and python3-distributed
    dd = distributed = None

import tavex
from tavex import _tavex
from helpers import ANES_LEVELS, EXAMPLE, TempDirCase, anes_frame, without_date

if distributed is not None:
    import tavex.dask


def objects(result_file):
    """The objects of a result file (framed records, three per object:
    name, header, data; the name record opens with the 8 characters of
    the name), the date masked: {name: (name, header, data)}."""
    b = without_date(result_file)
    out, pos = {}, 0

    def record():
        nonlocal pos
        (n,) = struct.unpack_from("<I", b, pos)
        payload = b[pos + 4:pos + 4 + n]
        assert struct.unpack_from("<I", b, pos + 4 + n)[0] == n, f"bad frame at byte {pos}"
        pos += 8 + n
        return payload

    while pos < len(b):
        name, header, data = record(), record(), record()
        out[name[:8].decode("ascii").rstrip()] = (name, header, data)
    return out


def split_rows(text, parts):
    """A CSV text's records dealt round-robin into parts, each under the
    header line."""
    lines = text.splitlines(keepends=True)
    return [lines[0] + "".join(lines[1 + k::parts]) for k in range(parts)]


# The ORDER of the ANES party identification, as script lines.
PID_ORDER = ["ORDER PID 'strong Democrat' 'weak Democrat' 'independent-Democrat'",
             "ORDER PID 'independent' 'independent-Republican' 'weak Republican'",
             "ORDER PID 'strong Republican'"]


def start_cluster(case):
    """A local cluster of two worker processes of one thread, on the
    loopback only, and its client, for a test class."""
    if distributed is None:
        if os.environ.get("TAVEX_REQUIRE_TOOLS") == "1":
            raise AssertionError("dask and distributed are not installed: apt-get install python3-dask "
                                 "python3-distributed")
        raise unittest.SkipTest("dask and distributed are not installed")
    case.cluster = distributed.LocalCluster(n_workers=2, processes=True, threads_per_worker=1,
                                            dashboard_address=None, host="127.0.0.1")
    case.client = distributed.Client(case.cluster)


class OnALocalCluster(TempDirCase):
    @classmethod
    def setUpClass(cls):
        start_cluster(cls)

    @classmethod
    def tearDownClass(cls):
        cls.client.close()
        cls.cluster.close()

    def assert_same_result(self, ours, whole):
        """Every object but INFILE equal, bit for bit."""
        a, b = objects(ours), objects(whole)
        self.assertEqual(sorted(a), sorted(b))
        for name in a:
            if name != "INFILE":
                self.assertEqual(a[name], b[name], name)

    def assert_same_fit(self, ours, single):
        self.assert_same_result(ours.result_file_, single.result_file_)
        for attribute in ("quantifications_", "loadings_", "fit_", "fit_summary_"):
            pd.testing.assert_frame_equal(getattr(ours, attribute), getattr(single, attribute), check_exact=True)
        pd.testing.assert_series_equal(ours.eigenvalues_, single.eigenvalues_, check_exact=True)
        self.assertEqual((ours.n_iter_, ours.criterion_value_), (single.n_iter_, single.criterion_value_))
        pd.testing.assert_frame_equal(ours.history_, single.history_, check_exact=True)

    def test_frame_partitions_give_the_whole(self):
        anes = anes_frame()
        weighted = anes.assign(w=np.float32(0.25) + (np.arange(len(anes)) % 7) * np.float32(0.5))
        # Sorted by party, the partitions hold different parties: each has
        # only some of the ordered categories and of the nominal texts.
        by_party = anes.sort_values("PID", kind="stable").reset_index(drop=True)
        cases = [
            ("ANES, three partitions", anes, 3, {"levels": ANES_LEVELS}),
            ("ANES with case weights, MGV, three dimensions", weighted, 3,
             {"levels": ANES_LEVELS, "weight": "w", "criterion": "mgv", "n_components": 3}),
            ("partitions holding some categories only", by_party, 4, {"levels": ANES_LEVELS}),
        ]
        for what, frame, npartitions, settings in cases:
            with self.subTest(what):
                single = tavex.OptimalScaling(**settings).fit(frame)
                parts = dd.from_pandas(frame, npartitions=npartitions, sort=False)
                model = tavex.dask.OptimalScaling(**settings).fit(parts, client=self.client)
                self.assert_same_fit(model, single)
                scores = self.client.compute(model.transform(parts)).result()
                pd.testing.assert_frame_equal(scores, single.transform(frame), check_exact=True)

    def test_files_read_on_the_workers_give_the_whole(self):
        # The example's own file in three parts and its own reading settings
        # (semicolons, decimal commas, an ID and a comment column, MISSING):
        # the same result file as the whole file read in one process.
        text = (EXAMPLE / "anes96.csv").read_text()
        read = ["SEPARATOR ';'", "DECIMAL COMMA", "ID resp", "USE popul TO vote"] + PID_ORDER + [
            "MISSING PID 'refused'"]
        levels = {"popul": "numeric", "age": "numeric", "vote": "nominal"}
        paths = []
        for k, part in enumerate(split_rows(text, 3)):
            paths.append(str(self.dir / f"part{k}.csv"))
            with open(paths[-1], "w") as f:
                f.write(part)
        model = tavex.dask.OptimalScaling(levels=levels).fit(paths, client=self.client, read=read)
        settings = "".join(f"LEVEL {n} {v.upper()}\n" for n, v in levels.items())
        whole = _tavex.run_script("DATA anes96.csv\n" + "".join(line + "\n" for line in read) + settings
                                  + "CRITERION MTV\nDIMENSION 2\nMAXITER 500\nEPS 1e-06\nSAVE '%D/r.tvx'\n",
                                  {}, ["r.tvx"], "anes96.csv", text)
        self.assert_same_result(model.result_file_, whole["files"]["r.tvx"])
        self.assertEqual(list(model.loadings_.index),
                         ["popul", "TVnews", "selfLR", "ClinLR", "DoleLR", "PID", "age", "educ", "income", "vote"])
        # Each file scored on its own text: the records of the whole, as
        # scalerep scores the whole file.
        scores = self.client.compute(model.transform(paths)).result()
        self.assertEqual(list(scores.columns), ["file", "record", "dim1", "dim2"])
        expected = _tavex.score_csv(whole["files"]["r.tvx"], text, 2)
        records = len(text.splitlines()) - 1
        order = [r for k in range(3) for r in range(k, records, 3)]
        np.testing.assert_array_equal(scores[["dim1", "dim2"]].to_numpy(), expected[order])
        self.assertEqual(list(scores["record"].iloc[:2]), [1, 2])

    def test_files_of_the_frames_csv_text_give_the_frames_fit(self):
        # The frame written as the estimator converts it, in three files: the
        # files read on the workers and the frame in one process agree.
        frame = anes_frame()
        single = tavex.OptimalScaling(levels=ANES_LEVELS).fit(frame)
        names, _, _, text = single._csv(frame)
        paths = []
        for k, part in enumerate(split_rows(text, 3)):
            paths.append(str(self.dir / f"frame{k}.csv"))
            with open(paths[-1], "w") as f:
                f.write(part)
        model = tavex.dask.OptimalScaling(levels=ANES_LEVELS).fit(paths, client=self.client, read=PID_ORDER)
        self.assert_same_fit(model, single)
        self.assertEqual(list(model.feature_names_in_), names)

    def test_refusals(self):
        frame = anes_frame()
        unknown = dd.from_pandas(frame, npartitions=2).assign(
            PID=dd.from_pandas(frame, npartitions=2)["PID"].astype(str).astype("category").cat.as_unknown())
        unknown["PID"] = unknown["PID"].cat.as_ordered()
        cases = [
            ("an ordered categorical of unknown categories",
             lambda: tavex.dask.OptimalScaling().fit(unknown, client=self.client),
             "COLUMN 'PID' IS AN ORDERED CATEGORICAL WHOSE CATEGORIES DASK DOES NOT KNOW"),
            ("one level for the items of files",
             lambda: tavex.dask.OptimalScaling(levels="nominal").fit([str(EXAMPLE / "anes96.csv")]),
             "NEEDS THE NUMBER OF ITEMS"),
            ("a file the reader refuses (a text in a numerical item)",
             lambda: tavex.dask.OptimalScaling(levels={"popul": "numeric"}).fit(
                 [str(EXAMPLE / "anes96.csv")], client=self.client, read=["SEPARATOR ';'", "ID resp"]),
             "DATA FILE"),
            ("no data", lambda: tavex.dask.OptimalScaling().fit([], client=self.client), "NO PARTITION"),
        ]
        for what, call, message in cases:
            with self.subTest(what):
                with self.assertRaises(tavex.TavexError) as caught:
                    call()
                self.assertIn(message, str(caught.exception))


class DocsExample(unittest.TestCase):
    """The example of docs/dask.md runs as it stands (with a local cluster
    of its own) and shows what it says."""

    def test_example_runs(self):
        if distributed is None:
            start_cluster(self)
        import contextlib
        import io
        import re
        from helpers import SOURCE
        blocks = re.findall(r"```python\n(.*?)```", (SOURCE / "docs" / "dask.md").read_text(), re.S)
        self.assertEqual(len(blocks), 1)
        out, names = io.StringIO(), {}
        with contextlib.redirect_stdout(out):
            exec(compile(blocks[0], "docs/dask.md", "exec"), names)
        self.assertTrue(out.getvalue().rstrip().endswith("True"), out.getvalue())
        self.assertEqual(names["scores"].shape, (30, 2))
        self.assertEqual(list(names["scores"].index), list(range(30)))


if __name__ == "__main__":
    unittest.main()

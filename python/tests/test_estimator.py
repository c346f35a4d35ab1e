"""The estimator against the programs: the same data and script give
tavex3's result file and scalerep's scores; text answers, category orders,
missing values and weights reach the analysis as a CSV file gives them;
bad input ends in TavexError with the program's message."""
import math
import threading
import unittest

import numpy as np
import pandas as pd

import tavex
from tavex import _tavex
from helpers import (ANES_LEVELS, EXAMPLE, TempDirCase, anes_frame, f32, report_tables, run_program,
                     without_date)


def small_frame():
    """Eight respondents, three ordinal items and a nominal text item."""
    return pd.DataFrame({
        "q1": [1, 2, 3, 4, 1, 2, 3, 4],
        "q2": [2, 2, 3, 4, 1, 1, 4, 3],
        "q3": [1, 3, 3, 4, 2, 1, 4, 4],
        "party": ["left", "left", "right", "right", "left", "centre", "right", "centre"],
    })


class SameAsTavex3(TempDirCase):
    """fit runs the analysis of tavex3: on the frame's CSV form tavex3 writes
    the same result file, apart from its date."""

    def fit_and_run(self, frame, **settings):
        model = tavex.OptimalScaling(**settings).fit(frame)
        (self.dir / "frame.csv").write_text(_tavex.csv_text(
            list(frame.columns), [model._columns(frame)[1][j] for j in range(frame.shape[1])]))
        status, out = run_program("tavex3", model.script_ + "SAVE r.tvx\n", self.dir)
        self.assertEqual(status, 0, out)
        return model, (self.dir / "r.tvx").read_bytes()

    def test_result_file_is_tavex3s(self):
        cases = [
            ("numbers and a text item", small_frame(), {}),
            ("MGV, three dimensions", small_frame().drop(columns="party"), {"criterion": "mgv", "n_components": 3}),
            ("ANES with missing answers", anes_frame(), {"levels": ANES_LEVELS}),
        ]
        for name, frame, settings in cases:
            with self.subTest(name):
                model, theirs = self.fit_and_run(frame, **settings)
                self.assertEqual(without_date(model.result_file_), without_date(theirs))

    def test_anes_equals_the_example_file(self):
        # The example's own file and script (semicolons, decimal commas, an
        # ID and a comment column, ORDER and MISSING in the script): the
        # same quantifications and loadings, bit for bit, as the frame.
        script = (EXAMPLE / "analysis.script").read_text().split("SAVE")[0]
        (self.dir / "anes96.csv").write_bytes((EXAMPLE / "anes96.csv").read_bytes())
        status, out = run_program("tavex3", script + "SAVE r.tvx\n", self.dir)
        self.assertEqual(status, 0, out)
        theirs = report_tables((self.dir / "r.tvx").read_bytes(), 2)
        model = tavex.OptimalScaling(levels=ANES_LEVELS).fit(anes_frame())
        ours = report_tables(model.result_file_, 2)
        for table in ("DSCA", "DLOD"):
            with self.subTest(table):
                pd.testing.assert_frame_equal(ours[table], theirs[table], check_exact=True)
        lod = theirs["DLOD"].set_index("name")
        np.testing.assert_array_equal(model.loadings_[["dim1", "dim2"]].to_numpy(),
                                      f32(lod[["dim1", "dim2"]].to_numpy()))


class Conversion(unittest.TestCase):
    """What the frame's columns become."""

    def test_numbers_are_rounded_once_to_32_bit_reals(self):
        # 0.1 as a 64-bit real rounds to the 32-bit real 0.1f, written as
        # "0.1"; 16777217 has no 32-bit real and becomes 16777216.
        text = _tavex.csv_text(["a", "b"], [np.array([0.1, 16777217.0, np.nan]).astype(np.float32),
                                            ["x", None, 'say "yes"']])
        self.assertEqual(text, '"a","b"\n0.1,"x"\n16777216,\n,"say ""yes"""\n')

    def test_an_infinite_value_is_refused(self):
        with self.assertRaisesRegex(tavex.TavexError, "COLUMN 'a', ROW 2 HOLDS AN INFINITE VALUE"):
            _tavex.csv_text(["a"], [np.array([1.0, np.inf], dtype=np.float32)])

    def test_the_ways_of_missing_give_one_result(self):
        # NaN in a float column, None and pd.NA in an object column, NaN in
        # a nullable integer column: each an empty cell.
        base = small_frame()
        frames = []
        for missing in (np.nan, None, pd.NA):
            f = base.astype({"q2": object, "party": object})
            f.loc[2, "q2"] = missing
            f.loc[5, "party"] = missing
            frames.append(f)
        f = base.astype({"q2": "Int64"})
        f.loc[2, "q2"] = pd.NA
        f.loc[5, "party"] = np.nan
        frames.append(f)
        results = [without_date(tavex.OptimalScaling().fit(f).result_file_) for f in frames]
        for r in results[1:]:
            self.assertEqual(r, results[0])
        model = tavex.OptimalScaling().fit(frames[0])
        # One missing answer in q2 and party each; the frequencies of their
        # categories count the seven answers given.
        freq = model.quantifications_["frequency"]
        self.assertEqual(freq.loc["q2"].sum(), 7)
        self.assertEqual(freq.loc["party"].sum(), 7)

    def test_text_answers_in_their_order(self):
        frame = small_frame()
        frame["party"] = pd.Categorical(frame["party"], categories=["left", "centre", "right"], ordered=True)
        model = tavex.OptimalScaling().fit(frame)
        self.assertIn("ORDER 4 'left' 'centre' 'right'", model.script_)
        self.assertNotIn("LEVEL 4", model.script_)  # ordinal, the default
        q = model.quantifications_.loc["party"]
        self.assertEqual(list(q.index), ["left", "centre", "right"])
        self.assertEqual(list(q["value"]), [1, 2, 3])
        self.assertEqual(list(q["frequency"]), [3, 2, 3])
        # An ordinal item's quantifications follow its order.
        self.assertTrue(np.all(np.diff(q["quantification"].to_numpy()) >= 0))

    def test_unordered_texts_are_nominal_in_byte_order(self):
        model = tavex.OptimalScaling().fit(small_frame())
        self.assertIn("LEVEL 4 4 NOMINAL", model.script_)
        self.assertEqual(list(model.quantifications_.loc["party"].index), ["centre", "left", "right"])

    def test_a_long_order_takes_several_lines(self):
        texts = [f"answer number {k:02d} of a long list" for k in range(12)]
        frame = pd.DataFrame({"a": pd.Categorical([texts[k % 12] for k in range(48)], categories=texts,
                                                  ordered=True),
                              "b": [k % 5 for k in range(48)], "c": [(k * 7) % 4 for k in range(48)]})
        model = tavex.OptimalScaling().fit(frame)
        lines = [l for l in model.script_.splitlines() if l.startswith("ORDER")]
        self.assertGreater(len(lines), 1)
        self.assertTrue(all(len(l) <= 128 for l in lines))
        self.assertEqual(list(model.quantifications_.loc["a"].index), texts)

    def test_a_numpy_array_names_its_columns(self):
        X = small_frame().drop(columns="party").to_numpy()
        model = tavex.OptimalScaling().fit(X)
        self.assertEqual(list(model.feature_names_in_), ["x1", "x2", "x3"])
        self.assertEqual(list(model.loadings_.index), ["x1", "x2", "x3"])
        named = tavex.OptimalScaling().fit(X, columns=["a", "b", "c"])
        self.assertEqual(list(named.loadings_.index), ["a", "b", "c"])
        pd.testing.assert_frame_equal(model.transform(X), named.transform(X, columns=["a", "b", "c"]))


class Weights(unittest.TestCase):
    def test_sample_weight_and_weight_column_agree(self):
        frame = small_frame()
        w = [1, 2, 1, 3, 1, 0.5, 2, 1]
        by_array = tavex.OptimalScaling().fit(frame, sample_weight=w)
        by_column = tavex.OptimalScaling(weight="w").fit(frame.assign(w=w))
        self.assertIn("WEIGHT 5", by_array.script_)
        pd.testing.assert_frame_equal(by_array.quantifications_, by_column.quantifications_)
        pd.testing.assert_frame_equal(by_array.loadings_.drop(index="sample_weight", errors="ignore"),
                                      by_column.loadings_.drop(index="w", errors="ignore"))
        # Each category's frequency is the sum of its samples' weights.
        q = by_array.quantifications_.loc["party"]
        self.assertEqual(list(q["frequency"]), [0.5 + 1, 1 + 2 + 1, 1 + 3 + 2])  # centre, left, right
        # The weight is no item of the scores, and transform needs none.
        self.assertEqual(list(by_array.feature_names_in_), ["q1", "q2", "q3", "party"])
        pd.testing.assert_frame_equal(by_array.transform(frame), by_column.transform(frame))

    def test_weights_of_one_are_no_weights(self):
        frame = small_frame()
        plain = tavex.OptimalScaling().fit(frame)
        ones = tavex.OptimalScaling().fit(frame, sample_weight=np.ones(len(frame)))
        np.testing.assert_array_equal(plain.quantifications_["quantification"],
                                      ones.quantifications_["quantification"])

    def test_a_negative_weight_is_refused(self):
        with self.assertRaisesRegex(tavex.TavexError, "A WEIGHT MUST BE A FINITE VALUE OF 0 OR MORE"):
            tavex.OptimalScaling().fit(small_frame(), sample_weight=[1, 1, -1, 1, 1, 1, 1, 1])


class ScoresAsScalerep(TempDirCase):
    """transform gives scalerep's sample scores (DSCR, DNEW) of the same data."""

    def test_transform_is_dscr(self):
        for name, frame, settings in [("ANES", anes_frame(), {"levels": ANES_LEVELS}),
                                      ("three dimensions", small_frame(), {"n_components": 3})]:
            with self.subTest(name):
                model = tavex.OptimalScaling(**settings).fit(frame)
                k = model.n_components
                scores = model.transform(frame)
                model.save(self.dir / "r.tvx")
                (self.dir / "data.csv").write_text(_tavex.csv_text(list(frame.columns), model._columns(frame)[1]))
                status, out = run_program(
                    "scalerep", f"INFILE r.tvx\nPCADIM {k}\nRAWDATA data.csv\nDSCR scr.txt\nOUTFMT CSV\n"
                                "DSCR scr.csv\n", self.dir)
                self.assertEqual(status, 0, out)
                # Every digit DSCR writes in its default layout (10F12.5) ...
                lines = (self.dir / "scr.txt").read_text().splitlines()
                ours = ["".join(f"{v:12.5f}" for v in row).replace("-0.00000", " 0.00000")
                        for row in scores.to_numpy().astype(np.float64)]
                self.assertEqual(ours, [l.replace("-0.00000", " 0.00000") for l in lines])
                # ... and the 32-bit reals themselves.
                theirs = pd.read_csv(self.dir / "scr.csv")
                np.testing.assert_array_equal(scores.to_numpy(), f32(theirs[[f"dim{d + 1}" for d in range(k)]]))
                self.assertEqual(list(scores.index), list(frame.index))

    def test_new_samples_as_dnew(self):
        frame = anes_frame()
        model = tavex.OptimalScaling(levels=ANES_LEVELS).fit(frame)
        new = frame.sample(25, random_state=3)
        (self.dir / "new.csv").write_text(_tavex.csv_text(list(new.columns), model._columns(new)[1]))
        model.save(self.dir / "r.tvx")
        status, out = run_program("scalerep", "INFILE r.tvx\nPCADIM 2\nOUTFMT CSV\nDNEW new.csv s.csv\n", self.dir)
        self.assertEqual(status, 0, out)
        theirs = pd.read_csv(self.dir / "s.csv")
        np.testing.assert_array_equal(model.transform(new).to_numpy(), f32(theirs[["dim1", "dim2"]]))

    def test_an_unseen_answer(self):
        frame = small_frame()
        model = tavex.OptimalScaling().fit(frame)
        new = frame.head(3).assign(party=["left", "green", "right"])
        with self.assertRaisesRegex(tavex.TavexError, "DSSSCR: CATEGORY DEFINITION ERROR SAMPLE= +2 ITEM= +4"):
            model.transform(new)
        passive = model.set_params(unseen="passive").transform(new)
        known = model.transform(frame.head(3))
        # Row 2 lacks party's part of the score; the others are as before.
        np.testing.assert_array_equal(passive.iloc[[0, 2]].to_numpy(), known.iloc[[0, 2]].to_numpy())
        self.assertFalse(np.array_equal(passive.iloc[1].to_numpy(), known.iloc[1].to_numpy()))

    def test_saved_file_loads_in_scalerep(self):
        model = tavex.OptimalScaling(levels=ANES_LEVELS, title="ANES FROM PANDAS").fit(anes_frame())
        model.save(self.dir / "r.tvx")
        status, out = run_program("scalerep", "INFILE r.tvx\nLNAM\nPCADIM 2\nLEIV\nLFIT\n", self.dir)
        self.assertEqual(status, 0, out)
        self.assertIn("ANES FROM PANDAS", out)
        self.assertIn("VARIANCE ACCOUNTED FOR", out)
        log = (self.dir / "fort.7").read_text()
        self.assertNotIn("ERROR", log)


class Results(unittest.TestCase):
    def test_fitted_attributes(self):
        frame = small_frame()
        model = tavex.OptimalScaling(n_components=2).fit(frame)
        self.assertIs(model.fit(frame), model)
        self.assertEqual(model.n_features_in_, 4)
        self.assertEqual(list(model.loadings_.columns), ["dim1", "dim2"])
        self.assertEqual(list(model.fit_.columns), ["dim1", "dim2", "total"])
        # The fit of an item is its squared loadings (DFIT of the report);
        # a component accounts for its eigenvalue.
        np.testing.assert_allclose(model.fit_[["dim1", "dim2"]].to_numpy(),
                                   model.loadings_.to_numpy().astype(np.float64) ** 2, rtol=1e-6)
        np.testing.assert_allclose(model.explained_variance_.to_numpy(), model.eigenvalues_.iloc[:2].to_numpy(),
                                   rtol=1e-5)
        np.testing.assert_allclose(model.explained_variance_ratio_.to_numpy(),
                                   model.eigenvalues_.iloc[:2].to_numpy() / 4, rtol=1e-5)
        self.assertEqual(len(model.eigenvalues_), 4)
        self.assertEqual(model.n_iter_, len(model.history_) - 1)
        self.assertAlmostEqual(model.criterion_value_, model.history_["criterion"].iloc[-1])
        self.assertIsInstance(model.converged_, bool)
        self.assertIn("ITEMS 4", model.script_)
        self.assertEqual(model.get_params()["n_components"], 2)
        self.assertEqual(repr(tavex.OptimalScaling(n_components=3)), "OptimalScaling(n_components=3)")
        pd.testing.assert_frame_equal(tavex.OptimalScaling().fit_transform(frame), model.transform(frame))

    def test_not_fitted(self):
        with self.assertRaises(tavex.NotFittedError):
            tavex.OptimalScaling().transform(small_frame())

    def test_threads_share_the_store_one_at_a_time(self):
        frame = anes_frame()
        want = without_date(tavex.OptimalScaling(levels=ANES_LEVELS).fit(frame).result_file_)
        got = []
        def work():
            got.append(without_date(tavex.OptimalScaling(levels=ANES_LEVELS).fit(frame).result_file_))
        threads = [threading.Thread(target=work) for _ in range(3)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(got, [want] * 3)


class BadInput(unittest.TestCase):
    """Each ends in TavexError, a ValueError, with the program's message."""

    def test_refusals(self):
        frame = small_frame()
        cases = [
            ("unknown level", {"levels": "bogus"}, frame,
             "BAD VALUE FOR LEVEL: BOGUS IS NOT NOMINAL, ORDINAL, NUMERIC OR MULTIPLE"),
            ("too many components", {"n_components": 5}, frame,
             "DIMENSION 5 IS OUTSIDE 1 TO THE NUMBER OF VARIABLES 4"),
            ("a column of all missing", {}, frame.assign(q3=np.nan),
             "ITEM 3 'q3' HAS NO OBSERVED VALUE: EVERY VALUE IS A MISSING CODE"),
            ("unknown criterion", {"criterion": "xyz"}, frame, "BAD VALUE FOR CRITERION: XYZ IS NOT MTV OR MGV"),
            ("an ordinal text item without order", {"levels": {"party": "ordinal"}}, frame,
             "ITEM 4 'party' IS ORDINAL AND HOLDS TEXTS WHOSE ORDER IS NOT GIVEN"),
            ("a level of a column not there", {"levels": {"q9": "nominal"}}, frame, "'q9'"),
            ("a name no item takes", {}, frame.rename(columns={"q1": "q 1"}), "COLUMN 1 'q 1' HAS NO NAME"),
        ]
        for name, settings, data, message in cases:
            with self.subTest(name):
                with self.assertRaises(tavex.TavexError) as caught:
                    tavex.OptimalScaling(**settings).fit(data)
                self.assertIsInstance(caught.exception, ValueError)
                self.assertIn(message, str(caught.exception))

    def test_work_is_the_room_of_the_work_area(self):
        # The scores of 260,000 samples in two dimensions need more than the
        # 500,000 words of the default: refused with the room said, taken
        # with a larger work; a work no store takes is refused.
        k = np.arange(260000)
        frame = pd.DataFrame({"q1": 1 + k % 4, "q2": 1 + (k // 3 + k % 2) % 4, "q3": 1 + (k // 5) % 3})
        with self.assertRaises(tavex.TavexError) as caught:
            tavex.OptimalScaling().fit(frame)
        self.assertIn("THE WORK AREA HOLDS 499999", str(caught.exception))
        model = tavex.OptimalScaling(work=1200000).fit(frame)
        self.assertEqual(model.transform(frame).shape, (260000, 2))
        with self.assertRaises(tavex.TavexError) as caught:
            tavex.OptimalScaling(work=10).fit(small_frame())
        self.assertIn("CANNOT SET ASIDE A WORK AREA OF 10 WORDS", str(caught.exception))


if __name__ == "__main__":
    unittest.main()

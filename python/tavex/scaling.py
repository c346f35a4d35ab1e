"""The estimator OptimalScaling: a frame handed to the analysis of tavex3 as
a CSV data file would be, its results read back as pandas objects, and the
sample scores made by scalerep's own score step (DNEW)."""
import inspect
import io
import math
import numbers
import re

import numpy as np
import pandas as pd

from . import _tavex
from ._tavex import TavexError

__all__ = ["OptimalScaling", "NotFittedError"]

# A name an item can take: letters, digits, '_' and '.', up to 64.
_ITEM_NAME = re.compile(r"[A-Za-z0-9_.]{1,64}\Z")
# The width of a script line.
_SCRIPT_WIDTH = 128


class NotFittedError(ValueError, AttributeError):
    """The estimator is used before fit."""


def _quoted(word):
    """A word of a script line between apostrophes, two standing for one."""
    return "'" + str(word).replace("'", "''") + "'"


def _as_frame(X, columns=None):
    """A DataFrame of X: a frame as it is, a 2-D array with the columns named
    x1, x2, ... (or as given)."""
    if isinstance(X, pd.DataFrame):
        frame = X
    else:
        array = np.asarray(X) if not isinstance(X, np.ndarray) else X
        if array.ndim != 2:
            raise TavexError(
                f"THE DATA ARE A {array.ndim}-DIMENSIONAL ARRAY: GIVE A DATA FRAME OR A 2-D ARRAY "
                "OF SAMPLES BY ITEMS")
        names = list(columns) if columns is not None else [f"x{j + 1}" for j in range(array.shape[1])]
        frame = pd.DataFrame(array, columns=names)
    if columns is not None and isinstance(X, pd.DataFrame):
        frame = frame.set_axis(list(columns), axis=1)
    return frame.set_axis([str(c) for c in frame.columns], axis=1)


def _is_missing(v):
    return v is None or v is pd.NA or v is pd.NaT or (isinstance(v, float) and math.isnan(v))


def _column(series, name, kind=None):
    """One column as the CSV text gets it: ("number", float32 array with NaN
    for missing values) or ("text", list of str or None), and the order of
    the texts of an ordered categorical (None otherwise). `kind` forces the
    kind a fitted column had."""
    dtype = series.dtype
    if isinstance(dtype, pd.CategoricalDtype):
        categories = dtype.categories
        if kind != "text" and pd.api.types.is_numeric_dtype(categories.dtype):
            values = np.asarray(series.astype(categories.dtype).astype("float64"), dtype=np.float64)
            return "number", values.astype(np.float32), None
        texts = [None if _is_missing(v) else str(v) for v in series.tolist()]
        order = [str(c) for c in categories] if dtype.ordered else None
        return "text", texts, order
    if pd.api.types.is_datetime64_any_dtype(dtype) or pd.api.types.is_timedelta64_dtype(dtype):
        raise TavexError(
            f"COLUMN '{name}' HOLDS DATES OR TIMES, WHICH NO ITEM HOLDS: CONVERT THEM TO NUMBERS OR "
            "TEXTS, OR LEAVE THE COLUMN OUT")
    if kind != "text" and (pd.api.types.is_numeric_dtype(dtype) or pd.api.types.is_bool_dtype(dtype)):
        if dtype == np.float32:
            return "number", series.to_numpy(dtype=np.float32, na_value=np.nan), None
        # One rounding: each value to the nearest 32-bit real.
        values = series.to_numpy(dtype=np.float64, na_value=np.nan)
        return "number", values.astype(np.float32), None
    values = series.tolist()
    present = [v for v in values if not _is_missing(v)]
    if kind != "text" and present and all(
            isinstance(v, numbers.Real) and not isinstance(v, bool) for v in present):
        numbers_ = np.array([np.nan if _is_missing(v) else float(v) for v in values], dtype=np.float64)
        return "number", numbers_.astype(np.float32), None
    if kind == "number":
        return "number", series.to_numpy(dtype=np.float64, na_value=np.nan).astype(np.float32), None
    return "text", [None if _is_missing(v) else str(v) for v in values], None


def _read_csv(data):
    return pd.read_csv(io.BytesIO(data), keep_default_na=False, na_values=[""],
                       dtype={"name": str, "label": str})


class OptimalScaling:
    """Optimal scaling of categorical and numerical items (the analysis of
    tavex3) with the principal components and sample scores of scalerep.

    Each column of the frame is an item. The frame goes to the analysis as a
    CSV data file would: numbers as 32-bit reals, texts as text answers,
    missing values as empty cells, the order of an ordered categorical as
    ORDER, a weight as WEIGHT; the settings become the commands of an
    analysis script, run by the analysis' own interpreter.

    Parameters
    ----------
    n_components : int, default 2
        The analysis dimension (DIMENSION), and the principal components the
        loadings, the fit and the sample scores are given for.
    criterion : {"mtv", "mgv"}, default "mtv"
        The optimisation criterion (CRITERION).
    levels : str or dict, optional
        The level of the items (LEVEL): one word for every item, or a dict
        from column names to words: "nominal", "ordinal", "numeric",
        "multiple", or "spline ordinal" / "spline nominal" (with "degree d
        knots k" after them as the script takes them). An item without one
        is ordinal, except a column of texts that is no ordered categorical,
        which is nominal.
    max_iter : int, default 500
        The largest number of iterations (MAXITER).
    tol : float, default 1e-6
        Stop when an iteration raises the criterion by less than this (EPS).
    weight : str, optional
        The column holding each sample's weight (WEIGHT); it is no item.
    unseen : {"error", "passive"}, default "error"
        What transform does with an answer that is no category of its item:
        refuse it, or let it add nothing to the scores (UNSEEN).
    data_name : str, default "frame.csv"
        The name of the data file the result file records (scalerep's
        USERAW would read it).
    title : str, optional
        The title of the analysis (TITLE).
    work : int, optional
        Words of the work area of the analysis and the report (500000 when
        not given, as for the programs).

    Attributes
    ----------
    feature_names_in_ : ndarray of str
        The columns fitted, in order.
    n_features_in_ : int
        Their number.
    quantifications_ : DataFrame
        Per category (index: item, category): its value, label, weighted
        frequency and quantification.
    loadings_ : DataFrame
        Per item (index: its name) the loading of its variable on each
        principal component, as scalerep's DLOD writes them.
    fit_ : DataFrame
        Per item the variance accounted for on each component and its total
        (the communality), as scalerep's DFIT writes them.
    fit_summary_ : DataFrame
        The variance accounted for per component and in total, as a percent
        of the number of variables, and Cronbach's alpha (rows "variance",
        "percent", "alpha").
    explained_variance_ : Series
        The variance each component accounts for (its eigenvalue).
    explained_variance_ratio_ : Series
        The same as a share of the number of variables.
    eigenvalues_ : Series
        All eigenvalues of the final correlations of the variables.
    n_iter_ : int
        Iterations run.
    converged_ : bool
        Whether the criterion converged within max_iter.
    criterion_value_ : float
        The final value of the criterion.
    history_ : DataFrame
        The criterion and its change per iteration (iteration 0: the start).
    result_file_ : bytes
        The result file (the bytes tavex3 writes for the same data and
        script, apart from the date).
    listing_ : str
        What tavex3 writes on standard output for the analysis.
    script_ : str
        The analysis script run, without its SAVE.
    """

    def __init__(self, n_components=2, criterion="mtv", levels=None, max_iter=500, tol=1e-6,
                 weight=None, unseen="error", data_name="frame.csv", title=None, work=None):
        self.n_components = n_components
        self.criterion = criterion
        self.levels = levels
        self.max_iter = max_iter
        self.tol = tol
        self.weight = weight
        self.unseen = unseen
        self.data_name = data_name
        self.title = title
        self.work = work

    # ------------------------------------------------------------ parameters

    @classmethod
    def _param_names(cls):
        return [p for p in inspect.signature(cls.__init__).parameters if p != "self"]

    def get_params(self, deep=True):
        """The settings of the estimator, as given.

        Parameters
        ----------
        deep : bool, default True
            Kept for the common interface; the settings hold no estimators.

        Returns
        -------
        dict
        """
        return {name: getattr(self, name) for name in self._param_names()}

    def set_params(self, **params):
        """Changes settings; returns the estimator.

        Parameters
        ----------
        **params
            Settings by name.

        Returns
        -------
        self
        """
        valid = self._param_names()
        for name, value in params.items():
            if name not in valid:
                raise ValueError(f"invalid parameter {name!r} for OptimalScaling; the parameters are {valid}")
            setattr(self, name, value)
        return self

    def __repr__(self):
        defaults = {p.name: p.default for p in inspect.signature(type(self).__init__).parameters.values()}
        changed = [f"{k}={v!r}" for k, v in self.get_params().items() if v is not defaults[k] and v != defaults[k]]
        return f"OptimalScaling({', '.join(changed)})"

    # ------------------------------------------------------------ the data

    def _work(self):
        return _tavex.DEFAULT_WORK if self.work is None else int(self.work)

    def _columns(self, frame, kinds=None):
        """The columns of the frame for the CSV text: names, data, kinds and
        the orders of the ordered categoricals."""
        names, data, found, orders = [], [], [], {}
        for j, name in enumerate(frame.columns):
            if not _ITEM_NAME.match(name):
                suggestion = re.sub(r"[^A-Za-z0-9_.]", "_", name)[:64] or "x"
                raise TavexError(
                    f"COLUMN {j + 1} '{name}' HAS NO NAME AN ITEM CAN TAKE (UP TO 64 LETTERS, DIGITS, _ AND .): "
                    f"RENAME IT, FOR EXAMPLE frame.rename(columns={{{name!r}: {suggestion!r}}})")
            kind, values, order = _column(frame.iloc[:, j], name, None if kinds is None else kinds[j])
            names.append(name)
            data.append(values)
            found.append(kind)
            if order is not None:
                orders[name] = order
        if len(set(names)) != len(names):
            twice = sorted({n for n in names if names.count(n) > 1})
            raise TavexError(f"THE FRAME HOLDS THE COLUMN {twice[0]!r} TWICE: GIVE EVERY COLUMN ITS OWN NAME")
        return names, data, found, orders

    def _weight_column(self, frame, sample_weight):
        """The frame with the weight column sample_weight adds, and its name."""
        if sample_weight is None:
            return frame, self.weight
        if self.weight is not None:
            raise TavexError("GIVE THE WEIGHT ONCE: AS THE COLUMN weight OR AS sample_weight, NOT BOTH")
        weights = np.asarray(sample_weight, dtype=np.float64)
        if weights.shape != (len(frame),):
            raise TavexError(
                f"sample_weight HOLDS {weights.size} VALUES, THE DATA {len(frame)} SAMPLES: GIVE ONE WEIGHT A SAMPLE")
        name = "sample_weight"
        while name in frame.columns:
            name += "_"
        return frame.assign(**{name: weights}), name

    def _data_lines(self):
        """The lines naming the data: the CSV text of a frame, as data_name."""
        data = str(self.data_name)
        return ["DATA " + (data if re.fullmatch(r"[^\s,']+", data) else _quoted(data)), "FORMAT CSV",
                "SEPARATOR ','", "HEADER 1"]

    def _title_lines(self):
        return [] if self.title is None else ["TITLE " + _quoted(self.title)]

    def _optimisation_lines(self):
        return [f"CRITERION {str(self.criterion).upper()}", f"DIMENSION {self.n_components}",
                f"MAXITER {self.max_iter}", f"EPS {self.tol!r}"]

    def _run_lines(self):
        """The settings of the run that no item carries: what an analysis of
        tables takes beside the tables."""
        return self._title_lines() + self._optimisation_lines()

    def _script(self, names, kinds, orders, weight):
        levels = self.levels
        if isinstance(levels, dict):
            unknown = [c for c in levels if str(c) not in names]
            if unknown:
                raise TavexError(
                    f"levels NAMES THE COLUMN {str(unknown[0])!r}, WHICH THE DATA DO NOT HOLD")
            levels = {str(c): v for c, v in levels.items()}
        lines = (self._title_lines() + self._data_lines() + [f"ITEMS {len(names)}"]
                 + self._optimisation_lines())
        for j, name in enumerate(names):
            if name == weight:
                continue
            if isinstance(levels, dict):
                level = levels.get(name)
            else:
                level = levels
            if level is None and kinds[j] == "text" and name not in orders:
                level = "nominal"
            if level is not None:
                lines.append(f"LEVEL {j + 1} {j + 1} {str(level).upper()}")
        for j, name in enumerate(names):
            if name not in orders:
                continue
            # More ORDER lines of the item go on with its order.
            line = f"ORDER {j + 1}"
            for text in orders[name]:
                word = " " + _quoted(text)
                if len(line) + len(word) > _SCRIPT_WIDTH and line != f"ORDER {j + 1}":
                    lines.append(line)
                    line = f"ORDER {j + 1}"
                line += word
            lines.append(line)
        if weight is not None:
            if weight not in names:
                raise TavexError(f"THE WEIGHT COLUMN {weight!r} IS NOT IN THE DATA: NAME ONE OF ITS COLUMNS")
            lines.append(f"WEIGHT {names.index(weight) + 1}")
        return "\n".join(lines) + "\n"

    # ------------------------------------------------------------ fit

    def fit(self, X, y=None, sample_weight=None, columns=None):
        """Runs the analysis on the data.

        Parameters
        ----------
        X : DataFrame or 2-D array
            Samples by items. Numbers, texts, categoricals and missing values
            (NaN, None, pd.NA) as docs/python.md tells.
        y : None
            Ignored.
        sample_weight : array of shape (n_samples,), optional
            Each sample's weight (finite, 0 or more); it joins the data as
            the column ``sample_weight`` named in WEIGHT.
        columns : list of str, optional
            The names of the columns of a 2-D array (x1, x2, ... otherwise).

        Returns
        -------
        self

        Raises
        ------
        TavexError
            The data or the settings cannot be analysed; the message is the
            analysis program's.
        """
        frame = _as_frame(X, columns)
        frame, weight = self._weight_column(frame, sample_weight)
        names, kinds, orders, csv = self._csv(frame)
        script = self._script(names, kinds, orders, weight)
        run = _tavex.run_analysis(script, str(self.data_name), csv, self._work())
        self._take_run(run, run["result_file"], script, names, kinds, weight,
                       weight if sample_weight is not None else None)
        return self

    def _csv(self, frame, kinds=None):
        """The frame as the CSV text of the analysis: its names, the kinds and
        orders of its columns, and the text."""
        names, data, found, orders = self._columns(frame, kinds)
        return names, found, orders, _tavex.csv_text(names, data)

    def _take_run(self, run, result_file, script, names, kinds, weight, sample_weight_column):
        """The fitted attributes from an analysis run (the result objects of
        its SAVE, its listing) and the result file it wrote."""
        k = int(self.n_components)
        # Without the names (data files read elsewhere) the result file's
        # items give them (DNAM).
        files = ["sca.csv", "lod.csv", "fit.csv"] + (["nam.csv"] if names is None else [])
        report = _tavex.run_report(
            result_file, {},
            ["INFILE %D/r.tvx", f"PCADIM {k}", "OUTFMT CSV", "DSCA %D/sca.csv", "DLOD %D/lod.csv",
             "DFIT %D/fit.csv"] + (["DNAM %D/nam.csv"] if names is None else []),
            files, self._work())
        if report["status"] != 0 or len(report["files"]) != len(files):
            raise TavexError("THE REPORT OF THE RESULTS FAILED:\n" + report["log"].decode("utf-8", "replace"))
        if names is None:
            nam = _read_csv(report["files"]["nam.csv"])
            names = [str(r.item) if pd.isna(r.name) or str(r.name) == "" else str(r.name)
                     for r in nam.itertuples()]

        self.feature_names_in_ = np.array([n for n in names if n != weight or sample_weight_column is None],
                                          dtype=object)
        self.n_features_in_ = len(self.feature_names_in_)
        self._names = names
        self._kinds = kinds
        self._weight = weight
        self._sample_weight_column = sample_weight_column
        self.script_ = script
        self.result_file_ = result_file
        self.listing_ = run["listing"].decode("utf-8", "replace")
        self.n_iter_ = int(run["iterations"])
        self.converged_ = bool(run["converged"])
        self.criterion_value_ = float(run["value"])
        self.history_ = pd.DataFrame(run["history"], columns=["iteration", "criterion", "change"]).set_index(
            "iteration")
        dims = [f"dim{d + 1}" for d in range(k)]
        e = np.asarray(run["e"], dtype=np.float64).astype(np.float32)
        self.eigenvalues_ = pd.Series(e, index=[f"dim{d + 1}" for d in range(len(e))], name="eigenvalue")

        # The categories: the analysis' tables, with the labels the report
        # shows (the texts of text items, the labels of EXTRA codes).
        sca = _read_csv(report["files"]["sca.csv"])
        label_of = {(int(r.item), np.float32(r.value)): ("" if pd.isna(r.label) else str(r.label))
                    for r in sca.itertuples()}
        items = np.asarray(run["cat_item"], dtype=np.int64)
        values = np.asarray(run["val"], dtype=np.float32)
        labels = [label_of.get((int(i), v), "") for i, v in zip(items, values)]
        item_names = [names[i - 1] for i in items]
        categories = [lab if lab else _tavex.shortest_decimal(float(v)) for lab, v in zip(labels, values)]
        self.quantifications_ = pd.DataFrame(
            {"value": values, "label": labels,
             "frequency": np.asarray(run["freq"], dtype=np.float32),
             "quantification": np.asarray(run["s"], dtype=np.float64).astype(np.float32)},
            index=pd.MultiIndex.from_arrays([item_names, categories], names=["item", "category"]))

        lod = _read_csv(report["files"]["lod.csv"])
        self.loadings_ = self._item_table(lod, dims)
        fit = _read_csv(report["files"]["fit.csv"])
        self.fit_ = self._item_table(fit, dims + ["total"])
        summary = fit[fit["row"].isin(["variance", "percent", "alpha"])].set_index("row")[dims + ["total"]]
        summary.index.name = None
        self.fit_summary_ = summary.astype(np.float32)
        self.explained_variance_ = self.fit_summary_.loc["variance", dims].rename("variance")
        self.explained_variance_ratio_ = (self.fit_summary_.loc["percent", dims] / np.float32(100)).rename(
            "ratio")

    @staticmethod
    def _item_table(table, columns):
        rows = table[table["row"].isin(["item", "supplementary"])]
        out = rows.set_index("name")[columns].astype(np.float32)
        out.index.name = "item"
        if (rows["row"] == "supplementary").any():
            out.insert(0, "supplementary", (rows["row"] == "supplementary").to_numpy())
        return out

    # ------------------------------------------------------------ scores

    def _check_fitted(self):
        if not hasattr(self, "result_file_"):
            raise NotFittedError("This OptimalScaling is not fitted yet: call fit first.")

    def transform(self, X, columns=None):
        """The sample scores of the data on the principal components.

        The scores are those scalerep's DNEW (and DSCR, for the fitted data)
        writes for the same records: its score step runs on the frame's CSV
        form.

        Parameters
        ----------
        X : DataFrame or 2-D array
            Samples holding the fitted columns (others are ignored).
        columns : list of str, optional
            The names of the columns of a 2-D array.

        Returns
        -------
        DataFrame
            One row per sample (the frame's index), columns dim1, dim2, ...

        Raises
        ------
        TavexError
            A record cannot be scored (the score step's message).
        """
        self._check_fitted()
        frame = _as_frame(X, columns if columns is not None or isinstance(X, pd.DataFrame)
                          else list(self.feature_names_in_))
        missing = [n for n in self.feature_names_in_ if n not in frame.columns]
        weight_filled = self._weight is not None and self._weight not in frame.columns
        if weight_filled:
            missing = [n for n in missing if n != self._weight]
        if missing:
            raise TavexError(f"THE DATA LACK THE FITTED COLUMN {missing[0]!r}: GIVE EVERY FITTED COLUMN")
        if weight_filled:
            # The weight is read with each record but adds nothing to a score.
            frame = frame.assign(**{self._weight: np.ones(len(frame))})
        frame = frame[self._names]
        _, _, _, csv = self._csv(frame, self._kinds)
        if str(self.unseen).lower() not in ("error", "passive"):
            raise TavexError(f"unseen TAKES 'error' OR 'passive', NOT {self.unseen!r}")
        scores = _tavex.score_csv(self.result_file_, csv, int(self.n_components),
                                  str(self.unseen).lower() == "passive", self._work())
        return pd.DataFrame(scores, index=frame.index,
                            columns=[f"dim{d + 1}" for d in range(scores.shape[1])])

    def fit_transform(self, X, y=None, sample_weight=None, columns=None):
        """fit, then transform of the same data.

        Returns
        -------
        DataFrame
        """
        return self.fit(X, y, sample_weight=sample_weight, columns=columns).transform(X, columns=columns)

    def save(self, path):
        """Writes the result file, which scalerep's INFILE loads.

        Parameters
        ----------
        path : str or path-like
        """
        self._check_fitted()
        with open(path, "wb") as out:
            out.write(self.result_file_)

"""OptimalScaling on Dask: the analysis of tavex3 on a dask DataFrame or on a
set of data files, from tables made on the workers.

Each partition (a partition of the frame, or one data file) becomes its
tables on a worker: everything the optimisation reads of the data, and
nothing per sample (docs/tables.md). The tables are added pairwise in a tree
of tasks on the workers, and the optimisation runs on the client from their
sum. The sum of the tables of the parts is the tables of the whole, bit for
bit, so the result is that of the analysis of all the data in one process::

    import dask.dataframe as dd
    import distributed
    import tavex.dask

    client = distributed.Client("tcp://scheduler:8786")
    frame = dd.read_csv("survey-*.csv")
    model = tavex.dask.OptimalScaling(n_components=2).fit(frame, client=client)
    scores = model.transform(frame)       # a dask DataFrame, partition by partition

See docs/dask.md of the suite.
"""
import os

import dask
import numpy as np
import pandas as pd

from . import _tavex
from .scaling import OptimalScaling as _Local
from .scaling import TavexError, _as_frame, _quoted

__all__ = ["OptimalScaling"]


# ------------------------------------------------------------ worker tasks
#
# Plain functions of their arguments, so that Dask ships them by reference:
# the worker imports tavex and runs them in its own process (each process
# has its own object store).

def _run_tables(script, data_name, csv, work):
    """The bytes of the tables file SAVE TABLES writes after the script."""
    run = _tavex.run_script(script + "SAVE TABLES '%D/t.tab'\n", {}, ["t.tab"], data_name, csv, work)
    return run["files"]["t.tab"]


def _frame_tables(local, part):
    """The tables of one partition of a frame: its CSV text as the
    single-process estimator makes it, analysed in memory. None for a
    partition without samples."""
    if len(part) == 0:
        return None
    frame = _as_frame(part)
    names, kinds, orders, csv = local._csv(frame)
    script = local._script(names, kinds, orders, local.weight)
    return _run_tables(script, str(local.data_name), csv, local._work())


def _file_tables(script, work):
    """The tables of one data file, read by the analysis' own reader."""
    return _run_tables(script, "", "", work)


def _sum_tables(work, a, b):
    """The sum of two tables files (None stands for no samples)."""
    if a is None:
        return b
    if b is None:
        return a
    run = _tavex.run_script("DATA TABLES '%D/a.tab' '%D/b.tab'\nSAVE TABLES '%D/s.tab'\n",
                            {"a.tab": a, "b.tab": b}, ["s.tab"], "", "", work)
    return run["files"]["s.tab"]


def _score_frame(part, local):
    """The sample scores of one partition, as the single-process transform
    makes them."""
    if len(part) == 0:
        k = int(local.n_components)
        return pd.DataFrame({f"dim{d + 1}": np.zeros(0, dtype=np.float32) for d in range(k)}, index=part.index)
    return local.transform(part)


def _score_file(result_file, path, n_components, passive, work):
    """The sample scores of the records of one data file (scalerep's DNEW on
    its text, read as the result file says the data were read): columns
    file, record (1, 2, ... in the file), dim1, dim2, ..."""
    with open(path, "rb") as f:
        text = f.read()
    scores = _tavex.score_csv(result_file, text, n_components, passive, work)
    out = pd.DataFrame(scores, columns=[f"dim{d + 1}" for d in range(scores.shape[1])])
    out.insert(0, "record", np.arange(1, len(out) + 1, dtype=np.int64))
    out.insert(0, "file", str(path))
    return out


def _tree_sum(parts, work):
    """The tables of the parts added pairwise, level by level: a tree of
    depth log2(parts) whose every task adds two tables files."""
    add = dask.delayed(_sum_tables, pure=True)
    level = list(parts)
    while len(level) > 1:
        paired = [add(work, level[i], level[i + 1]) for i in range(0, len(level) - 1, 2)]
        if len(level) % 2:
            paired.append(level[-1])
        level = paired
    return level[0]


def _is_dask_frame(data):
    try:
        import dask.dataframe as dd
    except ImportError:  # pragma: no cover - dask without its frames
        return False
    return isinstance(data, dd.DataFrame)


class OptimalScaling(_Local):
    """Optimal scaling (the analysis of tavex3) of a dask DataFrame or of a
    set of data files, computed from tables made on the Dask workers.

    The settings and the fitted attributes are those of
    tavex.OptimalScaling, and so are the results: the result file equals
    that of the single-process fit of all the data in every object but the
    name of the data file (INFILE names the tables file the optimisation
    read), and the scores equal those of its transform.

    fit(data, client=None, read=None) takes

    - a dask DataFrame: each partition is converted to a CSV text exactly as
      tavex.OptimalScaling converts a frame (docs/python.md), on a worker;
    - a list of data file paths (CSV or list-directed files, each a part of
      one data set of the same form): each file is read on a worker by the
      analysis' own reader, so that every value is the 32-bit real tavex3
      reads. ``read`` gives the script lines saying how the files are read
      (``SEPARATOR ';'``, ``DECIMAL COMMA``, ``ID resp``, ``USE a TO b``,
      ``ORDER item 'text' ...``, ``MISSING item 'text'``, ``FORMAT *``,
      ``ITEMS n``, ...); ``levels`` must then be a dict of item names (or
      given by LEVEL lines in ``read``), and ``weight`` names an item.

    The files must be readable under the same path on every worker.
    """

    # ------------------------------------------------------------ fit

    def fit(self, data, client=None, read=None):
        """Runs the analysis on the data, from tables made on the workers.

        Parameters
        ----------
        data : dask DataFrame, or list of str or path-like
            The data: a frame of samples by items, or the paths of the data
            files holding its parts.
        client : distributed.Client, optional
            The cluster to run on; Dask's current scheduler otherwise.
        read : str or list of str, optional
            For files: the script lines that say how they are read.

        Returns
        -------
        self

        Raises
        ------
        TavexError
            The data or the settings cannot be analysed; the message is the
            analysis program's.
        """
        work = self._work()
        if _is_dask_frame(data):
            if read is not None:
                raise TavexError("read SAYS HOW DATA FILES ARE READ: GIVE IT WITH A LIST OF FILES, NOT A FRAME")
            names, kinds = self._frame_form(data)
            local = _Local(**self.get_params())
            parts = [dask.delayed(_frame_tables, pure=True)(local, p) for p in data.to_delayed()]
            script = None
        else:
            paths = self._paths(data)
            names, kinds = None, None
            script = self._file_script(read)
            parts = [dask.delayed(_file_tables, pure=True)(script.replace("%F", _quoted(p)), work) for p in paths]
        if not parts:
            raise TavexError("THE DATA HOLD NO PARTITION: GIVE A FRAME OR AT LEAST ONE DATA FILE")
        total = _tree_sum(parts, work)
        total = client.compute(total).result() if client is not None else dask.compute(total)[0]
        if total is None:
            raise TavexError("THE DATA HOLD NO SAMPLE: GIVE A FRAME WITH AT LEAST ONE ROW")
        run_script = "DATA TABLES '%D/total.tab'\n" + "".join(line + "\n" for line in self._run_lines())
        run = _tavex.run_script(run_script + "SAVE '%D/r.tvx'\n", {"total.tab": total}, ["r.tvx"], "", "", work)
        self._take_run(run, run["files"]["r.tvx"], run_script, names, kinds, self.weight, None)
        self.tables_ = total
        self._files = script is not None
        return self

    def fit_transform(self, data, client=None, read=None):
        """fit, then transform of the same data.

        Returns
        -------
        dask DataFrame
        """
        return self.fit(data, client=client, read=read).transform(data)

    def _frame_form(self, data):
        """The column names of a dask frame and the kind each dtype fixes
        (None where the values decide, as for an object column); refuses an
        ordered categorical whose categories Dask does not know, since its
        order must be the same in every partition."""
        meta = _as_frame(data._meta)
        kinds = []
        for name in meta.columns:
            dtype = meta[name].dtype
            if isinstance(dtype, pd.CategoricalDtype):
                if dtype.ordered and not data[name].cat.known:
                    raise TavexError(
                        f"COLUMN '{name}' IS AN ORDERED CATEGORICAL WHOSE CATEGORIES DASK DOES NOT KNOW, SO "
                        "ITS ORDER IS NOT THE SAME IN EVERY PARTITION: GIVE THEM, FOR EXAMPLE "
                        f"frame.astype({{{name!r}: pd.CategoricalDtype(categories, ordered=True)}})")
                known = data[name].cat.known
                numeric = known and pd.api.types.is_numeric_dtype(dtype.categories.dtype)
                kinds.append("number" if numeric else ("text" if known else None))
            elif pd.api.types.is_numeric_dtype(dtype) or pd.api.types.is_bool_dtype(dtype):
                kinds.append("number")
            else:
                kinds.append(None)
        return list(meta.columns), kinds

    @staticmethod
    def _paths(data):
        if isinstance(data, (str, os.PathLike)):
            data = [data]
        try:
            paths = [os.fspath(p) for p in data]
        except TypeError:
            raise TavexError(
                f"THE DATA ARE A {type(data).__name__}: GIVE A DASK DATAFRAME OR A LIST OF DATA FILE PATHS") from None
        return paths

    def _file_script(self, read):
        """The script of one data file (its path %F): the settings as the
        estimator makes them, the items by name."""
        lines = self._run_lines() + ["DATA %F"]
        if read is not None:
            lines += [read] if isinstance(read, str) else [str(line) for line in read]
        levels = self.levels
        if isinstance(levels, dict):
            lines += [f"LEVEL {name} {str(level).upper()}" for name, level in levels.items()]
        elif levels is not None:
            raise TavexError(
                f"levels {levels!r} FOR EVERY ITEM NEEDS THE NUMBER OF ITEMS, WHICH DATA FILES GIVE ONLY WHEN "
                "READ: GIVE levels AS A DICT OF ITEM NAMES, OR A LEVEL LINE IN read (LEVEL 1 37 NOMINAL)")
        if self.weight is not None:
            lines.append(f"WEIGHT {self.weight}")
        return "".join(line + "\n" for line in lines)

    # ------------------------------------------------------------ scores

    def _local(self):
        """A single-process estimator holding what its transform needs."""
        local = _Local(**self.get_params())
        for name in ("result_file_", "feature_names_in_", "n_features_in_", "_names", "_kinds", "_weight",
                     "_sample_weight_column"):
            setattr(local, name, getattr(self, name))
        return local

    def transform(self, data):
        """The sample scores of the data on the principal components, as a
        dask DataFrame computed partition by partition.

        Each partition is scored as tavex.OptimalScaling.transform scores a
        frame (scalerep's DNEW on its CSV text): one row per sample, its
        index kept, columns dim1, dim2, ... For a list of data files, each
        file is one partition, scored on its own text: columns file, record
        (1, 2, ... within the file), dim1, dim2, ...

        Parameters
        ----------
        data : dask DataFrame, pandas DataFrame, or list of str or path-like

        Returns
        -------
        dask DataFrame (a pandas DataFrame for a pandas one)
        """
        self._check_fitted()
        k = int(self.n_components)
        dims = {f"dim{d + 1}": pd.Series(dtype=np.float32) for d in range(k)}
        if isinstance(data, pd.DataFrame):
            return self._local().transform(data)
        if str(self.unseen).lower() not in ("error", "passive"):
            raise TavexError(f"unseen TAKES 'error' OR 'passive', NOT {self.unseen!r}")
        if _is_dask_frame(data):
            meta = pd.DataFrame(dims, index=data._meta.index)
            return data.map_partitions(_score_frame, self._local(), meta=meta)
        import dask.dataframe as dd
        paths = self._paths(data)
        meta = pd.DataFrame({"file": pd.Series(dtype=object), "record": pd.Series(dtype=np.int64), **dims})
        score = dask.delayed(_score_file, pure=True)
        passive = str(self.unseen).lower() == "passive"
        return dd.from_delayed([score(self.result_file_, p, k, passive, self._work()) for p in paths],
                               meta=meta, verify_meta=False)

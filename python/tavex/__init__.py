"""Optimal scaling of survey items (the TAVEX3 analysis) for pandas.

The analysis of ``tavex3`` and the sample scores of ``scalerep``, run in this
process on pandas frames and numpy arrays::

    import pandas as pd
    import tavex

    frame = pd.DataFrame({...})
    model = tavex.OptimalScaling(n_components=2).fit(frame)
    model.quantifications_      # the category quantifications
    model.loadings_             # the loadings of the items
    scores = model.transform(frame)
    model.save("result.tvx")    # the result file scalerep reads

See docs/python.md of the suite for what is converted how. The same
analysis on a dask DataFrame or a set of data files, from tables made on
Dask's workers, is tavex.dask.OptimalScaling (import tavex.dask; docs/dask.md).
"""
from ._tavex import TavexError
from .scaling import NotFittedError, OptimalScaling

__all__ = ["OptimalScaling", "TavexError", "NotFittedError"]
__version__ = "1.0"

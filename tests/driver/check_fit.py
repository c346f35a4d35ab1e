"""Checks the files of DLOD, DFIT and DCEN (OUTFMT CSV) against a numpy
computation from the correlation matrix (DCOV), the category scores (DSCA),
the eigenvalues (DEIV), the item scores (DITM), the sample scores (DSCR) and
the raw data file (list-directed, one sample per line, every item its own
variable, no missing data).

Usage: check_fit.py DIR RAWDATA NUMERIC_ITEMS (comma-separated item numbers)
Prints "ok" and exits 0 when everything matches; prints the first mismatch
and exits 1 otherwise.
"""
import csv
import sys

import numpy as np


def rows(path):
    with open(path, newline="") as f:
        r = list(csv.reader(f, strict=True))
    return r[0], r[1:]


def num(x):
    return float(x) if x != "" else np.nan


def fail(msg):
    print(msg)
    sys.exit(1)


def close(name, got, want, tol):
    got, want = np.asarray(got, float), np.asarray(want, float)
    if got.shape != want.shape:
        fail(f"{name}: shape {got.shape} != {want.shape}")
    if not np.allclose(got, want, atol=tol, rtol=0):
        fail(f"{name}: largest difference {np.max(np.abs(got - want))}\n{got}\n{want}")


def main():
    d, raw, numeric = sys.argv[1], sys.argv[2], {int(x) for x in sys.argv[3].split(",") if x}
    data = np.loadtxt(raw)
    n, nitem = data.shape
    _, cov = rows(f"{d}/cov.csv")
    v = np.array([[num(x) for x in r[1:]] for r in cov])
    _, eiv = rows(f"{d}/eiv.csv")
    ev = np.array([num(r[1]) for r in eiv])
    dim = len(ev)
    _, itm = rows(f"{d}/itm.csv")
    w = np.array([[num(x) for x in r[2:]] for r in itm])
    _, scr = rows(f"{d}/scr.csv")
    sc = np.array([[num(x) for x in r[1:]] for r in scr])
    _, sca = rows(f"{d}/sca.csv")
    score = {(int(r[1]), float(r[3])): float(r[5]) for r in sca}

    # The eigen decomposition of V: the leading eigenvalues, and loadings
    # equal to its eigenvectors times their roots up to the sign of each.
    lam, vec = np.linalg.eigh(v)
    order = np.argsort(lam)[::-1][:dim]
    close("eigenvalues", ev, lam[order], 1e-4)
    want = vec[:, order] * np.sqrt(lam[order])

    head, lod = rows(f"{d}/lod.csv")
    if head != ["row", "item", "name"] + [f"dim{k}" for k in range(1, dim + 1)]:
        fail(f"lod head {head}")
    load = np.array([[num(x) for x in r[3:]] for r in lod])
    if [r[0] for r in lod] != ["item"] * nitem or [int(r[1]) for r in lod] != list(range(1, nitem + 1)):
        fail("lod rows")
    close("loadings = |eigenvector| x root", np.abs(load), np.abs(want), 1e-4)
    close("loadings = item scores x root", load, w * np.sqrt(ev), 1e-5)

    # With complete data a loading is the correlation of the item's score
    # (its category's quantification, or its value) with the sample scores.
    q = np.empty_like(data)
    for j in range(nitem):
        if j + 1 in numeric:
            q[:, j] = data[:, j]
        else:
            q[:, j] = [score[(j + 1, x)] for x in data[:, j]]
    corr = np.array([[np.corrcoef(q[:, j], sc[:, k])[0, 1] for k in range(dim)] for j in range(nitem)])
    close("loadings = correlations with the sample scores", load, corr, 2e-4)

    head, fit = rows(f"{d}/fit.csv")
    if head != ["row", "item", "name"] + [f"dim{k}" for k in range(1, dim + 1)] + ["total"]:
        fail(f"fit head {head}")
    if [r[0] for r in fit] != ["item"] * nitem + ["variance", "percent", "alpha"]:
        fail("fit rows")
    f = np.array([[num(x) for x in r[3:]] for r in fit])
    close("squared loadings", f[:nitem, :dim], load**2, 1e-6)
    close("communalities", f[:nitem, dim], (load**2).sum(axis=1), 1e-5)
    close("variance accounted for = eigenvalue", f[nitem, :dim], ev, 1e-4)
    close("total", f[nitem, dim], ev.sum(), 1e-4)
    close("percent of NVAR", f[nitem + 1], 100 * np.append(ev, ev.sum()) / nitem, 1e-3)
    lam_all = np.append(ev, ev.sum())
    close("alpha", f[nitem + 2], nitem * (lam_all - 1) / ((nitem - 1) * lam_all), 1e-5)

    # Centroids: the mean sample score of the samples in each category.
    head, cen = rows(f"{d}/cen.csv")
    if head != ["item", "name", "value", "label", "quantification", "samples"] + [
        f"dim{k}" for k in range(1, dim + 1)
    ]:
        fail(f"cen head {head}")
    want_rows = [(j, x) for j in range(1, nitem + 1) if j not in numeric for x in sorted(set(data[:, j - 1]))]
    if [(int(r[0]), float(r[2])) for r in cen] != want_rows:
        fail("cen rows")
    for r in cen:
        j, x = int(r[0]), float(r[2])
        sel = data[:, j - 1] == x
        if int(r[5]) != sel.sum():
            fail(f"samples of item {j} value {x}")
        close(f"quantification of item {j} value {x}", float(r[4]), score[(j, x)], 0)
        close(f"centroid of item {j} value {x}", [num(y) for y in r[6:]], sc[sel].mean(axis=0), 1e-5)
    print("ok")


if __name__ == "__main__":
    main()

"""Checks an analysis in which every item is multiple nominal (MTV) against
a homogeneity analysis computed here from the raw data alone: the
eigen-decomposition of the sum of the projectors on the items' centred
indicator spaces (docs/analysis.md, "Multiple nominal items", derives what
must agree).

Reads, from DIR, the CSV files (OUTFMT CSV) of DEIV (eiv.csv), DLOD
(lod.csv), DSCA (sca.csv) and DSCR (scr.csv) of a report with PCADIM NR;
the items are named base:k, the copies of each data column in order.

Usage: check_homogeneity.py DIR RAWDATA NR [TOL]
Prints "ok" and exits 0 when everything agrees within TOL (default 1e-6);
prints the first disagreement and exits 1 otherwise.
"""
import csv
import sys

import numpy as np


def rows(path):
    with open(path, newline="") as f:
        r = list(csv.reader(f, strict=True))
    return r[0], r[1:]


def fail(msg):
    print(msg)
    sys.exit(1)


def check(name, got, want, tol):
    got, want = np.asarray(got, float), np.asarray(want, float)
    if got.shape != want.shape:
        fail(f"{name}: shape {got.shape} != {want.shape}")
    diff = np.max(np.abs(got - want)) if got.size else 0.0
    if not diff <= tol:
        fail(f"{name}: largest difference {diff}\n{got}\n{want}")


def main():
    d, raw, nr = sys.argv[1], sys.argv[2], int(sys.argv[3])
    tol = float(sys.argv[4]) if len(sys.argv) > 4 else 1e-6
    data = np.loadtxt(raw, ndmin=2)
    n, ncol = data.shape

    # The homogeneity analysis: S = sum_j P_j, P_j the orthogonal projector
    # on the centred indicator columns of item j. Its eigenvectors of the
    # nonzero eigenvalues are the object scores, its eigenvalues m times the
    # average discrimination measures.
    proj = []
    for j in range(ncol):
        cats = np.unique(data[:, j])
        g = (data[:, j][:, None] == cats[None, :]).astype(float)
        g -= g.mean(axis=0)
        u, s, _ = np.linalg.svd(g, full_matrices=False)
        u = u[:, s > 1e-9 * s[0]]
        proj.append(u)
    big = sum(u @ u.T for u in proj)
    mu, vec = np.linalg.eigh(big)
    order = np.argsort(mu)[::-1][:nr]
    mu, vec = mu[order], vec[:, order]
    if nr > 1 and np.min(np.abs(np.diff(mu))) < 1e-6:
        fail(f"homogeneity eigenvalues not distinct: {mu}")

    # The copies of each data column, from the names base:k in item order.
    _, lod = rows(f"{d}/lod.csv")
    lod = [r for r in lod if r[0] == "item"]
    bases = []
    column = []
    for r in lod:
        base = r[2].rsplit(":", 1)[0]
        if base not in bases:
            bases.append(base)
        column.append(bases.index(base))
    if len(bases) != ncol:
        fail(f"{len(bases)} items of copies for {ncol} data columns")
    load = np.array([[float(x) for x in r[3:3 + nr]] for r in lod])

    # 1. The criterion: the NR leading eigenvalues of V sum to those of S.
    _, eiv = rows(f"{d}/eiv.csv")
    ev = np.array([float(r[1]) for r in eiv])
    check("sum of the leading eigenvalues", [ev[:nr].sum()], [mu.sum()], tol * max(1.0, mu.sum()))
    # Each one alike (the components are the object scores).
    check("leading eigenvalues", ev[:nr], mu, tol * max(1.0, mu.max()))

    # 2. Discrimination measures: eta2(j, s) = |P_j z_s|^2 / |z_s|^2 is the
    # sum of the squared loadings of item j's copies on component s.
    eta = np.array([[np.sum((u.T @ vec[:, s]) ** 2) for s in range(nr)] for u in proj])
    got = np.zeros((ncol, nr))
    for i, j in enumerate(column):
        got[j] += load[i] ** 2
    check("discrimination measures", got, eta, tol)

    # 3. The sample scores: each dimension spans the object score of the
    # same dimension (correlation +-1).
    _, scr = rows(f"{d}/scr.csv")
    sc = np.array([[float(x) for x in r[1:1 + nr]] for r in scr])
    if sc.shape != (n, nr):
        fail(f"scores: shape {sc.shape} != {(n, nr)}")
    for s in range(nr):
        z = sc[:, s] - sc[:, s].mean()
        r = abs(z @ vec[:, s]) / np.linalg.norm(z)
        check(f"scores of dimension {s + 1}: |correlation| with the object scores", [r], [1.0], tol)

    # 4. The copies of an item are centred, of unit variance and orthogonal
    # in the item's category frequencies.
    _, sca = rows(f"{d}/sca.csv")
    quant = {}
    for r in sca:
        quant.setdefault(int(r[1]), {})[float(r[3])] = float(r[5])
    for j in range(ncol):
        items = [i + 1 for i, c in enumerate(column) if c == j]
        q = np.array([[quant[i][v] for v in data[:, j]] for i in items])
        check(f"copies of {bases[j]}: their cross products / N", q @ q.T / n, np.eye(len(items)), tol)
        check(f"copies of {bases[j]}: their means", q.mean(axis=1), np.zeros(len(items)), tol)
    print("ok")


if __name__ == "__main__":
    main()

"""Loads a CSV file of a D-command with the csv module and with numpy and
compares its values with the layout output of the same command.

Usage: check_csv.py KIND CSV LAYOUT  (KIND: cov, sca, itm, cat, eiv, scr).
Prints "rows=N" and exits 0 when everything matches; exits 1 otherwise.
"""
import csv
import sys

import numpy as np

HEADS = {
    "cov": ["variable"],
    "sca": ["no", "item", "name", "value", "label", "score"],
    "itm": ["item", "name"],
    "cat": ["no", "item", "name", "value", "label"],
    "eiv": ["dimension", "eigenvalue"],
    "scr": ["sample"],
}
# Columns of numbers (0-based) in each kind; None: from the first dim column on.
FIRST_NUMBER = {"cov": 1, "itm": 2, "cat": 5, "eiv": 1, "scr": 1}


def numbers(path, skip_lines=0):
    with open(path) as f:
        lines = f.read().splitlines()[skip_lines:]
    return [float(x) for line in lines for x in line.split()]


def fail(msg):
    print(msg)
    sys.exit(1)


def main():
    kind, csv_path, layout_path = sys.argv[1:4]
    with open(csv_path, newline="") as f:
        rows = list(csv.reader(f, strict=True))
    head, body = rows[0], rows[1:]
    if head[: len(HEADS[kind])] != HEADS[kind]:
        fail("header %r" % head)
    if any(len(r) != len(head) for r in body):
        fail("ragged rows")
    dims = [h for h in head if h.startswith("dim")]
    if kind in ("itm", "cat", "scr") and dims != ["dim%d" % (k + 1) for k in range(len(dims))]:
        fail("dimension columns %r" % head)

    width = len(head)
    if kind == "sca":
        cols = [1, 3, 5]
    else:
        cols = list(range(FIRST_NUMBER[kind], width))
    arr = np.loadtxt(csv_path, delimiter=",", skiprows=1, usecols=cols, ndmin=2)
    if arr.shape != (len(body), len(cols)):
        fail("numpy shape %r" % (arr.shape,))
    from_csv = np.array([[float(r[c]) for c in cols] for r in body])
    if not np.array_equal(arr, from_csv):
        fail("numpy and csv differ")

    if kind == "cov":
        n = len(body)
        if head[1:] != [r[0] for r in body]:
            fail("row names differ from column names")
        if not np.array_equal(arr, arr.T):
            fail("not symmetric")
        want = np.array(numbers(layout_path))
        got = np.array([arr[i, j] for i in range(n) for j in range(i + 1)])
        tol = 5.01e-6
    elif kind == "sca":
        vals = numbers(layout_path, 1)
        lay = np.array(vals).reshape(-1, 3)
        if not np.array_equal(lay[:, 0], arr[:, 0]):
            fail("items differ")
        if not np.allclose(lay[:, 1], arr[:, 1], rtol=5e-3, atol=5e-3):
            fail("values differ")
        want, got, tol = lay[:, 2], arr[:, 2], 5.01e-6
    elif kind == "cat":
        lay = np.array(numbers(layout_path, 1)).reshape(len(body), -1)
        if not np.array_equal(lay[:, 0], np.arange(1, len(body) + 1)):
            fail("numbers differ")
        if not np.array_equal(lay[:, 1], np.array([float(r[1]) for r in body])):
            fail("items differ")
        if not np.allclose(lay[:, 2], np.array([float(r[3]) for r in body]), atol=5.01e-4):
            fail("values differ")
        want, got, tol = lay[:, 3:].ravel(), arr.ravel(), 5.01e-6
    else:
        want, got, tol = np.array(numbers(layout_path)), arr.ravel(), 5.01e-6
    if want.shape != got.shape:
        fail("layout has %d values, csv %d" % (want.size, got.size))
    worst = float(np.max(np.abs(want - got))) if want.size else 0.0
    if worst > tol:
        fail("largest difference %g" % worst)
    print("rows=%d" % len(body))
    return 0


if __name__ == "__main__":
    sys.exit(main())

"""Checks spline quantifications against an independent numpy construction.

Usage: check_spline.py FILE
FILE holds one item a block: a line "degree knots_asked ordinal(0/1)", then
one line a category "value frequency quantification", then a blank line.
For each item the knots are found again by the rule (knot j: the smallest
value whose cumulative proportion of the frequencies reaches j/(k+1); knots
repeated or at an end value dropped), the B-splines of the clamped knot
vector are built by the recursive definition, and the quantification is
fitted by weighted least squares: its residual must be below 1e-6 of its
size, and an ordinal item's quantification must be non-decreasing.
Prints "ok" and exits 0, or prints the first failure and exits 1.
"""
import sys

import numpy as np


def bspline(t, i, p, x):
    """B-spline i of degree p on knot vector t at x, by the recursion."""
    if p == 0:
        last = t[i + 1] == t[-1] and t[i] < t[i + 1]
        return 1.0 if (t[i] <= x < t[i + 1]) or (last and x == t[-1]) else 0.0
    a = 0.0 if t[i + p] == t[i] else (x - t[i]) / (t[i + p] - t[i]) * bspline(t, i, p - 1, x)
    b = 0.0 if t[i + p + 1] == t[i + 1] else (t[i + p + 1] - x) / (t[i + p + 1] - t[i + 1]) * bspline(t, i + 1, p - 1, x)
    return a + b


def knots(x, w, k):
    cum = np.cumsum(w) / np.sum(w)
    out = []
    for j in range(1, k + 1):
        c = int(np.argmax(cum >= j / (k + 1) - 1e-12))
        v = x[c]
        if v <= x[0] or v >= x[-1] or (out and out[-1] == v):
            continue
        out.append(v)
    return out


def check(block):
    head = block[0].split()
    deg, kas, ordinal = int(head[0]), int(head[1]), head[2] == "1"
    rows = np.array([[float(v) for v in l.split()] for l in block[1:]])
    x, w, s = rows[:, 0], rows[:, 1], rows[:, 2]
    t = [x[0]] * (deg + 1) + knots(x, w, kas) + [x[-1]] * (deg + 1)
    nb = len(t) - deg - 1
    B = np.array([[bspline(t, i, deg, v) for i in range(nb)] for v in x])
    if not np.allclose(B.sum(axis=1), 1.0):
        return "the B-splines do not sum to 1"
    sw = np.sqrt(w)
    coef, *_ = np.linalg.lstsq(B * sw[:, None], s * sw, rcond=None)
    res = np.sqrt(np.sum(w * (B @ coef - s) ** 2) / np.sum(w))
    if not res < 1e-6:
        return "residual %.3g of the spline fit, degree %d, knots %s" % (res, deg, t)
    if ordinal and np.any(np.diff(s) < -1e-6):
        return "an ordinal spline quantification falls: %s" % s
    return None


def main():
    text = open(sys.argv[1]).read().strip().split("\n\n")
    for block in text:
        bad = check([l for l in block.split("\n") if l.strip()])
        if bad:
            print(bad)
            sys.exit(1)
    print("ok")


main()

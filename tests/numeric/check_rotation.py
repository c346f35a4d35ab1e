"""Checks varimax rotations against a plain numpy implementation of Kaiser's
(1958) method: the rows normalised by the roots of their communalities, then
planar rotations of every pair of columns by the angle that maximises the
varimax criterion of the pair, cycled until no angle exceeds 1e-13, the rows
multiplied back; the columns reflected to non-negative sums and ordered by
their sums of squares, largest first.

Usage: check_rotation.py FILE
FILE holds blocks "p m", p lines of the m unrotated loadings, p lines of the
m rotated loadings to check. Prints "ok" and exits 0 when every block agrees
to 1e-6; prints the first mismatch and exits 1 otherwise.
"""
import sys

import numpy as np


def kaiser_varimax(a):
    p, m = a.shape
    h = np.sqrt((a**2).sum(axis=1))
    h[h == 0] = 1.0
    b = a / h[:, None]
    for _ in range(5000):
        largest = 0.0
        for j in range(m - 1):
            for k in range(j + 1, m):
                x, y = b[:, j], b[:, k]
                u, v = x * x - y * y, 2 * x * y
                A, B = u.sum(), v.sum()
                C, D = (u * u - v * v).sum(), 2 * (u * v).sum()
                phi = np.arctan2(D - 2 * A * B / p, C - (A * A - B * B) / p) / 4
                largest = max(largest, abs(phi))
                c, s = np.cos(phi), np.sin(phi)
                b[:, j], b[:, k] = x * c + y * s, -x * s + y * c
        if largest < 1e-13:
            break
    b = b * h[:, None]
    b = b * np.where(b.sum(axis=0) < 0, -1.0, 1.0)
    order = np.argsort(-(b**2).sum(axis=0), kind="stable")
    return b[:, order]


def main():
    with open(sys.argv[1]) as f:
        words = f.read().split()
    pos, blocks = 0, 0
    while pos < len(words):
        p, m = int(words[pos]), int(words[pos + 1])
        pos += 2
        a = np.array(words[pos : pos + p * m], float).reshape(p, m)
        pos += p * m
        got = np.array(words[pos : pos + p * m], float).reshape(p, m)
        pos += p * m
        want = kaiser_varimax(a)
        if not np.allclose(got, want, atol=1e-6, rtol=0):
            print(f"block {blocks + 1}: largest difference {np.max(np.abs(got - want))}\n{got}\n{want}")
            sys.exit(1)
        blocks += 1
    print("ok" if blocks else "no blocks")
    sys.exit(0 if blocks else 1)


if __name__ == "__main__":
    main()

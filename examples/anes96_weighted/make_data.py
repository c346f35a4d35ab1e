#!/usr/bin/env python3
"""Makes anes96w.txt from ../anes96/anes96.txt: a header line of the item
names, then the 944 records with an eleventh column wt, a case weight made
up for the example (0.50 to 2.00 in steps of 0.01). Seeded, so every run
gives the same file:  python3 make_data.py"""
import os
import random

HERE = os.path.dirname(os.path.abspath(__file__))
NAMES = "popul TVnews selfLR ClinLR DoleLR PID age educ income vote wt"
rng = random.Random(2026)
with open(os.path.join(HERE, "..", "anes96", "anes96.txt")) as f:
    rows = [line.split() for line in f if line.strip()]
out = [NAMES]
for row in rows:
    weight = rng.randint(50, 200) / 100
    out.append(" ".join(row + ["%.2f" % weight]))
with open(os.path.join(HERE, "anes96w.txt"), "w") as f:
    f.write("\n".join(out) + "\n")

#!/usr/bin/env python3
"""Makes anes96m.txt from ../anes96/anes96.txt: a header line of the item
names, then the 944 records with about 5% of the answers of selfLR (item 3),
DoleLR (item 5) and PID (item 6) replaced by the missing code 9. Seeded, so
every run gives the same file:  python3 make_data.py"""
import os
import random

HERE = os.path.dirname(os.path.abspath(__file__))
NAMES = "popul TVnews selfLR ClinLR DoleLR PID age educ income vote"
ITEMS = (3, 5, 6)  # 1-based columns that get missing answers
RATE = 0.05
rng = random.Random(1996)
with open(os.path.join(HERE, "..", "anes96", "anes96.txt")) as f:
    rows = [line.split() for line in f if line.strip()]
out = [NAMES]
for row in rows:
    for j in ITEMS:
        if rng.random() < RATE:
            row[j - 1] = "9"
    out.append(" ".join(row))
with open(os.path.join(HERE, "anes96m.txt"), "w") as f:
    f.write("\n".join(out) + "\n")

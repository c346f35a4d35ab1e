#!/usr/bin/env python3
"""Makes anes96.csv from ../anes96/anes96.txt: the 944 respondents as a
spreadsheet in a decimal-comma locale exports them (semicolons between the
fields, a decimal comma, texts in double quotes, a header line of names),
with a respondent number, a free comment column, the party identification
and the vote written as texts, and some answers left empty, written NA or
'refused'. Seeded, so every run gives the same file:  python3 make_data.py"""
import os
import random

HERE = os.path.dirname(os.path.abspath(__file__))
PID = ["strong Democrat", "weak Democrat", "independent-Democrat", "independent",
       "independent-Republican", "weak Republican", "strong Republican"]
VOTE = ["Clinton", "Dole"]
COMMENTS = ["", "", "", "", "called back", "asked to repeat; \"not sure\"", "short interview"]
rng = random.Random(2024)
with open(os.path.join(HERE, "..", "anes96", "anes96.txt")) as f:
    rows = [line.split() for line in f if line.strip()]


def quoted(text):
    return '"' + text.replace('"', '""') + '"'


out = ["resp;popul;TVnews;selfLR;ClinLR;DoleLR;PID;age;educ;income;vote;comment"]
for k, row in enumerate(rows, start=1):
    popul, tv, self_lr, clin, dole, pid, age, educ, income, vote = row
    # The population in thousands with a decimal comma: 190 -> 190,0; a
    # tenth of the places get a fraction, as a rounded estimate would.
    pop = popul + ",0" if rng.random() < 0.9 else popul + ",5"
    fields = [quoted("R%04d" % k), pop, tv, self_lr, clin, dole, quoted(PID[int(float(pid))]), age, educ,
              income, quoted(VOTE[int(float(vote))]), quoted(rng.choice(COMMENTS))]
    # About 4% of selfLR and DoleLR answers missing: an empty cell or NA;
    # about 3% of the PID answers 'refused'.
    for j in (3, 5):
        if rng.random() < 0.04:
            fields[j] = "" if rng.random() < 0.5 else "NA"
    if rng.random() < 0.03:
        fields[6] = quoted("refused")
    out.append(";".join(fields))
with open(os.path.join(HERE, "anes96.csv"), "w", newline="") as f:
    f.write("\r\n".join(out) + "\r\n")

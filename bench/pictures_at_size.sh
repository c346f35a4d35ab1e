#!/usr/bin/env bash
# The size and time rows of the pictures at any size: makes a data set of
# N samples (default 1,000,000) of ten ANES-like items with a case weight,
# analyses it with tavex3, then runs the same report twice, without and
# with the pictures and the page (those of the demo, the sample pictures in
# SVG and PDF), and prints the CPU seconds of each run (user + system) and the
# size of every picture file and of the page.
#
#   bench/pictures_at_size.sh BUILD_DIR [N]
#
# WORK (default BUILD_DIR/pictures-work) is the directory of the generated
# files; the data set is made there (never committed) and kept for the next
# run of the same N.
set -euo pipefail

build=$(cd "${1:?usage: pictures_at_size.sh BUILD_DIR [N]}" && pwd)
n=${2:-1000000}
work=${WORK:-$build/pictures-work}
mkdir -p "$work"
cd "$work"
for p in "$build/tavex3" "$build/scalerep"; do
  [[ -x $p ]] || { echo "pictures_at_size.sh: $p is missing; build it first" >&2; exit 1; }
done

# Ten items: a latent left-right position drives the four placements, the
# party identification and the vote; TV news, age, education and income
# are drawn on their own. Item 11 is a case weight from 0.5 to 2.
data=data_$n.txt
if [[ ! -s $data ]]; then
  python3 - "$n" "$data" <<'PY'
import random, sys
n, out = int(sys.argv[1]), sys.argv[2]
rnd = random.Random(98765)
clip = lambda v, lo, hi: lo if v < lo else hi if v > hi else v
with open(out, "w") as f:
    for _ in range(n):
        z = rnd.gauss(0.0, 1.0)
        place = lambda s: clip(int(round(4 + 1.4 * z * s + rnd.gauss(0.0, 0.9))), 1, 7)
        pid = clip(int(round(3 + 2.0 * z + rnd.gauss(0.0, 1.0))), 0, 6)
        vote = 1 if z + rnd.gauss(0.0, 0.6) > 0 else 0
        row = (rnd.choice((0, 10, 40, 150, 600, 3000)), rnd.randint(0, 7), place(1.0), place(-0.4),
               place(0.5), pid, rnd.randint(19, 91), rnd.randint(1, 7), rnd.randint(1, 24), vote,
               rnd.choice((0.5, 1, 1, 1.5, 2)))
        f.write(" ".join(str(v) for v in row) + "\n")
PY
fi

# The result file can hold the sample scores of every sample: a work area
# of 4 words a sample and dimension is ample.
words=$(( n * 6 + 600000 ))
cat >analysis.script <<SCRIPT
TITLE 'ANES-LIKE SAMPLE OF $n'
DATA $data
FORMAT *
ITEMS 11
NAMES 1 popul TVnews selfLR ClinLR DoleLR PID age educ income vote wt
LEVEL 1 10 ORDINAL
LEVEL 1 1 NUMERIC
LEVEL 7 7 NUMERIC
LEVEL 10 10 NOMINAL
WEIGHT 11
LABEL 10 0 'CLINTON'
LABEL 10 1 'DOLE'
CRITERION MTV
DIMENSION 2
SAVE big.tvx
SCRIPT
# CPU seconds (user + system) of one program run, as the kernel counts them.
cpu() {
  local t
  t=$( { /usr/bin/time -f '%U %S' "$@" >/dev/null; } 2>&1 | tail -1)
  echo "$t" | awk '{ printf "%.2f", $1 + $2 }'
}
echo "tavex3, $n samples: $(cpu "$build/tavex3" --work "$words" <analysis.script) s CPU"

# The report of the demo's graphics script (its pictures, then GSCR and
# GBIP once more as PDF files), the page, then the CSV files; the same
# report without the pictures and the page is the CSV files alone.
start_lines="INFILE big.tvx
PCADIM 0
USERAW"
csv_lines="OUTFMT CSV
DCOV cov.csv
DSCA sca.csv
DITM itm.csv
DCAT cat.csv
DEIV eiv.csv
DSCR scr.csv"
pictures="GCAT 1 2 cat.svg
GCAT 1 2 cat.pdf
GITM 1 2 itm.svg
GSCR 1 2 scr_vote.svg vote
GBIP 1 2 bip.svg
GTRN 2 trn2.svg
GTRN 9 trn9.png
GEIV eiv.svg
GSCR 1 2 scr.pdf
GBIP 1 2 bip.pdf
"
printf '%s\n' "$start_lines" "$csv_lines" >plain.script
printf '%s\n' "$start_lines" "$pictures""HTML report.html" "$csv_lines" >pictures.script

for run in plain pictures; do
  rm -rf "$run" && mkdir "$run" && cd "$run"
  ln -sf ../big.tvx ../"$data" .
  best=""
  for _ in 1 2 3; do
    t=$(cpu "$build/scalerep" --work "$words" <../$run.script)
    if [[ -z $best ]] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$t; fi
  done
  echo "report $run: $best s CPU (the least of 3 runs)"
  if grep -q ERROR fort.7; then grep ERROR fort.7; fi
  cd ..
done
for f in pictures/*.svg pictures/*.pdf pictures/*.png pictures/report.html pictures/scr.csv; do
  echo "$(basename "$f"): $(stat -c %s "$f") bytes"
done

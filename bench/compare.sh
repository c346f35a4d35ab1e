#!/usr/bin/env bash
# Whole-process comparisons of the suite against plain baselines: gfortran
# programs doing only the same reads and writes, snprintf/strtof loops, and
# LAPACK's SSYEVX. Every row runs its commands in turn (A B C, A B C, ...)
# RUNS times and prints the median CPU seconds (user + system, as the kernel
# accounts them for each finished process) and the ratio of the medians.
#
#   bench/compare.sh BUILD_DIR        (or: make compare)
#
# Needs the build's compare_* programs, scalerep and tavex3 (cmake target
# `compare` builds them); gfortran for the Fortran baselines and
# liblapack-dev for the LAPACK one (rows whose baseline cannot be built are
# skipped). RUNS (default 5) sets the rounds; ONLY (a regular expression)
# keeps the rows whose label matches it; WORK (default
# BUILD_DIR/compare-work) the directory of the generated files.
set -euo pipefail

build=$(cd "${1:?usage: compare.sh BUILD_DIR}" && pwd)
src=$(cd "$(dirname "$0")" && pwd)
runs=${RUNS:-5}
work=${WORK:-$build/compare-work}
mkdir -p "$work"

rows=$build/bench/compare_layout_rows
crows=$build/bench/compare_c_rows
csvrows=$build/bench/compare_csv_rows
timed=$build/bench/compare_run_timed
scalerep=$build/scalerep
tavex3=$build/tavex3
for p in "$rows" "$crows" "$csvrows" "$timed" "$scalerep" "$tavex3"; do
  [[ -x $p ]] || { echo "compare.sh: $p is missing; build the target 'compare' first" >&2; exit 1; }
done

# ---------------------------------------------------------------- baselines
fortran=0
lapack=0
if command -v gfortran >/dev/null; then
  gfortran -O2 -o "$work/rows_f" "$src/compare/rows.f90" && \
    gfortran -O2 -o "$work/dscr_io_f" "$src/compare/dscr_io.f90" && fortran=1
  gfortran -O2 -o "$work/eigen_lapack" "$src/compare/eigen_lapack.f90" -llapack -lblas 2>/dev/null && lapack=1
else
  echo "gfortran not found: the Fortran and LAPACK baselines are skipped" >&2
fi

# ---------------------------------------------------------------- inputs
echo "preparing inputs in $work ..." >&2
cd "$work"
"$rows" gen-f8 200000 f8.txt
"$rows" gen-list 200000 list.txt
"$rows" gen-matrix 500 m500.bin
"$rows" gen-codes 40000 10 7 scores.txt
"$rows" gen-codes 1000000 9 7 million.txt
"$rows" gen-codes 65536 90 7 wide.txt
# 10,000,000 samples x 37 items (740 MB): the analysis keeps no record, so
# its memory does not grow with the samples.
[[ -f big37.txt ]] || "$rows" gen-codes 10000000 37 7 big37.txt
"$csvrows" gen 1000000 million.csv
cat > scores.tav <<'EOF'
DATA scores.txt
ITEMS 10
DIMENSION 2
SAVE scores.tvx
EOF
"$tavex3" < scores.tav > scores.tav.out
cat > scores.rep <<'EOF'
INFILE scores.tvx
PCADIM 10
USERAW
DSCR scores_out.txt
EOF
cat > million.tav <<'EOF'
DATA million.txt
ITEMS 9
SAVE million.tvx
EOF
cat > big37.tav <<'EOF'
DATA big37.txt
ITEMS 37
SAVE big37.tvx
EOF
# Ten iterations against one (EPS 0: none stops early), so that the
# difference of the two runs is ten iterations' work and stands out of the
# noise of the reading and the first pass.
for m in 1 11; do
  for c in MTV MGV; do
    cat > wide$c$m.tav <<EOF
DATA wide.txt
ITEMS 90
CRITERION $c
MAXITER $m
EPS 0
SAVE wide$c$m.tvx
EOF
  done
done

# ---------------------------------------------------------------- measuring
# time_of OUTFILE_PREFIX CMD...: one timed run; appends "cpu maxrss" to the
# prefix's .times file. A command given as "<in" "CMD..." reads its input.
time_of() {
  local key=$1
  shift
  local input=()
  if [[ $1 == "<"* ]]; then
    input=(-i "${1#<}")
    shift
  fi
  local line
  line=$("$timed" "${input[@]}" -o "$work/$key.stdout" -C "$work" -- "$@") || {
    echo "compare.sh: $* failed" >&2
    exit 1
  }
  echo "${line% *}" >> "$work/$key.times"
}

median() {  # column of the .times file: 1 cpu, 2 maxrss
  sort -g -k"$2","$2" "$work/$1.times" | awk -v c="$2" '{v[NR]=$c} END {print v[int((NR+1)/2)]}'
}

# row LABEL TARGET -- A_CMD... [-- B_NAME B_CMD...]...; commands are given as
# strings split on blanks.
header_done=0
row() {
  local label=$1 target=$2
  shift 2
  if [[ -n ${ONLY:-} && ! $label =~ $ONLY ]]; then return 0; fi
  local names=() cmds=()
  while (($#)); do
    names+=("$1")
    cmds+=("$2")
    shift 2
  done
  local k
  for k in "${!names[@]}"; do rm -f "$work/${names[$k]}.times"; done
  local r
  for ((r = 0; r < runs; ++r)); do
    for k in "${!names[@]}"; do
      # shellcheck disable=SC2086
      time_of "${names[$k]}" ${cmds[$k]}
    done
  done
  if ((header_done == 0)); then
    printf '%-44s %-12s %9s %-14s %9s %8s\n' "work" "target" "project s" "baseline" "s" "ratio"
    header_done=1
  fi
  local a
  a=$(median "${names[0]}" 1)
  if ((${#names[@]} == 1)); then
    printf '%-44s %-12s %9.3f\n' "$label" "$target" "$a"
  fi
  for ((k = 1; k < ${#names[@]}; ++k)); do
    local b
    b=$(median "${names[$k]}" 1)
    printf '%-44s %-12s %9.3f %-14s %9.3f %8.3f\n' "$label" "$target" "$a" "${names[$k]}" "$b" \
      "$(awk -v a="$a" -v b="$b" 'BEGIN {print (b > 0 ? a / b : 0)}')"
    label="" target=""
  done
}

F=$work/rows_f
if ((fortran)); then
  row "write 200000 rows (10F12.5)" "<=0.125 gf" \
    project "$rows write-f 200000 out_p.txt" gfortran "$F write-f 200000 out_f.txt" snprintf "$crows write-f 200000 out_c.txt"
  row "write 200000 rows (10I10)" "<=0.2 gf" \
    project "$rows write-i 200000 out_p.txt" gfortran "$F write-i 200000 out_f.txt" snprintf "$crows write-i 200000 out_c.txt"
  row "read 200000 rows (10F8.3)" "<=0.1 gf/0.3 c" \
    project "$rows read-f f8.txt" gfortran "$F read-f f8.txt" strtof "$crows read-f f8.txt"
  row "list-directed read of the same" "<=0.1 gf/0.3 c" \
    project "$rows read-list list.txt" gfortran "$F read-list list.txt" strtof "$crows read-list list.txt"
  row "DSCR 40000 x 10 items x 10 dims, scalerep" "<=0.12 gf" \
    scalerep "<scores.rep $scalerep" gfortran_io "$work/dscr_io_f 40000 10 10 scores.txt scores_f.txt"
fi
if ((lapack)); then
  row "givho1, 10 pairs, order 500 (x20)" "<=1.0 ssyevx" \
    givho1 "$rows eigen m500.bin 500 10 20" ssyevx "$work/eigen_lapack m500.bin 500 10 20"
fi
row "tavex3, 1000000 samples x 9 items" "<=1.2 strtof" \
  tavex3 "<million.tav $tavex3 --work 2100000" strtof_read "$crows read-list million.txt"
if [[ -z ${ONLY:-} || "tavex3, 1000000" =~ $ONLY ]]; then
  echo "  tavex3 peak memory: $(( $(median tavex3 2) / 1024 )) MB (target <= 40 MB)"
fi
row "tavex3, 10000000 samples x 37 items" "<=1.0 strtof" \
  tavex3 "<big37.tav $tavex3 --work 21000000" strtof_read "$crows read-list big37.txt"
if [[ -z ${ONLY:-} || "tavex3, 10000000" =~ $ONLY ]]; then
  echo "  tavex3 peak memory: $(( $(median tavex3 2) / 1024 )) MB (target <= 64 MB)"
fi
row "read CSV 1000000 rows x 10 numbers" "<=1.2 strtof" \
  project "$csvrows read million.csv" strtof_split "$crows read-csv million.csv"
if [[ -z ${ONLY:-} || "read CSV 1000000" =~ $ONLY ]]; then
  echo "  CSV reader peak memory: $(( $(median project 2) / 1024 )) MB (the values alone: 40 MB)"
fi
# The SPSS row: the reader of statistics-package files against ReadStat's own
# conversion of the same file to CSV (the Debian package readstat).
statrows=$build/bench/compare_stat_rows
if [[ -x $statrows ]] && command -v readstat >/dev/null; then
  [[ -f $work/million.sav ]] || "$statrows" gen 1000000 "$work/million.sav"
  row "read .sav 1000000 cases x 10 numbers" "<=1.5 readstat" \
    project "$statrows read million.sav" readstat_csv "readstat -f million.sav million_rs.csv"
else
  echo "  (the .sav row needs compare_stat_rows and the readstat command: Debian packages libreadstat-dev readstat)"
fi
for c in MTV MGV; do
  row "tavex3, 90 items x 65536, $c, MAXITER 11 vs 1" "<=5 ms/iter" \
    iter11 "<wide${c}11.tav $tavex3 --work 1000000" iter1 "<wide${c}1.tav $tavex3 --work 1000000"
  if [[ -z ${ONLY:-} || "tavex3, 90 items x 65536, $c" =~ $ONLY ]]; then
    echo "  one iteration: $(awk -v a="$(median iter11 1)" -v b="$(median iter1 1)" 'BEGIN {printf "%.1f", (a - b) * 100}') ms"
  fi
done

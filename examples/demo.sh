#!/usr/bin/env bash
# The demo: the ANES 1996 analysis with tavex3, then the report on it with
# scalerep, all in one folder.
#   demo.sh [BUILD [FOLDER]]   programs from BUILD (default build, relative to
#                              the top of the sources or absolute), output in
#                              FOLDER (default BUILD/demo)
# Each step is one line at the end of this file; another step (a further
# report, another example) is one more line.
set -euo pipefail
build=${1:-build}
top=$(cd "$(dirname "$0")/.." && pwd)
case $build in
  /*) bin=$build ;;
  *) bin="$top/$build" ;;
esac
ex="$top/examples"
out=${2:-"$bin/demo"}
mkdir -p "$out"
cd "$out"
out=$(pwd)

# step PROGRAM SCRIPT OUTPUT [NOTE]: runs a program of the suite on a script
# in the demo folder, its standard output to OUTPUT; stops the demo when the
# program fails.
step() {
  if ! "$bin/$1" <"$2" >"$3"; then
    echo "demo: $1 < ${2#"$top"/} failed; see $PWD/$3 and $PWD/fort.7" >&2
    exit 1
  fi
  echo "$1 < ${2#"$top"/}: $PWD/$3${4:+ ($4)}"
}

cp -f "$ex/anes96/anes96.txt" .
step tavex3 "$ex/anes96/analysis.script" analysis.log "results anes96_mtv.tvx, anes96_mgv.tvx"
step scalerep "$ex/anes96/report.script" report.txt "run log fort.7, sample scores anes96_scores.txt"

# The pictures, the HTML page and the CSV files of the MTV analysis, in a
# folder of their own (so that each report keeps its own run log fort.7).
mkdir -p pictures && cd pictures
cp -f ../anes96.txt ../anes96_mtv.tvx .
step scalerep "$ex/anes96/graphics.cmd" listing.txt "page anes96_report.html, pictures anes96_*.svg, .pdf, .png, CSV files"
cd "$out"

# The survey example: a header line of names, missing answers, labels.
mkdir -p survey && cd survey
cp -f "$ex/anes96_missing/anes96m.txt" .
step tavex3 "$ex/anes96_missing/analysis.script" analysis.log "results anes96m_passive.tvx, anes96m_extra.tvx"
step scalerep "$ex/anes96_missing/report.script" listing.txt "names table LNAM, sample scores anes96m_scr.txt"
cd "$out"

# Case weights, a supplementary item and the bootstrap.
mkdir -p weighted && cd weighted
cp -f "$ex/anes96_weighted/anes96w.txt" .
step tavex3 "$ex/anes96_weighted/analysis.script" analysis.log "results with vote supplementary, bootstrapped and weighted"
step scalerep "$ex/anes96_weighted/report.script" listing.txt "supplementary item LSUP, intervals LBOOT"
cd "$out"

# A CSV file as a spreadsheet exports it: semicolons, a decimal comma,
# quoted texts, empty cells, an ordinal item of texts.
mkdir -p csv && cd csv
cp -f "$ex/anes96_csv/anes96.csv" .
step tavex3 "$ex/anes96_csv/analysis.script" analysis.log "results anes96csv_passive.tvx, anes96csv_extra.tvx"
step scalerep "$ex/anes96_csv/report.script" listing.txt "names and texts as labels LNAM, category scores LSCA, sample scores anes96csv_scr.txt and anes96csv_scr.csv"
cd "$out"

# An SPSS file as a survey archive hands it out (made from the sample with
# missing answers): names, question texts, labels, missing codes and levels
# come from the file; the scores go back into SPSS and Stata files.
if [[ -x "$bin/examples/make_anes_sav" ]]; then
  mkdir -p spss && cd spss
  "$bin/examples/make_anes_sav" "$ex/anes96_missing/anes96m.txt" anes96.sav
  step tavex3 "$ex/anes96_sav/analysis.script" analysis.log "result anes96sav.tvx from anes96.sav"
  step scalerep "$ex/anes96_sav/report.script" listing.txt "names and question texts LNAM, DNAM; scores anes96sav_scores.csv, .sav, .dta"
  cd "$out"
else
  echo "demo: the SPSS example needs make_anes_sav (a build with ReadStat: make demo installs libreadstat-dev)"
fi

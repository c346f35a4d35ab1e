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
    echo "demo: $1 < ${2#"$top"/} failed; see $out/$3 and $out/fort.7" >&2
    exit 1
  fi
  echo "$1 < ${2#"$top"/}: $out/$3${4:+ ($4)}"
}

cp -f "$ex/anes96/anes96.txt" .
step tavex3 "$ex/anes96/analysis.script" analysis.log "results anes96_mtv.tvx, anes96_mgv.tvx"
step scalerep "$ex/anes96/report.script" report.txt "run log fort.7, sample scores anes96_scores.txt"

#!/usr/bin/env bash
# The demo: the ANES 1996 analysis with tavex3, then the full report with
# scalerep, in <build>/demo.
set -euo pipefail
build=${1:-build}
top=$(cd "$(dirname "$0")/.." && pwd)
out="$top/$build/demo"
mkdir -p "$out"
cd "$out"
cp -f "$top/examples/anes96/anes96.txt" .
"$top/$build/tavex3" <"$top/examples/anes96/analysis.script" >analysis.log
"$top/$build/scalerep" <"$top/examples/anes96/report.script" >listing.txt
echo "analysis log: $out/analysis.log (results anes96_mtv.tvx, anes96_mgv.tvx)"
echo "listing: $out/listing.txt   run log: $out/fort.7   output files: $out/anes96_*.txt"

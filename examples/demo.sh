#!/usr/bin/env bash
# Runs the demo: both programs on an empty input for now.
set -euo pipefail
build=${1:-build}
top=$(cd "$(dirname "$0")/.." && pwd)
out="$top/$build/demo"
mkdir -p "$out"
cd "$out"
"$top/$build/tavex3" </dev/null
"$top/$build/scalerep" </dev/null >listing.txt
echo "demo: listing in $out/listing.txt, run log in $out/fort.7"

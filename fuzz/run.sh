#!/usr/bin/env bash
# Runs every fuzz target for a given number of seconds, each on its own
# corpus (seeded from fuzz/seeds/<target>) and dictionary.
#   fuzz/run.sh <build-dir> <seconds> [target...]
# With FUZZ_SMOKE=1 each target instead runs a fixed number of inputs from a
# fixed random seed (the same inputs every time: CI's smoke run).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build-fuzz}" && pwd)
secs=${2:-60}
shift 2 || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(fuzz_result fuzz_commands fuzz_layout fuzz_rawdata fuzz_analysis fuzz_csv fuzz_stat fuzz_tables)
declare -A dict=([fuzz_result]=result [fuzz_commands]=commands [fuzz_layout]=layout
                 [fuzz_rawdata]=rawdata [fuzz_analysis]=analysis [fuzz_csv]=csv [fuzz_stat]=stat
                 [fuzz_tables]=tables)
# The longest input of each target: room for every kind of record, command
# or layout item several times over, while keeping single runs short.
declare -A max_len=([fuzz_result]=16384 [fuzz_commands]=4096 [fuzz_layout]=4096
                    [fuzz_rawdata]=8192 [fuzz_analysis]=4096 [fuzz_csv]=8192
                    [fuzz_stat]=20000 [fuzz_tables]=8192)
declare -A smoke_runs=([fuzz_result]=8000 [fuzz_commands]=8000 [fuzz_layout]=300000
                       [fuzz_rawdata]=6000 [fuzz_analysis]=60000 [fuzz_csv]=60000
                       [fuzz_stat]=20000 [fuzz_tables]=60000)
for t in "${targets[@]}"; do
  corpus="$top/fuzz/out/$t/corpus"
  mkdir -p "$corpus" "$top/fuzz/out/$t/artifacts"
  if [ "${FUZZ_SMOKE:-0}" = 1 ]; then
    corpus="$top/fuzz/out/$t/smoke"
    rm -rf "$corpus" && mkdir -p "$corpus"
    limit=(-runs="${smoke_runs[$t]}" -seed=1)
    echo "== $t: ${smoke_runs[$t]} runs"
  else
    limit=(-max_total_time="$secs")
    echo "== $t: ${secs}s"
  fi
  log="$top/fuzz/out/$t/last.log"
  rc=0
  (cd "$top/fuzz/out/$t" && \
    ASAN_OPTIONS=detect_leaks=0 "$build/fuzz/$t" "${limit[@]}" -timeout=10 -rss_limit_mb=2048 -reload=0 \
      -max_len="${max_len[$t]}" -print_final_stats=1 -artifact_prefix="$top/fuzz/out/$t/artifacts/" \
      -dict="$top/fuzz/dict/${dict[$t]}.dict" "$corpus" "$top/fuzz/seeds/$t") >"$log" 2>&1 || rc=$?
  grep -E "^(stat::|#[0-9]+ +DONE|==[0-9]+==ERROR|SUMMARY|Done)" "$log" || true
  if [ "$rc" -ne 0 ] || ls "$top/fuzz/out/$t/artifacts/"* >/dev/null 2>&1; then
    echo "$t: failed (status $rc); see $log and fuzz/out/$t/artifacts" >&2
    exit 1
  fi
done

#!/usr/bin/env bash
# Runs every fuzz target for a given number of seconds, each on its own
# corpus (seeded from fuzz/seeds/<target>) and dictionary.
#   fuzz/run.sh <build-dir> <seconds> [target...]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build-fuzz}" && pwd)
secs=${2:-60}
shift 2 || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(fuzz_result fuzz_commands fuzz_layout fuzz_rawdata fuzz_analysis)
declare -A dict=([fuzz_result]=result [fuzz_commands]=commands [fuzz_layout]=layout
                 [fuzz_rawdata]=rawdata [fuzz_analysis]=analysis)
for t in "${targets[@]}"; do
  corpus="$top/fuzz/out/$t/corpus"
  mkdir -p "$corpus" "$top/fuzz/out/$t/artifacts"
  echo "== $t: ${secs}s"
  (cd "$top/fuzz/out/$t" && \
    ASAN_OPTIONS=detect_leaks=0 "$build/fuzz/$t" -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 \
      -max_len=65536 -print_final_stats=1 -artifact_prefix="$top/fuzz/out/$t/artifacts/" \
      -dict="$top/fuzz/dict/${dict[$t]}.dict" "$corpus" "$top/fuzz/seeds/$t" 2>&1 | \
      grep -E "^(stat::|#[0-9]+ +DONE|==[0-9]+==ERROR|SUMMARY|Done)" || true)
  if ls "$top/fuzz/out/$t/artifacts/"* >/dev/null 2>&1; then
    echo "$t: findings in fuzz/out/$t/artifacts" >&2
    exit 1
  fi
done

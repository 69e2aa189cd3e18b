#!/usr/bin/env bash
# Runs every built fuzz target for a bounded time. Seeds come from the folders
# listed in fuzz/<target>.seeds (paths relative to the repository); new inputs
# go to a temporary folder, never into the repository or shared/.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-fuzz}; seconds=${2:-20}
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
status=0
# Any sanitizer report ends the run as a failure.
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ASAN_OPTIONS=halt_on_error=1
for bin in "$dir"/fuzz/fuzz_*; do
  [ -x "$bin" ] || continue
  name=$(basename "$bin")
  seeds=()
  if [ -f "fuzz/$name.seeds" ]; then
    while IFS= read -r d; do
      [ -n "$d" ] && [ -d "$d" ] && seeds+=("$d")
    done < "fuzz/$name.seeds"
  fi
  mkdir -p "$work/$name"
  echo "== $name (${seconds}s)"
  if ! "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="$work/" "$work/$name" "${seeds[@]}" > "$work/$name.log" 2>&1; then
    tail -50 "$work/$name.log"; status=1
  else
    grep -E '^(stat::number_of_executed_units|Done)' "$work/$name.log" || true
  fi
done
exit $status

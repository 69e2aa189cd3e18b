#!/usr/bin/env bash
# Runs every built fuzz target for a bounded time. Seeds come from the folders
# listed in fuzz/<target>.seeds (paths relative to the repository); new inputs
# go to a temporary folder, never into the repository or shared/. Options such
# as max_len come from the "key = value" lines of fuzz/<target>.options, the
# same file a longer campaign uses (libFuzzer -key=value).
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
  options=()
  if [ -f "fuzz/$name.options" ]; then
    while IFS= read -r line; do
      if [[ $line =~ ^[[:space:]]*([a-z_]+)[[:space:]]*=[[:space:]]*([^[:space:]]+)[[:space:]]*$ ]]; then
        options+=("-${BASH_REMATCH[1]}=${BASH_REMATCH[2]}")
      fi
    done < "fuzz/$name.options"
  fi
  mkdir -p "$work/$name"
  echo "== $name (${seconds}s) ${options[*]}"
  if ! "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
       "${options[@]}" -artifact_prefix="$work/" "$work/$name" "${seeds[@]}" > "$work/$name.log" 2>&1; then
    tail -50 "$work/$name.log"; status=1
  else
    grep -E '^(stat::number_of_executed_units|Done)' "$work/$name.log" || true
  fi
done
exit $status

#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzz build for a few seconds each.
#   scripts/fuzz.sh BUILD_DIR SECONDS
# An input that fails a target is kept in BUILD_DIR/fuzz-artifacts.
set -uo pipefail
build=${1:-build/fuzz}
seconds=${2:-30}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
artifacts="$build/fuzz-artifacts"
mkdir -p "$artifacts"
# Seeds beyond fuzz/corpus/<target>: the effect library's plain sources.
declare -A more_seeds=([graph_document_fuzzer]="data/effect")
status=0
for target in "$build"/fuzz/*_fuzzer; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  mkdir -p "$work/$name"
  # Seed inputs kept in the repository, read only.
  seeds=()
  [ -d "fuzz/corpus/$name" ] && seeds=("fuzz/corpus/$name")
  [ -n "${more_seeds[$name]:-}" ] && seeds+=("${more_seeds[$name]}")
  echo "fuzzing $name for ${seconds}s"
  if "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="$artifacts/$name-" "$work/$name" "${seeds[@]}" >"$work/$name.log" 2>&1; then
    grep -E '^Done|number_of_executed_units' "$work/$name.log"
  else
    tail -40 "$work/$name.log"
    echo "$name FAILED"
    status=1
  fi
done
exit $status

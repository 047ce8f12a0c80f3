#!/usr/bin/env bash
# Counts the instructions of one second of streaming (engines, mixer, rings,
# software headset) with callgrind and prints the figure.
#   bench/driver/callgrind-stream.sh BUILD_DIR
set -euo pipefail
build=${1:-build/release}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*streamOneSecond*' \
  --callgrind-out-file="$out/cg.out" "$build/bench/driver/stream_second" 2>"$out/log"
total=$(grep -E '^(summary|totals):' "$out/cg.out" | head -1 | awk '{print $2}')
echo "one second of streaming: $total instructions (callgrind Ir)"

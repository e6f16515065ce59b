#!/usr/bin/env bash
# Usage: run.sh BUILD_DIR -- runs every benchmark binary built there.
set -euo pipefail
build=${1:-build}
found=0
for b in "$build"/bench/bench_*; do
  [ -x "$b" ] || continue
  found=1
  echo "== $(basename "$b")"
  "$b" --benchmark_min_time=0.2
done
[ $found -eq 1 ] || echo "no benchmarks built (is Google Benchmark installed?)"

#!/usr/bin/env bash
# Usage: run_fuzzers.sh BUILD_DIR SECONDS
# Runs every libFuzzer target for SECONDS each, starting from a copy of its
# seed corpus (the source tree is never written).  New inputs that reach new
# code are left in BUILD_DIR/fuzz-corpus/NAME; copy the interesting ones into
# tests/fuzz/corpus/NAME by hand.  Stops at the first crash.
set -euo pipefail
build=$(cd "$1" && pwd)
seconds=${2:-60}
src=$(cd "$(dirname "$0")" && pwd)
status=0
for bin in "$build"/tests/fuzz/fuzz_*; do
  [ -x "$bin" ] || continue
  name=$(basename "$bin"); name=${name#fuzz_}
  work="$build/fuzz-corpus/$name"
  mkdir -p "$work"
  cp -n "$src/corpus/$name"/* "$work"/ 2>/dev/null || true
  echo "== fuzz $name for ${seconds}s"
  if ! (cd "$build" && "$bin" -max_total_time="$seconds" -max_len=65536 "$work"); then
    echo "fuzz $name found a failure: the reproducer is in $build"
    status=1
    break
  fi
done
exit $status

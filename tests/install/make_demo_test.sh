#!/usr/bin/env bash
# Usage: make_demo_test.sh SOURCE_DIR BUILD_DIR
# `make demo` builds what the demo runs and leaves the tests and the
# benchmarks to `make check`: the targets its cmake --build line names, and
# everything ninja would build for them, hold no file of tests/ or bench/,
# and they hold the lgdb that examples/demo.sh runs.
set -euo pipefail
source=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
plan=$(make -s -n -C "$source" demo BUILD="$build" JOBS=1)
line=$(grep -m1 -- 'cmake --build' <<<"$plan") || { echo "make demo builds nothing:"; echo "$plan"; exit 1; }
[[ $line == *--target\ * ]] || { echo "make demo builds every target: $line"; exit 1; }
read -r -a targets <<<"${line##*--target }"
inputs=$(ninja -C "$build" -t inputs "${targets[@]}")
extra=$(grep -E "^(tests|bench)/|^$source/(tests|bench)/" <<<"$inputs" || true)
if [ -n "$extra" ]; then
  echo "make demo (targets ${targets[*]}) builds tests or benchmarks:"
  head -20 <<<"$extra"
  exit 1
fi
for needed in "$source/tools/lgdb/main.cpp" "$source/db/core/dbopen.cpp"; do
  grep -qx -- "$needed" <<<"$inputs" || { echo "make demo (targets ${targets[*]}) does not build $needed"; exit 1; }
done
grep -q 'tools/lgdb/lgdb' "$source/examples/demo.sh" || { echo "examples/demo.sh no longer runs lgdb: update this test"; exit 1; }
echo "make demo builds ${targets[*]}: $(wc -l <<<"$inputs") inputs, none of tests/ or bench/"
